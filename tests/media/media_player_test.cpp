#include "http_fixture.h"
#include "media/mpv_library.h"
#include "media/player.h"
#include "media/secure_redirects.h"
#include "loopback_http_server.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <thread>

#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

#include <unistd.h>

using namespace std::chrono_literals;
using namespace vexaro::media;
using vexaro::testing::waitUntil;

namespace {

QString mediaFile(const char* name) { return qEnvironmentVariable("MEDIA_TEST_DIR") + "/" + name; }

template <typename T>
T await(QFuture<T> f, std::chrono::milliseconds limit = 10s) {
    EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, limit));
    return f.isFinished() && f.resultCount() > 0 ? f.result() : T{};
}

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startMediaEngine()); }

    static std::unique_ptr<Player> makePlayer(PlayerConfiguration c = {}) {
        c.audioOutput = QStringLiteral("null");
        return std::make_unique<Player>(c);
    }
};

// Opens `item` and waits until the engine reports a duration and the position moves.
bool openAndRun(Player& p, const MediaItem& item) {
    p.open(item);
    return waitUntil([&] { return p.state().duration > 0us && p.state().position > 200ms; }, 10s);
}

TEST_F(PlayerTest, CreationSetsEveryOptionInItsPlace) {
    auto p = makePlayer();
    struct Row {
        const char* name;
        const char* value;
    } rows[] = {
        {"idle", "yes"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"audio-display", "no"},
        {"network-timeout", "5.000000"},
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"dither", "no"},
        {"cache", "yes"},
        {"correct-downscaling", "no"},
        {"linear-downscaling", "no"},
        {"sigmoid-upscaling", "no"},
        {"hdr-compute-peak", "no"},
        {"subs-with-matching-audio", "yes"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"demuxer-max-bytes", "33554432"},
        {"demuxer-max-back-bytes", "33554432"},
        {"vo", "null"},
        {"demuxer-lavf-o",
         "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
         "protocol_whitelist=udp,rtp,tcp,tls,data,file,http,https,crypto,tls_verify=1,"
         "ca_file=/etc/ssl/certs/ca-certificates.crt"},
        {"tls-verify", "yes"},
        {"tls-ca-file", "/etc/ssl/certs/ca-certificates.crt"},
        {"sub-ass", "no"},
        {"sub-visibility", "no"},
        {"secondary-sub-visibility", "no"},
        // Engine scripts and the downloader hook stay off.
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"vid", "no"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(await(p->propertyText(r.name)), QString::fromLatin1(r.value));
    }
    EXPECT_FALSE(await(p->propertyText("title")).isEmpty());
    // Debian's libmpv 0.35 lacks "subs-fallback"; the player is created all the same. Nothing
    // else may be skipped.
    for (const QString& name : p->skippedProperties())
        EXPECT_EQ(name, "subs-fallback");
}

TEST_F(PlayerTest, SharedLivePlayerDiffersOnlyInBuffer) {
    auto p = makePlayer(PlayerConfiguration::sharedLive());
    EXPECT_EQ(await(p->propertyText("demuxer-max-bytes")), "67108864");
    EXPECT_EQ(await(p->propertyText("demuxer-max-back-bytes")), "67108864");
}

class NetworkTest : public PlayerTest {
protected:
    void SetUp() override {
        server.serveFile("/live.ts", mediaFile("live.ts"));
        server.serveFile("/tracks.mkv", mediaFile("tracks.mkv"));
    }
    vexaro::testing::FileServer server;
};

TEST_F(NetworkTest, HeadersReachTheWire) {
    PlayerConfiguration c;
    c.userAgent = "Vexaro";
    auto p = makePlayer(c);
    MediaItem item(server.url("/live.ts"), {{"http-user-agent", "Provider-UA/2"}});
    p->open(item);
    ASSERT_TRUE(waitUntil([&] { return !server.requestsFor("/live.ts").isEmpty(); }));
    const auto req = server.requestsFor("/live.ts").first();
    // The playback user agent is the real User-Agent header, and no header line of its own.
    EXPECT_EQ(req.header("User-Agent"), "Provider-UA/2");
    EXPECT_FALSE(req.has("http-user-agent"));
    EXPECT_EQ(std::count_if(req.headers.begin(), req.headers.end(),
                            [](const auto& h) {
                                return h.first.compare("User-Agent", Qt::CaseInsensitive) == 0;
                            }),
              1);

    // After the unload, an address without registered headers carries neither.
    MediaItem plain(server.url("/tracks.mkv"));
    p->open(plain);
    ASSERT_TRUE(waitUntil([&] { return !server.requestsFor("/tracks.mkv").isEmpty(); }));
    const auto second = server.requestsFor("/tracks.mkv").first();
    EXPECT_FALSE(second.has("http-user-agent"));
    EXPECT_EQ(second.header("User-Agent"), "Vexaro");
}

