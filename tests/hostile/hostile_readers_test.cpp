// Every reader of network data against the one hostile corpus: each returns (no crash, no
// sanitizer report), takes time linear in its input (a shape at its full size may cost at most a
// generous multiple of the same shape at a quarter of it), and a bad item costs at most itself:
// the good items on either side of it are still read.
#include "hostile_corpus.h"
#include "hostile_pictures.h"
#include "support/peak_memory.h"

#include "blocs/episods/episods_reading.h"
#include "repositories/content/json_salvage.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/program_guide.h"
#include "repositories/content/provider_lists.h"
#include "repositories/content/tmdb_reading.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "shared/widgets/picture_loader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A record's fields apart by bars, for the messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << QString(s).replace(QChar(0x1f), u'|').toStdString();
}

namespace vexaro {
namespace {

using hostile::Place;
using hostile::Shape;

// What a reader kept: one record for each item, in the order read, its key (the item's id, or
// for an M3U entry its address) and then each of its fields; a reader without items gives one
// record of what it read. Nothing when it refused the whole answer.
using Kept = std::optional<QStringList>;

// Between the fields of a record; no reader keeps it in a text.
constexpr QChar kField = QChar(0x1f);

QString record(const QString& key, const QStringList& fields) {
    return key + kField + fields.join(kField);
}
QString keyOf(const QString& record) { return record.section(kField, 0, 0); }
QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

QString fieldsOf(const CategoryModel& m) { return record(m.id, {m.title}); }
QString fieldsOf(const ContentModel& m) {
    return record(
        m.id, {m.categoryId, m.title, m.icon, m.rating, m.extension, m.added, m.m3uUrl, m.trailer,
               m.tmdb, flag(m.liked), flag(m.watched), QString::number(m.progress)});
}
QString fieldsOf(const ChannelModel& m) {
    return record(m.id, {m.title, m.icon, m.extension, flag(m.tvArchive), m.categoryId, m.m3uUrl,
                         flag(m.liked), flag(m.watched)});
}
QString fieldsOf(const ProgramModel& m) {
    return record(m.id, {m.title, m.start, m.stop, m.description, flag(m.hasArchive)});
}
QString fieldsOf(const EpisodModel& m) {
    return record(m.id, {m.seriesId, m.title, m.icon, m.season, m.extension, m.m3uUrl, m.duration,
                         flag(m.liked), flag(m.watched), QString::number(m.progress)});
}
QString fieldsOf(const CastModel& m) { return record(m.id, {m.name, m.icon}); }
QString fieldsOf(const CastMovieModel& m) {
    return record(m.id, {m.title, m.icon, m.overview, m.releaseDate, m.key, m.voteAverage});
}

template <typename List>
QStringList recordsOf(const List& list) {
    QStringList out;
    for (const auto& item : list)
        out.append(fieldsOf(*item));
    return out;
}

// An M3U entry's id is its place, which an entry taken out before it changes: it is known by its
// address, and its id left out.
QStringList m3uRecords(const M3UCatalogue& catalogue) {
    QStringList out;
    for (const auto& c : catalogue.channels)
        out.append(record(c->m3uUrl.section(u'/', -1).section(u'.', 0, 0),
                          {c->title, c->icon, c->extension, flag(c->tvArchive), c->categoryId,
                           flag(c->liked), flag(c->watched)}));
    return out;
}

QStringList keysOf(const QStringList& records) {
    QStringList out;
    for (const QString& r : records)
        out.append(keyOf(r));
    return out;
}

// The records of every item but the one with `key`.
QStringList without(const QStringList& records, const QString& key) {
    QStringList out;
    for (const QString& r : records)
        if (keyOf(r) != key)
            out.append(r);
    return out;
}

QString jsonText(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.isNull() ? QStringLiteral("null") : value.toVariant().toString();
}

QByteArray joined(const QList<QByteArray>& items, const char* separator) {
    QByteArray out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            out.append(separator);
        out.append(items[i]);
    }
    return out;
}

const QString kAlphabet =
    QStringLiteral("5Mzu8SaTD6kPtdyn0lxKYmXBZN79bUQR2CjEAL4gVpcs1fqJeoWi3IvOHGrFhw");

// The portal's answer layout: the Base64 text with its two marker characters at the end (the
// head at 3 characters, no filler).
QByteArray portalPayload(const QByteArray& json) {
    const QByteArray base64 = json.toBase64();
    return base64 + kAlphabet.at(3).toLatin1() + kAlphabet.at(0).toLatin1();
}

struct Reader {
    std::string name;
    // Whether the answer lists items, each of which may be bad alone.
    bool hasItems = true;
    // One item with the id and `value` (raw JSON text, or the raw text of an M3U title) as its
    // title; the whole answer around the items.
    std::function<QByteArray(int id, const QByteArray& value)> item;
    std::function<QByteArray(const QList<QByteArray>& items)> answer;
    std::function<Kept(const QByteArray& bytes)> read;
    // For a reader that reads a list in runs: the same read, its runs about `runBytes` long.
    std::function<Kept(const QByteArray& bytes, size_t runBytes)> readInRuns = {};
};

QByteArray jsonList(const QList<QByteArray>& items) { return "[" + joined(items, ",") + "]"; }

Kept episodRecords(const QByteArray& bytes) {
    const std::optional<QJsonObject> info = seriesInfoFromJson(bytes);
    if (!info)
        return std::nullopt;
    ContentModel series;
    series.id = QStringLiteral("s");
    try {
        return recordsOf(readEpisods(series, *info, {}, {}, {}, {}).episods);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Cyrillic in UTF-8 as CP1251 bytes; the texts below hold only ASCII and А..я.
QByteArray cp1251(const QByteArray& utf8) {
    QByteArray out;
    for (const QChar c : QString::fromUtf8(utf8))
        out.append(c.unicode() >= 0x410 && c.unicode() <= 0x44f ? char(0xc0 + (c.unicode() - 0x410))
                                                                : char(c.unicode()));
    return out;
}

// An M3U entry, its group and title in Russian, so that a list in a legacy encoding is told by
// its letters.
QByteArray m3uEntry(int id, const QByteArray& value) {
    return "#EXTINF:-1 tvg-logo=\"http://h/logo.png\" group-title=\"Новости и погода\",Первый "
           "канал " +
           value + "\nhttp://h/live/" + QByteArray::number(id) + ".ts";
}

QByteArray m3uList(const QList<QByteArray>& items) {
    return "#EXTM3U\n" + joined(items, "\n") + "\n";
}

const QList<Reader>& readers() {
    static const QList<Reader> all = [] {
        QList<Reader> r;
        const auto named = [](const char* idKey, const char* titleKey) {
            return [=](int id, const QByteArray& value) {
                return QByteArray("{\"") + idKey + "\":" + QByteArray::number(id) + ",\"" +
                       titleKey + "\":" + value + "}";
            };
        };
        r.append({"portal answer", false, [](int, const QByteArray& value) { return value; },
                  [](const QList<QByteArray>& items) {
                      return "{\"x\":" + items.value(1) + ",\"data\":null}";
                  },
                  [](const QByteArray& bytes) -> Kept {
                      const std::optional<QJsonValue> value =
                          DataEncodeRepository::decodeAnswer(bytes, kAlphabet);
                      return value ? Kept(QStringList{jsonText(*value)}) : std::nullopt;
                  }});
        // The shape inside the scrambled data the portal answers with.
        r.append({"portal data", false, [](int, const QByteArray& value) { return value; },
                  [](const QList<QByteArray>& items) {
                      return "{\"data\":\"" + portalPayload("{\"x\":" + items.value(1) + "}") +
                             "\"}";
                  },
                  [](const QByteArray& bytes) -> Kept {
                      const std::optional<QJsonValue> value =
                          DataEncodeRepository::decodeAnswer(bytes, kAlphabet);
                      return value ? Kept(QStringList{jsonText(*value)}) : std::nullopt;
                  }});
        r.append({"categories", true,
                  [](int id, const QByteArray& value) {
                      return "{\"category_id\":\"" + QByteArray::number(id) +
                             "\",\"category_name\":" + value + "}";
                  },
                  jsonList,
                  [](const QByteArray& bytes) -> Kept {
                      const auto list = categoriesFromJson(utf8View(bytes));
                      return list ? Kept(recordsOf(list->items)) : std::nullopt;
                  }});
        // The movies and channels with every field the readers take.
        const auto movie = [](int id, const QByteArray& value) {
            const QByteArray n = QByteArray::number(id);
            return "{\"stream_id\":" + n + ",\"name\":" + value +
                   ",\"category_id\":\"7\",\"stream_icon\":\"http://h/i" + n +
                   ".png\",\"rating\":\"6.5\",\"container_extension\":\"mkv\",\"added\":"
                   "\"170000000" +
                   n + "\",\"trailer\":\"t" + n + "\",\"tmdb\":" + n + "0}";
        };
        const auto channel = [](int id, const QByteArray& value) {
            const QByteArray n = QByteArray::number(id);
            return "{\"stream_id\":\"" + n + "\",\"name\":" + value +
                   ",\"stream_icon\":\"http:\\/\\/h\\/c" + n +
                   ".png\",\"container_extension\":\"m3u8\",\"tv_archive\":" +
                   QByteArray(id % 2 ? "1" : "0") + ",\"category_id\":" + n + "}";
        };
        const ListMarks marks{
            {QStringLiteral("1")}, {QStringLiteral("3")}, {QStringLiteral("3-0.25")}};
        r.append({"movies", true, movie, jsonList, [marks](const QByteArray& bytes) -> Kept {
                      const auto list =
                          contentsFromJson(utf8View(bytes), ContentsType::movie, marks);
                      return list ? Kept(recordsOf(list->items)) : std::nullopt;
                  }});
        r.append({"series from a file", true, named("series_id", "name"), jsonList,
                  [marks](const QByteArray& bytes) -> Kept {
                      QBuffer device;
                      device.setData(bytes);
                      device.open(QIODevice::ReadOnly);
                      const auto list = contentsFromJson(device, ContentsType::series, marks);
                      return list ? Kept(recordsOf(list->items)) : std::nullopt;
                  }});
        r.append({"channels", true, channel, jsonList, [marks](const QByteArray& bytes) -> Kept {
                      const auto list = channelsFromJson(utf8View(bytes), marks);
                      return list ? Kept(recordsOf(list->items)) : std::nullopt;
                  }});
        // The large lists' read-once form, which gives the text's pages back as it goes.
        const auto moviesOnce = [marks](const QByteArray& bytes, size_t runBytes) -> Kept {
            std::string own(bytes.constData(), size_t(bytes.size()));
            const auto list =
                contentsFromJson(ReadOnceText{own, runBytes}, ContentsType::movie, marks);
            return list ? Kept(recordsOf(list->items)) : std::nullopt;
        };
        const auto channelsOnce = [marks](const QByteArray& bytes, size_t runBytes) -> Kept {
            std::string own(bytes.constData(), size_t(bytes.size()));
            const auto list = channelsFromJson(ReadOnceText{own, runBytes}, marks);
            return list ? Kept(recordsOf(list->items)) : std::nullopt;
        };
        r.append({"movies read once", true, movie, jsonList,
                  [=](const QByteArray& bytes) { return moviesOnce(bytes, 0); }, moviesOnce});
        r.append({"channels read once", true, channel, jsonList,
                  [=](const QByteArray& bytes) { return channelsOnce(bytes, 0); }, channelsOnce});
        r.append({"details", false, [](int, const QByteArray& value) { return value; },
                  [](const QList<QByteArray>& items) {
                      return "{\"info\":{\"name\":" + items.value(1) +
                             ",\"rating\":7.0},\"movie_data\":{\"stream_id\":1}}";
                  },
                  [](const QByteArray& bytes) -> Kept {
                      const std::optional<QJsonDocument> document = jsonKeepingNumberText(bytes);
                      if (!document)
                          return std::nullopt;
                      return QStringList{
                          QString::fromUtf8(document->toJson(QJsonDocument::Compact))};
                  }});
        r.append({"guide", true,
                  [](int id, const QByteArray& value) {
                      return "{\"id\":\"" + QByteArray::number(id) + "\",\"title\":" + value +
                             ",\"description\":\"d\",\"start\":\"2026-01-01 1" +
                             QByteArray::number(id) +
                             ":00:00\",\"end\":\"2026-01-01 11:30:00\",\"has_archive\":1}";
                  },
                  [](const QList<QByteArray>& items) {
                      return "{\"epg_listings\":" + jsonList(items) + "}";
                  },
                  [](const QByteArray& bytes) -> Kept {
                      const ProgramGuide guide = programGuideFromJson(bytes, 0, 1'800'000'000);
                      return guide.listed ? Kept(recordsOf(guide.programs)) : std::nullopt;
                  }});
        r.append({"episodes", true,
                  [](int id, const QByteArray& value) {
                      const QByteArray n = QByteArray::number(id);
                      return "{\"id\":\"" + n + "\",\"title\":" + value +
                             ",\"season\":1,\"container_extension\":\"mp4\"," +
                             "\"info\":{\"movie_image\":\"http://h/e" + n +
                             ".jpg\",\"duration\":\"00:4" + n + ":00\"}}";
                  },
                  [](const QList<QByteArray>& items) {
                      return "{\"episodes\":{\"1\":" + jsonList(items) + "}}";
                  },
                  episodRecords});
        r.append({"TMDB cast", true,
                  [](int id, const QByteArray& value) {
                      return "{\"id\":" + QByteArray::number(id) + ",\"name\":" + value +
                             ",\"profile_path\":\"/p" + QByteArray::number(id) + ".jpg\"}";
                  },
                  [](const QList<QByteArray>& items) {
                      return "{\"id\":603,\"cast\":" + jsonList(items) + "}";
                  },
                  [](const QByteArray& bytes) -> Kept {
                      const auto list = castMembersFromJson(bytes);
                      return list ? Kept(recordsOf(*list)) : std::nullopt;
                  }});
        r.append(
            {"TMDB films", true,
             [](int id, const QByteArray& value) {
                 const QByteArray n = QByteArray::number(id);
                 return "{\"id\":" + n + ",\"title\":" + value + ",\"poster_path\":\"/f" + n +
                        ".jpg\",\"overview\":\"o" + n + "\",\"release_date\":\"1999-03-3" + n +
                        "\",\"vote_average\":8." + n + "}";
             },
             [](const QList<QByteArray>& items) { return "{\"cast\":" + jsonList(items) + "}"; },
             [](const QByteArray& bytes) -> Kept {
                 const auto list = castMoviesFromJson(bytes);
                 return list ? Kept(recordsOf(*list)) : std::nullopt;
             }});
        r.append({"M3U list", true, m3uEntry, m3uList, [](const QByteArray& bytes) -> Kept {
                      return m3uRecords(parseM3UText(QByteArrayView(bytes), {}));
                  }});
        // Fed as a file is read, in blocks much shorter than a line.
        r.append(
            {"M3U list in blocks", true, m3uEntry, m3uList, [](const QByteArray& bytes) -> Kept {
                 M3UReader reader({});
                 // Longer blocks for the shapes of many megabytes, which they still cut.
                 const qsizetype block = bytes.size() < (1 << 20) ? 7 : 65521;
                 for (qsizetype at = 0; at < bytes.size(); at += block)
                     reader.feed(
                         QByteArrayView(bytes).sliced(at, std::min(block, bytes.size() - at)));
                 return m3uRecords(reader.finish());
             }});
        // A list in a legacy encoding, read as the catalogue load reads a download: made UTF-8
        // for the store, then parsed.
        r.append({"M3U list in CP1251", true,
                  [](int id, const QByteArray& value) {
                      const QByteArray entry = m3uEntry(id, "@");
                      const qsizetype at = entry.indexOf('@');
                      return cp1251(entry.left(at)) + value + cp1251(entry.mid(at + 1));
                  },
                  [](const QList<QByteArray>& items) { return m3uList(items); },
                  [](const QByteArray& bytes) -> Kept {
                      const std::string body(bytes.constData(), size_t(bytes.size()));
                      const std::optional<std::string> utf8 = m3uTextAsUtf8(body);
                      const std::string& text = utf8 ? *utf8 : body;
                      return m3uRecords(
                          parseM3UText(QByteArrayView(text.data(), qsizetype(text.size())), {}));
                  }});
        r.append({"picture", false, [](int, const QByteArray& value) { return value; },
                  [](const QList<QByteArray>& items) { return items.value(1); },
                  [](const QByteArray& bytes) -> Kept {
                      PictureLimits tile;
                      tile.scaleTo = QSize(96, 64);
                      (void)PictureLoader::decode(bytes, tile);
                      return QStringList();
                  }});
        return r;
    }();
    return all;
}

const Reader& readerNamed(const std::string& name) {
    for (const Reader& reader : readers())
        if (reader.name == name)
            return reader;
    throw std::logic_error("no reader " + name);
}

QByteArray goodAnswer(const Reader& reader) {
    return reader.answer(
        {reader.item(1, "\"a\""), reader.item(2, "\"b\""), reader.item(3, "\"c\"")});
}

QByteArray placed(const Reader& reader, Place place, const QByteArray& shape) {
    switch (place) {
    case Place::value:
        return reader.answer(
            {reader.item(1, "\"a\""), reader.item(2, shape), reader.item(3, "\"c\"")});
    case Place::item:
        return reader.answer({reader.item(1, "\"a\""), shape, reader.item(3, "\"c\"")});
    case Place::whole: break;
    }
    return shape;
}

const char* placeName(Place place) {
    switch (place) {
    case Place::value: return "as a value";
    case Place::item: return "as an item";
    case Place::whole: break;
    }
    return "as the answer";
}

// Rows that fail today for a fault not yet mended, each skipped with its reason until the mend
// is in; then its entry goes. Keys: "<reader> / <shape> / <place>".
const std::map<std::string, std::string> kKnownFaults = {};

struct Row {
    std::string reader;
    std::string shape;
    Place place;
    std::string name() const { return reader + " / " + shape + " / " + placeName(place); }
};

// The large shapes run alone when VEXARO_HOSTILE_LARGE is set, the others otherwise.
bool largeRun() { return qEnvironmentVariableIsSet("VEXARO_HOSTILE_LARGE"); }

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const Reader& reader : readers())
        for (const Shape& shape : hostile::shapes(largeRun()))
            for (const Place place : {Place::value, Place::item, Place::whole}) {
                // One picture is one item: there is nothing around it to place a shape in.
                if (!reader.hasItems && place == Place::item)
                    continue;
                if (reader.name == "picture" && place != Place::whole)
                    continue;
                if (shape.large &&
                    place != (reader.name == "picture" ? Place::whole : Place::value))
                    continue;
                // Megabytes of text in another encoding are the list's own text by their weight:
                // they decide its encoding, and a list in a legacy one has no such item.
                if (reader.name == "M3U list in CP1251" && shape.text.size() > 4096 &&
                    std::any_of(shape.text.begin(), shape.text.end(),
                                [](char c) { return c & 0x80; }))
                    continue;
                out.push_back({reader.name, shape.name, place});
            }
    return out;
}

std::string testName(const testing::TestParamInfo<Row>& info) {
    std::string out;
    for (const char c : info.param.name())
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out + "_" + std::to_string(info.index);
}

// CPU seconds of the whole process: unlike the wall clock, untouched by other processes that take
// the cores, on a loaded machine.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double secondsToRead(const Reader& reader, const QByteArray& bytes) {
    const double start = cpuSeconds();
    (void)reader.read(bytes);
    return cpuSeconds() - start;
}

// The run lengths that place the cuts between a list's runs in and around its second item (the
// bad one): each item a run of its own, a cut just before it, its first byte, its middle and its
// end past the length, and one run for all. Runs are cut at the first comma between items past
// the length.
std::vector<size_t> cutsAround(const Reader& reader, Place place, const QByteArray& shape) {
    if (place == Place::whole)
        return {1, size_t(shape.size() / 2 + 1)};
    const size_t first = size_t(reader.item(1, "\"a\"").size());
    const size_t bad = size_t(place == Place::value ? reader.item(2, shape).size() : shape.size());
    return {1, first, first + 1, first + 1 + bad / 2, first + 1 + bad, first + 2 + bad};
}

// The heap a reader may take beyond the input it is given. A JSON reader given one huge string
// peaks near ten times its size: simdjson's index and string buffer are allocated at 5.7 bytes
// for each byte it parses (most of them never touched), and the padded copy of a run and the
// text kept in UTF-16 add three. The constant covers the buffers of small inputs (a run, a file
// block, the pool's threads).
constexpr qint64 kHeapPerInputByte = 12;
constexpr qint64 kHeapConstant = 32ll << 20;

class HostileReaders : public testing::TestWithParam<Row> {};

TEST_P(HostileReaders, ReturnInLinearTimeAndBoundedMemoryAndABadItemCostsOnlyItself) {
    const Row& row = GetParam();
    SCOPED_TRACE(row.name());
    if (const auto known = kKnownFaults.find(row.name()); known != kKnownFaults.end())
        GTEST_SKIP() << "known fault: " << known->second;
    const Reader& reader = readerNamed(row.reader);
    const Shape* shape = nullptr;
    for (const Shape& s : hostile::shapes(largeRun()))
        if (s.name == row.shape)
            shape = &s;
    ASSERT_TRUE(shape);

    const QByteArray input = placed(reader, row.place, shape->text);
    Kept kept;
    double full = 0;
    const std::optional<qint64> heap = hostile::peakHeapGrowth([&] {
        const double start = cpuSeconds();
        kept = reader.read(input);
        full = cpuSeconds() - start;
    });
    if (heap) {
        EXPECT_LE(*heap, kHeapPerInputByte * input.size() + kHeapConstant)
            << "peak heap " << *heap << " bytes for " << input.size() << " bytes of input";
    }

    // The items beside the bad one are those of the same list without it, in order, field by
    // field.
    if (reader.hasItems && row.place != Place::whole && !shape->breaksFraming) {
        ASSERT_TRUE(kept) << "the whole answer was refused for one bad item";
        const Kept good = reader.read(goodAnswer(reader));
        ASSERT_TRUE(good);
        EXPECT_EQ(without(*kept, QStringLiteral("2")), without(*good, QStringLiteral("2")));
    }
    // Read in runs, the list is the same wherever the cuts between them fall.
    if (reader.readInRuns) {
        for (const size_t runBytes : cutsAround(reader, row.place, shape->text)) {
            SCOPED_TRACE("runs of " + std::to_string(runBytes) + " bytes");
            EXPECT_EQ(reader.readInRuns(input, runBytes), kept);
        }
    }

    // Linear: a quarter of the shape takes at least a tenth of the time (four times the size may
    // cost at most ten times, where a quadratic reader would take sixteen). Below a few tens of
    // milliseconds the clock says little and nothing is compared. Times are CPU times; a ratio
    // over the bound is still measured again, each side at its best of a few reads, before it
    // counts.
    if (!shape->quarter.isEmpty() && full > 0.04) {
        const QByteArray quarterInput = placed(reader, row.place, shape->quarter);
        double best = full;
        double quarter = secondsToRead(reader, quarterInput);
        for (int again = 0; again < 3 && best >= 10 * quarter; ++again) {
            best = std::min(best, secondsToRead(reader, input));
            quarter = std::min(quarter, secondsToRead(reader, quarterInput));
        }
        EXPECT_LT(best, 10 * quarter)
            << "full size " << best << " s, a quarter " << quarter << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileReaders, testing::ValuesIn(rows()), testName);

// Each reader's good answer gives its three items, so the rows above test what they say; and
// that answer cut short after any byte is read without a crash, each in time.
TEST(HostileReadersBase, GoodAnswersAreReadWholeAndEveryTruncationReturns) {
    if (largeRun())
        GTEST_SKIP() << "run with the small shapes";
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        if (reader.name == "picture")
            continue;
        const QByteArray good = goodAnswer(reader);
        const Kept kept = reader.read(good);
        ASSERT_TRUE(kept) << good.toStdString();
        if (reader.hasItems) {
            EXPECT_EQ(keysOf(*kept), (QStringList{"1", "2", "3"}));
        }
        for (const QByteArray& cut : hostile::truncations(good))
            (void)reader.read(cut);
    }
}

// PHP writes a list whose keys are not 0, 1, 2... as an object of those keys: the same items.
TEST(HostileReadersBase, ProviderListsAsPhpObjects) {
    if (largeRun())
        GTEST_SKIP() << "run with the small shapes";
    for (const char* name : {"categories", "movies", "series from a file", "channels",
                             "movies read once", "channels read once"}) {
        SCOPED_TRACE(name);
        const std::string row = std::string(name) + " / PHP object form";
        if (const auto known = kKnownFaults.find(row); known != kKnownFaults.end()) {
            std::cout << "[ SKIPPED  ] " << row << ": known fault: " << known->second << "\n";
            continue;
        }
        const Reader& reader = readerNamed(name);
        const QByteArray answer = "{\"0\":" + reader.item(1, "\"a\"") +
                                  ",\"2\":" + reader.item(2, "\"b\"") +
                                  ",\"5\":" + reader.item(3, "\"c\"") + "}";
        const Kept kept = reader.read(answer);
        ASSERT_TRUE(kept) << answer.toStdString();
        EXPECT_EQ(*kept, reader.read(goodAnswer(reader)));
    }
}

// A lone surrogate escape reads as U+FFFD in every JSON reader, the item kept as if it had been
// written so: none drops it, none keeps a lone UTF-16 unit.
TEST(HostileReadersBase, LoneSurrogateEscapesReadAsReplacementCharacters) {
    if (largeRun())
        GTEST_SKIP() << "run with the small shapes";
    struct {
        const char* escaped;
        const char* meant;
    } rows[] = {
        {R"("x\ud800y")", R"("x\ufffdy")"},
        {R"("\udc00")", R"("\ufffd")"},
        {R"("\ud800\u0041\ud83d\ude00")", R"("\ufffdA\ud83d\ude00")"},
        {R"("a\\ud800")", R"("a\\ud800")"},            // an escaped backslash, then text
        {R"("b","\ud800k":1)", R"("b","\ufffdk":1)"},  // in a key the readers do not know
    };
    for (const Reader& reader : readers()) {
        if (reader.name == "picture" || reader.name == "portal answer" ||
            reader.name.starts_with("M3U"))
            continue;
        SCOPED_TRACE(reader.name);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.escaped);
            const auto answer = [&](const char* title) {
                return reader.answer(
                    {reader.item(1, "\"a\""), reader.item(2, title), reader.item(3, "\"c\"")});
            };
            const Kept got = reader.read(answer(row.escaped));
            ASSERT_TRUE(got);
            EXPECT_EQ(got, reader.read(answer(row.meant)));
            if (reader.hasItems) {
                EXPECT_EQ(keysOf(*got), (QStringList{"1", "2", "3"}));
            }
            if (reader.readInRuns) {
                EXPECT_EQ(reader.readInRuns(answer(row.escaped), 1), got);
            }
        }
    }
}

