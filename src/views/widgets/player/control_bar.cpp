#include "views/widgets/player/control_bar.h"

#include "shared/theme/texts.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/small_views.h"
#include "shared/widgets/window_shell.h"
#include "views/widgets/player/playback_drawer.h"
#include "views/widgets/player_status/nosignal_widget.h"
#include "views/widgets/video/video_view.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr char16_t kVolumeUp = 0xe050;
constexpr char16_t kVolumeDown = 0xe04d;

ContentBloc* contentBloc(const QWidget* bar) {
    BlocLocator* locator = BlocLocator::of(bar);
    return locator ? locator->find<ContentBloc>() : nullptr;
}

}  // namespace

// ----- services ---------------------------------------------------------------------------

void ControlBarServices::fillDefaults(QWidget* bar) {
    if (!startTicks) {
        startTicks = [](QObject* owner, std::function<void()> tick) {
            auto* timer = new QTimer(owner);
            timer->setInterval(ControlBar::kTickMs);
            QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
            timer->start();
        };
    }
    if (!delay) {
        delay = [](QObject* owner, int ms, std::function<void()> action) {
            QTimer::singleShot(ms, owner, std::move(action));
        };
    }
    if (!nowSeconds)
        nowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
    if (!confirmStop) {
        confirmStop = [](QWidget* context, std::function<void()> onYes) {
            const AppLocalizations* texts = AppLocalizations::of(context);
            if (!texts)
                return;
            UtilRepository::showYesNoAlertDialog(context, std::move(onYes), texts->playback_description(),
                                                 texts->stop_playback(), 250);
        };
    }
    if (!askPin) {
        // Without the utility repository there is no PIN to check against: the item stays closed.
        askPin = [](QWidget* context, std::function<void()> onSuccess) {
            if (UtilRepository* util = UtilRepository::instance())
                util->showLockAlert(context, std::move(onSuccess));
        };
    }
    if (!pickTrack)
        pickTrack = showTrackPicker;
    if (!watched) {
        watched = [bar](ContentsType type, QString id) {
            if (ContentBloc* bloc = contentBloc(bar))
                bloc->watched(type, std::move(id));
        };
    }
    if (!episodWatched) {
        episodWatched = [bar](QString id) {
            BlocLocator* locator = BlocLocator::of(bar);
            if (EpisodsBloc* bloc = locator ? locator->find<EpisodsBloc>() : nullptr)
                bloc->watched(locator, std::move(id));
        };
    }
    if (!removeFromContinueMovies) {
        removeFromContinueMovies = [bar](QString id) {
            if (ContentBloc* bloc = contentBloc(bar))
                bloc->removeFromContinueMovies(std::move(id));
        };
    }
    if (!liked) {
        liked = [bar](ContentsType type, QString id, bool on) {
            if (ContentBloc* bloc = contentBloc(bar))
                bloc->liked(type, std::move(id), on);
        };
    }
    if (!isFavorite) {
        StorageRepository* s = storage;
        isFavorite = [s](ContentsType type, QString id) { return s && s->getFavoriteContents(type).contains(id); };
    }
    if (!programSelection) {
        programSelection = [bar] {
            ProgramSelection selection;
            if (ContentBloc* bloc = contentBloc(bar)) {
                selection.programs = bloc->state().programs.value_or(QList<ProgramModelPtr>{});
                selection.selectedProgramIndex = bloc->state().selectedProgramIndex;
            }
            return selection;
        };
    }
    if (!programTime) {
        programTime = [](const QString& epochSeconds) {
            if (UtilRepository* util = UtilRepository::instance())
                return util->getProgramTime(epochSeconds);
            bool ok = false;
            const qint64 s = epochSeconds.toLongLong(&ok);
            return ok ? QDateTime::fromSecsSinceEpoch(s).toString(QStringLiteral("HH:mm")) : QString();
        };
    }
    if (!picturePosition) {
        PlayerRepository* p = playerRepository;
        picturePosition = [p] { return p ? p->getPicturePostion() : 0; };
    }
    if (!pictureSize) {
        PlayerRepository* p = playerRepository;
        pictureSize = [p] { return p ? p->getPictureSize() : 400.0; };
    }
    if (!saveCoreData) {
        StorageRepository* s = storage;
        saveCoreData = [s](const QString& key, const QString& value) {
            if (s)
                s->saveCoreData(key, value);
        };
    }
    if (!window)
        window = std::make_shared<ShellPlayerWindow>();
    if (!insideFullScreen) {
        insideFullScreen = [](const QWidget* w) {
            const VideoView* view = VideoView::of(w);
            return view && view->isFullScreen();
        };
    }
    if (!leaveFullScreen) {
        leaveFullScreen = [](QWidget* w) {
            if (VideoView* view = VideoView::of(w))
                view->exitFullScreen();
        };
    }
}

