// The one loader of network pictures against hostile addresses and answers on 127.0.0.1: what it
// never opens, what it drops and how soon, what it decodes, the agent it names, and how many
// fetches run at once.

#include "shared/widgets/picture_decoder.h"
#include "shared/widgets/picture_loader.h"
#include "views/widgets/list/picture_cache.h"

#include "hostile_pictures.h"
#include "loopback_http_server.h"
#include "support/hostile_titles.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using loopback::HttpRequest;
using loopback::HttpResponse;

QByteArray encoded(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray png(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(Qt::red);
    return encoded(image);
}

// One fetch run to its end: the picture (null on failure), or nothing when it never reported.
std::optional<QImage> fetchOnce(const QString& url, const PictureLimits& limits = {}) {
    QObject owner;
    PictureFetch* fetch = PictureLoader::fetch(url, limits, &owner);
    if (!fetch) {
        ADD_FAILURE() << "refused " << url.toStdString();
        return std::nullopt;
    }
    std::optional<QImage> got;
    QObject::connect(fetch, &PictureFetch::finished, [&](const QImage& picture) { got = picture; });
    testing::waitUntil([&] { return got.has_value(); }, 30s);
    return got;
}

// Addresses that are no web pictures are never opened, whichever way they come in: asked for
// directly, through a list's cache, or as the target of a redirect.
TEST(PictureLoaderTest, LocalFilesFifosAndOtherSchemesAreNeverOpened) {
    testing::HostileTitles hostile;
    const QString file = QUrl::fromLocalFile(hostile.picturePath()).toString();
    const QString fifo = QUrl::fromLocalFile(hostile.fifoPath()).toString();
    const QStringList refused = {
        file,
        fifo,
        hostile.fifoPath(),
        QStringLiteral("qrc:/assets/images/logo.png"),
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png(2, 2).toBase64()),
        QStringLiteral("ftp://127.0.0.1:1/x.png"),
        QStringLiteral("http:///x.png"),
        QStringLiteral("pictures/x.png")};
    PictureCache cache(PictureCache::Options{});
    for (const QString& url : refused) {
        SCOPED_TRACE(url.left(60).toStdString());
        QObject owner;
        EXPECT_FALSE(PictureLoader::fetchable(url));
        EXPECT_EQ(PictureLoader::fetch(url, {}, &owner), nullptr);
        EXPECT_TRUE(cache.picture(url).isNull());
        EXPECT_TRUE(cache.failed(url));
    }

    loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route(QStringLiteral("/to-file.png"), [&](const HttpRequest&) {
        return HttpResponse::text("", "text/plain", 302).withHeader("Location", file.toUtf8());
    });
    server.route(QStringLiteral("/to-fifo.png"), [&](const HttpRequest&) {
        return HttpResponse::text("", "text/plain", 302).withHeader("Location", fifo.toUtf8());
    });
    for (const char* path : {"/to-file.png", "/to-fifo.png"}) {
        SCOPED_TRACE(path);
        const auto got = fetchOnce(server.url(QString::fromLatin1(path)).toString());
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->isNull());
    }
    testing::spin(100);
    EXPECT_FALSE(hostile.pictureOpened());
    EXPECT_FALSE(hostile.fifoOpened());
    hostile.checkTheWatch();
}