TEST_F(NetworkTest, HeaderValueCannotAddLines) {
    auto p = makePlayer();
    const QString value = QString("UA\r\nX-Injected: 1\nX-Other: 2") + QChar(0) + "end";
    MediaItem item(server.url("/live.ts"), {{"http-user-agent", value}});
    p->open(item);
    ASSERT_TRUE(waitUntil([&] { return !server.requestsFor("/live.ts").isEmpty(); }));
    const auto req = server.requestsFor("/live.ts").first();
    EXPECT_FALSE(req.has("X-Injected"));
    EXPECT_FALSE(req.has("X-Other"));
    EXPECT_EQ(req.header("User-Agent"), "UAX-Injected: 1X-Other: 2end");
}

TEST_F(NetworkTest, NetworkPlaylistCannotReadLocalFiles) {
    // An HLS playlist from the network that names a local file as its segment.
    const QByteArray local = QUrl::fromLocalFile(mediaFile("live.ts")).toEncoded();
    auto playlist = [](const QByteArray& segment) {
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n"
               "#EXTINF:6.0,\n" +
               segment + "\n#EXT-X-ENDLIST\n";
    };
    server.serveText("/local.m3u8", playlist(local));
    server.serveText("/remote.m3u8", playlist(server.url("/live.ts")));

    auto remote = makePlayer();
    remote->open(MediaItem(server.url("/remote.m3u8")));
    EXPECT_TRUE(waitUntil(
        [&] { return remote->state().duration > 0us && remote->state().position > 100ms; }, 10s));

    auto p = makePlayer();
    p->open(MediaItem(server.url("/local.m3u8")));
    vexaro::testing::spin(1500);
    EXPECT_EQ(p->state().position, 0us);

    // The same file opened by the user still plays.
    auto file = makePlayer();
    EXPECT_TRUE(openAndRun(*file, MediaItem(mediaFile("live.ts"))));
}

// The engine's own requests are the ones that ask for stream metadata; the redirect check's do not.
bool fromEngine(const vexaro::testing::RecordedRequest& r) { return r.has("Icy-MetaData"); }

class TlsTest : public PlayerTest {
protected:
    void SetUp() override { ASSERT_TRUE(certs.make()); }
    std::unique_ptr<vexaro::testing::FileServer> serve(const QString& certificate) {
        auto server = std::make_unique<vexaro::testing::FileServer>(certs.server(certificate));
        server->serveFile("/live.ts", mediaFile("live.ts"));
        return server;
    }
    std::unique_ptr<Player> player(bool trustTestCa) {
        PlayerConfiguration c;
        if (trustTestCa)
            c.caFile = certs.path("ca.pem");
        return makePlayer(c);
    }
    vexaro::testing::Certificates certs;
};

// An https stream plays only from a server whose certificate a trusted CA issued for its address.
TEST_F(TlsTest, StreamsPlayOnlyFromTrustedServers) {
    struct Case {
        const char* certificate;
        bool trustTestCa;
        bool plays;
    } cases[] = {
        {"self", false, false},    {"self", true, false},
        {"trusted", false, false},  // the system's CAs do not know the test CA
        {"other", true, false},     // issued for another name
        {"trusted", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.certificate << " trustTestCa=" << c.trustTestCa);
        auto server = serve(c.certificate);
        auto p = player(c.trustTestCa);
        if (c.plays) {
            EXPECT_TRUE(openAndRun(*p, MediaItem(server->url("/live.ts"))));
        } else {
            p->open(MediaItem(server->url("/live.ts")));
            EXPECT_TRUE(waitUntil([&] { return server->refusedConnections() > 0; }, 10s));
            EXPECT_TRUE(server->requests().isEmpty());
            EXPECT_EQ(p->state().position, 0us);
        }
    }
}

