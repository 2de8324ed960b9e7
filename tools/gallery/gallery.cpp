// vexaro-gallery: the shared widgets and dialogs in their states, on the screen frame.
//
//   vexaro-gallery                      shows the pages in a frameless window (Right/PgDn: next page)
//   vexaro-gallery --screenshots DIR    saves one PNG per page into DIR and exits (offscreen); a page
//                                       that draws nothing but the bare frame fails the run
//
// The store lives in a temporary folder; nothing is kept.

#include "arka/arka.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/content/content_source.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "l10n/localization_service.h"
#include "repositories/player/player_repository.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/joining_text_style.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "shared/widgets/window_shell.h"
#include "views/setting/parental_lock.h"
#include "views/widgets/dialogs/window_dialogs.h"
#include "views/widgets/list/list_elements.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace vexaro {
namespace {

// A fixed catalogue for the category rows and the search box.
class GallerySource : public ContentSource {
public:
    // An empty catalogue comes back whatever text it is given.
    QCoro::Task<M3UCatalogue> parseM3U(QString) override { co_return M3UCatalogue{}; }
    // The same four categories come back for every content type: the fixed rows "all" and
    // "favorites", and two numbered ones whose ids "1" and "2" match the categoryId the channels
    // below carry.
    QCoro::Task<QList<CategoryModelPtr>> getCategories(ContentsType type) override {
        QList<CategoryModelPtr> out;
        for (auto [id, title] : {std::pair{"all", "All"},
                                 {"favorites", "Favorites"},
                                 {"1", "News"},
                                 {"2", "Sports"}}) {
            auto c = std::make_shared<CategoryModel>();
            c->id = QLatin1String(id);
            c->title = QLatin1String(title);
            out << c;
        }
        Q_UNUSED(type);
        co_return out;
    }
    // No contents for any type; only the channels and the categories have something to show.
    QCoro::Task<QList<ContentModelPtr>> getContents(ContentsType) override {
        co_return QList<ContentModelPtr>{};
    }
    // Fourteen channels, with ids "0" to "13". Every third one from 0 (0, 3, 6, 9, 12) falls in
    // category "2", and the other nine fall in "1". Channels 0, 4, 8 and 12 are liked.
    QCoro::Task<QList<ChannelModelPtr>> getChannels() override {
        QList<ChannelModelPtr> out;
        for (int i = 0; i < 14; ++i) {
            auto c = std::make_shared<ChannelModel>();
            c->id = QString::number(i);
            c->categoryId = i % 3 ? QStringLiteral("1") : QStringLiteral("2");
            c->liked = i % 4 == 0;
            out << c;
        }
        co_return out;
    }
};

// Caption above each group of widgets, in the dark theme's small title style at a translucent
// white. It is plain text, so a "<" in a caption is never read as markup.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    AppFonts::textDarkTheme().titleSmall.withColor(QColor(255, 255, 255, 150)).applyTo(*label);
    return label;
}

// Sends an enter event at a point inside the widget, so it takes its hovered look without a
// pointer over it. sendEvent delivers the event before returning. Callers post this call on a
// zero-delay timer so it runs once the event loop starts, after the page is built. The timer's
// context object drops the call if the widget is gone by then.
void hover(QWidget* w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &e);
}

// Builds a category model with only its id and title set, for rows made outside the source's
// catalogue.
CategoryModelPtr category(const char* id, const char* title) {
    auto c = std::make_shared<CategoryModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    return c;
}

