#pragma once

#include <QColor>
#include <QDateTime>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vexaro {

class PictureFetch;

// The clock: the time in dates::clockTimeFormat() (the stored setting), and in the large form the date in
// "EEEE, MMM d, yyyy" in the interface language. Redrawn every 10 seconds from its creation.
class TimeCounter : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTickMs = 10000;

    explicit TimeCounter(bool large, QWidget* parent = nullptr);

    // For tests: the clock reads this instead of the current time.
    void setClock(std::function<QDateTime()> now);

    QString timeText() const;
    QString dateText() const;  // "" in the small form
    bool large() const { return m_large; }
    // Draws now (a tick does the same).
    void refresh();

private:
    bool m_large;
    QLabel* m_time;
    QLabel* m_date = nullptr;
    QTimer m_timer;
    std::function<QDateTime()> m_now;
};

// The application logo: the portal's logo (LOGO_URL, an http or https address) when there is one
// and `localOnly` is off, with the local "logo.png" in its place while it loads and when it fails.
// At most one of width and height is given; the other follows the picture's aspect; none gives
// its own size.
class LogoWidget : public QWidget {
    Q_OBJECT

public:
    // A portal logo larger than this is not taken.
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
    // The logo's request ends after this long, as every portal request does.
    static constexpr int kTimeoutMs = 60000;

    LogoWidget(std::optional<qreal> width = std::nullopt,
               std::optional<qreal> height = std::nullopt, bool localOnly = false,
               QWidget* parent = nullptr);
    ~LogoWidget() override;

    // Whether the portal logo is shown now (false while loading, after a failure, or without one).
    bool showsPortalLogo() const { return m_portal; }
    // Whether a request for the portal logo was started.
    bool requestedPortalLogo() const { return m_requested; }
    QSize pictureSize() const {
        return m_shown.isNull() ? QSize() : m_shown.deviceIndependentSize().toSize();
    }

    QSize sizeHint() const override;

signals:
    // The portal logo's request has ended; `shown` tells whether the picture replaced the local one.
    void portalLogoFinished(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show_(const QPixmap& picture, bool portal);

    std::optional<qreal> m_width;
    std::optional<qreal> m_height;
    QPixmap m_shown;
    bool m_portal = false;
    bool m_requested = false;
    QPointer<PictureFetch> m_fetch;
};

// The artwork placeholder: a box of `color` holding "default.png", an asset picture, or the logo.
class ContentDefaultImage : public QWidget {
    Q_OBJECT

public:
    struct Params {
        std::optional<QString> image;     // asset name under "assets/images/"
        std::optional<QMargins> padding;  // none: paddingAll on every side
        bool useDefault = true;
        QColor color = QColor(0xFF400089);
        qreal paddingAll = 0;
        qreal width = 50;
    };

    explicit ContentDefaultImage(Params params, QWidget* parent = nullptr);

    // What the box holds: the asset's name, or "" for the logo.
    QString shownAsset() const;
    QWidget* logo() const { return m_logo; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QMargins margins() const;

    Params m_params;
    QPixmap m_picture;
    LogoWidget* m_logo = nullptr;
};

// The busy indicator: a white fading-circle spinner 80 across, one cycle every 1200 ms, centred
// in its space (80 whatever `size` says).
class LoadingWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDiameter = 80;
    static constexpr int kCycleMs = 1200;
    static constexpr int kDots = 12;

    explicit LoadingWidget(qreal size = 80, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }
    bool spinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    QDateTime m_start;
};

}  // namespace vexaro
