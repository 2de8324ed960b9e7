#pragma once

// The app's window as the screens see it in the fixtures: a route stack filling a window, with a
// bare screen at its bottom for the tested screen to go back to.

#include "blocs/bloc/bloc_locator.h"
#include "shared/kit/route_stack.h"
#include "shared/kit/screen.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace vexaro::testing {

// Fills `window` with a route stack over a bare screen; `base`, when given, receives that screen.
inline kit::RouteStack* addRouteStack(QWidget& window, kit::Screen** base = nullptr) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stack = new kit::RouteStack(&window);
    layout->addWidget(stack);
    auto* bottom = new kit::Screen;
    stack->push(bottom);
    if (base)
        *base = bottom;
    return stack;
}

// A window titled "Vexaro" of 1280x720 holding a route stack, the locator installed on it, shown
// and active (the keys go where the app's focus is only once the display has activated it);
// false when it was not exposed and active in time.
[[nodiscard]] inline bool openRouteWindow(std::unique_ptr<QWidget>& window, kit::RouteStack*& stack,
                                          BlocLocator& locator) {
    window = std::make_unique<QWidget>();
    window->setWindowTitle("Vexaro");
    locator.install(window.get());
    stack = addRouteStack(*window);
    window->resize(1280, 720);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get(), 20000);
}

}  // namespace vexaro::testing
