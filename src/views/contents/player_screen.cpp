/*
 * A full-window playback page for a movie, a series episode or a local video file. A constructor
 * picks the item, then setUp builds the player, the stage with its video view and the frame, and
 * init resolves the address and opens it. The view asks makeBar for control bars, and every bar's
 * callbacks hold a QPointer to the screen, so calls arriving after it is gone do nothing. Skipping
 * and leaving first run the continue-watching step. Then skipping swaps m_movie or m_episod and
 * m_playUrl, refreshes every bar and reopens, while position reports raise the resume prompt once
 * per item.
 */
#include "views/contents/player_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "media/player.h"
#include "repositories/player/player_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/background_widget.h"
#include "views/contents/player_episod_list.h"
#include "views/widgets/player/bar_player.h"
#include "views/widgets/player/player_control_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

// Truncates toward zero, so 1.9 s gives 1. The resume and continue-watching thresholds compare
// these whole seconds.
qint64 wholeSeconds(media::Microseconds us) {
    return std::chrono::duration_cast<std::chrono::seconds>(us).count();
}

// The picture fills the stage; the episode strip lies over its bottom.
class Stage : public QWidget {
public:
    // Set by setUp to placeLayers, so the view and the episode strip follow every size change of
    // the stage.
    std::function<void()> onResize;
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize)
            onResize();
    }
};

}  // namespace

// The stored progress is taken from whichever model matches contentType. A missing model gives 0,
// and onPosition then never offers a resume.
PlayerScreen::PlayerScreen(ContentsType contentType, ContentModelPtr movie, EpisodModelPtr episod,
                           PlaybackServices services, QWidget* parent)
    : kit::Screen(parent),
      m_services(std::move(services)),
      m_contentType(contentType),
      m_movie(std::move(movie)),
      m_episod(std::move(episod)) {
    if (m_contentType == ContentsType::episod)
        m_progress = m_episod ? m_episod->progress : 0;
    else
        m_progress = m_movie ? m_movie->progress : 0;
    // m_progress must be set before setUp, because setUp opens the stream and position reports
    // read it.
    setUp();
}

// Only contentType file uses `path`. For any other type both models stay null, init resolves an
// empty address, and openCurrent opens nothing.
PlayerScreen::PlayerScreen(ContentsType contentType, const QString& path, PlaybackServices services,
                           QWidget* parent)
    : kit::Screen(parent), m_services(std::move(services)), m_contentType(contentType) {
    m_fileMode = m_contentType == ContentsType::file;
    if (m_fileMode) {
        // Made absolute so it has the same form as the entries listFolder stores, which lets
        // m_files.indexOf find the playing file.
        m_playUrl = QFileInfo(path).absoluteFilePath();
        listFolder(m_playUrl);
        m_movie = fileContent();
    }
    setUp();
}

// Keeps the readable files of the file's folder, sorted by name, that isVideoFile accepts. If the
// playing file itself is rejected, it is not listed, and stepIndex finds no position for it.
void PlayerScreen::listFolder(const QString& path) {
    const QFileInfo file(path);
    const QFileInfoList entries =
        file.absoluteDir().entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (UtilRepository::isVideoFile(entry.fileName()))
            m_files.append(entry.absoluteFilePath());
}

// A new model on each call, with the full path as id and the file name as title. For example,
// "/media/a/show.mkv" gives the title "show.mkv".
ContentModelPtr PlayerScreen::fileContent() const {
    auto content = std::make_shared<ContentModel>();
    content->id = m_playUrl;
    content->title = QFileInfo(m_playUrl).fileName();
    return content;
}

