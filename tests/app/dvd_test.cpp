// DVD playback in the real window on a DVD-Video folder made at test time:
// opening and its failures, the menu by the real pointer, the DVD commands,
// the status text, the seek bar in seconds, the rate knob, a volume that
// goes away, and a long run of random commands.
#include "dvd/dvdmapping.h"
#include "engine/dvdnavigator.h"
#include "engine/graphinspector.h"
#include "engine/gstruntime.h"
#include "engine/videowindow.h"
#include "testwait.h"
#include "transportfixture.h"

#include <QDir>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>

#include <optional>

namespace {

using namespace vindaro;
using engine::GraphMode;
using engine::GraphState;
using test::dvdVolume;

// Centres of the menu's buttons in the stored 720x576 frame.
const QPoint kButtonTitle1(200, 140);
const QPoint kButtonTitle2(200, 290);
const QPoint kButtonChapter3(200, 440);

class Dvd : public test::PlayerWindow {
protected:
    engine::TDvdNavigator* nav() { return ui(form).DvdControl(); }

    // The menu shows and its buttons answer, which they do a moment after
    // the navigator reports the menu (its answers run ahead of the picture).
    bool waitOpenOnMenu(int ms = 15000)
    {
        return QTest::qWaitFor([&] { return nav() && nav()->currentTitle() == 0 && nav()->inMenu()
                                            && dvdState().DvdTitle == 0 && ui(form).VideoWindow->hasVideo()
                                            && !nav()->frameSize().isEmpty() && nav()->menuButtonsAnswer(); }, ms);
    }

    bool waitTitle(int title, int chapter, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return dvdState().DvdTitle == title && dvdState().DvdChapter == chapter; }, ms);
    }

    // Where a point of the stored frame shows on the video widget, as the
    // picture is painted now.
    QPoint onVideo(QPoint framePoint)
    {
        engine::TVideoWindow* video = ui(form).VideoWindow;
        const QRectF picture = engine::TVideoWindow::letterBox(
            QSizeF(video->shownFrameSize()) / video->devicePixelRatioF(), video->rect());
        const QSize frame = nav()->frameSize();
        return QPoint(int(picture.left() + (framePoint.x() + 0.5) * picture.width() / frame.width()),
                      int(picture.top() + (framePoint.y() + 0.5) * picture.height() / frame.height()));
    }

    void clickButton(QPoint framePoint)
    {
        QTest::mouseMove(ui(form).VideoWindow, onVideo(framePoint));
        QTest::mouseClick(ui(form).VideoWindow, Qt::LeftButton, Qt::NoModifier, onVideo(framePoint));
    }

    // The colour shown at a point of the stored frame.
    QColor shownAt(QPoint framePoint)
    {
        return ui(form).VideoWindow->grab().toImage().pixelColor(onVideo(framePoint));
    }

    void expectIdle()
    {
        EXPECT_FALSE(graph().active());
        EXPECT_EQ(graph().mode(), GraphMode::gmNormal);
        EXPECT_EQ(nav(), nullptr);
        EXPECT_TRUE(state().CurrentFile.isEmpty());
        EXPECT_FALSE(state().Connecting);
        EXPECT_EQ(dvdState().DvdPosition, 0);
        EXPECT_EQ(dvdState().DvdTitleLength, 0);
        EXPECT_EQ(dvdState().DvdTitle, 0);
        EXPECT_EQ(dvdState().DvdChapter, 0);
        EXPECT_EQ(dvdState().DvdChapterCount, 0);
        EXPECT_FALSE(dvdState().DvdSeekPending);
        EXPECT_FALSE(seekBar().isEnabled());
        EXPECT_TRUE(ui(form).DigiLabel1->text().isEmpty()) << ui(form).DigiLabel1->text().toStdString();
    }

    // The whole window shows the idle state: no graph, no name, no
    // navigator, an empty status text and no seek bar.
    bool waitIdle(int ms = 10000)
    {
        return QTest::qWaitFor([&] { return !graph().active() && state().CurrentFile.isEmpty() && nav() == nullptr
                                            && ui(form).DigiLabel1->text().isEmpty() && !seekBar().isEnabled(); },
                               ms);
    }
};

