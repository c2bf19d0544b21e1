// The window modes under a real window manager (openbox) on a real X server:
// full screen on the monitor, the return to the same place, maximise requests,
// always on top through activation and full screen, the cover panel over the
// full-screen control bar, the middle button, and the pointer that hides at
// rest. What the X server holds is read with xwininfo, xprop, XFixes' cursor
// image and the screen's own pixels, not only from Qt's view of its widgets.
#include "managedwindow.h"
#include "pointerwait.h"
#include "xpointer.h"
#include "engine/videowindow.h"
#include "settings/inifile.h"
#include "formaccess.h"
#include "snapshot/snapform.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QScreen>
#include <QTimer>
#include <QElapsedTimer>
#include <QToolButton>

#include <functional>

using namespace vindaro;
using namespace vindaro::test;

namespace {

QString netWmState(const QWidget* w)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), id(w), QStringLiteral("_NET_WM_STATE")});
}

bool above(const QWidget* w)
{
    return netWmState(w).contains(QLatin1String("_NET_WM_STATE_ABOVE"));
}

// Activation as a pager or task bar asks for it, through the window manager.
void activate(const QWidget* w)
{
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), id(w)});
}

// Activation that the window manager may refuse while another window has
// only just taken the focus (a window back from full screen, here): the
// request is made again, as a user clicks the task bar again, until the
// window is active.
bool activateUntilActive(QWidget* w)
{
    return waitUntil([&] {
        activate(w);
        return QTest::qWaitForWindowActive(w, 500);
    }, 15000);
}

// The client windows from the bottom of the stack to its top.
QList<quint64> stacking()
{
    const QString out = run(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<quint64> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-f]+"));
    for (auto it = hex.globalMatch(out); it.hasNext();)
        ids << it.next().captured(0).toULongLong(nullptr, 16);
    return ids;
}

bool stackedAbove(const QWidget* upper, const QWidget* lower)
{
    const QList<quint64> ids = stacking();
    const qsizetype u = ids.indexOf(xid(upper));
    const qsizetype l = ids.indexOf(xid(lower));
    return u >= 0 && l >= 0 && u > l;
}

