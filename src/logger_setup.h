#pragma once

namespace vexaro {

// The process prints nothing of its own but the store engine's two repair lines and the media
// engine's load messages, so Qt's warnings are dropped. VEXARO_QT_MESSAGES=1 lets them through
// for debugging.
void initRootLogger();

}  // namespace vexaro
