/*
 * Routes links through a replaceable function held in one static. openLink uses that function when
 * it is set and otherwise falls back to QDesktopServices.
 */
#include "views/widgets/contact_us/open_link.h"

#include <QDesktopServices>

namespace vexaro {

namespace {
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> f;
    return f;
}
}  // namespace

void openLink(const QUrl& url) {
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

void setLinkOpener(std::function<bool(const QUrl&)> f) { opener() = std::move(f); }

}  // namespace vexaro
