#pragma once

// The settings drawer of the control bars: playback speed, picture-in-picture corner and size,
// and the aspect of the window. It shows the values it is given and reports choices; the bar
// applies them and closes it.

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;
class QSlider;

namespace vexaro {

// One choice line of the drawer, amber while it is the selected value.
class DrawerChoiceRow : public QAbstractButton {
    Q_OBJECT

public:
    DrawerChoiceRow(QString text, QWidget* parent = nullptr, int iconRotation = -1);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {280, 40}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool m_selected = false;
    bool m_hover = false;
    // Degrees the corner picture is turned; -1 for a row without picture.
    int m_rotation;
};

class PlaybackDrawer : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 630;
    static constexpr double kSpeeds[3] = {0.5, 1.0, 2.0};

    explicit PlaybackDrawer(QWidget* parent = nullptr);

    void setValues(double rate, int corner, double pipSize, int aspectIndex);

    DrawerChoiceRow* speedRow(int i) const { return m_speeds.value(i); }
    DrawerChoiceRow* positionItem(int corner) const { return m_corners.value(corner); }
    DrawerChoiceRow* aspectRow(int i) const { return m_aspects.value(i); }
    QSlider* sizeSlider() const { return m_size; }
    QString sizeHeading() const;

signals:
    void speedChosen(double rate);
    void cornerChosen(int corner);
    void sizeChanged(double size);
    void aspectChosen(int aspectIndex);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<DrawerChoiceRow*> m_speeds;
    QList<DrawerChoiceRow*> m_corners;
    QList<DrawerChoiceRow*> m_aspects;
    QLabel* m_sizeHeading = nullptr;
    QSlider* m_size = nullptr;
    bool m_setting = false;
};

}  // namespace vexaro
