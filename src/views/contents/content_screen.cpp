#include "views/contents/content_screen.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents/widgets/choice_list_widget.h"
#include "views/contents/widgets/content_item.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/list/picture_cache.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr int kCategoryRow = 50;
constexpr char16_t kSortIcon = 0xe164;  // Material "sort"
constexpr qreal kSortWidth = 200;

// The white lines along a column's top and, for the left one, its right side.
class RuledPanel : public QWidget {
public:
    RuledPanel(bool right, QWidget* parent) : QWidget(parent), m_right(right) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 2), Qt::white);
        if (m_right)
            p.fillRect(QRect(width() - 2, 0, 2, height()), Qt::white);
    }

private:
    bool m_right;
};

}  // namespace

ContentScreen::ContentScreen(ContentsType contentType, bool refreshContents, std::function<void()> onBack,
                             CatalogServices services, QWidget* parent)
    : QWidget(parent),
      m_type(contentType == ContentsType::series ? ContentsType::series : ContentsType::movie),
      m_refreshContents(refreshContents),
      m_onBack(std::move(onBack)),
      m_services(std::move(services)) {
    m_services.fillDefaults(parent ? static_cast<const QObject*>(parent) : this);
    setObjectName(QStringLiteral("contentScreen"));
    setFocusPolicy(Qt::StrongFocus);
    m_focus = new kit::DelayedFocus(this);
    m_flagTimer = new QTimer(this);
    m_flagTimer->setSingleShot(true);
    m_flagTimer->setInterval(0);
    connect(m_flagTimer, &QTimer::timeout, this, [this] { countFlags(false); });
    new kit::KeyListener(this, [this](const kit::KeyPress& key) { handleKeyboard(key); });
    if (!m_services.pictures) {
        m_ownPictures = new PictureCache(PictureCache::Options{}, this);
        m_services.pictures = m_ownPictures;
    }

    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_loading = new LoadingWidget(80, this);
    m_noContent = m_services.makeNoContentView ? m_services.makeNoContentView(this) : new QWidget(this);
    m_noContent->setObjectName(QStringLiteral("playlistNoContent"));
    m_columnsPage = new QWidget(this);
    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_noContent);
    m_pages->addWidget(m_columnsPage);

    auto* columns = new QHBoxLayout(m_columnsPage);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    // Categories.
    auto* left = new RuledPanel(true, m_columnsPage);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 2, 2, 0);
    leftLayout->setSpacing(0);
    SearchView::Params search;
    search.contentType = m_type;
    search.isMain = false;
    search.leadingIcon = true;
    search.rounded = false;
    const AppLocalizations* l = AppLocalizations::of(this);
    search.hint = l ? l->search_category() : QString();
    m_search = new SearchView(search, left);
    m_categoryView = new kit::LazyListView(left);
    m_categoryView->setObjectName(QStringLiteral("categoryList"));
    m_categoryView->setItemSize(QSize(0, kCategoryRow));
    m_categoryModel = new live::CategoryListModel(this);
    m_categoryView->setModel(m_categoryModel);
    m_categoryView->setItemDelegate(new kit::CategoryRowDelegate(m_categoryView));
    AppFonts::textDarkTheme().bodyLarge.withSize(18).applyTo(*m_categoryView);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_categoryView, 1);
    connect(m_categoryView, &kit::LazyListView::rowActivated, this, [this](int row) { requestCategory(row); });

    // Sort button, header and grid.
    auto* right = new RuledPanel(false, m_columnsPage);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(20, 22, 20, 20);
    rightLayout->setSpacing(20);
    auto* bar = new QWidget(right);
    bar->setFixedHeight(50);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    NormalBtn::Params sort;
    sort.width = kSortWidth;
    sort.height = 40;
    auto* icon = new QLabel(QString(QChar(kSortIcon)));
    icon->setFont(Assets::materialFont(22));
    icon->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    sort.icon = icon;
    m_sort = new NormalBtn(sort, bar);
    m_sort->setObjectName(QStringLiteral("sortButton"));
    connect(m_sort, &QAbstractButton::clicked, this, &ContentScreen::selectOrderType);
    m_header = new QLabel(bar);
    m_header->setObjectName(QStringLiteral("categoryHeader"));
    m_header->setTextFormat(Qt::PlainText);
    AppFonts::textDarkTheme().titleLarge.withSize(22).withWeight(700).applyTo(*m_header);
    barLayout->addWidget(m_sort);
    barLayout->addStretch(1);
    barLayout->addWidget(m_header);
    rightLayout->addWidget(bar);

    m_gridView = new kit::LazyListView(right, kit::LazyListView::Shape::Grid);
    m_gridView->setObjectName(QStringLiteral("contentGrid"));
    m_gridModel = new grid::ContentGridModel(m_type, this);
    m_gridModel->setPictureCache(m_services.pictures);
    m_gridView->setModel(m_gridModel);
    connect(m_gridModel, &grid::ContentGridModel::repaintWanted, m_gridView->viewport(), qOverload<>(&QWidget::update));
    m_delegate = new grid::ContentItemDelegate(m_gridView);
    m_gridView->setItemDelegate(m_delegate);
    m_gridView->viewport()->installEventFilter(this);
    grid::trackVisiblePictures(m_gridView, m_services.pictures);
    connect(m_gridView, &kit::LazyListView::rowHovered, this, [this](int row) {
        if (row >= 0 && row != m_tileIndex)
            selectContent(row);
    });
    connect(m_gridView, &kit::LazyListView::rowActivated, this, [this](int row) { onClickContent(row); });
    rightLayout->addWidget(m_gridView, 1);

    columns->addWidget(left, 1);
    columns->addWidget(right, 3);

    retranslate();
    if (m_services.bloc) {
        m_services.bloc->listen(this, [this](const ContentState& state) { build(state); });
        build(m_services.bloc->state());
    }
}

