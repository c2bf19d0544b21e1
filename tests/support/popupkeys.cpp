/*
 * Sends a key press and release straight to Qt's active popup widget and then processes pending
 * events.
 */
#include "popupkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace vindaro::test {

void pressOnPopup(Qt::Key key, const QString& text)
{
    QWidget* target = QApplication::activePopupWidget();
    // ASSERT_NE fails the test but returns only from this helper.
    ASSERT_NE(target, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
    QApplication::processEvents();
}

}  // namespace vindaro::test
