/*
 * Builds a cast member's film page: a header, then a stacked body that shows a spinner until
 * loadMovies gets its reply. After that it shows a panel for the selected film above a strip of
 * film cards. Hovering, activation, keys and buttons change the selection through selectMovie or
 * findMovie. Each of these sets m_selectedIndex, m_selectedMovie and the model's highlighted row
 * together before showPanel refills the panel. Outside calls go through m_services, whose empty
 * slots are filled first in the constructor. Sizes follow the full-screen state and are set again
 * on every resize.
 */
#include "views/contents/cast_movies_screen.h"

#include "l10n/app_localizations.h"
#include "repositories/content/content_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents/detail_screen.h"
#include "views/contents/widgets/cast_movie_item.h"
#include "views/search/search_screen.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr QRgb kVeil = 0xB3000000;  // black at 70 %

// The page's content under a black veil.
class Veiled : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Only the veil is painted here; the child widgets paint over it, so the frame's background
    // shows darkened behind them.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromRgba(kVeil));
    }
};

// Every text label of the page is made here, so all share plain-text handling and a style.
QLabel* plainLabel(const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    // TMDB's texts are shown as they are, never read as markup.
    label->setTextFormat(Qt::PlainText);
    style.applyTo(*label);
    return label;
}

}  // namespace

// Only empty slots are filled, so slots set by the caller are kept. moviesOfCast stays empty when
// no ContentRepository is registered. loadMovies then takes its failure path and shows the toast.
void CastMoviesServices::fillDefaults() {
    if (!moviesOfCast) {
        ServiceRegistry& r = ServiceRegistry::instance();
        if (r.isRegistered<ContentRepository>()) {
            ContentRepository* content = &r.get<ContentRepository>();
            moviesOfCast = [content](QString id) {
                return content->findMoviesOfCast(std::move(id));
            };
        }
    }
    if (!makeSearch)
        makeSearch = [](QString title) { return new SearchScreen(false, std::move(title)); };
    if (!openUrl)
        openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

// Built part by part. For example, key "a&x=1" becomes the query v=a%26x%3D1, one value rather
// than two parameters.
QUrl CastMoviesScreen::trailerUrl(const QString& key) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("www.youtube.com"));
    url.setPath(QStringLiteral("/watch"));
    // Percent-encoded as one value, so a key cannot add parameters or change the address.
    url.setQuery(QStringLiteral("v=") + QString::fromLatin1(QUrl::toPercentEncoding(key)),
                 QUrl::StrictMode);
    return url;
}

// The score out of 10 is halved and clamped to 0–5. For example, "8.4" gives 4.2, "12" gives 5 and
// "-3" gives 0. Unparsable text, infinity and NaN give 0.
double CastMoviesScreen::starsOf(const QString& voteAverage) {
    bool ok = false;
    const double v = voteAverage.toDouble(&ok);
    return ok && std::isfinite(v) ? std::clamp(v / 2.0, 0.0, 5.0) : 0.0;
}

// One decimal, e.g. "7" gives "3.5".
QString CastMoviesScreen::starsText(const QString& voteAverage) {
    return QString::number(starsOf(voteAverage), 'f', 1);
}

