#pragma once

// The bodies of the sort dialog and of the season picker: one ticked row among a few, then YES
// (runs the action with the ticked row and closes the dialog) and CANCEL (closes it).

#include "models/season_model.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace vexaro {

class CheckItem;
class NormalBtn;

namespace kit {
class DelayedFocus;
struct KeyPress;
}  // namespace kit

class ChoiceListWidget : public QWidget {
    Q_OBJECT

public:
    ChoiceListWidget(QStringList names, int ticked, std::function<void(int)> onSelect,
                     QWidget* parent = nullptr);

    int tickedIndex() const { return m_ticked; }
    const QList<CheckItem*>& rows() const { return m_rows; }
    NormalBtn* yesButton() const { return m_yes; }
    NormalBtn* cancelButton() const { return m_cancel; }

    // Ticks `index` and, 50 ms later, gives its row the focus; nothing when there is no such row.
    void selectRow(int index);
    void confirm();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick(int index);
    void handleKeyboard(const kit::KeyPress& key);

    std::function<void(int)> m_onSelect;
    QScrollArea* m_scroll = nullptr;
    QList<CheckItem*> m_rows;
    NormalBtn* m_yes = nullptr;
    NormalBtn* m_cancel = nullptr;
    kit::DelayedFocus* m_focus = nullptr;
    int m_ticked = -1;
    bool m_started = false;
    bool m_done = false;
};

// The sort dialog's body: the five orders.
class OrderTypeSelectWidget : public ChoiceListWidget {
    Q_OBJECT

public:
    OrderTypeSelectWidget(int orderIndex, std::function<void(int)> onSelect,
                          QWidget* parent = nullptr);
    // The five order names in the interface language.
    static QStringList orderNames(const QObject* context);
};

// The season picker's body: one row per season, labelled with its title.
class SeasonSelectWidget : public ChoiceListWidget {
    Q_OBJECT

public:
    SeasonSelectWidget(const QList<SeasonModelPtr>& seasons, int selectedIndex,
                       std::function<void(int)> onSelect, QWidget* parent = nullptr);
};

}  // namespace vexaro
