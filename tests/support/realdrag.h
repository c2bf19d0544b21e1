#pragma once
// A real drag and drop on the test's X server: a small source window of this
// process starts a QDrag, the pointer moves over the target and the button
// is released there, so the target hears the X drag-and-drop protocol exactly
// as it would from a file manager or a browser.
#include <QMimeData>
#include <QPoint>
#include <QWidget>
#include <functional>

namespace vindaro::test {


struct DragOutcome {
    Qt::DropAction shown = Qt::IgnoreAction;    // the target's answer while over it
    Qt::DropAction dropped = Qt::IgnoreAction;  // the action the drop ended with
};

// Drags `data` (taken over) onto `target` at `pos` (target coordinates) and
// drops it; `whileOver` runs while the pointer rests over the target.
DragOutcome dragAndDrop(QWidget* target, QPoint pos, QMimeData* data, Qt::DropActions offered,
                           const std::function<void()>& whileOver = {});

}  // namespace vindaro::test