void setWhiteText(QWidget* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    label->setPalette(palette);
}

// ----- picture buttons --------------------------------------------------------------------

BarButton::BarButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

BarButton* BarButton::image(const QString& asset, int height, QWidget* parent, int width) {
    auto* b = new BarButton(parent);
    b->m_asset = asset;
    const QPixmap picture = Assets::pixmap(asset);
    int w = width;
    if (w <= 0)
        w = picture.isNull() || picture.height() == 0 ? height
                                                      : qRound(height * double(picture.width()) / picture.height());
    b->m_size = QSize(w, height);
    b->setFixedSize(b->m_size);
    return b;
}

BarButton* BarButton::glyph(char16_t glyph, int size, QWidget* parent, QColor color) {
    auto* b = new BarButton(parent);
    b->m_glyph = glyph;
    b->m_color = color;
    b->m_size = QSize(size, size);
    b->setFixedSize(b->m_size);
    return b;
}

void BarButton::setAsset(const QString& asset) {
    if (m_asset == asset)
        return;
    m_asset = asset;
    update();
}

void BarButton::setGlyph(char16_t glyph, QColor color) {
    if (m_glyph == glyph && m_color == color)
        return;
    m_glyph = glyph;
    m_color = color;
    update();
}

void BarButton::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void BarButton::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

void BarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_hover)
        p.setOpacity(0.75);
    if (m_glyph) {
        Assets::drawMaterialIcon(p, rect(), m_glyph, m_size.height(), m_color);
        return;
    }
    const QPixmap picture = Assets::silhouette(m_asset, width(), Qt::white, devicePixelRatioF());
    if (picture.isNull())
        return;
    QSizeF shown = picture.deviceIndependentSize();
    shown.scale(size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), shown);
    target.moveCenter(QRectF(rect()).center());
    p.drawPixmap(target, picture, QRectF(picture.rect()));
}

// ----- the bar ----------------------------------------------------------------------------