// Three-column grid. Each caption spans all three columns, and so does each row of buttons, which
// sits in its own widget below its caption. Only the three tiles take one column each.
QWidget* buttonsPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(40, 30, 40, 30);
    grid->setHorizontalSpacing(30);
    grid->setVerticalSpacing(12);
    const TextTheme& t = AppFonts::textDarkTheme();

    grid->addWidget(caption(QStringLiteral("IconBtn: at rest, selected, horizontal"), page), 0, 0,
                    1, 3);
    // One Params value is reused for all three tiles, and each later tile changes only the fields
    // set just before it. The second tile therefore keeps the first one's size, padding, border
    // and label style. The third keeps width 180 while turning horizontal, with height 70 and a 36
    // pixel icon.
    IconBtn::Params tile;
    tile.icon = QStringLiteral("icon_live.png");
    tile.label = QStringLiteral("Live TV");
    tile.width = 180;
    tile.height = 150;
    tile.iconSize = 60;
    tile.outerPadding = 10;
    tile.borderColor = QColor(255, 255, 255, 77);
    tile.labelStyle = t.titleMedium.withSize(20);
    grid->addWidget(new IconBtn(tile, page), 1, 0);
    tile.selected = true;
    tile.icon = QStringLiteral("icon_movie.png");
    tile.label = QStringLiteral("Movies");
    grid->addWidget(new IconBtn(tile, page), 1, 1);
    // Reset here because the third tile would otherwise carry over the selected state set for the
    // second.
    tile.selected = false;
    tile.axis = Qt::Horizontal;
    tile.icon = QStringLiteral("setting.svg");
    tile.label = QStringLiteral("A settings tile with a label far too long to fit");
    tile.height = 70;
    tile.iconSize = 36;
    grid->addWidget(new IconBtn(tile, page), 1, 2);

    grid->addWidget(
        caption(QStringLiteral("IconBtn1, with dot, highlighted; BackBtn at rest and hovered"),
                page),
        2, 0, 1, 3);
    auto* icons = new QWidget(page);
    auto* iconRow = new QHBoxLayout(icons);
    iconRow->addWidget(new IconBtn1(QStringLiteral("icon_download.png"), 40, false, true, icons));
    iconRow->addWidget(new IconBtn1(QStringLiteral("icon_reload.png"), 40, true, false, icons));
    iconRow->addWidget(new IconBtn1(QStringLiteral("icon_turnoff.png"), 40, false, false, icons));
    iconRow->addWidget(new BackBtn(QStringLiteral("Back"), icons));
    auto* hoveredBack = new BackBtn(QStringLiteral("Back"), icons);
    iconRow->addWidget(hoveredBack);
    iconRow->addStretch(1);
    grid->addWidget(icons, 3, 0, 1, 3);
    // Only the second BackBtn gets the hover; the first stays at rest beside it for comparison.
    QTimer::singleShot(0, hoveredBack, [hoveredBack] { hover(hoveredBack); });

    grid->addWidget(
        caption(QStringLiteral("NormalBtn: at rest, hovered, purple, long label, no label"), page),
        4, 0, 1, 3);
    auto* normals = new QWidget(page);
    auto* normalRow = new QHBoxLayout(normals);
    // Reused like the tile params. The hovered button is the same Cancel as the first one. The
    // last button clears the text but keeps the translucent colour set before it, and it adds a
    // trailing icon and a 60 pixel width.
    NormalBtn::Params b;
    b.text = QStringLiteral("Cancel");
    b.width = 160;
    normalRow->addWidget(new NormalBtn(b, normals));
    auto* hovered = new NormalBtn(b, normals);
    normalRow->addWidget(hovered);
    QTimer::singleShot(0, hovered, [hovered] { hover(hovered); });
    b.text = QStringLiteral("Yes");
    b.color = QColor(0xFF7000E1);
    normalRow->addWidget(new NormalBtn(b, normals));
    b.text = QStringLiteral("A label that is much wider than its button");
    b.color = QColor(255, 255, 255, 31);
    normalRow->addWidget(new NormalBtn(b, normals));
    b.text.clear();
    b.trailingIcon = char16_t(0xe5ca);
    b.width = 60;
    normalRow->addWidget(new NormalBtn(b, normals));
    normalRow->addStretch(1);
    grid->addWidget(normals, 5, 0, 1, 3);

    grid->addWidget(caption(QStringLiteral("CheckItem: checked, unchecked"), page), 6, 0, 1, 3);
    grid->addWidget(new CheckItem(QStringLiteral("English"), true, page), 7, 0, 1, 2);
    grid->addWidget(new CheckItem(QStringLiteral("Deutsch"), false, page), 8, 0, 1, 2);
    // Row 9 stays empty and takes all spare height, so the rows above keep their natural heights
    // at the top of the page.
    grid->setRowStretch(9, 1);
    return page;
}

