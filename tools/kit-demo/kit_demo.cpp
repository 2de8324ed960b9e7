// vexaro-kit-demo: the screen kit on its own, driven like a remote control.
//
//   Up/Down        move through 200,000 channels (the focus follows 50 ms later)
//   Enter / click  open the channel's dialog: arrows or Tab pick a button, Enter or Space press it
//   Escape         close the dialog; on the posters go back; on the channels ask to quit

#include "shared/kit/delayed_focus.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_model.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/push_guard.h"
#include "shared/kit/route_stack.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace vexaro::kit;

// Both colours are ARGB. QColor::name() turns kDialogFill into a "#rrggbb" text for the style
// sheet, which drops the alpha byte, while kBackground goes into the window palette as a colour.
constexpr QRgb kBackground = 0xFF161320;
constexpr QRgb kDialogFill = 0xFF161C24;

// tr2 reads this flag on every call, so text already on screen keeps the old language until a
// retranslate() call builds it again.
bool g_arabic = false;
QString tr2(const char* en, const char* ar) {
    return g_arabic ? QString::fromUtf8(ar) : QString::fromUtf8(en);
}

// Both are set in main before the first screen is built and are never freed here. The window owns
// them through the layout and the parent.
OverlayHost* g_overlays = nullptr;
RouteStack* g_stack = nullptr;

// The flag is flipped before retranslateAll() so that every retranslate() sees the new language
// through tr2. The layout direction is set alongside it, so mirrored widgets and the poster arrow
// keys follow it.
void switchLanguage() {
    g_arabic = !g_arabic;
    QApplication::setLayoutDirection(g_arabic ? Qt::RightToLeft : Qt::LeftToRight);
    g_stack->retranslateAll();
}

QPushButton* dialogButton(const QString& text) {
    auto* b = new QPushButton(text);
    // The 130 by 44 minimum lets the four buttons of the channel dialog fit in a row inside the
    // fixed 640-pixel box.
    b->setMinimumSize(130, 44);
    return b;
}

// A dialog box in the dialog colour, a title and a row of buttons.
QWidget* dialogBox(const QString& title, const std::vector<QPushButton*>& buttons) {
    auto* box = new QWidget;
    // The object name lets the "#box" selector style only the box and not its child label or
    // buttons. WA_StyledBackground makes a plain QWidget paint its style-sheet background and
    // border.
    box->setObjectName("box");
    box->setAttribute(Qt::WA_StyledBackground);
    box->setFixedSize(640, 220);
    box->setStyleSheet(
        QString("#box { background: %1; border: 1.5px solid white; border-radius: 8px; }"
                "QLabel { color: white; font-size: 22px; }"
                "QPushButton { color: white; background: #7000E1; border: 2px solid transparent;"
                " border-radius: 4px; font-size: 18px; }"
                "QPushButton:focus, QPushButton:hover { color: #FFC107; border-color: white; }")
            .arg(QColor::fromRgba(kDialogFill).name()));
    // The layouts reparent the label and the buttons to the box. The box itself is returned
    // without a parent for the overlay host to take.
    auto* layout = new QVBoxLayout(box);
    auto* label = new QLabel(title);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons)
        row->addWidget(b);
    layout->addLayout(row);
    return box;
}

// The ids run from 1 up to the list's count.
struct Item {
    int id;
};

// Role function for the channel list. For id 42 the title is "Channel 42" and the badge is "42".
// MarkRole is true for every seventh id (7, 14, 21, ...). Any other role gets an invalid QVariant.
QVariant channelRole(const Item& c, int role) {
    switch (role) {
    case TitleRole: return QStringLiteral("%1 %2").arg(tr2("Channel", "قناة")).arg(c.id);
    case BadgeRole: return QString::number(c.id);
    case MarkRole: return c.id % 7 == 0;
    default: return {};
    }
}

QVariant posterRole(const Item& c, int role) {
    switch (role) {
    case TitleRole: return QStringLiteral("%1 %2").arg(tr2("Movie", "فيلم")).arg(c.id);
    // Makes a rating from 0.0 to 9.9 out of the id. For id 3, 111 % 100 = 11 gives "1.1". For id
    // 5, 185 % 100 = 85 gives "8.5".
    case BadgeRole: return QString::number((c.id * 37 % 100) / 10.0, 'f', 1);
    default: return {};
    }
}

