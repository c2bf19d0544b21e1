// Transport commands on a real main window with the real engine and real
// clips: play and pause, stop and rewind, repeat and the end of a clip, rate
// and volume reaching the pipeline, the seek bar and knobs under the mouse,
// closing, and the faults a user can run into.
#include "transportfixture.h"
#include "controls/tsumami.h"
#include "testwait.h"

#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <functional>

using namespace vindaro;
using test::avClip;

namespace {

// Adds to the shared window fixture only a way to find where a given value sits on the seek bar,
// so the seek tests can click exactly there.
class Transport : public test::PlayerWindow {
protected:
    // The point on the seek bar where a value's thumb sits.
    QPoint seekBarPoint(int value)
    {
        // The style option copies the seek bar's own range and state, so the style places the
        // handle as it would on the real widget.
        QStyleOptionSlider option;
        option.initFrom(&seekBar());
        option.orientation = Qt::Horizontal;
        option.minimum = seekBar().minimum();
        option.maximum = seekBar().maximum();
        // Setting both the drawn position and the value to `value` keeps the option consistent
        // whichever one the style reads.
        option.sliderPosition = option.sliderValue = value;
        // The centre of the handle rectangle for `value` is where a press must land for the bar to
        // end up at `value`; the seek tests check exactly that position after the click.
        const QRect handle = seekBar().style()->subControlRect(
            QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &seekBar());
        return handle.center();
    }
};

TEST_F(Transport, PlayTogglesBetweenPlayingAndPausedAndResumesInPlace)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 3.0)));
    // Waiting until more than 300 ms have played gives the pause a position clearly away from zero
    // to hold.
    ASSERT_TRUE(QTest::qWaitFor([&] { return positionMs() > 300; }, 5000)) << positionMs();
    form->ActionPlay1Execute();
    ASSERT_TRUE(waitForState(engine::GraphState::gsPaused));
    const qint64 pausedAt = positionMs();
    EXPECT_GT(pausedAt, 200);
    QTest::qWait(300);   // a window in which a paused clip must not move
    // Over the 300 ms wait, a paused clip may drift by no more than 40 ms.
    EXPECT_NEAR(positionMs(), pausedAt, 40);

    form->ActionPlay1Execute();
    ASSERT_TRUE(waitForState(engine::GraphState::gsPlaying));
    // Resuming must continue from the paused point, so the position has to pass pausedAt + 100
    // rather than restart from zero.
    EXPECT_TRUE(QTest::qWaitFor([&] { return positionMs() > pausedAt + 100; }, 3000));
}

TEST_F(Transport, FirstStopPausesSecondStopRewindsAndStops)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 3.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return positionMs() > 500; }, 5000)) << positionMs();
    form->ActionStop1Execute();
    ASSERT_TRUE(waitForState(engine::GraphState::gsPaused));
    // The first stop only pauses, so the position reached (above 500 ms) is kept, with 100 ms of
    // slack.
    EXPECT_GT(positionMs(), 400);

    form->ActionStop1Execute();
    ASSERT_TRUE(waitForState(engine::GraphState::gsStopped));
    EXPECT_TRUE(QTest::qWaitFor([&] { return positionMs() == 0; }, 3000)) << positionMs();
    EXPECT_EQ(seekBar().position(), 0);
    // The status text shows the rewound time against the 3-second clip's length.
    EXPECT_TRUE(ui(form).DigiLabel1->text().startsWith(QStringLiteral("0:00:00 / 0:00:03")))
        << ui(form).DigiLabel1->text().toStdString();

    form->ActionPlay1Execute();   // play starts again from the stopped state
    EXPECT_TRUE(waitForState(engine::GraphState::gsPlaying));
}

TEST_F(Transport, EndOfClipWithRepeatPlaysAgainWithoutStopping)
{
    // Repeat is switched on before the clip opens, so the first end of the clip already sees it.
    form->SpeedButtonLoop1Click();
    ASSERT_TRUE(ui(form).ActionLoop1->isChecked());
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 1.0)));
    // Both spies are made after the clip plays, so they record only what happens around the end of
    // the clip.
    QSignalSpy ends(&graph(), &engine::TFilterGraph::OnGraphComplete);
    QSignalSpy states(&graph(), &engine::TFilterGraph::stateChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.count() >= 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return positionMs() > 200; }, 3000))
        << "playback did not go on from the start";
    EXPECT_EQ(graph().state(), engine::GraphState::gsPlaying);
    // Every state change recorded across the end must be to playing; any detour through paused or
    // stopped fails here.
    for (const QList<QVariant>& change : states)
        EXPECT_EQ(change.at(0).value<engine::GraphState>(), engine::GraphState::gsPlaying) << "the clip stopped on its way round";
    // A second end of clip shows the repeat is not a one-off.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends.count() >= 2; }, 5000)) << "no second round";
}

