#pragma once

// The catch-up browser: ReplyScreen lists the live categories that hold channels with an archive
// as a two-column grid of tiles with the number of such channels; a category opens
// ReplyChannelScreen with its channels with an archive in three columns; a channel opens its
// catch-up screen. Each screen narrows its grid by name with its search box; hidden categories
// never show, and adult categories and channels ask for the parental PIN first.

#include "models/category_model.h"
#include "models/channel_model.h"
#include "shared/kit/push_guard.h"
#include "shared/kit/screen.h"
#include "views/channels/widgets/channel_list_logic.h"
#include "views/reply/reply_page.h"
#include "views/widgets/parental/parental_step.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

namespace vexaro {

class ContentBloc;
class HeaderView;
class BackBtn;
class MarqueeLabel;
class SearchView;
class StorageRepository;
class UtilRepository;
struct ContentState;

namespace reply {
class ReplyCategoryModel;
class ReplyChannelModel;
}  // namespace reply

// What the browser reaches outside itself; empty slots are filled from the service registry
// and the default holders.
struct ReplyServices {
    ContentBloc* bloc = nullptr;
    StorageRepository* storage = nullptr;
    UtilRepository* util = nullptr;
    // The catch-up screen of a channel; none: CatchUpScreen.
    std::function<kit::Screen*(ChannelModelPtr channel)> makeCatchUp;

    void fillDefaults();
};

class ReplyScreen : public kit::Screen {
    Q_OBJECT

public:
    explicit ReplyScreen(ReplyServices services = {}, QWidget* parent = nullptr);

    // Opens the category at `index` (the selected one without it), after the PIN for an adult one.
    void goToChannels(std::optional<int> index = std::nullopt);
    void handleKeyboard(const kit::KeyPress& key);
    void goBack();

    const QList<CategoryModelPtr>& shownCategories() const;
    int selectedIndex() const { return m_page.selected(); }
    int countOf(int row) const;
    bool canNavigate() const { return m_push.canNavigate(); }
    bool showsLoading() const { return m_page.showsLoading(); }
    reply::ColumnGrid* grid() const { return m_page.grid(); }
    SearchView* searchView() const { return m_search; }
    HeaderView* header() const { return m_header; }

    void retranslate() override;

private:
    void build(const ContentState& state);
    void getContentData(const ContentState& state);
    void open(const CategoryModelPtr& category);

    ReplyServices m_services;
    kit::PushGuard m_push;
    ParentalStep<live::Unlocked> m_parental;
    QStringList m_hiddenIds;
    QString m_filter;
    // The archive counts of the catalogue list they were made for.
    const void* m_countedList = nullptr;
    qsizetype m_countedSize = -1;
    QHash<QString, int> m_counts;

    reply::ReplyCategoryModel* m_model = nullptr;
    reply::GridPage m_page;
    HeaderView* m_header = nullptr;
    SearchView* m_search = nullptr;
};

class ReplyChannelScreen : public kit::Screen {
    Q_OBJECT

public:
    // `channels` are the category's channels with an archive; `unlocked` what the PIN opened on
    // the category screen.
    ReplyChannelScreen(CategoryModelPtr category, QList<ChannelModelPtr> channels,
                       live::Unlocked unlocked = {}, ReplyServices services = {},
                       QWidget* parent = nullptr);

    // Opens the channel at `index` (the selected one without it), after the PIN for an adult one.
    void goToProgramms(std::optional<int> index = std::nullopt);
    void handleKeyboard(const kit::KeyPress& key);
    void goBack();

    const CategoryModelPtr& category() const { return m_category; }
    const QList<ChannelModelPtr>& shownChannels() const;
    int selectedIndex() const { return m_page.selected(); }
    bool canNavigate() const { return m_push.canNavigate(); }
    bool showsLoading() const { return m_page.showsLoading(); }
    reply::ColumnGrid* grid() const { return m_page.grid(); }
    reply::ReplyChannelModel* model() const { return m_model; }
    SearchView* searchView() const { return m_search; }
    MarqueeLabel* titleLabel() const { return m_title; }

private:
    void build(const ContentState& state);
    void getContentData(const ContentState& state);
    void open(const ChannelModelPtr& channel);

    CategoryModelPtr m_category;
    QList<ChannelModelPtr> m_channels;
    ReplyServices m_services;
    kit::PushGuard m_push;
    ParentalStep<live::Unlocked> m_parental;
    QString m_filter;
    bool m_needsFiltering = true;

    reply::ReplyChannelModel* m_model = nullptr;
    reply::GridPage m_page;
    BackBtn* m_back = nullptr;
    MarqueeLabel* m_title = nullptr;
    SearchView* m_search = nullptr;
};

}  // namespace vexaro
