/*
 * Builds the page of one movie on top of DetailScreen: date, genre and a four-line description in
 * the detail column, Play, Trailer and Favourite buttons, and a cast strip below that stays hidden
 * until a cast list is there. Unless the app runs in M3U mode, the constructor starts loadDetails,
 * which awaits the cast and then the details reply through the services, checks after each await
 * that the screen still exists, and redraws through applyDetails. Keys move between Play and the
 * cast row, and m_canNavigate blocks every further key and push while pushNext awaits a pushed
 * screen.
 */
#include "views/contents/content_detail_screen.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"
#include "views/contents/player_screen.h"
#include "views/contents/widgets/content_item.h"
#include "views/contents/widgets/detail_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vexaro {

// One function object shared by every ContentDetailScreen; callers assign it through the returned
// reference, and onClickCast checks that it is set before each use.
std::function<kit::Screen*(CastModelPtr)>& ContentDetailScreen::castMoviesScreen() {
    static std::function<kit::Screen*(CastModelPtr)> build;
    return build;
}

ContentDetailScreen::ContentDetailScreen(ContentsType contentType, ContentModelPtr content,
                                         CatalogServices services, QWidget* parent)
    : DetailScreen(contentType, std::move(content), std::move(services), QSize(250, 350),
                   QSize(210, 300), parent) {
    setObjectName(QStringLiteral("contentDetailScreen"));
    m_focus = new kit::DelayedFocus(this);
    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });
    // m_details starts from the content's own trailer and icon, so applyDetails has something to
    // show before or without a details reply; readMovieDetails later gets m_details as its base.
    m_details.trailer = m_content->trailer;
    m_details.cover = m_content->icon;

    const TextTheme& theme = AppFonts::textDarkTheme();
    QWidget* panel = detailPanel();
    m_date = makeDetailLine("dateAdded");
    m_genre = makeDetailLine("genre");
    // The genre stays on one line.
    m_genre->setWordWrap(false);
    // Clamped to four lines; applyDetails hands it the whole text through setFullText.
    auto* description = new ClampedLabel(4, panel);
    description->setObjectName(QStringLiteral("description"));
    theme.bodyMedium.withSize(18).withColor(Qt::white).applyTo(*description);
    m_description = description;
    detailColumn()->addWidget(m_date);
    detailColumn()->addWidget(m_genre);
    detailColumn()->addWidget(m_description);
    detailColumn()->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    m_play = makePlayButton(panel, 180);
    // Clicking Play and pressing Enter outside the cast row both end in goToNext.
    connect(m_play, &QAbstractButton::clicked, this, &ContentDetailScreen::goToNext);
    buttons->addWidget(m_play);
    buttons->addWidget(makeTrailerButton(panel));
    buttons->addWidget(makeFavoriteButton(panel, 70));
    buttons->addStretch(1);
    detailColumn()->addLayout(buttons);

    // The cast row.
    m_castHeading = textLabel(QString(), theme.titleSmall.withSize(18), this);
    m_castHeading->setObjectName(QStringLiteral("castHeading"));
    m_castView = new kit::LazyListView(this, kit::LazyListView::Shape::Strip);
    m_castView->setObjectName(QStringLiteral("castRow"));
    m_castModel = new grid::CastListModel(this);
    m_castModel->setPictureCache(m_services.pictures);
    m_castView->setModel(m_castModel);
    m_castDelegate = new grid::CastItemDelegate(m_castView);
    m_castView->setItemDelegate(m_castDelegate);
    m_castView->setItemSize(QSize(150, 150));
    grid::trackVisiblePictures(m_castView, m_services.pictures);
    UtilRepository::setScrollBehavior(m_castView);
    // Hovering selects a card without scrolling; a negative row is ignored, so the last selection
    // stays.
    connect(m_castView, &kit::LazyListView::rowHovered, this, [this](int row) {
        if (row >= 0)
            selectCast(row, false);
    });
    connect(m_castView, &kit::LazyListView::rowActivated, this,
            [this](int row) { onClickCast(row); });
    belowLayout()->addWidget(m_castHeading);
    belowLayout()->addWidget(m_castView);
    // Both stay hidden until applyDetails finds a non-empty cast.
    m_castHeading->hide();
    m_castView->hide();

    // retranslate returns before its applyDetails when no localizations are found, so applyDetails
    // is also called on its own to fill the labels in any case.
    retranslate();
    applyDetails();
    // In M3U mode nothing is loaded, so the page never shows loading and keeps only the content's
    // own fields.
    setLoading(!AppConstants::IS_M3U);
    if (!AppConstants::IS_M3U)
        QCoro::connect(loadDetails(), this, [] {});
}