TEST_F(Dvd, OpensByIfoByFolderAndFindsNoDriveSilently)
{
    const QByteArray ifo = QFile::encodeName(dvdVolume() + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"));
    form->OpenFile(ifo);
    ASSERT_TRUE(waitOpenOnMenu());
    EXPECT_EQ(state().CurrentFile, ifo) << "the name is kept as given";
    EXPECT_TRUE(state().HistoryList.contains(ifo));
    EXPECT_TRUE(waitForState(GraphState::gsPlaying));
    EXPECT_FALSE(state().Connecting);

    const QByteArray folder = QFile::encodeName(dvdVolume());
    form->OpenDVD(folder);
    ASSERT_TRUE(waitOpenOnMenu());
    EXPECT_EQ(state().CurrentFile, folder);
    EXPECT_FALSE(state().HistoryList.contains(folder)) << "a folder is no file for the history";

    // No drive here: the play command with nothing open and the DVD open
    // command both end in the idle state, without a message.
    form->CloseMedia();
    for (QAction* command : {ui(form).ActionPlay1, ui(form).ActionDVDPlay1}) {
        SCOPED_TRACE(command->objectName().toStdString());
        command->trigger();
        EXPECT_EQ(graph().mode(), GraphMode::gmDVD) << "the DVD path was taken";
        ASSERT_TRUE(waitIdle());
        expectIdle();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(Dvd, MenuHighlightFollowsThePointerAndAClickPlays)
{
    form->OpenDVD(QFile::encodeName(dvdVolume()));
    ASSERT_TRUE(waitOpenOnMenu());
    EXPECT_FALSE(seekBar().isEnabled()) << "a menu has no length";
    EXPECT_EQ(dvdState().DvdTitleLength, 0);

    // The highlight (yellow outline) moves to the button under the pointer.
    const QPoint edge2(103, 290), edge1(103, 140);
    const auto yellow = [](QColor c) { return c.red() > 150 && c.green() > 150 && c.blue() < 110; };
    QTest::mouseMove(ui(form).VideoWindow, onVideo(kButtonTitle2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return yellow(shownAt(edge2)) && !yellow(shownAt(edge1)); }, 5000))
        << "button 2 shows " << shownAt(edge2).name().toStdString() << ", button 1 "
        << shownAt(edge1).name().toStdString();

    clickButton(kButtonChapter3);
    ASSERT_TRUE(waitTitle(1, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar().isEnabled(); }, 3000));
    EXPECT_EQ(seekBar().maximum(), 12) << "never the menu's length";
    EXPECT_EQ(dvdState().DvdTitleLength, 12);
    EXPECT_EQ(dvdState().DvdChapterCount, 4);

    // The root menu command goes back; a right click activates nothing. The
    // left click after it reaches the navigator after it, and finds the menu
    // still there: its title is the first to start.
    ui(form).ActionDVDMenu1->trigger();
    ASSERT_TRUE(waitOpenOnMenu(5000));   // its buttons answer: the right click could activate one
    QSignalSpy titles(&graph(), &engine::TFilterGraph::OnDVDTitleChange);
    QTest::mouseClick(ui(form).VideoWindow, Qt::RightButton, Qt::NoModifier, onVideo(kButtonTitle1));
    EXPECT_EQ(dvdState().DvdTitle, 0);
    clickButton(kButtonTitle2);
    ASSERT_TRUE(waitTitle(2, 1)) << "the menu no longer answered";
    for (const QList<QVariant>& title : titles)
        EXPECT_NE(title.at(0).toInt(), 1) << "the right click started title 1";
}

// A still menu delivers no new frame after a resize: the pointer still finds
// its buttons on the picture as it is painted at the new size.
TEST_F(Dvd, MenuAnswersThePointerAfterAResize)
{
    form->OpenDVD(QFile::encodeName(dvdVolume()));
    ASSERT_TRUE(waitOpenOnMenu());
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav()->menuButtonsAnswer(); }, 5000));

    engine::TVideoWindow* video = ui(form).VideoWindow;
    const QSize before = video->size();
    form->resize(form->width() + 412, form->height() + 209);
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->width() > before.width() + 200
                                             && video->height() > before.height() + 100; }, 5000))
        << video->width() << "x" << video->height();

    clickButton(kButtonChapter3);
    EXPECT_TRUE(waitTitle(1, 3));
}

