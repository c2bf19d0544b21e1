// Keys and the wheel on a real main window under a window manager: the knob
// keys with every modifier set, the Alt latch, keys reaching the handler once
// from the window, the picture and the seek bar, the commands' shortcuts in
// full screen where the main window is hidden, the Esc menu's place, and
// real wheel turns (X buttons 4 and 5 through xdotool) that change nothing.
#include "transportfixture.h"
#include "app/fullscreen.h"
#include "controls/columnmenu.h"
#include "engine/videowindow.h"
#include "eventcounter.h"
#include "pointerwait.h"
#include "testwait.h"

#include <QFrame>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QWindow>

using namespace vindaro;
using test::waitUntil;

namespace {


// Where a widget stood each time it was shown.
class ShowWatcher : public QObject {
public:
    QList<QPoint> shownAt;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            shownAt << static_cast<QWidget*>(watched)->pos();
        return false;
    }
};

class Input : public test::PlayerWindow {
protected:
    void SetUp() override
    {
        test::PlayerWindow::SetUp();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        test::PlayerWindow::TearDown();
    }

    // A key as the window system delivers it to the active window.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* active = QGuiApplication::focusWindow();
        ASSERT_NE(active, nullptr);
        QTest::keyClick(active, k, modifiers);
    }

    bool waitFullScreen(bool on)
    {
        QWidget* shown = on ? static_cast<QWidget*>(ui(form).FullScreen1) : form.get();
        return waitUntil([&] { return form->fullScreen() == on && shown->isActiveWindow(); });
    }

    // Real wheel turns of the X server's pointer over a widget's centre: three
    // notches up, one down. A move by one pixel follows them; the server
    // delivers its events in order, so once the move has arrived the turns
    // have been handled. True when it arrived.
    static bool wheel(QWidget* w)
    {
        const QPoint at = w->mapToGlobal(w->rect().center());
        const QPoint after = at + QPoint(1, 0);
        test::PointerMoveWatch watch;
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                           QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                           QStringLiteral("4"), QStringLiteral("click"), QStringLiteral("5"),
                           QStringLiteral("mousemove"), QString::number(after.x()), QString::number(after.y())});
        return waitUntil([&] { return watch.arrivedAt(after); }, 10000);
    }
};

TEST_F(Input, KnobKeysStepWithNoModifierOrShiftAloneAndNothingElse)
{
    using controls::TTsumami;
    struct Knob { Qt::Key key; TTsumami* knob; };
    const Knob knobs[] = {{Qt::Key_V, ui(form).TsumamiVol1},        {Qt::Key_R, ui(form).TsumamiRate1},
                          {Qt::Key_B, ui(form).TsumamiBright1},     {Qt::Key_C, ui(form).TsumamiContrast1},
                          {Qt::Key_H, ui(form).TsumamiHue1},        {Qt::Key_S, ui(form).TsumamiSaturation1}};
    struct Case { Qt::KeyboardModifiers modifiers; int step; };
    const Case cases[] = {{Qt::NoModifier, 1},
                          {Qt::ShiftModifier, -1},
                          {Qt::ControlModifier, 0},
                          {Qt::AltModifier, 0},
                          {Qt::ShiftModifier | Qt::ControlModifier, 0},
                          {Qt::ShiftModifier | Qt::AltModifier, 0}};
    for (const Knob& k : knobs) {
        QSignalSpy changes(k.knob, &TTsumami::OnChange);
        for (const Case& c : cases) {
            k.knob->setPosition(50);
            key(k.key, c.modifiers);
            EXPECT_EQ(k.knob->Position(), 50 + c.step)
                << QKeySequence(k.key).toString().toStdString() << " with " << int(c.modifiers);
        }
        EXPECT_EQ(changes.count(), 0) << "a key only moves the knob; its value is not applied";
    }

    // Steps stop at the ends.
    ui(form).TsumamiVol1->setPosition(95);
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_V);
    EXPECT_EQ(ui(form).TsumamiVol1->Position(), 100);
    ui(form).TsumamiVol1->setPosition(0);
    key(Qt::Key_V, Qt::ShiftModifier);
    EXPECT_EQ(ui(form).TsumamiVol1->Position(), 0);
}

// The handler runs once per key whether the window itself, the picture or
// the seek bar has the focus (a key passed on to the parents is not counted
// again).
TEST_F(Input, KeysReachTheHandlerOnceFromWindowPictureAndSeekBar)
{
    openPlaying(test::videoOnlyClip(320, 240, 10.0));
    QTest::mouseClick(ui(form).VideoWindow, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    ASSERT_EQ(QApplication::focusWidget(), ui(form).VideoWindow);
    ui(form).TsumamiBright1->setPosition(50);
    key(Qt::Key_B);
    EXPECT_EQ(ui(form).TsumamiBright1->Position(), 51);

    ui(form).DSTrackBar1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(ui(form).DSTrackBar1));
    key(Qt::Key_B);
    EXPECT_EQ(ui(form).TsumamiBright1->Position(), 52);
}

