/*
 * Implements the catch-up screen's two list models and the painters of their rows. DayListModel
 * turns "yyyy-MM-dd" strings into a weekday line and a month-and-day line in the app's language.
 * ProgramListModel turns each programme into a decoded title and description, a start-time badge
 * and a mark kind. CatchUpProgramItem reads these back through the roles and draws a live pill, a
 * clock or an empty gap before the title. Both setters call clampSelection inside the model reset,
 * so views see the new rows and the adjusted selection in one change. Each paint saves and
 * restores the painter.
 */
#include "views/channels/widgets/catch_up_items.h"

#include "repositories/util/util_repository.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"

#include <QDate>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace vexaro::catchup {

namespace {

constexpr QRgb kHoverFill = 0x14FFFFFF;     // white at 8 %
constexpr QRgb kSelectedFill = 0x664A6B5D;  // grey-green at 40 %
constexpr QRgb kDimmed = 0xB3FFFFFF;        // white at 70 %
constexpr QRgb kLiveRed = 0xFFF44336;
constexpr char16_t kClock = 0xe8b5;  // Material "schedule"
constexpr int kMarkWidth = 40;

// The format is strict; any other text gives an invalid QDateTime, and both day texts then return
// "".
QDateTime noonOf(const QString& day) {
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    // Noon keeps the weekday right whatever the zone's daylight-saving step.
    return date.isValid() ? QDateTime(date, QTime(12, 0)) : QDateTime();
}

// Lays `text` out in `width`, at most `maxLines` lines, the last one cut with an ellipsis when
// more would follow; returns the height used.
qreal drawWrapped(QPainter* painter, const QString& text, const QFont& font, const QRectF& box,
                  int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaking anywhere lets a single word wider than the box still wrap instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF fm(font);
    qreal y = 0;
    QList<QTextLine> lines;
    layout.beginLayout();
    // Only maxLines lines are positioned, each one lineSpacing below the last; the running y is
    // the height later returned.
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        y += fm.lineSpacing();
        lines.append(line);
    }
    // One more valid line after the loop means the text did not fit. For example, a title needing
    // three lines with maxLines 2 sets more, and its second line is redrawn elided.
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    painter->setFont(font);
    for (int i = 0; i < lines.size(); ++i) {
        const QTextLine& line = lines[i];
        if (i == lines.size() - 1 && more) {
            // The last line is drawn from its start to the end of the whole text and elided to the
            // box width, so the ellipsis stands for everything that was cut.
            const QString rest = text.mid(line.textStart());
            painter->drawText(
                QRectF(box.left(), box.top() + line.y(), box.width(), fm.lineSpacing()),
                int(Qt::AlignLeft | Qt::AlignTop),
                fm.elidedText(rest, Qt::ElideRight, box.width()));
        } else {
            line.draw(painter, box.topLeft());
        }
    }
    // The height is the number of lines times the line spacing, not the box height; the
    // description is placed with it right under the title.
    return y;
}

void drawLiveMark(QPainter* painter, const QRectF& area) {
    const TextStyle& style = AppFonts::textDarkTheme().titleSmall;
    const QFontMetricsF fm(style.font());
    const QString live = QStringLiteral("Live");
    // The pill is as wide as the word plus 10 px and as tall as the font plus 4 px, anchored at
    // the area's top-left rather than centred in it.
    const QRectF box(area.left(), area.top(), fm.horizontalAdvance(live) + 10, fm.height() + 4);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    painter->fillPath(path, QColor::fromRgba(kLiveRed));
    painter->setFont(style.font());
    painter->setPen(style.color());
    painter->drawText(box, int(Qt::AlignCenter), live);
}

}  // namespace

// ----- days ----------------------------------------------------------------------------------

void DayListModel::setDays(QStringList days) {
    beginResetModel();
    m_days = std::move(days);
    // The clamp runs between begin and end of the reset, so no view sees a selection past the new
    // last row.
    clampSelection();
    endResetModel();
}

