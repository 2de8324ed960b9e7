#include "views/widgets/video/video_view.h"

#include "media/display_wake_lock.h"
#include "media/player.h"
#include "repositories/player/player_repository.h"
#include "shared/kit/route_stack.h"
#include "shared/kit/screen.h"
#include "views/widgets/video/seek_bar.h"

#include <QGuiApplication>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace vexaro {

// The OpenGL output's layer: blits the controller's texture, then the subtitles.
class GlPictureLayer : public QOpenGLWidget {
public:
    explicit GlPictureLayer(VideoView* view) : QOpenGLWidget(view), m_view(view) {}
    ~GlPictureLayer() override {
        if (QOpenGLContext* ctx = context()) {
            disconnect(ctx, nullptr, this, nullptr);
            makeCurrent();
            m_blitter.reset();
            doneCurrent();
        }
    }

protected:
    void initializeGL() override {
        m_blitter = std::make_unique<QOpenGLTextureBlitter>();
        m_blitter->create();
        connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            makeCurrent();
            m_blitter.reset();
            doneCurrent();
        });
    }

    void paintGL() override {
        QOpenGLFunctions* gl = context()->functions();
        const QColor fill = m_view->m_options.fill;
        gl->glClearColor(fill.redF(), fill.greenF(), fill.blueF(), 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        const VideoController& c = *m_view->m_controller;
        const QRect picture = m_view->pictureRect();
        const QSize surface = c.textureSize();
        // A surface of at most 1×1 has no picture yet: the place stays black.
        if (!picture.isEmpty() && c.textureId() != 0 && surface.width() > 1 &&
            surface.height() > 1 && m_blitter) {
            const qreal dpr = devicePixelRatioF();
            const QRect viewport(QPoint(0, 0), size() * dpr);
            const QRectF target(picture.topLeft() * dpr, QSizeF(picture.size()) * dpr);
            m_blitter->bind();
            m_blitter->blit(c.textureId(), QOpenGLTextureBlitter::targetTransform(target, viewport),
                            QOpenGLTextureBlitter::OriginTopLeft);
            m_blitter->release();
        }
        // A painter on a GL widget sets up a paint engine each time: only for a subtitle.
        if (!m_view->subtitlesShown())
            return;
        QPainter painter(this);
        m_view->paintSubtitles(painter);
    }

private:
    VideoView* m_view;
    std::unique_ptr<QOpenGLTextureBlitter> m_blitter;
};

// The software output's layer: a plain widget painting the controller's latest frame.
class RasterPictureLayer : public QWidget {
public:
    explicit RasterPictureLayer(VideoView* view) : QWidget(view), m_view(view) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_view->paintSoftwarePicture(painter);
        if (m_view->subtitlesShown())
            m_view->paintSubtitles(painter);
    }

private:
    VideoView* m_view;
};

VideoView::VideoView(std::shared_ptr<VideoController> controller, VideoViewOptions options,
                     QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_options(std::move(options)) {
    // The picture is never mirrored, nor what is laid over it, in a right-to-left language.
    setLayoutDirection(Qt::LeftToRight);
    media::Player* p = player();
    if (m_controller->path() == VideoOutputPath::OpenGL)
        m_picture = new GlPictureLayer(this);
    else
        m_picture = new RasterPictureLayer(this);
    // Pointer input goes to the view and its controls, as if the picture were not there.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->setGeometry(rect());
    QWidget* layer = m_picture;
    const auto repaint = [layer] { layer->update(); };
    connect(m_controller.get(), &VideoController::frameReady, layer, repaint);
    connect(m_controller.get(), &VideoController::rectChanged, layer, repaint);
    connect(m_controller.get(), &VideoController::released, layer, repaint);
    if (p) {
        const auto resized = [this] {
            updateViewSize();
            m_picture->update();
        };
        connect(p, &media::Player::widthChanged, this, resized);
        connect(p, &media::Player::heightChanged, this, resized);
        connect(p, &media::Player::subtitleChanged, this, &VideoView::onSubtitles);
        connect(p, &media::Player::playingChanged, this, &VideoView::onPlaying);
        const auto s = p->state();
        m_subtitle = subtitleText({s.subtitle[0], s.subtitle[1]});
    }
    if (m_options.keepAwake) {
        m_wakeLock = new media::DisplayWakeLock(media::DisplayWakeLock::desktopBus(), this);
        if (p && p->state().playing)
            m_wakeLock->acquire();
    }
    if (m_options.pauseInBackground) {
        connect(
            qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
                    pauseForBackground();
                else if (state == Qt::ApplicationActive && !(window() && window()->isMinimized()))
                    foregroundAgain();
            });
    }
    m_fade.setDuration(100);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, layer, repaint);
    if (m_options.controlsBuilder) {
        m_controls = m_options.controlsBuilder(*this);
        if (m_controls) {
            m_controls->setParent(this);
            m_controls->setGeometry(rect());
            m_controls->show();
            if ((m_seekBar = m_controls->findChild<SeekBar*>()))
                m_seekBar->installEventFilter(this);
        }
    }
}

