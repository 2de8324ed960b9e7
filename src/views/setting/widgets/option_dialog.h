#pragma once

#include "shared/kit/key_router.h"

#include <QString>
#include <QWidget>

#include <vector>

class QBoxLayout;
class QHBoxLayout;

namespace vexaro {

class CheckItem;
class NormalBtn;

namespace kit {
class DelayedFocus;
}

// A stored number used as a row index: the number when it is a whole number from 0 to
// `count` - 1, else `fallback`.
int storedIndex(const QString& stored, int count, int fallback);

// What the option dialogs share: rows with a focus index that Arrow Down and Up move (no
// wrap; the row takes the keyboard focus 50 ms later), Enter or Space acting on the row at the
// focus index, a click acting on the clicked row without moving the focus index, and the YES
// and CANCEL buttons at the right. The dialog itself holds the keyboard at opening. Open it with
// AlertOptions::ownKeys so that the dialog frame leaves these keys to it.
class OptionDialog : public QWidget {
    Q_OBJECT

public:
    explicit OptionDialog(QWidget* parent = nullptr);

    int focusIndex() const { return m_focusIndex; }
    NormalBtn* yesButton() const { return m_yes; }
    NormalBtn* cancelButton() const { return m_cancel; }

    void handleKeyboard(const kit::KeyPress& press);
    // Closes the dialog (its frame) without storing.
    void close();

protected:
    // Rows in the order of the focus index; the dialog keeps them as its focus nodes.
    void addRow(QWidget* row);
    QWidget* row(int index) const;
    virtual int rowCount() const { return int(m_rows.size()); }
    // The lowest index Arrow Up reaches.
    virtual int firstIndex() const { return 0; }
    void setFocusIndex(int index) { m_focusIndex = index; }
    // Enter or Space on the row at the focus index, and a click on a row.
    virtual void activateRow(int index) = 0;
    virtual void onYes() = 0;
    // Any other key on the row at the focus index.
    virtual void otherKey(const kit::KeyPress& press) { Q_UNUSED(press); }
    // Re-marks the rows after a change.
    virtual void refresh() {}
    // What takes the keyboard focus for row `index` (default: the row itself, else the dialog).
    virtual QWidget* focusTarget(int index);
    // Moves the focus index and, after the delay, the keyboard focus to that row.
    void selectItem(int index);
    // The YES and CANCEL row: YES, `gap`, CANCEL, 5; buttons `width` wide.
    QHBoxLayout* buttonRow(qreal width = 150, int gap = 15);
    // A CheckItem row that the keys reach only through the focus index.
    CheckItem* makeCheckRow(const QString& label, QWidget* parent);
    // A key that reached a button of the dialog is the button's (the frame clicks it).
    bool focusOnButton() const;
    // Buttons that are not rows (the select-all button), for focusOnButton.
    kit::DelayedFocus* delayedFocus() const { return m_delayedFocus; }

private:
    std::vector<QWidget*> m_rows;
    int m_focusIndex = 0;
    kit::DelayedFocus* m_delayedFocus;
    NormalBtn* m_yes = nullptr;
    NormalBtn* m_cancel = nullptr;
};

}  // namespace vexaro
