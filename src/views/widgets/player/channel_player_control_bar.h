#pragma once

// The controls over a live channel or a catch-up programme: the programme strip with the
// programme on air and the next one (ChannelStrip), the live line or the programme's progress
// (ChannelIndicator), buttons to the catch-up browser, movies, series and search, previous and
// next, the favourite heart, tracks and full screen.

#include "models/channel_model.h"
#include "views/widgets/player/channel_indicator.h"
#include "views/widgets/player/channel_strip.h"
#include "views/widgets/player/control_bar.h"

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

    bool isLive() const { return m_contentType == ContentsType::channel; }
    bool liked() const { return m_liked; }
    QString resolution() const { return m_resolution; }
    ProgramModelPtr currentProgram() const { return m_programmes.current; }
    ProgramModelPtr nextProgram() const { return m_programmes.next; }
    QString leftLineText() const;
    QString rightLineText() const;
    bool leftLineLive() const;
    bool rightLineLive() const;
    // What the line under the strip shows now.
    using Indicator = ChannelIndicator::Kind;
    Indicator indicator() const { return m_indicator->kind(); }
    QAbstractButton* heartButton() const { return m_heart; }

    void onLike();
    // Pauses and rests while screen `index` is open; plays on and shows the player's real state
    // when it is closed.
    void goNextScreen(int index);

protected:
    void refreshParts() override;
    void onCompleted() override;
    bool asksBeforeLeaving() const override { return !isLive(); }
    void onBackground() override;
    void onForeground() override;

private:
    QWidget* makeBottomBar();
    void takePrograms();
    void indicatorView();

    ChannelModelPtr m_channel;
    NextScreenOpener m_onNextScreen;
    // The channel and the guide the live strip was taken from.
    ChannelModelPtr m_programChannel;
    QList<ProgramModelPtr> m_programs;
    ChannelStrip::Programmes m_programmes;
    QString m_resolution;
    bool m_liked = false;

    ChannelStrip* m_strip = nullptr;
    ChannelIndicator* m_indicator = nullptr;
    BarButton* m_heart = nullptr;
};

}  // namespace vexaro
