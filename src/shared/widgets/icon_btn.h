#pragma once

#include "shared/theme/text_style.h"
#include "shared/widgets/tap_button.h"

#include <QColor>
#include <QMargins>
#include <QVariantAnimation>

namespace vexaro {

class MarqueeLabel;

// The framed tile of the home, settings and search screens: an asset icon and a marquee label,
// side by side or one above the other. Selection is the caller's: it passes `selected` (amber
// frame, icon 5 wider). clicked() is the activation, hoverChanged() the pointer.
class IconBtn : public TapButton {
    Q_OBJECT

public:
    struct Params {
        QString label;
        QString icon;     // asset name under "assets/images/"
        qreal width = 0;  // tile size before the outer padding; <= 0 fills the space
        qreal height = 0;
        qreal iconSize = 40;
        TextStyle labelStyle;
        Qt::Orientation axis = Qt::Vertical;
        bool selected = false;
        QMargins padding;        // between the frame and the content
        qreal outerPadding = 0;  // around the frame
        QColor borderColor = Qt::transparent;
        qreal radius = 8;
        int labelLines = 1;  // more: a label too wide for one line wraps (MarqueeLabel)
    };

    explicit IconBtn(Params params, QWidget* parent = nullptr);

    const Params& params() const { return m_params; }
    void setSelected(bool selected);
    bool selected() const { return m_params.selected; }
    void setLabel(const QString& label);
    // Changes the tile size; the change animates linearly over 100 ms.
    void setTileSize(qreal width, qreal height);

    MarqueeLabel* labelView() const { return m_label; }
    // Where the icon is drawn and how wide it is now.
    QRectF iconRect() const;
    QColor frameColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place();
    void applySize(QSizeF size);
    QRectF contentRect() const;
    qreal iconHeight(qreal width) const;

    Params m_params;
    MarqueeLabel* m_label;
    QVariantAnimation m_resize;
    QSizeF m_size;
};

// A bare asset icon button, amber when highlighted, else white, with an optional red dot.
class IconBtn1 : public TapButton {
    Q_OBJECT

public:
    IconBtn1(QString icon, qreal size, bool highlighted = false, bool hasNoti = false,
             QWidget* parent = nullptr);

    void setHighlighted(bool highlighted);
    bool highlighted() const { return m_highlighted; }
    void setHasNoti(bool hasNoti);
    bool hasNoti() const { return m_hasNoti; }
    // While on, the button draws a ring while it holds the keyboard focus.
    void setMarksFocus(bool on);
    bool focusMarked() const { return m_marksFocus && hasFocus(); }
    QColor iconColor() const;
    // The notification dot's place, when shown.
    QRectF dotRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    qreal m_size;
    bool m_highlighted;
    bool m_hasNoti;
    bool m_marksFocus = false;
};

// The back arrow: "icon_back.png" at 30 with 10 of space left and right, amber while the pointer
// is over it (or it holds the focus). `text` and `icon` are kept for callers but not shown.
class BackBtn : public TapButton {
    Q_OBJECT

public:
    explicit BackBtn(QString text = QStringLiteral("Back"), QWidget* parent = nullptr);

    QColor iconColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vexaro