QWidget* inputsPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 30, 40, 30);
    column->setSpacing(14);
    const TextTheme& t = AppFonts::textDarkTheme();
    column->addWidget(
        caption(QStringLiteral("NormalInputWidget: valid with hint, invalid with text"), page));
    column->addWidget(new NormalInputWidget(QStringLiteral("Playlist name"),
                                            QStringLiteral("My playlist"), 10, true, 40, page));
    auto* invalid = new NormalInputWidget(QStringLiteral("URL"), QStringLiteral("http://"), 10,
                                          false, 40, page);
    // The text is set through the line edit after construction, so the invalid look is shown with
    // content in the field rather than with only the hint.
    invalid->lineEdit()->setText(QStringLiteral("ftp://bad"));
    column->addWidget(invalid);
    column->addWidget(caption(
        QStringLiteral("LockInputWidget: dark empty, light with two digits, invalid"), page));
    column->addWidget(new LockInputWidget(true, true, page));
    auto* typed = new LockInputWidget(false, true, page);
    // Two digits are typed in, so the light lock input appears partly filled.
    typed->lineEdit()->setText(QStringLiteral("12"));
    column->addWidget(typed);
    column->addWidget(new LockInputWidget(true, false, page));
    column->addWidget(caption(QStringLiteral("CopyTextWidget"), page));
    column->addWidget(new CopyTextWidget(QStringLiteral("00:1A:2B:3C:4D:5E"),
                                         QStringLiteral("Copied MAC address"), 10, t.bodyLarge,
                                         page));
    // A trailing stretch keeps the inputs packed at the top of the page.
    column->addStretch(1);
    return page;
}

QWidget* smallViewsPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(40, 30, 40, 30);
    grid->setSpacing(20);
    grid->addWidget(caption(QStringLiteral("TimeCounter: large and small"), page), 0, 0, 1, 2);
    grid->addWidget(new TimeCounter(true, page), 1, 0);
    // Aligned left and centred vertically, so the small counter keeps its own size instead of
    // filling the cell beside the large one.
    grid->addWidget(new TimeCounter(false, page), 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(caption(QStringLiteral("LogoWidget: height 100, width 60, height 15"), page), 2,
                    0, 1, 2);
    auto* logos = new QWidget(page);
    auto* logoRow = new QHBoxLayout(logos);
    // As the caption says, each logo gets one fixed dimension and leaves the other empty: height
    // 100, then width 60, then height 15.
    logoRow->addWidget(new LogoWidget(std::nullopt, 100.0, false, logos));
    logoRow->addWidget(new LogoWidget(60.0, std::nullopt, false, logos));
    logoRow->addWidget(new LogoWidget(std::nullopt, 15.0, false, logos));
    logoRow->addStretch(1);
    grid->addWidget(logos, 3, 0, 1, 2);
    grid->addWidget(
        caption(QStringLiteral("ContentDefaultImage: poster, episode, asset, logo; LoadingWidget"),
                page),
        4, 0, 1, 2);
    auto* images = new QWidget(page);
    auto* imageRow = new QHBoxLayout(images);
    // Every placeholder gets the same 120 by 170 fixed size, so any difference between them comes
    // from their params alone.
    auto placeholder = [&](ContentDefaultImage::Params p) {
        auto* w = new ContentDefaultImage(p, images);
        w->setFixedSize(120, 170);
        imageRow->addWidget(w);
    };
    // Default params first. Then come one coloured placeholder of width 60, one with default use
    // off and an asset picture, and one with default use off and no picture.
    placeholder({});
    ContentDefaultImage::Params episode;
    episode.color = QColor(0xFF1D0736);
    episode.width = 60;
    placeholder(episode);
    ContentDefaultImage::Params asset;
    asset.useDefault = false;
    asset.image = QStringLiteral("icon_series.png");
    asset.width = 60;
    placeholder(asset);
    ContentDefaultImage::Params logo;
    logo.useDefault = false;
    placeholder(logo);
    imageRow->addSpacing(30);
    imageRow->addWidget(new LoadingWidget(80, images));
    imageRow->addStretch(1);
    grid->addWidget(images, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);
    return page;
}

