/*
 * Four small widgets. TimeCounter fills its labels from a replaceable clock, both on a 10-second
 * timer and when the language changes. LogoWidget first shows the bundled logo, scaled to a width
 * or height it is given. It may then fetch the portal logo through PictureLoader and swap it in.
 * ContentDefaultImage paints a coloured box with an asset picture centred in it, or holds a
 * LogoWidget that it re-centres on resize. LoadingWidget repaints on a timer only while it is
 * visible, and works out each frame from the elapsed wall-clock time.
 */
#include "shared/widgets/small_views.h"

#include "l10n/localization_service.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/date_format.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/picture_loader.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vexaro {

// ----- TimeCounter -----------------------------------------------------------------------------

TimeCounter::TimeCounter(bool large, QWidget* parent) : QWidget(parent), m_large(large) {
    setLayoutDirection(Qt::LeftToRight);  // a clock reads the same way in every language
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const TextStyle& title = AppFonts::textDarkTheme().titleMedium;
    m_time = new QLabel(this);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setAlignment(Qt::AlignCenter);
    title.withSize(large ? 50 : 18).applyTo(*m_time);
    column->addWidget(m_time);
    if (large) {
        m_date = new QLabel(this);
        m_date->setTextFormat(Qt::PlainText);
        m_date->setAlignment(Qt::AlignCenter);
        title.withSize(20).applyTo(*m_date);
        column->addWidget(m_date);
    }
    // The default clock; setClock replaces it, and every refresh reads through m_now.
    m_now = [] { return QDateTime::currentDateTime(); };
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &TimeCounter::refresh);
    // The date's names follow a new language at once, not at the next tick.
    if (LocalizationService* service = LocalizationService::instance())
        connect(service, &LocalizationService::languageChanged, this, &TimeCounter::refresh);
    // The timer starts and refresh runs at once, so the labels are not empty for the first 10
    // seconds.
    m_timer.start();
    refresh();
}

// Redraws right away, so text read after the call already comes from the new clock.
void TimeCounter::setClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
    refresh();
}

void TimeCounter::refresh() {
    const QDateTime now = m_now();
    // The time in the date's locale: the same digits and that language's words for AM and PM.
    m_time->setText(dates::formatDate(now, dates::clockTimeFormat(), AppConstants::LANGUAGE_CODE));
    // Only the large form made a date label; in the small form m_date is null.
    if (m_date)
        m_date->setText(dates::formatDate(now, QStringLiteral("EEEE, MMM d, yyyy"),
                                          AppConstants::LANGUAGE_CODE));
}

QString TimeCounter::timeText() const { return m_time->text(); }
QString TimeCounter::dateText() const { return m_date ? m_date->text() : QString(); }

// ----- LogoWidget ------------------------------------------------------------------------------