// A list in a legacy encoding, and one given in blocks, read as the same list in UTF-8 whole.
TEST(HostileReadersBase, M3UListsReadTheSameInEveryEncodingAndBlocking) {
    if (largeRun())
        GTEST_SKIP() << "run with the small shapes";
    const Kept utf8 = readerNamed("M3U list").read(goodAnswer(readerNamed("M3U list")));
    ASSERT_TRUE(utf8);
    ASSERT_EQ(keysOf(*utf8), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(utf8->first().contains(QStringLiteral("Первый канал")))
        << utf8->first().toStdString();
    for (const char* name : {"M3U list in blocks", "M3U list in CP1251"}) {
        SCOPED_TRACE(name);
        const std::string row = std::string(name) + " / the same list";
        if (const auto known = kKnownFaults.find(row); known != kKnownFaults.end()) {
            std::cout << "[ SKIPPED  ] " << row << ": known fault: " << known->second << "\n";
            continue;
        }
        const Reader& reader = readerNamed(name);
        EXPECT_EQ(reader.read(goodAnswer(reader)), utf8);
    }
}

// How a damaged answer's list is cut into its entries: by quotes and brackets alone, the list
// under the key at the top level only, the last such key counting.
TEST(HostileReadersBase, SalvagedListsFollowQuotesAndBrackets) {
    if (largeRun())
        GTEST_SKIP() << "run with the small shapes";
    struct {
        const char* text;
        std::optional<QStringList> elements;  // nothing: refused
        bool emptyList = false;               // the key holds an empty list (else: no list)
    } rows[] = {
        {R"({"cast":[{"a":1}, NaN ,{"b":"]"}]})", QStringList{R"({"a":1})", "NaN", R"({"b":"]"})"}},
        {R"({"cast":["a\"],{",1,]})", QStringList{R"("a\"],{")", "1"}},
        {R"({"cast":[1],"cast":[2,3]})", QStringList{"2", "3"}},
        {R"({"cast":[1],"cast":null})", QStringList{}},
        {R"({"x":{"cast":[1]},"y":"cast"})", QStringList{}},
        {R"({"x":"cast","y":[1],"cast":[ ]})", QStringList{}, true},
        {R"({"cast":[1,2)", std::nullopt},
        {R"({"cast":[1}])", std::nullopt},
        {R"({"cast":[]} x)", std::nullopt},
        {R"([{"cast":[1]}])", std::nullopt},
        {R"({"cast":["x)", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<SalvagedList> got = salvageList(QByteArrayView(row.text), "cast");
        ASSERT_EQ(got.has_value(), row.elements.has_value());
        if (!got)
            continue;
        QStringList elements;
        for (const QByteArrayView element : got->elements)
            elements.append(QString::fromUtf8(element).trimmed());
        EXPECT_EQ(elements, *row.elements);
        EXPECT_EQ(got->found, !row.elements->isEmpty() || row.emptyList);
    }
}