// The left margin is zero, so the header and the category rows reach the window's edge, unlike the
// 40 used by the first three widget pages.
QWidget* listPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 10, 40, 30);
    grid->setSpacing(10);
    auto* header = new HeaderView(QStringLiteral("Live TV"), 10, 0, 20, page);
    grid->addWidget(header, 0, 0, 1, 2);
    grid->addWidget(
        caption(QStringLiteral("SearchView: square with leading icon; rounded with text"), page), 1,
        0, 1, 2);
    SearchView::Params square;
    square.contentType = ContentsType::channel;
    square.isMain = false;
    square.hint = QStringLiteral("Search category");
    square.rounded = false;
    grid->addWidget(new SearchView(square, page), 2, 0);
    SearchView::Params rounded;
    rounded.leadingIcon = false;
    rounded.initialText = QStringLiteral("news");
    // A search handler that does nothing, set only on the rounded view.
    rounded.onSearch = [](const QString&) {};
    grid->addWidget(new SearchView(rounded, page), 2, 1);
    grid->addWidget(
        caption(QStringLiteral("CategoryItem: at rest, selected, hovered, adult"), page), 3, 0, 1,
        2);
    // The third argument is true only for the favorites row. The adult row's id "9" is not one of
    // the categories the source returns.
    auto* all = new CategoryItem(category("all", "All"), ContentsType::channel, false, page);
    auto* fav =
        new CategoryItem(category("favorites", "Favorites"), ContentsType::channel, true, page);
    auto* news =
        new CategoryItem(category("1", "News from all around the world, every hour of every day"),
                         ContentsType::channel, false, page);
    auto* adult = new CategoryItem(category("9", "Adult"), ContentsType::channel, false, page);
    grid->addWidget(all, 4, 0);
    grid->addWidget(fav, 5, 0);
    grid->addWidget(news, 6, 0);
    grid->addWidget(adult, 7, 0);
    // Only the long news row gets the hover.
    QTimer::singleShot(0, news, [news] { hover(news); });
    grid->addWidget(caption(QStringLiteral("LikedWatchdWidget over posters"), page), 3, 1);
    auto* posters = new QWidget(page);
    auto* posterRow = new QHBoxLayout(posters);
    // Three posters: liked with rating "7.25"; not liked with rating "8"; and liked with an empty
    // rating and the last flag off.
    for (auto [liked, rating, show] :
         {std::tuple{true, "7.25", true}, {false, "8", true}, {true, "", false}}) {
        ContentDefaultImage::Params p;
        auto* poster = new ContentDefaultImage(p, posters);
        poster->setFixedSize(120, 170);
        // The badges are a child of the poster, not part of the row layout, so they lie over the
        // poster's top 40 pixels instead of taking a place in the row.
        auto* badges = new LikedWatchdWidget(liked, QString::fromLatin1(rating), 10, show, poster);
        badges->setGeometry(0, 0, 120, 40);
        posterRow->addWidget(poster);
    }
    // The posters span rows 4 to 7 of the second column, beside the four category rows.
    grid->addWidget(posters, 4, 1, 4, 1);
    grid->setRowStretch(8, 1);
    // The back signal goes to an empty slot, so pressing back on this header does nothing.
    QObject::connect(header, &HeaderView::back, [] {});
    return page;
}

