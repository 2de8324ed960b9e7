#pragma once

#include <QString>

class QWidget;

namespace vexaro::kit {

class OverlayHost;

// The dialog host of the window of `context`, made when the window has none.
OverlayHost* windowOverlayHost(QWidget* context);

// A message bar for `durationMs` (1 s) in the window of `context`, `width` wide and centred,
// `bottomPadding` above the bottom edge (-1: half the window's height - 30). Nothing without a
// context.
void showToast(QWidget* context, const QString& text, int width = 300, int bottomPadding = -1,
               int durationMs = 1000);
// The text of the last toast shown through showToast (for checks; "" before the first).
QString lastToastText();

}  // namespace vexaro::kit
