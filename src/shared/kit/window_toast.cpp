/*
 * Shows toasts through one OverlayHost per window, found among the window's direct children or
 * created there, and records each toast's text for lastToastText.
 */
#include "shared/kit/window_toast.h"

#include "shared/kit/overlay_host.h"

namespace vexaro::kit {

namespace {
QString g_lastToast;
}  // namespace

OverlayHost* windowOverlayHost(QWidget* context) {
    QWidget* window = context->window();
    // Only direct children are searched, so a host nested deeper is not reused.
    if (auto* host = window->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new OverlayHost(window);
}

void showToast(QWidget* context, const QString& text, int width, int bottomPadding,
               int durationMs) {
    if (!context)
        return;
    g_lastToast = text;
    windowOverlayHost(context)->toast(text, width, bottomPadding, durationMs);
}

QString lastToastText() { return g_lastToast; }

}  // namespace vexaro::kit
