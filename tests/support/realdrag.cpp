/*
 * Runs a real QDrag from a small window of this process, moving the pointer over the target and
 * releasing it there through timers.
 */
#include "realdrag.h"

#include <QDrag>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace vindaro::test {

DragOutcome dragAndDrop(QWidget* target, QPoint pos, QMimeData* data, Qt::DropActions offered,
                           const std::function<void()>& whileOver)
{
    // The source sits in the bottom-right corner of the primary screen, away from the target. The
    // drag is its child, so the drag is deleted with it.
    QWidget source;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    source.setGeometry(screen.right() - 80, screen.bottom() - 80, 60, 60);
    source.show();
    if (!QTest::qWaitForWindowExposed(&source))
        return {};

    QWindow* window = target->window()->windowHandle();
    const QPoint at = target->mapTo(target->window(), pos);
    auto* drag = new QDrag(&source);
    drag->setMimeData(data);
    DragOutcome outcome;
    QObject::connect(drag, &QDrag::actionChanged, &source,
                     [&outcome](Qt::DropAction action) { outcome.shown = action; });
    // Each step waits for the X server's round trip of the step before.
    QTimer::singleShot(150, &source, [=] {
        QTest::mouseMove(window, at);
        QTimer::singleShot(150, window, [=] {
            // A second one-pixel move makes sure the target sees a move while the pointer is over
            // it.
            QTest::mouseMove(window, at + QPoint(1, 1));
            QTimer::singleShot(150, window, [=] {
                if (whileOver)
                    whileOver();
                QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(1, 1));
            });
        });
    });
    // exec blocks until the release ends the drag.
    outcome.dropped = drag->exec(offered);
    return outcome;
}

}  // namespace vindaro::test
