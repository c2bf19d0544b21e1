// The playback paths without the main window: each runs on the real engine
// with the few components it drives and a small host in place of the
// window, which records what the path asks of it. What the window adds
// (menus, history, settings) is the window tests' business.
#include "app/paths/dvdpath.h"
#include "app/paths/realmediapath.h"
#include "controls/dstrackbar.h"
#include "controls/tsumami.h"
#include "engine/dvdnavigator.h"
#include "engine/filtergraph.h"
#include "engine/videowindow.h"
#include "realmedia/trealaudio.h"
#include "realmedia/trealform.h"
#include "testmedia.h"

#include <QFile>
#include <QHBoxLayout>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace vindaro::app {
namespace {

// The window's part, as small as a path allows: the end of an open plays
// (as the window's play command does), a close closes the path.
class RecordingHost : public PathHost {
public:
    PlayerState state;
    PlaybackPath* path = nullptr;
    QList<OpenEnd> ends;
    int closes = 0;
    int statusUpdates = 0;

    PlayerState& shared() override { return state; }
    void UpdateDigiLabel() override { ++statusUpdates; }
    void repaintStatus() override {}
    void CloseMedia() override
    {
        ++closes;
        state.Connecting = false;
        path->close();
    }
    void OpenDVD(const Name&) override {}
    void finishOpen(const OpenEnd& end) override
    {
        ends.append(end);
        state.Connecting = false;
        path->playOrPause();
    }
    bool repeatOn() const override { return false; }
    QMenu* contextMenu() const override { return nullptr; }
    void toggleFullScreen() override {}
    void pointerMovedOverPicture(QPoint) override {}
};

// The components a path drives, in a shown window of their own.
class Paths : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* row = new QHBoxLayout(&window);
        video = new engine::TVideoWindow(&window);
        video->setMinimumSize(320, 240);
        seekBar = new controls::TDSTrackBar(&window);
        seekBar->setFilterGraph(&graph);
        rateKnob = new controls::TTsumami(&window);
        volumeKnob = new controls::TTsumami(&window);
        rateKnob->setPosition(50);
        for (QWidget* w : {static_cast<QWidget*>(video), static_cast<QWidget*>(seekBar),
                           static_cast<QWidget*>(rateKnob), static_cast<QWidget*>(volumeKnob)})
            row->addWidget(w);
        graph.setVideoWindow(video);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    PathControls controls() { return {graph, *video, *seekBar, *rateKnob, *volumeKnob}; }

    QWidget window;
    engine::TFilterGraph graph;   // goes first, before the widgets it draws on
    engine::TVideoWindow* video = nullptr;
    controls::TDSTrackBar* seekBar = nullptr;
    controls::TTsumami* rateKnob = nullptr;
    controls::TTsumami* volumeKnob = nullptr;
    RecordingHost host;
};

// The DVD path, with the graph's reports handed on as the window does.
class DvdPaths : public Paths {
protected:
    void SetUp() override
    {
        Paths::SetUp();
        dvd = std::make_unique<DvdPath>(host, controls());
        host.path = dvd.get();
        using engine::TFilterGraph;
        QObject::connect(&graph, &TFilterGraph::renderFinished, &wiring, [this] { dvd->renderFinished(); });
        QObject::connect(&graph, &TFilterGraph::OnDVDTitleChange, &wiring,
                         [this](int title) { dvd->titleChange(title); });
        QObject::connect(&graph, &TFilterGraph::OnDVDChapterStart, &wiring,
                         [this](int chapter) { dvd->chapterStart(chapter); });
        QObject::connect(&graph, &TFilterGraph::OnDVDCurrentHMSFTime, &wiring,
                         [this](engine::DvdTimeCode time) { dvd->currentTime(time); });
    }

    std::unique_ptr<DvdPath> dvd;
    QObject wiring;   // goes before the path it hands on to
};

