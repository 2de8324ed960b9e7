#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

namespace vexaro {

class LockInputWidget;
class NormalBtn;
class UtilRepository;

// Wrong PINs in a row, for every prompt of the process: from the fifth on, each wrong PIN makes
// the prompt wait before it takes another, 30 s and twice as long each further time. The right
// PIN starts the count again.
class PinAttempts {
public:
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    static constexpr int kFreeAttempts = 5;
    static constexpr qint64 kFirstWaitMs = 30'000;
    static constexpr qint64 kLongestWaitMs = 3'600'000;

    static PinAttempts& shared();

    // For tests: the time source (none: the process's steady clock).
    void setClock(Clock clock);
    void reset();

    // How long the prompt still waits; 0 when it takes a PIN.
    qint64 waitLeftMs() const;
    void failed();
    void succeeded();
    int wrongInRow() const { return m_wrongInRow; }

private:
    qint64 now() const;

    Clock m_clock;
    int m_wrongInRow = 0;
    qint64 m_waitUntil = 0;
};

// The parental PIN prompt inside its dialog. It reads the PIN once when it is made; the right
// PIN closes the dialog and then runs `onSuccess`; a wrong one empties the field and shows the
// red line, and the dialog stays open. An empty PIN never opens, also when no PIN is set at all.
class PinCodeWidget : public QWidget {
    Q_OBJECT

public:
    static const QString kWrongText;  // "Please Introduce Correct PIN"

    explicit PinCodeWidget(std::function<void()> onSuccess, const UtilRepository* util = nullptr,
                           QWidget* parent = nullptr);

    LockInputWidget* input() const { return m_input; }
    bool wrongShown() const;
    QString lineText() const;
    // Checks `text` as if it had been entered (checkPin on the field's text).
    void submit(const QString& text);
    void checkPin();

private:
    void showWait();

    QString m_lockCode;
    std::function<void()> m_onSuccess;
    LockInputWidget* m_input;
    QLabel* m_line;
    QTimer m_countdown;
    bool m_wrongShown = false;
};

}  // namespace vexaro
