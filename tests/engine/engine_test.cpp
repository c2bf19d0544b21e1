// The media engine on real clips made at test time: graph life, rendering,
// transport, rate, volume, bad inputs and the video window.
#include "engine/decoderthreads.h"
#include "engine/earlystart.h"
#include "engine/filtergraph.h"
#include "engine/graphinspector.h"
#include "engine/gstruntime.h"
#include "engine/threadnice.h"
#include "engine/videowindow.h"
#include "renderwait.h"
#include "shell/priority.h"
#include "testmedia.h"
#include "testwait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace vindaro::engine;
using vindaro::test::waitUntil;
using vindaro::test::avClip;
using vindaro::test::renderAndWait;
using vindaro::test::rendersFine;

namespace {

qint64 positionOr(const TFilterGraph& g, qint64 fallback = -1)
{
    return g.currentPositionMs().value_or(fallback);
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph = std::make_unique<TFilterGraph>();
        graph->setRenderTimeoutMs(10000);
    }
    void TearDown() override { graph.reset(); }

    // An active graph with `file` rendered; fails the test otherwise.
    void open(const QString& file)
    {
        graph->setActive(true);
        ASSERT_TRUE(rendersFine(*graph, QFile::encodeName(file))) << qPrintable(graph->lastError());
    }

    void expectEmptyStopped()
    {
        EXPECT_TRUE(graph->active());
        EXPECT_EQ(graph->state(), GraphState::gsStopped);
        EXPECT_EQ(graph->durationMs(), 0);
    }

    std::unique_ptr<TFilterGraph> graph;
};

TEST_F(EngineTest, ActivationModeAndRelease)
{
    QSignalSpy activated(graph.get(), &TFilterGraph::OnActivate);
    EXPECT_FALSE(graph->active());
    EXPECT_EQ(graph->state(), GraphState::gsUninitialised);
    EXPECT_EQ(graph->rate(), 0.0);
    EXPECT_EQ(graph->volume(), 0);
    EXPECT_EQ(renderAndWait(*graph, QFile::encodeName(avClip())), RenderOutcome::Failed);

    graph->setActive(true);
    EXPECT_EQ(activated.count(), 1);
    expectEmptyStopped();
    EXPECT_EQ(graph->rate(), 1.0);
    EXPECT_FALSE(graph->currentPositionMs().has_value());
    graph->run();  // nothing rendered: stays stopped
    EXPECT_EQ(graph->state(), GraphState::gsStopped);

    ASSERT_TRUE(rendersFine(*graph, QFile::encodeName(avClip())));
    EXPECT_GT(graph->durationMs(), 0);
    graph->setMode(GraphMode::gmDVD);  // recreated empty
    EXPECT_EQ(graph->mode(), GraphMode::gmDVD);
    expectEmptyStopped();

    graph->setActive(false);
    EXPECT_FALSE(graph->active());
    EXPECT_EQ(graph->state(), GraphState::gsUninitialised);
    EXPECT_EQ(graph->durationMs(), 0);
    graph->setMode(GraphMode::gmNormal);
    graph->setActive(true);
    EXPECT_EQ(activated.count(), 2);
}

TEST_F(EngineTest, RenderLeavesTheGraphStoppedAtItsStart)
{
    QSignalSpy sizes(graph.get(), &TFilterGraph::OnGraphVideoSizeChanged);
    open(avClip(320, 240, 3.0));
    EXPECT_EQ(graph->state(), GraphState::gsStopped);
    EXPECT_NEAR(double(graph->durationMs()), 3000.0, 150.0);
    EXPECT_EQ(graph->stopPositionMs().value_or(-1), graph->durationMs());
    EXPECT_EQ(positionOr(*graph), 0);
    ASSERT_TRUE(waitUntil([&] { return sizes.count() > 0; }));
    EXPECT_EQ(sizes.last().at(0).value<quint16>(), 320);
    EXPECT_EQ(sizes.last().at(1).value<quint16>(), 240);

    // A clip of another size reports again; the same size again also reports,
    // since each render starts from no picture.
    open(vindaro::test::videoOnlyClip(176, 144, 1.0));
    ASSERT_TRUE(waitUntil([&] { return sizes.last().at(0).value<quint16>() == 176; }));
    EXPECT_EQ(sizes.last().at(1).value<quint16>(), 144);
    const int before = sizes.count();
    open(vindaro::test::videoOnlyClip(176, 144, 1.0));
    EXPECT_TRUE(waitUntil([&] { return sizes.count() > before; }));
}

