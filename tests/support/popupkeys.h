#pragma once
// Key presses for the popup menu on top, as the application routes them.
#include <QString>
#include <Qt>

namespace vindaro::test {

// Sends a press and a release of `key` (with its `text`) to the active popup
// and lets the events that follow run; fails the calling test when no popup
// is open.
void pressOnPopup(Qt::Key key, const QString& text = {});

}  // namespace vindaro::test
