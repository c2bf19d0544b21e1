#include "platformlogging.h"

Q_LOGGING_CATEGORY(lcHandoff, "vindaro.handoff", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "vindaro.platform", QtInfoMsg)
