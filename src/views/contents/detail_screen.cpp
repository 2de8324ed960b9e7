/*
 * Base of the movie and series detail pages. The constructor builds a backdrop holding a header
 * (back button, plain-text title, rating bar), a scroll area with the poster beside a panel column
 * and a lower column for the page's rows, and a hidden spinner. Subclasses fill these through the
 * make helpers, which also record the play button that takes the keyboard. On first show the
 * poster is hidden and, after layout, flies in from the tile rect in the shared PosterPath; on
 * hide its global rect is written back for the flight home.
 */
#include "views/contents/detail_screen.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "views/contents/widgets/content_grid_logic.h"
#include "views/contents/widgets/detail_parts.h"
#include "views/contents/widgets/poster_flight.h"
#include "views/widgets/list/picture_cache.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

QString DetailScreen::failedToast(const QObject* context) {
    const AppLocalizations* l = AppLocalizations::of(context);
    // Falls back to an English text when no localization is attached to context.
    return l ? l->details_failed() : QStringLiteral("Failed to load the details");
}

DetailScreen::DetailScreen(ContentsType contentType, ContentModelPtr content,
                           CatalogServices services, QSize posterLarge, QSize posterSmall,
                           QWidget* parent)
    : kit::Screen(parent),
      m_contentType(contentType),
      m_content(std::move(content)),
      m_services(std::move(services)),
      m_posterLarge(posterLarge),
      m_posterSmall(posterSmall) {
    // Missing services are filled in first; if there is still no picture cache, the page creates
    // its own, parented to itself.
    m_services.fillDefaults(this);
    if (!m_services.pictures) {
        m_ownPictures = new PictureCache(PictureCache::Options{}, this);
        m_services.pictures = m_ownPictures;
    }
    // A null content becomes an empty model, so every later read of m_content has an object.
    if (!m_content)
        m_content = std::make_shared<ContentModel>();
    m_favorite = FavoriteToggle(m_content->liked);
    m_trailer = TrailerLink(m_content->trailer);
    m_rating = grid::ratingOutOfFive(m_content->rating);

    m_backdrop = new BackdropView;
    m_backdrop->setObjectName(QStringLiteral("backdrop"));
    m_backdrop->setUrl(m_content->icon);
    auto* page = new QVBoxLayout(m_backdrop);
    page->setContentsMargins(20, 10, 20, 10);
    page->setSpacing(10);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(15);
    auto* back = new BackBtn(QString(), m_backdrop);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QAbstractButton::clicked, this, [this] { goBack(); });
    m_title = new QLabel(m_backdrop);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    m_title->setTextFormat(Qt::PlainText);
    AppFonts::textDarkTheme().titleLarge.withSize(25).applyTo(*m_title);
    m_title->setMinimumWidth(50);
    // The ignored horizontal policy lets a long title shrink to its 50 px minimum instead of
    // widening the header.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_ratingBar = new RatingBar(m_rating, m_backdrop);
    header->addWidget(back);
    header->addWidget(m_title, 1);
    header->addWidget(m_ratingBar);
    page->addLayout(header);

    // The scrolling part: poster and details, then the page's rows.
    m_scroll = new QScrollArea(m_backdrop);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its inner widget are transparent so the backdrop shows through behind
    // the poster and rows.
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 10, 0, 10);
    innerLayout->setSpacing(20);
    auto* top = new QHBoxLayout;
    m_top = top;
    top->setSpacing(40);
    m_poster = new PictureBox(m_services.pictures, QStringLiteral("default.png"), 100, 6, inner);
    m_poster->setObjectName(QStringLiteral("poster"));
    m_poster->setUrl(m_content->icon);
    {
        // The poster keeps its place while the tile's poster flies in.
        QSizePolicy policy = m_poster->sizePolicy();
        // Keeping the size while hidden stops the layout from closing the gap while the flight is
        // under way, so the landing rect stays correct.
        policy.setRetainSizeWhenHidden(true);
        m_poster->setSizePolicy(policy);
    }
    m_panel = new QWidget(inner);
    m_panel->setObjectName(QStringLiteral("detailPanel"));
    m_column = new QVBoxLayout(m_panel);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    top->addWidget(m_poster, 0, Qt::AlignTop);
    top->addWidget(m_panel, 1);
    innerLayout->addLayout(top);
    m_below = new QVBoxLayout;
    m_below->setSpacing(10);
    innerLayout->addLayout(m_below);
    innerLayout->addStretch(1);
    m_scroll->setWidget(inner);
    m_scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    page->addWidget(m_scroll, 1);

    m_spinner = new LoadingWidget(80, m_backdrop);
    m_spinner->setObjectName(QStringLiteral("detailLoading"));
    // The spinner lets clicks through and is placed by resizeEvent, not by a layout.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();

    m_frame = new BackgroundWidget(m_backdrop, false, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    m_title->setText(m_content->title);
}

const QString& DetailScreen::backdropUrl() const { return m_backdrop->url(); }

QLabel* DetailScreen::textLabel(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // provider text is never markup
    label->setWordWrap(true);
    style.applyTo(*label);
    label->setText(text);
    return label;
}

QLabel* DetailScreen::makeDetailLine(const char* name) {
    QLabel* label =
        textLabel(QString(), AppFonts::textDarkTheme().titleMedium.withSize(18), m_panel);
    label->setObjectName(QLatin1String(name));
    return label;
}

