/*
 * Builds and refreshes the control bar for a channel, live or catch-up. The constructor gives the
 * top panel and the bottom bar to the base's initState. refreshParts recomputes the strip's
 * programmes, the resolution, the indicator page and the heart from the player state and the
 * services. Opening another screen, going to the background and reaching the end mark the bar
 * stopped. Coming back, or returning from another screen, restarts the status machine. Most
 * actions end in rebuild.
 */
#include "views/widgets/player/channel_player_control_bar.h"

#include "shared/widgets/assets.h"
#include "views/widgets/player/bar_panels.h"
#include "views/widgets/video/full_screen_button.h"
#include "views/widgets/video/seek_bar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr char16_t kFavorite = 0xe87d;
constexpr char16_t kFavoriteBorder = 0xe87e;
const QColor kRed = QColor::fromRgba(0xFFF44336);

}  // namespace

ChannelPlayerControlBar::ChannelPlayerControlBar(BarPlayer* player, ContentsType contentType,
                                                 ChannelModelPtr channel,
                                                 ControlBarCallbacks callbacks,
                                                 NextScreenOpener onNextScreen,
                                                 ControlBarServices services, QWidget* parent)
    : ControlBar(player, contentType, std::move(services), parent),
      m_channel(std::move(channel)),
      m_onNextScreen(std::move(onNextScreen)) {
    // Cleared before the callbacks are handed to the base, so the base sees no show-list handler
    // for this bar.
    callbacks.onShowList = nullptr;
    setCallbacks(std::move(callbacks));
    // The top first, so its back button comes before the bottom row's in the focus chain.
    auto* top = new BarTopPanel(this);
    initState(top, makeBottomBar());
}

void ChannelPlayerControlBar::setChannel(ChannelModelPtr channel) {
    m_channel = std::move(channel);
    rebuild();
}

QWidget* ChannelPlayerControlBar::makeBottomBar() {
    auto* bar = new DimPanel(this);
    bar->setMouseTracking(true);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(20, 10, 20, 10);
    column->setSpacing(6);

    m_strip = new ChannelStrip(m_services.programTime, bar);
    column->addWidget(m_strip);

    // SeekBar needs a real media::Player; any BarPlayer other than MediaBarPlayer gives it null.
    auto* mediaPlayer = qobject_cast<MediaBarPlayer*>(m_player.data());
    auto* seek = new SeekBar(mediaPlayer ? mediaPlayer->player() : nullptr, bar);
    seek->setFixedHeight(20);
    // A live channel has no seek bar; catch-up has one.
    seek->setVisible(!isLive());
    column->addWidget(seek);

    m_indicator = new ChannelIndicator(m_services.programTime, bar);
    column->addWidget(m_indicator);

    auto* row = new QHBoxLayout;
    auto* left = new QHBoxLayout;
    // The array's order is the screen index passed to onNextScreen, 0 to 3.
    const char* screens[4] = {"icon_catch_up.png", "icon_movie.png", "icon_series.png",
                              "icon_search.png"};
    for (int i = 0; i < 4; ++i) {
        auto* b = BarButton::image(QString::fromLatin1(screens[i]), 40, bar);
        connect(b, &QAbstractButton::clicked, this, [this, i] { goNextScreen(i); });
        // 20 pixels between buttons, none before the first.
        if (i)
            left->addSpacing(20);
        left->addWidget(b);
    }
    left->addStretch(1);

    auto* centre = new QHBoxLayout;
    auto* previous = BarButton::image(QStringLiteral("ic_previous.png"), 40, bar);
    connect(previous, &QAbstractButton::clicked, this, [this] { onSkip(false); });
    auto* repeat = BarButton::image(QStringLiteral("ic_repeate-music.png"), 40, bar);
    auto* next = BarButton::image(QStringLiteral("ic_next.png"), 40, bar);
    previous->setObjectName(QStringLiteral("previousButton"));
    next->setObjectName(QStringLiteral("nextButton"));
    connect(next, &QAbstractButton::clicked, this, [this] { onSkip(true); });
    centre->addStretch(1);
    // A stretch after the leading one and after each button spaces the three evenly across the
    // centre.
    for (QWidget* w : {static_cast<QWidget*>(previous), static_cast<QWidget*>(repeat),
                       static_cast<QWidget*>(next)}) {
        centre->addWidget(w);
        centre->addStretch(1);
    }

    auto* right = new QHBoxLayout;
    m_heart = BarButton::glyph(kFavoriteBorder, 30, bar);
    connect(m_heart, &QAbstractButton::clicked, this, &ChannelPlayerControlBar::onLike);
    auto* subtitle = BarButton::image(QStringLiteral("ic_subtitle.png"), 40, bar);
    connect(subtitle, &QAbstractButton::clicked, this, [this] { choices()->pickSubtitle(); });
    auto* audio = BarButton::image(QStringLiteral("ic_audio.png"), 40, bar);
    connect(audio, &QAbstractButton::clicked, this, [this] { choices()->pickAudioTrack(); });
    auto* fullScreen = new FullScreenButton(
        bar, QIcon(Assets::silhouette(QStringLiteral("ic_resize.png"), 40, Qt::white)), 40);
    fullScreen->setObjectName(QStringLiteral("fullScreenButton"));
    right->addStretch(1);
    right->addWidget(m_heart);
    right->addSpacing(20);
    right->addWidget(subtitle);
    right->addSpacing(20);
    right->addWidget(audio);
    right->addSpacing(20);
    right->addWidget(fullScreen);

    // Equal stretch gives the left, centre and right groups a third of the row each.
    row->addLayout(left, 1);
    row->addLayout(centre, 1);
    row->addLayout(right, 1);
    column->addLayout(row);
    return bar;
}

