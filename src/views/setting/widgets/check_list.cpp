/*
 * Holds the ticked ids of a check-list dialog, and draws and drives its rows. TickList owns that
 * state. CheckListModel reads it through a pointer to give the view titles and tick marks, and
 * CheckRowDelegate paints each row, scrolling any title that fits neither one line nor two.
 * CheckListDialog builds the list view and the YES, toggle and CANCEL row. Every click, Enter or
 * toggle goes through TickList and then refresh, which renames the toggle, moves the current row
 * to the focus index and signals the model so the marks repaint.
 */
#include "views/setting/widgets/check_list.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/lazy_list_model.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/theme/texts.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/marquee_label.h"
#include "shared/widgets/normal_btn.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vexaro {

// ----- TickList ------------------------------------------------------------------------------

TickList::TickList(QStringList ids, QStringList ticked, Rule rule)
    : m_ids(std::move(ids)), m_ticked(std::move(ticked)), m_rule(rule) {
    // Sets the first offer. Under countsDiffer, select-all is offered unless as many ids are
    // stored as are listed (3 listed and 2 stored: offered). Under notAllTicked it starts offered
    // whatever is stored; only a later single tick re-evaluates it.
    m_selectAll = rule == Rule::countsDiffer ? m_ids.size() != m_ticked.size() : true;
}

// Rows outside the ids read as unticked instead of indexing past the list.
bool TickList::isTicked(int row) const {
    return row >= 0 && row < m_ids.size() && m_ticked.contains(m_ids[row]);
}

// Under countsDiffer only the sizes matter. With 3 listed ids and a ticked list holding 2 of them
// plus one stale id, 3 == 3, so no offer is made although one listed id is unticked. Under
// notAllTicked each listed id is checked.
bool TickList::offerAfterTick() const {
    if (m_rule == Rule::countsDiffer)
        return m_ids.size() != m_ticked.size();
    for (const QString& id : m_ids)
        if (!m_ticked.contains(id))
            return true;
    return false;
}

void TickList::toggle(int row) {
    if (row < 0 || row >= m_ids.size())
        return;
    const QString& id = m_ids[row];
    // removeAll drops every copy of the id, so an id stored twice is fully unticked by one toggle.
    if (m_ticked.contains(id))
        m_ticked.removeAll(id);
    else
        m_ticked.append(id);
    m_selectAll = offerAfterTick();
}

void TickList::toggleAll() {
    // Selecting all copies the ids in list order, which also drops any stale stored ids; clearing
    // empties the list. The offer flips rather than being recomputed, so even with no ids the
    // button alternates between its two words.
    m_ticked = m_selectAll ? m_ids : QStringList();
    m_selectAll = !m_selectAll;
}

// ----- model and delegate --------------------------------------------------------------------

CheckListModel::CheckListModel(QStringList titles, const TickList* ticks, QObject* parent)
    : QAbstractListModel(parent), m_titles(std::move(titles)), m_ticks(ticks) {}

int CheckListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant CheckListModel::data(const QModelIndex& index, int role) const {
    // Rows are counted from the titles, so the titles and the tick list's ids must line up row for
    // row.
    if (!index.isValid() || index.row() >= m_titles.size())
        return {};
    if (role == kit::TitleRole || role == Qt::DisplayRole)
        return m_titles[index.row()];
    if (role == kit::MarkRole)
        return m_ticks->isTicked(index.row());
    return {};
}

void CheckListModel::changed() {
    // Only MarkRole is reported, over every row, since one toggle-all can change them all. An
    // empty list emits nothing because it has no valid first index.
    if (!m_titles.isEmpty())
        emit dataChanged(index(0), index(int(m_titles.size()) - 1), {kit::MarkRole});
}

CheckRowDelegate::CheckRowDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), m_view(view) {
    m_clock.start();
    // About 30 repaints a second while a title scrolls.
    m_tick.setInterval(33);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // Nothing long drawn since the last tick (scrolled away, hidden): stand still.
        if (!m_painted || !m_view) {
            m_tick.stop();
            return;
        }
        // Cleared here and set again by paint, so if no long title is drawn before the next tick,
        // the timer stops.
        m_painted = false;
        // Repaints the whole viewport so every visible scrolling row is redrawn at its new offset.
        m_view->viewport()->update();
    });
}

QSize CheckRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {300, 56};
}

void CheckRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool checked = index.data(kit::MarkRole).toBool();
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    // Insets 5 px at the sides and 3 px at top and bottom, so a 56 px row gets a 50 px frame.
    const QRectF box = QRectF(option.rect).adjusted(5, 3, -5, -3);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(focused ? QColor::fromRgba(kit::kAmber) : QColor(255, 255, 255, 77), 1));
    painter->setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px antialiased line on whole pixels.
    painter->drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    const TextStyle style = AppFonts::textDarkTheme().bodyLarge.withColor(
        checked ? QColor::fromRgba(kit::kAmber) : QColor(Qt::white));
    const QString title = index.data(kit::TitleRole).toString();
    painter->setFont(style.fontFor(title));
    painter->setPen(style.color());
    // Laid out left to right, then mirrored in a right-to-left window: the box on the left.
    const QRectF text = visualRect(option.direction, box, box.adjusted(20, 0, -64, 0));
    // The text area leaves 20 px on the left and 64 px on the right, where the 24 px box sits 20
    // px in from the frame's edge.
    const QFontMetricsF metrics(painter->font());
    const qreal width = metrics.horizontalAdvance(title);
    // Two lines when the words fit them, as the option rows of the dialogs do.
    const QRectF wrapped =
        width > text.width() && title.contains(u' ')
            ? metrics.boundingRect(QRectF(0, 0, text.width(), 1e6), Qt::TextWordWrap, title)
            : QRectF();
    // Wrapping is kept only when the block fits the width (with half a pixel of slack for
    // rounding), takes at most two lines and fits the row height. A title without a space never
    // wraps.
    const bool twoLines = !wrapped.isNull() && wrapped.width() <= text.width() + 0.5 &&
                          wrapped.height() <= 2 * metrics.lineSpacing() + 0.5 &&
                          wrapped.height() <= text.height();
    // A zero or negative text width draws plainly instead of starting the timer.
    if (width <= text.width() || text.width() <= 0) {
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
    } else if (twoLines) {
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, title);
    } else {
        // The marquee of MarqueeLabel: a rest at the first letter, 50 px a second, the next turn
        // 40 px after the end.
        const qreal cycle = width + MarqueeLabel::kGap;
        // One turn is the title's width plus the gap, and offsetAt maps the elapsed time onto it.
        const qreal offset = MarqueeLabel::offsetAt(m_clock.elapsed(), cycle);
        painter->save();
        painter->setClipRect(text);
        // Two copies one cycle apart, clipped to the text area, let the next turn enter as the
        // first leaves. With a 240 px cycle and an offset of 100, they start at -100 and 140.
        for (const qreal start : {-offset, cycle - offset})
            painter->drawText(QRectF(text.left() + start, text.top(), width, text.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, title);
        painter->restore();
        // Records that a long title was drawn, which keeps the timer alive. paint is const, hence
        // the mutable members.
        m_painted = true;
        if (!m_tick.isActive())
            m_tick.start();
    }
    const QRectF icon =
        visualRect(option.direction, box, {box.right() - 20 - 24, box.center().y() - 12, 24, 24});
    Assets::drawMaterialIcon(*painter, icon,
                             checked ? material::checkBox : material::checkBoxOutlineBlank, 24,
                             Qt::white);
    painter->restore();
}

// ----- CheckListDialog -----------------------------------------------------------------------

CheckListDialog::CheckListDialog(QStringList ids, QStringList titles, QStringList ticked,
                                 TickList::Rule rule, QWidget* parent)
    : OptionDialog(parent), m_ticks(std::move(ids), std::move(ticked), rule) {
    // The model points at m_ticks, a member of this dialog. Parenting the model to the dialog ends
    // their lives together.
    m_model = new CheckListModel(std::move(titles), &m_ticks, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_view = new kit::LazyListView(this);
    m_view->setObjectName(QStringLiteral("checkList"));
    // Matches the delegate's 300×56 size hint.
    m_view->setItemSize(QSize(300, 56));
    m_view->setItemDelegate(new CheckRowDelegate(m_view));
    m_view->setModel(m_model);
    m_view->setFocusPolicy(Qt::ClickFocus);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    UtilRepository::setScrollBehavior(m_view);
    // A click goes through onClick, the same path as activateRow from the keys.
    connect(m_view, &kit::LazyListView::rowActivated, this, [this](int row) { onClick(row); });
    column->addWidget(m_view, 1);
    column->addSpacing(20);

    // The toggle's words are long in most languages ("ИЗБИРАНЕ НА ВСИЧКИ"): it takes the room.
    QHBoxLayout* buttons = buttonRow(130, 15);
    const AppLocalizations* l = AppLocalizations::of(this);
    m_toggle = new NormalBtn(
        NormalBtn::dialogParams(240, l ? l->upper(l->select_all()) : QString()), this);
    m_toggle->setObjectName(QStringLiteral("selectAllButton"));
    connect(m_toggle, &QAbstractButton::clicked, this, &CheckListDialog::toggleAll);
    // YES, 15, the toggle, 15, CANCEL, 5.
    buttons->insertWidget(3, m_toggle);
    buttons->insertSpacing(4, 15);
    column->addLayout(buttons);
    // An empty list keeps no current row.
    if (rowCount() > 0)
        m_view->setCurrentRow(0);
    refresh();
}

int CheckListDialog::rowCount() const { return m_model->rowCount(); }

void CheckListDialog::onClick(int index) {
    m_ticks.toggle(index);
    refresh();
}

void CheckListDialog::toggleAll() {
    m_ticks.toggleAll();
    refresh();
}

void CheckListDialog::refresh() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (l)
        m_toggle->setText(l->upper(m_ticks.selectAllOffered() ? l->select_all() : l->clear_all()));
    // Moves the view's current row to the focus index and scrolls it into view. An index out of
    // range, such as -1 or any index in an empty list, is left alone.
    if (focusIndex() >= 0 && focusIndex() < rowCount()) {
        m_view->setCurrentRow(focusIndex());
        m_view->scrollToRow(focusIndex());
    }
    // Comes last, so the marks repaint after the toggle text and the current row are set.
    m_model->changed();
}

// Keyboard focus always goes to the list view, whatever the row, because the rows are painted
// rather than being widgets.
QWidget* CheckListDialog::focusTarget(int) { return m_view; }

}  // namespace vexaro
