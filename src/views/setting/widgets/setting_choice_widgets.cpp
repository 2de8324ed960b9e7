/*
 * Defines three option dialogs on OptionDialog: time format, content update period and interface
 * language. Each constructor reads its value from core storage, sets the focus index to the
 * matching row, builds CheckItem rows and the button row, and calls refresh to mark the chosen
 * row. activateRow changes only the pending value in memory. onYes writes that value to storage,
 * or for the language hands it to LocalizationBloc, and closes. With no storage, reads give empty
 * text and saves are skipped.
 */
#include "views/setting/widgets/setting_choice_widgets.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/localization/localization_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/normal_btn.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace keys = storage_keys;

namespace {

// Returns the given storage, else the one in ServiceRegistry, else null; every caller checks for
// null.
StorageRepository* storageOr(StorageRepository* given) {
    if (given)
        return given;
    ServiceRegistry& registry = ServiceRegistry::instance();
    return registry.isRegistered<StorageRepository>() ? &registry.get<StorageRepository>()
                                                      : nullptr;
}

// With no storage this is empty text, which each rowOf maps to its fallback row.
QString core(StorageRepository* storage, const char* key) {
    return storage ? storage->getCoreData(QLatin1String(key)) : QString();
}

const QString k12Hour = QStringLiteral("12-hour");
const QString k24Hour = QStringLiteral("24-hour");

}  // namespace

// ----- time format ---------------------------------------------------------------------------

int SettingTimeWidget::rowOf(const QString& stored) {
    return stored.isEmpty() || stored == k12Hour ? 0 : 1;
}

SettingTimeWidget::SettingTimeWidget(StorageRepository* storage, QWidget* parent)
    : OptionDialog(parent), m_storage(storageOr(storage)) {
    const AppLocalizations* l = AppLocalizations::of(this);
    m_value = core(m_storage, keys::kTimeFormat);
    // An empty value becomes "12-hour" so that YES saves an explicit value; an unknown text such
    // as "abc" is kept, opens on row 1 and is saved unchanged unless a row is activated.
    if (m_value.isEmpty())
        m_value = k12Hour;
    setFocusIndex(rowOf(m_value));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeCheckRow(l ? l->hour_format_12() : QStringLiteral("12 Hour"), this));
    column->addWidget(makeCheckRow(l ? l->hour_format_24() : QStringLiteral("24 Hour"), this));
    column->addStretch(1);
    column->addLayout(buttonRow());
    refresh();
}

// Any index other than 0 means 24-hour; only rows 0 and 1 exist.
void SettingTimeWidget::activateRow(int index) { m_value = index == 0 ? k12Hour : k24Hour; }

void SettingTimeWidget::refresh() {
    // Marks through rowOf, so an unknown stored text shows row 1 as checked.
    for (int i = 0; i < rowCount(); ++i)
        static_cast<CheckItem*>(row(i))->setCheckedMark(rowOf(m_value) == i);
}

void SettingTimeWidget::onYes() {
    if (m_storage)
        m_storage->saveCoreData(QLatin1String(keys::kTimeFormat), m_value);
    close();
}

// ----- refresh period ------------------------------------------------------------------------

int SettingAutomaticWidget::rowOf(const QString& stored) { return storedIndex(stored, 3, 1); }

SettingAutomaticWidget::SettingAutomaticWidget(StorageRepository* storage, QWidget* parent)
    : OptionDialog(parent), m_storage(storageOr(storage)) {
    const AppLocalizations* l = AppLocalizations::of(this);
    // storedIndex with 3 rows and fallback 1: "2" opens row 2, while "" or "5" opens row 1.
    const int row = rowOf(core(m_storage, keys::kContentUpdatePeriod));
    // The pending value is the normalised number, so YES without a change rewrites a bad stored
    // value such as "5" as "1".
    m_value = QString::number(row);
    setFocusIndex(row);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeCheckRow(l ? l->auto_update_everytime() : QString(), this));
    column->addWidget(makeCheckRow(l ? l->auto_update_everyday() : QString(), this));
    column->addWidget(makeCheckRow(l ? l->auto_update_2day() : QString(), this));
    column->addStretch(1);
    column->addLayout(buttonRow());
    refresh();
}

void SettingAutomaticWidget::activateRow(int index) { m_value = QString::number(index); }

void SettingAutomaticWidget::refresh() {
    for (int i = 0; i < rowCount(); ++i)
        static_cast<CheckItem*>(row(i))->setCheckedMark(m_value == QString::number(i));
}

void SettingAutomaticWidget::onYes() { setPeriod(); }

void SettingAutomaticWidget::setPeriod() {
    if (m_storage)
        m_storage->saveCoreData(QLatin1String(keys::kContentUpdatePeriod), m_value);
    close();
}

// ----- language ------------------------------------------------------------------------------

