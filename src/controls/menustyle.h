#pragma once
// The look of the player's menus: accelerator letters that are always
// underlined.

class QApplication;

namespace vindaro::controls {

// Makes every menu of the process draw the underline under its accelerator
// letters at all times (not only after Alt is pressed). Call once per process,
// before the first window exists.
void installMenuUnderlineStyle(QApplication& app);

}  // namespace vindaro::controls
