/*
 * Tests DataProtector, which seals text for a purpose label with a key file it creates on first
 * use. The tests cover round trips, the key file's size and permissions, and rejection of any text
 * it cannot authenticate. They also check that a damaged key is never replaced and that the byte
 * and text forms agree when several threads use the protector at once. Each test gets its own
 * temporary directory from the fixture, so the key path starts absent, and every DataProtector
 * built from keyPath() in one test shares that one file.
 */
#include "repositories/protect/data_protector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace vexaro {
namespace {

class DataProtectorTest : public ::testing::Test {
protected:
    // The key sits two folders below the temporary root, so the protector has to create cfg/vexaro
    // itself; the permission check below looks at that created parent.
    QString keyPath() const { return m_dir.path() + "/cfg/vexaro/data-protection.key"; }
    // QTemporaryDir deletes itself and its contents when the fixture is destroyed, so no key
    // carries over from one test to the next.
    QTemporaryDir m_dir;
};

TEST_F(DataProtectorTest, RoundTripsUnderAFreshPrivateKey) {
    DataProtector protector(keyPath());
    // The empty string is included to show that even an empty value comes back as marked, sealed
    // text rather than being passed through.
    for (const QString& plain :
         {QString(), QStringLiteral("1234"),
          QStringLiteral(R"([{"url":"http://h/get.php?username=u&password=p"}])"),
          QStringLiteral("Кино ✓ 映画\n#EXTM3U")}) {
        SCOPED_TRACE(plain.toStdString());
        const auto sealed = protector.protect(plain, "playlists");
        ASSERT_TRUE(sealed);
        EXPECT_TRUE(DataProtector::isProtected(*sealed));
        // An empty plain string is contained in every string, so the check that the plain text
        // does not appear is only meaningful for non-empty inputs.
        if (!plain.isEmpty()) {
            EXPECT_FALSE(sealed->contains(plain));
        }
        EXPECT_EQ(protector.unprotect(*sealed, "playlists"), plain);
    }
    // Sealing the same text twice must give different results; equal output would mean the nonce
    // repeated.
    EXPECT_NE(protector.protect("same", "k"), protector.protect("same", "k"))
        << "fresh nonce each time";

    const QFileInfo key(keyPath());
    ASSERT_TRUE(key.exists());
    // The key file holds exactly 32 raw bytes.
    EXPECT_EQ(key.size(), 32);
    // No group or other read or write bit may be set on the key file.
    EXPECT_EQ(key.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0);
    // The folder holding the key must also deny others reading and entering it.
    EXPECT_EQ(QFileInfo(key.absolutePath()).permissions() & (QFile::ReadOther | QFile::ExeOther),
              0);

    // A later run reads the same key.
    DataProtector again(keyPath());
    EXPECT_EQ(again.unprotect(protector.protect("pin", "lock-code").value(), "lock-code"), "pin");
}

TEST_F(DataProtectorTest, UnreadableTextReadsAsNothing) {
    DataProtector protector(keyPath());
    const QString sealed = protector.protect(QStringLiteral("secret value"), "lock-code").value();
    // Its key path differs, so it generates a different key and must fail on everything sealed by
    // protector.
    DataProtector otherUser(m_dir.path() + "/other/key");
    QString flipped = sealed;
    const qsizetype mid = sealed.size() / 2;
    // Swapping between 'A' and 'B' always changes the character whatever it was, so authentication
    // of the altered text must fail.
    flipped[mid] = flipped[mid] == 'A' ? 'B' : 'A';
    QString respelled = sealed;  // the same bytes, with other unused trailing bits
    // Three characters from the end falls in the last Base64 group; the row below expects this
    // other spelling to be rejected too, so decoding has to be strict about spare bits.
    respelled[sealed.size() - 3] = respelled[sealed.size() - 3] == 'A' ? 'B' : 'A';
    struct {
        const char* name;
        DataProtector* by;
        QString text;
        QString purpose;
    } rows[] = {
        {"another key", &otherUser, sealed, "lock-code"},
        {"another purpose", &protector, sealed, "playlists"},
        {"tampered", &protector, flipped, "lock-code"},
        {"respelled", &protector, respelled, "lock-code"},
        {"cut", &protector, sealed.left(sealed.size() - 8), "lock-code"},
        {"marker only", &protector, "vxp1:", "lock-code"},
        {"bad Base64", &protector, "vxp1:***", "lock-code"},
        {"plain text", &protector, "1234", "lock-code"},
    };
    // Every row, from wrong key and wrong purpose to bare marker and unmarked text, must give an
    // empty optional.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.by->unprotect(row.text, row.purpose));
    }
}

// A damaged key file must not be replaced: that would lose every value it still protects.
TEST_F(DataProtectorTest, DamagedKeyFileIsLeftAlone) {
    // The folder is created first so the short file lands exactly where the protector will look
    // for its key.
    QDir().mkpath(QFileInfo(keyPath()).absolutePath());
    QFile file(keyPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("short");
    file.close();
    DataProtector protector(keyPath());
    // With a five-byte key neither direction works: protect gives nothing instead of generating a
    // new key.
    EXPECT_FALSE(protector.protect("x", "k"));
    EXPECT_FALSE(protector.unprotect("vxp1:AAAA", "k"));
    // A size still of 5 shows the damaged file was not rewritten.
    EXPECT_EQ(QFileInfo(keyPath()).size(), 5);
}

// Large values are protected on worker threads, so the first use may come from several at once:
// they must agree on one key, and the byte forms must match the text forms.
TEST_F(DataProtectorTest, WorkersShareOneKeyAndBytesMatchText) {
    DataProtector protector(keyPath());
    // One slot per worker, each written only by its own thread, so the vector needs no lock.
    std::vector<std::optional<QByteArray>> sealed(8);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < sealed.size(); ++i)
        workers.emplace_back([&, i] {
            sealed[i] =
                protector.protectUtf8("secret " + QByteArray::number(int(i)), "saved-m3u-data");
        });
    for (auto& w : workers)
        w.join();
    // A fresh protector reading the file can open all eight values only if every thread sealed
    // with the single key that ended up on disk.
    DataProtector later(keyPath());
    for (size_t i = 0; i < sealed.size(); ++i) {
        ASSERT_TRUE(sealed[i]);
        // The sealed bytes are read back as Latin-1 text, so the text unprotect has to accept
        // exactly what protectUtf8 produced.
        EXPECT_EQ(later.unprotect(QString::fromLatin1(*sealed[i]), "saved-m3u-data"),
                  QStringLiteral("secret %1").arg(i));
    }
    const QString text = protector.protect(QStringLiteral("Кино ✓"), "k").value();
    // unprotectUtf8 returns the UTF-8 bytes of the original text, here a non-ASCII one.
    EXPECT_EQ(protector.unprotectUtf8(text.toLatin1(), "k"), QStringLiteral("Кино ✓").toUtf8());
    EXPECT_FALSE(protector.unprotectUtf8("plain text", "k"));
    // A wrong purpose fails in the byte path just as in the text path.
    EXPECT_FALSE(protector.unprotectUtf8(text.toLatin1(), "other-key"));
}

}  // namespace
}  // namespace vexaro
