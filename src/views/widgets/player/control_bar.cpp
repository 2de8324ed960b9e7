#include "views/widgets/player/control_bar.h"

#include "shared/widgets/small_views.h"
#include "views/widgets/player/playback_drawer.h"
#include "views/widgets/player_status/nosignal_widget.h"
#include "views/widgets/video/video_view.h"

#include <QApplication>
#include <QVBoxLayout>

// The bar's life: building its layers, the player listeners, the one-second tick and redrawing.

namespace vexaro {

ControlBar::ControlBar(BarPlayer* player, ContentsType contentType, ControlBarServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_player(player), m_contentType(contentType) {
    m_services.fillDefaults(this);
    // Playback controls and the seek bar run left to right in every language, as the tape does.
    setLayoutDirection(Qt::LeftToRight);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    qApp->installEventFilter(this);
}

ControlBar::~ControlBar() = default;

void ControlBar::initState() {
    if (m_player)
        m_machine.attach(m_player->key());

    const int corner = m_services.picturePosition();
    m_pipSize = m_services.pictureSize();
    switch (corner) {
    case 1: m_pipAlignment = PlayerWindow::topRight; break;
    case 2: m_pipAlignment = PlayerWindow::topLeft; break;
    case 3: m_pipAlignment = PlayerWindow::bottomLeft; break;
    default: m_pipAlignment = PlayerWindow::bottomRight; break;
    }

    // The overlay lies under the controls.
    m_loading = new LoadingWidget(80, this);
    m_noSignal = new NosignalWidget(this);
    m_loading->hide();
    m_noSignal->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_loading), static_cast<QWidget*>(m_noSignal)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_controls = new QWidget(this);
    m_controls->setMouseTracking(true);
    auto* column = new QVBoxLayout(m_controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(topBar());
    column->addWidget(middleBar(), 1);
    column->addWidget(bottomBar());
    m_controls->hide();

    auto* pipOut = BarButton::image(QStringLiteral("pip_out.png"), 40, this);
    pipOut->setObjectName(QStringLiteral("pipOutButton"));
    connect(pipOut, &QAbstractButton::clicked, this, [this] { setPictureMode(false); });
    m_pipOut = pipOut;
    m_pipOut->hide();

    m_drawerBarrier = new QWidget(this);
    m_drawerBarrier->installEventFilter(this);
    m_drawerBarrier->hide();
    m_drawer = new PlaybackDrawer(this);
    m_drawer->hide();
    connect(m_drawer, &PlaybackDrawer::speedChosen, this, &ControlBar::chooseSpeed);
    connect(m_drawer, &PlaybackDrawer::cornerChosen, this, &ControlBar::chooseCorner);
    connect(m_drawer, &PlaybackDrawer::sizeChanged, this, &ControlBar::chooseSize);
    connect(m_drawer, &PlaybackDrawer::aspectChosen, this, &ControlBar::chooseAspect);

    m_keys = new kit::KeyListener(this, [this](const kit::KeyPress& press) { handleKeyboard(press); });
    addListeners();

    QPointer<ControlBar> self(this);
    m_services.startTicks(this, [self] {
        if (self)
            self->tick();
    });
    rebuild();
}

void ControlBar::addListeners() {
    if (!m_player)
        return;
    connect(m_player, &BarPlayer::completedChanged, this, [this](bool completed) {
        if (completed && onScreen())
            onCompleted();
    });
    connect(m_player, &BarPlayer::bufferingChanged, this, [this](bool buffering) {
        // A resting bar keeps its status: a spinner set now would outlive the rest.
        if (buffering && onScreen() && !m_machine.stopped()) {
            m_machine.bufferingStarted();
            rebuild();
        }
    });
}

// A bar is on screen for as long as it exists: one under the full-screen page still counts, as
// its host's view stays underneath.
bool ControlBar::onScreen() const { return true; }

PlayerStatusMachine::Overlay ControlBar::overlay() const {
    const media::Microseconds duration = m_player ? m_player->state().duration : media::Microseconds{0};
    return PlayerStatusMachine::overlayFor(m_machine.status(), duration);
}

void ControlBar::tick() {
    if (m_player) {
        const media::PlayerState state = m_player->state();
        // A copy: the host may hand the bar new callbacks while its retry runs.
        if (m_machine.tick({state.playing, state.buffering, state.duration}) && m_callbacks.onRefresh) {
            const std::function<void()> refresh = m_callbacks.onRefresh;
            refresh();
        }
    }
    rebuild();
    afterTick();
}

void ControlBar::restartMachine() {
    PlayerStatusMachine::Sample sample;
    if (m_player) {
        const media::PlayerState state = m_player->state();
        sample = {state.playing, state.buffering, state.duration};
    }
    m_machine.restart(sample);
}

void ControlBar::rebuild() {
    ++m_rebuilds;
    refreshParts();
    applyVisibility();
    emit rebuilt();
}

void ControlBar::applyVisibility() {
    if (!m_controls)
        return;
    m_isSmall = width() < window()->width() / 2.0;
    const auto shownOverlay = m_isPip ? PlayerStatusMachine::Overlay::none : overlay();
    m_loading->setVisible(shownOverlay == PlayerStatusMachine::Overlay::loading);
    m_noSignal->setVisible(shownOverlay == PlayerStatusMachine::Overlay::noSignal);
    m_controls->setVisible(!m_isSmall && !m_isPip && m_showControls);
    m_pipOut->setVisible(m_isPip && m_showControls);
    if (m_isPip && m_showControls)
        m_pipOut->raise();
    if (!m_drawer->isHidden()) {
        m_drawerBarrier->raise();
        m_drawer->raise();
    }
}

void ControlBar::layoutLayers() {
    const QRect r = rect();
    m_loading->setGeometry(r);
    m_noSignal->setGeometry(r);
    m_controls->setGeometry(r);
    m_pipOut->move(2, 2);
    m_drawerBarrier->setGeometry(r);
    m_drawer->move(r.right() + 1 - m_drawer->width(), qMax(0, (r.height() - m_drawer->height()) / 2));
}

void ControlBar::resizeEvent(QResizeEvent*) {
    if (!m_controls)
        return;
    const bool small = width() < window()->width() / 2.0;
    layoutLayers();
    if (small != m_isSmall) {
        m_isSmall = small;
        applyVisibility();
    }
}

void ControlBar::watchBackgroundPause() {
    // Shown means placed: the bar stands in its video view by now.
    if (m_watchesBackground)
        return;
    const VideoView* view = VideoView::of(this);
    if (!view)
        return;
    m_watchesBackground = true;
    connect(view->controller().get(), &VideoController::pausedForBackground, this, &ControlBar::onBackgroundPause);
}

void ControlBar::showEvent(QShowEvent*) {
    watchBackgroundPause();
    if (!m_focusAsked) {
        m_focusAsked = true;
        setFocus(Qt::OtherFocusReason);
    }
    if (m_controls) {
        const bool small = width() < window()->width() / 2.0;
        if (small != m_isSmall) {
            m_isSmall = small;
            applyVisibility();
        }
    }
}

}  // namespace vexaro