// What the X server shows in a rectangle of the screen, averaged.
QColor screenColour(const QRect& area)
{
    const QImage img = QGuiApplication::primaryScreen()
                           ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    double r = 0, g = 0, b = 0;
    const int n = img.width() * img.height();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

class WindowModes : public ManagedWindow {
protected:
    settings::IniFile savedSettings()
    {
        settings::IniFile file;
        file.load(QFile::decodeName(qgetenv("VINDARO_SETTINGS_FILE")));
        return file;
    }

    void moveOver(QWidget* w, QPoint at = {})
    {
        EXPECT_TRUE(test::movePointerOver(w, at)) << "the pointer move never reached the window";
    }
};

TEST_F(WindowModes, FullScreenCoversTheMonitorAndReturnsToTheSamePlace)
{
    ASSERT_TRUE(waitPlacedAndFramed());
    const QRect windowed = xwininfo(form.get()).geometry;
    const QRect frame = form->frameGeometry();

    QTest::mouseClick(ui(form).SpeedButtonFullScreen1, Qt::LeftButton);
    ASSERT_TRUE(waitFullScreen(true));
    const QRect monitor = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(waitUntil([&] { return xwininfo(fullScreenWindow()).geometry == monitor; }))
        << "full screen at " << xwininfo(fullScreenWindow()).geometry.width();
    EXPECT_EQ(ui(form).VideoWindow->window(), fullScreenWindow());
    EXPECT_TRUE(ui(form).ActionFullScreeen1->isChecked());
    EXPECT_TRUE(ui(form).SpeedButtonFullScreen1->isChecked());

    // The control bar lies at the bottom of the picture, under the cover
    // panel that covers it exactly.
    ASSERT_TRUE(waitUntil([&] { return ui(form).VideoWindow->height() == monitor.height(); }));
    EXPECT_EQ(ui(form).PanelAll1->parentWidget(), ui(form).VideoWindow);
    EXPECT_EQ(ui(form).PanelAll1->geometry().bottom(), ui(form).VideoWindow->height() - 1);
    EXPECT_EQ(ui(form).PanelAll1->width(), monitor.width());
    EXPECT_EQ(ui(form).HidePanel1->geometry(), ui(form).PanelAll1->geometry());
    EXPECT_TRUE(ui(form).HidePanel1->isVisible());

    // Hiding the window saved its rectangle.
    const settings::IniFile saved = savedSettings();
    EXPECT_EQ(saved.readInteger("RECT", "LEFT", -1), frame.left());
    EXPECT_EQ(saved.readInteger("RECT", "TOP", -1), frame.top());
    EXPECT_EQ(saved.readInteger("RECT", "RIGHT", -1), form->width());
    EXPECT_EQ(saved.readInteger("RECT", "BOTTOM", -1), form->height());

    // A double click on the picture returns.
    QTest::mouseDClick(ui(form).VideoWindow, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    ASSERT_TRUE(waitFullScreen(false));
    EXPECT_TRUE(waitUntil([&] { return xwininfo(form.get()).geometry == windowed; }))
        << "back at " << xwininfo(form.get()).geometry.x() << "," << xwininfo(form.get()).geometry.y();
    EXPECT_EQ(ui(form).VideoWindow->window(), form.get());
    EXPECT_EQ(ui(form).PanelAll1->parentWidget(), form.get());
    EXPECT_EQ(ui(form).PanelAll1->geometry().top(), ui(form).VideoWindow->geometry().bottom() + 1);
    EXPECT_FALSE(ui(form).ActionFullScreeen1->isChecked());
    EXPECT_FALSE(ui(form).SpeedButtonFullScreen1->isChecked());
}

TEST_F(WindowModes, MaximiseRequestEntersFullScreenAndLeavesTheWindowUnmaximised)
{
    ASSERT_TRUE(waitPlacedAndFramed());
    const QRect windowed = xwininfo(form.get()).geometry;
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), id(form.get()),
                                   QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")});
    ASSERT_TRUE(waitFullScreen(true));
    EXPECT_FALSE(form->windowState() & Qt::WindowMaximized);

    ui(form).ActionFullScreeen1->trigger();
    ASSERT_TRUE(waitFullScreen(false));
    EXPECT_TRUE(waitUntil([&] { return xwininfo(form.get()).geometry == windowed; }))
        << "back at " << xwininfo(form.get()).geometry.width() << "x" << xwininfo(form.get()).geometry.height();
    EXPECT_FALSE(netWmState(form.get()).contains(QLatin1String("MAXIMIZED")));
    EXPECT_FALSE(form->windowState() & Qt::WindowMaximized);
}

// However full screen is entered, the settings file then holds the normal
// window's rectangle, never the maximised one the window manager gave it for
// a moment.
TEST_F(WindowModes, FullScreenSavesTheNormalRectangleHoweverItIsEntered)
{
    ASSERT_TRUE(waitPlacedAndFramed());
    const QRect frame = form->frameGeometry();
    const QSize size = form->size();
    const QRect windowed = xwininfo(form.get()).geometry;
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"F11", [&] { QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F11); }},
        {"maximise", [&] {
             run(QStringLiteral("wmctrl"),
                 {QStringLiteral("-i"), QStringLiteral("-r"), id(form.get()), QStringLiteral("-b"),
                  QStringLiteral("add,maximized_vert,maximized_horz")});
         }},
    };
    for (const auto& [name, enter] : ways) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        enter();
        ASSERT_TRUE(waitFullScreen(true));
        const settings::IniFile saved = savedSettings();
        EXPECT_EQ(QRect(saved.readInteger("RECT", "LEFT", -1), saved.readInteger("RECT", "TOP", -1),
                        saved.readInteger("RECT", "RIGHT", -1), saved.readInteger("RECT", "BOTTOM", -1)),
                  QRect(frame.topLeft(), size));
        ui(form).ActionFullScreeen1->trigger();
        ASSERT_TRUE(waitFullScreen(false));
        EXPECT_TRUE(waitUntil([&] { return xwininfo(form.get()).geometry == windowed; }))
            << "back at " << xwininfo(form.get()).geometry;
    }
}

