// The seek bar bound to a real filter graph playing a real clip: how it starts,
// how its timer follows the graph, and seeking with real mouse events.
#include "controls/dstrackbar.h"
#include "engine/filtergraph.h"
#include "renderwait.h"
#include "testmedia.h"

#include <QFile>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

using vindaro::controls::TDSTrackBar;
using vindaro::engine::TFilterGraph;
namespace engine = vindaro::engine;

namespace {

// Each test binds the bar to an idle graph before showing it; nothing is rendered until openClip
// runs.
class SeekBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.setFilterGraph(&graph);
        bar.resize(400, 24);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }

    // A 3 s clip rendered and stopped at its start; the bar enabled as after an open.
    void openClip()
    {
        graph.setActive(true);
        // The fatal assertion sits inside a helper, which is why callers wrap openClip in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_TRUE(vindaro::test::rendersFine(graph, QFile::encodeName(vindaro::test::avClip(160, 120, 3.0))));
        // The bar starts disabled, so an open has to enable it before the timer and mouse tests
        // can run.
        bar.setEnabled(true);
    }

    bool waitForState(engine::GraphState wanted)
    {
        // qWaitFor processes events between polls of the graph's state and returns false once 10 s
        // pass without a match.
        return QTest::qWaitFor([&] { return graph.state() == wanted; }, 10000);
    }

    // The x coordinate of a value's thumb centre on the groove.
    int xForValue(int value)
    {
        // The handle rectangle comes from the bar's own style, given the bar's range, so the click
        // lands where the style would draw the thumb for that value, whatever its sizes.
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Horizontal;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = value;
        option.sliderValue = value;
        const QRect handle = bar.style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, &bar);
        return handle.center().x();
    }

    TFilterGraph graph;
    TDSTrackBar bar;
};

}  // namespace

TEST_F(SeekBar, StartsDisabledEmptyAndIdle)
{
    EXPECT_FALSE(bar.isEnabled());
    EXPECT_EQ(bar.maximum(), 0);
    EXPECT_EQ(bar.position(), 0);
    EXPECT_EQ(bar.orientation(), Qt::Horizontal);
    EXPECT_EQ(bar.tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(bar.timerInterval(), 500);
    EXPECT_EQ(bar.style()->pixelMetric(QStyle::PM_SliderLength, nullptr, &bar), 16);
    EXPECT_FALSE(bar.timerRunning());
}

TEST_F(SeekBar, EveryPositionChangeRaisesOnChangeAndStaysInRange)
{
    QSignalSpy changes(&bar, &TDSTrackBar::OnChange);
    bar.setMaximum(10);
    bar.setPosition(7);
    // Trace: setMaximum(10) leaves the position at 0 with no signal, 7 gives the first OnChange,
    // 25 is clamped to 10 for the second, and shrinking to 4 gives the third.
    EXPECT_EQ(changes.count(), 1);
    bar.setPosition(25);
    EXPECT_EQ(bar.position(), 10);
    bar.setMaximum(4);   // shrinking the range pulls the position along
    EXPECT_EQ(bar.position(), 4);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.last().at(0).value<TDSTrackBar*>(), &bar);
}

TEST_F(SeekBar, TimerRunsOnlyWhileTheGraphPlaysAndTheBarIsEnabled)
{
    ASSERT_NO_FATAL_FAILURE(openClip());
    EXPECT_FALSE(bar.timerRunning());
    graph.run();
    ASSERT_TRUE(waitForState(engine::GraphState::gsPlaying));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.timerRunning(); }, 2000));

    // Enabling and disabling switch the timer at once, while graph state changes are only seen
    // after waiting.
    bar.setEnabled(false);
    EXPECT_FALSE(bar.timerRunning());
    bar.setEnabled(true);
    EXPECT_TRUE(bar.timerRunning());

    graph.pause();
    ASSERT_TRUE(waitForState(engine::GraphState::gsPaused));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.timerRunning(); }, 2000));
    graph.run();
    ASSERT_TRUE(waitForState(engine::GraphState::gsPlaying));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.timerRunning(); }, 2000));
    graph.stop();
    ASSERT_TRUE(waitForState(engine::GraphState::gsStopped));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.timerRunning(); }, 2000));
}

