#pragma once

#include "shared/widgets/tap_button.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QSlider;

namespace vexaro {

// An on/off switch: a rounded track, green while on, with a white knob. A click flips it.
class SwitchButton : public TapButton {
    Q_OBJECT

public:
    explicit SwitchButton(bool on, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {52, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The boxed setting line of the settings dialogs: 60 high, filled 0xFF39234B, radius 4, a margin
// of 5; an optional icon, the label at size 18, a flexible gap and the control at the right.
class SettingRowBox : public QWidget {
    Q_OBJECT

public:
    SettingRowBox(const QString& icon, const QString& label, QWidget* control,
                  QWidget* parent = nullptr);
    void setLabel(const QString& label);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label;
};

// A horizontal slider of the dialogs, `steps` divisions between `min` and `max`.
QSlider* makeStepSlider(int min, int max, int step, QWidget* parent);

// The YES / CANCEL row at the foot of the settings dialogs: YES runs `onYes`, CANCEL closes the
// overlay that holds `dialog`.
QHBoxLayout* makeYesCancelRow(QWidget* dialog, std::function<void()> onYes);

}  // namespace vexaro