ControlBar::ControlBar(BarPlayer* player, ContentsType contentType, ControlBarServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_player(player), m_contentType(contentType) {
    m_services.fillDefaults(this);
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

void ControlBar::showEvent(QShowEvent*) {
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

// ----- showing and hiding ------------------------------------------------------------------

void ControlBar::onHover() {
    if (m_showControls)
        return;
    m_showControls = true;
    rebuild();
    QPointer<ControlBar> self(this);
    m_services.delay(this, kHideMs, [self] {
        if (self && self->m_showControls && self->onScreen())
            self->hideControls();
    });
}

void ControlBar::hideControls() {
    if (!m_showControls)
        return;
    m_showControls = false;
    rebuild();
}

void ControlBar::leaveEvent(QEvent*) { hideControls(); }

bool ControlBar::eventFilter(QObject* watched, QEvent* event) {
    if (!m_drawer)
        return false;
    if (watched == m_drawerBarrier && event->type() == QEvent::MouseButtonPress) {
        closeDrawer();
        return true;
    }
    // The pointer over any part of the bar, buttons included, counts as hovering the bar.
    if (event->type() == QEvent::MouseMove && watched != this) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w != m_drawerBarrier && isAncestorOf(w) && !m_drawer->isAncestorOf(w) && w != m_drawer)
            onHover();
    }
    return false;
}

void ControlBar::mouseMoveEvent(QMouseEvent* event) {
    onHover();
    if (m_isPip && m_dragging)
        WindowShell::dragMove(this, m_pressGlobal, m_windowAtPress, event->globalPosition().toPoint());
}

void ControlBar::mousePressEvent(QMouseEvent* event) {
    if (m_isPip) {
        onHover();
        if (event->button() == Qt::LeftButton && !WindowShell::startMove(this)) {
            m_dragging = true;
            m_pressGlobal = event->globalPosition().toPoint();
            m_windowAtPress = window()->pos();
        }
        return;
    }
    if (!m_isSmall)
        onHover();
}

void ControlBar::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

// ----- keys and steps ------------------------------------------------------------------------

void ControlBar::handleKeyboard(const kit::KeyPress& press) {
    switch (press.usage) {
    case kit::hid::kEscape:
        if (!m_isPip)
            goBack();
        break;
    case kit::hid::kSpace:
        if (spaceToggles())
            playOrPause();
        break;
    case kit::hid::kRight: seekForward(); break;
    case kit::hid::kLeft: seekPreview(); break;
    case kit::hid::kUp: volumUp(); break;
    case kit::hid::kDown: volumDown(); break;
    default: break;
    }
}

void ControlBar::volumUp() {
    if (!m_player || m_player->state().volume >= kMaxVolume)
        return;
    m_player->setVolume(m_player->state().volume + PlayerRepository::kVolumeStep);
    rebuild();
}

void ControlBar::volumDown() {
    if (!m_player || m_player->state().volume <= 0)
        return;
    m_player->setVolume(m_player->state().volume - PlayerRepository::kVolumeStep);
    rebuild();
}

void ControlBar::seekForward() {
    if (!m_player)
        return;
    const media::PlayerState s = m_player->state();
    m_player->seek(PlayerRepository::seekForwardTarget(s.position, s.duration));
}

void ControlBar::seekPreview() {
    if (m_player)
        m_player->seek(PlayerRepository::seekPreviewTarget(m_player->state().position));
}

void ControlBar::setVolumeFraction(double fraction) {
    if (!m_player)
        return;
    m_player->setVolume(std::clamp(fraction, 0.0, 1.0) * kMaxVolume);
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
    if (target && (UtilRepository::isAdult(target->title) || UtilRepository::isAdult(target->categoryName))) {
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
    if (m_aspectIndex == 1)
        m_services.window->setSizeCentered(this, PlayerWindow::kNormalSize);
    if (m_player)
        m_player->setRate(1);
    PlayerStatusMachine::resetCounters();
    if (const auto back = m_callbacks.onBack)
        back();
}

void ControlBar::setSubtitle() {
    if (!m_player)
        return;
    const media::PlayerState s = m_player->state();
    m_services.pickTrack(this, TrackKind::subtitle, s.tracks.subtitle, s.track.subtitle,
                         [self = QPointer<ControlBar>(this)](const media::Track& track) {
                             if (!self || !self->m_player)
                                 return;
                             self->m_player->setSubtitleTrack(track);
                             self->rebuild();
                         });
}

void ControlBar::setAutioTrack() {
    if (!m_player)
        return;
    const media::PlayerState s = m_player->state();
    m_services.pickTrack(this, TrackKind::audio, s.tracks.audio, s.track.audio,
                         [self = QPointer<ControlBar>(this)](const media::Track& track) {
                             if (self && self->m_player)
                                 self->m_player->setAudioTrack(track);
                         });
}

// ----- shared parts -----------------------------------------------------------------------------

namespace {

class DimBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }
};

}  // namespace

QWidget* ControlBar::makeTopBar(QLabel** titleOut) {
    auto* bar = new DimBar(this);
    bar->setFixedHeight(60);
    bar->setMouseTracking(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 0, 20, 0);
    auto* back = new BackBtn(QStringLiteral("Back"), bar);
    connect(back, &QAbstractButton::clicked, this, &ControlBar::goBack);
    row->addWidget(back);
    auto* title = new QLabel(bar);
    title->setAlignment(Qt::AlignCenter);
    AppFonts::textDarkTheme().titleLarge.withColor(Qt::white).applyTo(*title);
    row->addWidget(title, 1);
    row->addWidget(new TimeCounter(false, bar));
    if (titleOut)
        *titleOut = title;
    return bar;
}

