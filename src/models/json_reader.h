#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexaro {

// Reads the fields of one JSON map by the models' rules. Providers type their fields loosely, so a
// number where text is read gives its decimal text and numeric text where a number is read gives
// that number. Anything else of the wrong type marks the map unreadable; the caller then drops
// that one item. JSON null counts as absent throughout.
class JsonReader {
public:
    explicit JsonReader(const QJsonObject& object) : m_object(object) {}

    // The value's text form; `absent` for an absent key (the models' "null" unless they say else).
    QString textOf(const char* key, const QString& absent = QStringLiteral("null"));
    // The text value, or `fallback` when absent.
    QString textOr(const char* key, const QString& fallback);
    // A text that must be there.
    QString requiredText(const char* key);
    // The value as text, "Unknown" when absent or empty.
    QString title(const char* key);
    bool flagOr(const char* key, bool fallback);
    double realOr(const char* key, double fallback);
    // True when the value is the number 1 (numeric text counts as its number).
    bool isNumberOne(const char* key);
    // A list of texts, empty when absent.
    QStringList textListOr(const char* key);

    bool ok() const { return m_ok; }

    // The decimal text of a JSON number: integers without a fraction, reals with at least one
    // decimal ("1.0"), as the portal's own tools print them.
    // Qt's JSON keeps no difference between 6 and 6.0, so a whole real read through QJsonValue
    // gives "6"; readers that see the JSON text tell them apart and use realText().
    static QString numberText(const QJsonValue& value);
    // The decimal text of a real: "6.0" for a whole one, the shortest exact form otherwise.
    static QString realText(double value);

private:
    QJsonValue valueOf(const char* key) const;
    bool fail() {
        m_ok = false;
        return false;
    }

    QJsonObject m_object;
    bool m_ok = true;
};

// The items of a JSON list: an array as it stands, or an object whose keys are all whole numbers
// (PHP writes an array with gaps in its indexes so) as its values in the order of those numbers.
// Nothing for any other value.
std::optional<QJsonArray> listItems(const QJsonValue& value);

}  // namespace vexaro
