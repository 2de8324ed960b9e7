/*
 * Builds the bodies of small pick-one dialogs. ChoiceListWidget lays out one CheckItem per name in
 * a scroll area above YES and CANCEL; a click ticks its row, the first show focuses the ticked
 * row, and an event filter scrolls each row that gains the focus into view. confirm hands the
 * ticked index to the callback and then finishes the enclosing overlay with it, cancel dismisses
 * the overlay, and only the first of the two has any effect. The subclasses supply only the names:
 * the localized sort orders or the season titles.
 */
#include "views/contents/widgets/choice_list_widget.h"

#include "l10n/app_localizations.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/key_router.h"
#include "shared/kit/overlay_host.h"
#include "shared/widgets/normal_btn.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexaro {

ChoiceListWidget::ChoiceListWidget(QStringList names, int ticked, std::function<void(int)> onSelect,
                                   QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_ticked(ticked) {
    setObjectName(QStringLiteral("choiceList"));
    // The rows and the buttons are the dialog's steps; neither the body nor its scroll area is
    // one, so that every arrow moves a mark the user sees.
    setFocusPolicy(Qt::NoFocus);
    m_focus = new kit::DelayedFocus(this);
    // Key presses reach handleKeyboard through this listener.
    new kit::KeyListener(this, [this](const kit::KeyPress& key) { handleKeyboard(key); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = m_scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* list = new QWidget(scroll);
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto* rows = new QVBoxLayout(list);
    // The rows keep their own gap of 6 between their boxes; five of them fit a 500-high dialog.
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(0);
    for (int i = 0; i < names.size(); ++i) {
        auto* row = new CheckItem(names[i], i == m_ticked, list);
        row->setObjectName(QStringLiteral("choiceRow%1").arg(i));
        // `i` is captured by value, so each row ticks its own position.
        connect(row, &QAbstractButton::clicked, this, [this, i] { tick(i); });
        // The filter sees each row's focus-in, which eventFilter turns into scrolling.
        row->installEventFilter(this);
        rows->addWidget(row);
        m_rows << row;
    }
    // The stretch keeps the rows at the top when they do not fill the scroll area.
    rows->addStretch(1);
    scroll->setWidget(list);
    // Neither the viewport nor the list fills its background, so the dialog's own background shows
    // behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addSpacing(20);

    NormalBtn::Params button = NormalBtn::dialogParams(150);
    button.textStyle.reset();  // the button's own titleMedium
    const NormalBtn::YesCancel pair = NormalBtn::makeYesCancel(button, this);
    m_yes = pair.yes;
    m_cancel = pair.cancel;
    connect(m_yes, &QAbstractButton::clicked, this, &ChoiceListWidget::confirm);
    connect(m_cancel, &QAbstractButton::clicked, this, &ChoiceListWidget::cancel);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(m_yes);
    buttons->addSpacing(15);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
}

void ChoiceListWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // showEvent runs on every show; the focus is set only on the first, so showing the dialog
    // again does not pull the focus back to the ticked row.
    if (m_started)
        return;
    m_started = true;
    // The dialog opens on the ticked row, marked: Enter keeps it, the first arrow moves on from it.
    const int row = m_ticked >= 0 && m_ticked < m_rows.size() ? m_ticked : 0;
    // With no rows the focus goes to YES, so Enter still answers the dialog.
    if (!m_rows.isEmpty())
        m_rows[row]->setFocus(Qt::OtherFocusReason);
    else
        m_yes->setFocus(Qt::OtherFocusReason);
}

bool ChoiceListWidget::eventFilter(QObject* watched, QEvent* event) {
    // The row the keys reach is scrolled into view.
    if (event->type() == QEvent::FocusIn)
        if (auto* row = qobject_cast<CheckItem*>(watched))
            m_scroll->ensureWidgetVisible(row, 0, 0);
    return QWidget::eventFilter(watched, event);
}

// Only the marks change; the focus stays where it is. An index out of range changes nothing.
void ChoiceListWidget::tick(int index) {
    if (index < 0 || index >= m_rows.size())
        return;
    m_ticked = index;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setCheckedMark(i == m_ticked);
}

void ChoiceListWidget::selectRow(int index) {
    if (index < 0 || index >= m_rows.size())
        return;
    tick(index);
    m_focus->focus(m_rows[index]);
}

void ChoiceListWidget::confirm() {
    if (m_done)
        return;
    m_done = true;
    // The callback may destroy this widget; the QPointer tells whether it still exists before the
    // overlay is finished.
    QPointer<ChoiceListWidget> self(this);
    // With nothing ticked (-1) the callback is skipped, yet the overlay is still finished with -1.
    if (m_onSelect && m_ticked >= 0)
        m_onSelect(m_ticked);
    if (self)
        if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
            overlay->finish(m_ticked);
}

void ChoiceListWidget::cancel() {
    if (m_done)
        return;
    // m_done is shared with confirm, so a second click or key after the first answer does nothing.
    m_done = true;
    if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
        overlay->dismiss();
}

void ChoiceListWidget::handleKeyboard(const kit::KeyPress& key) {
    // Escape is the dialog's own; a focused row or button takes Enter itself.
    if (!key.is(kit::hid::kEnter))
        return;
    // Enter acts only when no child has the focus; it then ticks the ticked row again and moves
    // the focus to it. With nothing ticked, selectRow does nothing.
    QWidget* focused = focusWidget();
    if (focused && focused != this)
        return;
    selectRow(m_ticked);
}

QStringList OrderTypeSelectWidget::orderNames(const QObject* context) {
    const AppLocalizations* l = AppLocalizations::of(context);
    // Without localizations reachable from `context`, English names in the same order are used;
    // the position in this list is the index handed to the callback.
    if (!l)
        return {QStringLiteral("Date added"), QStringLiteral("Number"), QStringLiteral("Rating"),
                QStringLiteral("A-Z"), QStringLiteral("Z-A")};
    return {l->order_by_added(), l->order_by_number(), l->order_by_rating(), l->sort_a_z(),
            l->sort_z_a()};
}

OrderTypeSelectWidget::OrderTypeSelectWidget(int orderIndex, std::function<void(int)> onSelect,
                                             QWidget* parent)
    : ChoiceListWidget(orderNames(parent), orderIndex, std::move(onSelect), parent) {
    setObjectName(QStringLiteral("orderTypeSelect"));
}

namespace {
QStringList seasonNames(const QList<SeasonModelPtr>& seasons) {
    QStringList names;
    for (const SeasonModelPtr& s : seasons)
        names << (s ? s->title : QString());
    return names;
}
}  // namespace

SeasonSelectWidget::SeasonSelectWidget(const QList<SeasonModelPtr>& seasons, int selectedIndex,
                                       std::function<void(int)> onSelect, QWidget* parent)
    : ChoiceListWidget(seasonNames(seasons), selectedIndex, std::move(onSelect), parent) {
    setObjectName(QStringLiteral("seasonSelect"));
}

}  // namespace vexaro
