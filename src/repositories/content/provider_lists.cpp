#include "repositories/content/provider_lists.h"

#include "shared/utils/json_number.h"

#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QThread>
#include <QThreadPool>

#include <simdjson.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/json_reader.h"
#include "repositories/content/text_pack.h"

namespace vexaro {

namespace {

namespace sj = simdjson::ondemand;

// The rules below mirror JsonReader, read straight from simdjson so that a list of 300,000
// items needs no intermediate QJsonDocument.

enum class Read { absent, ok, bad };

QString fromView(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Category ids, extensions and ratings repeat across a whole list: one shared copy of each saves
// an allocation per item and much of the list's memory.
class Interner {
public:
    QString get(std::string_view s) {
        const QByteArray probe = QByteArray::fromRawData(s.data(), static_cast<qsizetype>(s.size()));
        if (const auto it = m_texts.constFind(probe); it != m_texts.constEnd())
            return it.value();
        QString text = fromView(s);
        if (m_texts.size() < kLimit)
            m_texts.insert(QByteArray(s.data(), static_cast<qsizetype>(s.size())), text);
        return text;
    }

private:
    static constexpr qsizetype kLimit = 4096;
    QHash<QByteArray, QString> m_texts;
};

std::string_view rawNumber(sj::value& v) {
    std::string_view raw = v.raw_json_token();
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r'))
        raw.remove_suffix(1);
    return raw;
}


// Text, number or (when `allowBool`) flag as text; null counts as absent. A number keeps the text
// it was written as, however many digits it has. A malformed literal, number or string is bad.
// With a pack, texts and numbers are set when the pack is finished.
Read readText(sj::value& v, QString& out, bool allowBool, Interner* interner, TextPack* pack) {
    sj::json_type type;
    if (v.type().get(type))
        return Read::bad;
    switch (type) {
    case sj::json_type::string: {
        std::string_view s;
        if (v.get_string().get(s))
            return Read::bad;
        if (interner)
            out = interner->get(s);
        else if (pack)
            pack->add(s, out);
        else
            out = fromView(s);
        return Read::ok;
    }
    case sj::json_type::number: {
        const std::string_view raw = rawNumber(v);
        if (!isJsonNumber(raw))
            return Read::bad;
        if (pack)
            pack->add(raw, out);
        else
            out = fromView(raw);
        return Read::ok;
    }
    case sj::json_type::boolean: {
        bool flag = false;
        if (!allowBool || v.get_bool().get(flag))
            return Read::bad;
        if (pack)
            pack->forget(out);
        out = flag ? QStringLiteral("true") : QStringLiteral("false");
        return Read::ok;
    }
    case sj::json_type::null: {
        bool null = false;
        if (v.is_null().get(null) || !null)
            return Read::bad;  // "nuli", "n"
        return Read::absent;
    }
    default:
        return Read::bad;
    }
}

// Sets `out` from the value, or to `fallback` when it is null; false for an unusable type.
bool text(sj::value& v, QString& out, const QString& fallback, bool allowBool = true, Interner* interner = nullptr,
          TextPack* pack = nullptr) {
    switch (readText(v, out, allowBool, interner, pack)) {
    case Read::ok:
        return true;
    case Read::absent:
        if (pack)
            pack->forget(out);
        out = fallback;
        return true;
    default:
        return false;
    }
}

bool isNumberOne(sj::value& v) {
    sj::json_type type;
    if (v.type().get(type))
        return false;
    switch (type) {
    case sj::json_type::number: {
        double d = 0;
        return !v.get_double().get(d) && d == 1.0;
    }
    case sj::json_type::string: {
        std::string_view s;
        if (v.get_string().get(s))
            return false;
        bool ok = false;
        const double d = fromView(s).trimmed().toDouble(&ok);
        return ok && d == 1.0;
    }
    default:
        return false;
    }
}

// Whether the value is there and not null; a token that is no JSON value counts as absent.
bool isPresent(sj::value& v) {
    sj::json_type type;
    return !v.type().get(type) && type != sj::json_type::null;
}

QString titleRule(QString text) { return text.isEmpty() ? QStringLiteral("Unknown") : text; }

constexpr size_t kPieceBytes = size_t(1) << 20;

// Cuts a top-level array, given in blocks as its bytes come, into runs of whole elements of
// about kPieceBytes: each run is the text between the brackets without the comma that ends it.
// Only strings and nesting are followed here; each run is checked in full by the parser it goes
// to. Holds the run under way and the block that ends it, never more of the text.
class ArraySplitter {
public:
    // `piece` returns false to stop. False when the text is no array or `piece` said false.
    template <typename PieceFn>
    bool feed(std::string_view bytes, PieceFn& piece) {
        if (m_failed)
            return false;
        if (m_closed)
            return isAllBlank(bytes) || fail();  // only blanks may follow the array
        m_pending.append(bytes);
        const char* p = m_pending.data();
        size_t n = m_pending.size();
        size_t i = m_scan;
        if (!m_begun) {
            while (i < n && isBlank(p[i]))
                ++i;
            if (i == n) {
                m_pending.clear();
                m_scan = 0;
                return true;
            }
            if (p[i] != '[')
                return fail();
            m_begun = true;
            m_pending.erase(0, i + 1);
            p = m_pending.data();
            n = m_pending.size();
            i = 0;
            m_depth = 1;
        }
        while (i < n) {
            if (m_inString) {
                // To the closing quote: one after an even run of backslashes.
                const void* q = std::memchr(p + i, '"', n - i);
                if (!q) {
                    i = n;
                    break;
                }
                const size_t at = size_t(static_cast<const char*>(q) - p);
                size_t slashes = 0;
                while (at - slashes > m_stringStart + 1 && p[at - slashes - 1] == '\\')
                    ++slashes;
                if (slashes % 2 == 0)
                    m_inString = false;
                i = at + 1;
                continue;
            }
            const char c = p[i];
            if (c == '"') {
                m_inString = true;
                m_stringStart = i++;
                continue;
            }
            if (c == '{' || c == '[') {
                ++m_depth;
            } else if (c == '}' || c == ']') {
                if (--m_depth == 0) {
                    m_closed = true;
                    const std::string_view last(p, i);
                    // "[x,]": a run was cut at a comma that no element follows.
                    if (c != ']' || (m_cut && isAllBlank(last)) || !isAllBlank(std::string_view(p + i + 1, n - i - 1)) ||
                        !piece(last))
                        return fail();
                    std::string().swap(m_pending);
                    return true;
                }
            } else if (c == ',' && m_depth == 1 && i >= kPieceBytes) {
                // "[ ,x]": a run without an element before its comma is as wrong as a short one.
                const std::string_view run(p, i);
                if (isAllBlank(run) || !piece(run))
                    return fail();
                m_cut = true;
                m_pending.erase(0, i + 1);
                p = m_pending.data();
                n = m_pending.size();
                i = 0;
                continue;
            }
            ++i;
        }
        m_scan = i;
        return true;
    }
    // True once the array has been closed without a fault.
    bool complete() const { return m_closed && !m_failed; }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isAllBlank(std::string_view text) { return text.find_first_not_of(" \t\n\r") == std::string_view::npos; }
    bool fail() {
        m_failed = true;
        std::string().swap(m_pending);
        return false;
    }

    std::string m_pending;  // the run under way, from its first byte
    size_t m_scan = 0;      // how far m_pending has been read
    size_t m_depth = 0;
    size_t m_stringStart = 0;
    bool m_inString = false;
    bool m_begun = false;
    bool m_closed = false;
    bool m_cut = false;
    bool m_failed = false;
};

// Writes each control character (below 0x20) inside a string of the JSON text as its escape,
// keeping room for simdjson's padding. The text starts outside any string.
void escapeControlsInStrings(std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + simdjson::SIMDJSON_PADDING);
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString && static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 0xf];
            out += kHex[c & 0xf];
            continue;
        }
        out += c;
        if (c == '"') {
            inString = !inString;
        } else if (c == '\\' && inString && i + 1 < text.size()) {
            out += text[++i];
        }
    }
    out.reserve(out.size() + simdjson::SIMDJSON_PADDING);
    text = std::move(out);
}