NormalBtn* DetailScreen::makePlayButton(QWidget* parent, qreal width) {
    constexpr char16_t kPlayArrow = 0xe037;  // Material "play_arrow"
    NormalBtn::Params p;
    p.width = width;
    auto* arrow = new QLabel(QString(QChar(kPlayArrow)));
    arrow->setFont(Assets::materialFont(24));
    arrow->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    p.icon = arrow;
    auto* button = new NormalBtn(p, parent);
    button->setObjectName(QStringLiteral("playButton"));
    // Remembered so that focusInEvent and playButtonShown can hand it the keyboard; a later call
    // replaces the earlier button.
    m_playButton = button;
    return button;
}

void DetailScreen::playButtonShown(bool hadFocus) {
    if (!m_playButton)
        return;
    // Called after the play button's visibility changed: a visible button takes the focus if the
    // page has it; a button hidden while it had the focus gives it back to the page.
    if (m_playButton->isVisibleTo(this)) {
        if (hasFocus())
            m_playButton->setFocus(Qt::OtherFocusReason);
    } else if (hadFocus) {
        // Qt handed the focus on along the chain, to a button Enter does not press.
        setFocus(Qt::OtherFocusReason);
    }
}

void DetailScreen::focusInEvent(QFocusEvent* event) {
    kit::Screen::focusInEvent(event);
    // Focus landing on the page is passed to a visible play button, so Enter presses it.
    if (m_playButton && m_playButton->isVisible())
        m_playButton->setFocus(Qt::OtherFocusReason);
}

NormalBtn* DetailScreen::makeTrailerButton(QWidget* parent) {
    const AppLocalizations* l = AppLocalizations::of(this);
    NormalBtn* button = m_trailer.make(parent, l ? l->trailer() : QStringLiteral("Trailer"));
    connect(button, &QAbstractButton::clicked, this, &DetailScreen::openYoutubeTrailer);
    return button;
}

NormalBtn* DetailScreen::makeFavoriteButton(QWidget* parent, qreal width) {
    NormalBtn* button = m_favorite.make(parent, width);
    connect(button, &QAbstractButton::clicked, this, &DetailScreen::onLike);
    return button;
}

void DetailScreen::setLoading(bool on) {
    m_loading = on;
    m_spinner->setVisible(on);
    // Raising keeps the spinner above widgets added after it.
    if (on)
        m_spinner->raise();
}

void DetailScreen::setBackdrop(const QString& url) { m_backdrop->setUrl(url); }

void DetailScreen::onLike() {
    // The toggle flips first; the bloc is told only when present, and the toast shows either way.
    m_favorite.flip();
    const bool liked = m_favorite.liked();
    if (m_services.bloc)
        m_services.bloc->liked(m_contentType, m_content->id, liked);
    UtilRepository::showToast(
        this, liked ? QStringLiteral("Added to favorite") : QStringLiteral("Removed from favorite"),
        50);
}

void DetailScreen::openYoutubeTrailer() {
    // Nothing happens without a trailer key or a URL opener.
    if (m_trailer.key().isEmpty() || !m_services.openUrl)
        return;
    m_services.openUrl(grid::trailerUrl(m_trailer.key()));
}

void DetailScreen::resizeEvent(QResizeEvent* event) {
    kit::Screen::resizeEvent(event);
    // Full screen uses m_posterLarge and an 80 px left margin, otherwise m_posterSmall and 50 px;
    // the panel always matches the poster's height.
    m_large = UtilRepository::isFullScreen(this);
    const QSize poster = m_large ? m_posterLarge : m_posterSmall;
    m_poster->setFixedSize(poster);
    m_top->setContentsMargins(m_large ? 80 : 50, 0, 0, 0);
    m_panel->setFixedHeight(poster.height());
    QRect spinner(0, 0, LoadingWidget::kDiameter, LoadingWidget::kDiameter);
    // The spinner keeps its fixed diameter and is centred on the backdrop.
    spinner.moveCenter(m_backdrop->rect().center());
    m_spinner->setGeometry(spinner);
}

void DetailScreen::showEvent(QShowEvent* event) {
    kit::Screen::showEvent(event);
    // Runs once: later shows, such as returning from a pushed screen, keep the current focus and
    // poster.
    if (m_started)
        return;
    m_started = true;
    setFocus(Qt::OtherFocusReason);
    // With an empty tile rect there is nowhere to fly from, so the poster just shows.
    if (m_posterPath && !m_posterPath->tile.isEmpty()) {
        m_poster->hide();
        // After the layout has placed the poster.
        QTimer::singleShot(0, this, &DetailScreen::flyPosterIn);
    }
}

void DetailScreen::hideEvent(QHideEvent* event) {
    kit::Screen::hideEvent(event);
    // An empty rect tells the grid there is no poster to fly back from.
    if (m_posterPath)
        m_posterPath->poster = m_poster->isVisible()
                                   ? QRect(m_poster->mapToGlobal(QPoint(0, 0)), m_poster->size())
                                   : QRect();
}

void DetailScreen::flyPosterIn() {
    QPointer<PictureBox> poster(m_poster);
    // If the page was hidden before this deferred call ran, the poster is shown at once with no
    // flight.
    if (!isVisible()) {
        m_poster->show();
        return;
    }
    // The poster reappears only at the flight's end, through a guarded pointer in case it has been
    // destroyed by then.
    PosterFlight::fly(this, m_services.pictures, m_posterPath->url, m_posterPath->tile,
                      QRect(m_poster->mapToGlobal(QPoint(0, 0)), m_poster->size()), [poster] {
                          if (poster)
                              poster->show();
                      });
}

}  // namespace vexaro
