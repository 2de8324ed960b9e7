/*
 * Implements the autostart and user-agent settings form, plus the Autostart helpers it uses.
 * Autostart manages a desktop entry in the XDG autostart directory: the entry's presence is the
 * setting, and setEnabled writes or removes it. The widget shows the switch at the entry's current
 * state and a user-agent field filled from AppConstants::USER_AGENT, checked on every change. save
 * validates the text, applies autostart and the user agent only where they differ, and finishes
 * the overlay only when something changed.
 */
#include "views/setting/widgets/setting_user_agent_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/inputs.h"
#include "views/setting/widgets/setting_rows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSaveFile>
#include <QVBoxLayout>

namespace vexaro {

// ----- Autostart ---------------------------------------------------------------------------

QString Autostart::entryPath() {
    // A relative or empty XDG_CONFIG_HOME is ignored: with XDG_CONFIG_HOME=cfg the entry goes
    // under the home directory's .config/autostart.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/vexaro.desktop");
}

bool Autostart::isEnabled() { return QFile::exists(entryPath()); }

bool Autostart::setEnabled(bool on, const QString& executable) {
    const QString path = entryPath();
    // Turning off succeeds when the entry is already absent or is removed.
    if (!on)
        return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Quoted for the Exec key: backslash, quote, backtick and dollar are escaped.
    QString quoted = executable;
    // Backslash is escaped first, so the backslashes added for the later characters are not
    // doubled again; /opt/a$b becomes /opt/a\$b.
    for (const char* c : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any previous entry intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\nType=Application\nName=Vexaro\nExec=\"%1\"\n"
                              "X-GNOME-Autostart-enabled=true\nTerminal=false\n")
                              .arg(quoted);
    file.write(entry.toUtf8());
    // commit reports whether both the write and the replacement succeeded.
    return file.commit();
}

// ----- SettingUserAgentWidget ----------------------------------------------------------------

bool SettingUserAgentWidget::isValidUserAgent(const QString& text) {
    // Blank or whitespace-only text such as "   " fails.
    if (text.trimmed().isEmpty())
        return false;
    // Control characters such as tab and newline fail, as do the Unicode line and paragraph
    // separators.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    return true;
}

SettingUserAgentWidget::SettingUserAgentWidget(StorageRepository* storage, QWidget* parent)
    : QWidget(parent), m_storage(storage) {
    // With no storage the user agent can still be edited, but save neither stores nor applies it.
    if (!m_storage && ServiceRegistry::instance().isRegistered<StorageRepository>())
        m_storage = &ServiceRegistry::instance().get<StorageRepository>();
    const AppLocalizations* l = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The switch shows whether the entry is there now; like every setting it acts on YES.
    m_autostart = new SwitchButton(Autostart::isEnabled(), this);
    m_autostart->setObjectName(QStringLiteral("autostartSwitch"));
    column->addWidget(
        new SettingRowBox(QString(), l ? l->autostart_bootup() : QString(), m_autostart, this));
    column->addSpacing(30);

    m_field = new NormalInputWidget(l ? l->user_agent() : QString(), QStringLiteral("Name"), 20,
                                    true, 50, this);
    m_field->setObjectName(QStringLiteral("userAgentField"));
    // Filled with the agent in use, and marked invalid if that one already fails the test.
    m_field->lineEdit()->setText(AppConstants::USER_AGENT);
    m_field->setValid(isValidUserAgent(AppConstants::USER_AGENT));
    connect(m_field, &NormalInputWidget::textChanged, this,
            [this](const QString& text) { m_field->setValid(isValidUserAgent(text)); });
    // 20 px off the dialog's sides, as the switch's label is.
    auto* fieldRow = new QHBoxLayout();
    fieldRow->setContentsMargins(20, 0, 20, 0);
    fieldRow->addWidget(m_field);
    column->addLayout(fieldRow);
    column->addStretch(1);

    column->addLayout(makeYesCancelRow(this, [this] { save(); }));
}

void SettingUserAgentWidget::save() {
    const QString text = m_field->lineEdit()->text();
    // An invalid agent stops the whole save before autostart is touched.
    if (!isValidUserAgent(text)) {
        m_field->setValid(false);
        return;
    }
    bool changed = false;
    // The switch is compared with the disk rather than with its starting value, so nothing is
    // written when they agree.
    if (const bool on = m_autostart->isChecked(); on != Autostart::isEnabled()) {
        if (!Autostart::setEnabled(on, QCoreApplication::applicationFilePath())) {
            // Not written: the switch shows what is there, and the dialog stays.
            m_autostart->setChecked(Autostart::isEnabled());
            return;
        }
        changed = true;
    }
    // An unchanged agent is not rewritten. A change also updates the process-wide constant, so
    // later reads use it at once.
    if (text != AppConstants::USER_AGENT && m_storage) {
        m_storage->saveStringData(QLatin1String(storage_keys::kUserAgent), text);
        AppConstants::USER_AGENT = text;
        changed = true;
    }
    // Nothing to save: the dialog stays open, as for an unchanged user agent.
    if (!changed)
        return;
    // The overlay finishes only after at least one change was applied.
    if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
        overlay->finish();
}

}  // namespace vexaro
