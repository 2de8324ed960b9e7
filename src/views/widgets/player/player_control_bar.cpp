/*
 * PlayerControlBar is the full-size bar for a movie, an episode or a local file. It adds a bottom
 * strip to the shared ControlBar parts: seek bar, times, track buttons, transport, loop, settings
 * and full-screen buttons. Construction reports the item as watched, then builds the top panel and
 * the bottom strip and hands both to initState. refreshParts copies the player state into the
 * labels and button images. afterTick and onCompleted tie the playback position to the
 * continue-watching list and, for episodes, to stepping on to the next one. The loop and stopped
 * flags live in the bar and drive both the engine calls and the button images.
 */
#include "views/widgets/player/player_control_bar.h"

#include "repositories/util/util_repository.h"
#include "shared/widgets/assets.h"
#include "views/widgets/player/bar_panels.h"
#include "views/widgets/video/full_screen_button.h"
#include "views/widgets/video/seek_bar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr char16_t kSettingsApplications = 0xe8b9;
constexpr char16_t kKeyboardArrowDown = 0xe313;

// Truncates to whole seconds, e.g. 90 500 000 microseconds gives 90.
qint64 wholeSeconds(media::Microseconds us) {
    return std::chrono::duration_cast<std::chrono::seconds>(us).count();
}

}  // namespace

PlayerControlBar::PlayerControlBar(BarPlayer* player, ContentsType contentType,
                                   ContentModelPtr movie, EpisodModelPtr episod,
                                   ControlBarCallbacks callbacks, ControlBarServices services,
                                   QWidget* parent)
    : ControlBar(player, contentType, std::move(services), parent),
      m_movie(std::move(movie)),
      m_episod(std::move(episod)) {
    // Callbacks are in place before the watched report and the building of parts.
    setCallbacks(std::move(callbacks));
    // Episodes are reported as seriesId, a dash and the episode id, e.g. series "s1" and episode
    // "7" give "s1-7"; movies use their own id, and other types are not reported.
    if (m_contentType == ContentsType::episod && m_episod)
        m_services.episodWatched(m_episod->seriesId + QLatin1Char('-') + m_episod->id);
    else if (m_contentType == ContentsType::movie && m_movie)
        m_services.watched(ContentsType::movie, m_movie->id);
    // m_top exists before initState; refreshParts returns early while it is still null.
    m_top = new BarTopPanel(this);
    initState(m_top, makeBottomBar());
}

void PlayerControlBar::setContent(ContentModelPtr movie, EpisodModelPtr episod) {
    m_movie = std::move(movie);
    m_episod = std::move(episod);
    // Swaps the item without reporting it as watched; only the constructor reports.
    rebuild();
}

QString PlayerControlBar::title() const {
    if (m_contentType == ContentsType::episod)
        return m_episod ? m_episod->title : QString();
    return m_movie ? m_movie->title : QString();
}

QWidget* PlayerControlBar::makeBottomBar() {
    auto* bar = new DimPanel(this);
    bar->setMouseTracking(true);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(10, 5, 20, 10);
    column->setSpacing(4);

    // The seek bar needs the underlying media player, which only a MediaBarPlayer exposes; other
    // players give it null.
    auto* mediaPlayer = qobject_cast<MediaBarPlayer*>(m_player.data());
    auto* seek = new SeekBar(mediaPlayer ? mediaPlayer->player() : nullptr, bar);
    seek->setFixedHeight(20);
    column->addWidget(seek);

    auto* times = new QHBoxLayout;
    m_position = barText(bar, 20, Qt::AlignLeft);
    m_duration = barText(bar, 20, Qt::AlignRight);
    times->addWidget(m_position);
    times->addStretch(1);
    times->addWidget(m_duration);
    column->addLayout(times);

    auto* row = new QHBoxLayout;
    auto* left = new QHBoxLayout;
    auto* audio = BarButton::image(QStringLiteral("ic_audio.png"), 40, bar);
    connect(audio, &QAbstractButton::clicked, this, [this] { choices()->pickAudioTrack(); });
    auto* subtitle = BarButton::image(QStringLiteral("ic_subtitle.png"), 40, bar);
    connect(subtitle, &QAbstractButton::clicked, this, [this] { choices()->pickSubtitle(); });
    left->addWidget(audio);
    left->addSpacing(30);
    left->addWidget(subtitle);
    left->addStretch(1);

    auto* centre = new QHBoxLayout;
    auto* previous = BarButton::image(QStringLiteral("ic_previous.png"), 40, bar);
    connect(previous, &QAbstractButton::clicked, this, [this] { onSkip(false); });
    auto* back10 = BarButton::image(QStringLiteral("ic_backward-10-seconds.png"), 40, bar);
    // These buttons call the BarPlayer's own seek steps directly, not the ControlBar methods the
    // arrow keys use.
    connect(back10, &QAbstractButton::clicked, this, [this] {
        if (m_player)
            m_player->seekPreview();
    });
    // Starts with the pause image; refreshParts swaps it according to stopped().
    m_playPause = BarButton::image(QStringLiteral("ic_pause.png"), 40, bar);
    connect(m_playPause, &QAbstractButton::clicked, this, &PlayerControlBar::playOrPause);
    auto* forward10 = BarButton::image(QStringLiteral("ic_forward-10-seconds.png"), 40, bar);
    connect(forward10, &QAbstractButton::clicked, this, [this] {
        if (m_player)
            m_player->seekForward();
    });
    auto* next = BarButton::image(QStringLiteral("ic_next.png"), 40, bar);
    connect(next, &QAbstractButton::clicked, this, [this] { onSkip(true); });
    centre->addStretch(1);
    // Each of the five transport buttons is followed by a stretch, so they spread evenly across
    // the centre.
    for (QWidget* w : {static_cast<QWidget*>(previous), static_cast<QWidget*>(back10),
                       static_cast<QWidget*>(m_playPause), static_cast<QWidget*>(forward10),
                       static_cast<QWidget*>(next)}) {
        centre->addWidget(w);
        centre->addStretch(1);
    }

    auto* right = new QHBoxLayout;
    m_loop = BarButton::image(QStringLiteral("loop.png"), 30, bar, 30);
    connect(m_loop, &QAbstractButton::clicked, this, &PlayerControlBar::toggleLoop);
    m_settings = BarButton::glyph(kSettingsApplications, 40, bar);
    connect(m_settings, &QAbstractButton::clicked, this, &PlayerControlBar::openDrawer);
    auto* fullScreen = new FullScreenButton(
        bar, QIcon(Assets::silhouette(QStringLiteral("ic_resize.png"), 40, Qt::white)), 40);
    fullScreen->setObjectName(QStringLiteral("fullScreenButton"));
    right->addStretch(1);
    right->addWidget(m_loop);
    right->addSpacing(30);
    right->addWidget(m_settings);
    right->addSpacing(30);
    right->addWidget(fullScreen);

    // Stretches of 1, 2 and 1 give the centre group half the row.
    row->addLayout(left, 1);
    row->addLayout(centre, 2);
    row->addLayout(right, 1);
    column->addLayout(row);

    // The strip of the season's episodes, or of the folder's files in the local-file mode.
    if (m_contentType == ContentsType::episod || m_contentType == ContentsType::file) {
        // m_list exists only for episodes and files and stays null otherwise.
        m_list = BarButton::glyph(kKeyboardArrowDown, 40, bar);
        connect(m_list, &QAbstractButton::clicked, this, [this] {
            // A host without onShowList makes the button do nothing.
            if (m_callbacks.onShowList)
                m_callbacks.onShowList();
        });
        column->addWidget(m_list, 0, Qt::AlignHCenter);
    }
    return bar;
}