TEST_F(EngineTest, RunPauseStopAndSeek)
{
    QSignalSpy paused(graph.get(), &TFilterGraph::OnGraphPaused);
    open(avClip(320, 240, 3.0));
    graph->run();
    EXPECT_EQ(graph->state(), GraphState::gsPlaying);
    ASSERT_TRUE(waitUntil([&] { return positionOr(*graph) >= 500; }));

    graph->pause();
    EXPECT_EQ(graph->state(), GraphState::gsPaused);
    ASSERT_TRUE(waitUntil([&] { return paused.count() == 1; }));
    const qint64 held = positionOr(*graph);
    QTest::qWait(300);   // a window in which a paused graph must not move
    EXPECT_NEAR(double(positionOr(*graph)), double(held), 40.0) << "paused graph moved";

    graph->run();  // resumes from where it paused
    ASSERT_TRUE(waitUntil([&] { return positionOr(*graph) > held + 200; }));
    graph->stop();
    EXPECT_EQ(graph->state(), GraphState::gsStopped);
    EXPECT_TRUE(waitUntil([&] { return positionOr(*graph) == 0; }));
    EXPECT_GT(graph->durationMs(), 0) << "a stopped graph still answers its duration";

    graph->seekMs(1500);
    EXPECT_TRUE(waitUntil([&] { return std::abs(positionOr(*graph) - 1500) < 50; }));
    graph->pause();  // from stopped: pauses in place, OnGraphPaused still comes
    EXPECT_TRUE(waitUntil([&] { return paused.count() == 2; }));
    graph->seekToStart();
    EXPECT_TRUE(waitUntil([&] { return positionOr(*graph) == 0; }));
    EXPECT_EQ(graph->state(), GraphState::gsPaused);
}

TEST_F(EngineTest, GraphCompleteAtTheEndAndPlayAgainFromTheStart)
{
    QSignalSpy complete(graph.get(), &TFilterGraph::OnGraphComplete);
    open(avClip(160, 120, 1.0));
    graph->run();
    ASSERT_TRUE(waitUntil([&] { return complete.count() == 1; }, 8000));
    // What the player does at the end without repeat: pause, rewind, stop.
    graph->pause();
    graph->stop();
    EXPECT_TRUE(waitUntil([&] { return positionOr(*graph) == 0; }));
    // With repeat: seek to the start while running plays the clip again.
    graph->run();
    ASSERT_TRUE(waitUntil([&] { return complete.count() == 2; }, 8000));
    graph->seekToStart();
    EXPECT_TRUE(waitUntil([&] { return positionOr(*graph) > 200; }));
    EXPECT_EQ(graph->state(), GraphState::gsPlaying);
}

// RealMedia as ffmpeg's rm muxer writes it has no index. Its demuxer then
// flushes the stream before it refuses a seek, though it calls the clip
// seekable, and nothing flows after that: the stop that follows every open
// left such a clip at 0:00 for good. The graph starts it over instead.
TEST_F(EngineTest, ClipThatRefusesSeeksPlaysStopsAndRepeats)
{
    QSignalSpy complete(graph.get(), &TFilterGraph::OnGraphComplete);
    open(vindaro::test::realMediaClip("rv20", 2.0));
    graph->stop();   // what every open does before playing
    graph->run();
    ASSERT_TRUE(waitUntil([&] { return positionOr(*graph) >= 800; })) << positionOr(*graph);

    graph->seekMs(200);   // left out: the clip plays on from where it was
    const qint64 before = positionOr(*graph);
    EXPECT_GE(before, 800);
    ASSERT_TRUE(waitUntil([&] { return positionOr(*graph) > before + 200; }));

    // Repeat: back to the start while running plays the clip again.
    ASSERT_TRUE(waitUntil([&] { return complete.count() == 1; }, 8000));
    graph->seekToStart();
    EXPECT_TRUE(waitUntil([&] { return complete.count() == 2; }, 8000));
    EXPECT_EQ(graph->state(), GraphState::gsPlaying);

    // End without repeat: pause and stop hold it at its start, and it plays again.
    graph->pause();
    graph->stop();
    EXPECT_TRUE(waitUntil([&] { return positionOr(*graph) == 0; }));
    graph->run();
    EXPECT_TRUE(waitUntil([&] { return positionOr(*graph) >= 500; }));
}

