// The DVD navigator on a DVD-Video folder made at test time: when the graph
// hands it out, opening by folder and by .IFO, the menu and its buttons,
// chapters, time jumps, the events, and the guards that keep the DVD source
// away from its known hangs and crashes.
#include "engine/dvdnavigator.h"
#include "engine/earlystart.h"
#include "engine/filtergraph.h"
#include "engine/gstruntime.h"
#include "engine/samplegrabber.h"
#include "renderwait.h"
#include "testmedia.h"
#include "testwait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vindaro::engine;
using vindaro::test::dvdVolume;
using vindaro::test::renderAndWait;
using vindaro::test::waitUntil;

namespace {

// Centres of the menu's three buttons in the stored frame.
const QPoint kButtonTitle1(200, 140);
const QPoint kButtonTitle2(200, 290);
const QPoint kButtonChapter3(200, 440);

class DvdEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph = std::make_unique<TFilterGraph>();
        graph->setRenderTimeoutMs(20000);
        graph->setMode(GraphMode::gmDVD);
        graph->setActive(true);
        QObject::connect(graph.get(), &TFilterGraph::OnDVDTitleChange, [this](int t) { titles << t; });
        QObject::connect(graph.get(), &TFilterGraph::OnDVDChapterStart, [this](int c) { chapters << c; });
        QObject::connect(graph.get(), &TFilterGraph::OnDVDCurrentHMSFTime, [this](DvdTimeCode t) {
            times << TDvdNavigator::secondsForTimeCode(t);
        });
    }
    void TearDown() override { graph.reset(); }

    TDvdNavigator* nav() { return graph->dvdNavigator(); }

    // Renders `name`, plays, and waits for the root menu.
    void openToMenu(const QString& name)
    {
        ASSERT_EQ(renderAndWait(*graph, QFile::encodeName(name)), RenderOutcome::Prerolled)
            << qPrintable(graph->lastError());
        ASSERT_NE(nav(), nullptr);
        graph->run();
        ASSERT_TRUE(waitUntil([&] { return titles.contains(0); }, 10000)) << "no menu";
        ASSERT_TRUE(nav()->inMenu());
        waitForButtons();
    }

    void playTitle(QPoint button, int title, int chapter)
    {
        titles.clear();
        chapters.clear();
        nav()->activateAtPosition(button);
        ASSERT_TRUE(waitUntil([&] { return titles.contains(title); }, 10000)) << "title " << title;
        ASSERT_TRUE(waitUntil([&] { return nav() && nav()->currentChapter() == chapter; }, 10000))
            << "chapter " << (nav() ? nav()->currentChapter() : -1);
        ASSERT_TRUE(waitUntil([&] { return nav()->totalTitleTime().has_value(); }, 5000)) << "title length";
    }

    // The answers run ahead of the picture: a menu takes its buttons a
    // moment after the navigator reports it.
    void waitForButtons()
    {
        ASSERT_TRUE(waitUntil([&] { return !nav()->frameSize().isEmpty(); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return nav()->menuButtonsAnswer(); }, 10000)) << "the menu's buttons";
    }

    qint64 positionS() { return graph->currentPositionMs().value_or(-1000) / 1000; }

    // The picture still moves: the position goes on within `ms`.
    bool keepsPlaying(int ms = 3000)
    {
        const qint64 start = graph->currentPositionMs().value_or(-1);
        return waitUntil([&] { return graph->currentPositionMs().value_or(-1) > start + 400; }, ms);
    }

    std::unique_ptr<TFilterGraph> graph;
    QList<int> titles, chapters, times;
};

TEST_F(DvdEngine, NavigatorIsHandedOutOnlyWhileADvdIsRendered)
{
    EXPECT_EQ(nav(), nullptr) << "before a render";
    ASSERT_EQ(renderAndWait(*graph, QFile::encodeName(dvdVolume())), RenderOutcome::Prerolled);
    EXPECT_NE(nav(), nullptr);
    graph->clear();
    EXPECT_EQ(nav(), nullptr) << "after clear";

    ASSERT_EQ(renderAndWait(*graph, QFile::encodeName(dvdVolume())), RenderOutcome::Prerolled);
    graph->setMode(GraphMode::gmNormal);
    EXPECT_EQ(nav(), nullptr) << "in normal mode";
    EXPECT_EQ(renderAndWait(*graph, QFile::encodeName(vindaro::test::avClip())), RenderOutcome::Prerolled);
    EXPECT_EQ(nav(), nullptr) << "a file in normal mode";
}