TEST_F(Transport, EndOfClipWithoutRepeatEndsStoppedAtTheStart)
{
    // Each test starts from empty settings, so repeat is off here.
    ASSERT_FALSE(ui(form).ActionLoop1->isChecked());
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 1.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar().maximum() > 0; }, 5000)) << "the seek bar follows the clip";
    ASSERT_TRUE(waitForState(engine::GraphState::gsStopped, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return positionMs() == 0; }, 3000)) << positionMs();
    EXPECT_EQ(seekBar().position(), 0);
    // The clip is back at its start: what the end handed on has run, and the
    // queues' next round finds nothing to open.
    ASSERT_TRUE(test::deliverPosted());
    ASSERT_TRUE(test::waitNextTimeout(ui(form).OpenTimer1));
    EXPECT_EQ(graph().state(), engine::GraphState::gsStopped) << "something started it again";
}

// The repeat button and menu item each flip the option once, and all three
// show the same state afterwards.
TEST_F(Transport, RepeatIsMirroredToTheButtonAndTheMenu)
{
    // The button and the menu item are used in turn, twice each, so every pairing of a change from
    // one followed by the other is covered.
    const std::function<void()> clicks[] = {
        [&] { QTest::mouseClick(ui(form).SpeedButtonLoop1, Qt::LeftButton); },
        [&] { ui(form).MenuLoop1->trigger(); },
        [&] { QTest::mouseClick(ui(form).SpeedButtonLoop1, Qt::LeftButton); },
        [&] { ui(form).MenuLoop1->trigger(); },
    };
    // The starting state is read rather than assumed, and `expected` flips before each click.
    bool expected = ui(form).ActionLoop1->isChecked();
    for (const auto& click : clicks) {
        expected = !expected;
        click();
        EXPECT_EQ(ui(form).ActionLoop1->isChecked(), expected);
        EXPECT_EQ(ui(form).SpeedButtonLoop1->isChecked(), expected);
        EXPECT_EQ(ui(form).MenuLoop1->isChecked(), expected);
    }
}

TEST_F(Transport, RateKnobValuesReachThePipeline)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 3.0)));
    const struct {
        int knob;
        double rate;
    } table[] = {{0, 0.0004}, {1, 0.0004}, {10, 0.04}, {25, 0.25}, {75, 2.25}, {100, 4.0}, {50, 1.0}};
    for (const auto& row : table) {
        ui(form).TsumamiRate1->setPosition(row.knob);
        form->TsumamiRate1Change();
        EXPECT_DOUBLE_EQ(graph().rate(), row.rate) << "knob " << row.knob;
    }
}

TEST_F(Transport, RateChosenWhileStoppedHoldsWhenPlayStarts)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 3.0)));
    form->ActionStop1Execute();
    // Two stops: the first pauses, the second rewinds and stops.
    form->ActionStop1Execute();
    ASSERT_TRUE(waitForState(engine::GraphState::gsStopped));
    ui(form).TsumamiRate1->setPosition(75);
    form->TsumamiRate1Change();
    EXPECT_DOUBLE_EQ(graph().rate(), 2.25);
    form->ActionPlay1Execute();
    ASSERT_TRUE(waitForState(engine::GraphState::gsPlaying));
    // The rate chosen while stopped must still hold after play starts.
    EXPECT_DOUBLE_EQ(graph().rate(), 2.25);
    ASSERT_TRUE(QTest::qWaitFor([&] { return positionMs() >= 200; }, 5000)) << "the clip flows";
    // 700/500 is 1.4, above normal speed 1.0 and below the chosen 2.25, so the check only asks
    // that the clip visibly runs fast.
    EXPECT_GT(test::speedOver([&] { return positionMs(); }, 1500), 700.0 / 500)
        << "the clip does not run faster than normal";
}

TEST_F(Transport, VolumeKnobValuesReachThePipeline)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 3.0)));
    const struct {
        int knob;
        int volume;
    } table[] = {{0, 0}, {1, 5100}, {50, 8750}, {99, 10000}, {100, 10000}, {30, 7550}};
    for (const auto& row : table) {
        ui(form).TsumamiVol1->setPosition(row.knob);
        form->ApplyVolume();
        EXPECT_EQ(graph().volume(), row.volume) << "knob " << row.knob;
    }
}