// A window the window manager placed (no place in the settings file) and the
// user then moved comes back from full screen where the user left it.
TEST_F(WindowModes, LeavingFullScreenReturnsToWhereTheUserMovedTheWindow)
{
    form.reset();
    QFile::remove(QFile::decodeName(qgetenv("VINDARO_SETTINGS_FILE")));
    form = std::make_unique<app::TVindaro1Form>(app::NameList{}, nullptr);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(waitPlacedAndFramed());
    const QRect placed = xwininfo(form.get()).geometry;

    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), id(form.get()),
                                   QStringLiteral("-e"), QStringLiteral("0,%1,%2,-1,-1")
                                                             .arg(placed.x() + 150)
                                                             .arg(placed.y() + 100)});
    ASSERT_TRUE(waitUntil([&] { return xwininfo(form.get()).geometry.topLeft() != placed.topLeft(); }));
    ASSERT_TRUE(waitPlacedAndFramed());
    const QRect moved = xwininfo(form.get()).geometry;

    QTest::mouseClick(ui(form).SpeedButtonFullScreen1, Qt::LeftButton);
    ASSERT_TRUE(waitFullScreen(true));
    QTest::mouseDClick(ui(form).VideoWindow, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    ASSERT_TRUE(waitFullScreen(false));
    EXPECT_TRUE(waitUntil([&] { return xwininfo(form.get()).geometry == moved; }))
        << "back at " << xwininfo(form.get()).geometry << ", moved to " << moved << ", placed at " << placed;
}

// Always on top reaches the snapshot windows, those open when it is turned
// on and those taken later, and the save dialog of one; turned off, it
// leaves them all.
TEST_F(WindowModes, AlwaysOnTopReachesTheSnapshotWindowsAndTheirSaveDialog)
{
    ui(form).ActionSM1->trigger();
    openPlaying(test::videoOnlyClip(320, 240, 10.0));
    const auto snapshots = [] {
        QList<snapshot::TSnapForm1*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* shot = qobject_cast<snapshot::TSnapForm1*>(w); shot && shot->isVisible())
                found << shot;
        return found;
    };
    const auto takeSnapshot = [&] {
        const qsizetype before = snapshots().size();
        activate(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return snapshots().size() == before + 1; }));
        snapshot::TSnapForm1* shot = snapshots().value(before);
        EXPECT_TRUE(shot && QTest::qWaitForWindowExposed(shot));
        return shot;
    };
    snapshot::TSnapForm1* first = takeSnapshot();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(above(first));

    activate(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::mouseClick(ui(form).SpeedButtonTopMost1, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return above(form.get()) && above(first); })) << netWmState(first).toStdString();
    snapshot::TSnapForm1* second = takeSnapshot();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(waitUntil([&] { return above(second); })) << netWmState(second).toStdString();

    // The save dialog, checked while it is open and then cancelled.
    bool dialogAbove = false;
    QString dialogState;
    QTimer::singleShot(0, second, [&] {
        QWidget* dialog = nullptr;
        waitUntil([&] { return (dialog = QApplication::activeModalWidget()) && dialog->isVisible(); });
        if (!qobject_cast<QFileDialog*>(dialog))
            return;
        dialogAbove = QTest::qWaitForWindowExposed(dialog) && waitUntil([&] { return above(dialog); });
        dialogState = netWmState(dialog);
        dialog->close();
    });
    second->FileSaveAs1->trigger();
    EXPECT_TRUE(dialogAbove) << dialogState.toStdString();

    activate(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::mouseClick(ui(form).SpeedButtonTopMost1, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !above(form.get()) && !above(first) && !above(second); }))
        << netWmState(first).toStdString() << netWmState(second).toStdString();
}

