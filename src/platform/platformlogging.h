#pragma once
#include <QLoggingCategory>

// vindaro.handoff: every name sent, received or dropped, and why.
Q_DECLARE_LOGGING_CATEGORY(lcHandoff)
// vindaro.platform: window registry and process starts.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
// vindaro.mpris: the desktop's player controls on the session bus.
Q_DECLARE_LOGGING_CATEGORY(lcMpris)

namespace vindaro::platform {
// Sends the lines of the Qt-free hand-off client and runtime folder code
// (handofflog.h) to vindaro.handoff and vindaro.platform.
void useQtLoggingForHandoff();
}  // namespace vindaro::platform
