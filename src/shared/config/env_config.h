#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace vexaro {

// The ".env" configuration: one KEY=VALUE per line. The asset built into the executable is read
// unless VEXARO_ENV_FILE names another file (tests and the local demo use that).
class EnvConfig {
public:
    // Reads the file at `path`. Returns nothing when it is missing or empty: start-up ends then.
    static std::optional<EnvConfig> load(const QString& path, QString* error = nullptr);
    // The asset or the VEXARO_ENV_FILE override.
    static std::optional<EnvConfig> loadDefault(QString* error = nullptr);
    static EnvConfig parse(const QString& text);

    bool contains(const QString& key) const { return m_values.contains(key); }
    // The value, or `fallback` when the key is absent.
    QString value(const QString& key, const QString& fallback = QString()) const;

    // The process-wide configuration, set once by start-up.
    static const EnvConfig& instance();
    static void setInstance(EnvConfig config);

private:
    QHash<QString, QString> m_values;
};

}  // namespace vexaro
