// Full screen on a desktop of two monitors side by side (a 1920x1080 one on
// the left, a 1280x1024 one on the right, see CMakeLists.txt): the picture
// goes to the monitor that holds the window and covers exactly that monitor,
// not the other one nor the whole desktop, and the window comes back where
// it was. The monitors are read from the X server (xrandr), the windows'
// places with xwininfo.
#include "managedwindow.h"
#include "engine/videowindow.h"
#include "formaccess.h"

#include <QScreen>
#include <QToolButton>

using namespace vindaro;
using namespace vindaro::test;

namespace {

// The monitors as the X server has them, left to right.
QList<QRect> monitors()
{
    const QString out = run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
    static const QRegularExpression line(QStringLiteral(R"((\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+))"));
    QList<QRect> found;
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        found << QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                       m.captured(2).toInt());
    }
    std::sort(found.begin(), found.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    return found;
}

class TwoMonitors : public ManagedWindow {
protected:
    void SetUp() override
    {
        ManagedWindow::SetUp();
        desk = monitors();
        ASSERT_EQ(desk.size(), 2) << "the X server was not started with two monitors";
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "Qt does not see the two monitors";
    }

    // Places the window's frame with its top-left corner at `at` and waits
    // until the window manager has it there, framed, and Qt has the move.
    void placeWindow(QPoint at)
    {
        form->move(at);
        ASSERT_TRUE(waitUntil([&] {
            const QRect g = xwininfo(form.get()).geometry;
            return g.x() >= at.x() && g.x() < at.x() + 40 && g.y() >= at.y() && g.y() < at.y() + 60
                   && form->geometry() == g && form->frameGeometry() != g;
        })) << "window at " << xwininfo(form.get()).geometry << ", for Qt at " << form->geometry();
    }

    QList<QRect> desk;
};

// One window, in turn on the right monitor, the left one and across the
// border: the full-screen window is shown on a new monitor each time.
TEST_F(TwoMonitors, FullScreenCoversTheMonitorHoldingTheWindowAndReturns)
{
    struct Case {
        const char* where;
        int left, top;  // of the window's frame, relative to the desktop
        int monitor;    // which one it takes
    };
    const QSize size = form->frameGeometry().size();
    const Case cases[] = {
        {"on the right monitor", 1920 + 300, 200, 1},
        {"on the left monitor", 500, 300, 0},
        // Two thirds of the window on the right monitor: the top-left
        // corner is on the left one, the window's most on the right one.
        {"across the border, most of it on the right", 1920 - size.width() / 3, 150, 1},
        {"across the border, most of it on the left", 1920 - 2 * size.width() / 3, 150, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        placeWindow(QPoint(c.left, c.top));
        const QRect windowed = xwininfo(form.get()).geometry;
        const QRect monitor = desk[c.monitor];

        QTest::mouseClick(ui(form).SpeedButtonFullScreen1, Qt::LeftButton);
        ASSERT_TRUE(waitFullScreen(true));
        EXPECT_TRUE(waitUntil([&] { return xwininfo(fullScreenWindow()).geometry == monitor; }))
            << "full screen at " << xwininfo(fullScreenWindow()).geometry << " on " << monitor;
        EXPECT_TRUE(waitUntil([&] { return ui(form).VideoWindow->size() == monitor.size(); }));
        EXPECT_EQ(fullScreenWindow()->screen()->geometry(), monitor);

        ui(form).ActionFullScreeen1->trigger();
        ASSERT_TRUE(waitFullScreen(false));
        EXPECT_TRUE(waitUntil([&] { return xwininfo(form.get()).geometry == windowed; }))
            << "back at " << xwininfo(form.get()).geometry << " from " << windowed;
        EXPECT_EQ(ui(form).VideoWindow->window(), form.get());
    }
}

}  // namespace
