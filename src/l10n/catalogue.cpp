/*
 * Builds the text tables once from the raw per-language bytes. Each table is split into key/text
 * rows, and each known key's text is copied into a fixed array indexed by MessageKey.
 * catalogueEntries hands out the raw rows. messageText answers from the arrays, giving an empty
 * string for unknown indexes and for keys the table lacks.
 */
#include "l10n/catalogue.h"

#include "l10n/catalogue_data.h"

#include <QHash>

#include <vector>

namespace vexaro::l10n {

namespace {

// A text may hold a line break only as the two characters "\n"; nothing else is escaped.
QString unescape(std::string_view raw) {
    QString text = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    // Only backslash-n becomes a line break; any other backslash stays literal.
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

QList<std::pair<QString, QString>> parse(std::string_view bytes) {
    QList<std::pair<QString, QString>> rows;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view line = bytes.substr(0, end);
        // With no further newline, the rest is the last line, so a final line needs no terminator
        // and a trailing newline adds no empty row.
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        // Only the first tab splits, so a text may itself hold tabs.
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            rows.append({QString::fromUtf8(line.data(), qsizetype(line.size())), QString()});
        else
            rows.append(
                {QString::fromUtf8(line.data(), qsizetype(tab)), unescape(line.substr(tab + 1))});
    }
    return rows;
}

struct Tables {
    std::vector<QList<std::pair<QString, QString>>> entries;
    std::vector<std::array<QString, kMessageKeyCount>> texts;
};

// Parsed once; afterwards a message is an array lookup.
const Tables& tables() {
    static const Tables parsed = [] {
        QHash<QString, int> keyIndex;
        for (int i = 0; i < kMessageKeyCount; ++i)
            keyIndex.insert(QString::fromLatin1(messageKeyName(MessageKey(i))), i);

        Tables t;
        t.entries.resize(kLanguageCodes.size());
        t.texts.resize(kLanguageCodes.size());
        for (const RawTable& raw : rawTables()) {
            const int lang = languageIndex(raw.code);
            // Raw tables with a code outside kLanguageCodes are skipped.
            if (lang < 0)
                continue;
            t.entries[size_t(lang)] = parse(raw.bytes);
            for (const auto& [key, text] : t.entries[size_t(lang)]) {
                const auto it = keyIndex.constFind(key);
                // Rows whose key is not a MessageKey name stay in entries but are left out of
                // texts. When a key repeats, the last row wins.
                if (it != keyIndex.constEnd())
                    t.texts[size_t(lang)][size_t(*it)] = text;
            }
        }
        return t;
    }();
    return parsed;
}

}  // namespace

int languageIndex(std::string_view code) {
    for (size_t i = 0; i < kLanguageCodes.size(); ++i) {
        if (kLanguageCodes[i] == code)
            return int(i);
    }
    return -1;
}

QList<std::pair<QString, QString>> catalogueEntries(int languageIndex) {
    if (languageIndex < 0 || size_t(languageIndex) >= kLanguageCodes.size())
        return {};
    return tables().entries[size_t(languageIndex)];
}

const QString& messageText(int languageIndex, MessageKey key) {
    static const QString empty;
    const int k = int(key);
    if (languageIndex < 0 || size_t(languageIndex) >= kLanguageCodes.size() || k < 0 ||
        k >= kMessageKeyCount)
        return empty;
    return tables().texts[size_t(languageIndex)][size_t(k)];
}

}  // namespace vexaro::l10n
