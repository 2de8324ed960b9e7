/*
 * Keeps the application's active catalogue: a process-wide pointer to the first service, a fixed
 * list of supported locales, resolution of any requested locale onto that list, and loading of the
 * resolved language's catalogue. setLocale resolves the request and skips one equal to the active
 * entry; otherwise it applies it and emits languageChanged. apply swaps the catalogue and sets the
 * layout direction when a QGuiApplication exists.
 */
#include "l10n/localization_service.h"

#include <QGuiApplication>

namespace vexaro {

namespace {

LocalizationService* g_instance = nullptr;

QString languageOf(const QLocale& locale) { return QLocale::languageToCode(locale.language()); }

}  // namespace

QString SupportedLocale::name() const {
    return territory.isEmpty() ? language : language + QLatin1Char('_') + territory;
}

QLocale SupportedLocale::toLocale() const { return QLocale(name()); }

LocalizationService::LocalizationService(QObject* parent) : QObject(parent) {
    // Only the first service registers; later ones still work, but AppLocalizations::of never sees
    // them.
    if (!g_instance)
        g_instance = this;
    // Applies English directly, without emitting languageChanged, so current() is valid from
    // construction on.
    apply(SupportedLocale{QStringLiteral("en"), QString()});
}

LocalizationService::~LocalizationService() {
    if (g_instance == this)
        g_instance = nullptr;
}

LocalizationService* LocalizationService::instance() { return g_instance; }

const std::vector<SupportedLocale>& LocalizationService::supportedLocales() {
    static const std::vector<SupportedLocale> locales = [] {
        std::vector<SupportedLocale> list;
        for (const char* entry : {"ar", "fr", "es",    "tr", "el", "sk", "da", "en", "it", "sr",
                                  "de", "pl", "pt_PT", "bg", "uk", "nl", "id", "ru", "sv", "zh"}) {
            const QStringList parts = QString::fromLatin1(entry).split(QLatin1Char('_'));
            // "pt_PT" splits into language "pt" and territory "PT"; every other entry has an empty
            // territory.
            list.push_back({parts.at(0), parts.size() > 1 ? parts.at(1) : QString()});
        }
        return list;
    }();
    return locales;
}

SupportedLocale LocalizationService::resolve(const QLocale& requested) {
    const QString language = languageOf(requested);
    const QString territory = QLocale::territoryToCode(requested.territory());
    const auto& supported = supportedLocales();
    // The exact pass matches only entries that have a territory, so pt_PT wins here only for
    // Portugal. For example, pt_BR falls to the second pass, which also finds pt_PT.
    for (const SupportedLocale& entry : supported) {
        if (entry.language == language && !entry.territory.isEmpty() &&
            entry.territory == territory)
            return entry;
    }
    for (const SupportedLocale& entry : supported) {
        if (entry.language == language)
            return entry;
    }
    return supported.front();
}

QLocale LocalizationService::localeForLanguageCode(const QString& code) {
    const QString lower = code.trimmed().toLower();
    // The code is compared after trimming and lowering, so " PT_BR " also means Brazil.
    if (lower == QLatin1String("pt_br"))
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    if (lower == QLatin1String("pt"))
        return QLocale(QLocale::Portuguese, QLocale::Portugal);
    return QLocale(lower);
}

void LocalizationService::setLocale(const QLocale& requested) {
    const SupportedLocale resolved = resolve(requested);
    if (resolved == m_resolved && m_current)
        return;
    apply(resolved);
    emit languageChanged();
}

void LocalizationService::apply(const SupportedLocale& resolved) {
    // Every resolved entry is a supported language, so the lookup cannot fail here.
    m_current = AppLocalizations::delegate().load(resolved.toLocale());
    m_resolved = resolved;
    if (qGuiApp) {
        QGuiApplication::setLayoutDirection(
            resolved.language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

}  // namespace vexaro
