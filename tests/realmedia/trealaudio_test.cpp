// The RealMedia component and its window on the real engine, with RealMedia
// files made by ffmpeg's rm muxer at test time.
#include "controls/tsumami.h"
#include "engine/filtergraph.h"
#include "engine/videowindow.h"
#include "realmedia/trealaudio.h"
#include "realmedia/trealform.h"
#include "testmedia.h"
#include "testwait.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace vindaro;
using realmedia::RealAudioError;
using realmedia::TRealAudio;
using realmedia::TRealForm;

namespace {

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        form = new TRealForm(host.get());
        real = form->RealAudio1;
        real->OnPlayStateChange = [this](qint32 s) {
            states << s;
            form->RealAudio1PlayStateChange(s);
        };
        real->OnPositionChange = [this](qint32 p, qint32 l) { positions << qMakePair(p, l); };
    }

    bool waitForState(qint32 state, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return real->playState() == state; }, ms);
    }

    // Waits for the open that SetSource started and gives its outcome.
    std::optional<engine::RenderOutcome> waitOpened(QSignalSpy& spy, int ms = 15000)
    {
        if (spy.isEmpty() && !spy.wait(ms))
            return std::nullopt;
        return spy.first().at(0).value<engine::RenderOutcome>();
    }

    void playClip(const QString& clip)
    {
        real->SetSource(clip);
        real->Play();
        ASSERT_TRUE(waitForState(TRealAudio::psPlaying)) << clip.toStdString();
    }

    std::unique_ptr<QWidget> host;
    TRealForm* form = nullptr;
    TRealAudio* real = nullptr;
    QList<qint32> states;
    QList<QPair<qint32, qint32>> positions;
};

TEST(RealComponent, ItsElementsArePresent)
{
    EXPECT_TRUE(TRealAudio::elementsAvailable());
}

TEST_F(RealWindow, CreationSetsTheComponentUp)
{
    EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")
                    .match(form->ConsoleGuid).hasMatch()) << form->ConsoleGuid.toStdString();
    EXPECT_EQ(real->console(), form->ConsoleGuid);
    for (auto s : {TRealAudio::AutoStart, TRealAudio::ErrorDialogs, TRealAudio::WantKeyboard,
                   TRealAudio::Mute, TRealAudio::KeepLastFrame, TRealAudio::OwnContextMenu})
        EXPECT_FALSE(real->booleanSetting(s)) << int(s);
    for (auto s : {TRealAudio::TrackPosition, TRealAudio::AutoRewind, TRealAudio::WantMouseEvents})
        EXPECT_TRUE(real->booleanSetting(s)) << int(s);
    EXPECT_FALSE(real->loop());
    EXPECT_EQ(form->CapPanel1->size(), QSize(1, 1));
    EXPECT_EQ(form->geometry(), host->rect());   // fills the video area
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(form->TsumamiVol1->Position(), 100);
    EXPECT_EQ(form->TsumamiVol1->toolTip(), QString("Volume"));
    EXPECT_THROW(real->setBooleanSetting(85, true), RealAudioError);

    host->resize(500, 320);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->geometry() == QRect(0, 0, 500, 320); }, 10000))
        << "the window follows the video area";
    EXPECT_EQ(form->geometry(), host->rect());
    EXPECT_EQ(real->geometry(), form->rect());
}

TEST_F(RealWindow, PlaysPausesAndStopsRv20WithAc3)
{
    const QString clip = test::realMediaClip("rv20", 3.0);
    QSignalSpy opened(real, &TRealAudio::openFinished);
    real->SetSource(clip);
    EXPECT_EQ(real->playState(), TRealAudio::psContacting);   // SetSource does not wait
    ASSERT_EQ(waitOpened(opened), engine::RenderOutcome::Prerolled);
    EXPECT_EQ(states, (QList<qint32>{TRealAudio::psContacting, TRealAudio::psStopped}));
    EXPECT_TRUE(form->isHidden());   // open, stopped at the start: nothing shown yet
    EXPECT_NEAR(real->GetLength(), 3000, 200);
    EXPECT_TRUE(real->CanPause());

    real->Play();
    ASSERT_TRUE(waitForState(TRealAudio::psPlaying));
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return real->GetPosition() > 600; }, 5000));   // it advances
    EXPECT_EQ(real->GetClipWidth(), 176);
    EXPECT_EQ(real->GetClipHeight(), 144);
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_NEAR(positions.last().second, 3000, 200);

    real->Pause();
    EXPECT_EQ(real->playState(), TRealAudio::psPaused);
    EXPECT_TRUE(form->isVisible());   // the paused picture stays
    const qint32 pausedAt = real->GetPosition();
    QTest::qWait(400);   // a window in which a paused clip must not move
    EXPECT_NEAR(real->GetPosition(), pausedAt, 50);

    real->Stop();
    EXPECT_EQ(real->playState(), TRealAudio::psStopped);
    EXPECT_TRUE(form->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return real->GetPosition() < 100; }, 3000));
}