TEST_F(EngineTest, AudioOnlyClipPlaysToItsEnd)
{
    QSignalSpy complete(graph.get(), &TFilterGraph::OnGraphComplete);
    QSignalSpy sizes(graph.get(), &TFilterGraph::OnGraphVideoSizeChanged);
    open(vindaro::test::audioOnlyClip(1.0));
    EXPECT_NEAR(double(graph->durationMs()), 1000.0, 100.0);
    graph->run();
    EXPECT_TRUE(waitUntil([&] { return complete.count() == 1; }, 8000));
    EXPECT_EQ(sizes.count(), 0);
}

bool reachesSpeed(TFilterGraph& g, double low, double high)
{
    return vindaro::test::reachesSpeed([&] { return positionOr(g); }, low, high);
}

TEST_F(EngineTest, RateChangesSpeedAndKeepsThePosition)
{
    open(avClip(320, 240, 12.0));
    graph->run();
    ASSERT_TRUE(waitUntil([&] { return positionOr(*graph) >= 100; }));
    graph->setRate(2.0);
    EXPECT_EQ(graph->rate(), 2.0);
    EXPECT_TRUE(reachesSpeed(*graph, 1.4, 2.8));

    // The position goes on from where it was, at most at the old speed until
    // the new rate is through.
    const qint64 before = positionOr(*graph);
    QElapsedTimer sinceBefore;
    sinceBefore.start();
    graph->setRate(0.0004);  // the rate knob's lowest step: a near-still picture
    EXPECT_DOUBLE_EQ(graph->rate(), 0.0004);
    EXPECT_EQ(graph->state(), GraphState::gsPlaying);
    EXPECT_TRUE(reachesSpeed(*graph, -0.01, 0.05));
    const qint64 after = positionOr(*graph);
    EXPECT_GE(after, before - 120);
    EXPECT_LE(after, before + 120 + qint64(2.8 * double(sinceBefore.elapsed())));

    graph->setRate(4.0);
    EXPECT_TRUE(reachesSpeed(*graph, 2.0, 6.0));

    graph->setRate(0.0);  // not a rate: refused, the old one stays
    EXPECT_EQ(graph->rate(), 4.0);
    graph->clear();
    EXPECT_EQ(graph->rate(), 4.0) << "the rate is a setting of the graph, not of what it holds";
}

// Each render builds a new pipeline; what was set on the graph before holds
// in the new one, in the pipeline itself and not only in the graph's record.
TEST_F(EngineTest, SettingsMadeBeforeARenderHoldAfterIt)
{
    graph->setActive(true);
    graph->setVolume(5100);
    graph->setRate(2.0);
    open(avClip(320, 240, 12.0));
    EXPECT_EQ(graph->volume(), 5100);
    EXPECT_EQ(graph->rate(), 2.0);
    EXPECT_EQ(graph->settings().volume, 5100);
    graph->run();
    ASSERT_TRUE(waitUntil([&] { return positionOr(*graph) >= 100; }));
    EXPECT_TRUE(reachesSpeed(*graph, 1.4, 2.8));

    // Silence set on one clip holds for the next, and so does the way back.
    graph->setVolume(0);
    open(avClip(160, 120, 1.0));
    EXPECT_EQ(graph->volume(), 0);
    EXPECT_TRUE(graph->settings().mute);
    graph->setVolume(8750);
    open(avClip(160, 120, 1.0));
    EXPECT_EQ(graph->volume(), 8750);
    EXPECT_FALSE(graph->settings().mute);
}

TEST_F(EngineTest, VolumeReadsBackWhatWasSet)
{
    open(avClip());
    for (int v : {10000, 8750, 5100, 1, 0, 5100}) {
        graph->setVolume(v);
        EXPECT_EQ(graph->volume(), v) << v;
    }
    graph->setVolume(-50);  // below the scale: silence
    EXPECT_EQ(graph->volume(), 0);
    graph->setVolume(20000);  // above it: full
    EXPECT_EQ(graph->volume(), 10000);

    // Plays on while silent.
    graph->setVolume(0);
    graph->run();
    EXPECT_TRUE(waitUntil([&] { return positionOr(*graph) > 300; }));
}

