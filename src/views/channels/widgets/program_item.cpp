/*
 * Shows one programme as a single row: a time label and a title label side by side, both in the
 * same style. The decoded full title is kept apart from the label, so elide() can cut it again to
 * the title label's width after every resize. A left-button release inside the widget emits tapped
 * with the programme pointer.
 */
#include "views/channels/widgets/program_item.h"

#include "repositories/util/util_repository.h"
#include "shared/kit/item_delegates.h"
#include "shared/theme/texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace vexaro {

QString ProgramItem::timesOf(const ProgramModel& program, UtilRepository* util) {
    // With a repository, each stamp goes through its program-time format; without one, the stamp
    // is formatted with the 12-hour pattern. Both ends use the same formatter.
    auto at = [util](const QString& stamp) {
        return util ? util->getProgramTime(stamp)
                    : UtilRepository::getDateFromStamp(stamp, QStringLiteral("hh:mm a"));
    };
    return at(program.start) + QStringLiteral(" - ") + at(program.stop);
}

ProgramItem::ProgramItem(ProgramModelPtr program, bool current, UtilRepository* util,
                         QWidget* parent)
    : QWidget(parent), m_program(std::move(program)), m_current(current) {
    const TextStyle style = AppFonts::textDarkTheme().bodyLarge.withSize(17).withColor(
        current ? QColor::fromRgba(kit::kAmber) : QColor(Qt::white));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    // A null programme leaves the time and title empty rather than dereferencing it.
    m_time = new QLabel(m_program ? timesOf(*m_program, util) : QString(), this);
    m_title = new QLabel(this);
    for (QLabel* l : {m_time, m_title}) {
        l->setTextFormat(Qt::PlainText);
        style.applyTo(*l);
    }
    // With an Ignored horizontal policy the title can shrink below its text width. Stretch 1 gives
    // it the rest of the row, and elide() fits the text to that width.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label only ever holds the cut form; titleText() returns this uncut copy.
    m_fullTitle = m_program ? UtilRepository::decodeBase64(m_program->title) : QString();
    row->addWidget(m_time);
    row->addWidget(m_title, 1);
    elide();
}

QString ProgramItem::timeText() const { return m_time->text(); }
QString ProgramItem::titleText() const { return m_fullTitle; }

void ProgramItem::elide() {
    m_title->setText(m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight,
                                                       std::max(0, m_title->width())));
}

void ProgramItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The base handler runs first, so elide() reads the new width.
    elide();
}

void ProgramItem::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the widget before release emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped(m_program);
}

}  // namespace vexaro
