#include "views/widgets/player/control_bar.h"

#include "repositories/util/util_repository.h"
#include "shared/widgets/small_views.h"
#include "views/widgets/player/bar_panels.h"
#include "views/widgets/player_status/nosignal_widget.h"
#include "views/widgets/video/video_view.h"

#include <QVBoxLayout>

namespace vexaro {

namespace {

// Less than half the window's width: only the overlay shows.
bool smallIn(const QWidget* bar) { return bar->width() < bar->window()->width() / 2.0; }

}  // namespace

ControlBar::ControlBar(BarPlayer* player, ContentsType contentType, ControlBarServices services,
                       QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_player(player),
      m_contentType(contentType) {
    m_services.fillDefaults(this);
    // Playback controls and the seek bar run left to right in every language, as the tape does.
    setLayoutDirection(Qt::LeftToRight);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

ControlBar::~ControlBar() {
    // The parts report to the bar's slots, which must not run while QWidget takes the children
    // down (a child's end sends the bar a leave, which the pointer would answer).
    delete m_pointer;
    delete m_choices;
}

void ControlBar::initState(BarTopPanel* top, QWidget* bottom) {
    if (m_player)
        m_machine.attach(m_player->key());

    // The overlay lies under the controls.
    m_loading = new LoadingWidget(80, this);
    m_noSignal = new NosignalWidget(this);
    m_loading->hide();
    m_noSignal->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_loading), static_cast<QWidget*>(m_noSignal)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_controls = new QWidget(this);
    m_controls->setMouseTracking(true);
    m_middle = new BarMiddlePanel(m_player, this);
    auto* column = new QVBoxLayout(m_controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(m_middle, 1);
    column->addWidget(bottom);
    m_controls->hide();
    connect(top, &BarTopPanel::backClicked, this, &ControlBar::goBack);
    connect(m_middle, &BarMiddlePanel::volumeChanged, this, &ControlBar::rebuild);
    connect(m_middle, &BarMiddlePanel::pictureInPictureClicked, this,
            [this] { m_choices->setPictureMode(true); });

    auto* pipOut = BarButton::image(QStringLiteral("pip_out.png"), 40, this);
    pipOut->setObjectName(QStringLiteral("pipOutButton"));
    connect(pipOut, &QAbstractButton::clicked, this, [this] { m_choices->setPictureMode(false); });
    m_pipOut = pipOut;
    m_pipOut->hide();

    // Made after the controls, so the drawer lies over them.
    m_choices = new BarChoices(this, m_player, m_services);
    connect(m_choices, &BarChoices::changed, this, &ControlBar::rebuild);
    connect(m_choices, &BarChoices::pictureModeChanged, this, [this](bool pip) {
        if (const auto pictureMode = m_callbacks.onPictureMode)
            pictureMode(pip);
    });
    m_pointer = new BarPointer(this,
                               {[this] { return m_choices->isPip(); }, [this] { return m_isSmall; },
                                [this](const QWidget* w) { return m_choices->ownsWidget(w); }},
                               m_services.delay);
    connect(m_pointer, &BarPointer::showControlsChanged, this, &ControlBar::rebuild);

    new kit::KeyListener(this, [this](const kit::KeyPress& press) { handleKeyboard(press); });
    // A bar counts as on screen for as long as it exists: one under the full-screen page still
    // counts, as its host's view stays underneath.
    if (m_player) {
        connect(m_player, &BarPlayer::completedChanged, this, [this](bool completed) {
            if (completed)
                onCompleted();
        });
        connect(m_player, &BarPlayer::bufferingChanged, this, [this](bool buffering) {
            // A resting bar keeps its status: a spinner set now would outlive the rest.
            if (buffering && !m_machine.stopped()) {
                m_machine.bufferingStarted();
                rebuild();
            }
        });
    }

    QPointer<ControlBar> self(this);
    m_services.startTicks(this, [self] {
        if (self)
            self->tick();
    });
    rebuild();
}

PlayerStatusMachine::Overlay ControlBar::overlay() const {
    const media::Microseconds duration =
        m_player ? m_player->state().duration : media::Microseconds{0};
    return PlayerStatusMachine::overlayFor(m_machine.status(), duration);
}

void ControlBar::tick() {
    if (m_player) {
        const media::PlayerState state = m_player->state();
        // A copy: the host may hand the bar new callbacks while its retry runs.
        if (m_machine.tick({state.playing, state.buffering, state.duration}) &&
            m_callbacks.onRefresh) {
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
    if (m_middle)
        m_middle->refresh();
    applyVisibility();
}

void ControlBar::applyVisibility() {
    if (!m_controls)
        return;
    m_isSmall = smallIn(this);
    const bool pip = m_choices->isPip();
    const bool shown = m_pointer->showControls();
    const auto shownOverlay = pip ? PlayerStatusMachine::Overlay::none : overlay();
    m_loading->setVisible(shownOverlay == PlayerStatusMachine::Overlay::loading);
    m_noSignal->setVisible(shownOverlay == PlayerStatusMachine::Overlay::noSignal);
    m_controls->setVisible(!m_isSmall && !pip && shown);
    m_pipOut->setVisible(pip && shown);
    if (pip && shown)
        m_pipOut->raise();
    m_choices->raiseOpenDrawer();
}

void ControlBar::resizeEvent(QResizeEvent*) {
    if (!m_controls)
        return;
    const QRect r = rect();
    m_loading->setGeometry(r);
    m_noSignal->setGeometry(r);
    m_controls->setGeometry(r);
    m_pipOut->move(2, 2);
    m_choices->layout(r);
    if (smallIn(this) != m_isSmall)
        applyVisibility();
}

void ControlBar::showEvent(QShowEvent*) {
    // Shown means placed: the bar stands in its video view by now.
    if (!m_watchesBackground) {
        if (const VideoView* view = VideoView::of(this)) {
            m_watchesBackground = true;
            connect(view->controller().get(), &VideoController::wentToBackground, this,
                    &ControlBar::onBackground);
            connect(view->controller().get(), &VideoController::pausedForBackground, this,
                    &ControlBar::onBackgroundPause);
            connect(view->controller().get(), &VideoController::backFromBackground, this,
                    &ControlBar::onForeground);
        }
    }
    if (!m_focusAsked) {
        m_focusAsked = true;
        setFocus(Qt::OtherFocusReason);
    }
    if (m_controls && smallIn(this) != m_isSmall)
        applyVisibility();
}

// ----- keys, skipping and leaving --------------------------------------------------------------

void ControlBar::handleKeyboard(const kit::KeyPress& press) {
    switch (press.usage) {
    case kit::hid::kEscape:
        if (!m_choices->isPip())
            goBack();
        break;
    case kit::hid::kSpace: playOrPause(); break;
    case kit::hid::kEnter: retryIfFailed(); break;
    case kit::hid::kRight:
        if (m_player)
            m_player->seekForward();
        break;
    case kit::hid::kLeft:
        if (m_player)
            m_player->seekPreview();
        break;
    case kit::hid::kUp: m_middle->volumUp(); break;
    case kit::hid::kDown: m_middle->volumDown(); break;
    default: break;
    }
}

bool ControlBar::retryIfFailed() {
    if (m_choices->isPip() || overlay() != PlayerStatusMachine::Overlay::noSignal)
        return false;
    retryAfterError();
    return true;
}

void ControlBar::retryAfterError() {
    m_machine.skipped();
    // A copy: the host may hand the bar new callbacks while it opens the stream.
    const std::function<void()> retry =
        m_callbacks.onRetry ? m_callbacks.onRetry : m_callbacks.onRefresh;
    QPointer<ControlBar> self(this);
    if (retry)
        retry();
    if (self)
        rebuild();
}

void ControlBar::onSkip(bool next) {
    auto run = [self = QPointer<ControlBar>(this), next] {
        if (!self)
            return;
        self->m_machine.skipped();
        // Copies throughout: the host's step hands the bar new callbacks.
        if (const auto skip = self->m_callbacks.onSkip)
            skip(next);
        if (self)
            self->rebuild();
    };
    const std::optional<SkipTarget> target =
        m_callbacks.skipTarget ? m_callbacks.skipTarget(next) : std::optional<SkipTarget>{};
    // Stepping onto an adult item needs the PIN, as opening it from a list does.
    if (target &&
        (UtilRepository::isAdult(target->title) || UtilRepository::isAdult(target->categoryName))) {
        m_services.askPin(this, run);
        return;
    }
    run();
}

void ControlBar::goBack() {
    if (m_services.insideFullScreen(this)) {
        m_services.leaveFullScreen(this);
        return;
    }
    if (!asksBeforeLeaving()) {
        goBackAction();
        return;
    }
    m_services.confirmStop(this, [self = QPointer<ControlBar>(this)] {
        if (self)
            self->goBackAction();
    });
}

void ControlBar::goBackAction() {
    m_choices->resetForLeaving();
    PlayerStatusMachine::resetCounters();
    if (const auto back = m_callbacks.onBack)
        back();
}

}  // namespace vexaro