namespace {

// Scales to the given width or, when there is none, to the given height, and keeps the aspect
// ratio; width wins if both are set. For example, a 200x50 logo with width 100 becomes 100x25
// logical. At dpr 2 that is 200x50 device pixels, tagged dpr 2.
QPixmap sized(const QPixmap& source, std::optional<qreal> width, std::optional<qreal> height,
              qreal dpr) {
    if (source.isNull())
        return {};
    const QSizeF natural = source.deviceIndependentSize();
    QSizeF target = natural;
    // A picture with zero width or height skips both branches and keeps its natural size.
    if (width && natural.width() > 0)
        target = QSizeF(*width, *width * natural.height() / natural.width());
    else if (height && natural.height() > 0)
        target = QSizeF(*height * natural.width() / natural.height(), *height);
    // Without a width or height nothing is resampled and the source is returned as is.
    if (target == natural)
        return source;
    QPixmap scaled =
        source.scaled((target * dpr).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

}  // namespace

LogoWidget::LogoWidget(std::optional<qreal> width, std::optional<qreal> height, bool localOnly,
                       QWidget* parent)
    : QWidget(parent), m_width(width), m_height(height) {
    // The local logo is shown first, with portal false, so there is a picture while the fetch runs
    // or if it never succeeds.
    show_(sized(Assets::pixmap(QStringLiteral("logo.png")), m_width, m_height, devicePixelRatioF()),
          false);
    // The address comes from the portal: only a web address is fetched, never a local file or
    // resource, and a picture that grows past the cap or stalls is dropped.
    if (localOnly)
        return;
    PictureLoader::Limits limits;
    limits.maxBytes = kMaxBytes;
    // Both the silence and the deadline limits get the 60-second kTimeoutMs.
    limits.silence = std::chrono::milliseconds(kTimeoutMs);
    limits.deadline = std::chrono::milliseconds(kTimeoutMs);
    m_fetch = PictureLoader::fetch(AppConstants::LOGO_URL, limits, this);
    // Without a fetch object m_requested stays false, the local logo stays, and portalLogoFinished
    // is not emitted.
    if (!m_fetch)
        return;
    m_requested = true;
    // m_portal becomes true here only if a non-null picture replaced the local one, so the
    // signal's argument reports exactly that.
    connect(m_fetch, &PictureFetch::finished, this, [this](const QImage& picture) {
        m_fetch->deleteLater();
        // On any failure the local logo stays.
        if (!picture.isNull())
            show_(sized(QPixmap::fromImage(picture), m_width, m_height, devicePixelRatioF()), true);
        emit portalLogoFinished(m_portal);
    });
}

LogoWidget::~LogoWidget() = default;  // the fetch, a child, goes with it

void LogoWidget::show_(const QPixmap& picture, bool portal) {
    m_shown = picture;
    m_portal = portal;
    // The fixed size is the picture's logical size, so layouts reserve just that; a null picture
    // gives 0x0.
    setFixedSize(pictureSize().isValid() ? pictureSize() : QSize(0, 0));
    update();
}

QSize LogoWidget::sizeHint() const { return pictureSize(); }

void LogoWidget::paintEvent(QPaintEvent*) {
    if (m_shown.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // rect() equals pictureSize because of the fixed size, so the pixmap is drawn at its own
    // logical size.
    p.drawPixmap(rect(), m_shown);
}

// ----- ContentDefaultImage ---------------------------------------------------------------------

ContentDefaultImage::ContentDefaultImage(Params params, QWidget* parent)
    : QWidget(parent), m_params(std::move(params)) {
    const QString asset = shownAsset();
    // Empty only when useDefault is off and no image is set; then the logo child shows and
    // m_picture stays null, so paintEvent only fills the colour.
    if (asset.isEmpty()) {
        // No width or height, so the logo keeps its natural size; the portal fetch is allowed.
        m_logo = new LogoWidget(std::nullopt, std::nullopt, false, this);
    } else {
        m_picture = Assets::pixmap(asset);
    }
}

QString ContentDefaultImage::shownAsset() const {
    if (m_params.useDefault)
        return QStringLiteral("default.png");
    if (m_params.image)
        return *m_params.image;
    return {};
}

QMargins ContentDefaultImage::margins() const {
    if (m_params.padding)
        return *m_params.padding;
    // paddingAll is rounded to whole pixels: 2.5 becomes 3, since lround rounds halves away from
    // zero.
    const int a = int(std::lround(m_params.paddingAll));
    return {a, a, a, a};
}

void ContentDefaultImage::resizeEvent(QResizeEvent*) {
    if (m_logo) {
        // On every resize the logo keeps its own size and is centred in the area left inside the
        // margins.
        const QRect room = rect().marginsRemoved(margins());
        QRect r(QPoint(), m_logo->size());
        r.moveCenter(room.center());
        m_logo->move(r.topLeft());
    }
}

void ContentDefaultImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_params.color);
    if (m_picture.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF room = QRectF(rect().marginsRemoved(margins()));
    const qreal w = m_params.width;
    // The height follows the picture's aspect at the fixed width: width 50 on a 100x40 picture
    // gives 20. A zero-width picture is drawn square.
    const qreal h = m_picture.width() > 0 ? w * m_picture.height() / m_picture.width() : w;
    p.drawPixmap(QRectF(room.center().x() - w / 2, room.center().y() - h / 2, w, h), m_picture,
                 m_picture.rect());
}

// ----- LoadingWidget ---------------------------------------------------------------------------

LoadingWidget::LoadingWidget(qreal, QWidget* parent) : QWidget(parent) {
    // Clicks pass through to the widgets under the spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One tick per dot step: 1200 / 12 = 100 ms.
    m_timer.setInterval(kCycleMs / kDots);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_start = QDateTime::currentDateTime();
}

// The timer runs only while the widget is shown, so a hidden spinner causes no repaints.
void LoadingWidget::showEvent(QShowEvent*) { m_timer.start(); }
void LoadingWidget::hideEvent(QHideEvent*) { m_timer.stop(); }

void LoadingWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c = QRectF(rect()).center();
    const qreal radius = kDiameter / 2.0;
    const qreal dot = kDiameter * 0.15 / 2;
    // The phase comes from elapsed time, not from a tick count, so late ticks do not slow the
    // rotation. For example, 450 ms gives 0.375, and lead = int(0.375 * 12) = 4.
    const qreal phase =
        std::fmod(m_start.msecsTo(QDateTime::currentDateTime()), qreal(kCycleMs)) / kCycleMs;
    const int lead = int(phase * kDots);
    for (int i = 0; i < kDots; ++i) {
        // Dot 0 sits at the top (-π/2); with y growing downward, the dots run clockwise.
        const qreal angle = 2 * M_PI * i / kDots - M_PI / 2;
        const int age = (lead - i + kDots) % kDots;  // 0: the brightest
        QColor color(Qt::white);
        // Alpha fades from 1.0 for the lead dot to 1 - 0.85 * 11 / 11 = 0.15 for the oldest.
        color.setAlphaF(1.0 - 0.85 * age / (kDots - 1));
        p.setBrush(color);
        // Dot radius is 80 * 0.15 / 2 = 6. Centres lie 40 - 6 = 34 from the middle, so every dot
        // stays inside the 80-pixel circle.
        p.drawEllipse(QPointF(c.x() + (radius - dot) * std::cos(angle),
                              c.y() + (radius - dot) * std::sin(angle)),
                      dot, dot);
    }
}

}  // namespace vexaro
