#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace vexaro {

class LockInputWidget;
class UtilRepository;

// The parental PIN prompt inside its dialog. It reads the PIN once when it is made; the right
// PIN closes the dialog and then runs `onSuccess`; a wrong one empties the field and shows the
// wrong-PIN line, and the dialog stays open.
class PinCodeWidget : public QWidget {
    Q_OBJECT

public:
    PinCodeWidget(const UtilRepository& util, std::function<void()> onSuccess, QWidget* parent = nullptr);

    LockInputWidget* input() const { return m_input; }
    bool wrongShown() const;
    // Checks `text` as if it had been entered.
    void submit(const QString& text);

private:
    QString m_pin;
    std::function<void()> m_onSuccess;
    LockInputWidget* m_input;
    QLabel* m_wrong;
};

}  // namespace vexaro
