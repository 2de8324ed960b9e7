/*
 * Turns the page's choices into actions. A row or tile index is checked against the current lists,
 * and a locked adult entry goes through the lock prompt before its id is remembered as unlocked. A
 * chosen tile opens a details page, or the player for a movie in the continue category. Choosing a
 * category or an order sets m_needsRefresh and rebuilds from the bloc's current state.
 * m_canNavigate stays false from the start of an open until the push returns, so a second click
 * cannot push twice, and m_leaving blocks both once goBack has run.
 */
#include "views/contents/content_screen.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/screen.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/normal_btn.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/player_screen.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents/widgets/choice_list_widget.h"
#include "views/contents/widgets/content_item.h"
#include "views/contents/widgets/poster_flight.h"

#include <QApplication>
#include <QCoroTimer>
#include <QTimer>

// What the page's rows and tiles do: a category or a tile chosen (after the PIN where it is
// adult), a tile opened, the way back, and the sort dialog.

namespace vexaro {

// Keys and clicks on a category row arrive here: an allowed row is selected at once, a locked one
// only after the prompt succeeds.
void ContentScreen::requestCategory(int index) {
    if (index < 0 || index >= m_categories.size())
        return;
    const CategoryModelPtr category = m_categories[index];
    if (grid::categoryAllowed(*category, m_unlocked)) {
        selectCategory(index);
        return;
    }
    if (!m_services.util)
        return;  // without the prompt an adult category stays locked
    // The prompt's callback may run after the page is gone; the guarded pointer makes it a no-op
    // then. The id, not the index, is captured because the rows can change meanwhile.
    QPointer<ContentScreen> self(this);
    const QString id = category->id;
    m_services.util->showLockAlert(this, [self, id] {
        if (!self)
            return;
        // Recording the id in m_unlocked lets later categoryAllowed checks pass without asking
        // again.
        self->m_unlocked.categories.insert(id);
        // The list may have changed while the prompt was open.
        for (int i = 0; i < self->m_categories.size(); ++i)
            if (self->m_categories[i]->id == id) {
                self->selectCategory(i);
                return;
            }
    });
}

// With isResetContentIndex false, as on Left from the grid, the tile index is kept so that
// focusLists can return to that tile.
void ContentScreen::selectCategory(int index, bool isResetContentIndex) {
    if (index < 0 || index >= m_categories.size())
        return;
    m_categoryIndex = index;
    m_selectedCategory = m_categories[index];
    if (isResetContentIndex)
        m_tileIndex = -1;
    m_inCategories = true;
    m_needsRefresh = true;
    if (m_services.bloc)
        build(m_services.bloc->state());
    QPointer<ContentScreen> self(this);
    // The focus move and scroll run later through m_focus. The callback reads m_categoryIndex when
    // it runs, so a newer selection made before then wins.
    m_focus->focus(m_categoryView, [self, isResetContentIndex] {
        if (!self)
            return;
        if (isResetContentIndex)
            self->scrollGridToTop();
        self->m_categoryView->setCurrentRow(self->m_categoryIndex);
        self->m_categoryView->scrollToRow(self->m_categoryIndex);
    });
}

void ContentScreen::selectContent(int index) {
    if (index < 0 || index >= m_gridModel->size())
        return;
    m_tileIndex = index;
    m_inCategories = false;
    m_gridModel->setSelectedRow(index);
    QPointer<ContentScreen> self(this);
    m_focus->focus(m_gridView, [self, index] {
        // The grid may have shrunk before the delayed focus runs; an index no longer in range
        // leaves the view untouched.
        if (!self || index >= self->m_gridModel->size())
            return;
        self->m_gridView->setCurrentRow(index);
        self->m_gridView->scrollToRow(index);
    });
}

void ContentScreen::onClickContent(int index) {
    const ContentModelPtr item = shownItem(index);
    // While a newer list is on its way the shown tiles may not be the selected category's.
    if (!item || !m_canNavigate || m_itemsPending)
        return;
    if (grid::itemAllowed(m_selectedCategory.get(), *item, m_unlocked, m_adultCategories)) {
        goToDetail(item);
        return;
    }
    if (!m_services.util)
        return;
    askPinForItem(item, [this, item] { goToDetail(item); });
}

// On success the item id joins m_unlocked before afterUnlock runs, so the item passes the next
// itemAllowed check.
void ContentScreen::askPinForItem(ContentModelPtr item, std::function<void()> afterUnlock) {
    QPointer<ContentScreen> self(this);
    m_services.util->showLockAlert(this, [self, item, afterUnlock = std::move(afterUnlock)] {
        if (!self)
            return;
        self->m_unlocked.items.insert(item->id);
        afterUnlock();
    });
}

void ContentScreen::goToDetail(ContentModelPtr item) {
    if (!m_canNavigate || !item || m_leaving)
        return;
    // Set true again either when the open is abandoned or after the push returns; clicks in
    // between do nothing.
    m_canNavigate = false;
    // A movie chosen in the continue category goes straight to the player instead of a details
    // page.
    const bool player = m_type == ContentsType::movie && m_selectedCategory &&
                        m_selectedCategory->id == QLatin1String(grid::kContinueId);
    auto run = [](QPointer<ContentScreen> self, ContentModelPtr item, bool player) -> QCoro::Task<> {
        if (self->m_type == ContentsType::series && AppConstants::IS_M3U && self->m_services.episods) {
            // The series' own seasons and episodes become current before its page reads them.
            self->m_services.episods->loadEpisods(self->m_services.locator, item, QJsonObject());
            // Waits 50 ms after starting the episode load, then checks that the page still exists
            // before building the series page.
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            if (!self)
                co_return;
        }
        kit::Screen* from = enclosingScreen(self);
        // Only when this page is the top screen of its stack and not leaving is another screen
        // pushed; otherwise navigation is simply re-enabled.
        if (!from || !isTopScreen(self) || self->m_leaving) {
            self->m_canNavigate = true;
            co_return;
        }
        kit::Screen* next = nullptr;
        DetailScreen* details = nullptr;
        if (self->m_type == ContentsType::series)
            next = details = new SeriesDetailScreen(ContentsType::series, item, self->m_services);
        else if (player)
            next = new PlayerScreen(ContentsType::movie, item, nullptr, self->m_services.playback);
        else
            next = details = new ContentDetailScreen(ContentsType::movie, item, self->m_services);
        // The tile's poster travels into the details page and back.
        auto path = std::make_shared<PosterPath>();
        // The tag ties the flight to this item. tile holds the tile's rect for the flight in, and
        // the details page writes poster when it hides, for the flight back.
        path->tag = QStringLiteral("content-") + item->id;
        path->url = item->icon;
        path->tile = self->posterRect(item);
        if (details)
            details->setPosterPath(path);
        co_await from->push(next);
        if (!self)
            co_return;
        // From here on the page is back from the pushed screen, so navigation is allowed again.
        self->m_canNavigate = true;
        if (player) {
            // The tiles show the new progress.
            self->m_needsRefresh = true;
            if (self->m_services.bloc)
                self->build(self->m_services.bloc->state());
        } else {
            self->m_gridModel->refreshRows();
            // The poster flies back only if this page is visible and the details page left a
            // non-empty poster rect.
            if (self->isVisible() && !path->poster.isEmpty())
                PosterFlight::fly(self, self->m_services.pictures, path->url, path->poster, self->posterRect(item), {});
        }
    };
    // The coroutine's continuation is bound to this page; the empty callback discards its result.
    QCoro::connect(run(QPointer<ContentScreen>(this), std::move(item), player), this, [] {});
}

void ContentScreen::goBack() {
    if (m_leaving)
        return;
    // A second Escape or back press does nothing, and an open still in flight sees m_leaving and
    // pushes nothing.
    m_leaving = true;
    m_canNavigate = false;
    if (m_onBack)
        m_onBack();
}

// ----- sort dialog -----------------------------------------------------------------------

void ContentScreen::selectOrderType() {
    // Only one sort dialog at a time: while m_sortDialog is set, Enter on the sort button does
    // nothing.
    if (m_sortDialog)
        return;
    QPointer<ContentScreen> self(this);
    // The body reports the chosen order as an index; setOrder checks its range.
    auto* body = new OrderTypeSelectWidget(int(m_order), [self](int order) {
        if (self)
            self->setOrder(order);
    }, this);
    AlertOptions options;
    options.contentPadding = QMargins(5, 10, 5, 10);
    options.centred = true;
    const AppLocalizations* l = AppLocalizations::of(this);
    m_sortDialog = UtilRepository::showAlertDialog(body, this, l ? l->order_by() : QString(), 500, 600, options);
    // The keys come back to the page where they left it, the sort button.
    connect(m_sortDialog, &kit::Overlay::closed, this, [self] {
        // Deferred one event-loop turn so the overlay has finished giving focus back. The sort
        // button takes it only if no widget inside the page already holds it.
        QTimer::singleShot(0, self.data(), [self] {
            QWidget* focused = QApplication::focusWidget();
            if (self && self->isVisible() && (!focused || !self->isAncestorOf(focused)))
                self->m_sort->setFocus(Qt::OtherFocusReason);
        });
    });
}

void ContentScreen::setOrder(int orderIndex) {
    // Indices outside 0 to kOrderCount minus 1 are ignored. A valid one relabels the sort button,
    // rebuilds the lists and scrolls the grid to its first tile.
    if (orderIndex < 0 || orderIndex >= grid::kOrderCount)
        return;
    m_order = grid::Order(orderIndex);
    m_sort->setText(OrderTypeSelectWidget::orderNames(this).value(orderIndex));
    m_needsRefresh = true;
    if (m_services.bloc)
        build(m_services.bloc->state());
    scrollGridToTop();
}

}  // namespace vexaro