// For a count of 0 this returns an empty vector.
std::vector<Item> items(int count) {
    std::vector<Item> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        v[std::size_t(i)].id = i + 1;
    return v;
}

class PostersScreen : public Screen {
public:
    PostersScreen() : m_model(posterRole) {
        auto* layout = new QVBoxLayout(this);
        m_title = new QLabel;
        m_title->setStyleSheet("color: white; font-size: 28px;");
        m_grid = new LazyListView(nullptr, LazyListView::Shape::Grid);
        m_grid->setItemDelegate(new PosterTileDelegate(m_grid));
        m_grid->setItemSize(QSize(190, 300));
        m_grid->setHoverSelects(true);
        m_model.setItems(items(5000));
        m_grid->setModel(&m_model);
        layout->addWidget(m_title);
        layout->addWidget(m_grid);
        m_focus = new DelayedFocus(this);
        connect(m_grid, &LazyListView::rowActivated, this, [this](int row) { open(row); });
        // Hovering moves the selection only for a real row, so a negative row from the view is
        // ignored.
        connect(m_grid, &LazyListView::rowHovered, this, [this](int row) {
            if (row >= 0)
                m_grid->selectRow(row, m_focus);
        });
        setKeyHandler([this](const KeyPress& k) { onKey(k); });
        retranslate();
        m_grid->selectRow(0, m_focus);
    }

    void retranslate() override {
        m_title->setText(
            tr2("Movies  (arrows, Enter, Escape back)", "أفلام  (الأسهم، إدخال، رجوع)"));
        m_grid->viewport()->update();
    }

private:
    void onKey(const KeyPress& k) {
        // Columns per row are the viewport width divided by the tile width, rounded down and kept
        // at least 1 so Up and Down still move. A 1240-pixel viewport fits 6 tiles of 190, so Down
        // from row 2 selects row 8.
        const int perRow = std::max(1, m_grid->viewport()->width() / m_grid->itemSize().width());
        const int row = m_model.selectedRow();
        // In a right-to-left layout the grid runs leftward, so Right steps back a row and Left
        // steps forward. The neighbouring row index is passed on without a bounds check here.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        switch (k.usage) {
        case hid::kEscape: leave(); break;
        case hid::kRight: m_grid->selectRow(row + (rtl ? -1 : 1), m_focus); break;
        case hid::kLeft: m_grid->selectRow(row + (rtl ? 1 : -1), m_focus); break;
        case hid::kDown: m_grid->selectRow(row + perRow, m_focus); break;
        case hid::kUp: m_grid->selectRow(row - perRow, m_focus); break;
        case hid::kEnter: open(row); break;
        default: break;
        }
    }
    // Activating a poster only shows its title as a toast.
    void open(int row) {
        g_overlays->toast(posterRole(m_model.at(row), TitleRole).toString(), 400);
    }

    VectorListModel<Item> m_model;
    LazyListView* m_grid;
    QLabel* m_title;
    DelayedFocus* m_focus;
};

