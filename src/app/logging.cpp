#include "logging.h"

Q_LOGGING_CATEGORY(lcOpen, "vindaro.open", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTransport, "vindaro.transport", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStatus, "vindaro.status", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWindow, "vindaro.window", QtInfoMsg)
