#pragma once

#include "views/setting/widgets/option_dialog.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTimer>

namespace vexaro {

class NormalBtn;

namespace kit {
class LazyListView;
}

// The ticked ids of a list with a select-all button.
//
// Ticking toggles one id (removed when ticked, else appended). The button, while it offers to
// select all, ticks every listed id in list order, else unticks all; then its offer flips. After
// a single tick the offer follows `rule`: the hidden categories compare only the counts (stored
// ids of categories gone from the list still count), the clear-history lists offer select-all
// unless every listed item is ticked.
class TickList {
public:
    enum class Rule { countsDiffer, notAllTicked };

    TickList(QStringList ids, QStringList ticked, Rule rule);

    const QStringList& ids() const { return m_ids; }
    const QStringList& ticked() const { return m_ticked; }
    bool selectAllOffered() const { return m_selectAll; }
    bool isTicked(int row) const;

    // Out-of-range rows do nothing.
    void toggle(int row);
    void toggleAll();
    // The ticked ids joined with "," ("" for none).
    QString joined() const { return m_ticked.join(QLatin1Char(',')); }

private:
    bool offerAfterTick() const;

    QStringList m_ids;
    QStringList m_ticked;
    Rule m_rule;
    bool m_selectAll;
};

// A long list of option rows painted by one delegate: the title (amber when ticked) and a check
// box at the right, in a frame white at 30 % (amber while the row has the keyboard focus).
class CheckListModel : public QAbstractListModel {
    Q_OBJECT

public:
    CheckListModel(QStringList titles, const TickList* ticks, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void changed();

private:
    QStringList m_titles;
    const TickList* m_ticks;
};

// A title too long for its row scrolls sideways without end, as a CheckItem's label does; the
// view repaints for it only while such a title is shown.
class CheckRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CheckRowDelegate(QAbstractItemView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Whether a long title is moving now.
    bool scrolling() const { return m_tick.isActive(); }

private:
    QPointer<QAbstractItemView> m_view;
    QElapsedTimer m_clock;
    mutable QTimer m_tick;
    mutable bool m_painted = false;  // a long title was drawn since the last tick
};

// The dialogs that tick items of a list: the rows, 20 below them the YES, select-all and CANCEL
// buttons at the right. The keys are the option dialogs' (Down, Up, Enter or Space on the focus
// index, which starts at 0); a click ticks its row. YES is the subclass's.
class CheckListDialog : public OptionDialog {
    Q_OBJECT

public:
    CheckListDialog(QStringList ids, QStringList titles, QStringList ticked, TickList::Rule rule,
                    QWidget* parent = nullptr);

    const TickList& ticks() const { return m_ticks; }
    kit::LazyListView* listView() const { return m_view; }
    NormalBtn* toggleButton() const { return m_toggle; }
    void onClick(int index);
    void toggleAll();

protected:
    int rowCount() const override;
    void activateRow(int index) override { onClick(index); }
    void refresh() override;
    QWidget* focusTarget(int index) override;

private:
    TickList m_ticks;
    CheckListModel* m_model;
    kit::LazyListView* m_view;
    NormalBtn* m_toggle;
};

}  // namespace vexaro
