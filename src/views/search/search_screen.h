#pragma once

// Search and favourites: three rows of poster tiles (live channels, movies, series) of the
// catalogue items whose title holds the typed text, or of the favourites narrowed by it. Matching
// runs off the UI thread on an index of the catalogue, the newest text winning. A hit opens where
// the rest of the application opens it: a channel in the contents hub on its live tab with exactly
// that channel selected, a movie or a series in its details; an adult hit asks for the PIN first.

#include "models/channel_model.h"
#include "models/content_model.h"
#include "shared/kit/push_guard.h"
#include "shared/kit/screen.h"
#include "shared/utils/contents_type.h"
#include "views/search/search_logic.h"
#include "views/widgets/parental/parental_step.h"

#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class QScrollArea;
class QStackedLayout;

namespace vexaro {

class ContentBloc;
class EpisodsBloc;
class HeaderView;
class IconBtn;
class SearchView;
class StorageRepository;
class UtilRepository;
struct ContentState;

namespace kit {
class DelayedFocus;
class LazyListView;
}  // namespace kit

namespace search {
class SearchItem;
class SearchRowModel;
class SearchRunner;
}  // namespace search

// What the screen reaches outside itself; empty slots are filled from the service registry and
// the default holders.
struct SearchServices {
    ContentBloc* bloc = nullptr;
    EpisodsBloc* episods = nullptr;
    StorageRepository* storage = nullptr;
    UtilRepository* util = nullptr;
    // The hub opened on its live tab for a channel hit, given what the hit's PIN opened (empty
    // for a hit that needed none); none: ContentsScreen(channel, true) whose live page keeps it.
    std::function<kit::Screen*(const live::Unlocked& opened)> makeHub;

    void fillDefaults();
};

class SearchScreen : public kit::Screen {
    Q_OBJECT

public:
    // The detail screens of a movie and of a series; registered by the application. Empty: such
    // a hit opens nothing.
    static std::function<kit::Screen*(ContentModelPtr movie)>& movieDetails();
    static std::function<kit::Screen*(ContentModelPtr series)>& seriesDetails();

    explicit SearchScreen(bool favoritesMode,
                          std::optional<QString> initialSearchText = std::nullopt,
                          SearchServices services = {}, QWidget* parent = nullptr);
    ~SearchScreen() override;

    // ----- operations ----------------------------------------------------------------------
    void selectItem(ContentsType row, int index, bool willScroll = false);
    void handleKeyboard(const kit::KeyPress& key);
    // Chooses the tile at `index` of the selected row: the PIN for an adult one, then opening.
    void onClickItem(int index);
    void goBack();
    // The search box's report.
    void setSearchText(const QString& text);

    // ----- what the screen shows -----------------------------------------------------------
    bool favoritesMode() const { return m_favoritesMode; }
    const QString& searchText() const { return m_text; }
    ContentsType selectedRow() const { return m_selectedRow; }
    int selectedIndex() const { return m_selectedIndex; }
    bool canNavigate() const { return m_push.canNavigate(); }
    bool showsLoading() const;
    // Whether all rows of the newest text are in.
    bool settled() const;
    search::SearchRowModel* rowModel(ContentsType row) const;
    kit::LazyListView* rowView(ContentsType row) const;
    bool rowShown(ContentsType row) const;
    SearchView* searchView() const { return m_search; }
    QScrollArea* page() const { return m_scroll; }

    void retranslate() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        ContentsType type = ContentsType::none;
        QWidget* box = nullptr;
        QWidget* line = nullptr;
        IconBtn* head = nullptr;
        kit::LazyListView* view = nullptr;
        search::SearchRowModel* model = nullptr;
        search::SearchItem* delegate = nullptr;
    };
    static int rowOf(ContentsType type);
    // The next row from row `from` in `step` (+1 down, -1 up) that is shown with tiles; -1 when
    // there is none.
    int nextRow(int from, int step) const;
    // Selects row `i` at the tile it kept, scrolled into view.
    void enterRow(int i);

    void build(const ContentState& state);
    void runSearch();
    void applyRow(ContentsType type, search::Positions positions);
    void updateRows();
    void openItem(ContentsType row, const ChannelModelPtr& channel, const ContentModelPtr& content,
                  live::Unlocked opened);
    void layoutRows();
    // Pushes what `build` makes after `delayMs` through the push guard; opens in between wait.
    void schedulePush(int delayMs, std::function<kit::Screen*()> build);

    bool m_favoritesMode;
    SearchServices m_services;
    kit::PushGuard m_push;
    // Asks for every adult hit: nothing stays open here; what a PIN opened goes to the page it opens.
    ParentalPrompt m_parental;
    search::SearchRunner* m_runner = nullptr;
    QString m_text;
    bool m_needsFiltering = true;
    bool m_leaving = false;
    bool m_opening = false;
    ContentsType m_selectedRow = ContentsType::none;
    int m_selectedIndex = -1;
    // The tile each row had selected last: Up and Down come back to it.
    std::array<int, 3> m_rowTiles{0, 0, 0};

    HeaderView* m_header = nullptr;
    SearchView* m_search = nullptr;
    QStackedLayout* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::array<Row, 3> m_rows;
    kit::DelayedFocus* m_focus = nullptr;
};

}  // namespace vexaro
