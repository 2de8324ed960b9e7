#pragma once

// The full-window page that plays one movie or one series episode on a player of its own
// (32 MiB buffer), disposed with the page. Around the playback it offers to resume where the
// user stopped, records continue-watching progress when the user leaves or skips, skips to the
// previous or next movie of the category or episode of the selected season (no wrap-around), and
// opens the episode picked in the episode strip. It reaches the catalogue and episode holders
// through the window's BlocLocator; leaving pops its route.

#include "models/content_model.h"
#include "models/episod_model.h"
#include "shared/kit/screen.h"
#include "shared/utils/contents_type.h"
#include "views/contents/playback_services.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace vexaro::media {
class Player;
}

namespace vexaro {

class BackgroundWidget;
class ContentBloc;
class EpisodsBloc;
class MediaBarPlayer;
class PlayerControlBar;
class PlayerEpisodList;

// Over 40 methods: 17 are one-line reads for the bar and the tests; resuming, stepping and the
// continue-watching step all work on the one playing item and its player, so they stay together.
class PlayerScreen : public kit::Screen {
    Q_OBJECT

public:
    // `contentType` movie with `movie`, or episod with `episod` (the other stays null).
    PlayerScreen(ContentsType contentType, ContentModelPtr movie, EpisodModelPtr episod,
                 PlaybackServices services = {}, QWidget* parent = nullptr);
    // The local-file mode (`contentType` file): plays `path`, lists the video files of its folder
    // in the strip and skips between them; no continue-watching, no resume.
    PlayerScreen(ContentsType contentType, const QString& path, PlaybackServices services = {},
                 QWidget* parent = nullptr);
    ~PlayerScreen() override;

    // Opens the current item (run once at creation).
    void init();
    void showResumeAlert();
    // The continue-watching step for the item being left.
    void addToContinue();
    // Previous or next item, or the episode at `nextIndex` of the selected season.
    void onSkip(bool next, std::optional<int> nextIndex = std::nullopt);
    // The bar's leave: the continue-watching step, then the pop; only the first time.
    void goBack();
    void showEpisodList();

    media::Player* player() const { return m_player.get(); }
    ContentsType contentType() const { return m_contentType; }
    ContentModelPtr currentMovie() const { return m_movie; }
    EpisodModelPtr currentEpisod() const { return m_episod; }
    QString currentPlayUrl() const { return m_playUrl; }
    double progress() const { return m_progress; }
    bool resumePromptShown() const { return m_resumeShown; }
    bool episodListVisible() const { return m_list != nullptr; }
    PlayerEpisodList* episodList() const { return m_list; }
    // Local-file mode: the folder's video files, by name, and the one playing.
    const QStringList& files() const { return m_files; }
    QString currentFile() const { return m_fileMode ? m_playUrl : QString(); }
    bool fileMode() const { return m_fileMode; }
    bool titleBarVisible() const { return m_titleBarVisible; }
    // The bar over the normal view.
    PlayerControlBar* controlBar() const;
    QWidget* videoView() const { return m_view; }

    // "hh:mm:ss" with the hours only when there are any, else "mm:ss".
    static QString resumeTimeText(qint64 seconds);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QWidget* makeBar(QWidget* parent);
    ControlBarCallbacks callbacks();
    void refreshBars();
    void onPosition();
    void openCurrent(bool withSubtitleTrack);
    QString addressOf(const ContentModel* movie, const EpisodModel* episod) const;
    // The item a step would open: its index in the list, or nothing.
    std::optional<int> stepIndex(bool next) const;
    QList<ContentModelPtr> categoryMovies() const;
    QList<EpisodModelPtr> seasonEpisods() const;
    void onEpisodSelected(int index);
    void placeLayers();
    void setUp();
    void listFolder(const QString& path);
    // The bar's content in the local-file mode: the playing file's name as its title.
    ContentModelPtr fileContent() const;
    ContentBloc* contentBloc() const;
    EpisodsBloc* episodsBloc() const;

    PlaybackServices m_services;
    ContentsType m_contentType;
    ContentModelPtr m_movie;
    EpisodModelPtr m_episod;
    std::unique_ptr<media::Player> m_player;
    MediaBarPlayer* m_barPlayer = nullptr;
    SubtitleViewConfiguration m_subtitles;
    QString m_playUrl;
    double m_progress = 0;
    bool m_resumeShown = false;
    bool m_titleBarVisible = true;
    bool m_left = false;
    bool m_fileMode = false;
    QStringList m_files;

    BackgroundWidget* m_frame = nullptr;
    QWidget* m_stage = nullptr;
    QWidget* m_view = nullptr;
    PlayerEpisodList* m_list = nullptr;
    QList<QPointer<PlayerControlBar>> m_bars;
};

}  // namespace vexaro