TEST_F(DvdEngine, OpensAFolderItsVideoTsOrItsIfo)
{
    const QString volume = dvdVolume();
    for (const QString& name : {volume, volume + QStringLiteral("/VIDEO_TS"),
                                volume + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(renderAndWait(*graph, QFile::encodeName(name)), RenderOutcome::Prerolled)
            << qPrintable(graph->lastError());
        EXPECT_NE(nav(), nullptr);
    }
}

TEST_F(DvdEngine, WhatHoldsNoVolumeFailsQuickly)
{
    const QString empty = vindaro::test::scratchDir();
    const struct {
        const char* what;
        QByteArray name;
    } cases[] = {
        {"the default drive (none here)", QByteArray()},
        {"a folder without VIDEO_TS", QFile::encodeName(empty)},
        {"a missing folder", QFile::encodeName(empty + QStringLiteral("/gone"))},
        {"a clip", QFile::encodeName(vindaro::test::avClip())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(renderAndWait(*graph, c.name), RenderOutcome::Failed);
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(nav(), nullptr);
    }
}

TEST_F(DvdEngine, MenuButtonsPlayTitlesAndEventsFollow)
{
    openToMenu(dvdVolume());
    EXPECT_EQ(nav()->totalTitleTime(), std::nullopt) << "a menu has no title length";
    EXPECT_EQ(nav()->numberOfChapters(), 0);
    EXPECT_EQ(nav()->frameSize(), QSize(720, 576));

    playTitle(kButtonTitle2, 2, 1);
    EXPECT_EQ(nav()->numberOfChapters(), 2);
    ASSERT_TRUE(nav()->totalTitleTime());
    EXPECT_EQ(TDvdNavigator::secondsForTimeCode(*nav()->totalTitleTime()), 6);

    // Time events come about twice a second and count the title's seconds.
    times.clear();
    ASSERT_TRUE(waitUntil([&] { return times.size() >= 4; }, 10000));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_GE(times.last(), times.first() + 1) << "more often than about twice a second";

    // The title ends into the menu; the root menu command goes there at once.
    titles.clear();
    ASSERT_TRUE(waitUntil([&] { return titles.contains(0); }, 12000)) << "title 2 did not return";
    waitForButtons();
    playTitle(kButtonChapter3, 1, 3);
    EXPECT_EQ(nav()->numberOfChapters(), 4);
    ASSERT_TRUE(nav()->totalTitleTime());
    EXPECT_EQ(TDvdNavigator::secondsForTimeCode(*nav()->totalTitleTime()), 12);
    EXPECT_TRUE(waitUntil([&] { return positionS() >= 5; }, 3000)) << positionS();
    titles.clear();
    nav()->showRootMenu();
    ASSERT_TRUE(waitUntil([&] { return titles.contains(0); }, 5000));
    EXPECT_TRUE(nav()->inMenu());
}

// A point of the stored frame goes to the source as it is.
TEST_F(DvdEngine, StoredFramePointsWorkTheMenu)
{
    openToMenu(dvdVolume());
    nav()->selectAtStoredPoint(kButtonChapter3);
    nav()->activateAtStoredPoint(kButtonChapter3);
    ASSERT_TRUE(waitUntil([&] { return titles.contains(1); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return nav() && nav()->currentChapter() == 3; }, 10000));
}

TEST_F(DvdEngine, ChapterStepsStayInsideTheTitle)
{
    openToMenu(dvdVolume());
    playTitle(kButtonTitle1, 1, 1);
    nav()->playPrevChapter();   // no chapter before the first
    nav()->playNextChapter();
    ASSERT_TRUE(waitUntil([&] { return nav()->currentChapter() == 2; }, 5000));
    nav()->playNextChapter();
    ASSERT_TRUE(waitUntil([&] { return nav()->currentChapter() == 3; }, 5000));
    nav()->playPrevChapter();
    ASSERT_TRUE(waitUntil([&] { return nav()->currentChapter() == 2; }, 5000));
    EXPECT_TRUE(chapters.contains(2) && chapters.contains(3)) << "chapter-start events";

    nav()->playNextChapter();
    ASSERT_TRUE(waitUntil([&] { return nav()->currentChapter() == 3; }, 5000));
    nav()->playNextChapter();
    ASSERT_TRUE(waitUntil([&] { return nav()->currentChapter() == 4; }, 5000));
    nav()->playNextChapter();   // none after the last: playback goes on
    EXPECT_EQ(nav()->currentTitle(), 1);
    EXPECT_TRUE(keepsPlaying());
}

TEST_F(DvdEngine, TimeJumpsStayInsideTheTitle)
{
    openToMenu(dvdVolume());
    playTitle(kButtonTitle1, 1, 1);
    nav()->playAtTimeInTitle(1, TDvdNavigator::timeCodeForSeconds(7));
    ASSERT_TRUE(waitUntil([&] { return nav()->currentChapter() == 3; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return positionS() >= 5; }, 3000)) << positionS();

    // Far beyond the title's end: kept inside it, and playback does not freeze.
    nav()->playAtTimeInTitle(1, DvdTimeCode{1, 0, 0, 0});
    EXPECT_TRUE(waitUntil([&] { return positionS() >= 10 || titles.contains(0); }, 5000)) << positionS();
    EXPECT_LE(positionS(), 12);
    EXPECT_TRUE(keepsPlaying() || titles.contains(0));

    // A time in another title than the one playing is not sought.
    nav()->showRootMenu();
    ASSERT_TRUE(waitUntil([&] { return nav()->inMenu(); }, 5000));
    waitForButtons();
    playTitle(kButtonTitle2, 2, 1);
    nav()->playAtTimeInTitle(1, TDvdNavigator::timeCodeForSeconds(10));
    EXPECT_TRUE(keepsPlaying());
    EXPECT_EQ(nav()->currentTitle(), 2);
}

// On a menu a chapter or time seek hangs the DVD source, and a pause on its
// still never completes; all of them are refused there, and the menu still
// answers its buttons afterwards.
TEST_F(DvdEngine, CommandsThatHangOnAMenuAreRefusedThere)
{
    openToMenu(dvdVolume());
    // The menu's moving part has ended: its last picture is held as a still,
    // while the time goes on past the part's length.
    ASSERT_TRUE(waitUntil([&] {
        return graph->durationMs() > 0 && graph->currentPositionMs().value_or(0) > graph->durationMs();
    }, 10000));
    nav()->playNextChapter();
    nav()->playPrevChapter();
    nav()->playAtTimeInTitle(0, TDvdNavigator::timeCodeForSeconds(1));
    nav()->playForwards(2.0);
    nav()->playBackwards(1.0);
    nav()->pause(true);
    graph->pause();
    graph->seekMs(1000);
    graph->stop();
    EXPECT_EQ(graph->state(), GraphState::gsPlaying);
    EXPECT_FALSE(nav()->scanningBackwards());
    playTitle(kButtonTitle2, 2, 1);
}

TEST_F(DvdEngine, PauseAndRatesInATitle)
{
    openToMenu(dvdVolume());
    playTitle(kButtonTitle1, 1, 1);

    graph->pause();
    ASSERT_TRUE(waitUntil([&] { return graph->state() == GraphState::gsPaused; }, 3000));
    const qint64 held = graph->currentPositionMs().value_or(-1);
    QTest::qWait(800);   // a window in which a paused title must not move
    EXPECT_NEAR(double(graph->currentPositionMs().value_or(-1)), double(held), 100.0);
    graph->run();
    EXPECT_TRUE(keepsPlaying());

    // Twice the speed: about a second of title per half second.
    nav()->playForwards(2.0);
    EXPECT_TRUE(vindaro::test::reachesSpeed([&] { return graph->currentPositionMs().value_or(0); }, 1.45, 3.0));
    nav()->playForwards(1.0);
}

// The scan passes the chapter starts on its way (where the player re-applies
// its forward speed, as it does at every chapter start) and the time the
// player shows is never thrown back further than a step at a time.
TEST_F(DvdEngine, BackwardScanStepsBackToTheStart)
{
    openToMenu(dvdVolume());
    playTitle(kButtonChapter3, 1, 3);
    QObject::connect(graph.get(), &TFilterGraph::OnDVDChapterStart, graph.get(), [this] {
        if (nav())
            nav()->playForwards(1.0);
    });
    ASSERT_TRUE(waitUntil([&] { return positionS() >= 7; }, 5000));
    chapters.clear();
    times.clear();
    nav()->playBackwards(2.0);
    EXPECT_TRUE(nav()->scanningBackwards());
    qsizetype seenWhileScanning = 0;
    ASSERT_TRUE(waitUntil([&] {
        if (nav()->scanningBackwards())
            seenWhileScanning = times.size();
        return !nav()->scanningBackwards();
    }, 15000)) << "scan did not end at the start";
    const QList<int> during = times.mid(0, seenWhileScanning);
    ASSERT_FALSE(during.isEmpty());
    for (qsizetype i = 1; i < during.size(); ++i)   // a step is 1.5 s, time events come twice a second
        EXPECT_GE(during[i], during[i - 1] - 2) << "thrown back from " << during[i - 1] << " to " << during[i];
    EXPECT_LE(*std::min_element(during.begin(), during.end()), 2) << "the scan stopped before the title's start";
    EXPECT_TRUE(chapters.contains(2) && chapters.contains(1)) << "the scan passed chapters 2 and 1";
    EXPECT_EQ(nav()->currentTitle(), 1);
    EXPECT_LE(positionS(), 3);
    EXPECT_TRUE(keepsPlaying());
}

// The chapter reported is the one of the picture on screen: on the test
// disc chapters start at 3, 6 and 9 s, and the source reads ahead of the
// picture. A seek never passes through chapter 0 or another chapter.
TEST_F(DvdEngine, ChapterFollowsThePicture)
{
    openToMenu(dvdVolume());
    QList<QPair<int, qint64>> seen;   // chapter, picture position (ms) at its event
    QObject::connect(graph.get(), &TFilterGraph::OnDVDChapterStart, graph.get(), [&](int c) {
        seen << qMakePair(c, graph->currentPositionMs().value_or(-1));
    });
    playTitle(kButtonTitle1, 1, 1);
    ASSERT_TRUE(waitUntil([&] { return nav()->currentChapter() == 4; }, 12000));
    for (const auto& [c, ms] : seen) {
        EXPECT_GE(c, 1);
        EXPECT_GE(ms, (c - 1) * 3000 - 200) << "chapter " << c << " reported at " << ms << " ms";
        EXPECT_LT(ms, c * 3000 + 600) << "chapter " << c << " reported at " << ms << " ms";
    }

    seen.clear();
    nav()->playAtTimeInTitle(1, TDvdNavigator::timeCodeForSeconds(4));
    ASSERT_TRUE(waitUntil([&] { return positionS() >= 5 && positionS() < 6; }, 6000)) << positionS();
    ASSERT_FALSE(seen.isEmpty());
    for (const auto& [c, ms] : seen)
        EXPECT_EQ(c, 2) << "a seek into chapter 2 reported chapter " << c << " at " << ms << " ms";
}

// A volume that goes away: ejected is raised once, nothing reaches the
// source any more, and the graph can be cleared.
TEST_F(DvdEngine, RemovedVolumeIsReportedOnceAndLeftAlone)
{
    const QString disc = vindaro::test::dvdVolumeCopy();
    QSignalSpy ejected(graph.get(), &TFilterGraph::OnDVDDiscEjected);
    QSignalSpy errors(graph.get(), &TFilterGraph::OnDVDErrorUnexpected);
    openToMenu(disc);
    playTitle(kButtonTitle2, 2, 1);
    TDvdNavigator* navigator = nav();
    ASSERT_TRUE(QDir(disc).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return ejected.count() > 0; }, 2000));
    navigator->playNextChapter();
    navigator->showRootMenu();
    navigator->activateAtPosition(kButtonTitle1);
    navigator->playAtTimeInTitle(2, TDvdNavigator::timeCodeForSeconds(1));
    QTest::qWait(1500);   // a window in which the commands must neither reach the gone volume nor fail
    EXPECT_EQ(ejected.count(), 1);
    EXPECT_EQ(errors.count(), 0);
    graph->clear();
    EXPECT_EQ(nav(), nullptr);
}