void PlayerScreen::setUp() {
    // Defaults are filled first, because the subtitles, player configuration and view factory
    // below all read these services.
    m_services.fillDefaults();
    m_subtitles = m_services.storedSubtitles(QMargins(20, 20, 20, 20));

    // The player comes before the bar player and the view, since both are given its pointer.
    m_player = std::make_unique<media::Player>(m_services.playerConfiguration);
    m_barPlayer = new MediaBarPlayer(m_player.get(), this);
    connect(m_player.get(), &media::Player::positionChanged, this, &PlayerScreen::onPosition);

    auto* stage = new Stage;
    m_stage = stage;
    stage->onResize = [this] { placeLayers(); };
    VideoViewOptions options;
    options.fill = Qt::black;
    options.keepAwake = true;
    options.pauseInBackground = true;
    options.subtitles = m_subtitles;
    options.controlsTheme = PlayerRepository::setPlayerTheme();
    QPointer<PlayerScreen> self(this);
    // The view may build bars later. Through the QPointer, a build after the screen is gone yields
    // null instead of touching a dead screen.
    options.controlsBuilder = [self](VideoView& view) -> QWidget* {
        return self ? self->makeBar(&view) : nullptr;
    };
    m_view = m_services.makeVideoView(VideoController::forPlayer(m_player.get()), options, stage);

    m_frame = new BackgroundWidget(stage, false, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // Runs last, so the view and its bars already exist when the stream opens.
    init();
}

PlayerScreen::~PlayerScreen() {
    // The views and their bars go before the player they show.
    delete m_frame;
    m_frame = nullptr;
    m_view = nullptr;
    m_list = nullptr;
    // Reset only after the frame, and with it the widgets given the player's pointer, has been
    // deleted.
    m_player.reset();
}

// Null when the window has no locator or the bloc is not registered. Every caller checks for null.
ContentBloc* PlayerScreen::contentBloc() const {
    BlocLocator* locator = BlocLocator::of(this);
    return locator ? locator->find<ContentBloc>() : nullptr;
}

EpisodsBloc* PlayerScreen::episodsBloc() const {
    BlocLocator* locator = BlocLocator::of(this);
    return locator ? locator->find<EpisodsBloc>() : nullptr;
}

// The episode wins when both are given. In M3U builds the model's own m3uUrl is used; otherwise
// the repository builds the address from the kind, id and extension. Without a repository the
// result is empty, which openCurrent treats as nothing to play.
QString PlayerScreen::addressOf(const ContentModel* movie, const EpisodModel* episod) const {
    PlayerRepository* repository = m_services.playerRepository;
    if (episod) {
        if (AppConstants::IS_M3U)
            return episod->m3uUrl;
        return repository
                   ? repository->getPlayUrl(QStringLiteral("series"), episod->id, episod->extension)
                   : QString();
    }
    if (movie) {
        if (AppConstants::IS_M3U)
            return movie->m3uUrl;
        return repository
                   ? repository->getPlayUrl(QStringLiteral("movie"), movie->id, movie->extension)
                   : QString();
    }
    return {};
}

void PlayerScreen::openCurrent(bool withSubtitleTrack) {
    // An empty address, a missing player or a disposed one makes the call a no-op.
    if (m_playUrl.isEmpty() || !m_player || m_player->isDisposed())
        return;
    // Failures are not waited for: the bar shows buffering and then no signal.
    m_player->open(media::MediaItem(
        m_playUrl, {{QStringLiteral("http-user-agent"), AppConstants::USER_AGENT.value()}}));
    // Only init asks for the automatic subtitle track. Skips and retries pass false.
    if (withSubtitleTrack)
        m_player->setSubtitleTrack(media::Track::autoTrack());
}

void PlayerScreen::init() {
    // In file mode m_playUrl was already set by the constructor.
    if (m_fileMode) {
        openCurrent(true);
        return;
    }
    m_playUrl = m_contentType == ContentsType::episod ? addressOf(nullptr, m_episod.get())
                                                      : addressOf(m_movie.get(), nullptr);
    openCurrent(true);
}

void PlayerScreen::onPosition() {
    // A one-shot check: never in file mode, never once shown, and never unless the stored progress
    // is above 0, which also rejects NaN.
    if (m_fileMode || m_resumeShown || !(m_progress > 0) || !m_player)
        return;
    // The prompt waits for the first report past one whole second, that is from 2 s of playback
    // on.
    if (wholeSeconds(m_player->state().position) <= 1)
        return;
    // Set before the dialog opens, so the position reports that keep arriving meanwhile do not
    // open a second one.
    m_resumeShown = true;
    showResumeAlert();
}

// Negative input counts as 0. For example, 3725 gives h = 1 and "01:02:05", and 125 gives "02:05".
// The width of 2 is a minimum, so 120 hours prints "120:00:00".
QString PlayerScreen::resumeTimeText(qint64 s) {
    s = qMax<qint64>(0, s);
    const qint64 h = s / 3600;
    QString text;
    if (h != 0)
        text = QStringLiteral("%1:").arg(h, 2, 10, QLatin1Char('0'));
    text += QStringLiteral("%1:%2")
                .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
                .arg(s % 60, 2, 10, QLatin1Char('0'));
    return text;
}

void PlayerScreen::showResumeAlert() {
    if (!m_player)
        return;
    // Progress is a fraction of the duration: 3600 s at 0.25 gives 900 s, shown as "15:00". The
    // fraction is truncated toward zero.
    const qint64 seconds = qint64(double(wholeSeconds(m_player->state().duration)) * m_progress);
    const AppLocalizations* texts = AppLocalizations::of(this);
    const QString title = texts ? texts->resume() : QStringLiteral("Resume");
    const QString message = (texts ? texts->resume_plyaback_from_ast_position()
                                   : QStringLiteral("Resume playback from last position?")) +
                            QLatin1Char('\n') + resumeTimeText(seconds);
    QPointer<PlayerScreen> self(this);
    // Only the yes answer seeks. The captured QPointer keeps a late answer from reaching a deleted
    // screen.
    m_services.askYesNo(this, title, message, 270, [self, seconds] {
        if (self && self->m_player)
            self->m_player->seek(std::chrono::seconds(seconds));
    });
}

// Must run while the player still reports the item being left, which is why onSkip and goBack call
// it before anything changes.
void PlayerScreen::addToContinue() {
    // Local files keep no continue-watching.
    if (!m_player || m_fileMode)
        return;
    const media::PlayerState s = m_player->state();
    const qint64 p = wholeSeconds(s.position);
    const qint64 d = wholeSeconds(s.duration);
    // Ten seconds or less of watching records nothing and leaves any earlier entry as it is.
    if (p <= 10)
        return;
    if (d - p > 30) {
        // There is no division by zero here: p > 10 and d - p > 30 give d > 40. For example, p =
        // 600 and d = 2400 store 0.25.
        const double fraction = double(p) / double(d);
        if (m_contentType == ContentsType::movie && m_movie) {
            if (ContentBloc* bloc = contentBloc())
                bloc->addToContinueMovies(m_movie->id, fraction);
        } else if (m_contentType == ContentsType::episod && m_episod) {
            if (EpisodsBloc* bloc = episodsBloc())
                bloc->addToContinueEpisods(m_episod->seriesId + QLatin1Char(':') + m_episod->id,
                                           fraction);
        }
        return;
    }
    // 30 s or less left (or an unknown length): the movie counts as seen to the end.
    if (m_contentType == ContentsType::movie && m_movie) {
        if (ContentBloc* bloc = contentBloc())
            bloc->removeFromContinueMovies(m_movie->id);
    }
}

// Keeps the bloc's order and includes the playing movie, so stepIndex can find its position. Null
// entries and a missing bloc or movie give no list.
QList<ContentModelPtr> PlayerScreen::categoryMovies() const {
    QList<ContentModelPtr> out;
    ContentBloc* bloc = contentBloc();
    if (!bloc || !m_movie)
        return out;
    for (const ContentModelPtr& movie : bloc->state().movies)
        if (movie && movie->categoryId == m_movie->categoryId)
            out.append(movie);
    return out;
}

QList<EpisodModelPtr> PlayerScreen::seasonEpisods() const {
    EpisodsBloc* bloc = episodsBloc();
    // The season index is checked there: one naming no season gives no list.
    return bloc ? bloc->state().selectedSeasonEpisods() : QList<EpisodModelPtr>{};
}

// Finds the current item in its list, then returns its neighbour. For 5 items at index 4, next
// gives nothing; at index 0, previous gives nothing. The result is also empty when the current
// item is not in the list.
std::optional<int> PlayerScreen::stepIndex(bool next) const {
    int i = -1;
    int count = 0;
    if (m_fileMode) {
        count = int(m_files.size());
        i = int(m_files.indexOf(m_playUrl));
    } else if (m_contentType == ContentsType::movie) {
        const QList<ContentModelPtr> list = categoryMovies();
        count = int(list.size());
        for (int k = 0; k < count && m_movie; ++k)
            if (list[k]->id == m_movie->id) {
                i = k;
                break;
            }
    } else {
        const QList<EpisodModelPtr> list = seasonEpisods();
        count = int(list.size());
        for (int k = 0; k < count && m_episod; ++k)
            if (list[k]->id == m_episod->id) {
                i = k;
                break;
            }
    }
    if (i < 0)
        return std::nullopt;
    if (next)
        return i >= count - 1 ? std::nullopt : std::optional<int>(i + 1);
    return i == 0 ? std::nullopt : std::optional<int>(i - 1);
}

void PlayerScreen::onSkip(bool next, std::optional<int> nextIndex) {
    // Records progress for the old item before any field changes.
    addToContinue();
    if (m_fileMode) {
        // An explicit index from the strip wins over the step. Choosing the file already playing
        // does nothing.
        const std::optional<int> i = nextIndex ? nextIndex : stepIndex(next);
        if (!i || *i < 0 || *i >= m_files.size() || m_files[*i] == m_playUrl)
            return;
        m_playUrl = m_files[*i];
        m_movie = fileContent();
    } else if (m_contentType == ContentsType::movie) {
        const QList<ContentModelPtr> list = categoryMovies();
        // Movies always step and ignore nextIndex. The list is fetched again, so the bounds check
        // covers a list that changed meanwhile.
        const std::optional<int> i = stepIndex(next);
        if (!i || *i < 0 || *i >= list.size())
            return;
        m_movie = list[*i];
        m_progress = m_movie->progress;
        // Cleared so the newly chosen item can show its own resume prompt.
        m_resumeShown = false;
        m_playUrl = addressOf(m_movie.get(), nullptr);
        if (ContentBloc* bloc = contentBloc())
            bloc->watched(ContentsType::movie, m_movie->id);
    } else if (m_contentType == ContentsType::episod) {
        const QList<EpisodModelPtr> list = seasonEpisods();
        const std::optional<int> i = nextIndex ? nextIndex : stepIndex(next);
        if (!i || *i < 0 || *i >= list.size() || !list[*i])
            return;
        m_episod = list[*i];
        m_progress = m_episod->progress;
        m_resumeShown = false;
        m_playUrl = addressOf(nullptr, m_episod.get());
        if (EpisodsBloc* bloc = episodsBloc()) {
            // Keeps the bloc's selected episode in step, so seasonEpisods and the strip see the
            // new one. The watched key joins the ids with a dash.
            bloc->selectEpisod(false, *i);
            bloc->watched(BlocLocator::of(this),
                          m_episod->seriesId + QLatin1Char('-') + m_episod->id);
        }
    } else {
        return;
    }
    // The bars are updated before the stream opens, so they show the new title while it buffers.
    refreshBars();
    // The engine's last subtitle choice stays in force for the next item.
    openCurrent(false);
}

void PlayerScreen::goBack() {
    // Repeated back presses run the continue-watching step and the pop only once.
    if (m_left)
        return;
    m_left = true;
    addToContinue();
    leave();
}

void PlayerScreen::showEpisodList() {
    // Only one strip at a time, and only for episodes or file mode.
    if (m_list || (m_contentType != ContentsType::episod && !m_fileMode))
        return;
    QPointer<PlayerScreen> self(this);
    auto onSelect = [self](int index) {
        if (self)
            self->onEpisodSelected(index);
    };
    if (m_fileMode)
        m_list = new PlayerFileList(m_playUrl, m_files, onSelect, m_stage);
    else
        m_list = new PlayerEpisodList(onSelect, episodsBloc(), m_stage);
    // Placed before it is shown, so it appears at the bottom of the stage at its own height.
    placeLayers();
    m_list->show();
    m_list->raise();
    m_list->setFocus(Qt::OtherFocusReason);
}

void PlayerScreen::focusInEvent(QFocusEvent* event) {
    kit::Screen::focusInEvent(event);
    // The route stack gives the page the focus when it is pushed, after the bar asked for it;
    // the keys belong to the bar (or the open episode strip), so the focus goes on to it.
    QPointer<PlayerScreen> self(this);
    // Deferred by one event-loop turn, so the move happens after the current focus change
    // completes. It is skipped if the screen has since lost focus or is gone.
    QTimer::singleShot(0, this, [self] {
        if (!self || QApplication::focusWidget() != self.data())
            return;
        if (self->m_list)
            self->m_list->setFocus(Qt::OtherFocusReason);
        else if (PlayerControlBar* bar = self->controlBar())
            bar->setFocus(Qt::OtherFocusReason);
    });
}

void PlayerScreen::onEpisodSelected(int index) {
    if (m_list) {
        // The strip may be reporting from its own key handler: it goes on a later turn.
        m_list->hide();
        m_list->deleteLater();
        m_list = nullptr;
    }
    if (PlayerControlBar* bar = controlBar())
        bar->setFocus(Qt::OtherFocusReason);
    // A negative index means the strip closed without a pick, so only the focus returns to the
    // bar. With an index, the `next` flag has no effect in file and episode mode.
    if (index >= 0)
        onSkip(true, index);
}

// The view fills the stage. The strip keeps its own height, spans the full width and sits at the
// bottom: a 1920×1080 stage with a 300-high strip puts it at y = 780.
void PlayerScreen::placeLayers() {
    if (m_view)
        m_view->setGeometry(m_stage->rect());
    if (m_list) {
        const int h = m_list->height();
        m_list->setGeometry(0, m_stage->height() - h, m_stage->width(), h);
    }
}

void PlayerScreen::resizeEvent(QResizeEvent* event) {
    kit::Screen::resizeEvent(event);
    placeLayers();
}

ControlBarCallbacks PlayerScreen::callbacks() {
    // Every closure holds this QPointer, so callbacks from bars outliving the screen do nothing.
    QPointer<PlayerScreen> self(this);
    ControlBarCallbacks c;
    c.onBack = [self] {
        if (self)
            self->goBack();
    };
    c.onSkip = [self](bool next) {
        if (self)
            self->onSkip(next);
    };
    c.onShowList = [self] {
        if (self)
            self->showEpisodList();
    };
    // A retry redraws only: the stream is opened once, at creation.
    c.onRefresh = [self] {
        if (self)
            self->refreshBars();
    };
    // Enter on the no-signal picture: the user asks for the stream again.
    c.onRetry = [self] {
        if (self)
            self->openCurrent(false);
    };
    c.onPictureMode = [self](bool pip) {
        if (!self)
            return;
        // Picture-in-picture hides the frame's title bar, and leaving it shows the bar again.
        self->m_titleBarVisible = !pip;
        if (self->m_frame)
            self->m_frame->setShowTitleBar(!pip);
    };
    // Tells the bar what a skip would open. File mode and list ends give nothing. For movies, the
    // category title is found by id, the last match wins, and it stays empty when no category
    // matches.
    c.skipTarget = [self](bool next) -> std::optional<SkipTarget> {
        if (!self || self->m_fileMode)
            return std::nullopt;
        const std::optional<int> i = self->stepIndex(next);
        if (!i)
            return std::nullopt;
        if (self->m_contentType == ContentsType::movie) {
            const QList<ContentModelPtr> list = self->categoryMovies();
            if (*i >= list.size())
                return std::nullopt;
            QString category;
            if (ContentBloc* bloc = self->contentBloc())
                for (const CategoryModelPtr& c : bloc->state().movieCategories)
                    if (c && c->id == list[*i]->categoryId)
                        category = c->title;
            return SkipTarget{list[*i]->title, category};
        }
        const QList<EpisodModelPtr> list = self->seasonEpisods();
        return *i < list.size() ? std::optional<SkipTarget>(SkipTarget{list[*i]->title, {}})
                                : std::nullopt;
    };
    return c;
}

QWidget* PlayerScreen::makeBar(QWidget* parent) {
    auto* bar = new PlayerControlBar(m_barPlayer, m_contentType, m_movie, m_episod, callbacks(),
                                     m_services.barServices, parent);
    // Each bar is kept as a QPointer, so refreshBars can update every live bar and pass over
    // deleted ones.
    m_bars.append(bar);
    return bar;
}

void PlayerScreen::refreshBars() {
    for (const QPointer<PlayerControlBar>& bar : std::as_const(m_bars)) {
        if (!bar)
            continue;
        // Fresh callbacks and content are pushed into each bar, so the bar shows the newly playing
        // item.
        bar->setCallbacks(callbacks());
        bar->setContent(m_movie, m_episod);
    }
}

// Returns the first live bar that lies inside the video view. Bars built elsewhere are not
// returned.
PlayerControlBar* PlayerScreen::controlBar() const {
    for (const QPointer<PlayerControlBar>& bar : m_bars)
        if (bar && m_view && m_view->isAncestorOf(bar))
            return bar;
    return nullptr;
}

}  // namespace vexaro