const std::vector<SettingLanguageWidget::Language>& SettingLanguageWidget::languages() {
    // Row i shows list[i].name and selects list[i].code; refresh, scrollToRow and selectLanguage
    // all index this list by row.
    static const std::vector<Language> list = {
        {"العربية", "ar"},          {"Português", "pt"}, {"Français", "fr"},   {"Español", "es"},
        {"Türkçe", "tr"},           {"Deutsch", "de"},   {"English", "en"},    {"Ελληνικά", "el"},
        {"Slovenčina", "sk"},       {"Dansk", "da"},     {"Italiano", "it"},   {"Српски", "sr"},
        {"Polski", "pl"},           {"Български", "bg"}, {"Українська", "uk"}, {"Nederlands", "nl"},
        {"Bahasa Indonesia", "id"}, {"Русский", "ru"},   {"Svenska", "sv"},    {"中文", "zh"},
    };
    return list;
}

int SettingLanguageWidget::rowOf(const QString& stored) {
    const auto& list = languages();
    // Linear search: a stored "EN" matches "en" and gives row 6.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (stored.compare(QLatin1String(list[i].code), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

SettingLanguageWidget::SettingLanguageWidget(std::function<void()> onSelected,
                                             StorageRepository* storage, QWidget* parent)
    : OptionDialog(parent), m_onSelected(std::move(onSelected)), m_storage(storageOr(storage)) {
    // An empty or unknown code leaves m_checked and the focus index at -1, so no row is marked and
    // YES does nothing until a row is activated.
    m_checked = rowOf(core(m_storage, keys::kLanguageCode));
    setFocusIndex(m_checked);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("languageList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The scroll area takes no focus, so the keys stay with the dialog and its rows.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const Language& language : languages()) {
        // Rows belong to the inner list widget, so they scroll with it.
        CheckItem* item = makeCheckRow(QString::fromUtf8(language.name), list);
        m_items.push_back(item);
        rows->addWidget(item);
    }
    rows->addStretch(1);
    m_scroll->setWidget(list);
    column->addWidget(m_scroll, 1);
    column->addSpacing(10);
    // Narrower buttons and a wider gap than the default button row.
    column->addLayout(buttonRow(130, 20));
    refresh();
}

void SettingLanguageWidget::activateRow(int index) { m_checked = index; }

void SettingLanguageWidget::refresh() {
    for (int i = 0; i < int(m_items.size()); ++i)
        m_items[std::size_t(i)]->setCheckedMark(i == m_checked);
    // Scrolls the focused row into view only after the first show has done its own scroll, and not
    // while the focus index is -1.
    if (CheckItem* focused = m_scrolledOnce && focusIndex() >= 0
                                 ? static_cast<CheckItem*>(row(focusIndex()))
                                 : nullptr)
        m_scroll->ensureWidgetVisible(focused, 0, 0);
}

int SettingLanguageWidget::topRow() const {
    const int height = m_items.empty() ? 0 : m_items.front()->height();
    // Divides the scroll offset by the first row's height, taking every row to be that high: an
    // offset of 130 with rows 40 high gives row 3. Before layout the height can be 0, and then 0
    // is returned.
    return height > 0 ? m_scroll->verticalScrollBar()->value() / height : 0;
}

void SettingLanguageWidget::scrollToRow(int row, int durationMs) {
    if (row < 0 || row >= int(m_items.size()))
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(durationMs);
    animation->setStartValue(bar->value());
    // The target is the row's top, capped at the bar's maximum, since rows near the end cannot
    // reach the top.
    animation->setEndValue(std::min(bar->maximum(), m_items[std::size_t(row)]->y()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingLanguageWidget::showEvent(QShowEvent* event) {
    OptionDialog::showEvent(event);
    // Only the first show scrolls; later shows leave the list where it is.
    if (m_scrolledOnce)
        return;
    m_scrolledOnce = true;
    // After the first frame, when the rows have their places.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (!self || self->m_checked < 0)
            return;
        // A checked row past index 7 is animated to the top with three rows above it; row 12 puts
        // row 9 at the top.
        if (self->m_checked > 7) {
            self->scrollToRow(self->m_checked - 3, 300);
            return;
        }
        // A short window shows fewer than eight rows: the checked one is brought wholly in.
        self->m_scroll->ensureWidgetVisible(self->m_items[std::size_t(self->m_checked)], 0, 0);
    });
}

void SettingLanguageWidget::onYes() { selectLanguage(); }

void SettingLanguageWidget::selectLanguage() {
    if (m_checked < 0)
        return;  // nothing chosen: the dialog stays
    // Without a locator or a LocalizationBloc the language is not applied, but the dialog still
    // closes and onSelected still runs.
    BlocLocator* locator = BlocLocator::of(this);
    if (auto* localization = locator ? locator->find<LocalizationBloc>() : nullptr)
        localization->selectLanguage(QLatin1String(languages()[std::size_t(m_checked)].code));
    // Copied before close so that the callback runs without touching this dialog's members.
    auto onSelected = m_onSelected;
    close();
    if (onSelected)
        onSelected();
}

}  // namespace vexaro