ContentScreen::~ContentScreen() {
    if (m_sortDialog)
        m_sortDialog->dismiss();
}

PictureCache* ContentScreen::pictures() const { return m_services.pictures; }

QRect ContentScreen::posterRect(const ContentModelPtr& item) const {
    if (!item || !m_gridView->isVisible())
        return {};
    const QRect area = m_gridView->viewport()->rect();
    const int rows = m_gridModel->size();
    auto rectOf = [&](int row) { return m_gridView->visualRect(m_gridModel->index(row)); };
    int row = -1;
    if (m_tileIndex >= 0 && m_tileIndex < rows && m_gridModel->itemAt(m_tileIndex) == item) {
        row = m_tileIndex;
    } else {
        // Only the tiles in view can be the one.
        const QModelIndex first = m_gridView->indexAt(area.topLeft() + QPoint(1, 1));
        for (int r = first.isValid() ? first.row() : 0; r < rows && row < 0; ++r) {
            const QRect cell = rectOf(r);
            if (cell.top() > area.bottom())
                break;
            if (m_gridModel->itemAt(r) == item)
                row = r;
        }
    }
    if (row < 0)
        return {};
    const QRect cell = rectOf(row);
    if (!cell.intersects(area))
        return {};
    const QRect tile = m_delegate->tileRect(cell, row == m_gridModel->selectedRow()).toAlignedRect();
    return QRect(m_gridView->viewport()->mapToGlobal(tile.topLeft()), tile.size());
}

void ContentScreen::retranslate() {
    const QStringList names = OrderTypeSelectWidget::orderNames(this);
    // The button grows to the language's longest order name, so that none of them scrolls.
    qreal width = kSortWidth;
    for (const QString& name : names)
        width = std::max(width, m_sort->widthFor(name));
    m_sort->setWidth(width);
    m_sort->setText(names.value(int(m_order)));
    const AppLocalizations* l = AppLocalizations::of(this);
    m_search->setHint(l ? l->search_category() : QString());
    m_categoryModel->relabel();
    updateHeader();
}


int ContentScreen::shownItemCount() const { return m_gridModel->size(); }

ContentModelPtr ContentScreen::shownItem(int row) const {
    return row >= 0 && row < m_gridModel->size() ? m_gridModel->itemAt(row) : nullptr;
}

bool ContentScreen::showsLoading() const { return m_pages->currentWidget() == m_loading; }
bool ContentScreen::showsNoContent() const { return m_pages->currentWidget() == m_noContent; }

QString ContentScreen::headerText() const { return m_header->text(); }

void ContentScreen::updateHeader() {
    if (m_categories.isEmpty() || !m_selectedCategory) {
        m_header->clear();
        return;
    }
    // The name is the provider's: a direction override in it must not take the count along.
    const AppLocalizations* l = AppLocalizations::of(this);
    const QString count = QStringLiteral("(") + QString::number(m_gridModel->size()) + QStringLiteral(")");
    m_header->setText(isolated(CategoryItem::labelFor(*m_selectedCategory, this)) + (l ? l->isolatedValue(count) : count));
}

void ContentScreen::layoutGrid() {
    m_large = UtilRepository::isFullScreen(this);
    m_columns = m_large ? 6 : 5;
    const int spacing = m_large ? 10 : 0;
    m_delegate->setLarge(m_large);
    m_delegate->setSpacing(spacing);
    if (m_gridView->wrapWidth() <= 1)
        return;
    const int cell = m_gridView->columnWidth(m_columns);
    const QSize size(cell, int(cell / 0.85));
    if (size != m_gridView->itemSize())
        m_gridView->setItemSize(size);
}

bool ContentScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_gridView->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { layoutGrid(); });
    return QWidget::eventFilter(watched, event);
}

void ContentScreen::scrollGridToTop() {
    if (m_gridModel->size() > 0)
        m_gridView->animateScrollToRow(0, 300, QEasingCurve::InBounce);
}

}  // namespace vexaro
