/*
 * Implements the subtitle settings form. The constructor reads the current values through a
 * PlayerRepository and builds the switch, the size slider, two colour swatches and a preview
 * label. Each edit updates a member and calls refresh, which repaints the swatches and the
 * preview. Colours come from a QColorDialog whose every change is taken at once through takeColor.
 * onSave writes the four values as core data and finishes the enclosing overlay, while CANCEL
 * leaves storage untouched.
 */
#include "views/setting/widgets/setting_subtitle_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/widgets/tap_button.h"
#include "views/setting/widgets/setting_rows.h"

#include <QColorDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexaro {

namespace keys = storage_keys;

namespace {

// Bounds of the size slider: step 0 is 20 and step 8 is 100, 10 apart.
constexpr double kMinSize = 20;
constexpr double kMaxSize = 100;

// A clickable square filled with the colour it is given, with an amber border while highlighted
// and a faint white one otherwise.
class Swatch : public TapButton {
public:
    explicit Swatch(QWidget* parent) : TapButton(parent) { setFixedSize(45, 45); }
    void setColor(QColor color) {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(highlightedByUser() ? QPen(QColor(0xFFFFC107), 2)
                                     : QPen(QColor(255, 255, 255, 77), 1));
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }

private:
    QColor m_color;
};

}  // namespace

QString SettingSubtitleWidget::sizeText(double size) { return QString::number(size, 'f', 1); }

QString SettingSubtitleWidget::colorText(QColor color) {
    // Opaque white gives 4294967295, the ARGB word written as an unsigned decimal.
    return QString::number(quint32(color.rgba()));
}

QColor SettingSubtitleWidget::withAlphaOf(QColor picked, QColor before) {
    // Only the alpha channel comes from `before`; red, green and blue come from `picked`.
    picked.setAlpha(before.alpha());
    return picked;
}

