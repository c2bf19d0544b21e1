#include "platform/platformlogging.h"

Q_LOGGING_CATEGORY(lcHandoff, "vindaro.handoff", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlatform, "vindaro.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMpris, "vindaro.mpris", QtWarningMsg)
