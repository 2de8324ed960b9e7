/*
 * Implements the player settings dialog on top of OptionDialog: two check rows choose the decoder
 * string and a slider row sets a size limit. activateRow records the chosen row index as the
 * decoder, and refresh marks the matching check row. otherKey moves the slider while focus index 2
 * is current. onYes leads to save, which stores the decoder, applies it to the media engine and
 * closes the dialog.
 */
#include "views/setting/widgets/setting_player_widget.h"

#include "l10n/app_localizations.h"
#include "media/player.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/hid_usage.h"
#include "shared/theme/texts.h"
#include "shared/widgets/normal_btn.h"
#include "views/setting/widgets/setting_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace vexaro {

// Anything other than exactly "1", including a missing storage or an unset key, reads as "0".
QString SettingPlayerWidget::storedDecoder(const StorageRepository* storage) {
    return storage && storage->getCoreData(QLatin1String(kDecoderKey)) == QLatin1String("1")
               ? QStringLiteral("1")
               : QStringLiteral("0");
}

void SettingPlayerWidget::applyDecoder(const QString& decoder) {
    // Hardware decoding is on for every value except "1", so "0" and any unexpected text both mean
    // hardware.
    media::Player::setHardwareDecoding(decoder != QLatin1String("1"));
}

// Steps of 12.5, truncated: step 3 gives int(37.5) = 37, step 8 gives 100.
int SettingPlayerWidget::sizeLimitText(int step) { return int(step * 12.5); }

SettingPlayerWidget::SettingPlayerWidget(StorageRepository* storage, QWidget* parent)
    : OptionDialog(parent), m_storage(storage) {
    // With no storage passed or registered, m_storage stays null and save then only applies the
    // decoder.
    if (!m_storage && ServiceRegistry::instance().isRegistered<StorageRepository>())
        m_storage = &ServiceRegistry::instance().get<StorageRepository>();
    const AppLocalizations* l = AppLocalizations::of(this);
    m_decoder = storedDecoder(m_storage);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Row order matters: index 0 is hardware and index 1 software, matching the strings
    // activateRow builds from the index.
    m_items.push_back(makeCheckRow(l ? l->hardware_decoder() : QString(), this));
    m_items.push_back(makeCheckRow(l ? l->software_decoder() : QString(), this));
    for (CheckItem* item : m_items)
        column->addWidget(item);

    // Nothing reads a size limit: it is set and shown, not kept.
    auto* area = new QWidget(this);
    area->setFixedWidth(300);
    auto* line = new QHBoxLayout(area);
    line->setContentsMargins(0, 0, 0, 0);
    m_slider = makeStepSlider(0, 8, 1, area);
    m_slider->setObjectName(QStringLiteral("sizeLimitSlider"));
    // The row holds the keyboard (Left and Right move the slider); the pointer drags it.
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_sizeText = new QLabel(QString::number(sizeLimitText(0)), area);
    m_sizeText->setObjectName(QStringLiteral("sizeLimitText"));
    connect(m_slider, &QSlider::valueChanged, m_sizeText,
            [this](int step) { m_sizeText->setText(QString::number(sizeLimitText(step))); });
    AppFonts::textDarkTheme().bodyLarge.applyTo(*m_sizeText);
    line->addWidget(m_slider, 1);
    line->addWidget(m_sizeText);
    auto* box = new SettingRowBox(QString(), l ? l->size_limit() : QString(), area, this);
    // The box is added as a dialog row after the two check rows; otherKey treats focus index 2 as
    // this row.
    addRow(box);
    column->addWidget(box);
    column->addStretch(1);
    column->addLayout(buttonRow());
    refresh();
}

void SettingPlayerWidget::activateRow(int index) {
    // Other indices, such as the slider row, leave the decoder unchanged.
    if (index == 0 || index == 1)
        m_decoder = QString::number(index);
}

void SettingPlayerWidget::otherKey(const kit::KeyPress& press) {
    using namespace kit::hid;
    if (focusIndex() != 2 || !(press.is(kLeft) || press.is(kRight)))
        return;
    // Right is up in reading order (the router has turned the arrows round in a mirrored layout).
    m_slider->setValue(m_slider->value() + (press.is(kRight) ? 1 : -1));
}

void SettingPlayerWidget::refresh() {
    for (int i = 0; i < int(m_items.size()); ++i)
        m_items[std::size_t(i)]->setCheckedMark(m_decoder == QString::number(i));
}

void SettingPlayerWidget::save() {
    if (m_storage)
        m_storage->saveCoreData(QLatin1String(kDecoderKey), m_decoder);
    // Applied even without storage, so the choice still reaches the engine for this session.
    applyDecoder(m_decoder);
    close();
}

}  // namespace vexaro
