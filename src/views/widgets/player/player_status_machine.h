#pragma once

// The once-a-second status of a control bar: playing, buffering or error, with the two
// process-wide counters AppConstants::RETRY_COUNT and BUFFERING_COUNT.
//
// The counters count seconds of one player. When a second bar stands over the same player (the
// video view's full-screen page), both machines are attached under the player's key and only the
// one attached last moves the counters and asks for retries; the others take its status. Without
// this, two bars would count every second twice: 11 real seconds of buffering would turn to error
// and every stall would re-open the stream twice per second.

#include "media/player_state.h"
#include "shared/utils/player_status.h"

namespace vexaro {

class PlayerStatusMachine {
public:
    PlayerStatusMachine() = default;
    ~PlayerStatusMachine();
    PlayerStatusMachine(const PlayerStatusMachine&) = delete;
    PlayerStatusMachine& operator=(const PlayerStatusMachine&) = delete;

    // The player this machine counts for; null detaches.
    void attach(const void* playerKey);
    // This machine moves the counters of its player (it is the last one attached under the key).
    bool countsTicks() const;

    struct Sample {
        bool playing = false;
        bool buffering = false;
        media::Microseconds duration{0};
    };
    // The status step of one tick. Returns true when the host must re-open the stream (retry).
    // Does nothing while stopped.
    bool tick(const Sample& sample);

    // A machine that does not count shows the status of the one that does.
    PlayerStatus status() const;
    bool stopped() const { return m_stopped; }
    void setStopped(bool stopped) { m_stopped = stopped; }

    // Ends a rest: playing with a known duration shows as playing, playing without one or
    // buffering as buffering; otherwise the status stays for the next tick to judge.
    void restart(const Sample& sample);
    // The buffering stream turned true.
    void bufferingStarted() { m_status = PlayerStatus::buffering; }
    // The bar's own previous/next: the machine restarts from buffering.
    void skipped();

    static void resetCounters();
    static constexpr int kRetryLimit = 3;
    // Buffering ticks tolerated in a row; the next one is error.
    static constexpr int kBufferingLimit = 21;
    // A playing player with at most this duration has not really started.
    static constexpr media::Microseconds kNoDuration = std::chrono::milliseconds(100);

    // What is drawn under the bars.
    enum class Overlay { none, loading, noSignal };
    static Overlay overlayFor(PlayerStatus status, media::Microseconds duration);

private:
    void bufferingStep();

    PlayerStatus m_status = PlayerStatus::none;
    bool m_stopped = false;
    const void* m_key = nullptr;
};

}  // namespace vexaro
