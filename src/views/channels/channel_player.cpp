#include "views/channels/channel_player.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "media/player.h"
#include "repositories/player/player_repository.h"
#include "shared/kit/route_stack.h"
#include "shared/kit/screen.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "views/widgets/player/bar_player.h"
#include "views/widgets/player/channel_player_control_bar.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace vexaro {

namespace {

constexpr char kToastNoArchive[] = "Unavailable to play the program";

ChannelPlayer::NextScreenFactory& nextScreens() {
    static ChannelPlayer::NextScreenFactory factory;
    return factory;
}

// The address a player was last asked to open, until the player is seen playing it. Rebuilds
// that come before the engine has reported the new item must not open it a second time; the
// record lives on the player, so every element over a shared player sees it.
class OpenRecord : public QObject {
public:
    static constexpr qint64 kPendingMs = 5000;

    explicit OpenRecord(media::Player* player) : QObject(player) {
        setObjectName(QStringLiteral("vexaro-open-record"));
        connect(player, &media::Player::playingChanged, this, [this, player](bool playing) {
            if (playing && firstAddress(player->state()) == url)
                pending = false;
        });
        connect(player, &media::Player::pictureStarted, this, [this, player] {
            if (firstAddress(player->state()) == url)
                pictured = true;
        });
    }
    static OpenRecord* of(media::Player* player) {
        auto* record = player->findChild<OpenRecord*>(QStringLiteral("vexaro-open-record"),
                                                      Qt::FindDirectChildrenOnly);
        return record ? record : new OpenRecord(player);
    }
    static QString firstAddress(const media::PlayerState& s) {
        return s.playlist.medias.isEmpty()
                   ? QString()
                   : media::MediaItem::normalize(s.playlist.medias.first().address());
    }
    bool pendingFor(const QString& address) const {
        return pending && url == address && since.elapsed() < kPendingMs;
    }
    void opened(const QString& address) {
        url = address;
        pending = true;
        pictured = false;
        since.start();
    }

    QString url;
    bool pending = false;
    bool pictured = false;  // the engine has shown a picture of `url` since it was opened
    QElapsedTimer since;
};

// Already playing `address`, or about to: nothing to open.
bool playsAlready(media::Player* player, const QString& address) {
    const QString wanted = media::MediaItem::normalize(address);
    const media::PlayerState s = player->state();
    if (s.playing && OpenRecord::firstAddress(s) == wanted)
        return true;
    return OpenRecord::of(player)->pendingFor(wanted);
}

class BlackBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

ContentBloc* contentBlocOf(const QObject* widget) {
    BlocLocator* locator = BlocLocator::of(widget);
    return locator ? locator->find<ContentBloc>() : nullptr;
}

}  // namespace

void ChannelPlayer::setNextScreenFactory(NextScreenFactory factory) {
    nextScreens() = std::move(factory);
}

ChannelPlayer::ChannelPlayer(Params params, PlaybackServices services, QWidget* parent)
    : QWidget(parent), m_params(std::move(params)), m_services(std::move(services)) {
    m_services.fillDefaults();
    m_programMode = m_params.contentType == ContentsType::program;
    if (m_params.player) {
        m_player = m_params.player;
    } else {
        m_own = std::make_unique<media::Player>(m_services.playerConfiguration);
        m_player = m_own.get();
    }
    m_barPlayer = new MediaBarPlayer(m_player, this);
    connect(m_player, &media::Player::pictureStarted, this, [this] {
        if (m_params.onPicture && !m_playUrl.isEmpty() && m_player &&
            OpenRecord::firstAddress(m_player->state()) == media::MediaItem::normalize(m_playUrl))
            m_params.onPicture();
    });

    m_subtitles = m_services.storedSubtitles(QMargins(16, 0, 16, 24));

    setAutoFillBackground(false);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_black = new BlackBox(this);
    m_stack->addWidget(m_black);
    rebuild();
}

ChannelPlayer::~ChannelPlayer() {
    // The views and bars go before an own player does.
    delete m_view;
    m_view = nullptr;
    m_own.reset();
}

void ChannelPlayer::setParams(Params params) {
    // The player and the mode are the element's from its creation.
    params.player = m_params.player;
    params.contentType = m_params.contentType;
    m_params = std::move(params);
    rebuild();
}