VideoView::~VideoView() {
    // A route page belongs to its stack, which deletes it once it is popped.
    if (m_page && m_routePage) {
        auto* screen = static_cast<kit::Screen*>(m_page.data());
        if (kit::RouteStack* stack = screen->routeStack())
            stack->popRoute(screen);
        else
            delete m_page.data();
    } else {
        delete m_page.data();
    }
    m_controller->setViewSize(this, {});
    if (m_wakeLock)
        m_wakeLock->release();
}

VideoControlsTheme controlsThemeOf(const QWidget* widget) {
    const VideoView* view = VideoView::of(widget);
    if (view && view->options().controlsTheme)
        return *view->options().controlsTheme;
    return PlayerRepository::setPlayerTheme();
}

VideoView* VideoView::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<const VideoView*>(w))
            return const_cast<VideoView*>(view);
    }
    return nullptr;
}

void VideoView::pauseForBackground() {
    // Stops playback; coming back to the foreground never resumes it. A player that does not
    // play (a stream that cannot be opened) is not paused, but its host still hears that the
    // window went, so that it stops trying until the window is back.
    media::Player* pl = player();
    if (!pl || pl->isDisposed())
        return;
    if (!std::exchange(m_inBackground, true))
        emit m_controller->wentToBackground();
    if (!pl->state().playing)
        return;
    pl->pause();
    emit m_controller->pausedForBackground();
}

void VideoView::foregroundAgain() {
    if (!std::exchange(m_inBackground, false))
        return;
    emit m_controller->backFromBackground();
}

void VideoView::watchWindow() {
    // On a desktop a minimised or hidden window is the application going to the background: the
    // application's own state only turns inactive then.
    QWidget* top = window();
    if (!m_options.pauseInBackground || top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    top->installEventFilter(this);
}

bool VideoView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_seekBar && !m_subtitle.isEmpty()) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize: m_picture->update(); break;
        default: break;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Only a view on screen in that window acts (not one under the full-screen page), and only a
    // hide that comes from the window system: the window's own flag changes hide it for a moment.
    if (watched == m_watchedWindow && isVisibleTo(m_watchedWindow)) {
        auto* top = static_cast<QWidget*>(watched);
        if ((event->type() == QEvent::WindowStateChange && top->isMinimized()) ||
            (event->type() == QEvent::Hide && event->spontaneous()))
            pauseForBackground();
        else if ((event->type() == QEvent::WindowStateChange && !top->isMinimized() &&
                  top->isVisible()) ||
                 (event->type() == QEvent::Show && event->spontaneous()))
            foregroundAgain();
    }
    return QWidget::eventFilter(watched, event);
}

void VideoView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
    updateViewSize();
}

void VideoView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateViewSize();
}

void VideoView::updateViewSize() {
    // A hidden view asks for nothing: the software output then draws no picture for it.
    const QRect picture = isVisible() ? pictureRect() : QRect();
    m_controller->setViewSize(this, (QSizeF(picture.size()) * devicePixelRatioF()).toSize());
}

void VideoView::setSubtitleConfiguration(const SubtitleViewConfiguration& subtitles) {
    m_options.subtitles = subtitles;
    m_picture->update();
}

QImage VideoView::grabPicture() {
    if (auto* gl = qobject_cast<QOpenGLWidget*>(m_picture))
        return gl->grabFramebuffer();
    return m_picture->grab().toImage();
}

bool VideoView::wakeLockHeld() const { return m_wakeLock && m_wakeLock->held(); }

void VideoView::onPlaying(bool playing) {
    if (!m_wakeLock)
        return;
    if (playing)
        m_wakeLock->acquire();
    else
        m_wakeLock->release();
}

void VideoView::onSubtitles(const QStringList& lines) {
    const QString text = subtitleText(lines);
    if (text == m_subtitle)
        return;
    m_subtitle = text;
    m_fade.stop();
    m_fade.start();
}

QRect VideoView::pictureRect() const {
    media::Player* p = player();
    if (!p)
        return {};
    const auto s = p->state();
    if (!s.width || !s.height || *s.width <= 0 || *s.height <= 0)
        return {};
    const QSize picture(*s.width, *s.height);
    const QSize fitted = picture.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoView::paintSoftwarePicture(QPainter& painter) {
    const QRect area = m_picture->rect();
    const QRect picture = pictureRect();
    const QSize surface = m_controller->textureSize();
    const QImage frame = m_controller->frame();
    // Until a frame of the picture's size is there, the place stays black.
    if (picture.isEmpty() || frame.isNull() || surface.width() <= 1 || surface.height() <= 1) {
        painter.fillRect(area, m_options.fill);
        return;
    }
    const QRegion ground = QRegion(area).subtracted(picture);
    for (const QRect& r : ground)
        painter.fillRect(r, m_options.fill);
    // Drawn at the size it was made for (the largest view's): no filtering, as asked for "low".
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(picture), frame, QRectF(frame.rect()));
}