TEST_F(Dvd, ChapterCommandsAndTheStatusText)
{
    form->OpenDVD(QFile::encodeName(dvdVolume()));
    ASSERT_TRUE(waitOpenOnMenu());
    clickButton(kButtonTitle1);
    ASSERT_TRUE(waitTitle(1, 1));
    ui(form).ActionDVDNext1->trigger();
    ASSERT_TRUE(waitTitle(1, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dvdState().DvdPosition >= 3; }, 3000));
    const QStringList lines = ui(form).DigiLabel1->text().split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2) << ui(form).DigiLabel1->text().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^0:00:0[3-9] / 0:00:12 ?$")).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("2/4"));
    ui(form).ActionDVDPrev1->trigger();
    ASSERT_TRUE(waitTitle(1, 1));
}

// Alt, then Left while Alt is held, scans backwards; Alt+Right plays
// forwards again at the knob's speed.
TEST_F(Dvd, AltArrowKeysScan)
{
    form->OpenDVD(QFile::encodeName(dvdVolume()));
    ASSERT_TRUE(waitOpenOnMenu());
    clickButton(kButtonChapter3);
    ASSERT_TRUE(waitTitle(1, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dvdState().DvdTitleLength == 12; }, 3000));
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();   // keys go to the window itself
    // Plain key events: QTest would press the modifier keys again itself.
    const auto press = [&](int key, Qt::KeyboardModifiers held) {
        QKeyEvent event(QEvent::KeyPress, key, held);
        QApplication::sendEvent(form.get(), &event);
    };
    press(Qt::Key_Alt, Qt::AltModifier);
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(nav()->scanningBackwards());
    press(Qt::Key_Right, Qt::AltModifier);
    EXPECT_FALSE(nav()->scanningBackwards());
    press(Qt::Key_Left, Qt::NoModifier);   // clears the latch
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_FALSE(nav()->scanningBackwards()) << "Alt must go down again first";
}

// Two moves of the bar before a time event: the navigator holds the
// picture, and only the last place is sought, once.
TEST_F(Dvd, SeekBarMovesAreSoughtAtTheNextTimeEvent)
{
    form->OpenDVD(QFile::encodeName(dvdVolume()));
    ASSERT_TRUE(waitOpenOnMenu());
    clickButton(kButtonTitle1);
    ASSERT_TRUE(waitTitle(1, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar().isEnabled() && seekBar().maximum() == 12; }, 3000));
    EXPECT_FALSE(seekBar().timerRunning()) << "the DVD time event moves the bar, not its own timer";

    QSignalSpy times(&graph(), &engine::TFilterGraph::OnDVDCurrentHMSFTime);
    seekBar().setValue(10);
    seekBar().setValue(7);
    EXPECT_TRUE(dvdState().DvdSeekPending);
    EXPECT_EQ(dvdState().DvdPosition, 7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dvdState().DvdSeekPending; }, 3000));
    EXPECT_EQ(times.count(), 1) << "the seek took the first time event";
    EXPECT_EQ(dvdState().DvdPosition, 7) << "kept until the following time event";
    ASSERT_TRUE(waitTitle(1, 3)) << "7 s lies in chapter 3";
    ASSERT_TRUE(QTest::qWaitFor([&] { return times.count() >= 3; }, 3000));
    EXPECT_GE(dvdState().DvdPosition, 6);
    EXPECT_LE(dvdState().DvdPosition, 9);
    EXPECT_EQ(seekBar().value(), dvdState().DvdPosition);
    EXPECT_TRUE(waitForState(GraphState::gsPlaying));
}