SettingSubtitleWidget::SettingSubtitleWidget(StorageRepository* storage, PlayerRepository* player,
                                             QWidget* parent)
    : QWidget(parent), m_storage(storage) {
    ServiceRegistry& registry = ServiceRegistry::instance();
    if (!m_storage && registry.isRegistered<StorageRepository>())
        m_storage = &registry.get<StorageRepository>();
    // Player source order: the argument, then the registered repository, then a temporary one
    // built over storage.
    if (!player && registry.isRegistered<PlayerRepository>())
        player = &registry.get<PlayerRepository>();
    // `own` lives only until the end of the constructor, the only place the repository is used.
    std::unique_ptr<PlayerRepository> own;
    if (!player && m_storage) {
        own = std::make_unique<PlayerRepository>(*m_storage);
        player = own.get();
    }
    if (player) {
        m_enabled = player->getSubtitleEnabled();
        const double size = player->getSubtitleSize();
        // Stored sizes are clamped to 20..100, and a NaN or infinite value falls back to 40, so
        // the slider position below is always in range.
        m_size = std::isfinite(size) ? std::clamp(size, kMinSize, kMaxSize) : 40;
        m_textColor = QColor::fromRgba(player->getSubtitleColor(false));
        m_backgroundColor = QColor::fromRgba(player->getSubtitleColor(true));
    } else {
        // Without any player repository, the switch starts on and the size at 40, from the member
        // defaults.
        m_textColor = QColor::fromRgba(StorageRepository::kSubtitleColorDefault);
        m_backgroundColor = QColor::fromRgba(StorageRepository::kSubtitleBackgroundDefault);
    }

    const AppLocalizations* l = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_switch = new SwitchButton(m_enabled, this);
    m_switch->setObjectName(QStringLiteral("subtitleSwitch"));
    // The switch only updates the member; nothing is stored until YES.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        m_enabled = on;
        refresh();
    });
    column->addWidget(new SettingRowBox(QStringLiteral("subtitle.png"),
                                        l ? l->enable_subtitles() : QString(), m_switch, this));

    auto* area = new QWidget(this);
    area->setFixedWidth(300);
    auto* line = new QHBoxLayout(area);
    line->setContentsMargins(0, 0, 10, 0);
    m_slider = makeStepSlider(0, 8, 1, area);
    m_slider->setObjectName(QStringLiteral("subtitleSizeSlider"));
    // Nearest step: size 40 gives 2, and size 45 gives lround(2.5) = 3 while m_size keeps 45 until
    // the slider moves. The value is set before the valueChanged connection, so it does not
    // overwrite m_size.
    m_slider->setValue(int(std::lround((m_size - kMinSize) / 10)));
    m_sizeText = new QLabel(area);
    AppFonts::textDarkTheme().bodyLarge.applyTo(*m_sizeText);
    line->addWidget(m_slider, 1);
    line->addWidget(m_sizeText);
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        // Step 3 gives 20 + 30 = 50.
        m_size = kMinSize + 10 * step;
        refresh();
    });
    column->addWidget(new SettingRowBox(QStringLiteral("subtitle_size.png"),
                                        l ? l->subtitel_size() : QString(), area, this));
    // colorPickBtn stores each swatch in its member, and refresh needs both before it first runs.
    column->addWidget(new SettingRowBox(QStringLiteral("subtitle_color.png"),
                                        l ? l->subtitel_color() : QString(), colorPickBtn(true),
                                        this));
    column->addWidget(new SettingRowBox(QStringLiteral("subtitle_background.png"),
                                        l ? l->subtitel_background() : QString(),
                                        colorPickBtn(false), this));
    column->addSpacing(20);

    m_preview = new QLabel(QStringLiteral("Subtitle Test"), this);
    m_preview->setObjectName(QStringLiteral("subtitlePreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFixedSize(250, 80);
    m_preview->setAutoFillBackground(true);
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // YES saves; CANCEL dismisses the overlay through makeYesCancelRow, dropping unsaved edits.
    column->addLayout(makeYesCancelRow(this, [this] { onSave(); }));
    column->addSpacing(10);
    refresh();
}

QWidget* SettingSubtitleWidget::colorPickBtn(bool isTextColor) {
    auto* swatch = new Swatch(this);
    swatch->setObjectName(isTextColor ? QStringLiteral("textColorSwatch")
                                      : QStringLiteral("backgroundColorSwatch"));
    (isTextColor ? m_textSwatch : m_backgroundSwatch) = swatch;
    connect(swatch, &QAbstractButton::clicked, this,
            [this, isTextColor] { pickColor(isTextColor); });
    return swatch;
}

void SettingSubtitleWidget::takeColor(bool isTextColor, QColor picked) {
    // An invalid colour is ignored and leaves the current choice.
    if (!picked.isValid())
        return;
    QColor& target = isTextColor ? m_textColor : m_backgroundColor;
    target = withAlphaOf(picked, target);
    refresh();
}

void SettingSubtitleWidget::pickColor(bool isTextColor) {
    const AppLocalizations* l = AppLocalizations::of(this);
    auto* picker = new QColorDialog(isTextColor ? m_textColor : m_backgroundColor, window());
    // The picker deletes itself when closed and has no OK or Cancel buttons.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setOptions(QColorDialog::NoButtons);
    picker->setWindowTitle(
        l ? (isTextColor ? l->select_subtitle_color() : l->select_background_color()) : QString());
    // Every colour picked is taken at once; the picker's own answer is not needed.
    QPointer<SettingSubtitleWidget> self(this);
    // The picker is the connection's context, so the connection ends with it; `self` guards
    // against this widget being deleted while the picker is still open.
    connect(picker, &QColorDialog::currentColorChanged, picker,
            [self, isTextColor](const QColor& color) {
                if (self)
                    self->takeColor(isTextColor, color);
            });
    // open() returns at once, so pickColor does not wait for the picker.
    picker->open();
}

void SettingSubtitleWidget::refresh() {
    // The label shows the whole part, so 45 reads "45px".
    m_sizeText->setText(QString::number(int(m_size)) + QStringLiteral("px"));
    // Both casts rely on the swatches made by colorPickBtn, which exist once the constructor has
    // added the colour rows.
    static_cast<Swatch*>(m_textSwatch)->setColor(m_textColor);
    static_cast<Swatch*>(m_backgroundSwatch)->setColor(m_backgroundColor);
    QPalette palette = m_preview->palette();
    palette.setColor(QPalette::Window, m_backgroundColor);
    m_preview->setPalette(palette);
    // The sample shrinks to fit its box, as a larger size would clip it: the size shows in
    // proportion, the whole text stays readable.
    const TextStyle full = AppFonts::textDarkTheme().titleMedium.withSize(m_size);
    const QFontMetricsF metrics(full.font());
    const qreal width = metrics.horizontalAdvance(m_preview->text());
    const qreal height = metrics.height();
    // Example: in the 250 by 80 box the text may use 234 by 72. If it measured 468 px wide at size
    // 100, the scale is 0.5 and the preview draws at size 50. The scale never exceeds 1, so small
    // sizes show as they are.
    const qreal scale = std::min({1.0, width > 0 ? (m_preview->width() - 16) / width : 1.0,
                                  height > 0 ? (m_preview->height() - 8) / height : 1.0});
    // Floored and kept at least 1, so a tiny scale never gives a zero font size.
    const double shown = std::max(1.0, std::floor(m_size * scale));
    full.withSize(shown).withColor(m_textColor).applyTo(*m_preview);
}

void SettingSubtitleWidget::onSave() {
    // Without storage nothing is written, yet the overlay still finishes.
    if (m_storage) {
        m_storage->saveCoreData(QLatin1String(keys::kSubtitleBackgroundColor),
                                colorText(m_backgroundColor));
        m_storage->saveCoreData(QLatin1String(keys::kSubtitleColor), colorText(m_textColor));
        m_storage->saveCoreData(QLatin1String(keys::kSubtitleEnabled),
                                m_enabled ? QStringLiteral("1") : QStringLiteral("0"));
        // The size is written with one decimal, so 50 becomes "50.0".
        m_storage->saveCoreData(QLatin1String(keys::kSubtitleSize), sizeText(m_size));
    }
    if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
        overlay->finish();
}

}  // namespace vexaro
