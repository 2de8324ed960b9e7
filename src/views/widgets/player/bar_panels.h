#pragma once

// The rows both bars share. The top row: back, the title and the clock. The middle area: the
// volume column on the left and the picture-in-picture button on the right. Each row owns its
// widgets and reports what the user asked; the volume column also runs its steps on the player.

#include "views/widgets/player/dim_panel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QSlider;

namespace vexaro {

class BarPlayer;

// A white line of the bars in the theme's body-large style at `pixelSize`.
QLabel* barText(QWidget* parent, int pixelSize, Qt::Alignment alignment = Qt::AlignLeft);

class BarTopPanel : public DimPanel {
    Q_OBJECT

public:
    explicit BarTopPanel(QWidget* parent);
    void setTitle(const QString& title);

signals:
    void backClicked();

private:
    QLabel* m_title = nullptr;
};

class BarMiddlePanel : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMaxVolume = 200;

    BarMiddlePanel(BarPlayer* player, QWidget* parent);

    void volumUp();
    void volumDown();
    void setVolumeFraction(double fraction);
    // The slider follows the player's volume, unless the user holds it.
    void refresh();

signals:
    // The player's volume was set; the bar redraws.
    void volumeChanged();
    void pictureInPictureClicked();

private:
    QPointer<BarPlayer> m_player;
    QSlider* m_slider = nullptr;
};

}  // namespace vexaro
