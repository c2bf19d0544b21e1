#pragma once
// The main window under a real window manager on a real X server, with what
// the X server holds about its windows read with xwininfo and xprop, not only
// from Qt's view of its widgets.
#include "transportfixture.h"
#include "app/fullscreen.h"
#include "testwait.h"

#include <QProcess>
#include <QRegularExpression>
#include <QWindow>
#include <ostream>

// Failure messages show rectangles as X geometries.
inline std::ostream& operator<<(std::ostream& os, const QRect& r)
{
    return os << r.width() << 'x' << r.height() << '+' << r.x() << '+' << r.y();
}

namespace vindaro::test {

inline QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The X window now behind a widget's window (Qt may replace it on a re-show).
inline quint64 xid(const QWidget* w)
{
    return quint64(w->windowHandle()->winId());
}

inline QString id(const QWidget* w)
{
    return QStringLiteral("0x%1").arg(xid(w), 0, 16);
}

// The window's place on the screen and whether it is mapped, as X has it.
struct XWindow {
    QRect geometry;
    bool viewable = false;
};

inline XWindow xwininfo(const QWidget* w)
{
    const QString out = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id(w)});
    const auto field = [&](const char* name) {
        const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return re.match(out).captured(1).toInt();
    };
    XWindow x;
    x.geometry = QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                       field("Height"));
    x.viewable = out.contains(QLatin1String("IsViewable"));
    return x;
}

class ManagedWindow : public PlayerWindow {
protected:
    void SetUp() override
    {
        PlayerWindow::SetUp();
        form->move(120, 90);
        ASSERT_TRUE(waitUntil([&] { return xwininfo(form.get()).geometry.topLeft().x() > 0; }));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    QWidget* fullScreenWindow() { return ui(form).FullScreen1; }

    // The window manager has placed and framed the window, and Qt's idea of
    // its place is the X server's.
    bool waitPlacedAndFramed()
    {
        return waitUntil([&] {
            const XWindow x = xwininfo(form.get());
            return x.viewable && form->geometry() == x.geometry && form->frameGeometry() != x.geometry;
        });
    }

    // Full screen as the X server has it: one of the two windows mapped, the
    // other not.
    bool waitFullScreen(bool on)
    {
        const bool reached = waitUntil([&] {
            if (on != form->fullScreen())
                return false;
            const XWindow shown = xwininfo(on ? fullScreenWindow() : form.get());
            const XWindow hidden = xwininfo(on ? form.get() : fullScreenWindow());
            return shown.viewable && !hidden.viewable;
        });
        if (!reached)
            ADD_FAILURE() << "full screen " << form->fullScreen() << ", window mapped "
                          << xwininfo(form.get()).viewable << ", full-screen window mapped "
                          << xwininfo(fullScreenWindow()).viewable;
        return reached;
    }
};

}  // namespace vindaro::test