TEST_F(Input, AltLatchSetByAltAloneKeptByScanKeysClearedByOtherKeys)
{
    app::PlayerState& s = form->state();
    struct Step { Qt::Key key; Qt::KeyboardModifiers modifiers; bool latched; };
    const Step steps[] = {
        {Qt::Key_Alt, Qt::NoModifier, true},          // Alt goes down on its own
        {Qt::Key_Left, Qt::AltModifier, true},        // scan keys keep it
        {Qt::Key_Right, Qt::AltModifier, true},
        {Qt::Key_Left, Qt::NoModifier, false},        // Left without Alt clears it
        {Qt::Key_Alt, Qt::ShiftModifier, false},      // Alt with Shift is not Alt alone
        {Qt::Key_Alt, Qt::NoModifier, true},
        {Qt::Key_V, Qt::AltModifier, false},          // any other key clears it
    };
    for (const Step& step : steps) {
        QTest::keyPress(QGuiApplication::focusWindow(), step.key, step.modifiers);
        QTest::keyRelease(QGuiApplication::focusWindow(), step.key, step.modifiers);
        EXPECT_EQ(s.AltLatch, step.latched) << QKeySequence(step.key).toString().toStdString();
    }
}

TEST_F(Input, ShortcutsActInFullScreenWhereTheWindowIsHidden)
{
    key(Qt::Key_F11);
    ASSERT_TRUE(waitFullScreen(true));
    EXPECT_FALSE(form->isVisible());

    key(Qt::Key_F10);
    EXPECT_TRUE(ui(form).PanelAll1->isHidden());
    key(Qt::Key_F10);
    EXPECT_FALSE(ui(form).PanelAll1->isHidden());

    ui(form).TsumamiHue1->setPosition(50);
    key(Qt::Key_H);
    EXPECT_EQ(ui(form).TsumamiHue1->Position(), 51) << "the knob keys act on the full-screen picture";

    key(Qt::Key_F11);
    ASSERT_TRUE(waitFullScreen(false));
    EXPECT_TRUE(form->isVisible());
}

// Ctrl+L belongs to the context menu's repeat item: it acts while the focus
// lies on the picture or inside the control bar, windowed and full screen,
// and not while nothing in the window holds the focus, where the commands'
// own shortcuts still act.
TEST_F(Input, RepeatKeyActsOnlyWithTheFocusOnThePictureOrTheControlBar)
{
    openPlaying(test::videoOnlyClip(320, 240, 10.0));   // the seek bar takes the focus once enabled
    struct Case { const char* where; QWidget* focus; bool acts; };
    const Case cases[] = {{"picture", ui(form).VideoWindow, true},
                          {"seek bar", ui(form).DSTrackBar1, true},
                          {"nothing", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.focus)
            c.focus->setFocus();
        else if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.focus)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        const bool before = ui(form).ActionLoop1->isChecked();
        key(Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(ui(form).ActionLoop1->isChecked(), before != c.acts);
    }
    key(Qt::Key_F10);
    EXPECT_TRUE(ui(form).PanelAll1->isHidden()) << "the commands' shortcuts act without a focus";
    key(Qt::Key_F10);

    key(Qt::Key_F11);
    ASSERT_TRUE(waitFullScreen(true));
    ui(form).VideoWindow->setFocus();
    const bool before = ui(form).ActionLoop1->isChecked();
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_NE(ui(form).ActionLoop1->isChecked(), before) << "on the full-screen picture";
    key(Qt::Key_F11);
    ASSERT_TRUE(waitFullScreen(false));
}

// Where the menu opened is taken as it opens: a late activation of the
// full-screen window may close it again at once, which is no matter here.
TEST_F(Input, EscOpensTheMenuAtTheWindowsCornerAlsoInFullScreen)
{
    ShowWatcher watcher;
    ui(form).PopupMenu1->installEventFilter(&watcher);
    QList<QPoint>& openedAt = watcher.shownAt;
    const QPoint corner = form->frameGeometry().topLeft();
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return openedAt.size() == 1; }));
    ui(form).PopupMenu1->close();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    key(Qt::Key_F11);
    ASSERT_TRUE(waitFullScreen(true));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return openedAt.size() == 2; }));
    ui(form).PopupMenu1->close();
    // Shown at the window's corner; in full screen at the hidden window's last place.
    EXPECT_EQ(openedAt.value(0), corner);
    EXPECT_EQ(openedAt.value(1), corner);
}

TEST_F(Input, WheelChangesNeitherVolumeNorPositionNorAnyControl)
{
    openPlaying(test::videoOnlyClip(320, 240, 10.0));
    ASSERT_TRUE(waitUntil([&] { return ui(form).DSTrackBar1->maximum() > 0; }));   // the bar has its range
    ui(form).ActionPlay1->trigger();   // paused: the position stays put
    ASSERT_TRUE(waitForState(engine::GraphState::gsPaused));
    const qint64 position = positionMs();
    const int seekValue = ui(form).DSTrackBar1->value();
    const int volume = ui(form).TsumamiVol1->Position();
    QSignalSpy volumeChanges(ui(form).TsumamiVol1, &controls::TTsumami::OnChange);
    test::EventCounter wheels{QEvent::Wheel};
    qApp->installEventFilter(&wheels);

    for (QWidget* over : {static_cast<QWidget*>(ui(form).VideoWindow),
                          static_cast<QWidget*>(ui(form).DSTrackBar1),
                          static_cast<QWidget*>(ui(form).TsumamiVol1)})
        EXPECT_TRUE(wheel(over)) << "the pointer move after the turns arrived";
    qApp->removeEventFilter(&wheels);
    ASSERT_GE(wheels.count, 3) << "the turns reached the player";

    EXPECT_EQ(ui(form).DSTrackBar1->value(), seekValue);
    EXPECT_EQ(ui(form).TsumamiVol1->Position(), volume);
    EXPECT_EQ(volumeChanges.count(), 0);
    EXPECT_NEAR(double(positionMs()), double(position), 50.0);
}

}  // namespace