// Discs in a fresh process started as the player starts for a DVD, so that
// what is loaded is what this open loaded. Each disc's picture shows in its
// colour and its tone is decoded (not silence); libav stays unloaded while
// the DVD decoders (libmpeg2, liba52, LPCM, MPEG audio through mpg123) take
// the disc, and decodes the picture where no other MPEG-2 decoder is
// installed.
std::atomic<bool> toneDecoded{false};

GstPadProbeReturn noteSound(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstMapInfo map;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        if (std::any_of(map.data, map.data + map.size, [](guint8 b) { return b != 0; }))
            toneDecoded = true;
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

// Every element added to any bin: a sound decoder gets a probe on what it gives.
gboolean watchSoundDecoders(GSignalInvocationHint*, guint, const GValue* params, gpointer)
{
    auto* element = GST_ELEMENT(g_value_get_object(&params[1]));
    const gchar* klass = gst_element_get_metadata(element, GST_ELEMENT_METADATA_KLASS);
    if (klass && std::strstr(klass, "Decoder") && std::strstr(klass, "Audio"))
        if (GstPad* src = gst_element_get_static_pad(element, "src")) {
            gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, &noteSound, nullptr, nullptr);
            gst_object_unref(src);
        }
    return TRUE;
}

bool libavLoaded()
{
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "libav");
    const bool loaded = plugin && gst_plugin_is_loaded(plugin);
    if (plugin)
        gst_object_unref(plugin);
    return loaded;
}