CastMoviesScreen::CastMoviesScreen(CastModelPtr cast, CastMoviesServices services, QWidget* parent)
    : kit::Screen(parent), m_cast(std::move(cast)), m_services(std::move(services)) {
    // This must come before loadMovies at the end of the constructor, which reads moviesOfCast.
    m_services.fillDefaults();
    setObjectName(QStringLiteral("castMoviesScreen"));
    m_focus = new kit::DelayedFocus(this);
    const TextTheme& theme = AppFonts::textDarkTheme();

    // Parentless until BackgroundWidget below takes it as its content.
    auto* content = new Veiled;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(30, 10, 30, 10);
    column->setSpacing(15);
    auto* header = new QHBoxLayout;
    auto* back = new BackBtn(QStringLiteral("Back"), content);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QAbstractButton::clicked, this, &CastMoviesScreen::goBack);
    m_name = plainLabel(theme.headlineMedium, content);
    // A null cast leaves the name empty; loadMovies then ends on its failure path.
    m_name->setText(m_cast ? m_cast->name : QString());
    header->addWidget(back);
    header->addWidget(m_name, 1);
    column->addLayout(header);

    // The spinner is added first, so it is current until loadMovies' finish switches to m_loaded.
    m_body = new QStackedLayout;
    m_spinner = new LoadingWidget(80, content);
    m_loaded = new QWidget(content);
    auto* loaded = new QVBoxLayout(m_loaded);
    loaded->setContentsMargins(0, 0, 0, 0);
    loaded->setSpacing(20);

    m_panel = new QWidget(m_loaded);
    auto* panel = new QHBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(50);
    m_poster = new cast::PosterView(m_panel);
    auto* details = new QWidget(m_panel);
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(10);
    m_title = plainLabel(theme.titleLarge, details);
    m_title->setWordWrap(true);
    m_date = plainLabel(theme.bodyLarge, details);
    auto* rating = new QHBoxLayout;
    rating->setSpacing(20);
    m_stars = new cast::RatingStars(details);
    auto* ratingValue =
        plainLabel(theme.bodyLarge.withColor(QColor::fromRgba(kit::kAmber)), details);
    // Not kept as a member; showPanel finds it by this object name.
    ratingValue->setObjectName(QStringLiteral("ratingValue"));
    rating->addWidget(m_stars);
    rating->addWidget(ratingValue);
    rating->addStretch(1);
    m_overview = plainLabel(theme.bodyMedium.withSize(17), details);
    m_overview->setWordWrap(true);
    m_overview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most four text lines plus 2 px; longer overviews are cut at the bottom.
    m_overview->setMaximumHeight(m_overview->fontMetrics().lineSpacing() * 4 + 2);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    NormalBtn::Params find;
    find.width = 180;
    m_find = new NormalBtn(find, details);
    m_find->setObjectName(QStringLiteral("findMovieButton"));
    // The lambda calls findMovie with no index, so it searches the current selection instead of
    // receiving clicked's bool.
    connect(m_find, &QAbstractButton::clicked, this, [this] { findMovie(); });
    NormalBtn::Params trailer;
    trailer.width = 150;
    auto* trailerIcon = new QLabel;
    trailerIcon->setPixmap(Assets::pixmap(QStringLiteral("trailer.png"))
                               .scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    trailer.icon = trailerIcon;
    m_trailer = new NormalBtn(trailer, details);
    m_trailer->setObjectName(QStringLiteral("trailerButton"));
    connect(m_trailer, &QAbstractButton::clicked, this, &CastMoviesScreen::openYoutubeTrailer);
    buttons->addWidget(m_find);
    buttons->addWidget(m_trailer);
    buttons->addStretch(1);
    detailColumn->addWidget(m_title);
    detailColumn->addWidget(m_date);
    detailColumn->addLayout(rating);
    detailColumn->addWidget(m_overview);
    detailColumn->addStretch(1);
    detailColumn->addLayout(buttons);
    panel->addWidget(m_poster);
    panel->addWidget(details, 1);

    m_row = new kit::LazyListView(m_loaded, kit::LazyListView::Shape::Strip);
    m_row->setObjectName(QStringLiteral("castMovieRow"));
    m_model = new cast::CastMovieListModel(this);
    m_model->setPictureCache(new live::ChannelLogoCache(this, 150));
    m_row->setModel(m_model);
    m_delegate = new cast::CastMovieItem(m_row);
    m_row->setItemDelegate(m_delegate);
    // Negative rows are skipped, so the last selection stays.
    connect(m_row, &kit::LazyListView::rowHovered, this, [this](int row) {
        if (row >= 0)
            selectMovie(row);
    });
    // Activating a card selects it and opens search for its title.
    connect(m_row, &kit::LazyListView::rowActivated, this, [this](int row) { findMovie(row); });
    loaded->addWidget(m_panel);
    loaded->addWidget(m_row);
    loaded->addStretch(1);
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_loaded);
    column->addLayout(m_body, 1);

    auto* frame = new BackgroundWidget(content, false, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    UtilRepository::setScrollBehavior(content);

    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });
    retranslate();
    layoutSizes();
    // Loading starts last, after the labels have texts and the widgets have their sizes.
    loadMovies();
}

CastMoviesScreen::~CastMoviesScreen() = default;

void CastMoviesScreen::retranslate() {
    if (const AppLocalizations* l = AppLocalizations::of(this)) {
        m_find->setText(l->find_movie());
        // The width is at least 180 and grows for longer translations.
        m_find->setWidth(std::max<qreal>(180, m_find->widthFor(l->find_movie())));
        m_trailer->setText(l->trailer());
    }
}

void CastMoviesScreen::layoutSizes() {
    // In full screen each item is 230 x 300 and the strip 300 high; otherwise items are 174 x 230
    // and the strip 230 high. The strip's height equals the item height in both cases.
    const bool large = UtilRepository::isFullScreen(this);
    m_poster->setFixedSize(large ? QSize(270, 400) : QSize(200, 300));
    m_panel->setFixedHeight(large ? 400 : 300);
    m_row->setFixedHeight(large ? 300 : 230);
    m_row->setItemSize(large ? QSize(200 + 10 + 20, 280 + 10 + 10)
                             : QSize(150 + 10 + 14, 210 + 10 + 10));
    m_delegate->setLarge(large);
}

void CastMoviesScreen::resizeEvent(QResizeEvent* event) {
    kit::Screen::resizeEvent(event);
    layoutSizes();
}

