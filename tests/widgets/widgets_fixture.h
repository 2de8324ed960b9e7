#pragma once

#include "blocs/bloc_world.h"
#include "l10n/localization_service.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/marquee_label.h"
#include "views/setting/parental_lock.h"
#include "views/widgets/dialogs/window_dialogs.h"
#include "views/setting/widgets/pin_code_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vexaro::testing {

// Every text a widget tree shows in its labels, marquees and buttons.
inline QStringList shownTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts << label->text();
    for (const MarqueeLabel* marquee : root->findChildren<MarqueeLabel*>())
        texts << marquee->text();
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>())
        texts << button->text();
    texts.removeAll(QString());
    return texts;
}

// Greek words in capitals carry no accents: whether a text in capitals throughout holds one of
// the accented capitals a plain toUpper leaves. A word that only starts with a capital may.
inline bool hasAccentedGreekCapital(const QString& text) {
    for (QChar c : text)
        if (c.isLower())
            return false;
    for (QChar c : QStringLiteral("ΆΈΉΊΌΎΏ"))
        if (text.contains(c))
            return true;
    return false;
}

// A 1280x720 window under the holders of a BlocWorld, with the message catalogue and a
// registered utility repository (default PIN "0000") with the parental lock's prompt.
class WidgetWorld : public ::testing::Test {
public:
    void SetUp() override {
        EnvConfig::setInstance(EnvConfig::parse(QStringLiteral("DEFAULT_LOCK_CODE=0000\n")));
        AppFonts::registerFonts();
        Assets::ensureLoaded();
        world = std::make_unique<BlocWorld>();
        util = std::make_unique<UtilRepository>(*world->store.storage);
        UtilRepository::setInstance(util.get());
        views::installParentalLock();
        views::installWindowDialogs();
        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        world->locator.install(window.get());
        window->show();
    }
    void TearDown() override {
        window.reset();
        UtilRepository::setInstance(nullptr);
        util.reset();
        world.reset();
        AppConstants::MODAL_COLOR = AppConstants::kDefaultModalColor;
    }

    kit::OverlayHost* host() const {
        return window->findChild<kit::OverlayHost*>(QString(), Qt::FindDirectChildrenOnly);
    }
    kit::Overlay* topDialog() const { return host() ? host()->top() : nullptr; }

    // The pointer entering and leaving a widget.
    static void enter(QWidget* w) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &e);
    }
    static void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }

    LocalizationService localization;
    std::unique_ptr<BlocWorld> world;
    std::unique_ptr<UtilRepository> util;
    std::unique_ptr<QWidget> window;
};

}  // namespace vexaro::testing
