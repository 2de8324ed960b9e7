/*
 * A detail page for one series, with info lines, play, trailer, season and favorite buttons, and
 * an episode strip below. The constructor subscribes to the episodes bloc, so rebuild redraws from
 * each published state, and outside M3U builds it starts loadDetails. That coroutine hands the
 * fetched reply to the bloc, waits for loading to end, restores the stored continue-watching
 * episode and fills in the details. Selection always goes through the bloc and comes back through
 * rebuild. m_playAllowed lets only one PlayerScreen push run at a time, and m_left stops
 * coroutines and keys once leaving begins.
 */
#include "views/contents/series_detail_screen.h"

#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"
#include "views/contents/player_screen.h"
#include "views/contents/widgets/choice_list_widget.h"
#include "views/contents/widgets/content_item.h"
#include "views/contents/widgets/detail_parts.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vexaro {

namespace {
constexpr char16_t kDropDown = 0xe5c5;  // Material "arrow_drop_down"
// The card height. Cards are 200 × 1.2 + 10 = 250 wide, and the strip is 204 high.
constexpr int kEpisodRow = 200;
// The smallest width of the play button. rebuild widens it when its label needs more room.
constexpr qreal kPlayWidth = 250;
}  // namespace

SeriesDetailScreen::SeriesDetailScreen(ContentsType contentType, ContentModelPtr content,
                                       CatalogServices services, QWidget* parent)
    : DetailScreen(contentType, std::move(content), std::move(services), QSize(250, 370),
                   QSize(230, 320), parent) {
    setObjectName(QStringLiteral("seriesDetailScreen"));
    // Every key press on this screen goes to handleKeyboard.
    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });
    // Seeded from the content model, so the trailer and backdrop work before details arrive.
    // loadDetails uses these values as fallbacks.
    m_details.trailer = m_content->trailer;
    m_details.backdrop = m_content->icon;

    const TextTheme& theme = AppFonts::textDarkTheme();
    QWidget* panel = detailPanel();
    m_genre = makeDetailLine("genre");
    m_release = makeDetailLine("releaseDate");
    m_director = makeDetailLine("director");
    // The plot shows at most 4 lines.
    auto* plot = new ClampedLabel(4, panel);
    plot->setObjectName(QStringLiteral("plot"));
    QFont italic = theme.bodyMedium.withSize(18).font();
    italic.setItalic(true);
    plot->setFont(italic);
    plot->setStyleSheet(QStringLiteral("color: white;"));
    m_plot = plot;
    detailColumn()->addWidget(m_genre);
    detailColumn()->addWidget(m_release);
    detailColumn()->addWidget(m_director);
    detailColumn()->addWidget(m_plot);
    // The free height goes below the lines, which stay together under the title.
    detailColumn()->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    m_play = makePlayButton(panel, kPlayWidth);
    // Plays the selected episode index, which can be -1. playEpisod then starts the first episode.
    connect(m_play, &QAbstractButton::clicked, this, [this] { onClickEpisod(m_episodIndex); });
    NormalBtn::Params season;
    season.width = 150;
    season.trailingIcon = kDropDown;
    m_season = new NormalBtn(season, panel);
    m_season->setObjectName(QStringLiteral("seasonButton"));
    connect(m_season, &QAbstractButton::clicked, this, &SeriesDetailScreen::selectSeason);
    buttons->addWidget(m_play);
    buttons->addWidget(makeTrailerButton(panel));
    buttons->addWidget(m_season);
    buttons->addWidget(makeFavoriteButton(panel, 50));
    buttons->addStretch(1);
    detailColumn()->addLayout(buttons);

    m_count = textLabel(QString(), theme.titleMedium.withSize(20).withWeight(700), this);
    m_count->setObjectName(QStringLiteral("episodCount"));
    m_rule = new QWidget(this);
    m_rule->setFixedHeight(1);
    m_rule->setStyleSheet(QStringLiteral("background: white;"));
    m_episodView = new kit::LazyListView(this, kit::LazyListView::Shape::Strip);
    m_episodView->setObjectName(QStringLiteral("episodRow"));
    m_episodModel = new grid::EpisodListModel(this);
    m_episodModel->setPictureCache(m_services.pictures);
    m_episodView->setModel(m_episodModel);
    m_episodView->setItemDelegate(new grid::EpisodItemDelegate(m_episodView));
    m_episodView->setItemSize(QSize(int(kEpisodRow * 1.2) + 10, kEpisodRow));
    m_episodView->setFixedHeight(kEpisodRow + 4);
    // The strip's visible rows drive the shared picture cache.
    grid::trackVisiblePictures(m_episodView, m_services.pictures);
    UtilRepository::setScrollBehavior(m_episodView);
    connect(m_episodView, &kit::LazyListView::rowActivated, this,
            [this](int row) { onClickEpisod(row); });
    belowLayout()->addWidget(m_count);
    belowLayout()->addWidget(m_rule);
    belowLayout()->addWidget(m_episodView);

    if (m_services.episods) {
        m_services.episods->listen(this, [this](const EpisodsState& state) { rebuild(state); });
        // Draws the current state at once instead of waiting for the next change.
        rebuild(m_services.episods->state());
    }
    retranslate();
    // M3U builds load no details, so the spinner is off and loadDetails never starts. The empty
    // continuation runs the task on its own.
    setLoading(!AppConstants::IS_M3U);
    if (!AppConstants::IS_M3U)
        QCoro::connect(loadDetails(), this, [] {});
}