void ChannelPlayer::rebuild() {
    watchPrograms();
    // The view (and with it the player's render surface) comes before the first open: an open
    // queued ahead of the surface's attachment would wait on it forever.
    if (m_params.autoPlay) {
        ensureView();
        m_stack->setCurrentWidget(m_view);
    } else {
        m_stack->setCurrentWidget(m_black);
    }
    init();
    const bool playing = m_params.active && m_params.autoPlay && !m_inBackground && !covered();
    if (m_player && !m_player->isDisposed()) {
        if (playing)
            m_player->play();
        else
            m_player->pause();
    }
    refreshBars();
}

QString ChannelPlayer::channelUrl(PlayerRepository* repository, const ChannelModel& channel) {
    if (AppConstants::IS_M3U)
        return channel.m3uUrl;
    return repository
               ? repository->getPlayUrl(QStringLiteral("live"), channel.id, channel.extension)
               : QString();
}

QString ChannelPlayer::programUrl(PlayerRepository* repository, const ChannelModel& channel,
                                  const QList<ProgramModelPtr>& programs,
                                  int selectedProgramIndex) {
    // A plain M3U list has no catch-up: the channel's own stream plays.
    if (AppConstants::IS_M3U)
        return channel.m3uUrl;
    if (selectedProgramIndex < 0 || selectedProgramIndex >= programs.size() ||
        !programs[selectedProgramIndex])
        return {};
    return repository ? repository->getProgramPlayUrl(channel.id, *programs[selectedProgramIndex])
                      : QString();
}

void ChannelPlayer::init() {
    m_playUrl.clear();
    if (!m_params.channel)
        return;
    if (m_programMode) {
        ContentBloc* bloc = contentBlocOf(this);
        if (!bloc)
            return;
        const ContentState& state = bloc->state();
        m_watchedProgramIndex = state.selectedProgramIndex;
        if (!state.programs && !AppConstants::IS_M3U)
            return;
        m_playUrl = programUrl(m_services.playerRepository, *m_params.channel,
                               state.programs.value_or(QList<ProgramModelPtr>{}),
                               state.selectedProgramIndex);
    } else {
        m_playUrl = channelUrl(m_services.playerRepository, *m_params.channel);
    }
    if (m_playUrl.isEmpty() || !m_player || m_player->isDisposed())
        return;
    // Covered by another page or with auto-play off the build only pauses: opening here would
    // take the provider's one connection for a stream nobody watches.
    if (!(m_params.active && m_params.autoPlay) || m_inBackground)
        return;
    // Under a screen pushed over the page (search from the bar) a build follows the selection
    // but opens nothing; the page opens what it shows once it is on top again.
    if (covered()) {
        m_openWhenUncovered =
            OpenRecord::firstAddress(m_player->state()) != media::MediaItem::normalize(m_playUrl);
        return;
    }
    m_openWhenUncovered = false;
    if (!std::exchange(m_reopen, false) && playsAlready(m_player, m_playUrl))
        return;
    const media::MediaItem item(m_playUrl,
                                {{QStringLiteral("http-user-agent"), AppConstants::USER_AGENT}});
    OpenRecord* record = OpenRecord::of(m_player);
    record->opened(media::MediaItem::normalize(m_playUrl));
    auto opened = m_player->open(item);
    m_player->setSubtitleTrack(media::Track::autoTrack());
    // A refused open ends the wait at once, so the bar's retry can open again.
    auto* watcher = new QFutureWatcher<media::MediaStatus>(record);
    connect(watcher, &QFutureWatcherBase::finished, record, [watcher, record] {
        if (!watcher->result().ok())
            record->pending = false;
        watcher->deleteLater();
    });
    watcher->setFuture(opened);
}

void ChannelPlayer::watchPrograms() {
    if (!m_programMode || m_watchedProgramIndex != -2)
        return;
    ContentBloc* bloc = contentBlocOf(this);
    if (!bloc)
        return;
    m_watchedProgramIndex = bloc->state().selectedProgramIndex;
    // A new selection (a skip here or on the catch-up screen) plays the new programme.
    bloc->listen(this, [this](const ContentState& state) {
        if (state.selectedProgramIndex != m_watchedProgramIndex)
            rebuild();
    });
}