// An https stream moved to plain http fails as an unreachable one would: nothing is asked over
// http, so its path and headers never go out in clear. Plain http streams still follow redirects.
TEST_F(TlsTest, HttpsStreamIsNeverRedirectedToPlainHttp) {
    auto secure = serve("trusted");
    vexaro::testing::FileServer plain;
    plain.serveFile("/live.ts", mediaFile("live.ts"));
    plain.serveRedirect("/moved.ts", plain.url("/live.ts"));
    secure->serveRedirect("/moved.ts", plain.url("/live.ts"));
    auto p = player(true);
    QSignalSpy errors(p.get(), &Player::error);
    p->open(MediaItem(secure->url("/moved.ts"), {{"http-user-agent", "Secret-UA"}}));
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 20s));
    // A refused open is a failed one: nothing plays, nothing is on its way.
    EXPECT_TRUE(waitUntil([&] { return !p->state().playing && !p->state().buffering; }, 10s));
    const auto moved = secure->requestsFor("/moved.ts");
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_FALSE(
        std::any_of(moved.begin(), moved.end(), fromEngine));  // refused before the engine asks
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_EQ(p->state().position, 0us);

    auto other = player(true);
    EXPECT_TRUE(openAndRun(*other, MediaItem(plain.url("/moved.ts"))));
    EXPECT_FALSE(plain.requestsFor("/live.ts").isEmpty());
}

// CDNs and load balancers move https streams to other https addresses: those redirects are
// followed (with the playback user agent and headers, a few hops at most), and the engine opens
// the final address. A chain that comes back to itself ends after a few hops, in an error.
TEST_F(TlsTest, HttpsStreamFollowsRedirectsThatStayOnHttps) {
    auto edge = serve("trusted");
    auto balancer = serve("trusted");
    balancer->serveRedirect("/live/1.ts", edge->url("/live.ts"));
    balancer->serveRedirect("/hop.ts", balancer->url("/live/1.ts"));
    balancer->serveRedirect("/loop.ts", balancer->url("/loop.ts"));

    auto p = player(true);
    const HeaderMap headers{{"http-user-agent", "Provider-UA/2"}, {"X-Token", "t1"}};
    EXPECT_TRUE(openAndRun(*p, MediaItem(balancer->url("/hop.ts"), headers)));
    ASSERT_FALSE(balancer->requestsFor("/hop.ts").isEmpty());
    ASSERT_FALSE(balancer->requestsFor("/live/1.ts").isEmpty());
    for (const auto& r : balancer->requests()) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_FALSE(fromEngine(r));  // the engine starts at the final address
        EXPECT_EQ(r.header("User-Agent"), "Provider-UA/2");
        EXPECT_EQ(r.header("X-Token"), "t1");
    }
    const auto played = edge->requestsFor("/live.ts");
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), fromEngine));
    for (const auto& r : played) {
        EXPECT_EQ(r.header("User-Agent"), "Provider-UA/2");
        EXPECT_EQ(r.header("X-Token"), "t1");
    }

    QSignalSpy errors(p.get(), &Player::error);
    p->open(MediaItem(balancer->url("/loop.ts")));
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 20s));
    const auto loop = balancer->requestsFor("/loop.ts");
    EXPECT_LE(loop.size(), 10);
    EXPECT_FALSE(std::any_of(loop.begin(), loop.end(), fromEngine));
    EXPECT_EQ(p->state().position, 0us);
}

// The check asks every hop of a chain once, however many streams it resolves (Qt's own following
// of redirects sent a hop twice a few times in forty), and nothing but https is followed.
TEST_F(TlsTest, RedirectCheckAsksEachHopOnce) {
    vexaro::loopback::LoopbackHttpServer server;
    server.setTls(certs.server("trusted"));
    ASSERT_TRUE(server.listen(0, vexaro::loopback::LoopbackHttpServer::Threading::OwnThread));
    using vexaro::loopback::HttpResponse;
    auto moved = [](const QByteArray& to) {
        return HttpResponse::text("", "text/plain", 302).withHeader("Location", to);
    };
    server.route("/a.ts", [&](const auto&) { return moved("/b.ts"); });
    server.route("/b.ts", [&](const auto&) { return moved(server.url("/t.ts").toEncoded()); });
    server.route("/t.ts", [](const auto&) {
        return HttpResponse::text(QByteArray(1 << 20, 'x'), "video/mp2t");
    });
    server.route("/down.ts", [](const auto&) {
        return HttpResponse::text("", "text/plain", 302)
            .withHeader("Location", "http://127.0.0.1:9/t.ts");
    });

    SecureRedirectRequest request;
    request.caFile = certs.path("ca.pem");
    request.url = server.url("/a.ts");
    constexpr int kChecks = 40;
    for (int i = 0; i < kChecks; ++i) {
        const SecureRedirect result = resolveSecureRedirects(request);
        ASSERT_EQ(result.outcome, SecureRedirect::Outcome::moved) << i;
        EXPECT_EQ(result.url, server.url("/t.ts"));
    }
    EXPECT_EQ(server.requestCount("/a.ts"), kChecks);
    EXPECT_EQ(server.requestCount("/b.ts"), kChecks);
    EXPECT_EQ(server.requestCount("/t.ts"), kChecks);

    request.url = server.url("/down.ts");
    EXPECT_EQ(resolveSecureRedirects(request).outcome, SecureRedirect::Outcome::refused);
    request.url = server.url("/t.ts");
    EXPECT_EQ(resolveSecureRedirects(request).outcome, SecureRedirect::Outcome::unchanged);
}

