#pragma once
// Moving the pointer in a test and waiting until the application has the
// move: the move goes through the window system, which a loaded machine
// delays, so a fixed wait after it may look before the move has arrived.
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace vindaro::test {

// Sees the pointer moves that reach any widget, as global points.
class PointerMoveWatch : public QObject {
public:
    PointerMoveWatch() { qApp->installEventFilter(this); }
    ~PointerMoveWatch() override { qApp->removeEventFilter(this); }
    bool arrivedAt(QPoint global) const { return arrived_ && last_ == global; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
            arrived_ = true;
            last_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        }
        return false;
    }

private:
    bool arrived_ = false;
    QPoint last_;
};

// Moves the pointer over `w` at `at` (its centre when null) and runs the
// event loop until a widget has been given the move there, for at most
// `ms`. Returns whether it was; a pointer already there moves nowhere and
// needs no wait.
inline bool movePointerOver(QWidget* w, QPoint at = {}, int ms = 10000)
{
    const QPoint local = at.isNull() ? w->rect().center() : at;
    const QPoint global = w->mapToGlobal(local);
    if (QCursor::pos() == global)
        return true;
    PointerMoveWatch watch;
    QTest::mouseMove(w, local);
    QElapsedTimer waited;
    waited.start();
    while (!watch.arrivedAt(global) && waited.elapsed() < ms)
        QTest::qWait(10);
    return watch.arrivedAt(global);
}

}  // namespace vindaro::test
