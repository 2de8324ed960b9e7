#pragma once

// The key map of the movies or series page (TV remote style), and where the keyboard goes when
// the page shows, when its lists replace the loading view and when it comes back from a screen
// pushed over it.

#include "shared/kit/key_router.h"

#include <QObject>

#include <functional>
#include <vector>

class QLineEdit;
class QWidget;

namespace vexaro {

class ContentCatalogue;
class ContentSelection;

namespace kit {
struct KeyPress;
}

class ContentKeys : public QObject {
    Q_OBJECT

public:
    // What the keys reach beside the lists.
    struct Targets {
        QLineEdit* search = nullptr;  // the category search box, which keeps its own keys
        QWidget* sort = nullptr;      // the sort button, above the first category row
        std::function<int()> columns;
        std::function<void()> back;
        std::function<void()> openSort;
        std::function<void(int tile)> open;
    };

    ContentKeys(QWidget* page, const ContentCatalogue* catalogue, ContentSelection* selection,
                Targets targets);

    void handle(const kit::KeyPress& key);
    // Gives the keyboard to the list the arrows act on; while the page shows its loading view
    // the page holds it until the lists appear.
    void focusLists();
    // The page was shown.
    void shown();
    // The lists take the keyboard that waited for them, when it is still free.
    void takePendingKeyboard();

private:
    void afterFirstLayout();
    // Arrows and Enter that came before the lists or the first items: kept, and carried out
    // once the items are shown.
    bool holds(const kit::KeyPress& key);
    void replayHeld();

    QWidget* m_page;
    const ContentCatalogue* m_catalogue;
    ContentSelection* m_selection;
    Targets m_targets;
    bool m_firstLayoutDone = false;
    // The keyboard came to the page while it showed its loading view: the lists take it when
    // they replace that view.
    bool m_keyboardPending = false;
    std::vector<kit::KeyPress> m_held;
};

}  // namespace vexaro
