#pragma once

namespace vexaro::views {

// Gives the utility repository's PIN prompt its content (PinCodeWidget). Called once at start-up
// and by tests that open the prompt; calling it again changes nothing.
void installParentalLock();

}  // namespace vexaro::views
