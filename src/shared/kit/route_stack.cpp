/*
 * Keeps a stack of screens in a stacked layout and shows only the top one. Each route holds a
 * completion, which its awaiting push receives when the route is popped, replaced, deleted from
 * outside or the stack is destroyed. addRoute remembers the focus inside the screen below, so a
 * later pop can hand it back through showTop. Screens deleted by someone else are dropped through
 * their destroyed signal. removeRoute disconnects that signal first, so its own deleteLater does
 * not reach forget.
 */
#include "shared/kit/route_stack.h"

#include <QApplication>
#include <QStackedLayout>

namespace vexaro::kit {

RouteStack::RouteStack(QWidget* parent) : QWidget(parent), m_layout(new QStackedLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
}

RouteStack::~RouteStack() {
    for (Route& route : m_routes) {
        // The screens go with our QWidget base, after our members: stop hearing of it.
        disconnect(route.screen, nullptr, this, nullptr);
        route.done->complete(std::nullopt);
    }
}

Screen* RouteStack::top() const { return m_routes.empty() ? nullptr : m_routes.back().screen; }

Screen* RouteStack::at(int index) const {
    return index >= 0 && index < depth() ? m_routes[std::size_t(index)].screen : nullptr;
}

QCoro::Task<std::optional<QVariant>> RouteStack::push(Screen* screen) {
    auto done = addRoute(screen);
    co_return co_await detail::Completion::wait(std::move(done));
}

std::shared_ptr<detail::Completion> RouteStack::addRoute(Screen* screen) {
    if (!m_routes.empty()) {
        QWidget* focus = QApplication::focusWidget();
        Screen* below = m_routes.back().screen;
        // The focus is kept only if it lies inside the screen below; otherwise showTop falls back
        // to the screen itself.
        m_routes.back().focus = (focus && below->isAncestorOf(focus)) ? focus : nullptr;
    }
    screen->m_stack = this;
    KeyRouter::awaitFirstShow(screen);
    m_routes.push_back(Route{screen, detail::Completion::create(), nullptr});
    // A screen deleted by someone else leaves no dangling route behind.
    connect(screen, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
    m_layout->addWidget(screen);
    // A fresh screen never gets a remembered focus; it takes the focus itself.
    showTop(false);
    emit routesChanged();
    return m_routes.back().done;
}

void RouteStack::forget(QObject* gone) {
    for (std::size_t i = 0; i < m_routes.size(); ++i) {
        if (m_routes[i].screen != gone)
            continue;
        const bool wasTop = i + 1 == m_routes.size();
        m_routes[i].done->complete(std::nullopt);
        m_routes.erase(m_routes.begin() + std::ptrdiff_t(i));
        // Only losing the top route needs a new visible screen; an emptied stack shows nothing.
        if (wasTop && !m_routes.empty())
            showTop(true);
        emit routesChanged();
        return;
    }
}

void RouteStack::removeRoute(std::size_t index, std::optional<QVariant> result) {
    Route route = std::move(m_routes[index]);
    m_routes.erase(m_routes.begin() + std::ptrdiff_t(index));
    // Disconnected before deleteLater, so the later destroyed signal does not run forget for a
    // route already gone.
    disconnect(route.screen, &QObject::destroyed, this, nullptr);
    route.screen->m_stack = nullptr;
    m_layout->removeWidget(route.screen);
    route.screen->hide();
    route.screen->deleteLater();
    route.done->complete(std::move(result));
}

bool RouteStack::pop(QVariant result) {
    // The bottom route is never popped: with one route or none, the call returns false.
    if (m_routes.size() < 2)
        return false;
    removeRoute(m_routes.size() - 1, std::move(result));
    showTop(true);
    emit routesChanged();
    return true;
}

bool RouteStack::popRoute(Screen* screen, QVariant result) {
    return screen && screen == top() && pop(std::move(result));
}

void RouteStack::replaceAll(Screen* screen) {
    addRoute(screen);
    // The new screen is added first, so the stack is never empty while the older routes are
    // removed from the bottom without an answer.
    while (m_routes.size() > 1)
        removeRoute(0, std::nullopt);
    emit routesChanged();
}

void RouteStack::showTop(bool restoreFocus) {
    Route& top = m_routes.back();
    m_layout->setCurrentWidget(top.screen);
    QWidget* target = top.screen;
    // A remembered widget that has since left the screen is not refocused.
    if (restoreFocus && top.focus && top.screen->isAncestorOf(top.focus))
        target = top.focus;
    top.focus = nullptr;
    target->setFocus(Qt::OtherFocusReason);
}

void RouteStack::retranslateAll() {
    // Copy: a screen's retranslate may not change the stack, but guard the walk anyway.
    std::vector<QPointer<Screen>> screens;
    for (const Route& route : m_routes)
        screens.emplace_back(route.screen);
    for (const auto& s : screens) {
        if (s)
            s->retranslate();
    }
}

}  // namespace vexaro::kit