TEST_F(DvdPaths, PlaysATitleSeeksByTheBarAndForgetsAtClose)
{
    dvd->OpenDVD(QFile::encodeName(test::dvdVolume()));
    EXPECT_TRUE(host.state.Connecting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.ends.size() == 1; }, 15000));
    const PathHost::OpenEnd end = host.ends.first();
    EXPECT_TRUE(end.engineDefaults && end.enterHistory && end.saveSettings);
    EXPECT_FALSE(end.mediaInfo) << "no media information is gathered for a disc";
    EXPECT_TRUE(dvd->isOpen());
    EXPECT_FALSE(host.state.Connecting);

    engine::TDvdNavigator* navigator = dvd->DvdControl();
    ASSERT_NE(navigator, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->menuButtonsAnswer() && video->hasVideo(); }, 15000));
    EXPECT_FALSE(seekBar->isEnabled()) << "a menu has no length to seek in";
    // The menu's first button plays title 1 (12 s, four chapters).
    navigator->activateAtStoredPoint(QPoint(200, 140));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dvd->state().DvdTitle == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar->isEnabled() && seekBar->maximum() == 12; }, 5000));
    EXPECT_EQ(dvd->state().DvdChapterCount, 4);

    dvd->seekBarMoved(7);
    EXPECT_TRUE(dvd->state().DvdSeekPending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dvd->state().DvdSeekPending; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dvd->state().DvdChapter == 3; }, 5000)) << "7 s lies in chapter 3";
    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar->value() >= 7; }, 3000));
    EXPECT_EQ(dvd->playState(), PlayState::Playing);
    EXPECT_EQ(dvd->status().hint, std::nullopt) << "the DVD leaves the hint alone";

    dvd->close();
    EXPECT_FALSE(graph.active());
    EXPECT_EQ(dvd->state().DvdTitle, 0);
    EXPECT_EQ(dvd->state().DvdPosition, 0);
    EXPECT_EQ(dvd->state().DvdTitleLength, 0);
    EXPECT_FALSE(dvd->state().DvdSeekPending);
    EXPECT_EQ(dvd->DvdControl(), nullptr);
}

// A folder that holds no DVD closes through the host, and the open never ends.
TEST_F(DvdPaths, ClosesWhatItCannotPlay)
{
    dvd->OpenDVD(QFile::encodeName(test::scratchDir()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.closes == 1; }, 15000));
    EXPECT_TRUE(host.ends.isEmpty());
    EXPECT_FALSE(dvd->isOpen());
    EXPECT_FALSE(host.state.Connecting);
}

TEST_F(Paths, RealMediaPathTakesTheVolumeKnobsPlaceAndGivesItBack)
{
    RealMediaPath real(host, controls());
    host.path = &real;
    real.TestRealMedia();
    ASSERT_TRUE(real.state().RealAvailable);
    EXPECT_TRUE(real.IsRealExtension("clip.RM"));
    real.state().RealVolume = 30;

    const QString clip = test::realMediaClip("rv20", 3.0);
    host.state.CurrentFile = QFile::encodeName(clip);
    real.OpenReal(host.state.CurrentFile, false);
    ASSERT_EQ(host.ends.size(), 1);
    EXPECT_FALSE(host.ends.first().engineDefaults) << "the graph is not this path's engine";
    EXPECT_FALSE(host.ends.first().enterHistory);
    EXPECT_TRUE(real.isOpen());
    EXPECT_FALSE(graph.active());

    controls::TTsumami* knob = real.volumeKnob();
    ASSERT_NE(knob, volumeKnob);
    EXPECT_EQ(knob->Position(), 30);
    EXPECT_EQ(knob->parentWidget(), &window);
    EXPECT_TRUE(volumeKnob->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return real.playState() == PlayState::Playing; }, 10000));
    // The timer brings the length to the seek bar, in whole seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seekBar->maximum() == 3; }, 5000)) << seekBar->maximum();
    EXPECT_TRUE(real.status().text.contains(QStringLiteral(" / 0:00:03")));

    knob->setPosition(70);
    real.close();
    EXPECT_FALSE(real.isOpen());
    EXPECT_EQ(real.state().RealVolume, 70);
    EXPECT_EQ(real.realForm(), nullptr);
    EXPECT_FALSE(real.timer()->isActive());
    EXPECT_TRUE(volumeKnob->isVisible());
    EXPECT_EQ(real.volumeKnob(), volumeKnob);
}

}  // namespace
}  // namespace vindaro::app
