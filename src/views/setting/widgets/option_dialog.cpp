/*
 * Provides the base of the setting dialogs: rows walked with Up and Down, a focus index, and a
 * YES/CANCEL button row. Subclasses report the row count, activate a row and refresh their look.
 * handleKeyboard moves the focus index through selectItem, which refreshes and then hands keyboard
 * focus to the row's widget after a delay. Enter or Space activates the focused row unless a
 * button holds focus, and both CANCEL and close finish the enclosing overlay.
 */
#include "views/setting/widgets/option_dialog.h"

#include "l10n/app_localizations.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/hid_usage.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/widgets/normal_btn.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

namespace vexaro {

// Falls back when the stored text is not a number or is out of range. With 3 options, " 2 " gives
// 2, while "5" or "x" gives the fallback.
int storedIndex(const QString& stored, int count, int fallback) {
    bool ok = false;
    const int value = stored.trimmed().toInt(&ok);
    return ok && value >= 0 && value < count ? value : fallback;
}

OptionDialog::OptionDialog(QWidget* parent)
    : QWidget(parent), m_delayedFocus(new kit::DelayedFocus(this)) {
    // Click focus only: Tab in the frame walks the buttons, never the dialog or its rows.
    setFocusPolicy(Qt::ClickFocus);
    // The listener is parented to the dialog and routes every key press to handleKeyboard.
    new kit::KeyListener(this, [this](const kit::KeyPress& press) { handleKeyboard(press); });
    // The frame gives its first button the focus when it opens; the dialog takes it back.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self)
            self->setFocus(Qt::OtherFocusReason);
    });
}

void OptionDialog::addRow(QWidget* row) { m_rows.push_back(row); }

QWidget* OptionDialog::row(int index) const {
    return index >= 0 && index < int(m_rows.size()) ? m_rows[std::size_t(index)] : nullptr;
}

CheckItem* OptionDialog::makeCheckRow(const QString& label, QWidget* parent) {
    auto* item = new CheckItem(label, false, parent);
    item->setFocusPolicy(Qt::ClickFocus);
    // The index is captured when the row is made, so rows must be made in display order.
    const int index = int(m_rows.size());
    connect(item, &QAbstractButton::clicked, this, [this, index] {
        activateRow(index);
        refresh();
    });
    addRow(item);
    return item;
}

bool OptionDialog::focusOnButton() const {
    QWidget* focus = QApplication::focusWidget();
    // YES, CANCEL, or any other button inside the dialog that is not one of its rows counts as a
    // button. A focused check row does not, so Enter on it still activates through the focus
    // index.
    return focus && (focus == m_yes || focus == m_cancel ||
                     (qobject_cast<QAbstractButton*>(focus) && isAncestorOf(focus) &&
                      std::find(m_rows.begin(), m_rows.end(), focus) == m_rows.end()));
}

void OptionDialog::selectItem(int index) {
    m_focusIndex = index;
    refresh();
    // Refreshes before moving focus, so the new row is marked by the time it takes the focus.
    m_delayedFocus->focus(focusTarget(index));
}

QWidget* OptionDialog::focusTarget(int index) {
    QWidget* target = row(index);
    // With no such row, the dialog itself takes focus, which keeps the keys inside it.
    return target ? target : this;
}

void OptionDialog::handleKeyboard(const kit::KeyPress& press) {
    using namespace kit::hid;
    if (press.is(kDown)) {
        // Stops at the last row instead of wrapping.
        if (m_focusIndex + 1 < rowCount())
            selectItem(m_focusIndex + 1);
    } else if (press.is(kUp)) {
        // firstIndex bounds the top, so a subclass can keep the rows above it out of reach.
        if (m_focusIndex - 1 >= firstIndex())
            selectItem(m_focusIndex - 1);
    } else if (press.is(kEnter) || press.is(kSpace)) {
        // Enter on a focused button is left to the button, so it is not also counted as a row
        // activation.
        if (focusOnButton())
            return;
        if (m_focusIndex >= 0 && m_focusIndex < rowCount()) {
            activateRow(m_focusIndex);
            refresh();
        }
    } else if (!focusOnButton()) {
        otherKey(press);
    }
}

void OptionDialog::close() {
    // Without an enclosing overlay, closing does nothing.
    if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
        overlay->finish();
}

QHBoxLayout* OptionDialog::buttonRow(qreal width, int gap) {
    const NormalBtn::YesCancel pair =
        NormalBtn::makeYesCancel(NormalBtn::dialogParams(width), this);
    m_yes = pair.yes;
    m_cancel = pair.cancel;
    connect(m_yes, &QAbstractButton::clicked, this, [this] { onYes(); });
    connect(m_cancel, &QAbstractButton::clicked, this, &OptionDialog::close);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(m_yes);
    row->addSpacing(gap);
    row->addWidget(m_cancel);
    // Leaves a 5 px margin after CANCEL at the right edge.
    row->addSpacing(5);
    return row;
}

}  // namespace vexaro
