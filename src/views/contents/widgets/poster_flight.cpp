/*
 * Flies a poster picture over the top-level window from one global rectangle to another, then
 * removes it and runs a callback. fly maps both rectangles into the window's coordinates, builds
 * the widget at the start rectangle, and drives an eased 0-to-1 animation whose value is turned
 * into geometry by lerp at each step. When the animation ends the widget hides, schedules its own
 * deletion and calls landed.
 */
#include "views/contents/widgets/poster_flight.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <cmath>

namespace vexaro {

namespace {

QRect lerp(const QRect& a, const QRect& b, qreal t) {
    // Each edge is rounded on its own: x from 100 to 300 at t 0.25 gives 100 + 200 × 0.25 = 150.
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QRect(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()),
                 mix(a.height(), b.height()));
}

// Quick at the start, gentle at the end, as page transitions move.
QEasingCurve fastOutSlowIn() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

PosterFlight::PosterFlight(QWidget* window, PictureCache* cache, const QRect& from, const QRect& to)
    : PictureBox(cache, QStringLiteral("default.png"), 100, 6, window), m_from(from), m_to(to) {
    setObjectName(QStringLiteral("posterFlight"));
    // Clicks pass through the flying poster to the widgets below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(from);
}

PosterFlight* PosterFlight::fly(QWidget* window, PictureCache* cache, const QString& url,
                                const QRect& from, const QRect& to, std::function<void()> landed) {
    // Nothing to animate still calls landed, so the caller's follow-up step runs either way.
    if (!window || from.isEmpty() || to.isEmpty() || from == to) {
        if (landed)
            landed();
        return nullptr;
    }
    // Parenting to the top-level window lets the poster draw above every page; both rectangles are
    // mapped into that window.
    window = window->window();
    auto* flight =
        new PosterFlight(window, cache, QRect(window->mapFromGlobal(from.topLeft()), from.size()),
                         QRect(window->mapFromGlobal(to.topLeft()), to.size()));
    flight->setUrl(url);
    flight->raise();
    flight->show();
    auto* animation = new QVariantAnimation(flight);
    animation->setDuration(kDurationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(fastOutSlowIn());
    connect(animation, &QVariantAnimation::valueChanged, flight, [flight](const QVariant& t) {
        flight->setGeometry(lerp(flight->m_from, flight->m_to, t.toReal()));
    });
    // The flight belongs to the window; the page that waits for it may be gone by the end.
    connect(animation, &QVariantAnimation::finished, flight, [flight, landed = std::move(landed)] {
        flight->hide();
        flight->deleteLater();
        if (landed)
            landed();
    });
    // The animation deletes itself when it stops; as a child of the flight it also goes with the
    // flight.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return flight;
}

}  // namespace vexaro
