#pragma once
// The addresses the engine can open, for those outside the engine that offer
// them (no GStreamer header here).
#include <QStringList>

namespace vindaro::engine {

// The network stream schemes (http, https, rtsp, ...) that an installed
// source element reads, in a fixed order.
QStringList streamUriSchemes();

}  // namespace vindaro::engine
