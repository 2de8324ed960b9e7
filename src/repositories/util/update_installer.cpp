/*
 * Fetches, verifies and runs an update installer. run uses the version constants to stop, open the
 * store page or go on; downloadVerifyAndRun streams the installer into a private temporary folder,
 * fetches its signature, checks Ed25519 over the written file, marks the file executable and waits
 * for it to end. Toasts and the busy overlay go to the context widget's window, which is held
 * through QPointer because it can be destroyed while the coroutine waits. After a successful
 * installer, run ends the app through the replaceable exit handler.
 */
#include "repositories/util/update_installer.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/http/http_client.h"
#include "shared/kit/overlay_host.h"
#include "shared/utils/app_constants.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QVersionNumber>

#include <openssl/evp.h>

#include <cstdlib>
#include <sys/mman.h>
#include <memory>

namespace vexaro {

namespace {

// A toast of the updater in the interface language, in English when no catalogue is loaded.
QString toastText(const QString& (AppLocalizations::*message)() const, const QString& english) {
    const AppLocalizations* l = AppLocalizations::of();
    // The member-function pointer picks the catalogue message, so one helper serves every toast.
    return l ? (l->*message)() : english;
}

// A fresh folder only this user can enter; "" when it cannot be made.
QString makePrivateFolder() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern is a mutable byte array in the
    // file-name encoding.
    QByteArray pattern =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/vexaro-update-XXXXXX"));
    if (char* made = ::mkdtemp(pattern.data()))  // created with mode 0700
        return QFile::decodeName(made);
    return {};
}

struct FolderRemover {
    QString path;
    // Runs when the coroutine frame ends, on every co_return path after it is made.
    ~FolderRemover() { QDir(path).removeRecursively(); }
};

QByteArray signatureBytes(const QByteArray& body) {
    // A body of exactly 64 bytes is the raw signature; the Base64 of 64 bytes is 88 characters, so
    // the two forms cannot overlap.
    if (body.size() == 64)
        return body;
    // Otherwise Base64 text, surrounding white space allowed.
    auto decoded =
        QByteArray::fromBase64Encoding(body.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Text that is not valid Base64 gives an empty array, which verifyBytes rejects by its length.
    return decoded ? *decoded : QByteArray();
}

bool verifyBytes(const unsigned char* data, size_t size, const QByteArray& signature,
                 const QByteArray& publicKey) {
    if (signature.size() != 64 || publicKey.size() != 32)
        return false;
    // The 32 raw bytes become an Ed25519 key; unique_ptr frees it on every return.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    publicKey.size()),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is given: Ed25519 hashes the message itself, so DigestVerify needs the whole
    // message in one call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a result of exactly 1 counts; a mismatch (0) and errors (negative) both give false.
    return EVP_DigestVerify(ctx.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            signature.size(), data, size) == 1;
}

}  // namespace

// The default handlers end the Qt event loop and open URLs on the desktop; tests can replace both.
UpdateInstaller::UpdateInstaller()
    : m_settings(settingsFromConfig()),
      m_exit([](int code) { QCoreApplication::exit(code); }),
      m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }) {}

UpdateInstaller::Settings UpdateInstaller::settingsFromConfig() {
    const EnvConfig& env = EnvConfig::instance();
    Settings s;
    s.serverUrl = QUrl(env.value(QStringLiteral("UPDATE_SERVER_URL")));
    const auto key =
        QByteArray::fromBase64Encoding(env.value(QStringLiteral("UPDATE_PUBLIC_KEY")).toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    // A missing or non-Base64 key stays empty, and every signature check then fails on the key
    // length.
    s.publicKey = key ? *key : QByteArray();
    s.storePage = QUrl(env.value(QStringLiteral("STORE_PAGE_URL")));
    return s;
}

bool UpdateInstaller::isSafeVersion(const QString& version) {
    // The whole text: "$" alone would also match before a final line break.
    static const QRegularExpression allowed(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9.-]+")));
    // "1.2.3-rc1" passes; "../x" fails on its "/".
    return allowed.match(version).hasMatch();
}

std::optional<bool> UpdateInstaller::isNewer(const QString& latest, const QString& current) {
    // Equal texts are never newer, even when they are not version numbers.
    if (latest == current)
        return false;
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+)*")));
    if (!number.match(latest).hasMatch() || !number.match(current).hasMatch())
        return std::nullopt;
    // normalized drops trailing zeros, so "1.0" and "1.0.0" are equal, and "1.10" beats "1.9"
    // because 10 > 9.
    return QVersionNumber::compare(QVersionNumber::fromString(latest).normalized(),
                                   QVersionNumber::fromString(current).normalized()) > 0;
}

bool UpdateInstaller::verifySignature(const QByteArray& data, const QByteArray& signature,
                                      const QByteArray& publicKey) {
    return verifyBytes(reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size()), signature, publicKey);
}

bool UpdateInstaller::verifyFileSignature(const QString& path, const QByteArray& signature,
                                          const QByteArray& publicKey) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size == 0) {
        // An empty file cannot be mapped, so a valid pointer with length 0 is passed as the empty
        // message.
        static const unsigned char none = 0;
        return verifyBytes(&none, 0, signature, publicKey);
    }
    uchar* mapped = file.map(0, size);
    if (!mapped)
        return false;
    // Read once from start to end: the kernel may read ahead and drop what is behind.
    ::madvise(mapped, size_t(size), MADV_SEQUENTIAL);
    const bool verified = verifyBytes(mapped, size_t(size), signature, publicKey);
    file.unmap(mapped);
    return verified;
}