// One simdjson parser and the buffer a run is copied into, reused from run to run.
struct RunReader {
    sj::parser parser;
    std::string scratch;
};

// Reads one run of whole elements (the text between the brackets, as the splitters give it) into
// `out`; `item` returns false to drop the object it was given (one without the id its model is
// known by, or with a field of an unusable type), so the list's memory is bounded by the items it
// keeps. False when the run is no array; a malformed run throws simdjson_error.
template <typename Model, typename ItemFn>
bool readRun(RunReader& reader, std::string_view run, ItemFn& item, ParsedList<Model>& out) {
    // The run as an array of its own, with the padding simdjson reads past the end.
    std::string& scratch = reader.scratch;
    scratch.clear();
    scratch.reserve(run.size() + 2 + simdjson::SIMDJSON_PADDING);
    scratch.push_back('[');
    scratch.append(run);
    scratch.push_back(']');
    sj::document doc;
    auto error = reader.parser.iterate(scratch.data(), scratch.size(), scratch.capacity()).get(doc);
    if (error == simdjson::UNESCAPED_CHARS) {
        // A raw control character inside a string: kept as text, as Qt's reader does.
        escapeControlsInStrings(scratch);
        error = reader.parser.iterate(scratch.data(), scratch.size(), scratch.capacity()).get(doc);
    }
    if (error)
        throw simdjson::simdjson_error(error);
    sj::array array;
    if (doc.get_array().get(array))
        return false;
    for (auto element : array) {
        ++out.arraySize;
        sj::value value;
        if (element.get(value))
            return false;
        // Read by error code: a token that is no JSON value ("NaN", "+1") costs its item.
        sj::json_type type;
        if (value.type().get(type) || type != sj::json_type::object)
            continue;
        sj::object object;
        if (value.get_object().get(object))
            continue;
        Model model;
        if (item(object, model))
            out.items.append(std::move(model));
    }
    return true;
}