QString PlayerControlBar::positionText() const {
    return m_position ? m_position->text() : QString();
}

QString PlayerControlBar::durationText() const {
    return m_duration ? m_duration->text() : QString();
}

void PlayerControlBar::refreshParts() {
    if (!m_top)
        return;
    m_top->setTitle(title());
    // Without a player the labels show a default-constructed state.
    const media::PlayerState s = m_player ? m_player->state() : media::PlayerState{};
    m_position->setText(UtilRepository::getTimeStrFromSeconds(wholeSeconds(s.position)));
    m_duration->setText(UtilRepository::getTimeStrFromSeconds(wholeSeconds(s.duration)));
    m_playPause->setAsset(stopped() ? QStringLiteral("ic_play.png")
                                    : QStringLiteral("ic_pause.png"));
    m_loop->setAsset(m_isLoop ? QStringLiteral("exit-loop.png") : QStringLiteral("loop.png"));
}

void PlayerControlBar::playOrPause() {
    // The bar's own flag flips even without a player, keeping the button image in step with the
    // clicks.
    if (m_player)
        m_player->playOrPause();
    setStopped(!stopped());
    rebuild();
}

void PlayerControlBar::onBackgroundPause() {
    // As the user's own pause: the button offers play, and the machine rests instead of taking
    // the paused player for a broken stream.
    setStopped(true);
    rebuild();
}

void PlayerControlBar::toggleLoop() {
    // Picks the engine mode from the state before the flip, then flips m_isLoop.
    if (m_player)
        m_player->setPlaylistMode(m_isLoop ? media::PlaylistMode::none : media::PlaylistMode::loop);
    m_isLoop = !m_isLoop;
    rebuild();
}

void PlayerControlBar::removeFromContinueWatch() {
    if (m_contentType == ContentsType::movie && m_movie)
        m_services.removeFromContinueMovies(m_movie->id);
}

void PlayerControlBar::afterTick() {
    // Only movies watch for the near-end window.
    if (m_contentType != ContentsType::movie || !m_player)
        return;
    const media::PlayerState s = m_player->state();
    const qint64 duration = wholeSeconds(s.duration);
    const qint64 position = wholeSeconds(s.position);
    const qint64 left = duration - position;
    // Removes the movie while 6 to 29 whole seconds remain, e.g. duration 3600 and position 3580
    // leave 20; this repeats on each call inside that window.
    if (duration >= 1 && position >= 1 && left > 5 && left < 30)
        removeFromContinueWatch();
}

void PlayerControlBar::onCompleted() {
    // In loop mode the engine reports an end at every repeat while the item plays on.
    if (m_isLoop)
        return;
    removeFromContinueWatch();
    // Marks the bar stopped and rebuilds so the play image shows; episodes then clear the flag
    // again and step on.
    setStopped(true);
    rebuild();
    if (m_contentType == ContentsType::episod) {
        setStopped(false);
        // Episodes clear the status counters and call the host's onSkip(true) directly rather than
        // going through ControlBar::onSkip.
        PlayerStatusMachine::resetCounters();
        if (m_callbacks.onSkip)
            m_callbacks.onSkip(true);
    }
}

}  // namespace vexaro
