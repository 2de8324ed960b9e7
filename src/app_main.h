#pragma once

namespace vexaro {

// The start-up sequence and the event loop; returns the process's exit code.
// "--exit-after-start" ends the process once start-up has finished (used by tests).
int runVexaro(int argc, char** argv);

}  // namespace vexaro
