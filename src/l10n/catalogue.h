#pragma once

#include "l10n/app_localizations.h"

#include <QList>
#include <QString>

#include <array>
#include <string_view>
#include <utility>

namespace vexaro::l10n {

// The twenty language codes, sorted; a language's index in this list is its table's index.
inline constexpr std::array<std::string_view, 20> kLanguageCodes = {
    "ar", "bg", "da", "de", "el", "en", "es", "fr", "id", "it",
    "nl", "pl", "pt", "ru", "sk", "sr", "sv", "tr", "uk", "zh"};

// Index of `code` in kLanguageCodes, or -1.
int languageIndex(std::string_view code);

// The rows of one language's table in file order, texts already unescaped. Rows are reported as
// they stand, so a review or a test sees a missing, extra, repeated or misspelt key; a line
// without a tab gives its whole content as the key and an empty text.
QList<std::pair<QString, QString>> catalogueEntries(int languageIndex);

// The text of `key` in a language; empty when that language's table lacks the key.
const QString& messageText(int languageIndex, MessageKey key);

}  // namespace vexaro::l10n