// An object or list cut into its elements by the same rules: a member's key as written, its
// value up to the next comma at its level.
TEST(HostileReadersBase, SalvagedElementsFollowQuotesAndBrackets) {
    if (largeRun())
        GTEST_SKIP() << "run with the small shapes";
    struct {
        const char* text;
        std::optional<QStringList> elements;  // "key=value" for a member; nothing: refused
        bool isObject = true;
    } rows[] = {
        {R"({"1":[{"a":NaN}, 2], "x\":{" : "{,}" , "e":})",
         QStringList{R"("1"=[{"a":NaN}, 2])", R"("x\":{"="{,}")", R"("e"=)"}},
        {R"( [ {"a":[1,2]}, NaN , ] )", QStringList{R"({"a":[1,2]})", "NaN"}, false},
        {R"({})", QStringList{}},
        {R"({"a" 1})", QStringList{R"("a"=)"}},
        {R"({"a":[1})", std::nullopt},
        {R"({"a":1} x)", std::nullopt},
        {R"("a")", std::nullopt},
        {R"({"a":"x)", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<SalvagedElements> got = salvageElements(QByteArrayView(row.text));
        ASSERT_EQ(got.has_value(), row.elements.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->isObject, row.isObject);
        QStringList elements;
        for (const SalvagedElements::Element& element : got->elements) {
            const QString value = QString::fromUtf8(element.value).trimmed();
            elements.append(got->isObject ? QString::fromUtf8(element.key) + u'=' + value : value);
        }
        EXPECT_EQ(elements, *row.elements);
    }
}