TEST_F(Transport, VolumeWithoutASoundStreamIsHarmless)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(test::videoOnlyClip(160, 120, 2.0)));
    ui(form).TsumamiVol1->setPosition(40);
    // Both the change handler and ApplyVolume run on a clip with no sound stream. The clip must
    // keep playing and the reported volume must stay non-negative.
    form->TsumamiVol1Change();
    ui(form).TsumamiVol1->setPosition(0);
    form->ApplyVolume();
    EXPECT_EQ(graph().state(), engine::GraphState::gsPlaying);
    EXPECT_GE(graph().volume(), 0);
}

TEST_F(Transport, KnobsTurnedWithTheMouseDriveRateAndVolume)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 3.0)));
    ui(form).TsumamiRate1->setPosition(50);
    // Dragging 25 pixels right from 50 gives 75, so the knob moves one step per pixel here. The
    // rate matches the table's 2.25 for knob 75.
    dragKnob(ui(form).TsumamiRate1, 25);
    EXPECT_EQ(ui(form).TsumamiRate1->Position(), 75);
    EXPECT_DOUBLE_EQ(graph().rate(), 2.25);

    // While the volume knob turns, its hint shows at once.
    controls::TTsumami* volume = ui(form).TsumamiVol1;
    volume->setPosition(60);
    const QPoint start(volume->width() / 2, volume->height() / 2);
    QTest::mousePress(volume, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(volume, start + QPoint(-10, 0));
    // The hint must be up during the drag, before the release.
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Volume"));
    QTest::mouseRelease(volume, Qt::LeftButton, Qt::NoModifier, start + QPoint(-10, 0));
    // Ten pixels left from 60 gives 50, and the volume matches the table's 8750 for knob 50.
    EXPECT_EQ(volume->Position(), 50);
    EXPECT_EQ(graph().volume(), 8750);
}

// The seek is made on release; the volume is sent again after it.
TEST_F(Transport, SeekBarClickSeeksThereAndSendsTheVolumeAgain)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 3.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar().maximum() > 0; }, 3000));
    form->ActionPlay1Execute();
    // Pausing first keeps the position from moving past the target before it is checked.
    ASSERT_TRUE(waitForState(engine::GraphState::gsPaused));
    const int maximum = seekBar().maximum();
    const int target = maximum * 2 / 3;
    ui(form).TsumamiVol1->setPosition(50);
    // The graph volume now differs from what knob 50 gives, so only a volume sent again by the
    // seek can bring it back to 8750.
    graph().setVolume(1234);   // something else set the volume meanwhile

    const QPoint at = seekBarPoint(target);
    QTest::mousePress(&seekBar(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&seekBar(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(seekBar().position(), target);
    // The bar's range maps onto the stop position, or the duration if there is none. On the
    // 3-second clip, target = max × 2/3 comes out near 2000 ms, checked to within 150 ms.
    const qint64 expected = graph().stopPositionMs().value_or(graph().durationMs()) * target / maximum;
    EXPECT_TRUE(QTest::qWaitFor([&] { return qAbs(positionMs() - expected) < 150; }, 3000))
        << positionMs() << " wanted " << expected;
    EXPECT_EQ(graph().volume(), 8750);
}

// While paused nothing else refreshes the status text, so the seek itself does.
TEST_F(Transport, SeekWhilePausedShowsTheNewTime)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 6.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar().maximum() > 0; }, 3000));
    form->ActionPlay1Execute();
    ASSERT_TRUE(waitForState(engine::GraphState::gsPaused));
    // On a 6-second clip, 5/6 of the range is 5 seconds, hence "0:00:05".
    const QPoint at = seekBarPoint(seekBar().maximum() * 5 / 6);   // 5 s of 6
    QTest::mousePress(&seekBar(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&seekBar(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(ui(form).DigiLabel1->text().startsWith(QStringLiteral("0:00:05 / 0:00:06")))
        << ui(form).DigiLabel1->text().toStdString();
}

TEST_F(Transport, SeekingToTheEndFinishesTheClipCleanly)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 2.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar().maximum() > 0; }, 3000));
    // The last pixel of the bar, not a handle position, so the press lands at the very end of the
    // range.
    const QPoint end(seekBar().width() - 1, seekBar().height() / 2);
    QTest::mousePress(&seekBar(), Qt::LeftButton, Qt::NoModifier, end);
    QTest::mouseRelease(&seekBar(), Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_EQ(seekBar().position(), seekBar().maximum());
    EXPECT_TRUE(waitForState(engine::GraphState::gsStopped, 5000)) << "the end of the clip was not handled";
    // Once the end is handled, the bar is rewound to 0 as well.
    EXPECT_EQ(seekBar().position(), 0);

    // A seek 5 seconds past the duration, followed by play, must also end in the stopped state
    // instead of hanging.
    graph().seekMs(graph().durationMs() + 5000);   // beyond the end, from code
    form->ActionPlay1Execute();
    EXPECT_TRUE(QTest::qWaitFor([&] { return graph().state() == engine::GraphState::gsStopped; }, 5000));
}

