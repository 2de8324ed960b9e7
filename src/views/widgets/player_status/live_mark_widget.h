#pragma once

#include <QWidget>

namespace vexaro {

// The red "Live" label beside a programme that is on air.
class LiveMarkWidget : public QWidget {
    Q_OBJECT

public:
    explicit LiveMarkWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static constexpr int kPaddingX = 5, kPaddingY = 2, kMarginRight = 5, kRadius = 6;
};

}  // namespace vexaro
