#pragma once

#include <QPixmap>
#include <QWidget>

namespace vexaro {

// The no-signal picture the control bars show when playback has failed: 400 wide, centred.
class NosignalWidget : public QWidget {
    Q_OBJECT

public:
    explicit NosignalWidget(QWidget* parent = nullptr);

    static constexpr int kPictureWidth = 400;
    // Where the picture is drawn inside the widget (empty when the picture is missing).
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap m_picture;
};

}  // namespace vexaro