// Every built-in picture with its name, as the screens would tint or show it.
QWidget* assetsPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(30, 16, 30, 16);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    // The names are read from the application's resources, sorted by name, so the page shows
    // whatever pictures are built in, with no list kept here.
    const QStringList names =
        QDir(QStringLiteral(":/assets/images")).entryList(QDir::Files, QDir::Name);
    const int columns = 10;
    int i = 0;
    for (const QString& name : names) {
        auto* cell = new QWidget(page);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* picture = new QLabel(cell);
        // Only these pictures keep their own colours, scaled to fit 40 by 40 with their aspect
        // kept. Every other picture is drawn as a white 40 pixel silhouette.
        const bool coloured = name.startsWith(QLatin1StringView("contact_")) ||
                              name == QLatin1StringView("logo.png") ||
                              name == QLatin1StringView("background.png") ||
                              name == QLatin1StringView("default.png");
        QPixmap pm = coloured ? Assets::pixmap(name).scaled(40, 40, Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation)
                              : Assets::silhouette(name, 40, Qt::white);
        picture->setPixmap(pm);
        picture->setAlignment(Qt::AlignCenter);
        column->addWidget(picture);
        auto* label = new QLabel(name, cell);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        AppFonts::textDarkTheme()
            .bodySmall.withSize(9)
            .withColor(QColor(255, 255, 255, 170))
            .applyTo(*label);
        column->addWidget(label);
        // Ten cells to a row. For example, the 23rd name (i = 22) lands in row 2, column 2.
        grid->addWidget(cell, i / columns, i % columns);
        ++i;
    }
    // The stretch goes on the row after i / columns. With 23 names, rows 0 to 2 hold cells and row
    // 3 stretches. With 20 names, rows 0 and 1 hold cells, row 2 stays empty and row 3 stretches.
    grid->setRowStretch(i / columns + 1, 1);
    return page;
}

}  // namespace
}  // namespace vexaro