bool nearColour(QRgb got, unsigned want)
{
    const int r = int(want >> 16) & 0xff, g = int(want >> 8) & 0xff, b = int(want) & 0xff;
    return std::abs(qRed(got) - r) <= 24 && std::abs(qGreen(got) - g) <= 24 && std::abs(qBlue(got) - b) <= 24;
}

TEST(DvdDecodersDeathTest, EachDiscShowsItsPictureAndDecodesItsSoundLibavOnlyWhereNeeded)
{
    const struct {
        const char* audioCodec;
        bool otherMpeg2Decoder;
    } cases[] = {{"ac3", true}, {"pcm_s16be", true}, {"mp2", true}, {"ac3", false}};
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        const QByteArray disc = QFile::encodeName(vindaro::test::dvdTitleVolume(QString::fromLatin1(c.audioCodec)));
        EXPECT_EXIT(
            {
                initGStreamer();
                if (!c.otherMpeg2Decoder) {
                    GstPluginFeature* mpeg2dec = gst_registry_lookup_feature(gst_registry_get(), "mpeg2dec");
                    if (mpeg2dec) {
                        gst_plugin_feature_set_rank(mpeg2dec, GST_RANK_NONE);
                        gst_object_unref(mpeg2dec);
                    }
                }
                g_type_class_ref(GST_TYPE_BIN);
                g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0,
                                           &watchSoundDecoders, nullptr, nullptr);
                bool pictureShown = false;
                {
                    const std::jthread start = startEngineEarly(FirstGraph::Dvd);
                    TFilterGraph graph;
                    graph.setMode(GraphMode::gmDVD);
                    graph.setActive(true);
                    graph.sampleGrabber().setEnabled(true);
                    if (renderAndWait(graph, disc) == RenderOutcome::Prerolled) {
                        graph.run();
                        pictureShown = waitUntil([&] {
                            const QImage frame = graph.sampleGrabber().currentFrame();
                            return !frame.isNull() && nearColour(frame.pixel(frame.width() / 2, frame.height() / 2),
                                                                 vindaro::test::kDvdTitleColour);
                        }, 20000);
                        (void)waitUntil([] { return toneDecoded.load(); }, 20000);
                    }
                }
                const bool libav = libavLoaded();
                fprintf(stderr, "picture %d, tone %d, libav loaded %d\n", pictureShown, toneDecoded.load(), libav);
                std::exit(pictureShown && toneDecoded && libav != c.otherMpeg2Decoder ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.audioCodec << (c.otherMpeg2Decoder ? "" : ", libav's MPEG-2 decoder alone");
    }
}

TEST(DvdNames, DeviceForName)
{
    const QString volume = dvdVolume();
    EXPECT_EQ(dvdDeviceForName(QByteArray()), defaultDvdDevice());
    EXPECT_EQ(dvdDeviceForName(QFile::encodeName(volume + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"))),
              QFile::encodeName(volume + QStringLiteral("/VIDEO_TS")));
    EXPECT_EQ(dvdDeviceForName(QFile::encodeName(volume)), QFile::encodeName(volume));
    EXPECT_TRUE(dvdVolumePresent(QFile::encodeName(volume)));
    EXPECT_TRUE(dvdVolumePresent(QFile::encodeName(volume + QStringLiteral("/VIDEO_TS"))));
    EXPECT_FALSE(dvdVolumePresent(QFile::encodeName(vindaro::test::scratchDir())));
    EXPECT_FALSE(dvdVolumePresent("/nonexistent/dvd"));
}

TEST(DvdTimeCodes, SecondsAndBack)
{
    const struct {
        int seconds;
        DvdTimeCode code;
    } cases[] = {{0, {0, 0, 0, 0}}, {59, {0, 0, 59, 0}}, {3723, {1, 2, 3, 0}}, {36000, {10, 0, 0, 0}}};
    for (const auto& c : cases) {
        EXPECT_EQ(TDvdNavigator::timeCodeForSeconds(c.seconds), c.code) << c.seconds;
        EXPECT_EQ(TDvdNavigator::secondsForTimeCode(c.code), c.seconds);
    }
    EXPECT_EQ(TDvdNavigator::secondsForTimeCode(DvdTimeCode{1, 2, 3, 24}), 3723) << "frames ignored";
    EXPECT_EQ(TDvdNavigator::timeCodeForSeconds(-5), DvdTimeCode{});
}

}  // namespace