// An https playlist keeps its segments on https: a segment listed with a plain http address is
// never asked for, though it would play from a playlist that came over plain http.
TEST_F(TlsTest, HttpsPlaylistNeverFetchesPlainHttpSegments) {
    auto secure = serve("trusted");
    vexaro::testing::FileServer plain;
    plain.serveFile("/live.ts", mediaFile("live.ts"));
    auto playlist = [](const QByteArray& segment) {
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n"
               "#EXTINF:6.0,\n" +
               segment + "\n#EXT-X-ENDLIST\n";
    };
    secure->serveText("/mixed.m3u8", playlist(plain.url("/live.ts")));
    plain.serveText("/plain.m3u8", playlist(plain.url("/live.ts")));

    auto p = player(true);
    QSignalSpy errors(p.get(), &Player::error);
    p->open(MediaItem(secure->url("/mixed.m3u8"), {{"http-user-agent", "Secret-UA"}}));
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 20s));
    EXPECT_FALSE(secure->requestsFor("/mixed.m3u8").isEmpty());
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_EQ(p->state().position, 0us);

    EXPECT_TRUE(openAndRun(*p, MediaItem(plain.url("/plain.m3u8"))));
    EXPECT_FALSE(plain.requestsFor("/live.ts").isEmpty());
}

// When the segments of an https HLS list fail, the engine reads the list as a list of addresses
// and loads each entry itself: those requests are the item's too, with its agent and headers.
TEST_F(TlsTest, EntriesTakenOutOfAFailedHttpsListCarryThePlaybackAgent) {
    auto secure = serve("trusted");
    secure->serveText(
        "/broken.m3u8",
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n"
        "#EXTINF:6.0,\n" +
            secure->url("/gone.ts") + "\n#EXT-X-ENDLIST\n");
    auto p = player(true);
    QSignalSpy errors(p.get(), &Player::error);
    p->open(MediaItem(secure->url("/broken.m3u8"),
                      {{"http-user-agent", "Provider-UA/2"}, {"X-Token", "t1"}}));
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 20s));
    // Every request for the entry, the list's own demuxer's and the engine's load of it alike.
    const auto entry = secure->requestsFor("/gone.ts");
    ASSERT_FALSE(entry.isEmpty());
    for (const auto& r : secure->requests()) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_EQ(r.header("User-Agent"), "Provider-UA/2");
        EXPECT_EQ(r.header("X-Token"), "t1");
    }
}

// The segments of an HLS playlist are opened by the demuxer itself: they are checked as well.
TEST_F(TlsTest, HlsSegmentsFromAnUntrustedServerAreNotFetched) {
    auto trusted = serve("trusted");
    auto untrusted = serve("self");
    auto playlist = [](const QByteArray& segment) {
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n"
               "#EXTINF:6.0,\n" +
               segment + "\n#EXT-X-ENDLIST\n";
    };
    trusted->serveText("/good.m3u8", playlist(trusted->url("/live.ts")));
    trusted->serveText("/bad.m3u8", playlist(untrusted->url("/live.ts")));

    auto good = player(true);
    EXPECT_TRUE(openAndRun(*good, MediaItem(trusted->url("/good.m3u8"))));

    auto bad = player(true);
    bad->open(MediaItem(trusted->url("/bad.m3u8")));
    EXPECT_TRUE(waitUntil([&] { return untrusted->refusedConnections() > 0; }, 10s));
    EXPECT_TRUE(untrusted->requests().isEmpty());
    EXPECT_EQ(bad->state().position, 0us);
}