int main(int argc, char** argv) {
    using namespace vexaro;
    // The whole command line is checked before anything is drawn or written; Qt's own options
    // are not taken either (QT_QPA_PLATFORM picks the platform). Help anywhere on it is answered,
    // else its first mistake, named.
    bool screenshots = false;
    bool help = false;
    std::string mistake;
    // Only the first mistake is kept, so the message names where the command line first went
    // wrong. The loop still scans to the end, so a later help flag is found.
    const auto refuse = [&mistake](std::string what) {
        if (mistake.empty())
            mistake = std::move(what);
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            help = true;
        } else if (std::strcmp(argv[i], "--screenshots") == 0) {
            screenshots = true;
            // The value after --screenshots is skipped here and read later from QApplication's
            // argument list. When the flag is last, it is refused and the ++i ends the loop.
            if (i + 1 == argc)
                refuse("--screenshots needs a folder");
            ++i;
        } else if (std::strcmp(argv[i], "--language") == 0) {
            // An unknown code would quietly show some other language: refuse it, as vexaro-l10n-print does.
            std::string codes;
            // Each code is added with a leading space, so the list can follow the colon in either
            // message.
            for (auto c : l10n::kLanguageCodes) {
                codes += ' ';
                codes += c;
            }
            // The code is lowercased before the lookup, so letter case never makes this check
            // fail.
            if (i + 1 == argc)
                refuse("--language needs one of the codes:" + codes);
            else if (l10n::languageIndex(
                         QString::fromLocal8Bit(argv[i + 1]).toLower().toStdString()) < 0)
                refuse("no language has the code " + std::string(argv[i + 1]) +
                       "; --language needs one of the codes:" + codes);
            ++i;
        } else {
            refuse(std::string("unknown option ") + argv[i] + " (see --help)");
        }
    }
    // Help is answered even when the same command line holds a mistake, and before any window or
    // store is made.
    if (help) {
        std::puts(
            "Usage: vexaro-gallery [--language CODE] [--screenshots DIR]\n"
            "Shows every shared widget and dialog in its states, one page at a time: Right or PgDn "
            "(F2)\n"
            "turns to the next page, Left or PgUp (F1) to the previous one, Escape closes a "
            "dialog.\n"
            "--language CODE shows the dialogs in one of the interface languages (en, de, tr, el, "
            "zh...).\n"
            "--screenshots DIR saves each page as a PNG in DIR and ends, drawn offscreen (no "
            "display\n"
            "needed); a page that cannot be drawn fails the run. Uses a private temporary store.");
        return 0;
    }
    // A bad command line exits with status 2.
    if (!mistake.empty()) {
        std::fprintf(stderr, "vexaro-gallery: %s\n", mistake.c_str());
        return 2;
    }
    // Pictures need no window system; the pages on screen need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (screenshots)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        else if (qEnvironmentVariableIsEmpty("DISPLAY") &&
                 qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            std::fputs(
                "vexaro-gallery: needs an X display (set DISPLAY), or --screenshots DIR to draw "
                "the pages "
                "offscreen\n",
                stderr);
            return 2;
        }
    }
    // Constructed only after all the checks above, so a wrong command line exits without starting
    // Qt.
    QApplication app(argc, argv);
    QString shotsDir;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--screenshots"));
        i >= 0 && i + 1 < args.size())
        shotsDir = args.at(i + 1);
    // This catches an empty folder argument such as "--screenshots ''". The earlier check only
    // looks for a following argument, so that case passes it and is stopped here.
    if (screenshots && shotsDir.isEmpty()) {
        std::fputs("vexaro-gallery: --screenshots needs a folder\n", stderr);
        return 2;
    }

    // The configuration is parsed from a single line of text that sets only the default lock code.
    EnvConfig::setInstance(EnvConfig::parse(QStringLiteral("DEFAULT_LOCK_CODE=0000\n")));
    AppFonts::registerFonts();
    Assets::ensureLoaded();
    QApplication::setFont(AppFonts::textDarkTheme().bodyMedium.font());
    // The language comes from --language, whose code was checked earlier against the known codes.
    LocalizationService localization;
    if (const qsizetype i = args.indexOf(QStringLiteral("--language"));
        i >= 0 && i + 1 < args.size())
        localization.setLanguageCode(args.at(i + 1));
    TextStyle::setJoiningInterface(
        scriptJoinsLetters(localization.resolvedLocale().toLocale().script()));
    JoiningTextStyle::install();

    // QTemporaryDir removes its folder when it goes out of scope. It is declared before the
    // engine, so the engine is destroyed first, in reverse order, before its folder is deleted.
    QTemporaryDir data;
    arka::ArkaImpl engine;
    engine.init(data.path().toStdString());
    DataProtector protector(data.filePath(QStringLiteral("key")));
    StorageRepository storage(engine, protector);
    // Core storage must be set up before the data storage is opened. If either step fails, the run
    // ends with status 1 before any window exists.
    if (!storage.initCoreStorage(nullptr, data.path()) ||
        !storage.openDataStorage(QStringLiteral("gallery"))) {
        std::fprintf(stderr, "cannot open the gallery's store\n");
        return 1;
    }
    PlayerRepository player(storage);
    GallerySource source;
    UtilRepository util(storage);
    // Registered as the shared instance before the dialogs are installed and before any page opens
    // a dialog.
    UtilRepository::setInstance(&util);
    views::installParentalLock();
    views::installWindowDialogs();

    WindowShell window;
    window.setWindowTitle(QStringLiteral("Vexaro"));
    BlocLocator locator;
    // The factories capture player, storage and source by reference. All three are declared before
    // the locator, so they outlive it.
    locator.provide<ContentBloc>(
        [&](BlocLocator&) { return std::make_unique<ContentBloc>(player, storage, source); });
    locator.provide<EpisodsBloc>(
        [&](BlocLocator&) { return std::make_unique<EpisodsBloc>(player, storage); });
    locator.install(&window);
    // The catalogue is requested before the pages are built. The category rows catch up through
    // the stateChanged connection made below.
    locator.find<ContentBloc>()->loadContents();

    auto* pages = new QStackedWidget;
    // name gives the PNG file name and names the page in error messages. background is passed to
    // the BackgroundWidget that wraps the page's content.
    struct Page {
        const char* name;
        std::function<QWidget*()> make;
        bool background;
        // Opens the page's dialog; false when it could not.
        std::function<bool(QWidget*)> dialog;
    };
    // Eleven pages: the frame with its home background, five pages of widgets, and five whose
    // content is empty and whose look comes from a dialog or toast opened over the window.
    const std::vector<Page> list = {
        {"frame-home", [] { return new QWidget; }, true, {}},
        {"buttons", buttonsPage, false, {}},
        {"inputs", inputsPage, false, {}},
        {"small-views", smallViewsPage, false, {}},
        {"list-elements", listPage, false, {}},
        {"assets", assetsPage, false, {}},
        {"dialog-yes-no", [] { return new QWidget; }, false,
         [](QWidget* w) {
             const AppLocalizations* l = AppLocalizations::of();
             return UtilRepository::showYesNoAlertDialog(
                        w, [] {}, l->exit_description(), l->exit(), 300) != nullptr;
         }},
        {"dialog-alert", [] { return new QWidget; }, false,
         [](QWidget* w) {
             auto* body = new QLabel(QStringLiteral("Any content goes here."));
             body->setTextFormat(Qt::PlainText);
             AppFonts::textDarkTheme().bodyLarge.applyTo(*body);
             return UtilRepository::showAlertDialog(body, w, QStringLiteral("Contact us"), 300,
                                                    500) != nullptr;
         }},
        {"dialog-pin", [] { return new QWidget; }, false,
         [&util](QWidget* w) { return util.showLockAlert(w, [] {}) != nullptr; }},
        {"dialog-progress", [] { return new QWidget; }, false,
         [](QWidget* w) { return UtilRepository::showProgressing(w) != nullptr; }},
        {"toast", [] { return new QWidget; }, false,
         [](QWidget* w) {
             // A toast gives back nothing to check, so this page always counts as opened.
             UtilRepository::showToast(w, QStringLiteral("Copied MAC address"));
             return true;
         }},
    };
    // The pages are wrapped in the screen frame in list order, so a page's index in the stack
    // equals its index in the list.
    for (const Page& p : list)
        pages->addWidget(new BackgroundWidget(p.make(), p.background, true));
    // The bare frame, as a page that draws nothing looks.
    auto* bare = new BackgroundWidget(new QWidget, false, true);
    // The bare frame goes last, at index list.size() (11). That is past every page paging can
    // reach. It supplies the picture a blank page would give.
    pages->addWidget(bare);
    auto* root = new QVBoxLayout(&window);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(pages);
    // This size fixes the size of every screenshot.
    window.resize(1280, 720);
    WindowShell::center(&window);
    window.show();

    // The rows read the catalogue when they are built; build them again once it has arrived.
    QObject::connect(locator.find<ContentBloc>(), &BlocBase::stateChanged, &window, [&window] {
        // On every state change, all category rows in the window are rebuilt from the catalogue.
        for (CategoryItem* item : window.findChildren<CategoryItem*>())
            item->refresh();
    });
    // Also refreshed once right away, in case the catalogue arrived before the connection was
    // made.
    for (CategoryItem* item : window.findChildren<CategoryItem*>())
        item->refresh();

    // Closes every open overlay first, so a dialog from the previous page never stays over the
    // next. It returns true for a page without a dialog; otherwise it returns whether the dialog
    // opened.
    auto showPage = [&](int index) {
        if (kit::OverlayHost* host = UtilRepository::overlayHost(&window)) {
            while (host->top())
                host->top()->dismiss();
        }
        pages->setCurrentIndex(index);
        return !list[index].dialog || list[index].dialog(&window);
    };

    if (!shotsDir.isEmpty()) {
        // mkpath also creates missing parent folders, and it succeeds when the folder already
        // exists.
        if (!QDir().mkpath(shotsDir)) {
            std::fprintf(stderr, "vexaro-gallery: cannot create %s\n", qPrintable(shotsDir));
            return 1;
        }
        int index = 0;
        int failures = 0;
        QImage bareImage;
        auto fail = [&](const char* why) {
            std::fprintf(stderr, "vexaro-gallery: page %s %s\n", list[index].name, why);
            ++failures;
        };
        // A std::function, so it can call itself from the timer it starts. Each call shows one
        // page, waits 400 ms, grabs it and moves on, so pages are taken one at a time in list
        // order. Eleven pages take about 300 + 11 × 400 = 4700 ms.
        std::function<void()> next = [&] {
            if (index >= int(list.size())) {
                // Past the last page, the event loop ends with status 1 if any page failed, else
                // 0.
                app.exit(failures ? 1 : 0);
                return;
            }
            const bool shown = showPage(index);
            // Let hover looks, layouts and the catalogue settle before the picture.
            QTimer::singleShot(400, &window, [&, shown] {
                const QString file =
                    QDir(shotsDir).filePath(QString::fromLatin1(list[index].name) + ".png");
                const QImage image = window.grab().toImage();
                if (!shown)
                    fail("could not open its dialog");
                else if (image == bareImage)
                    fail("is blank: it draws nothing but the frame");
                // The picture is saved even when the page failed a check above, so it can be
                // looked at.
                if (!image.save(file, "PNG"))
                    fail("could not be saved");
                ++index;
                next();
            });
        };
        // The bare frame is shown first and grabbed after 300 ms, before any page, to give the
        // picture that pages are compared against.
        pages->setCurrentWidget(bare);
        QTimer::singleShot(300, &window, [&] {
            bareImage = window.grab().toImage();
            next();
        });
        return app.exec();
    }

    int current = 0;
    showPage(0);
    // Right / Left and PgDn / PgUp page through; Escape closes a dialog first. A dialog keeps the
    // arrows for its own buttons while it is open.
    class Pager : public QObject {
    public:
        // step turns by a signed number of pages. host is the window's overlay host, used to tell
        // whether a dialog is open.
        std::function<void(int)> step;
        kit::OverlayHost* host = nullptr;
        // Installed on the whole application, so it sees key presses meant for any widget.
        // Returning true swallows the key; returning false lets it go on, which is how Escape and
        // any other key reach their target.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::KeyPress)
                return false;
            const int key = static_cast<QKeyEvent*>(e)->key();
            const bool arrow = key == Qt::Key_Right || key == Qt::Key_Left;
            // While a dialog is open, Left and Right belong to it. PgUp, PgDn, F1 and F2 still
            // turn the page, and showPage then closes the dialog.
            if (arrow && host && host->top())
                return false;
            // In a right-to-left layout Left points forward, so the two arrows swap meaning. PgDn,
            // PgUp, F2 and F1 keep theirs.
            const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
            if (key == Qt::Key_PageDown || key == Qt::Key_F2 ||
                (key == (rtl ? Qt::Key_Left : Qt::Key_Right)))
                step(1);
            else if (key == Qt::Key_PageUp || key == Qt::Key_F1 ||
                     (key == (rtl ? Qt::Key_Right : Qt::Key_Left)))
                step(-1);
            else
                return false;
            return true;
        }
    } pager;
    pager.step = [&](int d) {
        // Wraps both ways over the list's pages only, so the bare frame is never reached. For
        // example, from page 0 with d = -1: (0 - 1 + 11) % 11 = 10, the toast page.
        current = (current + d + int(list.size())) % int(list.size());
        showPage(current);
    };
    // Taken after the window is shown. When it is null, the arrows always turn the page.
    pager.host = UtilRepository::overlayHost(&window);
    app.installEventFilter(&pager);
    return app.exec();
}
