#include "golden_messages.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_languages.h"
#include "l10n/catalogue.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <map>

namespace vexaro {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::unique_ptr<AppLocalizations> catalogueFor(std::string_view code) {
    return lookupAppLocalizations(QLocale(qs(code)));
}

// The key names of message_keys.h, in their order.
QStringList messageKeys() {
    QStringList keys;
    for (int i = 0; i < kMessageKeyCount; ++i)
        keys << QString::fromLatin1(messageKeyName(MessageKey(i)));
    return keys;
}

// The keys a language has a row for (data/<code>.tsv, as the build embedded it).
QSet<QString> rowKeys(size_t lang) {
    QSet<QString> keys;
    for (const auto& [key, text] : l10n::catalogueEntries(int(lang)))
        keys << key;
    return keys;
}

// Each table must hold exactly the keys of message_keys.h in key order, one row each. A key that
// some tables lack, or a row for no key, fails in one line naming it and those languages; a
// table that has every key but breaks the order names its first misplaced row.
TEST(MessageCatalogue, EveryLanguageHasEveryKeyAndNoOther) {
    const QStringList expected = messageKeys();
    const QSet<QString> want(expected.begin(), expected.end());
    std::map<QString, QStringList> lacking, unknown;
    std::vector<QSet<QString>> have;
    for (size_t lang = 0; lang < l10n::kLanguageCodes.size(); ++lang) {
        const QString code = qs(l10n::kLanguageCodes[lang]);
        have.push_back(rowKeys(lang));
        for (const QString& key : want - have.back())
            lacking[key] << code;
        for (const QString& key : have.back() - want)
            unknown[key] << code;
    }
    for (const auto& [key, codes] : lacking)
        ADD_FAILURE() << "\"" << key.toStdString() << "\" has no row in "
                      << codes.join(u' ').toStdString() << " (src/l10n/data/<code>.tsv)";
    for (const auto& [key, codes] : unknown)
        ADD_FAILURE() << "\"" << key.toStdString()
                      << "\" is no key of src/l10n/message_keys.h, but has a row in "
                      << codes.join(u' ').toStdString();
    for (size_t lang = 0; lang < l10n::kLanguageCodes.size(); ++lang) {
        if (have[lang] != want)
            continue;  // said above
        QStringList keys;
        for (const auto& [key, text] : l10n::catalogueEntries(int(lang)))
            keys << key;
        qsizetype row = 0;
        while (row < keys.size() && row < expected.size() && keys[row] == expected[row])
            ++row;
        EXPECT_TRUE(row == expected.size() && keys.size() == expected.size())
            << l10n::kLanguageCodes[lang] << ".tsv: row " << row + 1 << " is \""
            << (row < keys.size() ? keys[row].toStdString() : "<end>") << "\", where \""
            << (row < expected.size() ? expected[row].toStdString() : "<end>")
            << "\" belongs (rows follow message_keys.h, once each)";
    }
}

TEST(MessageCatalogue, TextsAreNonEmptyConstantsWithoutPlaceholders) {
    static const QRegularExpression placeholder(QStringLiteral(R"(\{|\}|%\d|%[sdf@]|\$\{)"));
    // The PIN waits hold their number once, as "%1", and nothing else.
    for (size_t lang = 0; lang < l10n::kLanguageCodes.size(); ++lang) {
        const auto code = l10n::kLanguageCodes[lang];
        const auto catalogue = catalogueFor(code);
        const QSet<QString> rows = rowKeys(lang);
        for (int i = 0; i < kMessageKeyCount; ++i) {
            if (!rows.contains(QString::fromLatin1(messageKeyName(MessageKey(i)))))
                continue;  // a missing row is said once, by EveryLanguageHasEveryKeyAndNoOther
            QString text = catalogue->text(MessageKey(i));
            SCOPED_TRACE(std::string(code) + " " +
                         std::string(messageKeyName(MessageKey(i)).data()));
            EXPECT_FALSE(text.trimmed().isEmpty());
            EXPECT_EQ(text, text.trimmed()) << "leading or trailing space";
            if (MessageKey(i) == MessageKey::pin_wait_minutes ||
                MessageKey(i) == MessageKey::pin_wait_seconds) {
                EXPECT_EQ(text.count(QStringLiteral("%1")), 1) << text.toStdString();
                text.replace(QStringLiteral("%1"), QStringLiteral("30"));
            }
            EXPECT_FALSE(placeholder.match(text).hasMatch()) << text.toStdString();
            EXPECT_FALSE(text.contains(u'\t') || text.contains(u'\r') || text.contains(u'\\'))
                << "stray tab, carriage return or escape: " << text.toStdString();
        }
    }
}

// The accessors are the keys; a few where the text differs from what the key suggests.
TEST(MessageCatalogue, AccessorsReadTheirOwnKey) {
    AppLocalizationsEn en;
    EXPECT_EQ(en.exit(), QStringLiteral("EXIT"));
    EXPECT_EQ(en.episods(), QStringLiteral("Episods"));
    EXPECT_EQ(en.clear_all(), QStringLiteral("Deselect All"));
    EXPECT_EQ(en.auto_update_2day(),
              QStringLiteral("Auto-Update Live,Movie, & Series after 2 days"));
    EXPECT_EQ(en.password_confirm_is_required(), QStringLiteral("PIN code is required"));
    EXPECT_EQ(en.delete_(), QStringLiteral("Delete"));
    EXPECT_EQ(en.protected_(), QStringLiteral("Protected"));
    EXPECT_EQ(en.auto_(), QStringLiteral("Auto"));
    EXPECT_EQ(en.current_expired(), QStringLiteral("Current playlist expires:"));
}

TEST(MessageCatalogue, ProductLinesAreExactInEveryLanguage) {
    ASSERT_EQ(testing::kProductLines.size(), l10n::kLanguageCodes.size());
    for (const auto& row : testing::kProductLines) {
        SCOPED_TRACE(std::string(row.code));
        const auto catalogue = catalogueFor(row.code);
        EXPECT_EQ(catalogue->notification_title().toStdString(), row.notificationTitle);
        EXPECT_EQ(catalogue->notification_body().toStdString(), row.notificationBody);
    }
}

// Screens append values to the labels, so the colon must survive translation; French puts a
// space before it and Chinese uses the full-width colon.
TEST(MessageCatalogue, LabelsKeepTheirColonAndExitStaysUpperCase) {
    AppLocalizationsEn en;
    for (auto code : l10n::kLanguageCodes) {
        const auto catalogue = catalogueFor(code);
        for (int i = 0; i < kMessageKeyCount; ++i) {
            const auto key = MessageKey(i);
            const QString& text = catalogue->text(key);
            // An empty text (a missing row) is said by the tests above.
            if (!en.text(key).endsWith(u':') || text.isEmpty())
                continue;
            SCOPED_TRACE(std::string(code) + " " + messageKeyName(key).data() + ": " +
                         text.toStdString());
            if (code == "zh")
                EXPECT_TRUE(text.endsWith(QStringLiteral("：")));
            else if (code == "fr")
                EXPECT_TRUE(text.endsWith(QStringLiteral("\u00a0:")));
            else
                EXPECT_TRUE(text.endsWith(u':'));
        }
        const QString& exit = catalogue->exit();
        EXPECT_EQ(exit, exit.toUpper()) << code;
    }
    EXPECT_EQ(catalogueFor("de")->exit(), QStringLiteral("BEENDEN"));
    EXPECT_EQ(catalogueFor("el")->exit(), QStringLiteral("ΕΞΟΔΟΣ"));
}

// French sets a space before ":", "?" and "!"; it must not break there.
TEST(MessageCatalogue, FrenchPunctuationIsHeldByNoBreakSpaces) {
    static const QRegularExpression plainSpace(QStringLiteral(" [:?!]"));
    const auto fr = catalogueFor("fr");
    for (int i = 0; i < kMessageKeyCount; ++i)
        EXPECT_FALSE(plainSpace.match(fr->text(MessageKey(i))).hasMatch())
            << fr->text(MessageKey(i)).toStdString();
}

TEST(MessageCatalogue, UpperCaseFollowsTheLanguage) {
    struct Case {
        const char* code;
        MessageKey key;
        const char* upper;
    };
    const Case cases[] = {
        {"tr", MessageKey::add_playlist, "OYNATMA LİSTESİ EKLE"},
        {"tr", MessageKey::parent_control, "EBEVEYN DENETİMİ"},
        {"el", MessageKey::cancel, "ΑΚΥΡΟ"},
        {"el", MessageKey::parent_control, "ΓΟΝΙΚΟΣ ΕΛΕΓΧΟΣ"},
        {"en", MessageKey::yes, "YES"},
        {"de", MessageKey::cancel, "ABBRECHEN"},
    };
    for (const Case& c : cases) {
        const auto catalogue = catalogueFor(c.code);
        QString text = catalogue->text(c.key);
        text.remove(QLatin1Char(':'));
        EXPECT_EQ(catalogue->upper(text.trimmed()).toStdString(), c.upper) << c.code;
    }
}

TEST(MessageCatalogue, UnnamedSeasonsAndLabelsWithoutColons) {
    EXPECT_EQ(catalogueFor("en")->seasonLabel(QStringLiteral("2")), QStringLiteral("Season 2"));
    EXPECT_EQ(catalogueFor("zh")->seasonLabel(QStringLiteral("2")), QStringLiteral("第 2 季"));
    EXPECT_EQ(catalogueFor("tr")->seasonLabel(QStringLiteral("2")), QStringLiteral("2. Sezon"));
    EXPECT_EQ(catalogueFor("de")->seasonLabel(QStringLiteral("10")),
              catalogueFor("de")->season() + " 10");
    for (auto code : {"en", "fr", "zh"}) {
        const auto catalogue = catalogueFor(code);
        const QString label = AppLocalizations::withoutColon(catalogue->current_playlist());
        EXPECT_FALSE(label.contains(u':') || label.contains(QChar(0xFF1A)) ||
                     label.back().isSpace())
            << code;
    }
}

// A message copied from English and left untranslated would still pass the key checks. Only the
// brand name and the words a language writes as English does may read as the English text.
TEST(MessageCatalogue, OtherLanguagesAreTranslated) {
    const std::map<std::string_view, QSet<QString>> sameAsEnglish = {
        {"da", {"auto", "genre", "trailer", "version"}},
        {"de", {"auto", "genre", "playlists", "trailer", "version"}},
        {"el", {"user_agent"}},
        {"es", {"auto", "director", "no", "series"}},
        {"fr", {"auto", "playlists", "version"}},
        {"id", {"auto", "edit", "genre", "str_edit_playlist", "trailer", "user_agent"}},
        {"it", {"account", "auto", "no", "password", "trailer"}},
        {"nl", {"account", "auto", "genre", "series", "trailer"}},
        {"pl", {"auto"}},
        {"pt", {"auto", "playlists", "trailer"}},
        {"sv", {"auto", "genre", "trailer", "version"}},
    };
    AppLocalizationsEn en;
    for (auto code : l10n::kLanguageCodes) {
        if (code == "en")
            continue;
        const auto catalogue = catalogueFor(code);
        const auto allowed = sameAsEnglish.find(code);
        QStringList untranslated;
        for (int i = 0; i < kMessageKeyCount; ++i) {
            const QString key(messageKeyName(MessageKey(i)));
            if (catalogue->text(MessageKey(i)) != en.text(MessageKey(i)) ||
                en.text(MessageKey(i)).isEmpty() || key == QLatin1String("xtreme_codes"))
                continue;
            if (allowed == sameAsEnglish.end() || !allowed->second.contains(key))
                untranslated << key;
        }
        EXPECT_TRUE(untranslated.isEmpty())
            << code << ": " << untranslated.join(u' ').toStdString();
    }
}

TEST(MessageCatalogue, SerbianIsCyrillicAndChineseIsSimplified) {
    const auto sr = catalogueFor("sr");
    static const QRegularExpression latinWord(QStringLiteral(R"(\b[A-Za-z]{4,}\b)"));
    for (int i = 0; i < kMessageKeyCount; ++i) {
        const auto key = MessageKey(i);
        if (key == MessageKey::notification_title || key == MessageKey::notification_body ||
            key == MessageKey::xtreme_codes)
            continue;
        // A key is named as printed on it ("Enter"), as in the other Cyrillic catalogues.
        QString text = sr->text(key);
        text.replace(QLatin1String("Enter"), QString());
        EXPECT_FALSE(latinWord.match(text).hasMatch()) << sr->text(key).toStdString();
    }
    // Traditional forms of characters the catalogue needs (設 頻 電 視 劇 載 單).
    const auto zh = catalogueFor("zh");
    for (int i = 0; i < kMessageKeyCount; ++i) {
        const QString& text = zh->text(MessageKey(i));
        for (QChar traditional : QStringLiteral("設頻電視劇載單"))
            EXPECT_FALSE(text.contains(traditional)) << text.toStdString();
    }
}

}  // namespace
}  // namespace vexaro