TEST_F(PlayerTest, PlayPauseSeekVolumeRate) {
    auto p = makePlayer();
    QSignalSpy playing(p.get(), &Player::playingChanged);
    ASSERT_TRUE(openAndRun(*p, MediaItem(mediaFile("live.ts"))));
    EXPECT_TRUE(p->state().playing);
    // No picture without a video view: the engine decodes no video until one attaches.
    EXPECT_FALSE(p->state().width.has_value());

    // The engine's own idle report after a pause or resume does not show as buffering.
    ASSERT_TRUE(waitUntil([&] { return !p->state().buffering; }));
    QSignalSpy buffering(p.get(), &Player::bufferingChanged);
    await(p->pause());
    EXPECT_FALSE(p->state().playing);
    EXPECT_EQ(await(p->propertyText("pause")), "yes");
    vexaro::testing::spin(200);
    const auto held = p->state().position;
    vexaro::testing::spin(300);
    EXPECT_LT(p->state().position - held, 40ms);
    EXPECT_EQ(buffering.count(), 0);

    await(p->seek(3500ms));
    // A seek in a transport stream lands on a nearby key frame, not always past the target.
    EXPECT_TRUE(waitUntil([&] { return p->state().position >= 3000ms; }));
    EXPECT_EQ(await(p->play()).ok(), true);
    EXPECT_TRUE(waitUntil([&] { return p->state().position > 3600ms; }));

    // A muted engine is un-muted by a volume change.
    ASSERT_TRUE(await(p->propertyText("mute")) == "no");
    p->playOrPause();
    await(p->playOrPause());
    await(p->setVolume(40));
    EXPECT_TRUE(waitUntil([&] { return p->state().volume == 40; }));

    EXPECT_EQ(await(p->setRate(0)).message(), "Must be greater than 0.0");
    EXPECT_EQ(await(p->setRate(-1)).message(), "Must be greater than 0.0");
    EXPECT_EQ(p->state().rate, 1);
    EXPECT_TRUE(await(p->setRate(1.5)).ok());
    EXPECT_EQ(p->state().rate, 1.5);
    EXPECT_EQ(await(p->propertyText("speed")), "1.500000");
    EXPECT_GE(playing.count(), 2);
}

// Counts the queued calls that reach an object (the engine's hand-overs to the GUI thread).
class QueuedCalls : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::MetaCall;
        return false;
    }
    int count = 0;
};

// While the GUI thread is held, the engine's events wait for it together: one wake-up then
// brings the state up to date, with the newest values.
TEST_F(PlayerTest, EventsWaitingForABusyGuiThreadAreHandledInOneWakeUp) {
    auto p = makePlayer();
    ASSERT_TRUE(openAndRun(*p, MediaItem(mediaFile("live.ts"))));
    const auto before = p->state().position;
    // The GUI thread is busy elsewhere: it handles no event until the engine, read on the
    // operation worker, has played well past what the player last heard.
    const auto enginePosition = [&] {
        const double seconds = p->propertyText("time-pos").result().toDouble();
        return std::chrono::duration_cast<Microseconds>(std::chrono::duration<double>(seconds));
    };
    // Each read waits for the worker's answer, which paces the loop.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    bool ahead = false;
    while (!ahead && std::chrono::steady_clock::now() < giveUp)
        ahead = enginePosition() >= before + 900ms;
    ASSERT_TRUE(ahead);
    QueuedCalls calls;
    p->installEventFilter(&calls);
    QCoreApplication::sendPostedEvents(p.get(), QEvent::MetaCall);
    p->removeEventFilter(&calls);
    EXPECT_EQ(calls.count, 1);
    EXPECT_GT(p->state().position - before, 700ms);
    // And on from there.
    const auto caughtUp = p->state().position;
    EXPECT_TRUE(waitUntil([&] { return p->state().position > caughtUp + 200ms; }));
}

TEST_F(PlayerTest, OpenThenPauseKeepsOrderAndOpenKeepsVolumeAndRate) {
    auto p = makePlayer();
    p->setVolume(70);
    p->setRate(2);
    p->open(MediaItem(mediaFile("live.ts")));
    auto paused = p->pause();
    await(paused);
    ASSERT_TRUE(waitUntil([&] { return p->state().duration > 0us; }));
    vexaro::testing::spin(300);
    EXPECT_FALSE(p->state().playing);
    EXPECT_EQ(await(p->propertyText("pause")), "yes");

    // A second open restarts from 0 with playing on; volume and rate stay.
    p->open(MediaItem(mediaFile("tracks.mkv")));
    ASSERT_TRUE(waitUntil([&] {
        const PlayerState s = p->state();
        return s.playing && s.duration > 0us &&
               s.playlist.medias.value(0).address() == mediaFile("tracks.mkv");
    }));
    EXPECT_LT(p->state().position, 2s);
    EXPECT_EQ(p->state().volume, 70);
    EXPECT_EQ(p->state().rate, 2);
}

