#pragma once

#include <QPixmap>
#include <QWidget>

namespace vexaro {

// The no-signal picture the control bars show when playback has failed: 400 wide, centred, with
// a line under it that says the stream cannot be played now and that Enter tries again. Where
// the place is too low for both, the picture gives way to the line.
class NosignalWidget : public QWidget {
    Q_OBJECT

public:
    explicit NosignalWidget(QWidget* parent = nullptr);

    static constexpr int kPictureWidth = 400;
    static constexpr int kTextGap = 12;
    // Where the picture is drawn inside the widget (empty when the picture is missing).
    QRect pictureRect() const;
    // Where the line is drawn, and its text in the interface language.
    QRect messageRect() const;
    QString message() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QFont messageFont() const;
    QSize messageSize() const;

    QPixmap m_picture;
};

}  // namespace vexaro
