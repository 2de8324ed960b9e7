#include "repositories/content/provider_lists.h"

#include "shared/utils/json_number.h"
#include "shared/utils/json_string.h"

#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QThread>
#include <QThreadPool>

#include <simdjson.h>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/json_reader.h"
#include "repositories/content/json_salvage.h"
#include "repositories/content/text_pack.h"

namespace vexaro {

namespace {

namespace sj = simdjson::ondemand;

// The rules below mirror JsonReader, read straight from simdjson so that a list of 300,000
// items needs no intermediate QJsonDocument.

enum class Read { absent, ok, bad };

QString fromView(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Category ids, extensions and ratings repeat across a whole list: one shared copy of each saves
// an allocation per item and much of the list's memory.
class Interner {
public:
    QString get(std::string_view s) {
        const QByteArray probe =
            QByteArray::fromRawData(s.data(), static_cast<qsizetype>(s.size()));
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
    while (!raw.empty() &&
           (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r'))
        raw.remove_suffix(1);
    return raw;
}

// The JSON string that starts at `text` (past its opening quote, in a text simdjson has indexed,
// so its closing quote is there) when it was refused only for a lone surrogate escape, that
// escape read as U+FFFD as Qt's readers read it here; nothing for any other fault. Off the fast
// path: simdjson refuses such a string, and this is asked only then.
std::optional<QString> stringWithLoneSurrogates(const char* text) {
    if (!escapesAreJson(text))
        return std::nullopt;
    const char* end = text;
    while (*end != '"')
        end += *end == '\\' ? 2 : 1;
    QByteArray quoted;
    quoted.reserve(end - text + 4);
    quoted.append("[\"").append(text, end - text).append("\"]");
    if (!mendLoneSurrogates(quoted.data(), size_t(quoted.size())))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(quoted, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.array().at(0).toString();
}

// A member's key, unescaped; false when it is malformed. A key refused only for a lone surrogate
// escape is none that a reader looks for, so it reads as the empty key and its item stays.
bool keyOf(sj::field& field, std::string_view& key) {
    const sj::raw_json_string raw = field.key();
    if (!field.unescaped_key().get(key))
        return true;
    key = {};
    return stringWithLoneSurrogates(reinterpret_cast<const char*>(raw.raw())).has_value();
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
        if (v.get_string().get(s)) {
            std::optional<QString> mended = stringWithLoneSurrogates(v.raw_json_token().data() + 1);
            if (!mended)
                return Read::bad;
            if (pack)
                pack->forget(out);
            out = std::move(*mended);
            return Read::ok;
        }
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
    default: return Read::bad;
    }
}

// Sets `out` from the value, or to `fallback` when it is null; false for an unusable type.
bool text(sj::value& v, QString& out, const QString& fallback, bool allowBool = true,
          Interner* interner = nullptr, TextPack* pack = nullptr) {
    switch (readText(v, out, allowBool, interner, pack)) {
    case Read::ok: return true;
    case Read::absent:
        if (pack)
            pack->forget(out);
        out = fallback;
        return true;
    default: return false;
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
    default: return false;
    }
}

// Whether the value is there and not null; a token that is no JSON value counts as absent.
bool isPresent(sj::value& v) {
    sj::json_type type;
    return !v.type().get(type) && type != sj::json_type::null;
}

QString titleRule(QString text) { return text.isEmpty() ? QStringLiteral("Unknown") : text; }

constexpr size_t kPieceBytes = size_t(1) << 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isAllBlank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// Follows a list's text (after its opening bracket) the way simdjson's first pass sees it, so that
// the runs and elements cut here are the ones the parser reads: outside strings too a backslash
// escapes the byte after it, so a stray `\"` opens no string (a bracket after one is still a
// bracket), and a quote after an even run of backslashes ends a string. A closing bracket that is not the innermost open one's closes up to
// the one it matches (`{"x":[1,}` ends its item), and one that matches none open inside the list
// is a stray byte of its element: either way a malformed item ends where it should and costs only
// itself. Linear: every bracket is opened and closed at most once.
class ListCut {
public:
    enum class Stop { more, comma, close };

    explicit ListCut(char closer) : m_closer(closer) {}

    // Scans p[i, n) to the list's own closing bracket or to a comma between elements at or past
    // `cutFrom`, `i` left on it; or to the end (`more`), the state kept for the bytes that follow.
    // `p` holds the text from the start of the run under way, so a string's start is in it.
    Stop scan(const char* p, size_t& i, size_t n, size_t cutFrom) {
        if (m_escape && i < n) {
            m_escape = false;
            if (p[i] == '"' || p[i] == '\\')
                ++i;
        }
        while (i < n) {
            if (m_inString) {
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
            switch (const char c = p[i]) {
            case '"':
                m_inString = true;
                m_stringStart = i;
                break;
            case '\\':
                // Only a quote or a backslash is taken with it: a bracket after it still counts.
                if (i + 1 == n) {
                    m_escape = true;
                    i = n;
                    continue;
                }
                if (p[i + 1] == '"' || p[i + 1] == '\\')
                    ++i;
                break;
            case '{':
            case '[':
                m_nest.push_back(c);
                ++(c == '{' ? m_braces : m_brackets);
                break;
            case '}':
            case ']':
                if (m_nest.empty()) {
                    if (c == m_closer)
                        return Stop::close;
                } else if ((c == '}' ? m_braces : m_brackets) > 0) {
                    const char opener = c == '}' ? '{' : '[';
                    for (char top = 0; top != opener;) {
                        top = m_nest.back();
                        m_nest.pop_back();
                        --(top == '{' ? m_braces : m_brackets);
                    }
                }
                break;
            case ',':
                if (m_nest.empty()) {
                    ++m_commas;
                    if (i >= cutFrom)
                        return Stop::comma;
                }
                break;
            default: break;
            }
            ++i;
        }
        return Stop::more;
    }

    // Commas between elements seen since the last call.
    size_t takeCommas() { return std::exchange(m_commas, 0); }

private:
    std::string m_nest;  // the brackets open inside the list, innermost last
    size_t m_braces = 0;
    size_t m_brackets = 0;
    size_t m_stringStart = 0;
    size_t m_commas = 0;
    char m_closer;
    bool m_inString = false;
    bool m_escape = false;
};

// A list is a JSON array, or an object whose keys are all whole numbers (PHP writes an array with
// gaps in its indexes so), read as its values in the order written.
// A key as PHP writes an integer index: "0", "7", "-3", never "07" or "-0".
bool isIndexKey(std::string_view key) {
    const bool negative = !key.empty() && key.front() == '-';
    if (negative)
        key.remove_prefix(1);
    if (key.empty() || key.size() > 18 || (key.front() == '0' && (key.size() > 1 || negative)))
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One run of whole elements of a list: the text between its brackets without the comma that
// ends it, how many elements the cut counted in it, and whether they are an object's members.
struct Run {
    std::string_view text;
    size_t elements = 0;
    bool members = false;
};

// Cuts a top-level list, given in blocks as its bytes come, into runs of about kPieceBytes.
// Only strings and nesting are followed here; each run is checked in full by the parser it goes
// to. Holds the run under way and the block that ends it, never more of the text.
class ArraySplitter {
public:
    // `piece` returns false to stop. False when the text is no list or `piece` said false.
    template <typename PieceFn>
    bool feed(std::string_view bytes, PieceFn& piece) {
        if (m_failed)
            return false;
        if (m_closed)
            return isAllBlank(bytes) || fail();  // only blanks may follow the list
        m_pending.append(bytes);
        const char* p = m_pending.data();
        size_t n = m_pending.size();
        size_t i = m_scan;
        if (!m_cut) {
            while (i < n && isBlank(p[i]))
                ++i;
            if (i == n) {
                m_pending.clear();
                m_scan = 0;
                return true;
            }
            if (p[i] != '[' && p[i] != '{')
                return fail();
            m_members = p[i] == '{';
            m_cut.emplace(m_members ? '}' : ']');
            m_pending.erase(0, i + 1);
            p = m_pending.data();
            n = m_pending.size();
            i = 0;
        }
        for (;;) {
            const ListCut::Stop stop = m_cut->scan(p, i, n, kPieceBytes);
            if (stop == ListCut::Stop::more)
                break;
            const std::string_view run(p, i);
            if (stop == ListCut::Stop::close) {
                m_closed = true;
                const bool blank = isAllBlank(run);
                const size_t elements = blank ? 0 : m_cut->takeCommas() + 1;
                // "[x,]": a run was cut at a comma that no element follows; "{}" is no list.
                if ((blank && (m_runs > 0 || m_members)) ||
                    !isAllBlank(std::string_view(p + i + 1, n - i - 1)) ||
                    !piece(Run{run, elements, m_members}))
                    return fail();
                std::string().swap(m_pending);
                return true;
            }
            // "[ ,x]": a run without an element before its comma is as wrong as a short one.
            if (isAllBlank(run) || !piece(Run{run, m_cut->takeCommas(), m_members}))
                return fail();
            ++m_runs;
            m_pending.erase(0, i + 1);
            p = m_pending.data();
            n = m_pending.size();
            i = 0;
        }
        m_scan = i;
        return true;
    }
    // True once the list has been closed without a fault.
    bool complete() const { return m_closed && !m_failed; }

private:
    bool fail() {
        m_failed = true;
        std::string().swap(m_pending);
        return false;
    }

    std::string m_pending;         // the run under way, from its first byte
    size_t m_scan = 0;             // how far m_pending has been read
    size_t m_runs = 0;             // runs given to `piece`
    std::optional<ListCut> m_cut;  // once the opening bracket is read
    bool m_members = false;
    bool m_closed = false;
    bool m_failed = false;
};

// Cuts a top-level list held whole in memory into runs as ArraySplitter does, by the same rules,
// each run a view into the text. `piece` returns false to stop. False when the text is no list
// or `piece` said false.
template <typename PieceFn>
bool splitArray(std::string_view text, PieceFn&& piece, size_t pieceBytes = kPieceBytes) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = text.find_first_not_of(" \t\n\r");
    if (i == std::string_view::npos || (p[i] != '[' && p[i] != '{'))
        return false;
    const bool members = p[i] == '{';
    ListCut cut(members ? '}' : ']');
    size_t runStart = ++i;
    for (size_t runs = 0;; ++runs) {
        const ListCut::Stop stop = cut.scan(p, i, n, runStart + pieceBytes);
        const std::string_view run(p + runStart, i - runStart);
        switch (stop) {
        case ListCut::Stop::more: return false;
        case ListCut::Stop::close: {
            const bool blank = isAllBlank(run);
            // "[x,]": a run was cut at a comma that no element follows; "{}" is no list.
            if ((blank && (runs > 0 || members)) || !isAllBlank(text.substr(i + 1)))
                return false;
            return piece(Run{run, blank ? 0 : cut.takeCommas() + 1, members});
        }
        case ListCut::Stop::comma:
            // "[ ,x]": a run without an element before its comma is as wrong as a short one.
            if (isAllBlank(run) || !piece(Run{run, cut.takeCommas(), members}))
                return false;
            runStart = ++i;
            break;
        }
    }
}

// Writes each control character (below 0x20) inside a string of the JSON text as its escape,
// keeping room for simdjson's padding. The text starts outside any string; backslashes are
// followed as in ListCut.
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
        } else if (c == '\\' && i + 1 < text.size() &&
                   (inString || text[i + 1] == '"' || text[i + 1] == '\\')) {
            out += text[++i];
        }
    }
    out.reserve(out.size() + simdjson::SIMDJSON_PADDING);
    text = std::move(out);
}

// Each byte sequence of the text that is no UTF-8 as U+FFFD (a name written in Latin-1 reads
// "Caf\uFFFD"), keeping room for simdjson's padding. ASCII bytes, and so the JSON around, stay.
void replaceBadUtf8(std::string& text) {
    const QByteArray fixed = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8();
    text.assign(fixed.constData(), size_t(fixed.size()));
    text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
}

// One simdjson parser and the buffer a run is copied into, reused from run to run.
struct RunReader {
    sj::parser parser;
    std::string scratch;
};

// What an item reader made of an object: kept, dropped (no id, or a field of an unusable type),
// or lost (malformed: simdjson lost its place in the text, so nothing after it can be trusted).
enum class Got { kept, dropped, lost };

enum class RunRead { ok, noList, lost };

// Reads the elements of `text` (the text of a run, or of one element) as one parse into `out`.
// `lost` when the text is malformed anywhere or the parser saw another count of elements than the
// cut: the caller then drops what this read and reads the elements one by one.
template <typename Model, typename ItemFn>
RunRead readElements(RunReader& reader, std::string_view text, size_t elements, bool members,
                     ItemFn& item, ParsedList<Model>& out) {
    // The text as a list of its own, with the padding simdjson reads past the end.
    std::string& scratch = reader.scratch;
    scratch.clear();
    scratch.reserve(text.size() + 2 + simdjson::SIMDJSON_PADDING);
    scratch.push_back(members ? '{' : '[');
    scratch.append(text);
    scratch.push_back(members ? '}' : ']');
    sj::document doc;
    auto error = reader.parser.iterate(scratch.data(), scratch.size(), scratch.capacity()).get(doc);
    for (int mends = 0;
         mends < 2 && (error == simdjson::UNESCAPED_CHARS || error == simdjson::UTF8_ERROR);
         ++mends) {
        // A raw control character inside a string is kept as text, as Qt's reader does; bytes
        // that are no UTF-8 are read as U+FFFD.
        if (error == simdjson::UNESCAPED_CHARS)
            escapeControlsInStrings(scratch);
        else
            replaceBadUtf8(scratch);
        error = reader.parser.iterate(scratch.data(), scratch.size(), scratch.capacity()).get(doc);
    }
    if (error)
        return RunRead::lost;
    size_t seen = 0;
    // Read by error code: a token that is no JSON value ("NaN", "+1") costs its item.
    auto element = [&](sj::value& value) {
        ++seen;
        ++out.arraySize;
        sj::json_type type;
        if (value.type().get(type) || type != sj::json_type::object)
            return true;
        sj::object object;
        if (value.get_object().get(object))
            return true;
        Model model;
        switch (item(object, model)) {
        case Got::kept: out.items.append(std::move(model)); return true;
        case Got::dropped: return true;
        case Got::lost: return false;
        }
        return false;
    };
    if (members) {
        sj::object object;
        if (doc.get_object().get(object))
            return RunRead::lost;
        for (auto member : object) {
            sj::field field;
            std::string_view key;
            if (std::move(member).get(field) || !keyOf(field, key))
                return RunRead::lost;
            if (!isIndexKey(key))
                return RunRead::noList;
            if (!element(field.value()))
                return RunRead::lost;
        }
    } else {
        sj::array array;
        if (doc.get_array().get(array))
            return RunRead::lost;
        for (auto entry : array) {
            sj::value value;
            if (entry.get(value) || !element(value))
                return RunRead::lost;
        }
    }
    return seen == elements ? RunRead::ok : RunRead::lost;
}

// Reads one run of whole elements (as the splitters give it) into `out`; `item` tells whether to
// keep the object it was given, so the list's memory is bounded by the items it keeps. A
// malformed element costs only itself: the run is then read again element by element, each cut
// by the same rules as the run. False when the run is no list.
template <typename Model, typename ItemFn>
bool readRun(RunReader& reader, const Run& run, ItemFn& item, ParsedList<Model>& out) {
    const qsizetype keptBefore = out.items.size();
    const qsizetype sizeBefore = out.arraySize;
    switch (readElements(reader, run.text, run.elements, run.members, item, out)) {
    case RunRead::ok: return true;
    case RunRead::noList: return false;
    case RunRead::lost: break;
    }
    out.items.resize(keptBefore);
    out.arraySize = sizeBefore;
    const char* p = run.text.data();
    const size_t n = run.text.size();
    ListCut cut(run.members ? '}' : ']');
    size_t start = 0;
    size_t i = 0;
    for (;;) {
        const bool more = cut.scan(p, i, n, 0) == ListCut::Stop::comma;
        const std::string_view one(p + start, (more ? i : n) - start);
        if (isAllBlank(one))
            return false;  // "[1,,2]"
        const qsizetype kept = out.items.size();
        const qsizetype size = out.arraySize;
        switch (readElements(reader, one, 1, run.members, item, out)) {
        case RunRead::ok: break;
        case RunRead::noList: return false;
        case RunRead::lost:
            out.items.resize(kept);
            out.arraySize = size + 1;
            break;
        }
        if (!more)
            return true;
        start = ++i;
    }
}

// Walks a top-level list of objects read from a device block by block; `makeItem()` gives the
// item reader (see readRun). The list is parsed in runs of about a megabyte, so simdjson's index
// and string buffer hold one run, never the whole list.
template <typename Model, typename MakeItem>
std::optional<ParsedList<Model>> readArray(QIODevice& device, MakeItem makeItem) {
    try {
        RunReader reader;
        auto item = makeItem();
        ParsedList<Model> out;
        auto piece = [&](const Run& run) { return readRun<Model>(reader, run, item, out); };
        ArraySplitter splitter;
        std::string buffer(kPieceBytes, '\0');
        // Read to the end: text after the closing bracket makes it no list.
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

// Gives the whole pages inside [from, to) back to the system: a text read once need not stay in
// memory behind the reader. Anonymous pages read as zeros afterwards, a file's as the file.
void giveBack(const char* from, const char* to) {
#ifdef __linux__
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
#else
    (void)from;
    (void)to;
#endif
}

// The same for a text held whole in memory, its runs read on several threads at once: the
// calling thread cuts the runs and reads them too, and helpers on the global pool take any run
// not yet taken, so the list is ready in a fraction of the time on a machine with cores to spare.
// Nobody waits for work that has not started, so a busy pool only slows the read. Each reader
// thread has an item reader of its own from `makeItem()`; the items keep the text's order.
// With `dropRead`, the text is read once: the cut stays a few runs ahead of the readers, and the
// pages of the runs read are given back as the models grow, so text and models are never both
// whole in memory. Its runs are shorter, so that the text in flight and the parsers' buffers
// stay a few megabytes.
template <typename Model, typename MakeItem>
std::optional<ParsedList<Model>> readArray(std::string_view text, MakeItem makeItem,
                                           bool dropRead = false, size_t runBytes = 0) {
    using Item = decltype(makeItem());
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Run> runs;
        std::deque<ParsedList<Model>> parts;  // one per run; a deque keeps earlier parts in place
        std::vector<bool> done;               // per run
        size_t taken = 0;
        size_t finished = 0;
        size_t readPrefix = 0;  // runs [0, readPrefix) are all read
        bool cut = false;       // every run has been cut, or the text is no list
        bool failed = false;    // a run could not be read
    };
    struct Reader {
        std::optional<RunReader> runs;
        std::optional<Item> item;
    };
    auto shared = std::make_shared<Shared>();
    const char* const textEnd = text.data() + text.size();
    // Reads the next run not yet taken, if any; `lock` is held on entry and on return.
    auto readOne = [&makeItem, dropRead, textEnd](Shared& s, Reader& r,
                                                  std::unique_lock<std::mutex>& lock) {
        if (s.taken == s.runs.size())
            return false;
        const size_t index = s.taken++;
        const Run run = s.runs[index];
        ParsedList<Model>& part = s.parts[index];
        const bool skip = s.failed;
        lock.unlock();
        bool ok = skip;
        if (!skip) {
            try {
                if (!r.runs) {
                    r.runs.emplace();
                    r.item.emplace(makeItem());
                }
                ok = readRun<Model>(*r.runs, run, *r.item, part);
            } catch (const simdjson::simdjson_error&) {
                ok = false;
            }
        }
        lock.lock();
        s.failed |= !ok;
        ++s.finished;
        s.done[index] = true;
        if (dropRead) {
            const size_t before = s.readPrefix;
            while (s.readPrefix < s.runs.size() && s.done[s.readPrefix])
                ++s.readPrefix;
            if (s.readPrefix > before) {
                const char* from = s.runs[before].text.data();
                const char* to = s.readPrefix < s.runs.size() ? s.runs[s.readPrefix].text.data()
                                 : s.cut                      ? textEnd
                                                              : run.text.data() + run.text.size();
                giveBack(from, to);
            }
        }
        s.changed.notify_all();
        return true;
    };
    // Reads runs until none is left; the item reader is made only once a run has been taken, so
    // a helper that starts after the last run touches nothing of the caller's.
    auto consume = [readOne](Shared& s) {
        Reader reader;
        std::unique_lock lock(s.mutex);
        for (;;) {
            s.changed.wait(lock, [&] { return s.taken < s.runs.size() || s.cut; });
            if (!readOne(s, reader, lock))
                return;
        }
    };
    const size_t pieceBytes = runBytes ? runBytes : dropRead ? kPieceBytes / 4 : kPieceBytes;
    const int helpers =
        std::min<int>(QThread::idealThreadCount() - 1, int(text.size() / pieceBytes));
    for (int i = 0; i < helpers; ++i) {
        QThreadPool::globalInstance()->start([shared, consume]() mutable { consume(*shared); });
    }
    // Runs cut and not yet read, at most, when the text is read once.
    const size_t ahead = size_t(2 * (helpers + 1));
    Reader own;
    const bool array = splitArray(
        text,
        [&](const Run& run) {
            std::unique_lock lock(shared->mutex);
            shared->runs.push_back(run);
            shared->parts.emplace_back();
            shared->done.push_back(false);
            shared->changed.notify_one();
            // Far enough ahead: the cutting thread reads runs too until the readers catch up.
            while (dropRead && !shared->failed && shared->runs.size() - shared->finished > ahead &&
                   readOne(*shared, own, lock)) {}
            return !shared->failed;
        },
        pieceBytes);
    {
        std::lock_guard lock(shared->mutex);
        shared->cut = true;
        shared->changed.notify_all();
    }
    {
        std::unique_lock lock(shared->mutex);
        while (readOne(*shared, own, lock)) {}
    }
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
        // Let go as it is taken: the parts' lists and the whole are not both held at the end.
        QList<Model>().swap(part.items);
    }
    shared->parts.clear();
    return out;
}

template <typename Model, typename MakeItem>
std::optional<ParsedList<Model>> readArray(ReadOnceText text, MakeItem makeItem) {
    return readArray<Model>(text.text, std::move(makeItem), true, text.runBytes);
}

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The text with every real (a number written with a fraction or an exponent) in a value's place
// put in quotes, so that Qt's reader keeps it as the text it was written as. One pass, strings
// copied as they stand; a real where no value goes (a key) is left for the reader to refuse.
// Empty when there is none; nothing when a number is malformed ("1.", "-.5", which Qt's reader
// would take).
std::optional<QByteArray> quoteReals(const QByteArray& json) {
    const char* p = json.constData();
    const qsizetype n = json.size();
    QByteArray out;
    qsizetype copied = 0;    // p[0, copied) is in `out`
    std::vector<char> open;  // the brackets around the place reached
    char last = 0;           // the last character outside strings and blanks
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
            const bool valuePlace =
                last == ':' || last == '[' || (last == ',' && !open.empty() && open.back() == '[');
            const std::string_view token(p + i, size_t(end - i));
            if (!isJsonNumber(token))
                return std::nullopt;
            if (real && valuePlace) {
                if (out.isEmpty())
                    out.reserve(n + n / 8);
                out.append(p + copied, i - copied)
                    .append('"')
                    .append(token.data(), qsizetype(token.size()))
                    .append('"');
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
    mendLoneSurrogates(json);
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !(document.isObject() || document.isArray()))
        return std::nullopt;
    return document;
}

namespace {

// One value read alone; nothing when the document reader refuses it.
std::optional<QJsonValue> valueAlone(QByteArrayView text) {
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    const std::optional<QJsonDocument> document = jsonKeepingNumberText(std::move(wrapped));
    if (!document || !document->isArray() || document->array().size() != 1)
        return std::nullopt;
    return document->array().first();
}

// A value read alone, or when refused, its elements `levels` deep each read alone, the bad ones
// left out. Each level reads its text twice at most, so the whole stays linear.
std::optional<QJsonValue> salvagedValue(QByteArrayView text, int levels) {
    if (std::optional<QJsonValue> whole = valueAlone(text))
        return whole;
    if (levels == 0)
        return std::nullopt;
    const std::optional<SalvagedElements> cut = salvageElements(text);
    if (!cut)
        return std::nullopt;
    if (!cut->isObject) {
        QJsonArray list;
        for (const SalvagedElements::Element& element : cut->elements)
            if (std::optional<QJsonValue> value = salvagedValue(element.value, levels - 1))
                list.append(*value);
        return list;
    }
    QJsonObject map;
    for (const SalvagedElements::Element& element : cut->elements) {
        const std::optional<QJsonValue> key = valueAlone(element.key);
        if (!key || !key->isString())
            continue;
        if (std::optional<QJsonValue> value = salvagedValue(element.value, levels - 1))
            map.insert(key->toString(), *value);
    }
    return map;
}

}  // namespace

std::optional<QJsonObject> seriesInfoFromJson(const QByteArray& json) {
    if (const std::optional<QJsonDocument> document = jsonKeepingNumberText(json))
        return document->isObject() ? std::optional(document->object()) : std::nullopt;
    const std::optional<SalvagedElements> members = salvageElements(json);
    if (!members || !members->isObject)
        return std::nullopt;
    QJsonObject info;
    for (const SalvagedElements::Element& member : members->elements) {
        const std::optional<QJsonValue> key = valueAlone(member.key);
        if (!key || !key->isString())
            continue;
        const QString name = key->toString();
        // Episodes sit in season groups; a group may be PHP's object form of a list.
        const int levels = name == QLatin1String("episodes")  ? 2
                           : name == QLatin1String("seasons") ? 1
                                                              : 0;
        // A member that cannot be read at all stays as null: its reader sees it was unreadable.
        info.insert(name,
                    salvagedValue(member.value, levels).value_or(QJsonValue(QJsonValue::Null)));
    }
    return info;
}

std::optional<ParsedList<CategoryModelPtr>> categoriesFromJson(std::string_view json) {
    return readArray<CategoryModelPtr>(json, [] {
        return [](sj::object& object, CategoryModelPtr& out) -> Got {
            auto c = std::make_shared<CategoryModel>();
            c->id = QStringLiteral("null");
            bool ok = true;
            bool hasId = false;
            for (auto member : object) {
                // A malformed member ("stream_id" 2, a comma before the brace) loses the parser's place.
                sj::field field;
                std::string_view key;
                if (std::move(member).get(field) || !keyOf(field, key))
                    return Got::lost;
                sj::value& v = field.value();
                if (key == "category_id") {
                    hasId = isPresent(v);
                    ok &= text(v, c->id, QStringLiteral("null"));
                } else if (key == "category_name")
                    ok &= text(v, c->title, QString());
            }
            c->title = titleRule(std::move(c->title));
            out = std::move(c);
            return ok && hasId ? Got::kept : Got::dropped;
        };
    });
}

namespace {

template <typename Source>
std::optional<ParsedList<ContentModelPtr>> contentsFrom(Source&& source, ContentsType type,
                                                        const ListMarks& marks) {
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
    return readArray<ContentModelPtr>(source, [&] {
        return [&, interner = Interner()](sj::object& object, ContentModelPtr& out) mutable -> Got {
            auto m = std::make_shared<ContentModel>();
            m->id = unknownId;
            m->rating = zero;
            m->extension = mp4;
            m->added = zero;
            bool ok = true;
            bool hasId = false;
            TextPack texts;
            for (auto member : object) {
                // A malformed member ("stream_id" 2, a comma before the brace) loses the parser's place.
                sj::field field;
                std::string_view key;
                if (std::move(member).get(field) || !keyOf(field, key))
                    return Got::lost;
                sj::value& v = field.value();
                if (key == idKey) {
                    hasId = isPresent(v);
                    ok &= text(v, m->id, unknownId, true, nullptr, &texts);
                } else if (key == "category_id")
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
            return ok && hasId ? Got::kept : Got::dropped;
        };
    });
}

}  // namespace

std::optional<ParsedList<ContentModelPtr>> contentsFromJson(std::string_view json,
                                                            ContentsType type,
                                                            const ListMarks& marks) {
    return contentsFrom(json, type, marks);
}

std::optional<ParsedList<ContentModelPtr>> contentsFromJson(QIODevice& device, ContentsType type,
                                                            const ListMarks& marks) {
    return contentsFrom(device, type, marks);
}

std::optional<ParsedList<ContentModelPtr>> contentsFromJson(ReadOnceText json, ContentsType type,
                                                            const ListMarks& marks) {
    return contentsFrom(json, type, marks);
}

namespace {

template <typename Source>
std::optional<ParsedList<ChannelModelPtr>> channelsFrom(Source&& json, const ListMarks& marks) {
    const QString unknownId = QStringLiteral("null");
    const QString ts = QStringLiteral("ts");
    return readArray<ChannelModelPtr>(json, [&] {
        return [&, interner = Interner()](sj::object& object, ChannelModelPtr& out) mutable -> Got {
            auto c = std::make_shared<ChannelModel>();
            c->id = unknownId;
            c->extension = ts;
            bool ok = true;
            bool hasId = false;
            TextPack texts;
            for (auto member : object) {
                // A malformed member ("stream_id" 2, a comma before the brace) loses the parser's place.
                sj::field field;
                std::string_view key;
                if (std::move(member).get(field) || !keyOf(field, key))
                    return Got::lost;
                sj::value& v = field.value();
                if (key == "stream_id") {
                    hasId = isPresent(v);
                    ok &= text(v, c->id, unknownId, true, nullptr, &texts);
                } else if (key == "name")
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
            return ok && hasId ? Got::kept : Got::dropped;
        };
    });
}

}  // namespace

std::optional<ParsedList<ChannelModelPtr>> channelsFromJson(std::string_view json,
                                                            const ListMarks& marks) {
    return channelsFrom(json, marks);
}

std::optional<ParsedList<ChannelModelPtr>> channelsFromJson(ReadOnceText json,
                                                            const ListMarks& marks) {
    return channelsFrom(json, marks);
}

}  // namespace vexaro
