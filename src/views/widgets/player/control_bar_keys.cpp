/*
 * Maps key presses to bar actions and holds the steps that keys and buttons share: retrying after
 * an error, stepping volume, seeking, skipping to the previous or next item, and leaving. Most
 * actions read the player through m_player and return early when it is null. Host callbacks are
 * copied into locals before they run, and QPointer guards check afterwards that the bar still
 * exists, because a callback can replace the callbacks or destroy the bar. Skipping onto an adult
 * item and leaving with a question both go through m_services prompts whose answers arrive later.
 */
#include "views/widgets/player/control_bar.h"

#include "repositories/player/player_repository.h"
#include "repositories/util/util_repository.h"

#include <algorithm>

// The bar's key map and the steps the keys and buttons run: volume, seeking, previous and next,
// leaving.

namespace vexaro {

void ControlBar::handleKeyboard(const kit::KeyPress& press) {
    switch (press.usage) {
    // Escape does nothing in picture-in-picture mode.
    case kit::hid::kEscape:
        if (!m_isPip)
            goBack();
        break;
    case kit::hid::kSpace:
        if (spaceToggles())
            playOrPause();
        break;
    case kit::hid::kEnter:
        // Enter retries only on the no-signal overlay and only outside picture-in-picture.
        if (!m_isPip && overlay() == PlayerStatusMachine::Overlay::noSignal)
            retryAfterError();
        break;
    case kit::hid::kRight: seekForward(); break;
    // Left seeks to seekPreviewTarget, and Right to seekForwardTarget.
    case kit::hid::kLeft: seekPreview(); break;
    case kit::hid::kUp: volumUp(); break;
    case kit::hid::kDown: volumDown(); break;
    default: break;
    }
}

void ControlBar::retryAfterError() {
    // The status machine is told before the host callback reopens anything.
    m_machine.skipped();
    // A copy: the host may hand the bar new callbacks while it opens the stream.
    const std::function<void()> retry = m_callbacks.onRetry ? m_callbacks.onRetry : m_callbacks.onRefresh;
    QPointer<ControlBar> self(this);
    if (retry)
        retry();
    // The host's retry may destroy the bar, so rebuild runs only while the QPointer still holds
    // it.
    if (self)
        rebuild();
}

void ControlBar::volumUp() {
    // No-op without a player, or when the volume already stands at or above kMaxVolume.
    if (!m_player || m_player->state().volume >= kMaxVolume)
        return;
    // Steps from the player's current volume, not from a value cached in the bar.
    m_player->setVolume(m_player->state().volume + PlayerRepository::kVolumeStep);
    rebuild();
}

void ControlBar::volumDown() {
    // No-op without a player, or when the volume is already at or below zero.
    if (!m_player || m_player->state().volume <= 0)
        return;
    m_player->setVolume(m_player->state().volume - PlayerRepository::kVolumeStep);
    rebuild();
}

void ControlBar::seekForward() {
    if (!m_player)
        return;
    const media::PlayerState s = m_player->state();
    // Forward seeking gets both position and duration; the backward target in seekPreview uses
    // only the position.
    m_player->seek(PlayerRepository::seekForwardTarget(s.position, s.duration));
}

void ControlBar::seekPreview() {
    if (m_player)
        m_player->seek(PlayerRepository::seekPreviewTarget(m_player->state().position));
}

void ControlBar::setVolumeFraction(double fraction) {
    if (!m_player)
        return;
    // A fraction maps linearly to volume, e.g. 0.5 gives half of kMaxVolume; values outside 0 to 1
    // are clamped first.
    m_player->setVolume(std::clamp(fraction, 0.0, 1.0) * kMaxVolume);
    rebuild();
}

void ControlBar::onSkip(bool next) {
    // The step runs now or after a correct PIN, so it captures a QPointer and the direction rather
    // than this.
    auto run = [self = QPointer<ControlBar>(this), next] {
        if (!self)
            return;
        self->m_machine.skipped();
        // Copies throughout: the host's step hands the bar new callbacks.
        if (const auto skip = self->m_callbacks.onSkip)
            skip(next);
        // The host's onSkip may destroy the bar, hence the second check.
        if (self)
            self->rebuild();
    };
    // Without a skipTarget callback the target is empty, and the step runs at once.
    const std::optional<SkipTarget> target =
        m_callbacks.skipTarget ? m_callbacks.skipTarget(next) : std::optional<SkipTarget>{};
    // Stepping onto an adult item needs the PIN, as opening it from a list does.
    if (target && (UtilRepository::isAdult(target->title) || UtilRepository::isAdult(target->categoryName))) {
        m_services.askPin(this, run);
        return;
    }
    run();
}

void ControlBar::goBack() {
    // Inside the video view's full-screen page, going back only leaves full screen and playback
    // continues.
    if (m_services.insideFullScreen(this)) {
        m_services.leaveFullScreen(this);
        return;
    }
    if (!asksBeforeLeaving()) {
        goBackAction();
        return;
    }
    // confirmStop answers later; the guard drops a YES that arrives after the bar is gone.
    m_services.confirmStop(this, [self = QPointer<ControlBar>(this)] {
        if (self)
            self->goBackAction();
    });
}

void ControlBar::goBackAction() {
    // A window sized for aspect 1 is returned to PlayerWindow::kNormalSize before leaving.
    if (m_aspectIndex == 1)
        m_services.window->setSizeCentered(this, PlayerWindow::kNormalSize);
    // Resets the rate to 1, so a speed chosen in the drawer does not carry over.
    if (m_player)
        m_player->setRate(1);
    // The static counters are cleared before the host's onBack runs.
    PlayerStatusMachine::resetCounters();
    if (const auto back = m_callbacks.onBack)
        back();
}

}  // namespace vexaro
