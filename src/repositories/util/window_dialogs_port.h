#pragma once

#include "shared/theme/text_style.h"

#include <QColor>
#include <QMargins>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vexaro {

namespace kit {
class Overlay;
}  // namespace kit

// Named options of UtilRepository::showAlertDialog.
struct AlertOptions {
    std::optional<QColor> bgColor;  // none: MODAL_COLOR
    QMargins contentPadding = QMargins(15, 30, 15, 20);
    bool showBorder = true;               // the rule under the title
    std::optional<TextStyle> titleStyle;  // none: titleLarge, white, weight 800
    bool ownKeys = false;                 // see kit::OverlayOptions::ownKeys
    bool centred = false;                 // in the window's middle instead of at its top
};

// What UtilRepository needs to put its standard dialogs on the screen; the views install the
// implementation at start-up (UtilRepository::setWindowDialogs). The meaning of each call is
// that of the UtilRepository function of the same name.
class WindowDialogsPort {
public:
    virtual ~WindowDialogsPort() = default;

    virtual kit::Overlay* showAlertDialog(QWidget* child, QWidget* context, const QString& title,
                                          qreal height, qreal width,
                                          const AlertOptions& options) = 0;
    virtual kit::Overlay* showYesNoAlertDialog(QWidget* context, std::function<void()> onYes,
                                               const QString& message, const QString& title,
                                               qreal height, std::function<void()> onCancel) = 0;
    virtual kit::Overlay* showProgressing(QWidget* context) = 0;
};

}  // namespace vexaro
