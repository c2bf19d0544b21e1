// The frame grabber on real clips: the frame it gives is the decoded frame
// at the clip's own size, whatever the window and the zoom, paused and
// playing, checked against ffmpeg's decode of the same frame; and it keeps
// nothing unless switched on.
#include "engine/filtergraph.h"
#include "engine/picturecontrols.h"
#include "engine/samplegrabber.h"
#include "engine/videowindow.h"
#include "framecompare.h"
#include "renderwait.h"
#include "testmedia.h"
#include "testwait.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace vindaro::engine;
using namespace vindaro::test;

namespace {

class GrabberTest : public ::testing::Test {
protected:
    void SetUp() override { graph.setRenderTimeoutMs(15000); }

    void open(const QString& clip)
    {
        graph.setActive(true);
        ASSERT_TRUE(rendersFine(graph, QFile::encodeName(clip))) << qPrintable(graph.lastError());
    }

    // Waits until the grabber's frame is ffmpeg's frame at `seconds`.
    ::testing::AssertionResult becomesFrameAt(const QString& clip, double seconds)
    {
        const QImage expected = ffmpegFrame(clip, seconds);
        if (expected.isNull())
            return ::testing::AssertionFailure() << "ffmpeg gave no frame";
        FrameDifference d;
        waitUntil([&] {
            d = compareFrames(grabber.currentFrame(), expected);
            return sameFrame(d);
        }, 10000);
        if (sameFrame(d))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frame at " << seconds << " s: mean difference " << d.mean
                                             << ", close " << d.fractionClose << ", size "
                                             << grabber.currentFrame().width() << "x" << grabber.currentFrame().height();
    }

    TFilterGraph graph;
    TSampleGrabber& grabber = graph.sampleGrabber();
};

struct GrabCase {
    QSize size;
    const char* codec;
    bool window;   // a small window and the digital zoom, or no window at all
};

TEST_F(GrabberTest, FrameAtTheClipsOwnSizePausedAndPlaying)
{
    const GrabCase cases[] = {
        {{322, 242}, "h264", true},
        {{321, 241}, "ffv1", true},
        {{1920, 1080}, "h264", true},
        {{322, 242}, "h264", false},
    };
    for (const GrabCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " " << c.codec
                                        << (c.window ? " in a window, zoomed" : " without a window"));
        const QString clip = taggedClip(c.size, 4.0, QString::fromLatin1(c.codec));
        std::unique_ptr<TVideoWindow> window;
        if (c.window) {
            window = std::make_unique<TVideoWindow>();
            window->resize(200, 170);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            graph.setVideoWindow(window.get());
            graph.pictureControls().setDigitalZoom(40);
        }
        grabber.setEnabled(true);
        open(clip);
        EXPECT_TRUE(grabber.attached());

        // Rendered, the graph holds its first frame.
        EXPECT_TRUE(becomesFrameAt(clip, 0.0));
        EXPECT_EQ(grabber.currentFrame().size(), c.size);
        EXPECT_EQ(grabber.currentFrame().format(), QImage::Format_RGB888);

        // Playing, the frame follows the clip.
        graph.run();
        const QImage first = ffmpegFrame(clip, 0.0);
        EXPECT_TRUE(waitUntil([&] { return graph.currentPositionMs().value_or(0) > 1000; }, 10000));
        const QImage playing = grabber.currentFrame();
        EXPECT_EQ(playing.size(), c.size);
        EXPECT_FALSE(sameFrame(compareFrames(playing, first))) << "still the first frame while playing";

        // Paused after a seek, it is the frame the seek stopped at.
        graph.pause();
        graph.seekMs(2000);
        EXPECT_TRUE(becomesFrameAt(clip, 2.0));
        QTest::qWait(300);   // a window in which the paused frame must not change
        EXPECT_TRUE(becomesFrameAt(clip, 2.0)) << "the paused frame must hold";

        graph.setVideoWindow(nullptr);
        graph.pictureControls().setDigitalZoom(0);
        graph.setActive(false);
    }
}

TEST_F(GrabberTest, KeepsNothingWhileOffAndTheSettingOutlivesRenders)
{
    const QString small = taggedClip({322, 242}, 4.0);
    open(small);
    graph.run();
    EXPECT_TRUE(waitUntil([&] { return graph.currentPositionMs().value_or(0) > 300; }));
    EXPECT_FALSE(grabber.attached());
    EXPECT_TRUE(grabber.currentFrame().isNull()) << "off by default";

    // Switched on while playing: frames from then on.
    grabber.setEnabled(true);
    EXPECT_TRUE(grabber.attached());
    EXPECT_TRUE(waitUntil([&] { return !grabber.currentFrame().isNull(); }));
    grabber.setEnabled(false);
    EXPECT_FALSE(grabber.attached());
    EXPECT_TRUE(grabber.currentFrame().isNull()) << "off drops the frame held";
    QTest::qWait(200);   // a window in which no frame may come back while off
    EXPECT_TRUE(grabber.currentFrame().isNull());

    // On before a render: it holds for the new pipeline, with the new clip's frames.
    grabber.setEnabled(true);
    const QString hd = taggedClip({1920, 1080}, 4.0);
    open(hd);
    EXPECT_TRUE(grabber.attached());
    EXPECT_TRUE(becomesFrameAt(hd, 0.0));

    // Emptied, released: nothing held; the setting stays for the next graph.
    graph.clear();
    EXPECT_TRUE(grabber.currentFrame().isNull());
    graph.setActive(false);
    EXPECT_FALSE(grabber.attached());
    EXPECT_TRUE(graph.settings().frameGrab);
    open(small);
    EXPECT_TRUE(grabber.attached());
    EXPECT_TRUE(becomesFrameAt(small, 0.0));
}

}  // namespace
