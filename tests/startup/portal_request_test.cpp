/*
 * Checks the request-building helpers of PlaylistRepository against exact expected strings. Each
 * result is then parsed back with Qt's own form, JSON or URL reader, which shows the original
 * values come out unchanged. The helpers are static, so no repository or network is needed.
 */
#include "repositories/playlist/playlist_repository.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace vexaro {
namespace {

TEST(PortalRequest, FormBodyEscapesPlusSlashAndEquals) {
    const QByteArray body = PlaylistRepository::formBody("ab+c/d==");
    // A raw + would be read back as a space by a form decoder, so it becomes %2B; the / and each =
    // are escaped as well.
    EXPECT_EQ(body, "data=ab%2Bc%2Fd%3D%3D");
    // Read back as a form, the value is the payload exactly.
    QUrlQuery form(QString::fromLatin1(body));
    EXPECT_EQ(form.queryItemValue("data", QUrl::FullyDecoded), "ab+c/d==");
}

TEST(PortalRequest, OrderedJsonKeepsKeyOrderAndEscapes) {
    const QString json = PlaylistRepository::orderedJson({{"device_id", "QUE="},
                                                          {"app_type", "Windows"},
                                                          {"app_name", "vexaro_app"},
                                                          {"version", "1.0 \"b\"\\"}});
    // Keys come out in the order given rather than sorted, and the quote and backslash in the
    // version are each escaped with a backslash.
    EXPECT_EQ(
        json,
        R"({"device_id":"QUE=","app_type":"Windows","app_name":"vexaro_app","version":"1.0 \"b\"\\"})");
    EXPECT_EQ(QJsonDocument::fromJson(json.toUtf8()).object().value("version").toString(),
              "1.0 \"b\"\\");
}

TEST(PortalRequest, ManagementUrlEncodesItsQueryValues) {
    const struct {
        const char* mac;
        const char* key;
        const char* expected;
    } cases[] = {
        {"00:1A:2B:3C:4D:5E", "123456",
         "https://m.example/playlists?mac_address=00%3A1A%3A2B%3A3C%3A4D%3A5E&device_key=123456"},
        {"a&b=c", "k#1 2+",
         "https://m.example/playlists?mac_address=a%26b%3Dc&device_key=k%231%202%2B"},
        {"", "", "https://m.example/playlists?mac_address=&device_key="},
    };
    // The second case puts &, =, # and + into the values; left unescaped, they would split or end
    // the query. The empty case still yields both keys.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mac);
        const QString url = PlaylistRepository::managementUrl("https://m.example/", c.mac, c.key);
        EXPECT_EQ(url, QString::fromLatin1(c.expected));
        const QUrlQuery query(QUrl(url).query(QUrl::FullyEncoded));
        EXPECT_EQ(query.queryItemValue("mac_address", QUrl::FullyDecoded),
                  QString::fromLatin1(c.mac));
        EXPECT_EQ(query.queryItemValue("device_key", QUrl::FullyDecoded),
                  QString::fromLatin1(c.key));
    }
}

}  // namespace
}  // namespace vexaro