TEST_F(PlayerTest, AudioAndSubtitleTracks) {
    auto p = makePlayer();
    QStringList lines;
    QObject::connect(p.get(), &Player::subtitleChanged, [&](const QStringList& l) { lines = l; });
    ASSERT_TRUE(openAndRun(*p, MediaItem(mediaFile("tracks.mkv"))));
    ASSERT_TRUE(waitUntil([&] { return p->state().tracks.audio.size() == 4; }));
    const Tracks tracks = p->state().tracks;
    EXPECT_EQ(tracks.audio[0].id, "auto");
    EXPECT_EQ(tracks.audio[1].id, "no");
    EXPECT_EQ(tracks.audio[2].title, "English");
    EXPECT_EQ(tracks.audio[3].language, "fra");
    ASSERT_EQ(tracks.subtitle.size(), 3);
    EXPECT_EQ(tracks.subtitle[2].language, "eng");

    await(p->setAudioTrack(tracks.audio[3]));
    EXPECT_EQ(await(p->propertyText("aid")), tracks.audio[3].id);
    EXPECT_EQ(p->state().track.audio, tracks.audio[3]);

    await(p->seek(1s));
    await(p->setSubtitleTrack(tracks.subtitle[2]));
    EXPECT_TRUE(waitUntil([&] { return p->state().subtitle[0] == "First cue line"; }));
    EXPECT_EQ(lines.value(0), "First cue line");

    // "no" empties the texts and the engine shows no track.
    await(p->setSubtitleTrack(tracks.subtitle[1]));
    EXPECT_EQ(await(p->propertyText("sid")), "no");
    waitUntil([&] { return p->state().subtitle[0].isEmpty(); });
    EXPECT_TRUE(p->state().subtitle[0].isEmpty());
}

TEST_F(PlayerTest, PlaylistModes) {
    auto p = makePlayer();
    struct Row {
        PlaylistMode mode;
        const char* loopFile;
        const char* loopPlaylist;
    } rows[] = {{PlaylistMode::single, "inf", "no"},
                {PlaylistMode::loop, "no", "inf"},
                {PlaylistMode::none, "no", "no"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.mode));
        await(p->setPlaylistMode(r.mode));
        EXPECT_EQ(await(p->propertyText("loop-file")), r.loopFile);
        EXPECT_EQ(await(p->propertyText("loop-playlist")), r.loopPlaylist);
        EXPECT_EQ(p->state().playlistMode, r.mode);
    }
}

TEST_F(PlayerTest, EndOfFileCompletesAndPlayOrPauseRestarts) {
    auto p = makePlayer();
    QSignalSpy completed(p.get(), &Player::completedChanged);
    ASSERT_TRUE(openAndRun(*p, MediaItem(mediaFile("live.ts"))));
    p->seek(5500ms);
    ASSERT_TRUE(waitUntil([&] { return p->state().completed; }));
    EXPECT_FALSE(p->state().playing);
    EXPECT_FALSE(p->state().buffering);
    EXPECT_EQ(completed.count(), 1);

    await(p->playOrPause());
    EXPECT_TRUE(waitUntil([&] {
        const PlayerState s = p->state();
        return !s.completed && s.playing && s.position < 3s && s.position > 0us;
    }));
    EXPECT_EQ(await(p->propertyText("pause")), "no");
    vexaro::testing::spin(300);
    EXPECT_FALSE(p->state().completed);
}

// A stream the engine cannot open is neither playing nor buffering, so the control bars retry it
// and then say so at once; it used to stay "playing" without a duration and counted as
// buffering for 21 s. Playing it again does not pretend otherwise; the next open plays.
TEST_F(NetworkTest, AStreamThatCannotBeOpenedNeitherPlaysNorBuffers) {
    quint16 port;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    const struct {
        const char* name;
        QString url;
    } cases[] = {
        {"refused connection", QString("http://user:secret@127.0.0.1:%1/live/x.ts").arg(port)},
        {"404", QString::fromUtf8(server.url("/missing.ts"))},
    };
    auto p = makePlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        await(p->open(MediaItem(c.url)));
        EXPECT_TRUE(waitUntil([&] { return !p->state().playing && !p->state().buffering; }, 10s));
        await(p->play());
        vexaro::testing::spin(800);
        EXPECT_FALSE(p->state().playing);
        EXPECT_FALSE(p->state().buffering);
        EXPECT_EQ(p->state().duration, 0us);
        EXPECT_FALSE(p->state().completed);
    }
    EXPECT_TRUE(openAndRun(*p, MediaItem(QString::fromUtf8(server.url("/live.ts")))));
    EXPECT_FALSE(p->state().buffering);
}