kit::Overlay* SeriesDetailScreen::seasonPicker() const { return m_picker.data(); }

SeriesDetailScreen::~SeriesDetailScreen() {
    // Closes an open season picker, so the overlay does not outlive the screen.
    if (m_picker)
        m_picker->dismiss();
}

// Applies the texts of the current language, then redraws the play, season and count labels
// through rebuild.
void SeriesDetailScreen::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (l && trailerButton())
        trailerButton()->setText(l->trailer());
    applyDetails();
    if (m_services.episods)
        rebuild(m_services.episods->state());
}

QString SeriesDetailScreen::playText() const {
    const AppLocalizations* l = AppLocalizations::of(this);
    return grid::resumeLabel(m_seasons, m_episods, m_seasonIndex, m_episodIndex,
                             l ? l->play() : QStringLiteral("Play"),
                             l ? l->resume() : QStringLiteral("Resume"));
}

QString SeriesDetailScreen::seasonText() const {
    // Before seasons load, or with a null or out-of-range season, the button falls back to the
    // generic word.
    if (m_seasonIndex >= 0 && m_seasonIndex < m_seasons.size() && m_seasons[m_seasonIndex])
        return m_seasons[m_seasonIndex]->title;
    const AppLocalizations* l = AppLocalizations::of(this);
    return l ? l->season() : QStringLiteral("Season");
}

QString SeriesDetailScreen::countText() const {
    const AppLocalizations* l = AppLocalizations::of(this);
    // For example, 12 episodes give "Episodes (12)". The number is isolated for bidirectional text
    // when localized.
    const QString count =
        QStringLiteral("(") + QString::number(m_episods.size()) + QStringLiteral(")");
    return l ? l->episods() + u' ' + l->isolatedValue(count) : QStringLiteral("Episodes ") + count;
}