TEST_F(EngineTest, ReleaseWhilePlaying)
{
    TVideoWindow window;
    window.resize(320, 240);
    window.show();
    graph->setVideoWindow(&window);
    open(avClip());
    graph->run();
    ASSERT_TRUE(waitUntil([&] { return positionOr(*graph) > 300; }));
    graph->setActive(false);
    EXPECT_EQ(graph->state(), GraphState::gsUninitialised);
    EXPECT_FALSE(window.hasVideo());
    // Frames on their way to the window when the graph went have arrived by now.
    ASSERT_TRUE(vindaro::test::deliverPosted());
    EXPECT_FALSE(window.hasVideo());
    // And the engine is good for the next open.
    open(avClip());
    graph->run();
    EXPECT_TRUE(waitUntil([&] { return positionOr(*graph) > 300; }));
    graph.reset();  // destroyed while playing, with the window still there
}

TEST_F(EngineTest, WindowDeletedWhilePlaying)
{
    auto window = std::make_unique<TVideoWindow>();
    window->resize(320, 240);
    window->show();
    graph->setVideoWindow(window.get());
    open(avClip());
    graph->run();
    ASSERT_TRUE(waitUntil([&] { return window->hasVideo(); }));
    window.reset();
    EXPECT_EQ(graph->videoWindow(), nullptr);
    const qint64 before = positionOr(*graph);
    EXPECT_TRUE(waitUntil([&] { return positionOr(*graph) > before + 300; }));
}

// The bus is polled from a Qt timer where Qt's event loop is not GLib's.
// Runs the transport tests again in a child process with GLib switched off.
TEST(EngineWithoutGlibLoop, TransportStillWorks)
{
    if (qEnvironmentVariableIsSet("VINDARO_ENGINE_TEST_CHILD"))
        GTEST_SKIP() << "already the child";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
    env.insert(QStringLiteral("VINDARO_ENGINE_TEST_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=EngineTest.RunPauseStopAndSeek:EngineTest.GraphComplete*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.right(3000).toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.right(3000).toStdString();
}

// Copies a file to a name given as raw bytes (QFile would decode the name).
bool copyBytes(const QByteArray& from, const QByteArray& to)
{
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(from.constData(), "rb"), &std::fclose);
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(to.constData(), "wb"), &std::fclose);
    if (!in || !out)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        if (std::fwrite(buffer, 1, n, out.get()) != n)
            return false;
    return true;
}

// Names that file systems allow but shells and URIs trip over.
TEST_F(EngineTest, AwkwardFileNamesPlay)
{
    const QByteArray dir = QFile::encodeName(vindaro::test::scratchDir());
    const QList<QByteArray> names = {
        "with spaces.mp4", "quote\"s and 'single'.mp4", "new\nline.mp4", "percent%20and#hash?.mp4",
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.mp4",  // UTF-8 Japanese
        "latin1-\xe9\xff.mp4",                        // not UTF-8
        "noextension",
    };
    const QByteArray clip = QFile::encodeName(avClip(160, 120, 1.0));
    graph->setActive(true);
    for (const QByteArray& name : names) {
        const QByteArray path = dir + '/' + name;
        ASSERT_TRUE(copyBytes(clip, path)) << name.toStdString();
        EXPECT_TRUE(rendersFine(*graph, path)) << name.toStdString() << qPrintable(graph->lastError());
        EXPECT_GT(graph->durationMs(), 0) << name.toStdString();
    }
    // A relative name is taken against the current directory.
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(QFile::decodeName(dir));
    EXPECT_TRUE(rendersFine(*graph, "with spaces.mp4"));
    QDir::setCurrent(oldDir);
}