void VideoView::paintSubtitles(QPainter& painter) {
    const SubtitleViewConfiguration& c = m_options.subtitles;
    QFont font = c.font;
    const double scale = subtitleScale(size());
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * scale)));
    else
        font.setPointSizeF(qMax(1.0, font.pointSizeF() * scale));
    painter.setFont(font);
    painter.setOpacity(
        m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toDouble() : 1.0);
    const QRect area = subtitleArea();
    const int flags = int(c.textAlignment | Qt::AlignBottom) | Qt::TextWordWrap;
    QRect box = painter.boundingRect(area, flags, m_subtitle);
    box = box.intersected(area);
    painter.fillRect(box.adjusted(-6, -2, 6, 2), c.background);
    painter.setPen(c.color);
    painter.drawText(area, flags, m_subtitle);
}

QRect VideoView::subtitleArea() const {
    const SubtitleViewConfiguration& c = m_options.subtitles;
    QRect area = rect().marginsRemoved(c.padding);
    if (m_seekBar && m_seekBar->isVisibleTo(this)) {
        // In a view too small for both, the text keeps its place.
        const int bottom = m_seekBar->mapTo(this, QPoint(0, 0)).y() - 1 - c.padding.bottom();
        if (bottom > area.top() + area.height() / 2)
            area.setBottom(qMin(area.bottom(), bottom));
    }
    return area;
}

void VideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_picture->setGeometry(rect());
    if (m_controls)
        m_controls->setGeometry(rect());
    updateViewSize();
}

namespace {

// The full-screen page on the window's route stack: black under a second view of the player.
class FullScreenPage : public kit::Screen {
public:
    FullScreenPage() {
        setObjectName(QStringLiteral("fullScreenPage"));
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
};

kit::RouteStack* routeStackOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* screen = qobject_cast<const kit::Screen*>(w))
            if (kit::RouteStack* stack = screen->routeStack())
                return stack;
    return nullptr;
}

}  // namespace

void VideoView::enterFullScreen() {
    if (isFullScreen() || m_page)
        return;
    VideoViewOptions options = m_options;
    options.keepAwake = false;
    if (kit::RouteStack* stack = routeStackOf(this)) {
        // A page of the window's own route stack; the window itself goes full screen.
        auto* page = new FullScreenPage;
        m_pageView = new VideoView(m_controller, options, page);
        m_pageView->m_origin = this;
        page->layout()->addWidget(m_pageView);
        // The page's control bar holds the keyboard whenever the page is given it.
        if (m_pageView->m_controls)
            page->setFocusProxy(m_pageView->m_controls);
        m_page = page;
        m_routePage = true;
        QWidget* top = window();
        m_windowStateBefore = top->windowState();
        QPointer<VideoView> self(this);
        QPointer<QWidget> pushed(page);
        // Removed by someone else (a stack replacement): the view forgets the page.
        QCoro::connect(stack->push(page), this, [self, pushed](const std::optional<QVariant>&) {
            if (self && self->m_page == pushed)
                self->exitFullScreen();
        });
        top->showFullScreen();
        emit fullScreenChanged(true);
        return;
    }
    auto* page = new QWidget(nullptr, Qt::Window);
    page->setWindowTitle(window()->windowTitle());
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::black);
    page->setPalette(palette);
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pageView = new VideoView(m_controller, options, page);
    m_pageView->m_origin = this;
    layout->addWidget(m_pageView);
    m_page = page;
    m_routePage = false;
    page->showFullScreen();
    emit fullScreenChanged(true);
}

void VideoView::exitFullScreen() {
    if (m_origin) {
        m_origin->exitFullScreen();
        return;
    }
    if (!m_page)
        return;
    // The page's own button may be what asked: the page goes once its click has returned.
    QWidget* page = m_page;
    m_page = nullptr;
    m_pageView = nullptr;
    if (m_routePage) {
        auto* screen = static_cast<kit::Screen*>(page);
        if (kit::RouteStack* stack = screen->routeStack())
            stack->popRoute(screen);
        // The window leaves full screen as the page goes, back to the state it had.
        QWidget* top = window();
        if (!m_windowStateBefore.testFlag(Qt::WindowFullScreen)) {
            if (m_windowStateBefore.testFlag(Qt::WindowMaximized))
                top->showMaximized();
            else
                top->showNormal();
        }
    } else {
        page->hide();
        page->deleteLater();
    }
    emit fullScreenChanged(false);
}

void VideoView::toggleFullScreen() {
    if (isFullScreen())
        exitFullScreen();
    else
        enterFullScreen();
}

}  // namespace vexaro
