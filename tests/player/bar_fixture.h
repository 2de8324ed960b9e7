/*
 * Supplies FakePlayer, FakeWindow, BarWorld and recordingCallbacks for the control bar tests.
 * FakePlayer answers state() from its public field s and turns each command into a text line in
 * log; FakeWindow does the same for picture-in-picture and window-size requests. BarWorld builds a
 * ControlBarServices whose callbacks keep tick functions, queue delayed actions against a
 * millisecond clock the test moves, log dialogs, marks and saves as events, and keep the last
 * confirmation and PIN continuations for the test to call. second() and advanceMs() move the clock
 * and run whatever has fallen due; recordingCallbacks logs the bar's host callbacks into that same
 * events list.
 */
#pragma once

// A scripted player and recording services for the control bars: ticks, delays and the clock are
// driven by the test.

#include "shared/utils/app_constants.h"
#include "views/widgets/dialogs/window_dialogs.h"
#include "views/widgets/player/bar_player.h"
#include "views/widgets/player/control_bar.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <map>
#include <vector>

namespace vexaro::testing {

// The bars' dialogs (the track picker) open through the window's dialogs, which the app installs
// at start-up; these programs install them before any test runs.
inline const bool kWindowDialogsInstalled = (views::installWindowDialogs(), true);

class FakePlayer : public BarPlayer {
public:
    media::PlayerState s;
    QStringList log;
    int opens = 0;
    // key() returns whatever is stored here; by default it is this player's own address, and a
    // test may set another value.
    const void* keyValue = this;

    media::PlayerState state() const override { return s; }
    const void* key() const override { return keyValue; }
    void play() override { log << "play"; }
    void pause() override { log << "pause"; }
    void playOrPause() override { log << "playOrPause"; }
    // QString::arg(double) prints in its shortest form, so logs read "volume 205", "rate 0.5" or
    // "rate 1".
    void setVolume(double v) override { log << QStringLiteral("volume %1").arg(v); }
    void seek(media::Microseconds p) override {
        // Logged in whole milliseconds: a seek to 40 s reads "seek 40000".
        log << QStringLiteral("seek %1").arg(
            std::chrono::duration_cast<std::chrono::milliseconds>(p).count());
    }
    void setRate(double r) override { log << QStringLiteral("rate %1").arg(r); }
    void setPlaylistMode(media::PlaylistMode m) override {
        log << (m == media::PlaylistMode::loop ? QStringLiteral("loop")
                                               : QStringLiteral("no loop"));
    }
    void setAudioTrack(const media::Track& t) override { log << "audio " + t.id; }
    void setSubtitleTrack(const media::Track& t) override { log << "subtitle " + t.id; }

    // Playing and buffering are kept exclusive here: setPlaying clears buffering, and setBuffering
    // clears playing.
    void setPlaying(bool playing, media::Microseconds duration) {
        s.playing = playing;
        s.buffering = false;
        s.duration = duration;
    }
    void setBuffering() {
        s.playing = false;
        s.buffering = true;
    }
    void setIdle() {
        s.playing = false;
        s.buffering = false;
    }
    // What a host's refresh does: open the current URL again.
    void reopen() { ++opens; }
    void complete() {
        // false is emitted before true so that every call gives listeners a fresh change to true,
        // even when complete() is called twice in a row.
        emit completedChanged(false);
        emit completedChanged(true);
    }
};

class FakeWindow : public PlayerWindow {
public:
    QStringList calls;
    void enterPictureInPicture(QWidget*, Corner corner) override {
        calls << QStringLiteral("pip %1").arg(corner);
    }
    void leavePictureInPicture(QWidget*) override { calls << QStringLiteral("normal"); }
    void setSizeCentered(QWidget*, QSize size) override {
        calls << QStringLiteral("size %1x%2").arg(size.width()).arg(size.height());
    }
};

// The world around one or more bars.
struct BarWorld {
    struct Pending {
        qint64 due;
        std::function<void()> action;
    };
    std::vector<std::function<void()>> ticks;
    std::vector<Pending> pending;
    qint64 nowMs = 0;
    // A fixed seconds count that advances only through second(); live tests build programme start
    // and stop times around it.
    qint64 nowSeconds = 1'700'000'000;
    QStringList events;
    std::function<void()> confirmAnswer;  // the last confirmation's YES
    std::function<void()> pinAnswer;      // the last PIN prompt's success
    QSet<QString> favorites;
    ProgramSelection selection;
    int picturePosition = 0;
    double pictureSize = 400;
    std::map<QString, QString> saved;
    bool fullScreen = false;
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();