// ffmpeg's rm muxer writes no index, and the RealMedia demuxer seeks only
// with one: the component builds one, so that the seek bar's pause and
// SetPosition land where asked, forwards and back, and play on from there.
TEST_F(RealWindow, SeeksInAClipWithoutAnIndex)
{
    const QString clip = test::realMediaClip("rv20", 20.0);
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(4096);
    const qsizetype prop = head.indexOf("PROP");
    ASSERT_GT(prop, 0);
    ASSERT_EQ(head.mid(prop + 38, 4), QByteArray(4, '\0')) << "the clip has an index of its own";

    playClip(clip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return real->GetPosition() > 300; }, 5000));
    for (const qint32 target : {12000, 3000, 17000}) {
        real->Pause();
        real->SetPosition(target);
        real->Play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return real->GetPosition() >= target + 300; }, 5000))
            << "asked " << target << ", at " << real->GetPosition();
        EXPECT_LE(real->GetPosition(), target + 1500) << "asked " << target;
        EXPECT_EQ(real->playState(), TRealAudio::psPlaying);
    }
}

TEST_F(RealWindow, PlaysRv10AndSoundOnlyRa)
{
    playClip(test::realMediaClip("rv10", 2.0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return real->GetClipWidth() == 176; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return real->GetPosition() > 300; }, 5000));

    playClip(test::realMediaClip(QString(), 2.0, "ra"));
    EXPECT_EQ(real->GetClipWidth(), 0);   // no picture
    EXPECT_NEAR(real->GetLength(), 2000, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return real->GetPosition() > 300; }, 5000));
}

TEST_F(RealWindow, EndOfClipRewindsOrLoops)
{
    const QString clip = test::realMediaClip("rv20", 1.0);
    playClip(clip);
    // Without loop: back to the start, stopped, hidden.
    ASSERT_TRUE(waitForState(TRealAudio::psStopped, 6000));
    EXPECT_TRUE(form->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return real->GetPosition() < 100; }, 3000)) << real->GetPosition();

    // With loop the clip starts again and keeps playing.
    real->SetLoop(true);
    real->Play();
    ASSERT_TRUE(waitForState(TRealAudio::psPlaying));
    bool wrapped = false;
    qint32 last = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const qint32 now = real->GetPosition();
        wrapped = wrapped || now + 300 < last;
        last = now;
        return wrapped && now >= 300;   // back at the start and moving again
    }, 8000));
    EXPECT_EQ(real->playState(), TRealAudio::psPlaying);
}