class ChannelsScreen : public Screen {
public:
    ChannelsScreen() : m_model(channelRole) {
        auto* layout = new QVBoxLayout(this);
        m_title = new QLabel;
        m_title->setStyleSheet("color: white; font-size: 28px;");
        m_list = new LazyListView;
        m_list->setItemDelegate(new ChannelRowDelegate(m_list));
        m_list->setItemSize(QSize(600, 60));
        m_model.setItems(items(200'000));
        m_list->setModel(&m_model);
        layout->addWidget(m_title);
        layout->addWidget(m_list);
        m_focus = new DelayedFocus(this);
        // A click selects the row first, so the list's selection and the opened dialog name the
        // same channel.
        connect(m_list, &LazyListView::rowActivated, this, [this](int row) {
            m_list->selectRow(row, m_focus);
            openDialog(row);
        });
        setKeyHandler([this](const KeyPress& k) { onKey(k); });
        retranslate();
        m_list->selectRow(0, m_focus);
    }

    void retranslate() override {
        m_title->setText(
            tr2("Live TV  (Up/Down, Enter, Escape)", "البث المباشر  (أعلى/أسفل، إدخال، خروج)"));
        m_list->viewport()->update();
    }

private:
    void onKey(const KeyPress& k) {
        const int row = m_model.selectedRow();
        switch (k.usage) {
        case hid::kDown: m_list->selectRow(row + 1, m_focus); break;
        case hid::kUp: m_list->selectRow(row - 1, m_focus); break;
        case hid::kEnter: openDialog(row); break;
        case hid::kEscape: askToQuit(); break;
        default: break;
        }
    }

    void openDialog(int row) {
        // The title is copied into `name` by value, so the toast lambda can still show it after
        // the dialog and its buttons are gone.
        const QString name = channelRole(m_model.at(row), TitleRole).toString();
        auto* toast = dialogButton(tr2("Toast", "إشعار"));
        auto* posters = dialogButton(tr2("Posters", "ملصقات"));
        // This label names the other language in that language, so it is not passed through tr2.
        auto* language = dialogButton(QString::fromUtf8(g_arabic ? "English" : "العربية"));
        auto* cancel = dialogButton(tr2("Cancel", "إلغاء"));
        // Each handler closes its own dialog through Overlay::enclosing before acting. Cancel uses
        // dismiss() and the other buttons use finish(). The button serves as the context object,
        // so the connection goes away with the button.
        connect(toast, &QPushButton::clicked, toast, [toast, name] {
            Overlay::enclosing(toast)->finish();
            g_overlays->toast(name, 400);
        });
        // This connection's context is the screen, because the lambda uses m_guard. The posters
        // screen is built through the factory lambda only when m_guard pushes it.
        connect(posters, &QPushButton::clicked, this, [this, posters] {
            Overlay::enclosing(posters)->finish();
            m_guard.push(this, [] { return new PostersScreen; });
        });
        connect(language, &QPushButton::clicked, language, [language] {
            Overlay::enclosing(language)->finish();
            switchLanguage();
        });
        connect(cancel, &QPushButton::clicked, cancel,
                [cancel] { Overlay::enclosing(cancel)->dismiss(); });
        g_overlays->present(dialogBox(name, {toast, posters, language, cancel}));
    }

    void askToQuit() {
        auto* yes = dialogButton(tr2("YES", "نعم"));
        auto* no = dialogButton(tr2("NO", "لا"));
        // "Yes" quits straight away without closing its dialog first.
        connect(yes, &QPushButton::clicked, qApp, &QApplication::quit);
        connect(no, &QPushButton::clicked, no, [no] { Overlay::enclosing(no)->dismiss(); });
        g_overlays->present(dialogBox(tr2("Exit the demo?", "الخروج من العرض؟"), {yes, no}));
    }

    VectorListModel<Item> m_model;
    LazyListView* m_list;
    QLabel* m_title;
    DelayedFocus* m_focus;
    PushGuard m_guard;
};

}  // namespace

int main(int argc, char** argv) {
    // Help exits with 0. Any other argument exits with 2, because the program accepts no options,
    // not even Qt's own.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "Usage: vexaro-kit-demo\n"
            "A 200,000-row list, a dialog and a toast on the screen kit, driven by the arrow keys, "
            "Enter\n"
            "and Escape. Touches no data. Needs a display (DISPLAY).");
        return 0;
    }
    // It takes no options, Qt's own neither (QT_QPA_PLATFORM picks the platform).
    if (argc > 1) {
        std::fprintf(stderr, "vexaro-kit-demo: unknown option %s (see --help)\n", argv[1]);
        return 2;
    }
    // The display is checked before QApplication is built, so a missing display ends with this
    // message and exit code 2. The check is skipped when QT_QPA_PLATFORM names a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs(
            "vexaro-kit-demo: needs an X display (set DISPLAY, or start Xvfb: see "
            "scripts/xsession.sh)\n",
            stderr);
        return 2;
    }
    QApplication app(argc, argv);
    KeyRouter router;

    QWidget window;
    window.setWindowTitle("Vexaro kit demo");
    window.setMinimumSize(1280, 720);
    QPalette palette = window.palette();
    // Base is set as well as Window, so views that paint with Base show the same dark background.
    palette.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    palette.setColor(QPalette::Base, QColor::fromRgba(kBackground));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 20, 20, 20);
    // The stack and the overlay host must exist before the first screen, because switchLanguage
    // and the dialogs reach them through the globals.
    g_stack = new RouteStack;
    layout->addWidget(g_stack);
    g_overlays = new OverlayHost(&window);
    // The channel list becomes the only screen on the stack and stays as the root that the posters
    // screen returns to.
    g_stack->replaceAll(new ChannelsScreen);

    window.show();
    return app.exec();
}
