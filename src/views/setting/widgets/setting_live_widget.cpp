/*
 * Builds the live options dialog: two groups of three check rows under headings, then two
 * switches, all inside a scroll area above the button row. The constructor reads each value from
 * core storage, given or registered, and normalises the stream format to "0", "1" or "2" and the
 * sort to one of sortValues. activateRow splits the six row indices between the two groups. save
 * writes all four values and updates the AppConstants flags, which happens even without storage.
 */
#include "views/setting/widgets/setting_live_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/normal_btn.h"
#include "views/setting/widgets/setting_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexaro {

namespace keys = storage_keys;

const QStringList& SettingLiveWidget::sortValues() {
    static const QStringList values = {QStringLiteral("default"), QStringLiteral("a-z"),
                                       QStringLiteral("z-a")};
    return values;
}

SettingLiveWidget::SettingLiveWidget(StorageRepository* storage, QWidget* parent)
    : OptionDialog(parent), m_storage(storage) {
    // Storage may still be null after this; the reads then give defaults and save stores nothing.
    if (!m_storage && ServiceRegistry::instance().isRegistered<StorageRepository>())
        m_storage = &ServiceRegistry::instance().get<StorageRepository>();
    const AppLocalizations* l = AppLocalizations::of(this);
    // A missing or malformed format, such as "" or "7", reads as "0", the default row.
    m_streamFormat = QString::number(storedIndex(
        m_storage ? m_storage->getCoreData(QLatin1String(keys::kStreamFormat)) : QString(), 3, 0));
    const QString sort =
        m_storage ? m_storage->getCoreData(QLatin1String(keys::kSortChannelType)) : QString();
    // An empty or unknown sort text becomes "default".
    m_sort = sortValues().contains(sort) ? sort : sortValues().first();

    const TextTheme& theme = AppFonts::textDarkTheme();
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area takes no focus, so the keys stay with the dialog's rows.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget();
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto heading = [&](const QString& text) {
        auto* label = new QLabel(text, body);
        label->setTextFormat(Qt::PlainText);
        theme.titleMedium.applyTo(*label);
        label->setContentsMargins(20, 0, 20, 0);  // in line with the rows' labels, off the edge
        rows->addWidget(label);
    };
    const QString byDefault = l ? l->string_default() : QStringLiteral("Default");
    heading(l ? l->live_stream_format() : QString());
    for (const QString& label :
         {byDefault, QStringLiteral("MPEGTS(.ts)"), QStringLiteral("HLS(.m3u8)")}) {
        // Push order is the row index: 0 to 2 for the format and 3 to 5 for the sort; activateRow
        // and refresh depend on it.
        m_items.push_back(makeCheckRow(label, body));
        rows->addWidget(m_items.back());
    }
    heading(l ? l->live_sort() : QString());
    for (const QString& label :
         {byDefault, l ? l->sort_a_z() : QString(), l ? l->sort_z_a() : QString()}) {
        m_items.push_back(makeCheckRow(label, body));
        rows->addWidget(m_items.back());
    }
    auto switchLine = [&](const QString& text, bool on) {
        auto* line = new QHBoxLayout();
        line->setContentsMargins(20, 0, 20, 0);
        auto* label = new QLabel(text, body);
        label->setTextFormat(Qt::PlainText);
        theme.bodyLarge.applyTo(*label);
        auto* button = new SwitchButton(on, body);
        // Click focus only, so the switches take the focus from the mouse and never from the arrow
        // keys.
        button->setFocusPolicy(Qt::ClickFocus);
        line->addWidget(label);
        line->addStretch(1);
        line->addWidget(button);
        rows->addLayout(line);
        return button;
    };
    // The stored choices: the app-wide flags are loaded only by some screens, and picking a
    // channel turns auto play on for the session without changing the choice.
    m_autoPlay =
        switchLine(l ? l->live_auto_play() : QString(),
                   m_storage ? m_storage->channelAutoPlay() : AppConstants::CHANNEL_AUTO_PLAY);
    m_autoPlay->setObjectName(QStringLiteral("autoPlaySwitch"));
    m_archive = switchLine(
        l ? l->visible_archive_icon() : QString(),
        m_storage ? m_storage->visibleArchiveIcon() : AppConstants::VISIBLE_ARCHIVE_ICON);
    m_archive->setObjectName(QStringLiteral("archiveSwitch"));
    rows->addStretch(1);
    scroll->setWidget(body);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll, 1);
    column->addSpacing(30);
    column->addLayout(buttonRow());
    refresh();
}

// Index 4 gives sortValues()[4 - 3], which is "a-z"; indices outside 0 to 5 change nothing.
void SettingLiveWidget::activateRow(int index) {
    if (index >= 0 && index < 3)
        m_streamFormat = QString::number(index);
    else if (index >= 3 && index < 6)
        m_sort = sortValues()[index - 3];
}

void SettingLiveWidget::refresh() {
    for (int i = 0; i < int(m_items.size()); ++i)
        m_items[std::size_t(i)]->setCheckedMark(i < 3 ? m_streamFormat == QString::number(i)
                                                      : m_sort == sortValues()[i - 3]);
}

void SettingLiveWidget::save() {
    // The switch states are read only here, so toggling without YES stores nothing.
    const bool autoPlay = m_autoPlay->isChecked();
    const bool archive = m_archive->isChecked();
    if (m_storage) {
        m_storage->saveCoreData(QLatin1String(keys::kStreamFormat), m_streamFormat);
        m_storage->saveCoreData(QLatin1String(keys::kSortChannelType), m_sort);
        // Booleans are stored as "1" or "0".
        m_storage->saveCoreData(QLatin1String(keys::kChannelAutoPlay),
                                autoPlay ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Set even without storage, so the running session follows the switch.
    AppConstants::CHANNEL_AUTO_PLAY = autoPlay;
    if (m_storage)
        m_storage->saveCoreData(QLatin1String(keys::kVisibleArchiveIcon),
                                archive ? QStringLiteral("1") : QStringLiteral("0"));
    AppConstants::VISIBLE_ARCHIVE_ICON = archive;
    // Closes the dialog after storing.
    close();
}

}  // namespace vexaro
