#pragma once

#include <QString>

namespace vexaro::media {

// Outcome of a player operation. Callers rarely wait for it; tests and hosts that do read it.
class MediaStatus {
public:
    MediaStatus() = default;
    static MediaStatus Ok() { return {}; }
    static MediaStatus Disposed() {
        return MediaStatus(QStringLiteral("Player has been disposed"));
    }
    static MediaStatus InvalidArgument(const QString& message) { return MediaStatus(message); }
    static MediaStatus EngineError(const QString& message) { return MediaStatus(message); }
    static MediaStatus Unsupported(const QString& message) { return MediaStatus(message); }

    bool ok() const { return m_message.isEmpty(); }
    const QString& message() const { return m_message; }

private:
    explicit MediaStatus(QString message) : m_message(std::move(message)) {}
    QString m_message;
};

}  // namespace vexaro::media
