/*
 * Builds the programme strip: a column with the channel's logo and name, over a row with one
 * programme line at the left and one at the right. live() and selected() pick the pair of
 * programmes, and show() writes them in, hiding a line that gets no programme and showing its live
 * mark only while onAir holds for the given time. The line getters read back what show() left,
 * giving empty text or false for a hidden line.
 */
#include "views/widgets/player/channel_strip.h"

#include "repositories/util/util_repository.h"
#include "shared/theme/texts.h"
#include "shared/utils/bidi.h"
#include "views/widgets/player/bar_panels.h"
#include "views/widgets/player/channel_logo.h"
#include "views/widgets/player_status/live_mark_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vexaro {

namespace {

// Parses the trimmed text as whole epoch seconds; empty or non-numeric text gives false, so onAir
// then treats the programme as not on air.
bool epoch(const QString& text, qint64* out) {
    bool ok = false;
    *out = text.trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

ChannelStrip::ChannelStrip(ProgramTime programTime, QWidget* parent)
    : QWidget(parent), m_programTime(std::move(programTime)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // Channel line: logo and name.
    auto* info = new QHBoxLayout;
    m_logo = new ChannelLogo(this);
    // The channel's name in the headline style, at most two lines.
    m_title = barText(this, 28);
    AppFonts::textDarkTheme().headlineMedium.withColor(Qt::white).applyTo(*m_title);
    m_title->setWordWrap(true);
    // Caps the title at two lines plus 4 pixels of slack, so a longer name is clipped rather than
    // pushing the programme row down.
    m_title->setMaximumHeight(2 * m_title->fontMetrics().lineSpacing() + 4);
    info->addWidget(m_logo);
    info->addSpacing(10);
    info->addWidget(m_title, 1);
    column->addLayout(info);

    // Programme lines: on air at the left, the next at the right.
    auto* programmes = new QHBoxLayout;
    m_left = makeLine(true);
    m_right = makeLine(false);
    programmes->addWidget(m_left.line, 1);
    programmes->addSpacing(100);
    programmes->addWidget(m_right.line, 1);
    column->addLayout(programmes);
}

// The mark sits on the outer edge of each line: before the text on the left line and after it on
// the right, so the two lines mirror each other.
ChannelStrip::Line ChannelStrip::makeLine(bool isLeft) {
    Line l;
    l.line = new QWidget(this);
    auto* row = new QHBoxLayout(l.line);
    row->setContentsMargins(0, 0, 0, 0);
    l.text = barText(l.line, 17, isLeft ? Qt::AlignLeft : Qt::AlignRight);
    l.mark = new LiveMarkWidget(l.line);
    if (isLeft) {
        row->addWidget(l.mark);
        row->addSpacing(5);
        row->addWidget(l.text, 1);
    } else {
        row->addWidget(l.text, 1);
        row->addSpacing(5);
        row->addWidget(l.mark);
    }
    return l;
}

bool ChannelStrip::onAir(const ProgramModel& program, qint64 now) {
    qint64 start = 0, stop = 0;
    // Both bounds are exclusive: with start 100 and stop 200 the programme is on air at 150, but
    // not at exactly 100 or 200.
    return epoch(program.start, &start) && epoch(program.stop, &stop) && start < now && now < stop;
}

ChannelStrip::Programmes ChannelStrip::live(const QList<ProgramModelPtr>& programs, qint64 now) {
    Programmes strip;
    if (programs.isEmpty())
        return strip;
    // When nothing is on air, `at` stays 0 and current stays empty, so with three programmes the
    // strip's next is programs[1].
    qsizetype at = 0;
    for (qsizetype i = 0; i < programs.size(); ++i) {
        if (programs[i] && onAir(*programs[i], now)) {
            strip.current = programs[i];
            at = i;
            break;
        }
    }
    if (at + 1 < programs.size())
        strip.next = programs[at + 1];
    return strip;
}

ChannelStrip::Programmes ChannelStrip::selected(const ProgramSelection& selection) {
    Programmes strip;
    const int i = selection.selectedProgramIndex;
    // A negative or out-of-range index leaves both programmes empty, and show() then hides both
    // lines.
    if (i >= 0 && i < selection.programs.size()) {
        strip.current = selection.programs[i];
        if (i + 1 < selection.programs.size())
            strip.next = selection.programs[i + 1];
    }
    return strip;
}

void ChannelStrip::show(const ChannelModelPtr& channel, const Programmes& programmes, qint64 now) {
    m_title->setText(channel ? channel->title : QString());
    m_logo->setUrl(channel ? channel->icon : QString());
    showLine(m_left, programmes.current, now);
    showLine(m_right, programmes.next, now);
}

void ChannelStrip::showLine(const Line& line, const ProgramModelPtr& program, qint64 now) {
    if (!program) {
        line.line->setVisible(false);
        return;
    }
    line.line->setVisible(true);
    // The start time, three spaces, then the title decoded from base64 and passed through
    // isolated().
    line.text->setText(m_programTime(program->start) + QStringLiteral("   ") +
                       isolated(UtilRepository::decodeBase64(program->title)));
    line.mark->setVisible(onAir(*program, now));
}

QString ChannelStrip::leftLineText() const {
    // isHidden, not isVisible, so the answer depends only on show() and not on whether the strip
    // itself is on screen yet.
    return !m_left.line->isHidden() ? m_left.text->text() : QString();
}

QString ChannelStrip::rightLineText() const {
    return !m_right.line->isHidden() ? m_right.text->text() : QString();
}

bool ChannelStrip::leftLineLive() const {
    return !m_left.line->isHidden() && !m_left.mark->isHidden();
}

bool ChannelStrip::rightLineLive() const {
    return !m_right.line->isHidden() && !m_right.mark->isHidden();
}

}  // namespace vexaro