QString DayListModel::weekdayText(const QString& day, const QString& languageCode) {
    // A text that is no valid date yields "" rather than a wrong weekday, so its row shows blank
    // lines.
    const QDateTime moment = noonOf(day);
    return moment.isValid()
               ? UtilRepository::formatDate(moment, QStringLiteral("EEEE"), languageCode)
               : QString();
}

QString DayListModel::monthDayText(const QString& day, const QString& languageCode) {
    const QDateTime moment = noonOf(day);
    return moment.isValid()
               ? UtilRepository::formatDate(moment, QStringLiteral("MMM dd"), languageCode)
               : QString();
}

QVariant DayListModel::itemData(int row, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case kit::TitleRole: return weekdayText(m_days[row], AppConstants::LANGUAGE_CODE);
    case kit::SubtitleRole: return monthDayText(m_days[row], AppConstants::LANGUAGE_CODE);
    default: return {};
    }
}

CatchUpDayItem::CatchUpDayItem(QObject* parent) : kit::ItemDelegate(QSize(200, 60), parent) {}

void CatchUpDayItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const Look look = lookOf(option, index);
    // The row is inset 2 px at the top and bottom and 10 px at the right, leaving a gap between
    // rows and at the list's edge.
    const QRectF r = QRectF(option.rect).adjusted(0, 2, -10, -2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (look.hovered) {
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        painter->fillPath(path, QColor::fromRgba(kHoverFill));
    }
    // The amber outline marks keyboard focus; selection only turns the second line amber, and
    // hover only fills.
    if (look.focused) {
        painter->setPen(QPen(QColor::fromRgba(kit::kAmber), 1));
        painter->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    const TextTheme& theme = AppFonts::textDarkTheme();
    const QRectF text = r.adjusted(20, 4, -10, -4);
    const QFont first = theme.bodyLarge.withSize(15).font();
    const QFont second = theme.bodyLarge.withSize(18).font();
    const QFontMetricsF fm1(first);
    const QFontMetricsF fm2(second);
    // Both lines are centred together. In a 48 px text box with lines of 18 and 22 px, the first
    // starts (48 - 18 - 22) / 2 = 4 px down.
    const qreal top = text.top() + (text.height() - fm1.height() - fm2.height()) / 2;
    painter->setFont(first);
    painter->setPen(Qt::white);
    painter->drawText(
        QRectF(text.left(), top, text.width(), fm1.height()), int(Qt::AlignLeft | Qt::AlignVCenter),
        fm1.elidedText(index.data(kit::TitleRole).toString(), Qt::ElideRight, text.width()));
    painter->setFont(second);
    painter->setPen(look.selected ? QColor::fromRgba(kit::kAmber) : QColor(Qt::white));
    painter->drawText(
        QRectF(text.left(), top + fm1.height(), text.width(), fm2.height()),
        int(Qt::AlignLeft | Qt::AlignVCenter),
        fm2.elidedText(index.data(kit::SubtitleRole).toString(), Qt::ElideRight, text.width()));
    painter->restore();
}

// ----- programmes ----------------------------------------------------------------------------

ProgramListModel::ProgramListModel(UtilRepository* util, QObject* parent)
    : kit::LazyListModel(parent), m_util(util) {}

void ProgramListModel::setPrograms(QList<ProgramModelPtr> programs, QString liveId) {
    beginResetModel();
    m_programs = std::move(programs);
    m_liveId = std::move(liveId);
    clampSelection();
    endResetModel();
}

MarkKind ProgramListModel::markOf(int row) const {
    // Out-of-range rows and null entries get no mark, so markOf can be called for any row.
    if (row < 0 || row >= size() || !m_programs[row])
        return kNoMark;
    const ProgramModel& p = *m_programs[row];
    // Live wins over archived; an empty liveId matches nothing, not even a programme whose id is
    // empty.
    if (!m_liveId.isEmpty() && p.id == m_liveId)
        return kLiveMark;
    if (p.hasArchive)
        return AppConstants::VISIBLE_ARCHIVE_ICON ? kArchiveMark : kArchiveSpace;
    return kNoMark;
}

QVariant ProgramListModel::itemData(int row, int role) const {
    const ProgramModel& p = *m_programs[row];
    switch (role) {
    case Qt::DisplayRole:
    case kit::TitleRole: return UtilRepository::decodeBase64(p.title);
    case kit::SubtitleRole: return UtilRepository::decodeBase64(p.description);
    case kit::BadgeRole:
        // Without a UtilRepository, the start stamp is formatted directly as "hh:mm a".
        return m_util ? m_util->getProgramTime(p.start)
                      : UtilRepository::getDateFromStamp(p.start, QStringLiteral("hh:mm a"));
    case MarkKindRole: return int(markOf(row));
    case ArchivedRole: return p.hasArchive;
    default: return {};
    }
}

CatchUpProgramItem::CatchUpProgramItem(QObject* parent)
    : kit::ItemDelegate(QSize(600, kRowHeight), parent) {}

void CatchUpProgramItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const Look look = lookOf(option, index);
    const QRectF r = QRectF(option.rect).adjusted(0, 3, -10, -3);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(r, 6, 6);
    // The selected fill replaces the hover fill, and the amber frame is drawn for a row that is
    // selected or focused.
    if (look.selected)
        painter->fillPath(frame, QColor::fromRgba(kSelectedFill));
    else if (look.hovered)
        painter->fillPath(frame, QColor::fromRgba(kHoverFill));
    if (look.selected || look.focused) {
        painter->setPen(QPen(QColor::fromRgba(kit::kAmber), 1));
        painter->drawPath(frame);
    }

    const TextTheme& theme = AppFonts::textDarkTheme();
    const QRectF inner = r.adjusted(15, 10, -15, -10);
    const QFont timeFont = theme.bodyLarge.withSize(15).font();
    painter->setFont(timeFont);
    painter->setPen(Qt::white);
    // The time column is a fixed 90 px; title and description both begin 10 px past it.
    const qreal timeWidth = 90;
    painter->drawText(
        QRectF(inner.left(), inner.top(), timeWidth, QFontMetricsF(timeFont).height()),
        int(Qt::AlignLeft | Qt::AlignTop), index.data(kit::BadgeRole).toString());

    qreal x = inner.left() + timeWidth + 10;
    const int mark = index.data(MarkKindRole).toInt();
    const QFont titleFont = theme.bodyLarge.withSize(17).font();
    const qreal titleLine = QFontMetricsF(titleFont).height();
    if (mark == kLiveMark) {
        // The live pill gets kMarkWidth + 10 = 50 px; the clock and the empty archive space both
        // take 30 px, so their titles line up.
        drawLiveMark(painter, QRectF(x, inner.top(), kMarkWidth + 10, titleLine));
        x += kMarkWidth + 10;
    } else if (mark == kArchiveMark) {
        Assets::drawMaterialIcon(*painter, QRectF(x, inner.top(), 24, titleLine), kClock, 20,
                                 Qt::white);
        x += 30;
    } else if (mark == kArchiveSpace) {
        x += 30;
    }
    // The title width stays at least 10 px even when the mark pushes x near the right edge, so the
    // text layout never gets a negative width.
    const qreal textWidth = std::max<qreal>(10, inner.right() - x);
    painter->setPen(Qt::white);
    const qreal used = drawWrapped(painter, index.data(kit::TitleRole).toString(), titleFont,
                                   QRectF(x, inner.top(), textWidth, inner.height()), 2);
    // The description starts after the time column whatever the mark, so it also runs under the
    // mark.
    const qreal descLeft = inner.left() + timeWidth + 10;
    painter->setPen(QColor::fromRgba(kDimmed));
    drawWrapped(painter, index.data(kit::SubtitleRole).toString(),
                theme.bodyMedium.withSize(14).font(),
                QRectF(descLeft, inner.top() + used + 4, inner.right() - descLeft,
                       inner.height() - used - 4),
                3);
    painter->restore();
}

}  // namespace vexaro::catchup