void SeriesDetailScreen::rebuild(const EpisodsState& state) {
    m_seasons = state.seasons;
    m_seasonIndex = state.selectedSeasonIndex;
    m_episodIndex = state.selectedEpisodIndex;
    const QList<EpisodModelPtr> episods = state.selectedSeasonEpisods();
    // The model is reset only when the list or its size changed. Otherwise every row is marked
    // changed, so the selection and progress repaint without a reset.
    if (episods != m_episods || m_episodModel->size() != episods.size()) {
        m_episods = episods;
        m_episodModel->setItems(std::vector<EpisodModelPtr>(m_episods.begin(), m_episods.end()));
    } else if (m_episodModel->size() > 0) {
        emit m_episodModel->dataChanged(m_episodModel->index(0),
                                        m_episodModel->index(m_episodModel->size() - 1));
    }
    // An out-of-range selection clears the highlight and the current row.
    const int selected =
        m_episodIndex >= 0 && m_episodIndex < m_episods.size() ? m_episodIndex : -1;
    m_episodModel->setSelectedRow(selected);
    m_episodView->setCurrentRow(selected);
    m_episodView->setVisible(!m_episods.isEmpty());
    m_play->setText(playText());
    // "Resume - S01E03" stands whole in the longest languages too.
    m_play->setWidth(std::max(kPlayWidth, m_play->widthFor(playText())));
    // A season without episodes offers nothing to play ("Episodes (0)" says why).
    const bool playHadFocus = m_play->hasFocus();
    m_play->setVisible(!m_episods.isEmpty());
    playButtonShown(playHadFocus);
    m_season->setText(seasonText());
    m_count->setText(countText());
}

void SeriesDetailScreen::applyDetails() {
    const AppLocalizations* l = AppLocalizations::of(this);
    // Each line reads "Word: value", with the value isolated, and is hidden when the value is
    // empty.
    auto line = [](QLabel* label, const QString& word, const QString& value) {
        label->setText(AppLocalizations::withoutColon(word) + QStringLiteral(": ") +
                       isolated(value));
        label->setVisible(!value.isEmpty());
    };
    line(m_genre, l ? l->genre() : QStringLiteral("Genre"), m_details.genre);
    line(m_release, l ? l->release_date() : QStringLiteral("Release date"), m_details.releaseDate);
    line(m_director, l ? l->director() : QStringLiteral("Director"), m_details.director);
    static_cast<ClampedLabel*>(m_plot)->setFullText(m_details.plot);
    setTrailer(m_details.trailer);
    setBackdrop(m_details.backdrop);
}

QCoro::Task<> SeriesDetailScreen::loadDetails() {
    QPointer<SeriesDetailScreen> self(this);
    DetailsReply reply;
    if (m_services.details)
        reply = co_await m_services.details(m_contentType, m_content->id);
    // After every wait, a deleted screen or one being left stops the coroutine.
    if (!self || m_left)
        co_return;
    if (m_services.episods)
        m_services.episods->loadEpisods(m_services.locator, m_content, reply.object, reply.bytes);
    // Gives the bloc time to start loading before the loop checks its status.
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    if (!self || m_left)
        co_return;
    // A large reply is read off the UI thread; the resume point needs its seasons.
    for (int i = 0; i < 400 && m_services.episods &&
                    m_services.episods->state().status == EpisodsProcessStatus::LOADING;
         ++i) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!self || m_left)
            co_return;
    }
    co_await resumeSelection();
    if (!self || m_left)
        co_return;
    m_details = grid::readSeriesDetails(reply.object, m_details);
    applyDetails();
    setLoading(false);
    // A failed parse and a refused reply both end in the same toast.
    if (m_details.failed || reply.refused)
        UtilRepository::showToast(this, failedToast(this));
}

// Finds the stored continue-watching point for this series. The season is selected first, and
// after 50 ms, once the bloc has published it, the episode index is applied within that season.
// The last pause lets the selection reach rebuild before loadDetails continues.
QCoro::Task<> SeriesDetailScreen::resumeSelection() {
    if (!m_services.episods || !m_services.storage)
        co_return;
    QPointer<SeriesDetailScreen> self(this);
    const EpisodsState& state = m_services.episods->state();
    const std::optional<grid::ResumePoint> point = grid::resumePoint(
        m_services.storage->getStringData(QLatin1String(storage_keys::kContinueWatchEpisods)),
        m_content->id, state.seasons, state.episods);
    if (!point)
        co_return;
    m_services.episods->selectEpisod(true, point->seasonIndex);
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    if (!self || m_left)
        co_return;
    m_services.episods->selectEpisod(false, point->episodIndex);
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
}

