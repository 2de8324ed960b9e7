#pragma once

#include "shared/theme/text_style.h"
#include "shared/widgets/tap_button.h"

#include <QColor>
#include <QPointer>

#include <optional>

class QHBoxLayout;
class QSpacerItem;

namespace vexaro {

class MarqueeLabel;

// The text button of every dialog and panel. Under the pointer (or with the keyboard focus) its
// label turns amber and its border white; a label too long for it scrolls. clicked() is onTap.
class NormalBtn : public TapButton {
    Q_OBJECT

public:
    struct Params {
        QString text;                               // "" means no label
        QWidget* icon = nullptr;                    // leading view, taken over
        std::optional<char16_t> trailingIcon = {};  // a Material glyph
        qreal iconPadding = 10;
        qreal width = 100;  // the button is 10 wider
        qreal height = 40;  // and 10 higher
        qreal radius = 4;
        QColor color = QColor(255, 255, 255, 31);  // white at 12 %
        QColor borderColor = Qt::transparent;
        qreal leftGap = 10;
        qreal rightGap = 10;
        std::optional<TextStyle> textStyle = {};  // none: titleMedium at 15
    };

    explicit NormalBtn(Params params, QWidget* parent = nullptr);

    // The filled button of a dialog's button row: `width`, 40 high, radius 4, violet 0xFF7000E1,
    // bodyLarge. Callers change only what differs.
    static Params dialogParams(qreal width, QString text = {});
    struct YesCancel {
        NormalBtn* yes;
        NormalBtn* cancel;
    };
    // A dialog's YES and CANCEL in capitals of the interface language ("yesButton",
    // "cancelButton"), both from `params` but for the text.
    static YesCancel makeYesCancel(Params params, QWidget* parent);

    const Params& params() const { return m_params; }
    void setText(const QString& text);
    // The width (as Params::width) at which `text` stands whole beside the button's icons.
    qreal widthFor(const QString& text) const;
    void setWidth(qreal width);
    MarqueeLabel* labelView() const { return m_label; }
    // The width the label is given (0 without a label).
    int labelRoom() const;
    QColor currentBorderColor() const;
    QColor currentTextColor() const;
    // The spaces standing for missing icons (null when an icon stands there).
    QWidget* leftGapView() const { return m_leftGap; }
    QWidget* rightGapView() const { return m_rightGap; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void fitStretches();

    Params m_params;
    TextStyle m_style;
    MarqueeLabel* m_label;
    QHBoxLayout* m_row = nullptr;
    QSpacerItem* m_leadStretch = nullptr;
    QSpacerItem* m_tailStretch = nullptr;
    QWidget* m_leftGap = nullptr;
    QWidget* m_rightGap = nullptr;
};

// One option row: the label (amber when checked) and a check box on the right. A label too long
// for one line takes two when its words fit; only a longer one scrolls.
class CheckItem : public TapButton {
    Q_OBJECT

public:
    CheckItem(QString label, bool checked, QWidget* parent = nullptr);

    void setCheckedMark(bool checked);
    bool checkedMark() const { return m_checked; }
    void setLabel(const QString& label);
    MarqueeLabel* labelView() const { return m_label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF boxRect() const;
    void place();

    bool m_checked;
    MarqueeLabel* m_label;
};

}  // namespace vexaro