TEST_F(Dvd, RateKnobSetsTheSpeedAndItSurvivesTitleChanges)
{
    form->OpenDVD(QFile::encodeName(dvdVolume()));
    ASSERT_TRUE(waitOpenOnMenu());
    ui(form).TsumamiRate1->setPosition(71);   // 71 * 71 / 2500: about 2.0; no change event
    clickButton(kButtonTitle1);
    ASSERT_TRUE(waitTitle(1, 1));
    // The speed goes to the title once its picture flows and its length is
    // known, which the seek bar shows; then three seconds of the title are
    // timed against the wall clock once it flows again after that seek.
    const auto position = [&] { return graph().currentPositionMs().value_or(0); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return dvdState().DvdTitleLength > 0; }, 10000));
    const qint64 settledAt = position();
    ASSERT_TRUE(QTest::qWaitFor([&] { return position() >= settledAt + 300; }, 10000));
    const double fast = test::speedOver(position, 3000);
    EXPECT_GT(fast, 2300.0 / 1500) << "the new title plays at the knob's speed";

    ui(form).TsumamiRate1->setPosition(50);
    form->TsumamiRate1Change();   // its seek is through when this returns
    const qint64 changedAt = position();
    ASSERT_TRUE(QTest::qWaitFor([&] { return position() >= changedAt + 300; }, 10000));
    const double normal = test::speedOver(position, 1500);
    EXPECT_GT(normal, 1000.0 / 1500);
    EXPECT_LT(normal, 2000.0 / 1500);
    EXPECT_DOUBLE_EQ(dvd::speedForKnob(0), 0.0004);
    EXPECT_DOUBLE_EQ(dvd::speedForKnob(50), 1.0);
    EXPECT_DOUBLE_EQ(dvd::speedForKnob(100), 4.0);
}

// The time stamp in milliseconds of the newest sound buffer played by the
// sink that keeps time in place of a sound device; -1 before it plays one.
// The sink's message of each buffer is switched on at the first call.
qint64 lastSoundPlayedMs(engine::TFilterGraph& graph)
{
    bool inClockOnlyOutput = false;
    for (const engine::ElementHandle& element : graph.inspector().elements()) {
        inClockOnlyOutput = inClockOnlyOutput || element.name() == QLatin1String("vindaro-audio-clock");
        if (!inClockOnlyOutput || element.factoryName() != QLatin1String("fakesink"))
            continue;
        element.setProperty(QStringLiteral("silent"), false);
        const QRegularExpressionMatch pts = QRegularExpression(QStringLiteral("pts: (\\d+):(\\d\\d):(\\d\\d)\\.(\\d{3})"))
                                                .match(element.property(QStringLiteral("last-message"))->value.toString());
        if (!pts.hasMatch())
            return -1;
        return ((pts.captured(1).toLongLong() * 60 + pts.captured(2).toInt()) * 60 + pts.captured(3).toInt()) * 1000
            + pts.captured(4).toInt();
    }
    return -1;
}

// A disc whose sound is MPEG audio, as many PAL discs carry: the sound
// reaches the output while the title plays, and goes on after a pause and
// after a move of the seek bar back to the title's start.
TEST_F(Dvd, MpegAudioDiscIsHeardAfterAPauseAndASeek)
{
    if (engine::audioOutput() == engine::AudioOutput::Device)
        GTEST_SKIP() << "a sound device plays the sound here; what it plays is not counted";
    form->OpenDVD(QFile::encodeName(test::dvdTitleVolume(QStringLiteral("mp2"))));
    ASSERT_TRUE(waitTitle(1, 1));
    ASSERT_TRUE(waitForState(GraphState::gsPlaying));
    const auto played = [&] { return lastSoundPlayedMs(graph()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return played() >= 0; }, 10000)) << "the title plays silent";

    form->ActionPlay1Execute();
    ASSERT_TRUE(waitForState(GraphState::gsPaused));
    const qint64 pausedAt = played();
    form->ActionPlay1Execute();
    ASSERT_TRUE(waitForState(GraphState::gsPlaying));
    ASSERT_TRUE(QTest::qWaitFor([&] { return played() > pausedAt; }, 10000)) << "silent after the pause";

    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar().isEnabled() && dvdState().DvdPosition >= 1; }, 10000));
    const qint64 seekFrom = played();
    seekBar().setValue(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dvdState().DvdSeekPending; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return played() >= 0 && played() < seekFrom; }, 10000))
        << "no sound from the start of the title";
    const qint64 restartedAt = played();
    EXPECT_TRUE(QTest::qWaitFor([&] { return played() > restartedAt; }, 10000)) << "silent after the seek";
}

