// Where the window manager's frame around a top-level window stands.
#pragma once

#include <QPoint>
#include <QWindow>

#include <optional>

namespace vindaro::platform {

// The screen position of the frame the window manager put around `window`
// (the window's top-level ancestor below the root), asked of the X server
// now. Nothing when the window is not on X11 or has no frame.
std::optional<QPoint> managerFrameCorner(const QWindow* window);

}  // namespace vindaro::platform
