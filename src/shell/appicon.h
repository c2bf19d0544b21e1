#pragma once
// The player's own icon for its windows (the title bar, the taskbar, the
// window switcher), drawn from the same drawing the package installs.
#include <QIcon>

namespace vindaro::shell {

// The icon at the sizes desktops ask windows for, 16 to 128 pixels.
QIcon ApplicationIcon();

}  // namespace vindaro::shell
