#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace vexaro {

// The application updater on this platform.
//
// Only a LATEST_VERSION newer than APP_VERSION (compared as versions) is installed. The installer
// comes from "/node-static/windows.exe" on the update server and its detached Ed25519 signature
// from the same path with ".sig" (64 bytes, raw or Base64), both with the time-outs of every
// request and a size cap. The installer goes straight to a file in a fresh private folder (0700)
// that no other user can change, the signature is checked over the exact bytes of the written
// file, and only then is the file made executable and started, directly and without a shell, with
// no arguments. Any failure runs nothing. The folder is deleted once the installer has ended or
// the update has failed.
class UpdateInstaller {
public:
    struct Settings {
        QUrl serverUrl;        // UPDATE_SERVER_URL
        QByteArray publicKey;  // UPDATE_PUBLIC_KEY: the 32 raw bytes of the Ed25519 key
        QUrl storePage;        // STORE_PAGE_URL
        qint64 maxInstallerBytes = kMaxInstallerBytes;
        // Connection and silence limits of the downloads, as for the portal's requests.
        std::chrono::milliseconds timeout = kTimeout;
        // A download slower than `minimumRate` bytes a second over a whole `rateWindow` fails, and
        // so does one that outlasts `deadline` plus its announced size at `deadlineRate` (a trickle
        // that is never silent would otherwise keep the busy dialog up for hours). One that
        // announces no size has `deadlineWithoutLength` in all: the size cap at that rate would
        // be more than four hours of busy dialog.
        qint64 minimumRate = 1024;
        std::chrono::milliseconds rateWindow = std::chrono::seconds(30);
        std::chrono::milliseconds deadline = std::chrono::minutes(2);
        qint64 deadlineRate = 32 * 1024;
        std::chrono::milliseconds deadlineWithoutLength = std::chrono::minutes(5);
    };
    static constexpr qint64 kMaxInstallerBytes = qint64(512) << 20;
    static constexpr qint64 kMaxSignatureBytes = 4096;
    static constexpr std::chrono::milliseconds kTimeout{60000};

    enum class Outcome {
        upToDate,     // LATEST_VERSION is not newer than APP_VERSION: nothing fetched
        openedStore,  // a store build: the store page was opened
        installed,    // the installer ran and exited with 0; the process is being ended
        failed,       // anything else; nothing was run unless it was verified
    };

    UpdateInstaller();

    // The build settings of the ".env" configuration.
    static Settings settingsFromConfig();
    void setSettings(Settings settings) { m_settings = std::move(settings); }
    const Settings& settings() const { return m_settings; }

    // What ends the process after a successful installer (QCoreApplication::exit by default).
    void setExitHandler(std::function<void(int)> handler) { m_exit = std::move(handler); }
    // What opens the store page (QDesktopServices by default).
    void setUrlOpener(std::function<void(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    // The whole update, with its toasts and busy dialog in the window of `context`.
    QCoro::Task<Outcome> run(QWidget* context);

    // The installer file of the last run ("" before a download was started).
    const QString& lastInstallerPath() const { return m_lastPath; }

    // A version takes part in a file name only when it is letters, digits, "." and "-" alone.
    static bool isSafeVersion(const QString& version);
    // Whether `latest` is a later version than `current` ("1.10" is later than "1.9"; "1.0" and
    // "1.0.0" are the same). Nothing when either is no version number.
    static std::optional<bool> isNewer(const QString& latest, const QString& current);
    // Ed25519 over `data`; false for a key or signature of the wrong length.
    static bool verifySignature(const QByteArray& data, const QByteArray& signature,
                                const QByteArray& publicKey);
    // The same over the bytes of the file at `path`. The file is mapped read-only, never copied
    // into memory: pure Ed25519 hashes the message inside one call (libcrypto takes no pieces),
    // and the signatures are made that way, so the pages are read from the file as it goes.
    static bool verifyFileSignature(const QString& path, const QByteArray& signature,
                                    const QByteArray& publicKey);

private:
    QCoro::Task<bool> downloadVerifyAndRun(QWidget* context, QString version);

    Settings m_settings;
    std::function<void(int)> m_exit;
    std::function<void(const QUrl&)> m_openUrl;
    QString m_lastPath;
};

}  // namespace vexaro