void SeriesDetailScreen::selectSeason() {
    // One picker at a time. The pick goes to the bloc, and rebuild redraws the season text and the
    // strip.
    if (m_picker || !m_services.episods)
        return;
    QPointer<SeriesDetailScreen> self(this);
    auto* body = new SeasonSelectWidget(
        m_seasons, m_seasonIndex,
        [self](int index) {
            if (self && self->m_services.episods)
                self->m_services.episods->selectEpisod(true, index);
        },
        this);
    AlertOptions options;
    options.contentPadding = QMargins(5, 10, 5, 10);
    options.centred = true;
    const AppLocalizations* l = AppLocalizations::of(this);
    m_picker = UtilRepository::showAlertDialog(
        body, this, l ? l->season() : QStringLiteral("Season"), 500, 600, options);
}

void SeriesDetailScreen::onClickEpisod(int index) {
    // Blocks a second click or Enter while a play is under way. playEpisod gives permission back.
    if (!m_playAllowed || m_left)
        return;
    m_playAllowed = false;
    QCoro::connect(playEpisod(index), this, [] {});
}

QCoro::Task<> SeriesDetailScreen::playEpisod(int index) {
    QPointer<SeriesDetailScreen> self(this);
    EpisodsBloc* bloc = m_services.episods;
    // With no season selected, the first season is selected and published before an episode is
    // read.
    if (bloc && m_seasonIndex < 0) {
        bloc->selectEpisod(true, 0);
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!self)
            co_return;
    }
    // A negative index becomes the first episode, which is also selected in the bloc.
    if (index < 0) {
        index = 0;
        if (bloc) {
            bloc->selectEpisod(false, 0);
            // The player reads the selection; let the holder publish it first.
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            if (!self)
                co_return;
        }
    }
    // A season without episodes has nothing to play.
    if (index >= m_episods.size() || m_left || !isTopScreen(this)) {
        m_playAllowed = true;
        co_return;
    }
    const EpisodModelPtr episod = m_episods[index];
    // Play stays blocked until the awaited push returns.
    co_await push(new PlayerScreen(ContentsType::episod, nullptr, episod, m_services.playback));
    if (self)
        self->m_playAllowed = true;
}

void SeriesDetailScreen::goBack() {
    if (m_left)
        return;
    m_left = true;
    // The bloc's episodes are cleared before the pop.
    if (m_services.episods)
        m_services.episods->clear();
    // If the pop is refused, m_left is cleared, so back and the other keys work again.
    if (!leave())
        m_left = false;
}

void SeriesDetailScreen::handleKeyboard(const kit::KeyPress& key) {
    // Escape works even while a play is pending. The other keys wait for m_playAllowed.
    if (key.is(kit::hid::kEscape)) {
        goBack();
        return;
    }
    if (!m_playAllowed)
        return;
    // Beyond Escape: Enter plays the named episode, Left and Right choose another card of the
    // season, Tab opens the season picker.
    if (key.is(kit::hid::kEnter)) {
        onClickEpisod(m_episodIndex);
    } else if (key.is(kit::hid::kTab)) {
        selectSeason();
    } else if ((key.is(kit::hid::kRight) || key.is(kit::hid::kLeft)) && m_services.episods &&
               !m_episods.isEmpty()) {
        // Clamped at both ends: with 5 episodes, Right at index 4 stays at 4 and changes nothing.
        // From no selection (-1), both Right and Left select episode 0.
        const int next = key.is(kit::hid::kRight)
                             ? std::min<int>(int(m_episods.size()) - 1, m_episodIndex + 1)
                             : std::max(0, m_episodIndex - 1);
        if (next != m_episodIndex) {
            m_services.episods->selectEpisod(false, next);
            m_episodView->scrollToRow(next);
        }
    }
}

}  // namespace vexaro
