/*
 * Implements the change-PIN form and the pure test behind it. PinChangeCheck::run picks the first
 * failing rule and the fields to mark, and message turns that result into localized text. The
 * widget's constructor fills in missing services from the registry, builds three labelled PIN
 * fields and a YES/CANCEL row, and chains Enter from field to field. YES starts changeLockCode. It
 * checks the shared PIN-attempt wait, runs the test and records the attempt. It then awaits
 * updatePin and stores the new PIN as a core secret, with m_busy guarding against a second run.
 */
#include "views/setting/widgets/setting_lock_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/pin_attempts.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/normal_btn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vexaro {

using Error = PinChangeCheck::Error;

// Example with lockCode "1234", current "1234" and next "5678": confirm "" gives confirmRequired
// with only confirmValid false. Confirm "567" gives notMatch and marks both new and confirm.
// Confirm "5678" leaves error none and every flag true.
PinChangeCheck PinChangeCheck::run(const QString& lockCode, const QString& current,
                                   const QString& next, const QString& confirm) {
    PinChangeCheck out;
    if (current.isEmpty()) {
        out.error = Error::currentRequired;
        out.currentValid = false;
    } else if (current != lockCode) {
        out.error = Error::currentMismatch;
        out.currentValid = false;
    } else if (next.isEmpty()) {
        out.error = Error::newRequired;
        out.newValid = false;
    } else if (!confirm.isEmpty() && confirm != next) {
        out.error = Error::notMatch;
        out.newValid = false;
        out.confirmValid = false;
    } else if (confirm.isEmpty()) {
        out.error = Error::confirmRequired;
        out.confirmValid = false;
    }
    return out;
}

QString PinChangeCheck::message(Error error, const AppLocalizations& l) {
    switch (error) {
    case Error::currentRequired: return l.current_password_is_required();
    case Error::currentMismatch: return l.current_password_does_not_match();
    case Error::newRequired: return l.new_password_is_required();
    case Error::notMatch: return l.password_not_match();
    case Error::confirmRequired: return l.password_confirm_is_required();
    // none falls through to the empty string below; changeLockCode asks for a message only when
    // the error is not none.
    case Error::none: break;
    }
    return QString();
}

// Delegates with empty Services, so every service is resolved by the fallbacks in the main
// constructor.
SettingLockWidget::SettingLockWidget(QWidget* parent) : SettingLockWidget(Services{}, parent) {}

SettingLockWidget::SettingLockWidget(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    ServiceRegistry& registry = ServiceRegistry::instance();
    if (!m_services.util)
        m_services.util = UtilRepository::instance();
    // Storage stays null when no StorageRepository is registered; changeLockCode then refuses to
    // save and toasts instead.
    if (!m_services.storage && registry.isRegistered<StorageRepository>())
        m_services.storage = &registry.get<StorageRepository>();
    if (!m_services.updatePin) {
        // Default PIN update: with no PlaylistRepository registered it succeeds at once, otherwise
        // it awaits the repository's updatePin. changeLockCode ignores the returned bool.
        m_services.updatePin = []() -> QCoro::Task<bool> {
            ServiceRegistry& r = ServiceRegistry::instance();
            if (!r.isRegistered<PlaylistRepository>())
                co_return true;
            co_return co_await r.get<PlaylistRepository>().updatePin();
        };
    }

    // The localizations may be missing, and the labels are then empty strings.
    const AppLocalizations* l = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Adds a label, a 10 px gap and a new LockInputWidget, writing the field into the member
    // passed by reference, so all three members are set before the object names below.
    auto group = [&](const QString& label, LockInputWidget*& field) {
        auto* title = new QLabel(label, this);
        title->setTextFormat(Qt::PlainText);
        AppFonts::textDarkTheme().bodyMedium.applyTo(*title);
        column->addWidget(title);
        column->addSpacing(10);
        field = input(label, true);
        column->addWidget(field);
    };
    group(l ? l->password() : QString(), m_current);
    column->addSpacing(20);
    group(l ? l->net_pass() : QString(), m_new);
    column->addSpacing(20);
    group(l ? l->confirm_password() : QString(), m_confirm);
    // Object names identify each field independently of its localized label.
    m_current->setObjectName(QStringLiteral("currentPin"));
    m_new->setObjectName(QStringLiteral("newPin"));
    m_confirm->setObjectName(QStringLiteral("confirmPin"));
    column->addSpacing(50);
    column->addStretch(1);

    NormalBtn::Params p = NormalBtn::dialogParams(150);
    p.textStyle.reset();  // the PIN dialogs keep the button's own titleMedium
    auto [yes, cancel] = NormalBtn::makeYesCancel(p, this);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(yes);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addStretch(1);
    column->addLayout(row);

    // Enter goes on through the form (the field itself gives up the focus first).
    auto next = [this](LockInputWidget* from, QWidget* to) {
        connect(from, &LockInputWidget::submitted, this,
                [to] { to->setFocus(Qt::TabFocusReason); });
    };
    // Chain: current to new, new to confirmation, confirmation to YES, so Enter on the last field
    // moves focus to the button rather than submitting.
    next(m_current, m_new);
    next(m_new, m_confirm);
    next(m_confirm, yes);
    // The click only starts the coroutine; QCoro::connect attaches an empty continuation tied to
    // this widget, so the handler returns before the PIN update finishes.
    connect(yes, &QAbstractButton::clicked, this,
            [this] { QCoro::connect(changeLockCode(), this, [] {}); });
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
            overlay->dismiss();
    });
}

