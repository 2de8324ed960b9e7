/*
 * Encrypts and decrypts stored values with AES-256-GCM under a per-user key kept in a file. key()
 * loads that file once under a mutex and caches it, creating the file first when it is missing;
 * protectUtf8 and unprotectUtf8 both go through it, and the QString methods wrap them. A protected
 * value is the marker followed by base64 of a 12-byte nonce, the ciphertext and a 16-byte tag,
 * with the purpose fed in as associated data so the tag covers it.
 */
#include "repositories/protect/data_protector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vexaro {

namespace {

const QLatin1String kMarker("vxp1:");
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // An interrupted write is retried; a write of zero bytes counts as failure so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::optional<QByteArray> readKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the key size makes a longer file fail the size check as well as a
    // shorter one.
    const QByteArray key = file.read(kKeySize + 1);
    if (key.size() != kKeySize)
        return std::nullopt;
    return key;
}

// Writes a fresh key next to `path` and links it into place, so a second instance starting at
// the same moment either wins the race or reads the complete winner.
bool createKey(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    ::chmod(QFile::encodeName(info.absolutePath()).constData(), 0700);
    unsigned char key[kKeySize];
    if (RAND_bytes(key, kKeySize) != 1)
        return false;
    // mkstemp replaces the six X with a unique suffix, so concurrent instances never share a
    // temporary file.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());  // created 0600
    if (fd < 0)
        return false;
    // The bytes are synced before linking, so the final name only ever points at a file whose
    // contents were fully written.
    bool ok = writeAll(fd, reinterpret_cast<const char*>(key), kKeySize) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    OPENSSL_cleanse(key, kKeySize);
    // link never replaces an existing name: EEXIST means another instance linked first, which
    // counts as success because key() then reads that file.
    if (ok && ::link(temp.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(temp.constData());
    return ok;
}

}  // namespace

DataProtector::DataProtector(QString keyFile) : m_keyFile(std::move(keyFile)) {}

QString DataProtector::defaultKeyFile() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/vexaro/data-protection.key");
}

DataProtector& DataProtector::instance() {
    // A function-local static is built once, on the first call, even when threads race to it.
    static DataProtector protector(defaultKeyFile());
    return protector;
}

bool DataProtector::isProtected(const QString& stored) { return stored.startsWith(kMarker); }

bool DataProtector::isProtected(QByteArrayView stored) {
    return stored.startsWith(QByteArrayView(kMarker.data(), kMarker.size()));
}

std::optional<QByteArray> DataProtector::key() {
    std::lock_guard lock(m_keyMutex);
    if (!m_key.isEmpty())
        return m_key;
    // When createKey lost the race the file now exists, and readKey picks up the winner's key.
    if (!QFileInfo::exists(m_keyFile) && !createKey(m_keyFile))
        return std::nullopt;
    // A key file that exists but cannot be read is left alone: replacing it would lose every
    // value it protects.
    if (auto key = readKey(m_keyFile)) {
        m_key = *key;
        return m_key;
    }
    return std::nullopt;
}

std::optional<QString> DataProtector::protect(const QString& plain, const QString& purpose) {
    auto stored = protectUtf8(plain.toUtf8(), purpose);
    if (!stored)
        return std::nullopt;
    // The stored form is the marker plus base64, all ASCII, so Latin-1 conversion keeps it byte
    // for byte.
    return QString::fromLatin1(*stored);
}

std::optional<QString> DataProtector::unprotect(const QString& stored, const QString& purpose) {
    if (!isProtected(stored))
        return std::nullopt;
    auto plain = unprotectUtf8(stored.toLatin1(), purpose);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

std::optional<QByteArray> DataProtector::protectUtf8(QByteArrayView text, const QString& purpose) {
    const auto keyBytes = key();
    if (!keyBytes)
        return std::nullopt;
    const QByteArray aad = purpose.toUtf8();
    // GCM ciphertext is as long as the text: 5 bytes of text give a 33-byte blob, 44 base64
    // characters and 49 stored characters with the marker.
    QByteArray out(kNonceSize + text.size() + kTagSize, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A fresh random nonce for every value, stored in front of the ciphertext.
    if (RAND_bytes(nonce, kNonceSize) != 1)
        return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    auto* cipher = nonce + kNonceSize;
    const auto* key = reinterpret_cast<const unsigned char*>(keyBytes->constData());
    // The update with a null output feeds the purpose as associated data: it is not stored, but
    // the tag depends on it, so unprotecting under another purpose fails.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char*>(aad.constData()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &len,
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + text.size()) != 1)
        return std::nullopt;
    return QByteArray(kMarker.data(), kMarker.size()) + out.toBase64();
}

std::optional<QByteArray> DataProtector::unprotectUtf8(QByteArrayView stored,
                                                       const QString& purpose) {
    if (!isProtected(stored))
        return std::nullopt;
    const auto keyBytes = key();
    if (!keyBytes)
        return std::nullopt;
    // A view of the caller's bytes: the stored text can be large and is only read.
    const QByteArrayView body = stored.sliced(kMarker.size());
    const QByteArray encoded = QByteArray::fromRawData(body.data(), body.size());
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Only the exact text protect() wrote is accepted, not another spelling of the same bytes.
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize ||
        decoded.decoded.toBase64() != encoded)
        return std::nullopt;
    QByteArray& blob = decoded.decoded;
    const qsizetype textSize = blob.size() - kNonceSize - kTagSize;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
    const auto* cipher = nonce + kNonceSize;
    // The tag follows the ciphertext at offset 12 plus the text size; it is a non-const pointer
    // because the ctrl call takes one.
    auto* tag = reinterpret_cast<unsigned char*>(blob.data()) + kNonceSize + textSize;
    const QByteArray aad = purpose.toUtf8();
    QByteArray plain(textSize, Qt::Uninitialized);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    const auto* key = reinterpret_cast<const unsigned char*>(keyBytes->constData());
    // The tag is set before the final step, which checks it; a wrong key, purpose or altered byte
    // makes that step fail and no plain text is returned.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char*>(aad.constData()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, cipher,
                          static_cast<int>(textSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len,
                            &len) != 1)
        return std::nullopt;
    return plain;
}

}  // namespace vexaro
