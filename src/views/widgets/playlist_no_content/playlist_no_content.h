#pragma once

#include "shared/kit/key_router.h"
#include "shared/kit/push_guard.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace vexaro {

class NormalBtn;

namespace kit {
class Screen;
}

// What stands in for a catalogue list when the current playlist has nothing to show: a picture,
// the notice and a button that opens the playlist screen. When the catalogue could not be read
// at all (an error page, a cut-off answer, a time-out) it says so in a second line and offers
// a reload that asks for it again.
class PlaylistNoContentView : public QWidget {
    Q_OBJECT

public:
    static const QString kMessage;

    // What the view reaches outside its folder; the shell fills these in once.
    struct Hooks {
        // The playlist screen the button pushes.
        std::function<kit::Screen*()> playlistScreen;
        // Loads the current playlist's catalogue again.
        std::function<void(QWidget* from)> reload;
    };
    static Hooks& hooks();

    explicit PlaylistNoContentView(QWidget* parent = nullptr);

    // Whether the last load failed: shows or hides the failure line and the reload button.
    void setFailed(bool failed);
    bool failed() const { return m_failed; }

    NormalBtn* changeButton() const { return m_change; }
    NormalBtn* reloadButton() const { return m_reload; }
    QLabel* failureLine() const { return m_failure; }
    bool canNavigate() const { return m_guard.canNavigate(); }

    // The button's press: pushes the playlist screen unless the one it pushed is still open.
    void openPlaylists();
    void reload();
    void retranslate();

    // The keys on the view: Tab, Left and Right move between the buttons, Enter presses the
    // one holding the keyboard.
    void handleKeyboard(const kit::KeyPress& key);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The keyboard to the first button when the page around the view holds it (or nothing does).
    void takeFocus();
    QList<NormalBtn*> shownButtons() const;

    kit::PushGuard m_guard;
    NormalBtn* m_change;
    NormalBtn* m_reload;
    QLabel* m_failure;
    bool m_failed = false;
};

}  // namespace vexaro