// Walks a top-level array of objects read from a device block by block; `makeItem()` gives the
// item reader (see readRun). The array is parsed in runs of about a megabyte, so simdjson's index
// and string buffer hold one run, never the whole list.
template <typename Model, typename MakeItem>
std::optional<ParsedList<Model>> readArray(QIODevice& device, MakeItem makeItem) {
    try {
        RunReader reader;
        auto item = makeItem();
        ParsedList<Model> out;
        auto piece = [&](std::string_view run) { return readRun<Model>(reader, run, item, out); };
        ArraySplitter splitter;
        std::string buffer(kPieceBytes, '\0');
        // Read to the end: text after the closing bracket makes it no array.
        for (;;) {
            const qint64 got = device.read(buffer.data(), qint64(buffer.size()));
            if (got <= 0)
                break;
            if (!splitter.feed(std::string_view(buffer.data(), size_t(got)), piece))
                return std::nullopt;
        }
        if (!splitter.complete())
            return std::nullopt;
        return out;
    } catch (const simdjson::simdjson_error&) {
        return std::nullopt;
    }
}

// Cuts a top-level array held whole in memory into runs as ArraySplitter does, by the same
// rules, each run a view into the text. `piece` returns false to stop. False when the text is no
// array or `piece` said false.
template <typename PieceFn>
bool splitArray(std::string_view text, PieceFn&& piece) {
    const auto blank = [](std::string_view s) { return s.find_first_not_of(" \t\n\r") == std::string_view::npos; };
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = text.find_first_not_of(" \t\n\r");
    if (i == std::string_view::npos || p[i] != '[')
        return false;
    size_t runStart = ++i;
    size_t depth = 1;
    bool cut = false;
    while (i < n) {
        const char c = p[i];
        if (c == '"') {
            // To the closing quote: one after an even run of backslashes.
            const size_t open = i;
            for (;;) {
                const void* q = std::memchr(p + i + 1, '"', n - i - 1);
                if (!q)
                    return false;
                i = size_t(static_cast<const char*>(q) - p);
                size_t slashes = 0;
                while (i - slashes > open + 1 && p[i - slashes - 1] == '\\')
                    ++slashes;
                if (slashes % 2 == 0)
                    break;
            }
            ++i;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                const std::string_view last(p + runStart, i - runStart);
                // "[x,]": a run was cut at a comma that no element follows.
                if (c != ']' || (cut && blank(last)) || !blank(text.substr(i + 1)))
                    return false;
                return piece(last);
            }
        } else if (c == ',' && depth == 1 && i - runStart >= kPieceBytes) {
            // "[ ,x]": a run without an element before its comma is as wrong as a short one.
            const std::string_view run(p + runStart, i - runStart);
            if (blank(run) || !piece(run))
                return false;
            cut = true;
            runStart = i + 1;
        }
        ++i;
    }
    return false;
}