void ChannelPlayer::onProgramSkip(bool next) {
    ContentBloc* bloc = contentBlocOf(this);
    if (!bloc)
        return;
    const QList<ProgramModelPtr> programs =
        bloc->state().programs.value_or(QList<ProgramModelPtr>{});
    int i = bloc->state().selectedProgramIndex;
    if (next) {
        if (i >= programs.size() - 1)
            return;
        ++i;
    } else {
        if (i < 1)
            return;
        --i;
    }
    if (i < 0 || i >= programs.size() || !programs[i])
        return;
    if (!programs[i]->hasArchive) {
        m_services.toast(this, QString::fromLatin1(kToastNoArchive));
        return;
    }
    bloc->selectProgram(i);
}

void ChannelPlayer::retry() {
    // A stream that ended or broke off is not playing any more, so the build opens it again; an
    // open still waiting for its first picture counts as failed.
    if (m_player && !m_player->isDisposed())
        OpenRecord::of(m_player)->pending = false;
    rebuild();
}

bool ChannelPlayer::retryFailed() {
    ChannelPlayerControlBar* bar = controlBar();
    return bar && bar->retryIfFailed();
}

void ChannelPlayer::leave() {
    // A second press before the host has closed the page finds the player disposed already.
    if (m_params.disposeOnExit && m_player && !m_player->isDisposed())
        m_player->dispose();
    if (!m_firstBack)
        return;
    m_firstBack = false;
    if (m_params.onBack)
        m_params.onBack();
}

ControlBarCallbacks ChannelPlayer::callbacks() {
    QPointer<ChannelPlayer> self(this);
    ControlBarCallbacks c;
    c.onBack = [self] {
        if (self)
            self->leave();
    };
    c.onSkip = [self](bool next) {
        if (!self)
            return;
        if (self->m_programMode)
            self->onProgramSkip(next);
        else if (self->m_params.onSkip)
            self->m_params.onSkip(next);
    };
    c.onRefresh = [self] {
        // The retry hands the bars new callbacks, this one among them: nothing of it is used after.
        const QPointer<ChannelPlayer> player = self;
        if (!player)
            return;
        const std::function<void()> hostRefresh = player->m_params.onRefresh;
        player->retry();
        if (player && hostRefresh)
            hostRefresh();
    };
    c.onRetry = [self] {
        const QPointer<ChannelPlayer> player = self;
        if (!player)
            return;
        const std::function<void()> hostRefresh = player->m_params.onRefresh;
        player->m_reopen = true;
        player->retry();
        if (player && hostRefresh)
            hostRefresh();
    };
    c.onPictureMode = [self](bool pip) {
        if (self && self->m_params.onPictureMode)
            self->m_params.onPictureMode(pip);
    };
    return c;
}

QWidget* ChannelPlayer::makeBar(QWidget* parent) {
    QPointer<ChannelPlayer> self(this);
    auto onNextScreen = [self](int index, std::function<void()> onReturn) -> bool {
        if (!self || !nextScreens())
            return false;
        QWidget* w = self;
        while (w && !qobject_cast<kit::Screen*>(w))
            w = w->parentWidget();
        auto* screen = qobject_cast<kit::Screen*>(w);
        if (!screen || !screen->routeStack())
            return false;
        kit::Screen* next = nextScreens()(index);
        if (!next)
            return false;
        QCoro::connect(
            screen->push(next), self.data(),
            [onReturn = std::move(onReturn)](const std::optional<QVariant>&) { onReturn(); });
        return true;
    };
    auto* bar =
        new ChannelPlayerControlBar(m_barPlayer, m_params.contentType, m_params.channel,
                                    callbacks(), onNextScreen, m_services.barServices, parent);
    m_bars.append(bar);
    return bar;
}

void ChannelPlayer::refreshBars() {
    for (const QPointer<ChannelPlayerControlBar>& bar : std::as_const(m_bars)) {
        if (!bar)
            continue;
        bar->setCallbacks(callbacks());
        if (bar->channel() != m_params.channel)
            bar->setChannel(m_params.channel);
    }
}

