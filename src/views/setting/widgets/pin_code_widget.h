#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

namespace vexaro {

class LockInputWidget;
class NormalBtn;
class PinAttempts;
class UtilRepository;

// The parental PIN prompt inside its dialog. It reads the PIN once when it is made; the right
// PIN closes the dialog and then runs `onSuccess`; a wrong one empties the field and shows the
// red line, and the field takes the keyboard again; the dialog stays open. An empty PIN never
// opens, also when no PIN is set at all. Wrong PINs count and wait as PinAttempts says.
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
    void refocus();

    QString m_lockCode;
    PinAttempts* m_attempts = nullptr;
    std::function<void()> m_onSuccess;
    LockInputWidget* m_input;
    QLabel* m_line;
    QTimer m_countdown;
    bool m_wrongShown = false;
};

}  // namespace vexaro
