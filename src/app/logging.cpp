/*
 * Defines the four logging categories; by default each logs only warnings and above.
 */
#include "app/logging.h"

Q_LOGGING_CATEGORY(lcOpen, "vindaro.open", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTransport, "vindaro.transport", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStatus, "vindaro.status", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWindow, "vindaro.window", QtWarningMsg)