TEST_F(RealWindow, ListsPlayTheirFirstPlayableEntry)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.rm");
    ASSERT_TRUE(QFile::copy(test::realMediaClip("rv20", 2.0), clip));
    QFile list(dir.filePath("show.smil"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("<smil><body><video src=\"gone.rm\"/><video src=\"clip.rm\"/></body></smil>");
    list.close();
    playClip(list.fileName());
    EXPECT_EQ(real->media(), clip);

    // A name without extension is followed by its text.
    QFile bare(dir.filePath("playlist"));
    ASSERT_TRUE(bare.open(QIODevice::WriteOnly));
    bare.write(QUrl::fromLocalFile(dir.filePath("show.smil")).toEncoded() + "\n");
    bare.close();
    playClip(bare.fileName());
    EXPECT_EQ(real->media(), clip);
}

TEST_F(RealWindow, FailuresRaiseErrors)
{
    QTemporaryDir dir;
    EXPECT_THROW(real->SetSource(dir.filePath("movie.swf")), RealAudioError);
    EXPECT_THROW(real->SetSource("http://host.invalid/movie.SWF"), RealAudioError);
    QFile empty(dir.filePath("empty.ram"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_THROW(real->SetSource(empty.fileName()), RealAudioError);
    EXPECT_EQ(real->playState(), TRealAudio::psStopped);
    EXPECT_THROW(real->SetVolume(101), RealAudioError);
    EXPECT_THROW(real->SetPosition(-1), RealAudioError);

    // A file the engine cannot open ends stopped, without an error from
    // SetSource; a Play that came while it was opening starts nothing.
    QSignalSpy opened(real, &TRealAudio::openFinished);
    QSignalSpy failures(real, &TRealAudio::failed);
    EXPECT_NO_THROW(real->SetSource(test::randomBytesFile()));
    real->Play();
    const auto outcome = waitOpened(opened);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_NE(*outcome, engine::RenderOutcome::Prerolled);
    EXPECT_FALSE(opened.first().at(1).toString().isEmpty());
    // The user's side hears of it, in Japanese, naming the clip.
    ASSERT_EQ(failures.size(), 1);
    const QString why = failures.first().first().toString();
    EXPECT_TRUE(why.contains("クリップを再生できません") && why.contains(QFileInfo(test::randomBytesFile()).fileName()))
        << why.toStdString();
    EXPECT_EQ(real->playState(), TRealAudio::psStopped);
    real->Play();
    EXPECT_EQ(real->playState(), TRealAudio::psStopped);
}

// Opening never waits: a newer source cancels the open under way, which
// reports nothing, and the window may go while a clip opens.
TEST_F(RealWindow, OpensAreCancelledByANewerSourceOrTheWindowGoing)
{
    QSignalSpy opened(real, &TRealAudio::openFinished);
    real->SetSource(test::realMediaClip("rv20", 3.0));
    real->Play();   // remembered until the clip is open
    real->SetSource(test::realMediaClip("rv10", 2.0));
    ASSERT_EQ(waitOpened(opened), engine::RenderOutcome::Prerolled);
    EXPECT_TRUE(real->media().contains("rv10"));
    EXPECT_EQ(real->playState(), TRealAudio::psStopped);   // the newer source was not asked to play
    // The superseded open's pipeline went when the newer source came: what it
    // had posted before has been delivered by now.
    ASSERT_TRUE(test::deliverPosted());
    EXPECT_EQ(opened.size(), 1);

    real->SetSource(test::realMediaClip("rv20", 3.0));
    delete form;
    ASSERT_TRUE(test::deliverPosted());   // a report for the window that went would crash here
    form = nullptr;
    real = nullptr;
}

TEST_F(RealWindow, PointerAndClicksActOnTheWindow)
{
    QMenu menu;
    menu.addAction("item");
    form->PopupMenu = &menu;
    int doubleClicks = 0;
    form->CapPanel1DblClick = [&] { ++doubleClicks; };
    playClip(test::realMediaClip("rv20", 3.0));
    ASSERT_TRUE(form->isVisible());

    QList<QPoint> moves;
    real->OnMouseMove = [&](qint16, qint16 x, qint16 y) {
        moves << QPoint(x, y);
        form->RealAudio1MouseMove(0, x, y);
    };
    QTest::mouseMove(real->videoArea(), QPoint(120, 80));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !moves.isEmpty(); }, 2000));
    EXPECT_EQ(moves.last(), QPoint(120, 80));
    EXPECT_EQ(form->CapPanel1->pos(), QPoint(120, 80));
    // The panel lies above the component, so a double click there lands on it.
    EXPECT_EQ(form->childAt(QPoint(120, 80)), form->CapPanel1);
    QTest::mouseDClick(form->CapPanel1, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(doubleClicks, 1);

    // A right click on the picture opens the window's menu.
    QTimer::singleShot(300, &menu, &QMenu::close);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(50, 50), real->videoArea()->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(real->videoArea(), &click);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 10000));
}

TEST_F(RealWindow, KnobAndMuteSetTheLoudness)
{
    playClip(test::realMediaClip(QString(), 3.0, "ra"));
    form->TsumamiVol1->setPosition(50);
    form->TsumamiVol1Change();
    EXPECT_EQ(real->volume(), 50);
    const int half = real->graph()->volume();
    real->SetVolume(100);
    EXPECT_GT(real->graph()->volume(), half);
    real->setBooleanSetting(TRealAudio::Mute, true);
    EXPECT_EQ(real->graph()->volume(), 0);
    real->setBooleanSetting(TRealAudio::Mute, false);
    EXPECT_EQ(real->graph()->volume(), 10000);
}

}  // namespace
