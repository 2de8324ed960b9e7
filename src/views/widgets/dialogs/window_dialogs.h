#pragma once

#include "repositories/util/window_dialogs_port.h"

namespace vexaro::views {

// The window's standard dialogs: the general alert box under a title, the yes/no question and
// the busy spinner, each on the window's kit::OverlayHost.
class WindowDialogs : public WindowDialogsPort {
public:
    kit::Overlay* showAlertDialog(QWidget* child, QWidget* context, const QString& title,
                                  qreal height, qreal width, const AlertOptions& options) override;
    kit::Overlay* showYesNoAlertDialog(QWidget* context, std::function<void()> onYes,
                                       const QString& message, const QString& title, qreal height,
                                       std::function<void()> onCancel) override;
    kit::Overlay* showProgressing(QWidget* context) override;
};

// Makes UtilRepository show its dialogs with WindowDialogs.
void installWindowDialogs();

}  // namespace vexaro::views