TEST_F(Transport, RapidPlayAndStopLeaveAConsistentState)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 3.0)));
    for (int i = 0; i < 50; ++i) {
        form->ActionPlay1Execute();
        form->ActionStop1Execute();
        // Events are processed only on rounds 0, 10, 20, 30 and 40, so most commands pile up
        // before the engine reacts to them.
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    QTest::qWait(300);   // a window for a late start that must not come
    const auto settled = graph().state();
    // After an odd number of neither command, the last one sent was a stop, so only paused or
    // stopped is acceptable.
    EXPECT_TRUE(settled == engine::GraphState::gsPaused || settled == engine::GraphState::gsStopped) << int(settled);
    form->ActionStop1Execute();
    form->ActionStop1Execute();
    ASSERT_TRUE(waitForState(engine::GraphState::gsStopped));
    EXPECT_TRUE(QTest::qWaitFor([&] { return positionMs() == 0; }, 3000)) << positionMs();
    form->ActionPlay1Execute();
    EXPECT_TRUE(waitForState(engine::GraphState::gsPlaying));
    EXPECT_TRUE(QTest::qWaitFor([&] { return positionMs() > 300; }, 3000));
}

TEST_F(Transport, PlayAfterAFailedRenderStartsNothing)
{
    // A text file with a video file's extension: the open completes but rendering fails.
    form->OpenFile(QFile::encodeName(test::textFileNamedMp4()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().Connecting; }, 10000));
    // The graph is active even though rendering failed, which is the state in which play is sent.
    ASSERT_TRUE(graph().active());
    form->ActionPlay1Execute();
    form->ActionStop1Execute();
    form->ActionStop1Execute();
    ASSERT_TRUE(test::deliverPosted());   // what the commands handed on has run
    EXPECT_NE(graph().state(), engine::GraphState::gsPlaying);
    // The failed clip leaves the seek bar without a range.
    EXPECT_EQ(seekBar().maximum(), 0);
}

TEST_F(Transport, PlayWithNothingOpenLooksForADvdAndOpensNoFile)
{
    form->ActionPlay1Execute();
    form->ActionStop1Execute();
    // With nothing open, play and stop must not leave a current file or enable the seek bar.
    EXPECT_TRUE(state().CurrentFile.isEmpty());
    EXPECT_FALSE(seekBar().isEnabled());
}

TEST_F(Transport, CloseMediaReturnsToNothingOpenAndRepeatsSafely)
{
    // Closing before anything was ever opened must not fail or leave state behind for the open
    // that follows.
    form->CloseMedia();   // on a player that never opened anything
    ASSERT_NO_FATAL_FAILURE(openPlaying(avClip(160, 120, 3.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar().maximum() > 0; }, 3000));
    // A non-zero width is set by hand so that the close is seen to reset it.
    state().VideoWidth = 160;
    // The second round closes an already closed player and must find everything the same.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        form->CloseMedia();
        EXPECT_FALSE(graph().active());
        EXPECT_EQ(graph().mode(), engine::GraphMode::gmNormal);
        EXPECT_TRUE(state().CurrentFile.isEmpty());
        EXPECT_FALSE(state().Connecting);
        EXPECT_EQ(state().VideoWidth, 0);
        EXPECT_EQ(state().VideoHeight, 0);
        EXPECT_FALSE(seekBar().isEnabled());
        EXPECT_EQ(seekBar().maximum(), 0);
        EXPECT_EQ(seekBar().position(), 0);
        EXPECT_FALSE(seekBar().timerRunning());
        EXPECT_TRUE(ui(form).DigiLabel1->text().isEmpty());
        EXPECT_FALSE(ui(form).ActionInfo1->isEnabled());
        EXPECT_TRUE(ui(form).TsumamiVol1->isVisible());
    }
}

