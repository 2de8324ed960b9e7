/*
 * Builds the widgets both bars share: a dimmed top row with a back button, a title and a clock,
 * and a middle row with a vertical volume column and a picture-in-picture button. The builders
 * create child widgets owned by the bar. They wire the widgets' signals to ControlBar actions:
 * goBack, volumUp, volumDown, setVolumeFraction and setPictureMode. The volume slider works on a 0
 * to 1000 scale. refreshVolume pushes the player's volume into the slider, and sliderMoved turns
 * user drags back into a fraction.
 */
#include "views/widgets/player/control_bar.h"

#include "shared/theme/texts.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/small_views.h"
#include "views/widgets/player/dim_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

// The parts both bars share: the top bar (back, title, clock) and the middle area (volume column,
// picture-in-picture button).

namespace vexaro {

namespace {

constexpr char16_t kVolumeUp = 0xe050;
constexpr char16_t kVolumeDown = 0xe04d;

}  // namespace

// Sets both the WindowText and Text roles, so labels and text-drawing widgets alike show white.
void setWhiteText(QWidget* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    label->setPalette(palette);
}

QWidget* ControlBar::makeTopBar(QLabel** titleOut) {
    auto* bar = new DimPanel(this);
    bar->setFixedHeight(60);
    bar->setMouseTracking(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 0, 20, 0);
    auto* back = new BackBtn(QStringLiteral("Back"), bar);
    connect(back, &QAbstractButton::clicked, this, &ControlBar::goBack);
    row->addWidget(back);
    auto* title = new QLabel(bar);
    title->setAlignment(Qt::AlignCenter);
    AppFonts::textDarkTheme().titleLarge.withColor(Qt::white).applyTo(*title);
    // Stretch 1 gives the title all the free width between the back button and the clock.
    row->addWidget(title, 1);
    row->addWidget(new TimeCounter(false, bar));
    // titleOut is optional; when given, it receives the title label so the caller can set the text
    // later.
    if (titleOut)
        *titleOut = title;
    return bar;
}

QWidget* ControlBar::makeMiddleBar() {
    auto* middle = new QWidget(this);
    middle->setMouseTracking(true);
    auto* row = new QHBoxLayout(middle);
    row->setContentsMargins(10, 10, 20, 10);

    auto* left = new QWidget(middle);
    left->setFixedWidth(100);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    auto* up = BarButton::glyph(kVolumeUp, 40, left);
    connect(up, &QAbstractButton::clicked, this, &ControlBar::volumUp);
    // Kept in m_volumeSlider so refreshVolume can move it.
    m_volumeSlider = new QSlider(Qt::Vertical, left);
    // A thousand steps give the fraction three decimals, e.g. position 250 sets a quarter of
    // kMaxVolume.
    m_volumeSlider->setRange(0, 1000);
    m_volumeSlider->setFixedHeight(160);
    m_volumeSlider->setFocusPolicy(Qt::NoFocus);
    // sliderMoved fires only on user drags, not on setValue, so refreshVolume never feeds back
    // into the player.
    connect(m_volumeSlider, &QSlider::sliderMoved, this, [this](int v) { setVolumeFraction(v / 1000.0); });
    auto* down = BarButton::glyph(kVolumeDown, 40, left);
    connect(down, &QAbstractButton::clicked, this, &ControlBar::volumDown);
    column->addWidget(up, 0, Qt::AlignHCenter);
    column->addWidget(m_volumeSlider, 0, Qt::AlignHCenter);
    column->addWidget(down, 0, Qt::AlignHCenter);

    auto* pip = BarButton::image(QStringLiteral("pip_in.png"), 40, middle, 40);
    pip->setObjectName(QStringLiteral("pipButton"));
    // This button only ever enters picture-in-picture.
    connect(pip, &QAbstractButton::clicked, this, [this] { setPictureMode(true); });

    row->addWidget(left, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(pip, 0, Qt::AlignBottom);
    return middle;
}

void ControlBar::refreshVolume() {
    // Skips while the user holds the handle, so a refresh does not pull the slider from under the
    // pointer.
    if (!m_volumeSlider || !m_player || m_volumeSlider->isSliderDown())
        return;
    // The blocker keeps valueChanged listeners quiet during this programmatic move.
    const QSignalBlocker block(m_volumeSlider);
    // Example: volume at half of kMaxVolume gives 0.5, which the slider shows as 500.
    m_volumeSlider->setValue(qRound(std::clamp(m_player->state().volume / kMaxVolume, 0.0, 1.0) * 1000));
}

}  // namespace vexaro
