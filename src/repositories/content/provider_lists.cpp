#include "repositories/content/provider_lists.h"

#include <QHash>
#include <QJsonValue>

#include <simdjson.h>

#include <string_view>

#include "models/json_reader.h"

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

QString numberText(sj::value& v) {
    sj::number n = v.get_number();
    switch (n.get_number_type()) {
    case sj::number_type::signed_integer:
        return QString::number(n.get_int64());
    case sj::number_type::unsigned_integer:
        return QString::number(n.get_uint64());
    default:
        // Straight from the double: a QJsonValue would turn a whole 6.0 into the integer 6.
        return JsonReader::realText(n.get_double());
    }
}

// Text, number or (when `allowBool`) flag as text; null counts as absent.
Read readText(sj::value& v, QString& out, bool allowBool, Interner* interner) {
    switch (v.type()) {
    case sj::json_type::string:
        out = interner ? interner->get(v.get_string()) : fromView(v.get_string());
        return Read::ok;
    case sj::json_type::number:
        out = numberText(v);
        return Read::ok;
    case sj::json_type::boolean:
        if (!allowBool)
            return Read::bad;
        out = v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
        return Read::ok;
    case sj::json_type::null:
        return Read::absent;
    default:
        return Read::bad;
    }
}

// Sets `out` from the value, or to `fallback` when it is null; false for an unusable type.
bool text(sj::value& v, QString& out, const QString& fallback, bool allowBool = true, Interner* interner = nullptr) {
    switch (readText(v, out, allowBool, interner)) {
    case Read::ok:
        return true;
    case Read::absent:
        out = fallback;
        return true;
    default:
        return false;
    }
}

bool isNumberOne(sj::value& v) {
    switch (v.type()) {
    case sj::json_type::number:
        return v.get_double() == 1.0;
    case sj::json_type::string: {
        bool ok = false;
        const double d = fromView(v.get_string()).trimmed().toDouble(&ok);
        return ok && d == 1.0;
    }
    default:
        return false;
    }
}

QString titleRule(QString text) { return text.isEmpty() ? QStringLiteral("Unknown") : text; }

// Walks a top-level array of objects; `item` returns false to drop the object it was given.
template <typename Model, typename ItemFn>
std::optional<ParsedList<Model>> readArray(QByteArray json, ItemFn item) {
    try {
        // simdjson reads a little past the end; growing an unshared buffer in place is cheaper
        // than copying 100 MB into a padded one.
        if (json.capacity() - json.size() < qsizetype(simdjson::SIMDJSON_PADDING))
            json.reserve(json.size() + qsizetype(simdjson::SIMDJSON_PADDING));
        sj::parser parser;
        sj::document doc = parser.iterate(json.constData(), static_cast<size_t>(json.size()),
                                          static_cast<size_t>(json.capacity()));
        sj::array array = doc.get_array();
        ParsedList<Model> out;
        for (auto element : array) {
            ++out.arraySize;
            sj::value value = element.value();
            if (value.type() != sj::json_type::object)
                continue;
            sj::object object = value.get_object();
            Model model;
            if (item(object, model))
                out.items.append(std::move(model));
        }
        return out;
    } catch (const simdjson::simdjson_error&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<ParsedList<CategoryModelPtr>> categoriesFromJson(QByteArray json) {
    return readArray<CategoryModelPtr>(std::move(json), [](sj::object& object, CategoryModelPtr& out) {
        auto c = std::make_shared<CategoryModel>();
        c->id = QStringLiteral("null");
        bool ok = true;
        for (auto field : object) {
            const std::string_view key = field.unescaped_key();
            sj::value v = field.value();
            if (key == "category_id")
                ok &= text(v, c->id, QStringLiteral("null"));
            else if (key == "category_name")
                ok &= text(v, c->title, QString());
        }
        c->title = titleRule(std::move(c->title));
        out = std::move(c);
        return ok;
    });
}

std::optional<ParsedList<ContentModelPtr>> contentsFromJson(QByteArray json, ContentsType type,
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

    Interner interner;
    return readArray<ContentModelPtr>(std::move(json), [&](sj::object& object, ContentModelPtr& out) {
        auto m = std::make_shared<ContentModel>();
        m->id = unknownId;
        m->rating = zero;
        m->extension = mp4;
        m->added = zero;
        bool ok = true;
        for (auto field : object) {
            const std::string_view key = field.unescaped_key();
            sj::value v = field.value();
            if (key == idKey)
                ok &= text(v, m->id, unknownId);
            else if (key == "category_id")
                ok &= text(v, m->categoryId, QString(), true, &interner);
            else if (key == "name")
                ok &= text(v, m->title, QString());
            else if (key == iconKey)
                ok &= text(v, m->icon, QString(), false);
            else if (key == "rating")
                ok &= text(v, m->rating, zero, false, &interner);
            else if (key == "container_extension")
                ok &= text(v, m->extension, mp4, false, &interner);
            else if (key == addedKey)
                ok &= text(v, m->added, zero);
            else if (key == trailerKey)
                ok &= text(v, m->trailer, QString(), false);
            else if (key == "tmdb")
                ok &= text(v, m->tmdb, QString());
        }
        m->title = titleRule(std::move(m->title));
        if (m->added.isEmpty())
            m->added = zero;
        m->liked = marks.favorites.contains(m->id);
        m->watched = marks.watched.contains(m->id);
        if (movie)
            m->progress = progress.value(m->id, 0.0);
        out = std::move(m);
        return ok;
    });
}

std::optional<ParsedList<ChannelModelPtr>> channelsFromJson(QByteArray json, const ListMarks& marks) {
    const QString unknownId = QStringLiteral("null");
    const QString ts = QStringLiteral("ts");
    Interner interner;
    return readArray<ChannelModelPtr>(std::move(json), [&](sj::object& object, ChannelModelPtr& out) {
        auto c = std::make_shared<ChannelModel>();
        c->id = unknownId;
        c->extension = ts;
        bool ok = true;
        for (auto field : object) {
            const std::string_view key = field.unescaped_key();
            sj::value v = field.value();
            if (key == "stream_id")
                ok &= text(v, c->id, unknownId);
            else if (key == "name")
                ok &= text(v, c->title, QString());
            else if (key == "stream_icon")
                ok &= text(v, c->icon, QString(), false);
            else if (key == "container_extension")
                ok &= text(v, c->extension, ts, false, &interner);
            else if (key == "tv_archive")
                c->tvArchive = isNumberOne(v);
            else if (key == "category_id")
                ok &= text(v, c->categoryId, QString(), true, &interner);
            else if (key == "m3u_url")
                ok &= text(v, c->m3uUrl, QString(), false);
        }
        c->title = titleRule(std::move(c->title)).remove(u'=');
        c->liked = marks.favorites.contains(c->id);
        c->watched = marks.watched.contains(c->id);
        out = std::move(c);
        return ok;
    });
}

}  // namespace vexaro
