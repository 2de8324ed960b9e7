#pragma once

// The full-screen button the control bars place: toggles full screen of the video view it
// stands in. Without a picture of the caller's it draws the enter or the exit glyph.

#include <QAbstractButton>
#include <QIcon>

namespace vexaro {

class FullScreenButton : public QAbstractButton {
    Q_OBJECT

public:
    // `size` 0: the button size of the controls theme of the video view it stands in.
    explicit FullScreenButton(QWidget* parent = nullptr, QIcon icon = {}, int size = 0);

    QSize sizeHint() const override { return {m_size, m_size}; }
    // True when the button would leave full screen (it stands in the full-screen page).
    bool showsExit() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void applyTheme();

    QIcon m_custom;
    int m_size;
    bool m_themeSize;
    QColor m_color = Qt::white;
};

}  // namespace vexaro
