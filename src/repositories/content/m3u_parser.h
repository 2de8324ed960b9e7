#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"

namespace vexaro {

// The user's marks that the parser copies onto the items it builds. Episode marks are
// "<series id>-<episode id>".
struct M3UMarks {
    QSet<QString> favoriteMovies, watchedMovies;
    QSet<QString> favoriteSeries, watchedSeries;
    QSet<QString> favoriteEpisods, watchedEpisods;
    QSet<QString> favoriteChannels, watchedChannels;
};

// The six lists of a playlist, in the shape the provider client yields them.
struct M3UCatalogue {
    QList<CategoryModelPtr> movieCategories;
    QList<CategoryModelPtr> seriesCategories;
    QList<CategoryModelPtr> channelCategories;
    QList<ContentModelPtr> movies;
    QList<ContentModelPtr> series;  // each with its seasons and episodes
    QList<ChannelModelPtr> channels;

    bool isEmpty() const {
        return movieCategories.isEmpty() && seriesCategories.isEmpty() &&
               channelCategories.isEmpty() && movies.isEmpty() && series.isEmpty() &&
               channels.isEmpty();
    }
};

// Splits M3U text into the six lists. Pure and thread-safe: the catalogue load runs it on a
// worker thread. The list is read in its own encoding: a byte order mark (UTF-8, UTF-16, UTF-32)
// decides, or UTF-16's zero bytes in the "#EXT" the list starts with. Else a sample decides: the
// 64 KiB from the first byte that is not ASCII (or an ISO-2022 escape) on. When the sample is
// UTF-8 (well-formed, or a few bad bytes among many UTF-8 characters, as one damaged entry leaves)
// the whole list reads as UTF-8 (a bad byte as U+FFFD); else in the encoding
// the charset detector (uchardet) names for the sample's titles, groups and attribute values,
// unless another decodes their words into letters of one script where its choice does not.
// Stream addresses lose the blanks and the CR around them. Entries are numbered from 0 in text
// order and an entry that cannot be used still takes its number, so ids are stable across loads
// of the same text.
M3UCatalogue parseM3UText(QByteArrayView bytes, const M3UMarks& marks);
// The same for text already decoded.
M3UCatalogue parseM3UText(QStringView text, const M3UMarks& marks);

// The list's text in UTF-8, decoded as parseM3UText decodes it (its mark dropped); nothing when
// it is valid UTF-8 already and read as such. What is kept of a list must be this: the store
// keeps texts as UTF-8, so a list in another encoding would lose its letters there.
std::optional<std::string> m3uTextAsUtf8(std::string_view bytes);

// The same parse given the text block by block (a file read as it is parsed): it holds only the
// entry under way (and, until the encoding is chosen, a sample of 64 KiB), never the whole
// text. finish() gives what parseM3UText gives for all the blocks joined.
class M3UReader {
public:
    explicit M3UReader(const M3UMarks& marks);
    ~M3UReader();
    M3UReader(const M3UReader&) = delete;
    M3UReader& operator=(const M3UReader&) = delete;

    void feed(QByteArrayView bytes);
    M3UCatalogue finish();
    // The encoding the text is read in ("UTF-8" until another is chosen).
    std::string encoding() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace vexaro