TEST_F(SeekBar, TicksFollowThePlayingGraphInHalfSecondSteps)
{
    ASSERT_NO_FATAL_FAILURE(openClip());
    QSignalSpy ticks(&bar, &TDSTrackBar::OnTimer);
    graph.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 3; }, 5000));
    const qint64 positionMs = ticks.last().at(0).toLongLong();
    const qint64 durationMs = ticks.last().at(1).toLongLong();
    EXPECT_NEAR(durationMs, 3000, 100);
    EXPECT_GT(positionMs, 900);
    EXPECT_EQ(bar.minimum(), 0);
    // Both are whole half seconds by integer division: a 3000 ms clip gives a maximum of 6, and a
    // position of 1200 ms gives 2.
    EXPECT_EQ(bar.maximum(), durationMs / 500);
    EXPECT_EQ(bar.position(), positionMs / 500);
}

TEST_F(SeekBar, NoTickWhileNothingIsRendered)
{
    graph.setActive(true);   // empty graph: no duration, no position
    bar.setEnabled(true);
    QSignalSpy ticks(&bar, &TDSTrackBar::OnTimer);
    // Calling followGraph directly stands in for a timer tick.
    bar.followGraph();
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_EQ(bar.maximum(), 0);
}

// A click on the groove puts the thumb under the pointer; the seek follows
// on release, to stop position x position / maximum.
TEST_F(SeekBar, ClickOnTheGrooveJumpsThereAndSeeksOnRelease)
{
    ASSERT_NO_FATAL_FAILURE(openClip());
    bar.setMaximum(int(graph.durationMs() / 500));
    // Exactly 6 holds only for a duration from 3000 up to 3499 ms.
    ASSERT_EQ(bar.maximum(), 6);
    QSignalSpy setPos(&bar, &TDSTrackBar::OnSetPos);

    const QPoint target(xForValue(4), bar.height() / 2);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_EQ(bar.position(), 4);
    EXPECT_EQ(setPos.count(), 0);   // nothing seeks before the release
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_EQ(setPos.count(), 1);
    // With no stop position the duration is used; for 3000 ms the target is 3000 × 4 / 6 = 2000
    // ms, accepted within 150 ms.
    const qint64 stop = graph.stopPositionMs().value_or(graph.durationMs());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return qAbs(graph.currentPositionMs().value_or(-1) - stop * 4 / 6) < 150; }, 3000))
        << graph.currentPositionMs().value_or(-1);
}

TEST_F(SeekBar, DraggingHoldsOffTheTimerUntilRelease)
{
    ASSERT_NO_FATAL_FAILURE(openClip());
    bar.setMaximum(6);
    QSignalSpy ticks(&bar, &TDSTrackBar::OnTimer);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(xForValue(2), 12));
    QTest::mouseMove(&bar, QPoint(xForValue(5), 12));
    // While the button is held, a tick raises no OnTimer and leaves the dragged position 5 in
    // place.
    bar.followGraph();
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_EQ(bar.position(), 5);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(xForValue(5), 12));
    // The release seeks; once the graph answers again the ticks resume.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Ticking inside the poll lets the ticks resume without waiting for the bar's timer.
            bar.followGraph();
            return ticks.count() >= 1;
        },
        3000));
}

TEST_F(SeekBar, ReleaseWithAnEmptyRangeSeeksToTheStart)
{
    // openClip leaves the maximum at 0, so any click on the groove falls in an empty range; the
    // seek to 1500 ms gives the graph a position away from the start to come back from.
    ASSERT_NO_FATAL_FAILURE(openClip());
    graph.seekMs(1500);
    QSignalSpy setPos(&bar, &TDSTrackBar::OnSetPos);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 12));
    EXPECT_EQ(setPos.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return graph.currentPositionMs().value_or(-1) < 100; }, 3000));
}

TEST_F(SeekBar, ReleaseWithoutAGraphDoesNothing)
{
    // A bar never given a graph: neither the release nor followGraph may raise OnSetPos.
    TDSTrackBar lone;
    lone.setEnabled(true);
    lone.resize(200, 24);
    QSignalSpy setPos(&lone, &TDSTrackBar::OnSetPos);
    QTest::mouseClick(&lone, Qt::LeftButton, Qt::NoModifier, QPoint(100, 12));
    lone.followGraph();
    EXPECT_EQ(setPos.count(), 0);
}