void CastMoviesScreen::loadMovies() {
    // The reply may come after the screen is destroyed; the QPointer lets finish see that.
    QPointer<CastMoviesScreen> self(this);
    auto finish = [self](std::optional<QList<CastMovieModelPtr>> answer) {
        if (!self)
            return;  // closed meanwhile: dropped without a word
        // A missing answer becomes an empty list. Null entries are removed, so showPanel can
        // dereference every stored film.
        QList<CastMovieModelPtr> movies = answer.value_or(QList<CastMovieModelPtr>{});
        movies.removeAll(nullptr);
        self->m_movies = std::move(movies);
        self->m_model->setMovies(self->m_movies);
        // With no films the selection stays at -1, so handleKeyboard ignores every key but Escape.
        if (!self->m_movies.isEmpty()) {
            self->m_selectedIndex = 0;
            self->m_selectedMovie = self->m_movies.first();
            self->m_model->setSelectedRow(0);
        }
        self->m_loading = false;
        // The panel is filled before the body switches, so it never appears with old content.
        self->showPanel();
        self->m_body->setCurrentWidget(self->m_loaded);
        // Only a missing answer shows the toast; an empty list just hides the panel and the strip.
        if (!answer)
            UtilRepository::showToast(self, DetailScreen::failedToast(self));
    };
    if (!m_cast || !m_services.moviesOfCast) {
        // Deferred to the event loop, so finish runs after the constructor has returned, the same
        // way as a failed request.
        QTimer::singleShot(0, this, [finish] { finish(std::nullopt); });
        return;
    }
    QCoro::connect(m_services.moviesOfCast(m_cast->id), this, finish);
}

void CastMoviesScreen::showPanel() {
    // With no selection the panel is hidden; the strip is hidden only when there are no films at
    // all.
    const bool any = m_selectedMovie != nullptr;
    m_panel->setVisible(any);
    m_row->setVisible(!m_movies.isEmpty());
    if (!any)
        return;
    m_poster->setUrl(m_selectedMovie->icon);
    m_title->setText(m_selectedMovie->title);
    m_date->setText(m_selectedMovie->releaseDate);
    m_stars->setValue(starsOf(m_selectedMovie->voteAverage));
    if (auto* value = findChild<QLabel*>(QStringLiteral("ratingValue")))
        value->setText(starsText(m_selectedMovie->voteAverage));
    m_overview->setText(m_selectedMovie->overview);
    // The trailer button shows only when the selected film has a key, matching the check in
    // openYoutubeTrailer.
    m_trailer->setVisible(!m_selectedMovie->key.isEmpty());
}

// Out-of-range indices change nothing. The focus move is deferred; its callback checks the
// QPointer because the strip may be gone by then.
void CastMoviesScreen::selectMovie(int index) {
    if (index < 0 || index >= m_movies.size())
        return;
    m_selectedIndex = index;
    m_selectedMovie = m_movies[index];
    m_model->setSelectedRow(index);
    showPanel();
    QPointer<kit::LazyListView> row(m_row);
    m_focus->focus(m_row, [row, index] {
        if (row)
            row->setCurrentRow(index);
    });
}

void CastMoviesScreen::findMovie(std::optional<int> index) {
    // With an index, the film is selected as in selectMovie but without moving focus. Without one,
    // the current selection is used.
    if (index) {
        if (*index < 0 || *index >= m_movies.size())
            return;
        m_selectedIndex = *index;
        m_selectedMovie = m_movies[*index];
        m_model->setSelectedRow(*index);
        showPanel();
    }
    if (!m_selectedMovie || !m_services.makeSearch)
        return;
    auto make = m_services.makeSearch;
    // The title is copied, so a later change of selection does not change the search being opened.
    const QString title = m_selectedMovie->title;
    // The push's result is not used; the empty handler only lets the task run to its end.
    QCoro::connect(m_push.push(this, [make, title] { return make(title); }), this,
                   [](const std::optional<QVariant>&) {});
}

void CastMoviesScreen::openYoutubeTrailer() {
    if (!m_selectedMovie || m_selectedMovie->key.isEmpty() || !m_services.openUrl)
        return;
    m_services.openUrl(trailerUrl(m_selectedMovie->key));
}

void CastMoviesScreen::handleKeyboard(const kit::KeyPress& key) {
    namespace hid = kit::hid;
    // While m_push reports it cannot navigate, every key is ignored, Escape included.
    if (!m_push.canNavigate())
        return;
    if (key.is(hid::kEscape)) {
        goBack();
        return;
    }
    if (m_selectedIndex < 0)
        return;  // nothing to select or look up yet
    // Up, Down and Tab select the current index again, which sends focus back to the strip. Left
    // and Right stop at the ends, and Enter searches the selected film.
    if (key.is(hid::kDown) || key.is(hid::kUp) || key.is(hid::kTab))
        selectMovie(m_selectedIndex);
    else if (key.is(hid::kLeft) && m_selectedIndex > 0)
        selectMovie(m_selectedIndex - 1);
    else if (key.is(hid::kRight) && m_selectedIndex + 1 < m_movies.size())
        selectMovie(m_selectedIndex + 1);
    else if (key.is(hid::kEnter))
        findMovie();
}

void CastMoviesScreen::goBack() { leave(); }

}  // namespace vexaro
