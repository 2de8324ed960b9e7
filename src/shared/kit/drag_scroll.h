#pragma once

class QWidget;

namespace vexaro::kit {

// Lets every scroll area under `root` be scrolled by dragging it with the mouse; a drag of a few
// pixels no longer counts as a click. Kept until `root` is destroyed.
void enableDragScroll(QWidget* root);

}  // namespace vexaro::kit
