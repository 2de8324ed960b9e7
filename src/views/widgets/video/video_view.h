#pragma once

// Shows a player's picture, draws its subtitle text over it and hosts the host's control bar.
// It keeps the display awake while the player plays, pauses it when the application goes to the
// background, and can take the picture into a full-screen page and back. The picture is a layer
// under the controls: an OpenGL widget on the OpenGL output, a plain raster widget painting the
// software output's frames otherwise (see VideoController).

#include "shared/utils/video_controls_theme.h"
#include "views/widgets/video/subtitle_style.h"
#include "views/widgets/video/video_controller.h"

#include <QPointer>
#include <QWidget>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <optional>

namespace vexaro::media {
class DisplayWakeLock;
}

namespace vexaro {

class VideoView;

struct VideoViewOptions {
    QColor fill = Qt::black;
    // Builds the controls laid over the picture, filling the view (the host's control bar).
    std::function<QWidget*(VideoView& view)> controlsBuilder;
    bool keepAwake = true;
    bool pauseInBackground = true;
    SubtitleViewConfiguration subtitles;
    // The look of the seek bar and full-screen button inside the controls, for this view and its
    // full-screen page; none: PlayerRepository::setPlayerTheme().
    std::optional<VideoControlsTheme> controlsTheme;
};

// The controls theme of the video view `widget` stands in, else PlayerRepository's.
VideoControlsTheme controlsThemeOf(const QWidget* widget);

class VideoView : public QWidget {
    Q_OBJECT

public:
    VideoView(std::shared_ptr<VideoController> controller, VideoViewOptions options = {},
              QWidget* parent = nullptr);
    ~VideoView() override;

    // The view that `widget` stands in (a control bar asks whether it is inside the full-screen
    // page this way), or null.
    static VideoView* of(const QWidget* widget);

    media::Player* player() const { return m_controller->player(); }
    const std::shared_ptr<VideoController>& controller() const { return m_controller; }
    const VideoViewOptions& options() const { return m_options; }
    void setSubtitleConfiguration(const SubtitleViewConfiguration& subtitles);

    // True for the view inside the full-screen page.
    bool isFullScreen() const { return m_origin != nullptr; }
    void enterFullScreen();
    void exitFullScreen();
    void toggleFullScreen();
    // The view shown in the full-screen page while it is open, else null.
    VideoView* fullScreenView() const { return m_page ? m_pageView : nullptr; }

    // Where the picture goes inside the view ("contain", centred); empty without a picture.
    QRect pictureRect() const;
    QString subtitleTextShown() const { return m_subtitle; }
    // Where the subtitle text is placed: inside the padding, and above the controls' seek bar
    // (the top of the bottom bar) while that shows, so that no button sits under the text.
    QRect subtitleArea() const;
    // The picture layer as drawn now (picture and subtitles, without the controls).
    QImage grabPicture();
    // The widget that draws the picture: a QOpenGLWidget only on the OpenGL output.
    QWidget* pictureLayer() const { return m_picture; }
    bool wakeLockHeld() const;

signals:
    void fullScreenChanged(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class GlPictureLayer;
    friend class RasterPictureLayer;
    void paintSoftwarePicture(QPainter& painter);
    void updateViewSize();
    bool subtitlesShown() const { return m_options.subtitles.visible && !m_subtitle.isEmpty(); }
    // The window went to the background: the host hears it, and a playing player is paused.
    void pauseForBackground();
    // The window is in the foreground again after this view saw it go.
    void foregroundAgain();
    void watchWindow();
    void onPlaying(bool playing);
    void onSubtitles(const QStringList& lines);
    void paintSubtitles(QPainter& painter);

    std::shared_ptr<VideoController> m_controller;
    VideoViewOptions m_options;
    QWidget* m_picture = nullptr;
    media::DisplayWakeLock* m_wakeLock = nullptr;
    QWidget* m_controls = nullptr;
    QPointer<QWidget> m_seekBar;
    QString m_subtitle;
    QVariantAnimation m_fade;
    // Full screen: the page this view opened, and for the page's view the view it came from.
    QPointer<QWidget> m_page;
    VideoView* m_pageView = nullptr;
    QPointer<VideoView> m_origin;
    // The page is a route of the window's stack (else a window of its own), and the window's
    // state before it went full screen.
    bool m_routePage = false;
    Qt::WindowStates m_windowStateBefore;
    QPointer<QWidget> m_watchedWindow;
    bool m_inBackground = false;
};

}  // namespace vexaro
