/*
 * Forwards each UiHooks call to the matching hook the shell installed, through one process-wide
 * instance; a hook left empty makes the call do nothing. The only shared state is that one Hooks
 * set, which install and clear replace as a whole.
 */
#include "shared/utils/screen_hooks.h"

namespace vexaro {

// A function-local static, built on the first call, so every caller in the process reads and
// replaces the same set of hooks.
UiHooks& UiHooks::instance() {
    static UiHooks hooks;
    return hooks;
}

namespace {

template <typename Fn, typename... Args>
void run(const Fn& fn, Args&&... args) {
    if (fn)
        fn(std::forward<Args>(args)...);
}

}  // namespace

void UiHooks::showHome() const { run(m_hooks.showHome); }
void UiHooks::showSplash() const { run(m_hooks.showSplash); }
void UiHooks::showNoConnect(Action onReload) const {
    run(m_hooks.showNoConnect, std::move(onReload));
}
void UiHooks::showLockAlert(Action onSuccess) const {
    run(m_hooks.showLockAlert, std::move(onSuccess));
}
void UiHooks::showToast(const QString& text, int width, int bottomPadding) const {
    run(m_hooks.showToast, text, width, bottomPadding);
}
void UiHooks::showYesNo(const QString& title, const QString& message, int height, Action onYes,
                        Action onCancel) const {
    run(m_hooks.showYesNo, title, message, height, std::move(onYes), std::move(onCancel));
}
void UiHooks::showProgressing() const { run(m_hooks.showProgressing); }
void UiHooks::closeProgressing() const { run(m_hooks.closeProgressing); }

}  // namespace vexaro