// The same for a text held whole in memory, its runs read on several threads at once: the
// calling thread cuts the runs and reads them too, and helpers on the global pool take any run
// not yet taken, so the list is ready in a fraction of the time on a machine with cores to spare.
// Nobody waits for work that has not started, so a busy pool only slows the read. Each reader
// thread has an item reader of its own from `makeItem()`; the items keep the text's order.
template <typename Model, typename MakeItem>
std::optional<ParsedList<Model>> readArray(std::string_view text, MakeItem makeItem) {
    using Item = decltype(makeItem());
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string_view> runs;
        std::deque<ParsedList<Model>> parts;  // one per run; a deque keeps earlier parts in place
        size_t taken = 0;
        size_t finished = 0;
        bool cut = false;     // every run has been cut, or the text is no array
        bool failed = false;  // a run could not be read
    };
    auto shared = std::make_shared<Shared>();
    // Reads runs until none is left; the item reader is made only once a run has been taken, so
    // a helper that starts after the last run touches nothing of the caller's.
    auto consume = [&makeItem](Shared& s) {
        std::optional<RunReader> reader;
        std::optional<Item> item;
        std::unique_lock lock(s.mutex);
        for (;;) {
            s.changed.wait(lock, [&] { return s.taken < s.runs.size() || s.cut; });
            if (s.taken == s.runs.size())
                return;
            const size_t index = s.taken++;
            const std::string_view run = s.runs[index];
            ParsedList<Model>& part = s.parts[index];
            const bool skip = s.failed;
            lock.unlock();
            bool ok = skip;
            if (!skip) {
                try {
                    if (!reader) {
                        reader.emplace();
                        item.emplace(makeItem());
                    }
                    ok = readRun<Model>(*reader, run, *item, part);
                } catch (const simdjson::simdjson_error&) {
                    ok = false;
                }
            }
            lock.lock();
            s.failed |= !ok;
            ++s.finished;
            s.changed.notify_all();
        }
    };
    const int helpers = std::min<int>(QThread::idealThreadCount() - 1, int(text.size() / kPieceBytes));
    for (int i = 0; i < helpers; ++i) {
        QThreadPool::globalInstance()->start([shared, consume]() mutable { consume(*shared); });
    }
    const bool array = splitArray(text, [&](std::string_view run) {
        std::lock_guard lock(shared->mutex);
        shared->runs.push_back(run);
        shared->parts.emplace_back();
        shared->changed.notify_one();
        return !shared->failed;
    });
    {
        std::lock_guard lock(shared->mutex);
        shared->cut = true;
        shared->changed.notify_all();
    }
    consume(*shared);
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->finished == shared->runs.size(); });
    if (!array || shared->failed)
        return std::nullopt;
    ParsedList<Model> out;
    qsizetype count = 0;
    for (const ParsedList<Model>& part : shared->parts)
        count += part.items.size();
    out.items.reserve(count);
    for (ParsedList<Model>& part : shared->parts) {
        out.arraySize += part.arraySize;
        out.items.append(std::move(part.items));
    }
    shared->parts.clear();
    return out;
}

bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The text with every real (a number written with a fraction or an exponent) in a value's place
// put in quotes, so that Qt's reader keeps it as the text it was written as. One pass, strings
// copied as they stand; a real where no value goes (a key) is left for the reader to refuse.
// Empty when there is none; nothing when a number is malformed ("1.", "-.5", which Qt's reader
// would take).
std::optional<QByteArray> quoteReals(const QByteArray& json) {
    const char* p = json.constData();
    const qsizetype n = json.size();
    QByteArray out;
    qsizetype copied = 0;      // p[0, copied) is in `out`
    std::vector<char> open;    // the brackets around the place reached
    char last = 0;             // the last character outside strings and blanks
    qsizetype i = 0;
    while (i < n) {
        const char c = p[i];
        if (c == '"') {
            for (++i; i < n && p[i] != '"'; ++i) {
                if (p[i] == '\\')
                    ++i;
            }
            ++i;
            last = '"';
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '-') {
            qsizetype end = i + 1;
            bool real = false;
            while (end < n && isNumberChar(p[end])) {
                real |= p[end] == '.' || p[end] == 'e' || p[end] == 'E';
                ++end;
            }
            const bool valuePlace = last == ':' || last == '[' || (last == ',' && !open.empty() && open.back() == '[');
            const std::string_view token(p + i, size_t(end - i));
            if (!isJsonNumber(token))
                return std::nullopt;
            if (real && valuePlace) {
                if (out.isEmpty())
                    out.reserve(n + n / 8);
                out.append(p + copied, i - copied).append('"').append(token.data(), qsizetype(token.size())).append('"');
                copied = end;
            }
            last = '0';
            i = end;
            continue;
        }
        if (c == '[' || c == '{') {
            open.push_back(c);
        } else if ((c == ']' || c == '}') && !open.empty()) {
            open.pop_back();
        }
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            last = c;
        ++i;
    }
    if (!out.isEmpty())
        out.append(p + copied, n - copied);
    return out;
}

}  // namespace

std::optional<QJsonDocument> jsonKeepingNumberText(QByteArray json) {
    // Qt's reader refuses nesting beyond 1,024 levels, any malformed value and anything after the
    // root, and keeps raw control characters inside strings as text.
    std::optional<QByteArray> quoted = quoteReals(json);
    if (!quoted)
        return std::nullopt;
    if (!quoted->isEmpty())
        json = std::move(*quoted);
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !(document.isObject() || document.isArray()))
        return std::nullopt;
    return document;
}

std::optional<ParsedList<CategoryModelPtr>> categoriesFromJson(std::string_view json) {
    return readArray<CategoryModelPtr>(json, [] { return [](sj::object& object, CategoryModelPtr& out) {
        auto c = std::make_shared<CategoryModel>();
        c->id = QStringLiteral("null");
        bool ok = true;
        bool hasId = false;
        for (auto field : object) {
            const std::string_view key = field.unescaped_key();
            sj::value v = field.value();
            if (key == "category_id") {
                hasId = isPresent(v);
                ok &= text(v, c->id, QStringLiteral("null"));
            }
            else if (key == "category_name")
                ok &= text(v, c->title, QString());
        }
        c->title = titleRule(std::move(c->title));
        out = std::move(c);
        return ok && hasId;
    }; });
}