TEST_F(PlayerTest, DisposeEndsThePlayer) {
    auto p = makePlayer();
    QSignalSpy released(p.get(), &Player::surfaceReleaseRequested);
    ASSERT_TRUE(openAndRun(*p, MediaItem(mediaFile("live.ts"))));
    EXPECT_TRUE(await(p->dispose()).ok());
    EXPECT_TRUE(waitUntil([&] { return released.count() == 1; }));
    EXPECT_TRUE(p->isDisposed());
    EXPECT_FALSE(p->state().playing);
    const auto s = p->state();
    for (auto f : {&Player::play, &Player::pause, &Player::playOrPause, &Player::dispose}) {
        EXPECT_EQ(await((p.get()->*f)()).message(), "Player has been disposed");
    }
    EXPECT_EQ(await(p->seek(1s)).message(), "Player has been disposed");
    EXPECT_EQ(p->state().position, s.position);
}

// An open queued on a fresh player and a surface attached right after it used to wait on each
// other on the one operation worker, and every player of the process hung.
TEST_F(PlayerTest, AttachRightAfterOpenDoesNotHang) {
    auto p = makePlayer();
    QFuture<MediaStatus> opened = p->open(MediaItem(mediaFile("live.ts")));
    QFuture<MediaStatus> attached =
        p->attachRenderer([](mpv_handle*) { return MediaStatus::Ok(); });
    EXPECT_TRUE(await(opened).ok());
    await(attached);
    EXPECT_TRUE(await(p->pause()).ok());
}

// A surface made on the GUI thread does not hold up an open issued after it: the stream is opened
// meanwhile, and the engine waits with its tracks until the surface is there, so the video goes to
// it from the start.
TEST_F(PlayerTest, StreamOpenedBeforeItsSurfaceWaitsWithItsTracks) {
    PlayerConfiguration c;
    c.logLevel = QStringLiteral("info");  // the engine lists the file's tracks as it picks them
    auto p = makePlayer(c);
    QStringList picked;
    QObject::connect(p.get(), &Player::logMessage, [&](auto, auto, const QString& text) {
        if (text.startsWith(QLatin1String("(+)")))
            picked << text;
    });
    auto text = [&p](const char* name) {
        QFuture<QString> f = p->propertyText(name);
        f.waitForFinished();  // on the worker, which does not wait for this thread
        return f.result();
    };
    bool opened = false;
    QString audioBefore, videoBefore;
    mpv_render_context* context = nullptr;
    QFuture<MediaStatus> attached = p->attachRendererOnGuiThread([&](mpv_handle* handle) {
        // The GUI thread is busy until the engine has opened the stream.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!(opened = !text("file-format").isEmpty()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        audioBefore = text("current-tracks/audio/id");
        videoBefore = text("current-tracks/video/id");
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        return mpv().render_context_create(&context, handle, params) < 0
                   ? MediaStatus::Unsupported(QStringLiteral("no software renderer"))
                   : MediaStatus::Ok();
    });
    p->open(MediaItem(mediaFile("live.ts")));
    EXPECT_TRUE(await(attached).ok());
    EXPECT_TRUE(opened);
    EXPECT_EQ(audioBefore, "");
    EXPECT_EQ(videoBefore, "");
    EXPECT_TRUE(waitUntil([&] { return p->state().width == 320; }));
    EXPECT_EQ(await(p->propertyText("vo")), "libmpv");
    EXPECT_EQ(await(p->propertyText("current-tracks/video/id")), "1");
    // Picked with the file (the engine's first listing of picked tracks starts with it), not
    // switched on after the sound had started alone.
    EXPECT_TRUE(picked.value(0).startsWith(QLatin1String("(+) Video --vid=1")))
        << picked.join('|').toStdString();
    if (context)
        mpv().render_context_free(context);
}

