#pragma once

// The dimmed strip behind the bars' rows, so white controls read over any picture.

#include <QColor>
#include <QPainter>
#include <QWidget>

namespace vexaro {

class DimPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }
};

}  // namespace vexaro