void ChannelPlayerControlBar::takePrograms() {
    // Only a live channel takes its programmes; catch-up reads the services' selection instead.
    if (!isLive() || !m_channel)
        return;
    // Taken again when the channel's guide arrives after the channel (a skip plays before its
    // guide answers).
    if (!m_programChannel || m_programChannel->id != m_channel->id ||
        m_programs != m_channel->programs) {
        // Compared by id and by list, so a guide that arrives later for the same channel replaces
        // the empty or older list.
        m_programChannel = m_channel;
        m_programs = m_channel->programs;
    }
}

void ChannelPlayerControlBar::indicatorView() {
    // No taken channel shows the player's times. A taken channel with no current programme shows
    // the live mark with the resolution. Otherwise the current programme's progress is shown.
    if (!m_programChannel) {
        const media::PlayerState s = m_player ? m_player->state() : media::PlayerState{};
        m_indicator->showTimes(s.position, s.duration);
    } else if (!m_programmes.current) {
        m_indicator->showLive(m_resolution);
    } else {
        m_indicator->showProgramme(*m_programmes.current, m_services.nowSeconds());
    }
}

void ChannelPlayerControlBar::refreshParts() {
    if (!m_strip)
        return;
    takePrograms();
    const media::PlayerState s = m_player ? m_player->state() : media::PlayerState{};
    // For example "1920 x 1080" when both sides are known and positive; otherwise empty, which
    // hides the label.
    m_resolution =
        s.width && s.height && *s.width > 0 && *s.height > 0
            ? QString::number(*s.width) + QStringLiteral(" x ") + QString::number(*s.height)
            : QString();
    const qint64 now = m_services.nowSeconds();
    // Live: the programmes around now from the taken list. Catch-up: the programme the services
    // have selected.
    m_programmes = isLive() ? ChannelStrip::live(m_programs, now)
                            : ChannelStrip::selected(m_services.programSelection());
    m_strip->show(m_channel, m_programmes, now);
    indicatorView();
    // Read from the services on every refresh, so the stored favourite decides the heart, not the
    // local toggle.
    m_liked = m_channel && m_services.isFavorite(ContentsType::channel, m_channel->id);
    m_heart->setGlyph(m_liked ? kFavorite : kFavoriteBorder, m_liked ? kRed : QColor(Qt::white));
}

QString ChannelPlayerControlBar::leftLineText() const { return m_strip->leftLineText(); }

QString ChannelPlayerControlBar::rightLineText() const { return m_strip->rightLineText(); }

bool ChannelPlayerControlBar::leftLineLive() const { return m_strip->leftLineLive(); }

bool ChannelPlayerControlBar::rightLineLive() const { return m_strip->rightLineLive(); }

void ChannelPlayerControlBar::onLike() {
    if (!m_channel)
        return;
    // Flipped locally, reported to the services, then read back in the rebuild.
    m_liked = !m_liked;
    m_services.liked(ContentsType::channel, m_channel->id, m_liked);
    rebuild();
}

void ChannelPlayerControlBar::goNextScreen(int index) {
    if (!m_onNextScreen)
        return;
    QPointer<ChannelPlayerControlBar> self(this);
    // The callback runs when the other screen returns: play resumes and the status machine starts
    // fresh.
    const bool opened = m_onNextScreen(index, [self] {
        if (!self)
            return;
        if (self->m_player)
            self->m_player->play();
        self->restartMachine();
        self->rebuild();
    });
    // If no screen opened, the bar and the player are left as they were.
    if (!opened)
        return;
    if (m_player)
        m_player->pause();
    setStopped(true);
    rebuild();
}

void ChannelPlayerControlBar::onBackground() {
    // The bar rests while the window is away: a paused channel is no broken stream to retry,
    // and one that cannot be opened is not tried again behind the user's back.
    setStopped(true);
    rebuild();
}

void ChannelPlayerControlBar::onForeground() {
    // The host opens the channel again, as a fresh choice: the status follows what the player
    // does from here, with the retries of a new attempt.
    if (!stopped())
        return;
    // The counters are cleared first, so the restarted machine gets the full retries of a new
    // attempt.
    PlayerStatusMachine::resetCounters();
    restartMachine();
    rebuild();
}

void ChannelPlayerControlBar::onCompleted() {
    // A live channel has no end, so a completion is ignored.
    if (isLive())
        return;
    setStopped(true);
    rebuild();
}

}  // namespace vexaro