QCoro::Task<UpdateInstaller::Outcome> UpdateInstaller::run(QWidget* contextWidget) {
    QPointer<QWidget> context(contextWidget);
    // Cleared first, so lastInstallerPath never reports an earlier run.
    m_lastPath.clear();
    // A LATEST_VERSION never set in this run differs from every version. An older one is never
    // installed: a portal must not be able to move the app back to a version with known faults.
    const QString version = AppConstants::LATEST_VERSION;
    // A null version gives nothing, not false, so it is never reported as up to date; outside a
    // store build it ends as failed, because newer is not true.
    const std::optional<bool> newer =
        version.isNull() ? std::nullopt : isNewer(version, AppConstants::APP_VERSION);
    if (newer == false) {
        if (context)
            UtilRepository::showToast(
                context, toastText(&AppLocalizations::update_latest, UtilRepository::kLatestToast),
                50);
        co_return Outcome::upToDate;
    }
    // A store build never downloads; it opens the store page even when the versions could not be
    // compared.
    if (AppConstants::IS_BUILD_FOR_STORE) {
        m_openUrl(m_settings.storePage);
        co_return Outcome::openedStore;
    }
    bool ok = false;
    // The version must also be safe in a file name, because it becomes part of the installer path.
    if (newer == true && isSafeVersion(version))
        ok = co_await downloadVerifyAndRun(context, version);
    if (!ok) {
        if (context)
            UtilRepository::showToast(
                context, toastText(&AppLocalizations::update_failed, UtilRepository::kFailedToast),
                std::nullopt, 300, UtilRepository::kFailedToastMs);
        co_return Outcome::failed;
    }
    if (context)
        UtilRepository::showToast(
            context, toastText(&AppLocalizations::update_restart, UtilRepository::kRestartToast));
    // The app is asked to end only after the installer exited with 0.
    m_exit(0);
    co_return Outcome::installed;
}

// version is taken by value so it stays valid across the suspensions.
QCoro::Task<bool> UpdateInstaller::downloadVerifyAndRun(QWidget* contextWidget, QString version) {
    QPointer<QWidget> context(contextWidget);
    if (!m_settings.serverUrl.isValid() || m_settings.serverUrl.isEmpty())
        co_return false;
    const QString folder = makePrivateFolder();
    if (folder.isEmpty())
        co_return false;
    // Whatever happens below, nothing of the download outlives the update.
    const FolderRemover cleanup{folder};
    const QString path =
        folder + QStringLiteral("/Vexaro Desk v") + version + QStringLiteral(".exe");
    // Set before downloading, so a failed run still reports where the file was to go.
    m_lastPath = path;

    // Between here and finish there is no co_return, so the overlay is always closed once both
    // downloads have settled.
    QPointer<kit::Overlay> busy = context ? UtilRepository::showProgressing(context) : nullptr;
    QUrl installerUrl = m_settings.serverUrl;
    installerUrl.setPath(QStringLiteral("/node-static/windows.exe"));
    QUrl signatureUrl = installerUrl;
    // setPath replaces any path in the server URL, and the signature path is the installer path
    // plus ".sig".
    signatureUrl.setPath(installerUrl.path() + QStringLiteral(".sig"));

    HttpOptions limits;
    limits.connectTimeout = m_settings.timeout;
    limits.inactivityTimeout = m_settings.timeout;
    limits.minimumBytesPerSecond = m_settings.minimumRate;
    limits.rateWindow = m_settings.rateWindow;
    limits.totalTimeout = m_settings.deadline;
    limits.totalTimeoutBytesPerSecond = m_settings.deadlineRate;
    limits.totalTimeoutWithoutLength = m_settings.deadlineWithoutLength;
    HttpClient client(limits);
    HttpReply installer;
    HttpReply signature;
    {
        // Written for the owner only, as it arrives: the installer is never held in memory whole
        // while it downloads.
        QFile file(path);
        // Permissions are narrowed right after opening; if either step fails, nothing is
        // downloaded.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            HttpOptions capped = limits;
            capped.maxBodyBytes = m_settings.maxInstallerBytes;
            installer = co_await client.download(installerUrl, &file, capped);
            // A failed flush marks the download failed, even when the transfer itself succeeded.
            if (!file.flush())
                installer.error = QNetworkReply::UnknownContentError;
        }
    }
    // The QFile was closed at the end of its block, and the signature is fetched only after a
    // complete 200 download of the installer.
    if (installer.ok() && installer.status == 200) {
        HttpOptions capped = limits;
        capped.maxBodyBytes = kMaxSignatureBytes;
        signature = co_await client.get(signatureUrl, capped);
    }
    if (busy)
        busy->finish();
    if (!installer.ok() || installer.status != 200 || !signature.ok() || signature.status != 200)
        co_return false;

    // Checked over the bytes of the written file itself, the very ones that will run.
    if (!verifyFileSignature(path, signatureBytes(signature.body), m_settings.publicKey))
        co_return false;
    // The file is made executable only after its signature has been verified.
    if (!QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        co_return false;

    QProcess process;
    process.setProgram(path);  // started directly: no shell reads the name
    process.setArguments({});
    // The app's console stays quiet: the installer's output goes nowhere.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    auto wrapped = qCoro(process);
    if (!co_await wrapped.start())
        co_return false;
    // No time limit: the update waits for as long as the installer runs.
    co_await wrapped.waitForFinished(-1);
    // A crash or any non-zero exit code counts as failure.
    co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

}  // namespace vexaro
