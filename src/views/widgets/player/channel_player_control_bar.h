#pragma once

// The controls over a live channel or a catch-up programme: the programme strip with the
// programme on air and the next one, the live line or the programme's progress, buttons to the
// catch-up browser, movies, series and search, previous and next, the favourite heart, tracks
// and full screen.

#include "models/channel_model.h"
#include "views/widgets/player/control_bar.h"

class QLabel;
class QHBoxLayout;
class QStackedWidget;

namespace vexaro {

class ChannelPlayerControlBar : public ControlBar {
    Q_OBJECT

public:
    // Opens screen `index` (0 the catch-up browser, 1 movies, 2 series, 3 search) over the
    // current ones and runs `onReturn` once it is closed. Returns false when there is no such
    // screen: then nothing is paused.
    using NextScreenOpener = std::function<bool(int index, std::function<void()> onReturn)>;

    // `contentType` is channel (live) or program (a catch-up programme of `channel`).
    ChannelPlayerControlBar(BarPlayer* player, ContentsType contentType, ChannelModelPtr channel,
                            ControlBarCallbacks callbacks, NextScreenOpener onNextScreen,
                            ControlBarServices services, QWidget* parent = nullptr);

    void setChannel(ChannelModelPtr channel);
    ChannelModelPtr channel() const { return m_channel; }

    bool isLive() const override { return m_contentType == ContentsType::channel; }
    bool liked() const { return m_liked; }
    QString resolution() const { return m_resolution; }
    ProgramModelPtr currentProgram() const { return m_currentProgram; }
    ProgramModelPtr nextProgram() const { return m_nextProgram; }
    QString leftLineText() const;
    QString rightLineText() const;
    bool leftLineLive() const;
    bool rightLineLive() const;
    // What the line under the strip shows now.
    enum class Indicator { times, liveMark, progress, plainLine };
    Indicator indicator() const { return m_indicator; }
    QAbstractButton* heartButton() const { return m_heart; }

    void onLike();
    // Pauses and rests while screen `index` is open; plays on and shows the player's real state
    // when it is closed.
    void goNextScreen(int index);

    // start < now < stop, with start and stop as epoch-second texts.
    static bool onAir(const ProgramModel& program, qint64 now);
    struct Strip {
        ProgramModelPtr current, next;
    };
    // Live: the programme on air and the one after it (the second one when none is on air).
    static Strip liveStrip(const QList<ProgramModelPtr>& programs, qint64 now);
    // Programme mode: the selected programme and the one after it.
    static Strip programStrip(const ProgramSelection& selection);

protected:
    QWidget* topBar() override;
    QWidget* middleBar() override;
    QWidget* bottomBar() override;
    void refreshParts() override;
    void onCompleted() override;
    bool asksBeforeLeaving() const override { return !isLive(); }

private:
    void takePrograms();
    void channelInfoView();
    void indicatorView();
    void programInfo(QWidget* line, QLabel* text, QWidget* mark, const ProgramModelPtr& program, bool isLeft);

    ChannelModelPtr m_channel;
    NextScreenOpener m_onNextScreen;
    ChannelModelPtr m_programChannel;
    QList<ProgramModelPtr> m_programs;
    ProgramModelPtr m_currentProgram;
    ProgramModelPtr m_nextProgram;
    QString m_resolution;
    bool m_liked = false;
    Indicator m_indicator = Indicator::plainLine;

    QLabel* m_channelTitle = nullptr;
    class ChannelLogo* m_logo = nullptr;
    QWidget* m_leftLine = nullptr;
    QLabel* m_leftText = nullptr;
    QWidget* m_leftMark = nullptr;
    QWidget* m_rightLine = nullptr;
    QLabel* m_rightText = nullptr;
    QWidget* m_rightMark = nullptr;
    QWidget* m_seek = nullptr;
    QStackedWidget* m_indicatorStack = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    QWidget* m_liveMark = nullptr;
    QLabel* m_resolutionLabel = nullptr;
    class ProgressLine* m_progress = nullptr;
    QLabel* m_progStart = nullptr;
    QLabel* m_progStop = nullptr;
    BarButton* m_heart = nullptr;
};

}  // namespace vexaro
