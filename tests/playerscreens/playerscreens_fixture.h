#pragma once

// The world of the player screens: the local provider on 127.0.0.1 serving the test media, the
// state holders over a real store, a route stack in a window, and recording dialogs.

#include "blocs/bloc_world.h"
#include "l10n/localization_service.h"
#include "local_services.h"
#include "media/player.h"
#include "shared/kit/key_router.h"
#include "shared/kit/route_stack.h"
#include "views/contents/playback_services.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <memory>
#include <optional>

namespace vexaro::testing {

struct Question {
    QString title;
    QString message;
    qreal height = 0;
    std::function<void()> yes;
};

class PlayerScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Services for the screens: our repositories, a quiet audio output, recording dialogs.
    PlaybackServices services();
    // A player configured as the tests' own players are.
    media::PlayerConfiguration playerConfiguration(qint64 bufferSize = 33554432) const;

    // The provider's items as the catalogue holders keep them.
    QList<ContentModelPtr> movies() const;
    QList<ChannelModelPtr> channels() const;
    ContentModelPtr firstSeries() const;
    QJsonObject seriesInfo(const QString& id) const;
    // Loads the movies into ContentBloc, as a catalogue load does.
    void loadMovies(const QList<ContentModelPtr>& list);
    // Loads a series into EpisodsBloc and selects `season` and `episode`; `info` in place of
    // the provider's series info when given.
    void loadSeries(const ContentModelPtr& series, int season, int episode,
                    std::optional<QJsonObject> info = std::nullopt);

    // Stream requests recorded for a path prefix ("/movie/", "/live/", ...).
    QList<loopback::HttpRequest> streamRequests(const QString& prefix) const;
    // The requests of `path` (a prefix) that opened the stream. The demuxer reads the start,
    // probes the tail for the length and returns to the start: together one open.
    QList<loopback::HttpRequest> openRequests(const QString& path) const;
    int opens(const QString& path) const { return int(openRequests(path).size()); }
    // Waits until `count` requests of the prefix were recorded.
    bool waitForStreamRequests(const QString& prefix, int count,
                               std::chrono::milliseconds limit = std::chrono::seconds(30));

    kit::Screen* push(kit::Screen* screen);
    bool waitPosition(media::Player* player, std::chrono::milliseconds atLeast,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Seeks and waits until the player reports a position at or past the target.
    bool seekTo(media::Player* player, std::chrono::seconds target);
    // Saves a screenshot of the window under PLAYERSCREENS_SCREENSHOT_DIR.
    QString screenshot(const QString& name);

    LocalizationService l10n;
    std::unique_ptr<kit::KeyRouter> router;
    std::unique_ptr<BlocWorld> world;
    std::unique_ptr<services::LocalServices> provider;
    std::unique_ptr<QWidget> window;
    kit::RouteStack* stack = nullptr;
    QList<Question> questions;
    QStringList toasts;
    QStringList confirmations;
    static inline const QString kUserAgent = QStringLiteral("VexaroTestAgent/2.5");
};

}  // namespace vexaro::testing
