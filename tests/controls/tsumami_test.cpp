// The knob: its direction tables and painted geometry, the picture it
// renders, and turning it with real mouse events on a shown window.
#include "controls/tsumami.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using vindaro::controls::TTsumami;
using Stroke = TTsumami::Stroke;

namespace {

// The size a fresh knob hints, checked in FreshKnobAndWritesFromCode, and the one used for the
// geometry and painting checks.
const QSize KnobSize(28, 28);

QImage renderKnob(TTsumami& knob)
{
    // A transparent premultiplied image keeps alpha 0 wherever the knob paints nothing, which the
    // transparent cases below depend on.
    QImage image(knob.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    knob.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Angle of the pointer in degrees, clockwise from straight up.
double pointerDegrees(int position)
{
    // atan2(x, -y) measures from up because screen y grows downwards: UnitX(50) = 0 and UnitY(50)
    // = -1 give atan2(0, 1) = 0.
    return std::atan2(TTsumami::UnitX(position), -TTsumami::UnitY(position)) * 180.0
        / std::numbers::pi;
}

}  // namespace

TEST(TsumamiGeometry, DirectionTablesSweepAroundTheTop)
{
    EXPECT_NEAR(TTsumami::UnitX(50), 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(TTsumami::UnitY(50), -1.0f);
    // Each step turns 180 / 65 ≈ 2.77 degrees, so the two ends sit 50 steps from the top at about
    // ±138.46 degrees.
    EXPECT_NEAR(pointerDegrees(0), -100.0 * 90.0 / 65.0, 1e-4);
    EXPECT_NEAR(pointerDegrees(100), 100.0 * 90.0 / 65.0, 1e-4);
    for (int p = 0; p <= 100; ++p) {
        SCOPED_TRACE(p);
        if (p != 50) {  // the middle entry is its own mirror image
            // Exact equality: the tables must be mirror images to the last bit, not merely close.
            EXPECT_EQ(TTsumami::UnitX(100 - p), -TTsumami::UnitX(p));
        }
        EXPECT_EQ(TTsumami::UnitY(100 - p), TTsumami::UnitY(p));
        EXPECT_NEAR(std::hypot(TTsumami::UnitX(p), TTsumami::UnitY(p)), 1.0, 1e-6);
        EXPECT_NEAR(pointerDegrees(p), (p - 50) * 180.0 / 65.0, 1e-4);
    }
    // Positions outside the range read the nearest end of the tables.
    EXPECT_EQ(TTsumami::UnitX(-7), TTsumami::UnitX(0));
    EXPECT_EQ(TTsumami::UnitY(250), TTsumami::UnitY(100));
}

TEST(TsumamiGeometry, StrokesAndTicksOfA28PixelKnob)
{
    // The end points match strokes 13 pixels long from their start: at 50, 14 − 13 = 1 and 12 − 13
    // = -1.
    const auto at50 = TTsumami::pointerStrokes(KnobSize, 50);
    EXPECT_EQ(at50[0], (Stroke{{14, 14}, {14, 1}}));
    EXPECT_EQ(at50[1], (Stroke{{12, 12}, {12, -1}}));
    EXPECT_EQ(at50[2], (Stroke{{13, 13}, {13, 1}}));

    // At 0 the end is 14 + 13 × UnitX ≈ 14 − 8.63, which rounds to 5, and 14 + 13 × UnitY ≈ 14 +
    // 9.73, which rounds to 24; position 100 mirrors x to 23.
    EXPECT_EQ(TTsumami::pointerStrokes(KnobSize, 0)[0], (Stroke{{14, 14}, {5, 24}}));
    EXPECT_EQ(TTsumami::pointerStrokes(KnobSize, 100)[0], (Stroke{{14, 14}, {23, 24}}));
    EXPECT_EQ(TTsumami::pointerStrokes(KnobSize, 0)[2], (Stroke{{13, 13}, {5, 22}}));

    const auto ticks = TTsumami::tickMarks(KnobSize);
    EXPECT_EQ(ticks[0], (Stroke{{20, 21}, {23, 24}}));
    EXPECT_EQ(ticks[1], (Stroke{{13, 2}, {14, 0}}));
    EXPECT_EQ(ticks[2], (Stroke{{6, 21}, {5, 24}}));
}

TEST(TsumamiGeometry, OddSizesCentreWithHalvesToEven)
{
    // 27 / 2 = 13.5 rounds to 14, 25 / 2 = 12.5 rounds to 12.
    EXPECT_EQ(TTsumami::pointerStrokes(QSize(27, 25), 50)[0].from, QPoint(14, 12));
    // For this size the stroke reaches 12 above the centre, one less than on the 28-pixel knob.
    EXPECT_EQ(TTsumami::pointerStrokes(QSize(27, 25), 50)[0].to, QPoint(14, 12 - 12));
}

TEST(TsumamiPainting, RenderedKnobShowsDiscBevelPointerAndTicks)
{
    TTsumami knob;
    knob.resize(KnobSize);
    const QColor face = knob.palette().color(QPalette::Button);
    const QColor light = knob.palette().color(QPalette::Light);
    const QColor dark = knob.palette().color(QPalette::Dark);
    const QColor black(Qt::black);
    const QColor none(Qt::transparent);

    struct Case {
        QPoint pixel;
        QColor colour;
        const char* what;
    };
    // Each call turns the knob, renders afresh and compares whole ARGB values, so a pixel off in
    // any channel fails; the trace names the position and the pixel's role.
    const auto check = [&](int position, std::initializer_list<Case> cases) {
        knob.setPosition(position);
        const QImage image = renderKnob(knob);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "position " << position << ": " << c.what);
            EXPECT_EQ(image.pixelColor(c.pixel).rgba(), c.colour.rgba())
                << "at " << c.pixel.x() << "," << c.pixel.y();
        }
    };

    // At 50 the disc outline covers x 2 to 23 on row 13, while x 24 and row 24 stay clear, and the
    // end point of the black stroke and of each tick is left unpainted.
    check(50, {
        {{0, 0}, none, "corner outside the disc"},
        {{2, 13}, black, "left edge of the disc outline"},
        {{23, 13}, black, "right edge of the disc outline"},
        {{1, 13}, none, "left of the outline"},
        {{24, 13}, none, "right of the outline (exclusive)"},
        {{13, 24}, none, "below the outline (exclusive)"},
        {{18, 16}, face, "face of the disc"},
        {{4, 12}, light, "bevel highlight on the left"},
        {{21, 13}, dark, "bevel shadow on the right"},
        {{13, 3}, black, "black pointer stroke"},
        {{13, 2}, black, "tick at 50 begins where the black stroke ends"},
        {{13, 1}, none, "black stroke's end point is not painted"},
        {{14, 3}, dark, "shadow pointer stroke"},
        {{12, 0}, light, "highlight pointer stroke reaches the top row"},
        {{12, 13}, face, "highlight stroke starts at (12, 12)"},
        {{14, 0}, none, "tick at 50 ends short of (14, 0)"},
        {{20, 21}, black, "tick at 100 begins"},
        {{22, 23}, black, "tick at 100 runs diagonally"},
        {{23, 24}, none, "tick at 100 ends short of (23, 24)"},
        {{6, 21}, black, "tick at 0 begins"},
        {{5, 24}, none, "tick at 0 ends short of (5, 24)"},
    });
    // Turned to either end, the pixel the pointer covered at 50 shows the face again.
    check(0, {
        {{13, 3}, face, "the pointer has left the top"},
        {{14, 14}, dark, "shadow stroke starts in the centre"},
        {{5, 24}, none, "shadow stroke ends short of (5, 24)"},
    });
    check(100, {
        {{13, 3}, face, "the pointer has left the top"},
        {{23, 24}, none, "shadow stroke ends short of (23, 24)"},
    });
}

TEST(TsumamiPainting, AnySizePaints)
{
    // Layouts can squeeze a knob to nothing or stretch it out of round.
    for (QSize size : {QSize(0, 0), QSize(1, 1), QSize(5, 5), QSize(9, 30), QSize(64, 40)}) {
        TTsumami knob;
        knob.resize(size);
        knob.setPosition(0);
        const QImage image = renderKnob(knob);
        int black = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                black += image.pixelColor(x, y) == QColor(Qt::black) ? 1 : 0;
        if (size.width() >= 5) {
            EXPECT_GT(black, 0) << size.width() << "x" << size.height();
        }
    }
}

TEST(TsumamiPosition, FreshKnobAndWritesFromCode)
{
    TTsumami knob;
    // A fresh knob sits at 50, hints 28 x 28 and shows the SizeAll cursor.
    EXPECT_EQ(knob.Position(), 50);
    EXPECT_EQ(knob.sizeHint(), KnobSize);
    EXPECT_EQ(knob.cursor().shape(), Qt::SizeAllCursor);

    QSignalSpy changes(&knob, &TTsumami::OnChange);
    const struct {
        int written;
        int stored;
    } cases[] = {{0, 0}, {100, 100}, {37, 37}, {101, 100}, {-1, 0}, {1000000, 100}, {INT_MIN, 0}};
    for (const auto& c : cases) {
        knob.setPosition(c.written);
        EXPECT_EQ(knob.Position(), c.stored) << "written " << c.written;
    }
    EXPECT_EQ(changes.count(), 0);
}

class TsumamiDrag : public testing::Test {
protected:
    void SetUp() override
    {
        host.resize(600, 600);
        knob = new TTsumami(&host);
        // A 28 x 28 knob at (280, 400) in a 600 x 600 window leaves room for the pointer to go far
        // outside it: from the centre at (294, 414), a move 260 left reaches x 34 and one 200 up
        // reaches y 214, both inside the window.
        knob->setGeometry(280, 400, 28, 28);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // Drag positions are widget-relative offsets from the knob's centre.
    static QPoint at(int dx, int dy) { return QPoint(14 + dx, 14 + dy); }

    QWidget host;
    TTsumami* knob = nullptr;
};

TEST_F(TsumamiDrag, ValueFollowsThePointerAndClampsWithoutMovingTheOrigin)
{
    QSignalSpy changes(knob, &TTsumami::OnChange);
    QSignalSpy moves(knob, &TTsumami::mouseMoved);

    // The press point becomes the drag's origin; from there the value is the start value plus dx
    // minus dy, clamped to 0..100.
    QTest::mousePress(knob, Qt::LeftButton, {}, at(0, 0));
    EXPECT_TRUE(knob->isDragging());
    EXPECT_EQ(knob->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(QWidget::mouseGrabber(), knob);

    // Trace from 50: (30, 10) gives 50 + 30 − 10 = 70, (0, -200) gives 250 clamped to 100, (0,
    // -49) gives 99, and (-260, -10) gives −200 clamped to 0; the origin stays at the press point
    // throughout.
    const struct {
        int dx, dy, expected;
    } steps[] = {
        {30, 10, 70},     // right counts up, down counts down
        {10, -10, 70},    // up and right count twice
        {10, 10, 50},     // down and right cancel out
        {0, -200, 100},   // clamped at the top
        {0, -190, 100},   // the origin did not move: still above 100
        {0, -50, 100},    // 150 pixels back down
        {0, -49, 99},
        {-60, 0, 0},
        {-260, -10, 0},   // far outside the knob: the drag goes on
        {5, -45, 100},
    };
    int moveCount = 0;
    for (const auto& s : steps) {
        QTest::mouseMove(knob, at(s.dx, s.dy));
        ++moveCount;
        EXPECT_EQ(knob->Position(), s.expected) << "after moving by " << s.dx << "," << s.dy;
        // Repeated clamped values still count, so the OnChange count grows by one per move.
        ASSERT_EQ(changes.count(), moveCount) << "OnChange on every move, also at the clamp";
        EXPECT_EQ(changes.last().at(0).value<TTsumami*>(), knob);
    }
    // Only a lower bound is checked for mouseMoved.
    EXPECT_GE(moves.count(), moveCount);

    QTest::mouseRelease(knob, Qt::LeftButton, {}, at(5, -45));
    EXPECT_FALSE(knob->isDragging());
    EXPECT_EQ(knob->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // After the release moves neither turn the knob nor raise OnChange.
    // Sent through the window: on a widget, a move with no button held
    // would warp the X server's pointer and arrive whenever the server
    // answers.
    const int before = changes.count();
    QTest::mouseMove(host.windowHandle(), knob->mapTo(&host, at(3, -3)));
    EXPECT_GT(moves.count(), moveCount);
    EXPECT_EQ(knob->Position(), 100);
    EXPECT_EQ(changes.count(), before);
}

TEST_F(TsumamiDrag, SecondDragStartsFromTheCurrentValue)
{
    knob->setPosition(20);
    QTest::mousePress(knob, Qt::LeftButton, {}, at(0, 0));
    QTest::mouseMove(knob, at(5, 0));
    QTest::mouseRelease(knob, Qt::LeftButton, {}, at(5, 0));
    EXPECT_EQ(knob->Position(), 25);

    // A new press sets a new origin at (-10, 3) but keeps the value 25, so moving 5 up gives 25 −
    // (−5) = 30.
    QTest::mousePress(knob, Qt::LeftButton, {}, at(-10, 3));
    QTest::mouseMove(knob, at(-10, -2));
    EXPECT_EQ(knob->Position(), 30);
    QTest::mouseRelease(knob, Qt::LeftButton, {}, at(-10, -2));
}

TEST_F(TsumamiDrag, OtherButtonsDoNotTurnTheKnob)
{
    QSignalSpy changes(knob, &TTsumami::OnChange);
    // A middle-button press neither starts a drag nor lets the following move change the value.
    QTest::mousePress(knob, Qt::MiddleButton, {}, at(0, 0));
    QTest::mouseMove(knob, at(8, -8));
    QTest::mouseRelease(knob, Qt::MiddleButton, {}, at(8, -8));
    EXPECT_FALSE(knob->isDragging());
    EXPECT_EQ(knob->Position(), 50);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(TsumamiDrag, HidingTheKnobEndsTheDrag)
{
    QTest::mousePress(knob, Qt::LeftButton, {}, at(0, 0));
    ASSERT_TRUE(knob->isDragging());
    // Hiding mid-drag must end the drag, drop the grab and bring the normal cursor back.
    knob->hide();
    EXPECT_FALSE(knob->isDragging());
    EXPECT_NE(QWidget::mouseGrabber(), knob);
    EXPECT_EQ(knob->cursor().shape(), Qt::SizeAllCursor);
}

TEST(TsumamiMenu, AnEmptyPopupmenuSilencesTheRightClick)
{
    QWidget parent;
    parent.setContextMenuPolicy(Qt::CustomContextMenu);
    auto* knob = new TTsumami(&parent);
    QSignalSpy parentMenu(&parent, &QWidget::customContextMenuRequested);
    const auto rightClick = [&] {
        // The event goes straight to the knob, so the test needs no real right click through the
        // server.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(14, 14), QPoint(14, 14));
        QApplication::sendEvent(knob, &event);
    };

    rightClick();
    EXPECT_EQ(parentMenu.count(), 1) << "without a menu the click reaches the parent";

    QMenu empty;
    knob->setPopupmenu(&empty);
    rightClick();
    EXPECT_EQ(parentMenu.count(), 1) << "an empty menu keeps the click from the parent";
}