TEST_F(WindowModes, AlwaysOnTopHoldsThroughActivationAndFullScreenAndIsSaved)
{
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.setGeometry(form->geometry().translated(40, 40));
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    QTest::mouseClick(ui(form).SpeedButtonTopMost1, Qt::LeftButton);
    EXPECT_TRUE(ui(form).ActionTopMost1->isChecked());
    EXPECT_TRUE(ui(form).MenuTopMost1->isChecked());
    EXPECT_TRUE(waitUntil([&] { return above(form.get()); }));
    EXPECT_TRUE(savedSettings().readBool("SET", "TOPMOST", false));
    EXPECT_FALSE(above(&other)) << "only the player's windows are placed on top";

    activate(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(form.get(), &other); }));

    // Dropped behind the player's back, the next activation places it again.
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), id(form.get()),
                                   QStringLiteral("-b"), QStringLiteral("remove,above")});
    ASSERT_TRUE(waitUntil([&] { return !above(form.get()); }));
    activate(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_TRUE(waitUntil([&] { return above(form.get()); }));

    ui(form).ActionFullScreeen1->trigger();
    ASSERT_TRUE(waitFullScreen(true));
    EXPECT_TRUE(waitUntil([&] { return above(fullScreenWindow()); }));
    ui(form).ActionFullScreeen1->trigger();
    ASSERT_TRUE(waitFullScreen(false));
    EXPECT_TRUE(waitUntil([&] { return above(form.get()); }));
    // The window back from full screen takes the focus first; then the other.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(activateUntilActive(&other));
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(form.get(), &other); }));

    ui(form).ActionTopMost1->trigger();
    EXPECT_TRUE(waitUntil([&] { return !above(form.get()); }));
    EXPECT_FALSE(ui(form).SpeedButtonTopMost1->isChecked());
    EXPECT_FALSE(savedSettings().readBool("SET", "TOPMOST", true));
}

// In full screen, while a clip plays, the pointer moving down from the
// picture onto the bar uncovers it, and moving back covers it again. What is
// covered shows the picture, as the screen's pixels show.
TEST_F(WindowModes, CoverPanelOverTheFullScreenControlBar)
{
    openPlaying(test::centreBoxClip());
    ui(form).ActionFullScreeen1->trigger();
    ASSERT_TRUE(waitFullScreen(true));
    const QRect monitor = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(waitUntil([&] { return ui(form).VideoWindow->height() == monitor.height(); }));
    QFrame* bar = ui(form).PanelAll1;
    QFrame* cover = ui(form).HidePanel1;
    // A strip of the bar's left end, beside the buttons, mapped to the screen.
    const QRect strip(bar->mapToGlobal(QPoint(4, bar->height() - 6)), QSize(60, 4));

    moveOver(ui(form).VideoWindow, QPoint(300, 300));
    ASSERT_TRUE(cover->isVisible());
    // The clip is letter-boxed into a 1920x1080 picture: 4:3 leaves black
    // bars left and right; the strip lies in the left bar, black while covered.
    EXPECT_TRUE(waitUntil([&] { return screenColour(strip).lightness() < 40; }))
        << "covered bar shows the picture's black bar, not " << screenColour(strip).name().toStdString();

    moveOver(cover, QPoint(30, 10));
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(waitUntil([&] { return screenColour(strip).lightness() > 100; }))
        << "the bar itself shows once uncovered, not " << screenColour(strip).name().toStdString();

    moveOver(ui(form).VideoWindow, QPoint(300, 300));
    EXPECT_TRUE(cover->isVisible());

    ui(form).ActionFullScreeen1->trigger();
    ASSERT_TRUE(waitFullScreen(false));
}