TEST_F(EngineTest, BadInputsFailCleanly)
{
    const QByteArray scratch = QFile::encodeName(vindaro::test::scratchDir());
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    const QList<QByteArray> names = {
        "",
        scratch + "/missing.mp4",
        scratch,  // a folder
        QFile::encodeName(vindaro::test::zeroByteFile()),
        QFile::encodeName(vindaro::test::textFileNamedMp4()),
        QFile::encodeName(vindaro::test::truncatedMp4()),
        QFile::encodeName(vindaro::test::randomBytesFile()),
        "http://127.0.0.1:" + QByteArray::number(closedPort) + "/x.mp4",
        "nosuchscheme://host/x.mp4",
        QByteArray("with\0nul.mp4", 12),
    };
    graph->setActive(true);
    for (const QByteArray& name : names) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(renderAndWait(*graph, name), RenderOutcome::Failed) << name.toStdString();
        EXPECT_LT(t.elapsed(), 5000) << name.toStdString();
        expectEmptyStopped();
        EXPECT_FALSE(graph->currentPositionMs().has_value());
        graph->run();  // does nothing on a failed graph
        EXPECT_EQ(graph->state(), GraphState::gsStopped);
    }
    // The graph is still good for a real clip afterwards.
    EXPECT_TRUE(rendersFine(*graph, QFile::encodeName(avClip())));
}

// A server that takes the connection and never answers: the render gives up
// at its bound, and the event loop keeps running meanwhile.
TEST_F(EngineTest, SilentServerEndsAtTheRenderBound)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    graph->setActive(true);
    graph->setRenderTimeoutMs(1500);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(renderAndWait(*graph, "http://127.0.0.1:" + QByteArray::number(silent.serverPort()) + "/x.mp4"),
              RenderOutcome::TimedOut);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_GE(ticks, 5) << "the event loop stood still during the render";
    expectEmptyStopped();
}

// The render returns at once and reports later, exactly once; whatever
// cancels it (a newer render, clear, release, the graph going away) leaves
// no report behind.
TEST_F(EngineTest, RendersReportOnceUnlessCancelled)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QByteArray stalled = "http://127.0.0.1:" + QByteArray::number(silent.serverPort()) + "/x.mp4";
    graph->setActive(true);
    graph->setRenderTimeoutMs(4000);
    QSignalSpy reports(graph.get(), &TFilterGraph::renderFinished);
    // A render of the stalled name is under way once its request has reached
    // the server.
    QSignalSpy asked(&silent, &QTcpServer::newConnection);
    const auto renderStalled = [&](TFilterGraph& g) {
        const qsizetype before = asked.count();
        g.renderFile(stalled);
        return waitUntil([&] { return asked.count() > before; }, 10000);
    };

    graph->renderFile("");  // fails at once, yet reports only after returning
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(graph->renderPending());
    ASSERT_TRUE(waitUntil([&] { return reports.count() == 1; }));
    EXPECT_FALSE(graph->renderPending());

    // A newer render supersedes one that still connects.
    ASSERT_TRUE(renderStalled(*graph));
    graph->renderFile(QFile::encodeName(avClip()));
    ASSERT_TRUE(waitUntil([&] { return reports.count() == 2; }));
    EXPECT_EQ(reports.last().at(0).value<RenderOutcome>(), RenderOutcome::Prerolled);
    EXPECT_EQ(graph->state(), GraphState::gsStopped);
    EXPECT_GT(graph->durationMs(), 0);
    graph->run();
    EXPECT_TRUE(waitUntil([&] { return positionOr(*graph) > 200; }));

    // Cleared or released while a render waits: no report, nothing dangles.
    ASSERT_TRUE(renderStalled(*graph));
    graph->clear();
    EXPECT_FALSE(graph->renderPending());
    expectEmptyStopped();
    ASSERT_TRUE(renderStalled(*graph));
    graph->setActive(false);
    EXPECT_EQ(graph->state(), GraphState::gsUninitialised);
    EXPECT_EQ(reports.count(), 2);
    graph->setActive(true);
    EXPECT_TRUE(rendersFine(*graph, QFile::encodeName(avClip())));
    ASSERT_TRUE(vindaro::test::deliverPosted());
    EXPECT_EQ(reports.count(), 3) << "a cancelled render reported beside the next one";

    // Even the graph object itself may go while its render waits, or while
    // its report is already queued.
    auto doomed = std::make_unique<TFilterGraph>();
    doomed->setActive(true);
    ASSERT_TRUE(renderStalled(*doomed));
    doomed.reset();
    doomed = std::make_unique<TFilterGraph>();
    doomed->setActive(true);
    doomed->renderFile("");   // its report is queued when this returns
    doomed.reset();
    ASSERT_TRUE(vindaro::test::deliverPosted());   // the queued report finds no graph
}