TEST_F(Transport, RealMediaCommandsGoToTheComponent)
{
    test::RecordingRealAudio real;
    ui(form).real().adopt(&real);
    seekBar().setEnabled(true);

    form->ActionPlay1Execute();
    form->ActionStop1Execute();
    // From here CanPause reports false, and the expected list has "Stop" for this second stop
    // after the first one's "Pause".
    real.canPause = false;
    form->ActionStop1Execute();
    form->SpeedButtonLoop1Click();
    seekBar().setMaximum(90);   // whole seconds on this path
    seekBar().setPosition(12);
    ui(form).TsumamiRate1->setPosition(80);
    form->TsumamiRate1Change();
    // The seek to 12 whole seconds arrives as milliseconds, 12 × 1000 = 12000.
    EXPECT_EQ(real.calls, (QStringList{"Play", "Pause", "Stop", "SetLoop 1", "Pause",
                                       "SetPosition 12000"}));
    EXPECT_FALSE(graph().active()) << "the rate knob started a graph";

    form->CloseMedia();
    EXPECT_FALSE(realState().RealActive);
    // Closing also drops the window's pointer to the component.
    EXPECT_EQ(ui(form).RealAudio1, nullptr);
    EXPECT_EQ(seekBar().maximum(), 0);
}

// On the DVD path a seek-bar move only marks the jump for the next time event.
TEST_F(Transport, DvdSeekBarMovesWaitForTheNavigator)
{
    // DVD mode and an active graph are set directly, with no disc behind them.
    graph().setMode(engine::GraphMode::gmDVD);
    graph().setActive(true);
    ASSERT_TRUE(ui(form).DvdPathOpen());
    // A 5400-second title is 1:30:00, and position 754 is 12 min 34 s, hence "0:12:34 / 1:30:00".
    dvdState().DvdTitleLength = 5400;
    seekBar().setEnabled(true);
    seekBar().setMaximum(5400);
    seekBar().setPosition(754);
    EXPECT_EQ(dvdState().DvdPosition, 754);
    // Only the position and the pending flag change here; the jump itself waits.
    EXPECT_TRUE(dvdState().DvdSeekPending);
    EXPECT_TRUE(ui(form).DigiLabel1->text().startsWith(QStringLiteral("0:12:34 / 1:30:00 \r\n")));

    // Closing must clear the DVD path, the mode and every DVD field set above.
    form->CloseMedia();
    EXPECT_FALSE(ui(form).DvdPathOpen());
    EXPECT_EQ(graph().mode(), engine::GraphMode::gmNormal);
    EXPECT_EQ(dvdState().DvdPosition, 0);
    EXPECT_EQ(dvdState().DvdTitleLength, 0);
    EXPECT_FALSE(dvdState().DvdSeekPending);
}

// A live stream over HTTP: an endless AAC body with no length, so the engine
// can tell no duration. Nothing may hang, and the seek bar stays empty.
TEST_F(Transport, AStreamOfUnknownLengthPlaysWithAnEmptySeekBar)
{
    // One second of AAC is read whole and sent over and over as the body of the stream.
    QFile source(test::audioOnlyClip(1.0, QStringLiteral("aac")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray loop = source.readAll();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> clients;
    // Each new connection is answered at once with a header that gives no length, so the body has
    // no known end.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            clients.append(client);
            client->write("HTTP/1.0 200 OK\r\nContent-Type: audio/aac\r\n\r\n");
        }
    });
    QTimer feed;
    // Every 50 ms, each connected client gets another copy while fewer than 64 KiB are still
    // queued for it. The stream stays endless without the send buffer growing unbounded.
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (QTcpSocket* client : clients)
            if (client->state() == QAbstractSocket::ConnectedState && client->bytesToWrite() < 65536)
                client->write(loop);
    });
    feed.start(50);

    form->OpenURL("http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/live.aac");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().Connecting; }, 10000));
    EXPECT_TRUE(graph().active());
    // With no length in the header or the data, the duration reads 0.
    EXPECT_EQ(graph().durationMs(), 0);
    EXPECT_TRUE(waitForState(engine::GraphState::gsPlaying)) << "the open starts a stream without a length too";
    // A second of the stream has played: a length, had the stream one, would
    // be known by now.
    EXPECT_TRUE(QTest::qWaitFor([&] { return positionMs() >= 1000; }, 10000)) << positionMs();
    // The bar is made to follow the graph by hand so its range is checked right after a refresh.
    seekBar().followGraph();
    EXPECT_EQ(seekBar().maximum(), 0);
    // The name's second line is everything after the last ':' (here the port's).
    const QString shown = QStringLiteral(" / 0:00:00\r\n%1/live.aac\r\n").arg(server.serverPort());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui(form).DigiLabel1->text().contains(shown); }, 5000))
        << ui(form).DigiLabel1->text().toStdString();
    // Closing must also leave the live stream inactive.
    form->CloseMedia();
    EXPECT_FALSE(graph().active());
}

}  // namespace