// The GUI thread's half of an attachment is dropped with the player: the attachment still ends.
TEST_F(PlayerTest, SurfaceRequestDroppedWithThePlayerEndsTheAttachment) {
    auto p = makePlayer();
    bool ran = false;
    QFuture<MediaStatus> attached = p->attachRendererOnGuiThread([&](mpv_handle*) {
        ran = true;
        return MediaStatus::Ok();
    });
    // After this, the request to the GUI thread is queued and this thread has not run it.
    QFuture<QString> idle = p->propertyText("idle");
    idle.waitForFinished();
    EXPECT_EQ(idle.result(), "yes");
    p.reset();
    EXPECT_EQ(await(attached).message(), MediaStatus::Disposed().message());
    EXPECT_FALSE(ran);
}

// Engine messages carry stream addresses with credentials; none may reach the console.
TEST_F(PlayerTest, EngineMessagesAreNeverPrinted) {
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    fflush(stderr);
    fflush(stdout);
    const int savedErr = dup(2), savedOut = dup(1);
    dup2(capture.handle(), 2);
    dup2(capture.handle(), 1);
    {
        auto p = makePlayer();
        QStringList logged;
        QObject::connect(p.get(), &Player::logMessage,
                         [&](auto, auto, const QString& t) { logged << t; });
        p->open(MediaItem("http://user:topsecret@127.0.0.1:1/live/user/topsecret/1.ts"));
        p->open(MediaItem(mediaFile("missing-file.ts")));
        waitUntil([&] { return logged.size() >= 2; }, 4s);
        EXPECT_FALSE(logged.isEmpty());
    }
    fflush(stderr);
    fflush(stdout);
    dup2(savedErr, 2);
    dup2(savedOut, 1);
    close(savedErr);
    close(savedOut);
    capture.seek(0);
    const QByteArray printed = capture.readAll();
    EXPECT_FALSE(printed.contains("topsecret")) << printed.constData();
    EXPECT_FALSE(printed.contains("missing-file")) << printed.constData();
}

// libmpv hands FFmpeg's messages to one engine instance of the process. When the one that had them
// ends while another plays, FFmpeg writes to stderr itself: a refused connection's error, and the
// MPEG-TS demuxer's trace lines ("PAT:") that were on their way as it ended. Nor may a player on
// the null output load a sound system's client (PipeWire's prints its missing configuration).
TEST_F(PlayerTest, FfmpegLinesStayOffTheConsoleWhenAnEarlierPlayerEnds) {
    vexaro::testing::FileServer server;
    server.serveFile("/live.ts", mediaFile("live.ts"));
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    fflush(stderr);
    const int savedErr = dup(2);
    dup2(capture.handle(), 2);
    auto printed = [&capture] {
        fflush(stderr);
        QFile f(capture.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    int refused = 0, played = 0;
    {
        auto first = makePlayer();
        EXPECT_TRUE(await(first->pause()).ok());
        auto second = makePlayer();
        EXPECT_TRUE(await(second->pause()).ok());
        first.reset();  // its engine ends a few seconds later, while the second one plays
        QSignalSpy errors(second.get(), &Player::error);
        // Over the span in which the first engine ends and well past it.
        const auto end = std::chrono::steady_clock::now() + 12s;
        while (std::chrono::steady_clock::now() < end && printed().isEmpty()) {
            errors.clear();
            second->open(MediaItem("http://127.0.0.1:1/refused.ts"));
            refused += waitUntil([&] { return !errors.isEmpty(); }, 10s);
            second->open(MediaItem(server.url("/live.ts")));
            played += waitUntil([&] { return second->state().position > 300ms; }, 10s);
        }
    }
    const QByteArray out = printed();
    fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
    EXPECT_GT(refused, 0);
    EXPECT_GT(played, 0);
    EXPECT_TRUE(out.isEmpty()) << out.constData();
}

TEST(MediaItemTest, HeaderRegistryFollowsLiveItems) {
    const QString url = "http://127.0.0.1:9/reg.ts";
    {
        MediaItem a(url, {{"http-user-agent", "A"}});
        MediaItem b(url);  // takes a's headers over
        EXPECT_EQ(b.headers().value(0).second, "A");
        EXPECT_EQ(MediaItem::registeredHeaders(url).size(), 1);
    }
    EXPECT_TRUE(MediaItem::registeredHeaders(url).isEmpty());
    EXPECT_EQ(MediaItem("file:///tmp/a%20b.ts").address(), "/tmp/a b.ts");
    EXPECT_EQ(MediaItem(url).address(), url);
    EXPECT_TRUE(MediaItem::isNetworkAddress(url));
    EXPECT_FALSE(MediaItem::isNetworkAddress("/tmp/a.ts"));
    EXPECT_FALSE(MediaItem::isNetworkAddress("file:///tmp/a.ts"));
}

}  // namespace