void ChannelPlayer::ensureView() {
    if (m_view)
        return;
    VideoViewOptions options;
    options.fill = Qt::black;
    options.keepAwake = true;
    options.pauseInBackground = true;
    options.subtitles = m_subtitles;
    options.controlsTheme = PlayerRepository::setPlayerTheme();
    QPointer<ChannelPlayer> self(this);
    options.controlsBuilder = [self](VideoView& view) -> QWidget* {
        return self ? self->makeBar(&view) : nullptr;
    };
    const std::shared_ptr<VideoController> controller = VideoController::forPlayer(m_player);
    // A channel rests while the window is away, as a movie does, and one that cannot be opened
    // is not tried again meanwhile; back in front a live channel is opened afresh (what the
    // pause kept is behind live by then), a paused programme goes on where it stopped and a
    // failed one is tried again. Only the element on screen acts: the pane and the full window
    // share the player.
    connect(controller.get(), &VideoController::wentToBackground, this, [this] {
        m_inBackground = true;
        m_pausedPlaying = false;
        // A stream still on its way would start playing unseen (the view pauses a playing one).
        if (isVisible() && m_player && !m_player->isDisposed() && !m_player->state().playing)
            m_player->pause();
    });
    connect(controller.get(), &VideoController::pausedForBackground, this,
            [this] { m_pausedPlaying = true; });
    connect(controller.get(), &VideoController::backFromBackground, this, [this] {
        const bool pausedPlaying = std::exchange(m_pausedPlaying, false);
        if (!std::exchange(m_inBackground, false) || !isVisible() || !m_player ||
            m_player->isDisposed())
            return;
        if (m_programMode && pausedPlaying) {
            if (m_params.active && m_params.autoPlay)
                m_player->play();
            return;
        }
        m_reopen = true;
        OpenRecord::of(m_player)->pending = false;
        rebuild();
    });
    m_view = m_services.makeVideoView(controller, options, this);
    m_stack->addWidget(m_view);
    updateSmall();
}

ChannelPlayerControlBar* ChannelPlayer::controlBar() const {
    for (const QPointer<ChannelPlayerControlBar>& bar : m_bars)
        if (bar && m_view && m_view->isAncestorOf(bar))
            return bar;
    return nullptr;
}

void ChannelPlayer::updateSmall() {
    if (!m_view || !window())
        return;
    // A click on the pane belongs to the screen around it (it opens the full-window player).
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents, width() < window()->width() / 2.0);
}

void ChannelPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateSmall();
}

void ChannelPlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateSmall();
    // Uncovered (the screen over the page was left) after the selection moved underneath.
    if (m_openWhenUncovered && !covered())
        rebuild();
    // Made before it stood under the window's state holders: the first build found no programmes.
    if (m_programMode && m_watchedProgramIndex == -2)
        rebuild();
}

bool ChannelPlayer::covered() const {
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        const auto* screen = qobject_cast<const kit::Screen*>(w);
        const kit::RouteStack* stack = screen ? screen->routeStack() : nullptr;
        if (stack && stack->top() != screen)
            return true;
    }
    return false;
}

bool ChannelPlayer::showsPicture() const {
    if (m_playUrl.isEmpty() || !m_player || m_player->isDisposed())
        return false;
    const QString wanted = media::MediaItem::normalize(m_playUrl);
    const OpenRecord* record = m_player->findChild<OpenRecord*>(
        QStringLiteral("vexaro-open-record"), Qt::FindDirectChildrenOnly);
    return record && record->pictured && record->url == wanted &&
           OpenRecord::firstAddress(m_player->state()) == wanted;
}

bool ChannelPlayer::showsBlackBox() const { return m_stack->currentWidget() == m_black; }

ChannelPlayerPage::ChannelPlayerPage(ChannelPlayer::Params params, PlaybackServices services,
                                     QWidget* parent)
    : kit::Screen(parent) {
    if (!params.onBack) {
        QPointer<ChannelPlayerPage> self(this);
        params.onBack = [self] {
            if (self)
                self->leave();
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new ChannelPlayer(std::move(params), std::move(services), this);
    layout->addWidget(m_player);
}

}  // namespace vexaro
