#pragma once
#include <QLoggingCategory>

namespace vindaro::engine {
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
// Frames the video path did not show (QoS drops, frames replaced before painting).
Q_DECLARE_LOGGING_CATEGORY(lcQos)
}