TEST_F(WindowModes, CoverPanelWithNothingOpenAndAfterTheControlBarCommand)
{
    // Nothing open: the first move over the picture hides the cover panel
    // and the next ones keep it hidden.
    ui(form).ActionFullScreeen1->trigger();
    ASSERT_TRUE(waitFullScreen(true));
    EXPECT_TRUE(ui(form).HidePanel1->isVisible());
    moveOver(ui(form).VideoWindow, QPoint(100, 100));
    EXPECT_FALSE(ui(form).HidePanel1->isVisible());
    moveOver(ui(form).VideoWindow, QPoint(150, 120));
    EXPECT_FALSE(ui(form).HidePanel1->isVisible());
    ui(form).ActionFullScreeen1->trigger();
    ASSERT_TRUE(waitFullScreen(false));

    // Hiding and showing the bar (middle button on the picture) leaves the
    // panel hidden until the pointer next moves over the picture.
    openPlaying(test::videoOnlyClip(320, 240, 10.0));
    const QPoint spot(60, 60);
    QTest::mouseClick(ui(form).VideoWindow, Qt::MiddleButton, Qt::NoModifier, spot);
    EXPECT_TRUE(ui(form).PanelAll1->isHidden());
    EXPECT_FALSE(ui(form).ActionControl1->isChecked());
    EXPECT_FALSE(savedSettings().readBool("SET", "CONTROL", true));
    // With the bar hidden the panel lies in the lower part of the picture.
    ASSERT_TRUE(waitUntil([&] { return ui(form).VideoWindow->height() > ui(form).PanelAll1->geometry().top(); }));
    EXPECT_TRUE(ui(form).VideoWindow->rect().contains(ui(form).HidePanel1->geometry().topLeft()));

    QTest::mouseClick(ui(form).VideoWindow, Qt::MiddleButton, Qt::NoModifier, spot);
    EXPECT_FALSE(ui(form).PanelAll1->isHidden());
    EXPECT_TRUE(ui(form).ActionControl1->isChecked());
    EXPECT_FALSE(ui(form).HidePanel1->isVisible());
    moveOver(ui(form).VideoWindow, spot + QPoint(5, 5));
    EXPECT_FALSE(ui(form).HidePanel1->isHidden());
    // In the window the panel lies below the picture, out of sight.
    EXPECT_GE(ui(form).HidePanel1->y(), ui(form).VideoWindow->height());
}

TEST_F(WindowModes, PointerHidesAtRestOverThePictureAndComesBack)
{
    const auto hidden = [&] { return ui(form).VideoWindow->cursor().shape() == Qt::BlankCursor; };
    moveOver(ui(form).VideoWindow, QPoint(100, 100));
    QTest::qWait(3000);   // the user rests 3 s, then moves again
    // Timed from before the move reaches the window, so the window's own 5 s
    // start later; its timer may fire up to 5 % early.
    QElapsedTimer sinceMove;
    sinceMove.start();
    moveOver(ui(form).VideoWindow, QPoint(110, 100));   // a move starts the wait again
    EXPECT_TRUE(waitUntil(hidden, 20000));
    EXPECT_GE(sinceMove.elapsed(), 4750) << "hidden before resting 5 s after the last move";
    moveOver(ui(form).VideoWindow, QPoint(120, 100));
    EXPECT_FALSE(hidden());

    // The pointer resting over the control bar is not the picture's.
    moveOver(ui(form).DSTrackBar1);
    QTest::qWait(5500);   // a window for a hide that must not come
    EXPECT_FALSE(hidden());
}

// The same as the X server draws it: the real pointer, moved by the server
// itself over the picture, goes blank at rest and is drawn again on a move.
TEST_F(WindowModes, TheServerDrawsNoPointerOverTheRestingPicture)
{
    const auto warp = [](QPoint global) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    };
    const QPoint spot = ui(form).VideoWindow->mapToGlobal(ui(form).VideoWindow->rect().center());
    warp(spot);
    ASSERT_TRUE(waitUntil([] { return xPointerVisible(); }, 2000)) << "the server draws a pointer at first";
    EXPECT_TRUE(waitUntil([] { return !xPointerVisible(); }, 8000));
    warp(spot + QPoint(10, 10));
    EXPECT_TRUE(waitUntil([] { return xPointerVisible(); }, 2000));
}

}  // namespace
