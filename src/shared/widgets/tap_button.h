#pragma once

#include <QAbstractButton>

namespace vexaro {

// The base of the shared buttons: a painted button that tracks the pointer (hoverChanged on
// entering and leaving), takes the keyboard focus, and is activated by a click, Enter or Space,
// as a remote control's OK key does.
class TapButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TapButton(QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    // A key moved the user's attention elsewhere: the pointer's highlight goes until the pointer
    // moves over the button again, so that only the keyboard's mark shows.
    void dropHover();
    // Under the pointer or holding the keyboard focus: the look of a highlighted control.
    bool highlightedByUser() const { return m_hovered || hasFocus(); }

signals:
    void hoverChanged(bool hovered);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovered(bool on);

    bool m_hovered = false;
    bool m_hoverDropped = false;
};

}  // namespace vexaro
