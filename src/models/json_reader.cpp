/*
 * Implements JsonReader's field readers. Each one looks its key up in the held map and converts
 * the value under loose typing rules. On a value of an unusable type it calls fail(), which clears
 * the ok flag but still returns a fallback. A model can therefore read every field and check ok()
 * once at the end.
 */
#include "models/json_reader.h"

#include <QJsonArray>
#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vexaro {

QJsonValue JsonReader::valueOf(const char* key) const { return m_object.value(QLatin1String(key)); }

// Integer-typed values print as plain integers. Every other value goes through realText, so a
// double-held value gets its real form.
QString JsonReader::numberText(const QJsonValue& value) {
    const QVariant v = value.toVariant();
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: return QString::number(v.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::UInt: return QString::number(v.toULongLong());
    default: break;
    }
    return realText(value.toDouble());
}

// A whole, finite value below 1e21 in magnitude prints in fixed notation plus ".0", so 6 gives
// "6.0" and -3 gives "-3.0". Fractions, NaN, infinities and larger magnitudes take the shortest
// exact 'g' form, so 0.5 gives "0.5".
QString JsonReader::realText(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e21)
        return QString::number(d, 'f', 0) + QStringLiteral(".0");
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Booleans become "true" or "false". Arrays and objects fail and give an empty string.
QString JsonReader::textOf(const char* key, const QString& absent) {
    const QJsonValue v = valueOf(key);
    switch (v.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null: return absent;
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return numberText(v);
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: fail(); return {};
    }
}

// Unlike textOf, a boolean fails here, and a failure returns the fallback.
QString JsonReader::textOr(const char* key, const QString& fallback) {
    const QJsonValue v = valueOf(key);
    switch (v.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null: return fallback;
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return numberText(v);
    default: fail(); return fallback;
    }
}

// An absent or null key fails too, giving an empty string.
QString JsonReader::requiredText(const char* key) {
    const QJsonValue v = valueOf(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return numberText(v);
    fail();
    return {};
}

// Both an absent key and an empty string give "Unknown". So does a failing array or object, which
// also marks the reader.
QString JsonReader::title(const char* key) {
    const QString text = textOf(key, QString());
    return text.isEmpty() ? QStringLiteral("Unknown") : text;
}

// Only a JSON boolean counts. A number or the text "true" fails and gives false, not the fallback.
bool JsonReader::flagOr(const char* key, bool fallback) {
    const QJsonValue v = valueOf(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (v.isBool())
        return v.toBool();
    return fail();
}

// Numeric text is trimmed first, so " 7.5 " gives 7.5. Unparsable or non-finite text fails and
// returns the fallback.
double JsonReader::realOr(const char* key, double fallback) {
    const QJsonValue v = valueOf(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    fail();
    return fallback;
}

// This never fails. An absent key, a boolean or unparsable text gives false, and " 1 " or "1.0"
// gives true.
bool JsonReader::isNumberOne(const char* key) {
    const QJsonValue v = valueOf(key);
    if (v.isDouble())
        return v.toDouble() == 1.0;
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok && d == 1.0;
    }
    return false;
}

// A single item that is neither text nor a number fails the whole list, which then comes back
// empty.
QStringList JsonReader::textListOr(const char* key) {
    const QJsonValue v = valueOf(key);
    if (v.isUndefined() || v.isNull())
        return {};
    const std::optional<QJsonArray> items = listItems(v);
    if (!items) {
        fail();
        return {};
    }
    QStringList out;
    for (const QJsonValue& item : *items) {
        if (item.isString())
            out.append(item.toString());
        else if (item.isDouble())
            out.append(numberText(item));
        else {
            fail();
            return {};
        }
    }
    return out;
}

std::optional<QJsonArray> listItems(const QJsonValue& value) {
    if (value.isArray())
        return value.toArray();
    if (!value.isObject())
        return std::nullopt;
    // A QJsonObject keeps its keys sorted as text, so "10" comes before "2": sort by number.
    const QJsonObject object = value.toObject();
    std::vector<std::pair<qlonglong, QJsonValue>> entries;
    entries.reserve(size_t(object.size()));
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool isNumber = false;
        const qlonglong index = it.key().toLongLong(&isNumber);
        // The round trip rejects keys that parse but are not canonical, such as "01", "+1" or "
        // 1". One such key rejects the whole object.
        if (!isNumber || it.key() != QString::number(index))
            return std::nullopt;
        entries.emplace_back(index, it.value());
    }
    // Sorting by number turns {"10": b, "2": a} into [a, b].
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QJsonArray out;
    for (auto& entry : entries)
        out.append(std::move(entry.second));
    return out;
}

}  // namespace vexaro
