#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace vexaro {

class AppLocalizations;
class LockInputWidget;
class StorageRepository;
class UtilRepository;

// The outcome of the change-PIN tests, taken in this order: the current PIN given, the current
// PIN right, the new PIN given, the confirmation equal to it (when given), the confirmation
// given. The first failing test decides; texts are compared as typed.
struct PinChangeCheck {
    enum class Error {
        none,
        currentRequired,
        currentMismatch,
        newRequired,
        notMatch,
        confirmRequired
    };
    Error error = Error::none;
    bool currentValid = true;
    bool newValid = true;
    bool confirmValid = true;

    static PinChangeCheck run(const QString& lockCode, const QString& current, const QString& next,
                              const QString& confirm);
    static QString message(Error error, const AppLocalizations& l);
};

// Changes the parental PIN: the current PIN, the new one and its confirmation. YES tests them
// and stores the new PIN; a failed test toasts its message and marks its fields red. The current
// PIN is checked like a PIN prompt's: a wrong one counts towards the shared wait, and while the
// prompts wait the form takes no current PIN at all. Enter in a field goes on to the next one,
// and from the confirmation to YES.
class SettingLockWidget : public QWidget {
    Q_OBJECT

public:
    struct Services {
        UtilRepository* util = nullptr;                // none: the registered one
        StorageRepository* storage = nullptr;          // none: the registered one
        std::function<QCoro::Task<bool>()> updatePin;  // none: the playlist repository's
    };

    explicit SettingLockWidget(QWidget* parent = nullptr);
    explicit SettingLockWidget(Services services, QWidget* parent = nullptr);

    LockInputWidget* currentField() const { return m_current; }
    LockInputWidget* newField() const { return m_new; }
    LockInputWidget* confirmField() const { return m_confirm; }

    QCoro::Task<> changeLockCode();

private:
    LockInputWidget* input(const QString& label, bool valid);

    Services m_services;
    LockInputWidget* m_current;
    LockInputWidget* m_new;
    LockInputWidget* m_confirm;
    bool m_busy = false;
};

}  // namespace vexaro
