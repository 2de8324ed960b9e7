/*
 * Keeps, for each player key, a registry of attached status machines and lets only the last one
 * attached move the shared retry and buffering counters in AppConstants. tick() turns each
 * once-a-second sample into playing, buffering or error, and returns true when the host should
 * re-open the stream. Machines that do not count copy the counting machine's status instead.
 * restart, skipped and bufferingStarted set the status between ticks, and overlayFor maps a status
 * and duration to what is drawn under the bars.
 */
#include "views/widgets/player/player_status_machine.h"

#include "shared/utils/app_constants.h"

#include <algorithm>
#include <map>
#include <vector>

namespace vexaro {

namespace {

// Machines per player key, in the order they were attached.
std::map<const void*, std::vector<PlayerStatusMachine*>>& attached() {
    // Function-local static, built on first use; attach erases a key once its list is empty, so
    // the map never keeps empty lists.
    static std::map<const void*, std::vector<PlayerStatusMachine*>> machines;
    return machines;
}

// The counting machine is the back of the list, the one attached last; null when the key has no
// machines.
PlayerStatusMachine* counterOf(const void* key) {
    auto it = attached().find(key);
    return it == attached().end() || it->second.empty() ? nullptr : it->second.back();
}

}  // namespace

// Detaching on destruction takes this pointer out of the registry, so counterOf never hands back a
// destroyed machine.
PlayerStatusMachine::~PlayerStatusMachine() { attach(nullptr); }

void PlayerStatusMachine::attach(const void* playerKey) {
    if (m_key) {
        auto& list = attached()[m_key];
        // Erase-remove drops this machine from its old list; attaching again under the same key
        // puts it at the back, making it the counter.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (list.empty())
            attached().erase(m_key);
    }
    m_key = playerKey;
    if (m_key)
        attached()[m_key].push_back(this);
}

PlayerStatus PlayerStatusMachine::status() const {
    if (const PlayerStatusMachine* counter = m_key ? counterOf(m_key) : nullptr;
        counter && counter != this)
        return counter->m_status;
    // A detached machine, or the counter itself, reports its own status.
    return m_status;
}

// A detached machine counts its own ticks.
bool PlayerStatusMachine::countsTicks() const { return !m_key || counterOf(m_key) == this; }

void PlayerStatusMachine::resetCounters() {
    AppConstants::RETRY_COUNT = 0;
    AppConstants::BUFFERING_COUNT = 0;
}

void PlayerStatusMachine::skipped() {
    m_stopped = false;
    m_status = PlayerStatus::buffering;
    resetCounters();
}

void PlayerStatusMachine::restart(const Sample& sample) {
    m_stopped = false;
    const auto durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(sample.duration);
    if (sample.playing && durationMs > kNoDuration)
        m_status = PlayerStatus::playing;
    else if (sample.playing || sample.buffering)
        m_status = PlayerStatus::buffering;
}

void PlayerStatusMachine::bufferingStep() {
    // Example: at BUFFERING_COUNT 20 the step raises it to 21 and shows buffering; at 21 the next
    // step is error and the counter stays.
    if (AppConstants::BUFFERING_COUNT < kBufferingLimit) {
        ++AppConstants::BUFFERING_COUNT;
        m_status = PlayerStatus::buffering;
    } else {
        m_status = PlayerStatus::error;
    }
}

bool PlayerStatusMachine::tick(const Sample& sample) {
    if (m_stopped)
        return false;
    if (!countsTicks()) {
        // Kept for when the counting machine goes.
        if (const PlayerStatusMachine* counter = counterOf(m_key))
            m_status = counter->m_status;
        return false;
    }
    const auto durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(sample.duration);
    if (sample.playing) {
        // With kNoDuration at 100 ms, a playing sample whose duration is 100 ms or less is still
        // treated as buffering.
        if (durationMs <= kNoDuration) {
            bufferingStep();
        } else {
            // Real playback with a known duration clears both counters.
            resetCounters();
            m_status = PlayerStatus::playing;
        }
        return false;
    }
    if (sample.buffering) {
        bufferingStep();
        return false;
    }
    // Neither playing nor buffering: an error stays until restart or skipped clears it.
    if (m_status == PlayerStatus::error)
        return false;
    // An attempt that buffered for as long as the retries would take before it failed (a silent
    // server waits out the engine's network time-out) is not tried three times more: that would
    // keep the spinner up four times as long for a stream that does not answer.
    if (AppConstants::RETRY_COUNT >= kRetryLimit || AppConstants::BUFFERING_COUNT >= kRetryLimit) {
        m_status = PlayerStatus::error;
        return false;
    }
    // Each retry zeroes the buffering count so the re-opened stream gets a fresh allowance.
    // Example: RETRY_COUNT 2 becomes 3 and true is returned; the next failing tick sees 3 and
    // gives error.
    AppConstants::BUFFERING_COUNT = 0;
    ++AppConstants::RETRY_COUNT;
    return true;
}

PlayerStatusMachine::Overlay PlayerStatusMachine::overlayFor(PlayerStatus status,
                                                             media::Microseconds duration) {
    if (status == PlayerStatus::buffering)
        return Overlay::loading;
    // An error on a stream that never reported a whole second of duration shows no-signal; an
    // error with a known length draws nothing.
    if (status == PlayerStatus::error &&
        std::chrono::duration_cast<std::chrono::seconds>(duration).count() < 1)
        return Overlay::noSignal;
    return Overlay::none;
}

}  // namespace vexaro