ContentDetailScreen::~ContentDetailScreen() = default;

void ContentDetailScreen::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    m_play->setText(l->play());
    // The page may have no trailer button, so it is checked before its text is set.
    if (trailerButton())
        trailerButton()->setText(l->trailer());
    m_castHeading->setText(l->cast());
    applyDetails();
}

QString ContentDetailScreen::dateAddedText() const {
    // A value that is no whole number of seconds shows no date rather than a wrong one.
    return UtilRepository::getDateFromStamp(m_content->added, QStringLiteral("dd/MM/yyyy"));
}

void ContentDetailScreen::applyDetails() {
    const AppLocalizations* l = AppLocalizations::of(this);
    const QString date = dateAddedText();
    // The date line hides both when the stored value is empty and when getDateFromStamp gives no
    // text.
    m_date->setVisible(!m_content->added.isEmpty() && !date.isEmpty());
    // withoutColon strips the label's own colon so that exactly one " : " stands before the value;
    // without localizations the English label is used.
    m_date->setText(
        AppLocalizations::withoutColon(l ? l->date_added() : QStringLiteral("Date added")) +
        QStringLiteral(" : ") + date);
    m_genre->setVisible(!m_details.genre.isEmpty());
    // The genre is the provider's text, isolated so a direction override in it cannot pull the
    // label along.
    m_genre->setText(AppLocalizations::withoutColon(l ? l->genre() : QStringLiteral("Genre")) +
                     QStringLiteral(" : ") + isolated(m_details.genre));
    // The cast holds because the constructor stores a ClampedLabel in m_description.
    static_cast<ClampedLabel*>(m_description)->setFullText(m_details.description);
    setTrailer(m_details.trailer);
    setBackdrop(m_details.cover);
    const bool cast = !m_cast.isEmpty();
    m_castHeading->setVisible(cast);
    m_castView->setVisible(cast);
}

// The cast is awaited first, then the details; a missing service leaves an empty cast or a default
// reply. After each co_await the QPointer says whether the screen was destroyed meanwhile, and
// then nothing of it is touched.
QCoro::Task<> ContentDetailScreen::loadDetails() {
    QPointer<ContentDetailScreen> self(this);
    QList<CastModelPtr> cast;
    if (m_services.casts)
        cast = co_await m_services.casts(m_content->tmdb);
    if (!self)
        co_return;
    m_cast = cast;
    // The model gets its own vector of the same pointers.
    m_castModel->setItems(std::vector<CastModelPtr>(cast.begin(), cast.end()));
    DetailsReply reply;
    if (m_services.details)
        reply = co_await m_services.details(m_contentType, m_content->id);
    if (!self)
        co_return;
    m_details = grid::readMovieDetails(reply.object, m_details);
    setLoading(false);
    applyDetails();
    // The page still shows whatever the details gave; the toast only reports a failed or refused
    // reply.
    if (m_details.failed || reply.refused)
        UtilRepository::showToast(this, failedToast(this));
}

void ContentDetailScreen::resizeEvent(QResizeEvent* event) {
    DetailScreen::resizeEvent(event);
    // The cast card is 180 px in large mode, else 150; each item is 30 px taller, and the strip 4
    // px taller again, e.g. large: items 180×210, strip 214 high.
    const int card = large() ? 180 : 150;
    m_castDelegate->setLarge(large());
    m_castView->setItemSize(QSize(card, card + 30));
    m_castView->setFixedHeight(card + 30 + 4);
    // The description's font grows from 18 to 20 in large mode.
    AppFonts::textDarkTheme()
        .bodyMedium.withSize(large() ? 20 : 18)
        .withColor(Qt::white)
        .applyTo(*m_description);
}

