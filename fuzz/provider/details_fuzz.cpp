// Any bytes as a details or TMDB answer: the reader must never crash; it accepts what both Qt's
// reader and simdjson's strict one accept (Qt takes numbers such as "-.5", simdjson refuses raw
// control characters in strings), beyond Qt only reals outside a double's range (kept as their
// text), and gives Qt's document but for reals, which it keeps as their text, and lone surrogate
// escapes, which it reads as U+FFFD where Qt keeps the lone unit.
#include "repositories/content/provider_lists.h"
#include "shared/utils/json_string.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <simdjson.h>

#include <cmath>
#include <cstdlib>

namespace {

bool sameReading(const QJsonValue& ours, const QJsonValue& qt) {
    if (ours.type() != qt.type()) {
        // A real: ours is the text it was written as.
        if (!ours.isString() || !qt.isDouble())
            return false;
        bool ok = false;
        const double d = ours.toString().toDouble(&ok);
        return ok && (d == qt.toDouble() || (std::isinf(d) && std::isinf(qt.toDouble())) ||
                      std::isnan(d));
    }
    if (ours.isArray()) {
        const QJsonArray a = ours.toArray(), b = qt.toArray();
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!sameReading(a.at(i), b.at(i)))
                return false;
        return true;
    }
    if (ours.isObject()) {
        const QJsonObject a = ours.toObject(), b = qt.toObject();
        if (a.keys() != b.keys())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it)
            if (!sameReading(it.value(), b.value(it.key())))
                return false;
        return true;
    }
    return ours == qt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonDocument> ours = vexaro::jsonKeepingNumberText(text);
    QByteArray mended = text;
    vexaro::mendLoneSurrogates(mended);
    QJsonParseError error;
    const QJsonDocument qt = QJsonDocument::fromJson(mended, &error);
    const bool qtAccepts =
        error.error == QJsonParseError::NoError && (qt.isObject() || qt.isArray());
    if (ours && !qtAccepts && error.error != QJsonParseError::IllegalNumber)
        std::abort();
    if (!ours && qtAccepts) {
        simdjson::dom::parser strict;
        simdjson::dom::element root;
        if (!strict.parse(mended.constData(), size_t(mended.size())).get(root) &&
            (root.is_object() || root.is_array()))
            std::abort();
    }
    if (ours && qtAccepts) {
        const QJsonValue a =
            ours->isObject() ? QJsonValue(ours->object()) : QJsonValue(ours->array());
        const QJsonValue b = qt.isObject() ? QJsonValue(qt.object()) : QJsonValue(qt.array());
        if (!sameReading(a, b))
            std::abort();
    }
    return 0;
}