    // Zeroes the two global AppConstants counters so that each world starts from the same values;
    // tests that check a reset set them to a non-zero value first.
    BarWorld() { AppConstants::RETRY_COUNT = AppConstants::BUFFERING_COUNT = 0; }

    ControlBarServices services() {
        ControlBarServices s;
        // The owner object is ignored; ticks collected here run only when second() is called,
        // never on their own.
        s.startTicks = [this](QObject*, std::function<void()> tick) {
            ticks.push_back(std::move(tick));
        };
        // The action is due ms after the current clock: at nowMs 3000 a 7000 ms delay falls due at
        // 10000 and runs in the first runDue that sees nowMs at or past it.
        s.delay = [this](QObject*, int ms, std::function<void()> action) {
            pending.push_back({nowMs + ms, std::move(action)});
        };
        s.nowSeconds = [this] { return nowSeconds; };
        // Logs "confirm" and keeps the YES action; nothing happens until the test calls
        // confirmAnswer, and never calling it is how a test answers NO.
        s.confirmStop = [this](QWidget*, std::function<void()> yes) {
            events << "confirm";
            confirmAnswer = std::move(yes);
        };
        s.askPin = [this](QWidget*, std::function<void()> ok) {
            events << "pin";
            pinAnswer = std::move(ok);
        };
        // Answers at once with a track whose id is "2", whatever was offered or selected, so the
        // bar's choice shows in the player log as "audio 2" or "subtitle 2".
        s.pickTrack = [this](QWidget*, TrackKind kind, const QList<media::Track>&,
                             const media::Track&,
                             std::function<void(const media::Track&)> onSelect) {
            events << (kind == TrackKind::audio ? "pick audio" : "pick subtitle");
            media::Track t;
            t.id = "2";
            onSelect(t);
        };
        s.watched = [this](ContentsType, QString id) { events << "watched " + id; };
        s.episodWatched = [this](QString id) { events << "episod watched " + id; };
        s.removeFromContinueMovies = [this](QString id) { events << "remove " + id; };
        s.liked = [this](ContentsType, QString id, bool on) {
            events << QStringLiteral("liked %1 %2").arg(id).arg(on);
            if (on)
                favorites.insert(id);
            else
                favorites.remove(id);
        };
        s.isFavorite = [this](ContentsType, QString id) { return favorites.contains(id); };
        s.programSelection = [this] { return selection; };
        // Keeps the last four characters of the time string.
        s.programTime = [](const QString& t) { return t.right(4); };
        s.picturePosition = [this] { return picturePosition; };
        s.pictureSize = [this] { return pictureSize; };
        // Keeps the latest value per key in saved, so a test can read it back, and also logs the
        // write as an event.
        s.saveCoreData = [this](const QString& k, const QString& v) {
            saved[k] = v;
            events << "save " + k + "=" + v;
        };
        s.window = window;
        s.insideFullScreen = [this](const QWidget*) { return fullScreen; };
        s.leaveFullScreen = [this](QWidget*) {
            events << "leave full screen";
            fullScreen = false;
        };
        return s;
    }

    // One second for every bar made in this world, in the order they were made.
    void second() {
        // The clock moves before the ticks run, so each tick already sees the new seconds value;
        // delays that fell due in this second run after all ticks.
        nowMs += 1000;
        nowSeconds += 1;
        for (auto& tick : ticks)
            tick();
        runDue();
    }
    void advanceMs(qint64 ms) {
        nowMs += ms;
        runDue();
    }
    void runDue() {
        // The scan restarts after each action because an action may queue new delays, and
        // push_back can move the vector's elements; the action is therefore moved out and erased
        // before it runs. Actions run in queue order among those due, not by due time, and a
        // zero-length delay queued by an action runs in this same call.
        for (;;) {
            auto it = std::find_if(pending.begin(), pending.end(),
                                   [&](const Pending& p) { return p.due <= nowMs; });
            if (it == pending.end())
                return;
            auto action = std::move(it->action);
            pending.erase(it);
            action();
        }
    }
};

// world is captured by reference and must outlive the bar that holds these callbacks; player is
// used only by onRefresh and may be null. skipTarget is left unset.
inline ControlBarCallbacks recordingCallbacks(BarWorld& world, FakePlayer* player = nullptr) {
    ControlBarCallbacks c;
    c.onBack = [&world] { world.events << "back"; };
    c.onSkip = [&world](bool next) { world.events << (next ? "skip next" : "skip previous"); };
    c.onShowList = [&world] { world.events << "list"; };
    c.onRefresh = [&world, player] {
        world.events << "refresh";
        if (player)
            player->reopen();
    };
    c.onPictureMode = [&world](bool pip) { world.events << (pip ? "pip on" : "pip off"); };
    return c;
}

}  // namespace vexaro::testing