// ----- keys and actions ------------------------------------------------------------------

void ContentDetailScreen::handleKeyboard(const kit::KeyPress& key) {
    // While pushNext awaits a pushed screen every key is ignored.
    if (!m_canNavigate)
        return;
    if (key.is(kit::hid::kEscape)) {
        goBack();
    } else if (key.is(kit::hid::kDown)) {
        // Down enters the cast row at the last selected card, or the first; with an empty cast
        // selectCast returns and nothing happens.
        selectCast(m_selectedCast < 0 ? 0 : m_selectedCast, true);
    } else if (key.is(kit::hid::kUp)) {
        if (m_castRow)
            leaveCastRow();
    } else if (key.is(kit::hid::kLeft)) {
        // Left and Right with no selection start at card 0 and so also enter the cast row; at
        // either end they stop.
        if (m_selectedCast < 0)
            selectCast(0);
        else if (m_selectedCast > 0)
            selectCast(m_selectedCast - 1);
    } else if (key.is(kit::hid::kRight)) {
        if (m_selectedCast < 0)
            selectCast(0);
        else if (m_selectedCast + 1 < m_cast.size())
            selectCast(m_selectedCast + 1);
    } else if (key.is(kit::hid::kTab)) {
        // Tab toggles between the cast row and the rest of the page.
        if (m_castRow)
            leaveCastRow();
        else
            selectCast(m_selectedCast < 0 ? 0 : m_selectedCast, true);
    } else if (key.is(kit::hid::kEnter)) {
        // Enter opens a card only from inside the cast row with a card selected; otherwise it
        // plays the movie.
        if (m_castRow && m_selectedCast >= 0)
            onClickCast(m_selectedCast);
        else
            goToNext();
    }
}

void ContentDetailScreen::leaveCastRow() {
    m_castRow = false;
    // Resetting to -1 makes the next Down start again at the first card.
    m_selectedCast = -1;
    m_castModel->setSelectedRow(-1);
    m_castView->setCurrentRow(-1);
    // The screen takes focus back so its key handler gets the arrows again.
    setFocus(Qt::OtherFocusReason);
}

void ContentDetailScreen::selectCast(int index, bool willScroll) {
    // Without a cast there is nothing to select; the index stays -1.
    if (index < 0 || index >= m_cast.size())
        return;
    m_selectedCast = index;
    m_castRow = true;
    m_castModel->setSelectedRow(index);
    m_castView->setCurrentRow(index);
    if (willScroll)
        m_castView->animateScrollToRow(index, 200);
    m_focus->focus(m_castView);
}

QCoro::Task<> ContentDetailScreen::pushNext(std::function<kit::Screen*()> build) {
    QPointer<ContentDetailScreen> self(this);
    // Cleared before build runs, so a second key or click during the push does nothing; only a
    // still-living screen sets it back.
    m_canNavigate = false;
    co_await push(build());
    if (self)
        self->m_canNavigate = true;
}

void ContentDetailScreen::onClickCast(int index) {
    if (!m_canNavigate || index < 0 || index >= m_cast.size() || !castMoviesScreen())
        return;
    const CastModelPtr member = m_cast[index];
    // The cast member is copied into the builder, so the pushed screen gets it even if m_cast
    // changes.
    QCoro::connect(pushNext([member] { return castMoviesScreen()(member); }), this, [] {});
}

void ContentDetailScreen::goToNext() {
    // isTopScreen keeps Play from acting while another screen covers this one.
    if (!m_canNavigate || !isTopScreen(this))
        return;
    // Copies are captured so the builder does not read from this screen.
    const ContentModelPtr movie = m_content;
    const PlaybackServices playback = m_services.playback;
    QCoro::connect(pushNext([movie, playback] {
                       return new PlayerScreen(ContentsType::movie, movie, nullptr, playback);
                   }),
                   this, [] {});
}

}  // namespace vexaro