namespace {

template <typename Source>
std::optional<ParsedList<ContentModelPtr>> contentsFrom(Source&& source, ContentsType type, const ListMarks& marks) {
    const bool movie = type == ContentsType::movie;
    QHash<QString, double> progress;
    if (movie) {
        for (const QString& entry : marks.resume) {
            const QString id = entry.section(u'-', 0, 0);
            if (!progress.contains(id))
                progress.insert(id, entry.section(u'-', -1).toDouble());
        }
    }
    const std::string_view idKey = movie ? "stream_id" : "series_id";
    const std::string_view iconKey = movie ? "stream_icon" : "cover";
    const std::string_view addedKey = movie ? "added" : "last_modified";
    const std::string_view trailerKey = movie ? "trailer" : "youtube_trailer";
    const QString unknownId = QStringLiteral("null");
    const QString zero = QStringLiteral("0");
    const QString mp4 = QStringLiteral("mp4");

    // Each reading thread interns on its own.
    return readArray<ContentModelPtr>(source, [&] { return [&, interner = Interner()](sj::object& object, ContentModelPtr& out) mutable {
        auto m = std::make_shared<ContentModel>();
        m->id = unknownId;
        m->rating = zero;
        m->extension = mp4;
        m->added = zero;
        bool ok = true;
        bool hasId = false;
        TextPack texts;
        for (auto field : object) {
            const std::string_view key = field.unescaped_key();
            sj::value v = field.value();
            if (key == idKey) {
                hasId = isPresent(v);
                ok &= text(v, m->id, unknownId, true, nullptr, &texts);
            }
            else if (key == "category_id")
                ok &= text(v, m->categoryId, QString(), true, &interner);
            else if (key == "name")
                ok &= text(v, m->title, QString(), true, nullptr, &texts);
            else if (key == iconKey)
                ok &= text(v, m->icon, QString(), false, nullptr, &texts);
            else if (key == "rating")
                ok &= text(v, m->rating, zero, false, &interner);
            else if (key == "container_extension")
                ok &= text(v, m->extension, mp4, false, &interner);
            else if (key == addedKey)
                ok &= text(v, m->added, zero, true, nullptr, &texts);
            else if (key == trailerKey)
                ok &= text(v, m->trailer, QString(), false, nullptr, &texts);
            else if (key == "tmdb")
                ok &= text(v, m->tmdb, QString(), true, nullptr, &texts);
        }
        texts.finish();
        m->title = titleRule(std::move(m->title));
        if (m->added.isEmpty())
            m->added = zero;
        m->liked = marks.favorites.contains(m->id);
        m->watched = marks.watched.contains(m->id);
        if (movie)
            m->progress = progress.value(m->id, 0.0);
        out = std::move(m);
        return ok && hasId;
    }; });
}

}  // namespace

std::optional<ParsedList<ContentModelPtr>> contentsFromJson(std::string_view json, ContentsType type,
                                                       const ListMarks& marks) {
    return contentsFrom(json, type, marks);
}

std::optional<ParsedList<ContentModelPtr>> contentsFromJson(QIODevice& device, ContentsType type,
                                                       const ListMarks& marks) {
    return contentsFrom(device, type, marks);
}

std::optional<ParsedList<ChannelModelPtr>> channelsFromJson(std::string_view json, const ListMarks& marks) {
    const QString unknownId = QStringLiteral("null");
    const QString ts = QStringLiteral("ts");
    return readArray<ChannelModelPtr>(json, [&] { return [&, interner = Interner()](sj::object& object, ChannelModelPtr& out) mutable {
        auto c = std::make_shared<ChannelModel>();
        c->id = unknownId;
        c->extension = ts;
        bool ok = true;
        bool hasId = false;
        TextPack texts;
        for (auto field : object) {
            const std::string_view key = field.unescaped_key();
            sj::value v = field.value();
            if (key == "stream_id") {
                hasId = isPresent(v);
                ok &= text(v, c->id, unknownId, true, nullptr, &texts);
            }
            else if (key == "name")
                ok &= text(v, c->title, QString(), true, nullptr, &texts);
            else if (key == "stream_icon")
                ok &= text(v, c->icon, QString(), false, nullptr, &texts);
            else if (key == "container_extension")
                ok &= text(v, c->extension, ts, false, &interner);
            else if (key == "tv_archive")
                c->tvArchive = isNumberOne(v);
            else if (key == "category_id")
                ok &= text(v, c->categoryId, QString(), true, &interner);
            else if (key == "m3u_url")
                ok &= text(v, c->m3uUrl, QString(), false, nullptr, &texts);
        }
        texts.finish();
        c->title = titleRule(std::move(c->title)).remove(u'=');
        c->liked = marks.favorites.contains(c->id);
        c->watched = marks.watched.contains(c->id);
        out = std::move(c);
        return ok && hasId;
    }; });
}

}  // namespace vexaro