// A small picture of each format cut short after any byte.
TEST(HostileReadersBase, PicturesCutShortReturn) {
    if (largeRun())
        GTEST_SKIP() << "run with the small shapes";
    QList<QByteArray> pictures;
    for (const char* format : {"PNG", "JPEG", "GIF", "BMP", "WEBP"}) {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, format))
            pictures.append(bytes);
    }
    // With text and a colour profile too, which the decoder walks past ahead of the pixels.
    QImage tagged(24, 16, QImage::Format_RGB32);
    tagged.fill(Qt::darkCyan);
    tagged.setText(QStringLiteral("Comment"), QString(300, u'c'));
    tagged.setColorSpace(QColorSpace::SRgb);
    for (const char* format : {"PNG", "JPEG"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (tagged.save(&buffer, format))
            pictures.append(bytes);
    }
    ASSERT_GE(pictures.size(), 4);
    const Reader& reader = readerNamed("picture");
    for (const QByteArray& picture : pictures) {
        PictureLimits plain;
        EXPECT_FALSE(PictureLoader::decode(picture, plain).isNull());
        for (const QByteArray& cut : hostile::truncations(picture))
            (void)reader.read(cut);
    }
}

// A PNG of width × height black, transparent pixels (8 bits RGBA), deflated row by row as it is
// made, so that the 256 MB of pixels are never held at once.
QByteArray zeroPng(quint32 width, quint32 height) {
    auto be32 = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type, 4) + data;
        return be32(quint32(data.size())) + body +
               be32(quint32(
                   crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const QByteArray row(qsizetype(width) * 4 + 1, '\0');  // filter byte 0, then the pixels
    QByteArray deflated;
    char out[1 << 16];
    for (quint32 y = 0; y < height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            deflated.append(out, qsizetype(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflated) +
           chunk("IEND", {});
}

// Pictures that are small on the wire and huge once decoded take no longer than an ordinary
// picture of their size would, give or take a generous factor.
TEST(HostileReadersBase, PictureBombsCostNoMoreThanTheirBytes) {
    if (largeRun())
        GTEST_SKIP() << "run with the small shapes";
    const std::string name = "picture / 8192x8192 PNG of zeros / as the answer";
    if (const auto known = kKnownFaults.find(name); known != kKnownFaults.end())
        GTEST_SKIP() << "known fault: " << known->second;
    auto png = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    const QByteArray bomb = zeroPng(8192, 8192);
    // Noise of about the same byte size: an ordinary picture, which the decoder must read whole.
    QImage noise(300, 300, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, seed = seed * 1664525u + 1013904223u);
    const QByteArray ordinary = png(noise);
    const Reader& reader = readerNamed("picture");
    const double ordinarySeconds = secondsToRead(reader, ordinary) / double(ordinary.size());
    const double bombSeconds = secondsToRead(reader, bomb) / double(bomb.size());
    std::cout << "picture bomb: " << bomb.size() << " bytes, " << bombSeconds * double(bomb.size())
              << " s; ordinary: " << ordinary.size() << " bytes, "
              << ordinarySeconds * double(ordinary.size()) << " s\n";
    EXPECT_LT(bombSeconds, 20 * ordinarySeconds + 0.05 / double(bomb.size()))
        << bomb.size() << " bytes of PNG, per byte " << bombSeconds << " s against "
        << ordinarySeconds << " s";
}

// Pictures whose metadata is huge once inflated (PNG text and colour profile bombs) or merely
// large (JPEG comments), beside pictures huge once decoded: the decode's peak growth stays within
// the picture's own pixel bound (4 bytes a pixel its header names, when it is decoded at all) plus
// a small multiple of its bytes and a constant.
TEST(HostileReadersBase, PicturesPeakWithinTheirPixelBound) {
    if (largeRun())
        GTEST_SKIP() << "run with the small shapes";
    struct Case {
        const char* name;
        QByteArray data;
        qint64 pixels;  // what the header names, when the picture is within the limits
    } cases[] = {
        {"PNG of 40 text chunks of 7 MiB", services::textBombPng(40), 64 * 64},
        {"PNG with a colour profile of 7.9 MB", services::profileBombPng(), 64 * 64},
        {"JPEG with 60 comments of 64 KB", services::commentedJpeg(60), 64 * 64},
        {"8192x8192 PNG of zeros", services::zeroPng(8192, 8192), 0},
        {"8192x2048 PNG of zeros", services::zeroPng(8192, 2048), 8192 * 2048},
        {"4096x4096 GIF of one colour", services::flatGif(4096, 4096), 4096 * 4096},
    };
    const Reader& reader = readerNamed("picture");
    (void)reader.read(services::zeroPng(64, 64));  // the format plugins loaded
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The heap as the list readers' rows weigh it, where the allocator tells it; else the
        // growth of the peak resident size.
        memory::PeakGrowth resident;
        const bool residentKnown = resident.start();
        const std::optional<qint64> heap =
            hostile::peakHeapGrowth([&] { (void)reader.read(c.data); });
        if (!heap && !residentKnown)
            GTEST_SKIP() << "no peak heap or resident size to measure here";
        const qint64 grown = heap ? *heap : resident.bytes();
        const qint64 bound = 4 * c.pixels + 3 * c.data.size() + (32 << 20);
        std::cout << c.name << ": " << c.data.size() << " bytes, peak growth " << grown / 1024
                  << " KiB (bound " << bound / 1024 << " KiB)\n";
        EXPECT_LE(grown, bound);
    }
}

}  // namespace
}  // namespace vexaro
