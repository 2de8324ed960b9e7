/*
 * Shows one label line made of a caption, " : " and APP_VERSION. setLabel stores the caption and
 * rebuilds the text through lineText.
 */
#include "views/widgets/app_version/app_version.h"

#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"

namespace vexaro {

AppVersionWidget::AppVersionWidget(QString label, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("appVersion"));
    AppFonts::textDarkTheme().titleMedium.withColor(QColor(255, 255, 255, 138)).applyTo(*this);
    setContentsMargins(0, 0, 0, 20);
    setLabel(label);
}

void AppVersionWidget::setLabel(const QString& label) {
    m_label = label;
    setText(lineText(m_label));
}

// Reads APP_VERSION at call time, so a later version shows only after the next setLabel.
QString AppVersionWidget::lineText(const QString& label) {
    return label + QStringLiteral(" : ") + AppConstants::APP_VERSION;
}

}  // namespace vexaro
