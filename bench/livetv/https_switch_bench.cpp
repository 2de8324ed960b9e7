// What following an https stream's redirects before the engine opens it adds to a channel switch.
//
// One player switches between two https channels served over TLS on 127.0.0.1 (certificates of a
// CA made for the run with openssl); a switch is timed from open() to the first position past
// zero. Cases:
//   switch/engine_only     the engine opens the address itself (the resolution turned off)
//   switch/resolved        the resolution runs first; the address answers at once (no redirect)
//   switch/one_redirect    the channel address redirects once (https to https), as a CDN does
//   resolve/direct, resolve/one_redirect
//                          the resolution alone, without the engine
// Loopback has no network latency: on a real line each resolution adds about one TLS handshake
// and one request round trip per hop on top of these figures.

#include "http_fixture.h"
#include "media/mpv_library.h"
#include "media/player.h"
#include "media/secure_redirects.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <thread>

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using media::MediaItem;
using media::Player;
using media::PlayerConfiguration;

template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool openssl(const QString& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments.split(' ', Qt::SkipEmptyParts));
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// A CA and a server certificate for 127.0.0.1, and a TLS server with two channels and a redirect.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<testing::FileServer> server;

    bool make() {
        auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
        const QString ec = QStringLiteral("ec -pkeyopt ec_paramgen_curve:prime256v1");
        QFile ext(path("leaf.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write(
            "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0."
            "1\n");
        ext.close();
        if (!openssl("req -x509 -newkey " + ec + " -nodes -keyout " + path("ca.key") + " -out " +
                     path("ca.pem") + " -days 2 -subj /CN=BenchCA") ||
            !openssl("req -newkey " + ec + " -nodes -keyout " + path("leaf.key") + " -out " +
                     path("leaf.csr") + " -subj /CN=leaf") ||
            !openssl("x509 -req -in " + path("leaf.csr") + " -CA " + path("ca.pem") + " -CAkey " +
                     path("ca.key") + " -CAcreateserial -days 2 -out " + path("leaf.pem") +
                     " -extfile " + path("leaf.ext")))
            return false;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QFile cert(path("leaf.pem")), key(path("leaf.key"));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        tls.setLocalCertificate(QSslCertificate(cert.readAll()));
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server = std::make_unique<testing::FileServer>(tls);
        const QString clip = QStringLiteral(VEXARO_BENCH_MEDIA_DIR "/live.ts");
        server->serveFile("/1.ts", clip);
        server->serveFile("/2.ts", clip);
        server->serveRedirect("/go/1.ts", server->url("/1.ts"));
        server->serveRedirect("/go/2.ts", server->url("/2.ts"));
        return true;
    }
    QString caFile() const { return dir.filePath(QStringLiteral("ca.pem")); }
};

World& world() {
    static World* w = [] {
        auto* made = new World;
        if (!made->make()) {
            std::fprintf(stderr, "could not make the TLS world (openssl?)\n");
            std::exit(1);
        }
        return made;
    }();
    return *w;
}

void runSwitches(benchmark::State& state, bool resolve, const char* prefix) {
    World& w = world();
    PlayerConfiguration c;
    c.audioOutput = QStringLiteral("null");
    c.caFile = w.caFile();
    c.followSecureRedirects = resolve;
    Player player(c);
    int channel = 0;
    auto switchOnce = [&] {
        channel = channel == 1 ? 2 : 1;
        const QString address = QString::fromLatin1(
            w.server->url(QByteArray(prefix) + QByteArray::number(channel) + ".ts"));
        player.open(MediaItem(address));
        // The open publishes the new item with the position back at 0 (the state until then is
        // the last channel's); the switch ends when the new stream's position moves.
        return waitFor(
            [&] {
                const media::PlayerState s = player.state();
                return !s.playlist.medias.isEmpty() &&
                       s.playlist.medias.first().address() == address && s.position > 0us;
            },
            20s);
    };
    if (!switchOnce()) {
        state.SkipWithError("the first channel did not play");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!switchOnce()) {
            state.SkipWithError("a channel did not play");
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    player.dispose();
}

void BM_SwitchEngineOnly(benchmark::State& state) { runSwitches(state, false, "/"); }
void BM_SwitchResolved(benchmark::State& state) { runSwitches(state, true, "/"); }
void BM_SwitchOneRedirect(benchmark::State& state) { runSwitches(state, true, "/go/"); }

// The resolution alone runs on a thread of its own, as on the player's event thread, while the
// server answers on this one.
void runResolutions(benchmark::State& state, const char* path) {
    World& w = world();
    media::SecureRedirectRequest request;
    request.url = QUrl(QString::fromLatin1(w.server->url(path)));
    request.caFile = w.caFile();
    request.userAgent = "Bench";
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        media::SecureRedirect outcome;
        std::atomic<bool> done{false};
        std::thread resolver([&] {
            outcome = media::resolveSecureRedirects(request);
            done = true;
        });
        waitFor([&] { return done.load(); }, 20s);
        resolver.join();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (outcome.outcome == media::SecureRedirect::Outcome::refused) {
            state.SkipWithError("refused");
            break;
        }
    }
}

void BM_ResolveDirect(benchmark::State& state) { runResolutions(state, "/1.ts"); }
void BM_ResolveOneRedirect(benchmark::State& state) { runResolutions(state, "/go/1.ts"); }

BENCHMARK(BM_SwitchEngineOnly)
    ->Name("switch/engine_only")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_SwitchResolved)
    ->Name("switch/resolved")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_SwitchOneRedirect)
    ->Name("switch/one_redirect")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_ResolveDirect)
    ->Name("resolve/direct")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(BM_ResolveOneRedirect)
    ->Name("resolve/one_redirect")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace
}  // namespace vexaro

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!vexaro::media::startMediaEngine()) {
        std::fprintf(stderr, "libmpv could not be loaded\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
