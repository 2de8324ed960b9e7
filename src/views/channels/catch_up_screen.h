#pragma once

// The catch-up screen of one live channel: the days its programme guide covers, today chosen,
// and the programmes of the chosen day with the live mark on the one on air and the archive mark
// on recorded ones. An archived programme plays in a full-window player of its own, which moves
// between the day's programmes through ContentBloc.

#include "models/channel_model.h"
#include "repositories/content/content_repository.h"
#include "shared/kit/push_guard.h"
#include "shared/kit/screen.h"
#include "views/contents/playback_services.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLabel;

namespace vexaro {

class BackBtn;
class ContentBloc;
class LoadingWidget;
class UtilRepository;
struct ContentState;

namespace kit {
class DelayedFocus;
class LazyListView;
}  // namespace kit

namespace catchup {
class DayListModel;
class ProgramListModel;
}  // namespace catchup

namespace live {
class ChannelLogoCache;
}

// What the screen reaches outside itself; empty slots are filled from the service registry and
// the default holders.
struct CatchUpServices {
    ContentBloc* bloc = nullptr;
    UtilRepository* util = nullptr;
    // The programme guide of a channel id (ContentRepository::getPrograms).
    std::function<QCoro::Task<ProgramGuide>(QString channelId)> guide;
    // Handed to the programme player.
    PlaybackServices playback;

    void fillDefaults();
};

class CatchUpScreen : public kit::Screen {
    Q_OBJECT

public:
    static constexpr char kNoArchiveToast[] = "Unavailable to play the program";

    explicit CatchUpScreen(ChannelModelPtr channel, CatchUpServices services = {},
                           QWidget* parent = nullptr);
    ~CatchUpScreen() override;

    // Pushes a catch-up screen for `channel` over the screen that holds `from` and completes when
    // it is popped (at once when `from` is on no stack or not its top route).
    static QCoro::Task<> openFrom(QWidget* from, ChannelModelPtr channel,
                                  CatchUpServices services = {});

    // ----- operations ----------------------------------------------------------------------
    // Every index is checked: one outside its list does nothing.
    void loadProgram();
    void selectDay(int index);
    void selectProgram(int index);
    void onClickProgram(int index);
    void handleKeyboard(const kit::KeyPress& key);

    // ----- what the screen shows -----------------------------------------------------------
    const ChannelModelPtr& channel() const { return m_channel; }
    const QStringList& days() const { return m_days; }
    bool showsNoArchive() const;
    const QList<ProgramModelPtr>& dayPrograms() const { return m_dayPrograms; }
    const ProgramModelPtr& currentProgram() const { return m_currentProgram; }
    int selectedDay() const { return m_selectedDay; }
    int selectedProgram() const { return m_selectedProgram; }
    bool focusInDays() const { return m_focusInDays; }
    bool loaded() const { return m_loaded; }
    bool canNavigate() const { return m_push.canNavigate(); }
    kit::LazyListView* dayView() const { return m_dayView; }
    kit::LazyListView* programView() const { return m_programView; }
    catchup::DayListModel* dayModel() const { return m_dayModel; }
    catchup::ProgramListModel* programModel() const { return m_programModel; }
    BackBtn* backButton() const { return m_back; }
    bool showsLoading() const;

    void retranslate() override;

private:
    void build(const ContentState& state);
    void setDayPrograms(QList<ProgramModelPtr> programs);
    void openProgram(int index);
    void goBack();

    ChannelModelPtr m_channel;
    CatchUpServices m_services;
    kit::PushGuard m_push;

    ProgramModelPtr m_currentProgram;
    QStringList m_days;
    QList<ProgramModelPtr> m_programs;
    QList<ProgramModelPtr> m_dayPrograms;
    int m_selectedDay = 0;
    int m_selectedProgram = -1;
    bool m_focusInDays = true;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_leaving = false;

    QLabel* m_title = nullptr;
    QLabel* m_channelTitle = nullptr;
    QWidget* m_logo = nullptr;
    BackBtn* m_back = nullptr;
    LoadingWidget* m_spinner = nullptr;
    QLabel* m_noArchive = nullptr;
    kit::LazyListView* m_dayView = nullptr;
    kit::LazyListView* m_programView = nullptr;
    catchup::DayListModel* m_dayModel = nullptr;
    catchup::ProgramListModel* m_programModel = nullptr;
    kit::DelayedFocus* m_focus = nullptr;
};

}  // namespace vexaro