TEST_F(Dvd, VolumeRemovedDuringPlaybackOrMenuClosesCleanly)
{
    for (const bool inTitle : {true, false}) {
        SCOPED_TRACE(inTitle ? "during playback" : "during a menu");
        const QString disc = test::dvdVolumeCopy();
        form->OpenDVD(QFile::encodeName(disc));
        ASSERT_TRUE(waitOpenOnMenu());
        if (inTitle) {
            clickButton(kButtonTitle2);
            ASSERT_TRUE(waitTitle(2, 1));
        }
        ASSERT_TRUE(QDir(disc).removeRecursively());
        ASSERT_TRUE(waitIdle());
        // Commands after the close find no DVD and do nothing.
        ui(form).ActionDVDNext1->trigger();
        ui(form).ActionDVDMenu1->trigger();
        QTest::mouseClick(ui(form).VideoWindow, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // Nothing queued to open, and nothing they handed to the event loop
        // opens anything once it has run.
        EXPECT_TRUE(state().PendingFiles.isEmpty());
        EXPECT_TRUE(state().PendingURLs.isEmpty());
        ASSERT_TRUE(test::deliverPosted());
        expectIdle();
    }
}

// A few hundred commands of the DVD path in random order, in menus and in
// titles: none may crash or hang the player, and the DVD still answers.
TEST_F(Dvd, RandomCommandsNeitherCrashNorHang)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    form->OpenDVD(QFile::encodeName(dvdVolume()));
    ASSERT_TRUE(waitOpenOnMenu());
    const QPoint buttons[] = {kButtonTitle1, kButtonTitle2, kButtonChapter3};
    for (int step = 0; step < 300; ++step) {
        if (!nav()) {   // never expected: the volume stays
            ADD_FAILURE() << "DVD closed at step " << step;
            return;
        }
        switch (random.bounded(12)) {
        case 0: ui(form).ActionDVDMenu1->trigger(); break;
        case 1: ui(form).ActionDVDNext1->trigger(); break;
        case 2: ui(form).ActionDVDPrev1->trigger(); break;
        case 3: clickButton(buttons[random.bounded(3)]); break;
        case 4: QTest::mouseMove(ui(form).VideoWindow, onVideo(QPoint(random.bounded(720), random.bounded(576)))); break;
        case 5: form->ActionPlay1Execute(); break;
        case 6: form->ActionStop1Execute(); break;
        case 7: seekBar().setValue(random.bounded(std::max(seekBar().maximum(), 1) + 5)); break;
        case 8: ui(form).TsumamiRate1->setPosition(random.bounded(101)); form->TsumamiRate1Change(); break;
        case 9: form->DvdPlayForwards(); break;
        case 10: form->DvdPlayBackwards(); break;
        default: break;
        }
        QTest::qWait(random.bounded(5) * 40);   // random spacing of the commands, no wait for a state
    }
    // Still alive and answering: back to the menu at normal speed, then a title.
    ui(form).TsumamiRate1->setPosition(50);
    form->TsumamiRate1Change();
    if (graph().state() != GraphState::gsPlaying)
        form->ActionPlay1Execute();
    ui(form).ActionDVDMenu1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dvdState().DvdTitle == 0; }, 10000)) << "title " << dvdState().DvdTitle;
    ASSERT_TRUE(waitOpenOnMenu());
    clickButton(kButtonTitle2);
    EXPECT_TRUE(waitTitle(2, 1));
}

}  // namespace