QWidget* ControlBar::makeMiddleBar() {
    auto* middle = new QWidget(this);
    middle->setMouseTracking(true);
    auto* row = new QHBoxLayout(middle);
    row->setContentsMargins(10, 10, 20, 10);

    auto* left = new QWidget(middle);
    left->setFixedWidth(100);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    auto* up = BarButton::glyph(kVolumeUp, 40, left);
    connect(up, &QAbstractButton::clicked, this, &ControlBar::volumUp);
    m_volumeSlider = new QSlider(Qt::Vertical, left);
    m_volumeSlider->setRange(0, 1000);
    m_volumeSlider->setFixedHeight(160);
    m_volumeSlider->setFocusPolicy(Qt::NoFocus);
    connect(m_volumeSlider, &QSlider::sliderMoved, this, [this](int v) { setVolumeFraction(v / 1000.0); });
    auto* down = BarButton::glyph(kVolumeDown, 40, left);
    connect(down, &QAbstractButton::clicked, this, &ControlBar::volumDown);
    column->addWidget(up, 0, Qt::AlignHCenter);
    column->addWidget(m_volumeSlider, 0, Qt::AlignHCenter);
    column->addWidget(down, 0, Qt::AlignHCenter);

    auto* pip = BarButton::image(QStringLiteral("pip_in.png"), 40, middle, 40);
    pip->setObjectName(QStringLiteral("pipButton"));
    connect(pip, &QAbstractButton::clicked, this, [this] { setPictureMode(true); });

    row->addWidget(left, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(pip, 0, Qt::AlignBottom);
    return middle;
}

void ControlBar::refreshVolume() {
    if (!m_volumeSlider || !m_player || m_volumeSlider->isSliderDown())
        return;
    const QSignalBlocker block(m_volumeSlider);
    m_volumeSlider->setValue(qRound(std::clamp(m_player->state().volume / kMaxVolume, 0.0, 1.0) * 1000));
}

// ----- drawer, picture-in-picture, aspect -----------------------------------------------------

void ControlBar::openDrawer() {
    m_drawer->setValues(m_rate, m_pipAlignment, m_pipSize, m_aspectIndex);
    m_drawerBarrier->show();
    m_drawer->show();
    m_drawerBarrier->raise();
    m_drawer->raise();
}

void ControlBar::closeDrawer() {
    m_drawer->hide();
    m_drawerBarrier->hide();
}

bool ControlBar::drawerOpen() const { return m_drawer && !m_drawer->isHidden(); }

void ControlBar::chooseSpeed(double rate) {
    if (rate != m_rate) {
        if (m_player)
            m_player->setRate(rate);
        m_rate = rate;
        rebuild();
    }
    closeDrawer();
}

void ControlBar::chooseCorner(int corner) {
    if (corner >= 0 && corner <= 3 && corner != m_pipAlignment) {
        m_services.saveCoreData(QStringLiteral("pip-position"), QString::number(corner));
        m_pipAlignment = static_cast<PlayerWindow::Corner>(corner);
        rebuild();
    }
    closeDrawer();
}

void ControlBar::chooseSize(double size) {
    m_pipSize = size;
    m_services.saveCoreData(QStringLiteral("pip-size"), QString::number(size, 'f', 1));
    m_drawer->setValues(m_rate, m_pipAlignment, m_pipSize, m_aspectIndex);
    rebuild();
}

QSize ControlBar::aspectSize(int aspectIndex) { return aspectIndex == 1 ? QSize(1080, 800) : QSize(1280, 720); }

void ControlBar::chooseAspect(int aspectIndex) {
    if (aspectIndex != m_aspectIndex && (aspectIndex == 0 || aspectIndex == 1)) {
        m_aspectIndex = aspectIndex;
        rebuild();
        m_services.window->setSizeCentered(this, aspectSize(aspectIndex));
    }
    closeDrawer();
}

void ControlBar::setPictureMode(bool pip) {
    m_isPip = pip;
    closeDrawer();
    if (pip)
        m_services.window->enterPictureInPicture(this, m_pipAlignment);
    else
        m_services.window->leavePictureInPicture(this);
    rebuild();
    if (const auto pictureMode = m_callbacks.onPictureMode)
        pictureMode(pip);
}

}  // namespace vexaro
