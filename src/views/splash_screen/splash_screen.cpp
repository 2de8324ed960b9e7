/*
 * Builds the first screen. The stored identity and settings are copied into AppConstants before
 * any widget exists. A content widget inside a BackgroundWidget then stacks a centred
 * logo-and-spinner column and a top-left identity block in one grid cell. rebuild shows the
 * identity block only when MAC_ADDRESS and DEVICE_KEY are both known. The constructor, retranslate
 * and every resize call rebuild, and a resize also swaps the logo when the full-screen state
 * flips.
 */
#include "views/splash_screen/splash_screen.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/config/service_registry.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/small_views.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace vexaro::views {

namespace keys = storage_keys;

SplashScreen::SplashScreen(InitInfo initInfo, StorageRepository* storage, QWidget* parent)
    : kit::Screen(parent) {
    // A null storage falls back to the registry's StorageRepository, so the registry must hold one
    // whenever no storage is passed.
    StorageRepository& store =
        storage ? *storage : ServiceRegistry::instance().get<StorageRepository>();
    // Runs before any widget is built, because rebuild below reads MAC_ADDRESS and DEVICE_KEY from
    // the copied globals.
    readStoredValues(store);

    m_content = new QWidget();
    auto* frame = new BackgroundWidget(m_content, false, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    auto* stack = new QGridLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    m_center = new QWidget(m_content);
    auto* column = new QVBoxLayout(m_center);
    column->setSpacing(15);
    column->addStretch(1);
    // m_large records the full-screen state the logo was made for; resizeEvent compares against
    // it, and logoHeight reports 200 or 170 from it.
    m_large = UtilRepository::isFullScreen(this);
    m_logo = new LogoWidget(std::nullopt, m_large ? 200 : 170, true, m_center);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addWidget(new LoadingWidget(80, m_center), 0, Qt::AlignHCenter);
    column->addStretch(1);
    stack->addWidget(m_center, 0, 0);

    m_identity = new QWidget(m_content);
    auto* lines = new QVBoxLayout(m_identity);
    lines->setContentsMargins(20, 20, 20, 20);
    lines->setSpacing(5);
    const TextStyle style = AppFonts::textDarkTheme().bodyLarge.withSize(17).withWeight(600);
    m_macLine = new QLabel(m_identity);
    m_keyLine = new QLabel(m_identity);
    for (QLabel* line : {m_macLine, m_keyLine}) {
        style.applyTo(*line);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(line);
    }
    lines->addStretch(1);
    // Both the centre column and the identity block sit in cell (0,0), so the identity overlays
    // the top-left corner without moving the logo.
    stack->addWidget(m_identity, 0, 0, Qt::AlignTop | Qt::AlignLeft);

    // Fills or hides the identity before initInfo runs, so the start-up run sees the screen
    // already complete.
    rebuild();
    if (initInfo)
        initInfo(this);
}

// Overwrites the process-wide AppConstants on each call. VISIBLE_ARCHIVE_ICON counts as shown when
// nothing is stored, and IS_BUILD_FOR_STORE is true only for the exact value "1".
void SplashScreen::readStoredValues(StorageRepository& storage) {
    AppConstants::MAC_ADDRESS = storage.getCoreData(QLatin1String(keys::kMacAddress));
    AppConstants::DEVICE_KEY = storage.getCoreData(QLatin1String(keys::kDeviceKey));
    AppConstants::MODAL_COLOR = UtilRepository::stringToArgb(
        storage.getCoreData(QLatin1String(keys::kThemeCurrentModalColor)));
    AppConstants::VISIBLE_ARCHIVE_ICON =
        storage.getCoreData(QLatin1String(keys::kVisibleArchiveIcon), QStringLiteral("1")) ==
        QLatin1String("1");
    AppConstants::IS_BUILD_FOR_STORE =
        EnvConfig::instance().value(QStringLiteral("IS_BUILD_FOR_STORE"), QStringLiteral("0")) ==
        QLatin1String("1");
}

void SplashScreen::rebuild() {
    // The identity is shown only when both values are known at the time of drawing.
    const bool identity =
        !AppConstants::MAC_ADDRESS.isEmpty() && !AppConstants::DEVICE_KEY.isEmpty();
    m_identity->setVisible(identity);
    if (const AppLocalizations* l = AppLocalizations::of(this); l && identity) {
        m_macLine->setText(l->mac_address() + QStringLiteral(" : ") +
                           isolated(AppConstants::MAC_ADDRESS));
        m_keyLine->setText(l->device_key() + QStringLiteral(" : ") +
                           isolated(AppConstants::DEVICE_KEY));
    }
}

void SplashScreen::retranslate() { rebuild(); }

bool SplashScreen::showsIdentity() const { return !m_identity->isHidden(); }

int SplashScreen::logoHeight() const { return m_large ? 200 : 170; }

void SplashScreen::resizeEvent(QResizeEvent* event) {
    kit::Screen::resizeEvent(event);
    const bool large = UtilRepository::isFullScreen(this);
    // A new logo is made only when the full-screen state changes. replaceWidget keeps its place in
    // the column, and the old one is deleted only afterwards.
    if (large != m_large) {
        m_large = large;
        auto* column = static_cast<QVBoxLayout*>(m_center->layout());
        auto* logo = new LogoWidget(std::nullopt, m_large ? 200 : 170, true, m_center);
        column->replaceWidget(m_logo, logo);
        delete m_logo;
        m_logo = logo;
    }
    // Runs on every resize, so identity values that became known after construction appear at the
    // next resize.
    rebuild();
}

}  // namespace vexaro::views
