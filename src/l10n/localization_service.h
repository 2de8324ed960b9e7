#pragma once

#include "l10n/app_localizations.h"

#include <QLocale>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace vexaro {

// One entry of the supported-locale list: a language, and a country only where the entry names
// one (Portuguese of Portugal).
struct SupportedLocale {
    QString language;
    QString territory;

    QString name() const;  // "ar", "pt_PT"
    QLocale toLocale() const;
    bool operator==(const SupportedLocale&) const = default;
};

// The application's localisation scope: holds the catalogue of the active language, resolves
// requested locales against the supported list and tells every screen when the language changes.
// Screens read AppLocalizations::of(this) (or current()) in each build and connect to
// languageChanged() to rebuild; they keep no reference to a catalogue.
//
// The first service created is the process's instance (AppLocalizations::of reads it); it stops
// being one when destroyed. Use it from the GUI thread only.
class LocalizationService : public QObject {
    Q_OBJECT

public:
    // Starts in English, left to right.
    explicit LocalizationService(QObject* parent = nullptr);
    ~LocalizationService() override;

    static LocalizationService* instance();

    // The supported locales in resolution order: ar, fr, es, tr, el, sk, da, en, it, sr, de, pl,
    // pt_PT, bg, uk, nl, id, ru, sv, zh.
    static const std::vector<SupportedLocale>& supportedLocales();

    // Exact match (language and country), then the same language, else the first entry (ar).
    static SupportedLocale resolve(const QLocale& requested);

    // The requested locale for a stored language code, compared case-insensitively: "pt_br" is
    // Portuguese of Brazil, "pt" Portuguese of Portugal, any other code that language alone.
    static QLocale localeForLanguageCode(const QString& code);

    const AppLocalizations& current() const { return *m_current; }
    const SupportedLocale& resolvedLocale() const { return m_resolved; }

    // Resolves `requested`; when the result differs from the active one, loads its catalogue,
    // sets the application's layout direction (right to left for Arabic only) and emits
    // languageChanged(). A request that resolves to the active locale changes nothing.
    void setLocale(const QLocale& requested);
    void setLanguageCode(const QString& code) { setLocale(localeForLanguageCode(code)); }

signals:
    void languageChanged();

private:
    void apply(const SupportedLocale& resolved);

    SupportedLocale m_resolved;
    std::unique_ptr<AppLocalizations> m_current;
};

}  // namespace vexaro
