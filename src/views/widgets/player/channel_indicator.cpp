/*
 * A four-page stack under the channel bar's strip. Each show method fills its page's labels and
 * then switches to it. setKind uses Kind's order as the page index, so pages must be added in the
 * enum's order. ProgressLine draws the on-air fraction, and a negative fraction makes a full white
 * line. Times are formatted by UtilRepository from whole seconds, while a programme's start and
 * stop come through the programTime formatter given at construction.
 */
#include "views/widgets/player/channel_indicator.h"

#include "repositories/util/util_repository.h"
#include "views/widgets/player/bar_panels.h"
#include "views/widgets/player_status/live_mark_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vexaro {

namespace {

qint64 wholeSeconds(media::Microseconds us) {
    // Truncates toward zero: 90.9 seconds gives 90.
    return std::chrono::duration_cast<std::chrono::seconds>(us).count();
}

bool epoch(const QString& text, qint64* out) {
    bool ok = false;
    *out = text.trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

// The programme's progress: elapsed white, remaining white at 24 %; without a fraction a plain
// white line.
class ProgressLine : public QWidget {
public:
    explicit ProgressLine(QWidget* parent) : QWidget(parent) { setFixedHeight(3); }
    void setFraction(double fraction) {
        m_fraction = fraction;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (m_fraction < 0) {
            p.fillRect(rect(), Qt::white);
            return;
        }
        // Example: width 300, fraction 0.25 gives 75 pixels of white and 225 of white at alpha 61,
        // about 24 %. Fractions outside 0..1 are clamped.
        const int elapsed = qRound(width() * std::clamp(m_fraction, 0.0, 1.0));
        p.fillRect(QRect(0, 0, elapsed, height()), Qt::white);
        p.fillRect(QRect(elapsed, 0, width() - elapsed, height()), QColor(255, 255, 255, 61));
    }

private:
    // Negative until setFraction is called, so the lines on the live-mark and plain pages, which
    // never get a fraction, draw all white.
    double m_fraction = -1;
};

ChannelIndicator::ChannelIndicator(ProgramTime programTime, QWidget* parent)
    : QStackedWidget(parent), m_programTime(std::move(programTime)) {
    {  // times of a programme
        auto* page = new QWidget(this);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        m_position = barText(page, 20);
        m_duration = barText(page, 20, Qt::AlignRight);
        row->addWidget(m_position);
        row->addStretch(1);
        row->addWidget(m_duration);
        addWidget(page);
    }
    {  // live mark and resolution over a white line
        auto* page = new QWidget(this);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        auto* liveMark = new LiveMarkWidget(page);
        m_resolution = barText(page, 20);
        row->addWidget(liveMark);
        row->addWidget(m_resolution);
        row->addStretch(1);
        col->addLayout(row);
        col->addWidget(new ProgressLine(page));
        addWidget(page);
    }
    {  // progress of the programme on air, its start and stop
        auto* page = new QWidget(this);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        m_progress = new ProgressLine(page);
        col->addWidget(m_progress);
        auto* row = new QHBoxLayout;
        m_progStart = barText(page, 20);
        m_progStop = barText(page, 20, Qt::AlignRight);
        row->addWidget(m_progStart);
        row->addStretch(1);
        row->addWidget(m_progStop);
        col->addLayout(row);
        addWidget(page);
    }
    {  // plain line
        auto* page = new QWidget(this);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new ProgressLine(page));
        col->addStretch(1);
        addWidget(page);
    }
    setFixedHeight(36);
}

void ChannelIndicator::setKind(Kind kind) {
    m_kind = kind;
    // The page index is the enum's value, so this holds only while the page order above matches
    // Kind.
    setCurrentIndex(static_cast<int>(kind));
}

void ChannelIndicator::showTimes(media::Microseconds position, media::Microseconds duration) {
    m_position->setText(UtilRepository::getTimeStrFromSeconds(wholeSeconds(position)));
    m_duration->setText(UtilRepository::getTimeStrFromSeconds(wholeSeconds(duration)));
    setKind(Kind::times);
}

void ChannelIndicator::showLive(const QString& resolution) {
    m_resolution->setText(resolution);
    // Hidden when empty, so the live mark stands alone.
    m_resolution->setVisible(!resolution.isEmpty());
    setKind(Kind::liveMark);
}

void ChannelIndicator::showProgramme(const ProgramModel& program, qint64 now) {
    qint64 start = 0, stop = 0;
    // Both times must parse and now must lie in start..stop, ends included; otherwise the plain
    // line is shown.
    if (epoch(program.start, &start) && epoch(program.stop, &stop) && start <= now && now <= stop) {
        // Example: start 1000, stop 4600, now 1900 gives 900 / 3600 = 0.25. A programme with start
        // equal to stop shows full, with no division by zero.
        m_progress->setFraction(stop > start ? double(now - start) / double(stop - start) : 1.0);
        // The formatter gets the stored text, not the parsed number.
        m_progStart->setText(m_programTime(program.start));
        m_progStop->setText(m_programTime(program.stop));
        setKind(Kind::progress);
        return;
    }
    setKind(Kind::plainLine);
}

}  // namespace vexaro
