/*
 * Installs a handler that discards every Qt message unless VEXARO_QT_MESSAGES is exactly 1.
 */
#include "logger_setup.h"

#include <QtGlobal>

namespace vexaro {

namespace {
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
}  // namespace

void initRootLogger() {
    if (qEnvironmentVariableIntValue("VEXARO_QT_MESSAGES") == 1)
        return;
    qInstallMessageHandler(dropMessage);
}

}  // namespace vexaro
