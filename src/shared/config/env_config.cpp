/*
 * Reads KEY=VALUE text into a hash, and keeps one process-wide copy in a function-local static
 * that setInstance replaces. load fails on a missing, unreadable or blank file, writing the reason
 * when `error` is given. loadDefault picks the file from VEXARO_ENV_FILE, or the built-in resource
 * when that variable is empty.
 */
#include "shared/config/env_config.h"

#include <QFile>

namespace vexaro {

namespace {
EnvConfig& globalConfig() {
    static EnvConfig config;
    return config;
}
}  // namespace

EnvConfig EnvConfig::parse(const QString& text) {
    EnvConfig config;
    const auto lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without '=' or starting with '=' (an empty key) are skipped; the split is at the
        // first '=', so "A=b=c" gives key "A" and value "b=c".
        if (eq <= 0)
            continue;
        // A repeated key keeps the later line's value.
        config.m_values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return config;
}

std::optional<EnvConfig> EnvConfig::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Unable to load asset: %1").arg(path);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // A file holding only whitespace counts as empty.
    if (bytes.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("Empty asset: %1").arg(path);
        return std::nullopt;
    }
    return parse(QString::fromUtf8(bytes));
}

std::optional<EnvConfig> EnvConfig::loadDefault(QString* error) {
    const QString override = qEnvironmentVariable("VEXARO_ENV_FILE");
    return load(override.isEmpty() ? QStringLiteral(":/config/.env") : override, error);
}

QString EnvConfig::value(const QString& key, const QString& fallback) const {
    auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? fallback : it.value();
}

const EnvConfig& EnvConfig::instance() { return globalConfig(); }

void EnvConfig::setInstance(EnvConfig config) { globalConfig() = std::move(config); }

}  // namespace vexaro