// Every answer that is no picture within the limits ends as a failure, and soon: a body that
// never ends, a length above the cap, silence past the deadline, a picture too large to decode,
// a vector drawing, noise. A fitting one is decoded, scaled, and was asked for with our agent.
TEST(PictureLoaderTest, HostileAnswersFailWithinTheirBoundsAndAGoodOneDecodes) {
    const QByteArray start = png(8, 8);
    loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(0, loopback::LoopbackHttpServer::Threading::OwnThread));
    server.route(QStringLiteral("/endless.png"), [&](const HttpRequest&) {
        HttpResponse endless = HttpResponse::text(start, "image/png");
        endless.fileRepeat = std::numeric_limits<int>::max();
        endless.chunked = true;
        return endless;
    });
    server.route(QStringLiteral("/announced.png"), [&](const HttpRequest&) {
        return HttpResponse::text(start + QByteArray(5 << 20, '\0'), "image/png");
    });
    server.route(QStringLiteral("/stalled.png"), [&](const HttpRequest&) {
        return HttpResponse::stalled(
            HttpResponse::text(start + QByteArray(4096, '\0'), "image/png"), 100);
    });
    const QByteArray wide = png(PictureLoader::kMaxSide + 1, 1);
    server.route(QStringLiteral("/wide.png"),
                 [&](const HttpRequest&) { return HttpResponse::text(wide, "image/png"); });
    // Small on the wire, far beyond the decode limit once drawn out.
    const QByteArray vast = png(4200, 4200);
    server.route(QStringLiteral("/vast.png"),
                 [&](const HttpRequest&) { return HttpResponse::text(vast, "image/png"); });
    server.route(QStringLiteral("/drawing.png"), [&](const HttpRequest&) {
        return HttpResponse::text(
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>)",
            "image/png");
    });
    server.route(QStringLiteral("/noise.png"), [&](const HttpRequest&) {
        return HttpResponse::text(QByteArray(2048, '\x5a'), "image/png");
    });
    const QByteArray good = png(400, 200);
    server.route(QStringLiteral("/good.png"),
                 [&](const HttpRequest&) { return HttpResponse::text(good, "image/png"); });
    server.route(QStringLiteral("/moved.png"), [&](const HttpRequest&) {
        return HttpResponse::text("", "text/plain", 302).withHeader("Location", "/good.png");
    });

    PictureLimits limits;
    limits.maxBytes = 1 << 20;
    limits.silence = 20s;
    limits.deadline = 2s;
    const char* failing[] = {"/endless.png", "/announced.png", "/stalled.png", "/wide.png",
                             "/vast.png",    "/drawing.png",   "/noise.png"};
    for (const char* path : failing) {
        SCOPED_TRACE(path);
        QElapsedTimer clock;
        clock.start();
        const auto got = fetchOnce(server.url(QString::fromLatin1(path)).toString(), limits);
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->isNull());
        EXPECT_LT(clock.elapsed(), 15000);
    }

    limits.scaleTo = QSize(100, 100);
    for (const char* path : {"/good.png", "/moved.png"}) {
        SCOPED_TRACE(path);
        const auto got = fetchOnce(server.url(QString::fromLatin1(path)).toString(), limits);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->size(), QSize(100, 50));
    }
    for (const HttpRequest& request : server.requests())
        EXPECT_EQ(request.header("User-Agent"), QByteArray("Vexaro")) << request.path.toStdString();
    EXPECT_EQ(PictureLoader::running(), 0);
}

// A few KB on the wire can describe a picture whose full decoding takes seconds: the pixel count
// is bounded as well as each side, from the header alone, and what fits is decoded and scaled.
TEST(PictureLoaderTest, PixelCountIsBoundedNotOnlyEachSide) {
    struct Case {
        const char* name;
        QByteArray data;
        QSize decoded;  // invalid: refused
    } cases[] = {
        {"8192x8192 PNG", services::zeroPng(8192, 8192), {}},
        {"8192x2049 PNG", services::zeroPng(8192, 2049), {}},
        {"8192x2048 PNG", services::zeroPng(8192, 2048), {100, 25}},
        {"4097x4096 GIF", services::flatGif(4097, 4096), {}},
        {"4096x4096 GIF", services::flatGif(4096, 4096), {100, 100}},
        {"8193x1 PNG", png(PictureLoader::kMaxSide + 1, 1), {}},
        {"300x200 PNG", png(300, 200), {100, 66}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.data.size(), 300 * 1024);
        const QImage picture = decodePicture(c.data, QSize(100, 100));
        if (!c.decoded.isValid()) {
            EXPECT_TRUE(picture.isNull());
            continue;
        }
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), c.decoded);
    }
    EXPECT_EQ(decodePicture(png(300, 200)).size(), QSize(300, 200));  // no scaling asked
}