// Grabs what the window shows on screen (or in its backing store offscreen).
QImage shown(TVideoWindow& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool isBlack(QRgb c)
{
    return qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16;
}

// Share of non-black pixels in a rectangle of the image.
double litShare(const QImage& img, const QRect& r)
{
    int lit = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2, ++all)
            lit += isBlack(img.pixel(x, y)) ? 0 : 1;
    return all ? double(lit) / all : 0.0;
}

TEST_F(EngineTest, VideoWindowShowsLetterBoxedFrames)
{
    TVideoWindow window;
    window.resize(400, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QImage idle(8, 8, QImage::Format_RGB32);
    idle.fill(Qt::red);
    window.setIdleImage(idle);
    EXPECT_TRUE(waitUntil([&] { return shown(window).pixel(5, 5) == qRgb(255, 0, 0); }))
        << "idle picture fills the window";

    graph->setVideoWindow(&window);
    open(avClip(320, 240, 3.0));  // 4:3 in a square: bars above and below
    graph->run();
    ASSERT_TRUE(waitUntil([&] { return window.hasVideo(); }));
    EXPECT_TRUE(waitUntil([&] { return window.shownFrameSize() == QSize(400, 300); }))
        << "frames arrive scaled to the picture area";
    QImage img = shown(window);
    EXPECT_EQ(litShare(img, QRect(0, 0, 400, 45)), 0.0) << "top bar";
    EXPECT_EQ(litShare(img, QRect(0, 355, 400, 45)), 0.0) << "bottom bar";
    EXPECT_GT(litShare(img, QRect(0, 55, 400, 290)), 0.5) << "picture";

    // Paused and made wide: the last frame is scaled to the new box, bars at the sides.
    graph->pause();
    ASSERT_TRUE(waitUntil([&] { return graph->state() == GraphState::gsPaused; }));
    window.resize(600, 300);
    EXPECT_TRUE(waitUntil([&] { return window.size() == QSize(600, 300); }));
    // The held frame is scaled to the new box when the window repaints.
    EXPECT_TRUE(waitUntil([&] {
        const QImage now = shown(window);
        return litShare(now, QRect(0, 0, 95, 300)) == 0.0 && litShare(now, QRect(505, 0, 95, 300)) == 0.0
            && litShare(now, QRect(105, 0, 390, 300)) > 0.5;
    }));
    img = shown(window);
    EXPECT_EQ(litShare(img, QRect(0, 0, 95, 300)), 0.0) << "left bar";
    EXPECT_EQ(litShare(img, QRect(505, 0, 95, 300)), 0.0) << "right bar";
    EXPECT_GT(litShare(img, QRect(105, 0, 390, 300)), 0.5) << "picture";

    // Playing again, new frames come at the new box size.
    graph->run();
    EXPECT_TRUE(waitUntil([&] { return window.shownFrameSize() == QSize(400, 300); }));

    graph->clear();
    EXPECT_FALSE(window.hasVideo());
    EXPECT_TRUE(waitUntil([&] { return shown(window).pixel(300, 150) == qRgb(255, 0, 0); }))
        << "idle picture returns";
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A JPEG whose few header bytes claim 30000x30000 pixels: the render fails at
// once with the reason, before a decoder allocates the 1.3 GB such a picture
// would take, and ordinary pictures of the same kind still render.
TEST_F(EngineTest, PictureLargerThanAnyVideoIsRefused)
{
    const QString huge = vindaro::test::hugeHeaderJpeg();
    graph->setActive(true);
    const long before = peakKiB();
    QString reason;
    QObject::connect(graph.get(), &TFilterGraph::renderFinished, graph.get(),
                     [&](RenderOutcome, const QString& why) { reason = why; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(renderAndWait(*graph, QFile::encodeName(huge)), RenderOutcome::Failed);
    EXPECT_LT(clock.elapsed(), 10000) << "the render waited for its time bound";
    EXPECT_TRUE(reason.contains(QStringLiteral("larger than any video"))) << qPrintable(reason);
    EXPECT_LT(peakKiB() - before, 300 * 1024) << "a decoder allocated for the claimed size";
    expectEmptyStopped();
    EXPECT_TRUE(rendersFine(*graph, QFile::encodeName(vindaro::test::clipMadeWith(
        QStringLiteral("small.jpg"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("color=c=red:s=16x16"), QStringLiteral("-frames:v"),
                                      QStringLiteral("1")}))));
}

// In a fresh process (where GStreamer has not started yet): the engine's
// start-up on its own thread and a first graph made at once on this thread
// meet half-way, the clip plays, and the plug-ins a first render of a file
// needs are loaded only when a name waits to be opened. The clip (raw video,
// PCM sound) needs no decoder, so libav is loaded by the start-up or not at all.
bool pluginLoaded(const char* name)
{
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), name);
    const bool loaded = plugin && gst_plugin_is_loaded(plugin);
    if (plugin)
        gst_object_unref(plugin);
    return loaded;
}

void expectEarlyStartMeetsTheFirstGraph(FirstGraph firstGraph)
{
    const QByteArray clip = QFile::encodeName(vindaro::test::clipMadeWith(
        QStringLiteral("raw_pcm.avi"), {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi",
                                        "-i", "sine=frequency=440:duration=1", "-c:v", "rawvideo", "-pix_fmt",
                                        "yuv420p", "-c:a", "pcm_s16le"}));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool played = false;
            {
                const std::jthread start = startEngineEarly(firstGraph);
                TFilterGraph graph;
                graph.setActive(true);
                played = rendersFine(graph, clip);
            }
            const bool preloaded = pluginLoaded("libav");
            if (!played || preloaded != (firstGraph == FirstGraph::File)) {
                fprintf(stderr, "played %d, libav loaded %d\n", played, preloaded);
                std::exit(1);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(EngineEarlyStartDeathTest, WithANameToOpenThePluginsOfAFirstRenderAreLoaded)
{
    expectEarlyStartMeetsTheFirstGraph(FirstGraph::File);
}

TEST(EngineEarlyStartDeathTest, WithoutANameNothingMoreIsLoaded)
{
    expectEarlyStartMeetsTheFirstGraph(FirstGraph::None);
}

TEST(DecoderThreads, OneThreadUpTo720pAt30FramesAndLibavsChoiceAbove)
{
    initGStreamer();
    const struct {
        const char* caps;
        int threads;
    } cases[] = {
        {"video/x-h264, width=(int)1280, height=(int)720, framerate=(fraction)30/1", 1},
        {"video/x-h264, width=(int)1280, height=(int)720, framerate=(fraction)30000/1001", 1},
        {"video/x-h264, width=(int)640, height=(int)360, framerate=(fraction)120/1", 1},   // the same rate
        {"video/x-h264, width=(int)1280, height=(int)720, framerate=(fraction)60/1", 0},
        {"video/x-h265, width=(int)1920, height=(int)1080, framerate=(fraction)25/1", 0},
        {"video/x-h264, width=(int)1282, height=(int)720, framerate=(fraction)30/1", 0},
        {"video/x-h264, width=(int)320, height=(int)240", 0},                              // rate unknown
        {"video/x-h264, width=(int)320, height=(int)240, framerate=(fraction)0/1", 0},     // variable rate
        {"video/x-h264, framerate=(fraction)25/1", 0},
    };
    for (const auto& c : cases) {
        GstCaps* caps = gst_caps_from_string(c.caps);
        ASSERT_NE(caps, nullptr) << c.caps;
        EXPECT_EQ(decoderThreadsFor(caps), c.threads) << c.caps;
        gst_caps_unref(caps);
    }
}

TEST_F(EngineTest, ASmallPictureDecodesOnOneThread)
{
    open(vindaro::test::avClip(160, 120, 2.0));
    std::optional<PropertyInfo> threads;
    for (const ElementHandle& e : graph->inspector().elements())
        if (e.factoryName() == QLatin1String("avdec_h264"))
            threads = e.property(QStringLiteral("max-threads"));
    ASSERT_TRUE(threads.has_value()) << "no H.264 decoder with a thread count in the graph";
    EXPECT_EQ(threads->value.toLongLong(), 1);
}

// A clip's first frames may come late while its decoder warms up: they are
// shown rather than skipped, and once the clip has played a while late
// frames are skipped again to keep the picture with the sound.
TEST_F(EngineTest, LateFramesAreSkippedOnlyOnceTheClipHasStarted)
{
    open(vindaro::test::avClip(160, 120, 4.0));
    const auto videoSinkSkipsLateFrames = [&]() -> std::optional<bool> {
        for (const ElementHandle& e : graph->inspector().elements())
            if (e.factoryName() == QLatin1String("appsink"))
                if (const auto qos = e.property(QStringLiteral("qos")))
                    return qos->value.toBool();
        return std::nullopt;
    };
    ASSERT_TRUE(videoSinkSkipsLateFrames().has_value()) << "no video sink in the graph";
    EXPECT_FALSE(*videoSinkSkipsLateFrames());
    graph->run();
    ASSERT_TRUE(waitUntil([&] { return videoSinkSkipsLateFrames().value_or(false); }, 10000));
    EXPECT_GE(positionOr(*graph), 1400);
}

TEST(VideoWindowGeometry, LetterBox)
{
    EXPECT_EQ(TVideoWindow::letterBox(QSizeF(320, 240), QRect(0, 0, 400, 400)), QRect(0, 50, 400, 300));
    EXPECT_EQ(TVideoWindow::letterBox(QSizeF(1920, 1080), QRect(0, 0, 960, 540)), QRect(0, 0, 960, 540));
    EXPECT_EQ(TVideoWindow::letterBox(QSizeF(100, 400), QRect(10, 10, 200, 200)), QRect(85, 10, 50, 200));
    EXPECT_EQ(TVideoWindow::letterBox(QSizeF(), QRect(0, 0, 30, 20)), QRect(0, 0, 30, 20));
}

TEST_F(EngineTest, WithoutWindowThePictureStillKeepsTime)
{
    open(vindaro::test::videoOnlyClip(320, 240, 6.0));
    graph->run();
    ASSERT_TRUE(waitUntil([&] { return positionOr(*graph) >= 100; }));
    EXPECT_TRUE(reachesSpeed(*graph, 0.6, 1.5));
}

}  // namespace

// ------------------------------------------------------------ thread priority

namespace {

// The nice value of every thread of the process, from /proc (field 19 of
// each task's stat, counted behind the name's closing parenthesis).
QMap<QString, int> threadNices()
{
    QMap<QString, int> nices;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;   // ended meanwhile
        const QByteArray text = stat.readAll();
        const QByteArray name = text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
        nices.insert(task + QLatin1Char(' ') + QString::fromUtf8(name),
                     text.mid(text.lastIndexOf(')') + 2).split(' ').value(16).toInt());
    }
    return nices;
}

}  // namespace

// The high priority option reaches the threads a pipeline starts after it
// was set, also where GLib's pools would start them with the scheduling of
// the pool's first user.
TEST(StreamingThreads, ThreadsStartedLaterFollowTheWantedNice)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "raising the priority needs root here";
    TFilterGraph graph;
    graph.setRenderTimeoutMs(10000);
    graph.setActive(true);
    // A first clip at normal priority, of few streams: the pools exist, and
    // the next clip's pipeline needs threads they have not made yet.
    ASSERT_TRUE(rendersFine(graph, QFile::encodeName(vindaro::test::audioOnlyClip(3.0, QStringLiteral("wav")))));
    graph.run();
    ASSERT_TRUE(waitUntil([&] { return graph.currentPositionMs().value_or(0) > 200; }));

    for (const int nice : {-10, 0}) {
        vindaro::shell::SetProcessPriority(nice != 0);
        setStreamingThreadNice(nice);
        ASSERT_TRUE(rendersFine(graph, QFile::encodeName(avClip(352, 288, 3.0, QStringLiteral("mkv")))));
        graph.run();
        ASSERT_TRUE(waitUntil([&] { return graph.currentPositionMs().value_or(0) > 500; }));
        const QMap<QString, int> nices = threadNices();
        for (auto it = nices.begin(); it != nices.end(); ++it)
            EXPECT_EQ(it.value(), nice) << qPrintable(it.key());
    }
}
