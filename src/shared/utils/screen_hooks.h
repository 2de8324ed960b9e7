#pragma once

// (Not named ui_hooks.h: AUTOUIC takes every include of a "ui_*.h" file for a generated form.)

#include <QString>

#include <functional>

namespace vexaro {

// The screens the data layer must bring up, reached without depending on any widget. The shell
// fills in every hook when it starts; until then, and in tests without screens, a call does
// nothing (or answers with its default). UI thread only.
class UiHooks {
public:
    using Action = std::function<void()>;

    struct Hooks {
        // Replace every route with the home screen (the end of the start-up run).
        std::function<void()> showHome;
        // Replace every route with the splash screen (reload, last playlist deleted).
        std::function<void()> showSplash;
        // The no-connection view in a dialog a click outside does not close; Reload runs
        // `onReload`.
        std::function<void(Action onReload)> showNoConnect;
        // The parental PIN prompt; `onSuccess` runs once the right PIN was entered.
        std::function<void(Action onSuccess)> showLockAlert;
        // A message bar, `width` wide, `bottomPadding` above the bottom (-1: the default place).
        std::function<void(const QString& text, int width, int bottomPadding)> showToast;
        // A dismissible yes/no question; YES closes it and runs `onYes`, NO runs `onCancel`.
        std::function<void(const QString& title, const QString& message, int height, Action onYes,
                           Action onCancel)>
            showYesNo;
        // The busy dialog, and closing it again.
        std::function<void()> showProgressing;
        std::function<void()> closeProgressing;
    };

    static UiHooks& instance();

    // Replaces every hook at once (the shell at start; tests with fakes).
    void install(Hooks hooks) { m_hooks = std::move(hooks); }
    void clear() { m_hooks = {}; }
    const Hooks& hooks() const { return m_hooks; }

    void showHome() const;
    void showSplash() const;
    void showNoConnect(Action onReload) const;
    void showLockAlert(Action onSuccess) const;
    void showToast(const QString& text, int width, int bottomPadding = -1) const;
    void showYesNo(const QString& title, const QString& message, int height, Action onYes,
                   Action onCancel = {}) const;
    void showProgressing() const;
    void closeProgressing() const;

private:
    Hooks m_hooks;
};

}  // namespace vexaro
