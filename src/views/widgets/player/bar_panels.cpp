/*
 * Builds the rows both player bars share and runs their volume controls. barText gives the white
 * labels used across the bars. BarTopPanel lays out back, title and clock and forwards the back
 * click. BarMiddlePanel maps a vertical 0..1000 slider onto the player's volume range
 * 0..kMaxVolume and adds step buttons; each change it makes emits volumeChanged. refresh copies
 * the player's volume back into the slider, so the slider mirrors the player.
 */
#include "views/widgets/player/bar_panels.h"

#include "repositories/player/player_repository.h"
#include "shared/theme/texts.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/small_views.h"
#include "views/widgets/player/bar_button.h"
#include "views/widgets/player/bar_player.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace vexaro {

namespace {

constexpr char16_t kVolumeUp = 0xe050;
constexpr char16_t kVolumeDown = 0xe04d;

}  // namespace

QLabel* barText(QWidget* parent, int pixelSize, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    AppFonts::textDarkTheme().bodyLarge.withSize(pixelSize).withColor(Qt::white).applyTo(*label);
    // Vertical centring is always added, so callers give only the horizontal alignment.
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

BarTopPanel::BarTopPanel(QWidget* parent) : DimPanel(parent) {
    setFixedHeight(60);
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 20, 0);
    auto* back = new BackBtn(QStringLiteral("Back"), this);
    connect(back, &QAbstractButton::clicked, this, &BarTopPanel::backClicked);
    row->addWidget(back);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    AppFonts::textDarkTheme().titleLarge.withColor(Qt::white).applyTo(*m_title);
    // Stretch 1 gives the title all the free width, centring it between back and the clock.
    row->addWidget(m_title, 1);
    row->addWidget(new TimeCounter(false, this));
}

void BarTopPanel::setTitle(const QString& title) { m_title->setText(title); }

BarMiddlePanel::BarMiddlePanel(BarPlayer* player, QWidget* parent)
    : QWidget(parent), m_player(player) {
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 20, 10);

    auto* left = new QWidget(this);
    left->setFixedWidth(100);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    auto* up = BarButton::glyph(kVolumeUp, 40, left);
    connect(up, &QAbstractButton::clicked, this, &BarMiddlePanel::volumUp);
    m_slider = new QSlider(Qt::Vertical, left);
    // Slider units are thousandths of kMaxVolume: 500 gives fraction 0.5 and volume 100.
    m_slider->setRange(0, 1000);
    m_slider->setFixedHeight(160);
    m_slider->setFocusPolicy(Qt::NoFocus);
    // sliderMoved comes only from the user's drag, so refresh's setValue does not come back here
    // as a volume change.
    connect(m_slider, &QSlider::sliderMoved, this,
            [this](int v) { setVolumeFraction(v / 1000.0); });
    auto* down = BarButton::glyph(kVolumeDown, 40, left);
    connect(down, &QAbstractButton::clicked, this, &BarMiddlePanel::volumDown);
    column->addWidget(up, 0, Qt::AlignHCenter);
    column->addWidget(m_slider, 0, Qt::AlignHCenter);
    column->addWidget(down, 0, Qt::AlignHCenter);

    auto* pip = BarButton::image(QStringLiteral("pip_in.png"), 40, this, 40);
    pip->setObjectName(QStringLiteral("pipButton"));
    connect(pip, &QAbstractButton::clicked, this, &BarMiddlePanel::pictureInPictureClicked);

    row->addWidget(left, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(pip, 0, Qt::AlignBottom);
}

void BarMiddlePanel::volumUp() {
    // No step up at or above kMaxVolume, no step down at or below 0; the step size is the
    // repository's.
    if (!m_player || m_player->state().volume >= kMaxVolume)
        return;
    m_player->setVolume(m_player->state().volume + PlayerRepository::kVolumeStep);
    emit volumeChanged();
}

void BarMiddlePanel::volumDown() {
    if (!m_player || m_player->state().volume <= 0)
        return;
    m_player->setVolume(m_player->state().volume - PlayerRepository::kVolumeStep);
    emit volumeChanged();
}

void BarMiddlePanel::setVolumeFraction(double fraction) {
    if (!m_player)
        return;
    // The fraction is clamped first, so the volume stays within 0 and kMaxVolume.
    m_player->setVolume(std::clamp(fraction, 0.0, 1.0) * kMaxVolume);
    emit volumeChanged();
}

void BarMiddlePanel::refresh() {
    // Skipped while the user holds the slider, so a drag is not pulled back to the old volume.
    if (!m_player || m_slider->isSliderDown())
        return;
    // Blocks the slider's signals while its value is set from the player.
    const QSignalBlocker block(m_slider);
    // Example: volume 150 gives 0.75 and slider 750; a volume above 200 clamps to 1000.
    m_slider->setValue(qRound(std::clamp(m_player->state().volume / kMaxVolume, 0.0, 1.0) * 1000));
}

}  // namespace vexaro