LockInputWidget* SettingLockWidget::input(const QString& label, bool valid) {
    // A field starts out marked as valid when `valid` is true; setValid changes the mark later.
    auto* field = new LockInputWidget(false, valid, this);
    field->setAccessibleName(label);
    return field;
}

QCoro::Task<> SettingLockWidget::changeLockCode() {
    // A second YES while updatePin is still awaited is ignored.
    if (m_busy)
        co_return;
    const AppLocalizations* l = AppLocalizations::of(this);
    // Without a UtilRepository there is no attempt counting and no wait, and the lock code reads
    // as empty, so any typed current PIN is a mismatch.
    PinAttempts* attempts = m_services.util ? &m_services.util->pinAttempts() : nullptr;
    // While the prompts wait the current PIN is not even compared, so the form is no way round them.
    if (const qint64 left = attempts ? attempts->waitLeftMs() : 0; left > 0) {
        // The typed PIN is discarded and the field marked before the remaining wait is toasted.
        m_current->lineEdit()->clear();
        m_current->setValid(false);
        UtilRepository::showToast(this, PinAttempts::waitText(l, left), 30, 400);
        co_return;
    }
    const QString lockCode = m_services.util ? m_services.util->getLockCode() : QString();
    const PinChangeCheck check =
        PinChangeCheck::run(lockCode, m_current->lineEdit()->text(), m_new->lineEdit()->text(),
                            m_confirm->lineEdit()->text());
    // Only a mismatch counts as a failure, and an empty current PIN is not counted either way. Any
    // other outcome means the current PIN matched, so it is reported as a success even if the new
    // PIN then fails its own tests.
    if (attempts && check.error == Error::currentMismatch)
        attempts->failed();
    else if (attempts && check.error != Error::currentRequired)
        attempts->succeeded();  // the current PIN was right
    m_current->setValid(check.currentValid);
    m_new->setValid(check.newValid);
    m_confirm->setValid(check.confirmValid);
    // A mismatch that has just started the wait shows the wait instead of the mismatch message.
    if (check.error == Error::currentMismatch && attempts && attempts->waitLeftMs() > 0) {
        m_current->lineEdit()->clear();
        UtilRepository::showToast(this, PinAttempts::waitText(l, attempts->waitLeftMs()), 30, 400);
        co_return;
    }
    // Any remaining error toasts its message, only when localizations exist, and leaves the stored
    // PIN unchanged.
    if (check.error != Error::none) {
        if (l)
            UtilRepository::showToast(this, PinChangeCheck::message(check.error, *l), 30, 400);
        co_return;
    }

    m_busy = true;
    // The widget may be destroyed while updatePin is awaited; `self` turns null then, and the code
    // after the await checks it before touching members.
    QPointer<SettingLockWidget> self(this);
    QPointer<kit::Overlay> progress = UtilRepository::showProgressing(this);
    co_await m_services.updatePin();
    // The progress overlay is checked on its own pointer because it can be gone independently of
    // this widget.
    if (progress)
        progress->finish();
    // Returns before any member is read, since `this` is dangling once `self` is null.
    if (!self)
        co_return;
    m_busy = false;
    // Localizations are fetched again after the await rather than reusing the earlier pointer.
    l = AppLocalizations::of(this);
    // The new PIN is read after the await, so it is whatever the field holds at that moment.
    const QString pin = m_new->lineEdit()->text();
    // A PIN that cannot be kept protected is not stored at all, and the old one stays.
    if (!m_services.storage ||
        !m_services.storage->saveCoreSecret(QLatin1String(storage_keys::kLockCode), pin)) {
        UtilRepository::showToast(
            this, l ? l->pin_not_saved() : QStringLiteral("The PIN could not be saved"), 30, 400);
        co_return;
    }
    // Fields are cleared only after a successful save, so a failed save leaves the typed PINs in
    // place.
    m_current->lineEdit()->clear();
    m_new->lineEdit()->clear();
    m_confirm->lineEdit()->clear();
    // The window is taken before the overlay is finished, and the success toast is shown on it
    // instead of on this widget.
    QWidget* window = this->window();
    if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
        overlay->finish();
    if (l)
        UtilRepository::showToast(window, l->parent_pass_changed(), std::nullopt, 500);
}

}  // namespace vexaro
