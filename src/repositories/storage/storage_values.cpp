/*
 * Converts stored texts to and from typed values: id lists, flags, ARGB colours, reals and ints,
 * an hourly stamp and continue-watching entries. Each writer has a parser that takes a fallback or
 * returns nothing, so a missing or malformed text never throws.
 */
#include "repositories/storage/storage_values.h"

#include <QLocale>

#include <cmath>

namespace vexaro::storage_values {

namespace {
const QLatin1String kStampFormat("yyyy-MM-dd HH");

bool needsEscape(const QString& id) { return id.contains(u',') || id.contains(u'%'); }
}  // namespace

QString joinIds(const QStringList& ids) {
    QStringList parts;
    parts.reserve(ids.size());
    for (const QString& id : ids) {
        if (!needsEscape(id)) {
            parts.append(id);
            continue;
        }
        QString escaped = id;
        // "%" is replaced first; the other order would turn the "%" of each new "%2C" into
        // "%252C". Example: "a,b%" becomes "a%2Cb%25".
        escaped.replace(u'%', QLatin1String("%25")).replace(u',', QLatin1String("%2C"));
        parts.append(escaped);
    }
    return parts.join(u',');
}

QStringList splitIds(const QString& text) {
    if (text.isEmpty())
        return {};
    QStringList parts = text.split(u',');
    for (QString& part : parts) {
        if (!part.contains(u'%'))
            continue;
        // Only the two escapes joinIds writes; any other "%" sequence is an id as it stands.
        QString decoded;
        decoded.reserve(part.size());
        for (qsizetype i = 0; i < part.size(); ++i) {
            // mid stops at the end of the part, so near the end rest is shorter than three
            // characters and matches neither escape.
            const QStringView rest = QStringView(part).mid(i, 3);
            // "%2c" decodes as well as "%2C", while "%25" must match exactly; "%252C" decodes to
            // "%2C", not ",".
            if (rest.compare(QLatin1String("%2C"), Qt::CaseInsensitive) == 0) {
                decoded.append(u',');
                i += 2;
            } else if (rest == QLatin1String("%25")) {
                decoded.append(u'%');
                i += 2;
            } else {
                decoded.append(part.at(i));
            }
        }
        part = decoded;
    }
    return parts;
}

QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

bool parseFlag(const QString& text, bool fallback) {
    if (text.isEmpty())
        return fallback;
    // "true" or "yes" read as off.
    return text == QLatin1String("1");
}

QString colorText(quint32 argb) { return QString::number(argb); }

quint32 parseColor(const QString& text, quint32 fallback) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    // Written as unsigned, but a signed 32-bit writer gives negative texts for opaque colours.
    if (!ok || v < -0x80000000LL || v > 0xFFFFFFFFLL)
        return fallback;
    return static_cast<quint32>(v);
}

QString realText(double value) {
    // 40.0 gives "40.0"; 0.25, NaN, infinities and whole numbers of 1e15 or more take the shortest
    // form, such as "1e+15".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

double parseReal(const QString& text, double fallback) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

int parseInt(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Minutes and seconds are dropped, so 14:00 and 14:59 give the same text.
QString updateStamp(const QDateTime& local) { return local.toLocalTime().toString(kStampFormat); }

std::optional<QDateTime> parseUpdateStamp(const QString& text) {
    QDateTime stamp = QDateTime::fromString(text, kStampFormat);
    if (!stamp.isValid())
        return std::nullopt;
    return stamp;
}

QString continueWatchEntry(const QString& id, double fraction) {
    // Example: "s1:e2" with 0.5 gives "s1:e2-0.50".
    return id + u'-' + QString::number(fraction, 'f', 2);
}

QString continueWatchOwner(const QString& entry) {
    const qsizetype dash = entry.indexOf(u'-');
    return dash < 0 ? entry : entry.left(dash);
}

std::optional<double> continueWatchFraction(const QString& entry) {
    const qsizetype dash = entry.indexOf(u'-');
    if (dash < 0)
        return std::nullopt;
    bool ok = false;
    // Everything after the first "-" is the number, so "x-0.50" gives 0.5.
    const double v = entry.mid(dash + 1).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

}  // namespace vexaro::storage_values
