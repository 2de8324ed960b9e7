/*
 * Provides the shared building blocks of the settings dialogs: a painted on/off switch, the
 * rounded setting row that lays out an optional icon, a label and a control, a stepped horizontal
 * slider, and the YES/CANCEL button row. Each is created standalone, and its caller places it in a
 * dialog's layout.
 */
#include "views/setting/widgets/setting_rows.h"

#include "l10n/app_localizations.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>

namespace vexaro {

SwitchButton::SwitchButton(bool on, QWidget* parent) : TapButton(parent) {
    setCheckable(true);
    setChecked(on);
    // Fixed at the size hint, 52 by 30.
    setFixedSize(sizeHint());
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // For 52 by 30 the track is 48 by 20 with radius 10, shorter than the knob, so the knob
    // overhangs it.
    const QRectF track = QRectF(rect()).adjusted(2, 5, -2, -5);
    // The amber outline shows only while the user has highlighted the switch; otherwise the track
    // has no border.
    p.setPen(highlightedByUser() ? QPen(QColor(0xFFFFC107), 2) : Qt::NoPen);
    p.setBrush(isChecked() ? QColor(0xFF4CAF50) : QColor(255, 255, 255, 77));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob diameter is the height less 4, so 26. It sits 2 px from the top at x 2 when off, or
    // at 52 - 26 - 2 = 24 when on.
    const qreal d = height() - 4;
    // On is the knob at the end: the right, or the left in a right-to-left layout.
    const bool atRight = isChecked() != isRightToLeft();
    const QRectF knob(atRight ? width() - d - 2 : 2, 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
}

SettingRowBox::SettingRowBox(const QString& icon, const QString& label, QWidget* control,
                             QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(70);  // 60 and the margin of 5 above and below
    auto* row = new QHBoxLayout(this);
    // The left inset is the 5 px box margin plus 20 and the right the margin plus 5, so content
    // starts 20 px inside the painted box.
    row->setContentsMargins(5 + 20, 5, 5 + 5, 5);
    row->setSpacing(0);
    if (!icon.isEmpty()) {
        auto* picture = new QLabel(this);
        // The icon is drawn at 30 px in white, scaled for the screen's pixel ratio.
        const QPixmap pixmap = Assets::silhouette(icon, 30, Qt::white, devicePixelRatioF());
        picture->setPixmap(pixmap);
        row->addWidget(picture);
        row->addSpacing(10);
    }
    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    AppFonts::textDarkTheme().bodyLarge.withSize(18).applyTo(*m_label);
    row->addWidget(m_label);
    row->addStretch(1);
    if (control)
        row->addWidget(control);
}

void SettingRowBox::setLabel(const QString& label) { m_label->setText(label); }

void SettingRowBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF39234B));
    // The fill is inset 5 px on every side, leaving the margin outside the rounded box.
    p.drawRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 4, 4);
}

QSlider* makeStepSlider(int min, int max, int step, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(min, max);
    slider->setSingleStep(step);
    // The page step equals the single step, so paging also moves one division.
    slider->setPageStep(step);
    slider->setTickInterval(step);
    slider->setTickPosition(QSlider::NoTicks);
    return slider;
}

QHBoxLayout* makeYesCancelRow(QWidget* dialog, std::function<void()> onYes) {
    auto [yes, cancel] = NormalBtn::makeYesCancel(NormalBtn::dialogParams(150), dialog);
    QObject::connect(yes, &QAbstractButton::clicked, dialog, std::move(onYes));
    // CANCEL dismisses the enclosing overlay; with none, the click does nothing.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] {
        if (kit::Overlay* overlay = kit::Overlay::enclosing(dialog))
            overlay->dismiss();
    });
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addSpacing(15);
    buttons->addWidget(cancel);
    buttons->addSpacing(5);
    return buttons;
}

}  // namespace vexaro
