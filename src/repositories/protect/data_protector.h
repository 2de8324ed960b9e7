#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <mutex>
#include <optional>

namespace vexaro {

// Per-user protection of stored secrets: AES-256-GCM under a random key that lives in a file
// only the user can read (0600, created on first use). A protected text starts with a marker so
// it is told apart from a plain value written before protection existed. The purpose (the
// storage key) is bound into the tag, so a protected value moved under another key does not read.
class DataProtector {
public:
    // `keyFile` is created on first use when missing.
    explicit DataProtector(QString keyFile);

    // The user's protector: the key file "data-protection.key" in the XDG config folder
    // ($XDG_CONFIG_HOME or ~/.config) under "vexaro".
    static DataProtector& instance();
    static QString defaultKeyFile();

    // Nothing when no key can be had (the file cannot be created or read).
    [[nodiscard]] std::optional<QString> protect(const QString& plain, const QString& purpose);
    // Nothing when the text cannot be unprotected: another user's or a lost key, a wrong
    // purpose, tampered or cut text. Never throws.
    [[nodiscard]] std::optional<QString> unprotect(const QString& stored, const QString& purpose);

    // The same over UTF-8 plain bytes and the stored (ASCII) text, without the UTF-16 round trip
    // that costs most for large values.
    [[nodiscard]] std::optional<QByteArray> protectUtf8(QByteArrayView plain,
                                                        const QString& purpose);
    [[nodiscard]] std::optional<QByteArray> unprotectUtf8(QByteArrayView stored,
                                                          const QString& purpose);

    static bool isProtected(const QString& stored);
    static bool isProtected(QByteArrayView stored);

    const QString& keyFile() const { return m_keyFile; }

private:
    // Loads or creates the key; nothing when neither works.
    std::optional<QByteArray> key();

    QString m_keyFile;
    std::mutex m_keyMutex;
    QByteArray m_key;
};

}  // namespace vexaro
