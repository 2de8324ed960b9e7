#pragma once

// The lists of the movies or series page: the shared index of its catalogue (made on a worker
// for a large one), the categories and items derived from it after the two searches and the
// order (a title search through a large list on a worker), and the categories' counts. It fills
// the page's category and grid models; the selection tells it what is selected and hears back
// what a derivation selected.

#include "models/category_model.h"
#include "models/content_model.h"
#include "shared/utils/contents_type.h"
#include "views/contents/widgets/content_grid_logic.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>
#include <vector>

class QThreadPool;
class QTimer;

namespace vexaro {

class StorageRepository;
struct ContentState;

namespace live {
class CategoryListModel;
}

namespace grid {
class ContentGridModel;
}

class ContentCatalogue : public QObject {
    Q_OBJECT

public:
    // What the selection gives a derivation.
    struct Choice {
        int categoryIndex = -1;
        CategoryModelPtr category;  // found again by its id
        grid::Unlocked unlocked;
    };
    // What the page shows of the holder's state.
    enum class View { loading, noContent, lists };

    // `type` movie or series; the models are the page's (they outlive this).
    ContentCatalogue(ContentsType type, StorageRepository* storage,
                     live::CategoryListModel* categories, grid::ContentGridModel* items,
                     QObject* parent);

    // Derives the lists again where the state, `choice` or the order asks for it (every time
    // when `refresh`), and says what the page shows now.
    View update(const ContentState& state, const Choice& choice, bool refresh);
    // The next update derives again.
    void invalidate() { m_needsRefresh = true; }

    ContentsType type() const { return m_type; }
    // Another type keeps nothing of the last type's lists.
    void setType(ContentsType type);
    grid::Order order() const { return m_order; }
    void setOrder(grid::Order order) { m_order = order; }

    View view() const { return m_view; }
    const QList<CategoryModelPtr>& categories() const { return m_categories; }
    const QSet<QString>& adultCategories() const { return m_adultCategories; }
    // A worker is finding the items of the newest derivation; the grid shows the last list.
    bool findsItems() const { return m_itemsPending != 0; }
    live::CategoryListModel* categoryModel() const { return m_categoryModel; }
    grid::ContentGridModel* gridModel() const { return m_gridModel; }

    // The index a page type works on, shared by the pages (made again over the same catalogue
    // it is found ready). UI thread only.
    static grid::GridIndex& sharedIndex(ContentsType type);
    // Where the title searches through large lists run.
    static QThreadPool* searchPool();

signals:
    // A derivation's categories are in the model; `index` and `selected` are what it selected
    // (nothing when the list is empty).
    void categoriesDerived(int index, CategoryModelPtr selected);
    // A derivation's items are in the grid model.
    void itemsShown();
    // The index this catalogue waited for is made: update again.
    void indexReady();

private:
    bool prepareIndex(const QList<ContentModelPtr>& items);
    void derive(const ContentState& state, const Choice& choice);
    // Shows the derivation's items of its selected category; `kept` is a copy of its positions
    // made already.
    void showItems(const QList<ContentModelPtr>& items, grid::GridResult out, const QString& search,
                   std::optional<std::vector<int>> kept = std::nullopt);
    void recount(const ContentState& state);
    void countFlags(bool first);
    const QList<ContentModelPtr>& catalogue(const ContentState& state) const;

    ContentsType m_type;
    StorageRepository* m_storage;
    live::CategoryListModel* m_categoryModel;
    grid::ContentGridModel* m_gridModel;

    View m_view = View::loading;
    grid::Order m_order = grid::Order::added;
    QList<CategoryModelPtr> m_categories;
    QSet<QString> m_adultCategories;
    QString m_searchCopy, m_secondSearchCopy;
    bool m_needsRefresh = true;

    quint64 m_countedGeneration = 0;
    QHash<QString, int> m_counts;
    // The pass over the items' flags for the pseudo-categories' counts.
    struct FlagCount {
        QList<ContentModelPtr> items;
        qsizetype next = 0;
        int continuing = 0, liked = 0, watched = 0;
    };
    FlagCount m_flags;
    QTimer* m_flagTimer = nullptr;

    // The last derivation, for narrowing it while the title search grows.
    grid::GridInput::Earlier m_earlier;
    quint64 m_earlierGeneration = 0;
    // The newest derivation, and the one whose items a worker is still finding (0: none).
    quint64 m_itemsRequest = 0;
    quint64 m_itemsPending = 0;
};

}  // namespace vexaro