// What a picture carries beside its pixels is neither inflated nor kept: its text, colour profile
// and comments go, its pixels (transparency included) are those Qt reads from the same picture
// without them, and the picture given, whole or scaled, holds no text and no colour space.
TEST(PictureLoaderTest, OnlyPixelsAreReadAndKept) {
    QImage photo(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
    // A transparent palette entry: the transparency is an ancillary chunk as well.
    QImage palette(40, 20, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(200, 30, 30), qRgb(30, 200, 30)});
    for (int y = 0; y < palette.height(); ++y)
        for (int x = 0; x < palette.width(); ++x)
            palette.setPixel(x, y, uint((x / 5 + y / 5) % 3));
    // Qt writes long text compressed, and a colour space as a profile.
    auto tagged = [](QImage image) {
        image.setText(QStringLiteral("Title"), QString(5000, u'x'));
        image.setText(QStringLiteral("Comment"), QStringLiteral("short"));
        if (image.format() != QImage::Format_Indexed8)
            image.setColorSpace(QColorSpace::DisplayP3);
        return image;
    };
    struct Case {
        const char* name;
        QByteArray data;
        QByteArray plain;  // the same picture without its metadata
        bool bomb;         // too costly to read whole as Qt alone would
    } cases[] = {
        {"PNG of 40 text chunks of 7 MiB", services::textBombPng(40), services::zeroPng(64, 64),
         true},
        {"PNG with a colour profile of 7.9 MB", services::profileBombPng(),
         services::zeroPng(64, 64), true},
        {"PNG with text and a profile", encoded(tagged(photo)), encoded(photo), false},
        {"palette PNG with transparency and text", encoded(tagged(palette)), encoded(palette),
         false},
        {"JPEG with 60 comments of 64 KB", services::commentedJpeg(60), services::commentedJpeg(0),
         false},
        {"JPEG with text and a profile", encoded(tagged(photo), "JPEG"), encoded(photo, "JPEG"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bomb) {
            const QImage raw = QImage::fromData(c.data);
            ASSERT_TRUE(!raw.textKeys().isEmpty() || raw.colorSpace().isValid())
                << "the fixture carries no metadata";
        }
        const QImage expected = QImage::fromData(c.plain).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(expected.isNull());
        const QImage whole = decodePicture(c.data);
        ASSERT_FALSE(whole.isNull());
        EXPECT_TRUE(whole.convertToFormat(QImage::Format_ARGB32) == expected);
        const QImage tile = decodePicture(c.data, QSize(16, 16));
        ASSERT_FALSE(tile.isNull());
        EXPECT_LE(tile.width(), 16);
        for (const QImage& picture : {whole, tile}) {
            EXPECT_TRUE(picture.textKeys().isEmpty()) << picture.textKeys().size() << " texts kept";
            EXPECT_FALSE(picture.colorSpace().isValid());
        }
    }
    // The transparent entry stayed transparent.
    EXPECT_EQ(qAlpha(decodePicture(encoded(tagged(palette))).pixel(0, 0)), 0);
}

// A chain of up to five redirects is followed with one request a hop; a sixth fails the fetch,
// and so does a hop that leaves the web or falls from https to http.
TEST(PictureLoaderTest, RedirectsAreFollowedOnceAHopUpToFive) {
    loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(0, loopback::LoopbackHttpServer::Threading::OwnThread));
    const QByteArray picture = png(40, 20);
    // /chain/N/K.png: K more hops, then the picture.
    server.routePrefix(QStringLiteral("/chain/"), [&](const HttpRequest& r) {
        const QStringList s = r.pathSegments();
        const int left = s.value(2).chopped(4).toInt();
        if (left == 0)
            return HttpResponse::text(picture, "image/png");
        return HttpResponse::text("", "text/plain", 302)
            .withHeader("Location",
                        QStringLiteral("/chain/%1/%2.png").arg(s.value(1)).arg(left - 1).toUtf8());
    });
    for (int hops = 0; hops <= PictureLoader::kMaxRedirects + 1; ++hops) {
        SCOPED_TRACE(hops);
        const auto got =
            fetchOnce(server.url(QStringLiteral("/chain/%1/%1.png").arg(hops)).toString());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->isNull(), hops > PictureLoader::kMaxRedirects);
        for (int left = hops; left >= 0 && hops <= PictureLoader::kMaxRedirects; --left)
            EXPECT_EQ(
                server.requests(QStringLiteral("/chain/%1/%2.png").arg(hops).arg(left)).size(), 1)
                << left;
    }
    EXPECT_EQ(PictureLoader::running(), 0);
}

// However many rows ask at once, a few fetches run; the others wait, and a fetch dropped while
// waiting or running leaves its place to the next.
TEST(PictureLoaderTest, AFewRunAtOnceAndDroppedOnesMakeRoom) {
    loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(0, loopback::LoopbackHttpServer::Threading::OwnThread));
    server.routePrefix(QStringLiteral("/hang/"),
                       [](const HttpRequest&) { return HttpResponse::hang(); });
    std::vector<std::unique_ptr<QObject>> owners;
    for (int i = 0; i < 20; ++i) {
        owners.push_back(std::make_unique<QObject>());
        ASSERT_NE(PictureLoader::fetch(server.url(QStringLiteral("/hang/%1.png").arg(i)).toString(),
                                       {}, owners.back().get()),
                  nullptr);
    }
    ASSERT_TRUE(server.waitForRequests(PictureLoader::kParallel, 10000));
    testing::spin(300);
    EXPECT_EQ(server.requestCount(), PictureLoader::kParallel);
    EXPECT_EQ(PictureLoader::running(), PictureLoader::kParallel);
    EXPECT_EQ(PictureLoader::waiting(), 20 - PictureLoader::kParallel);

    owners.erase(owners.begin() + 10, owners.end());  // ten waiting ones dropped
    EXPECT_EQ(PictureLoader::waiting(), 10 - PictureLoader::kParallel);
    owners.erase(owners.begin(), owners.begin() + 2);  // two running ones dropped
    EXPECT_EQ(PictureLoader::running(), PictureLoader::kParallel);
    ASSERT_TRUE(server.waitForRequests(PictureLoader::kParallel + 2, 10000));
    owners.clear();
    EXPECT_EQ(PictureLoader::running(), 0);
    EXPECT_EQ(PictureLoader::waiting(), 0);
}

}  // namespace
}  // namespace vexaro
