#pragma once

#include <QUrl>

#include <functional>

namespace vexaro {

// Hands `url` to the desktop's link handler; a failure is ignored. Tests replace the handler
// (setLinkOpener) so that nothing leaves the machine.
void openLink(const QUrl& url);
// Empty: the desktop's handler again.
void setLinkOpener(std::function<bool(const QUrl&)> opener);

}  // namespace vexaro
