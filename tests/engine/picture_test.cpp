// The colour controls and the digital zoom on a playing clip: what the
// window shows, what reads back, and what survives a new render.
#include "engine/filtergraph.h"
#include "engine/picturecontrols.h"
#include "engine/videowindow.h"
#include "renderwait.h"
#include "testmedia.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vindaro::engine;

namespace {

template <typename Pred>
bool waitUntil(Pred done)
{
    return QTest::qWaitFor(done, 5000);
}

struct Rgb {
    double r = 0, g = 0, b = 0;
    double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
    double spread() const { return std::max({r, g, b}) - std::min({r, g, b}); }
};

// Mean colour of a rectangle given in fractions of the shown picture.
Rgb meanColour(const QImage& img, double x0, double y0, double x1, double y1)
{
    Rgb sum;
    int n = 0;
    for (int y = int(y0 * img.height()); y < int(y1 * img.height()); y += 2)
        for (int x = int(x0 * img.width()); x < int(x1 * img.width()); x += 2, ++n) {
            const QRgb c = img.pixel(x, y);
            sum.r += qRed(c), sum.g += qGreen(c), sum.b += qBlue(c);
        }
    return n ? Rgb{sum.r / n, sum.g / n, sum.b / n} : Rgb{};
}

bool isRed(const Rgb& c) { return c.r > 150 && c.g < 90 && c.b < 90; }
bool isBlue(const Rgb& c) { return c.b > 130 && c.r < 90; }

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(320, 240);  // the clip's shape: no bars
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        graph.setRenderTimeoutMs(10000);
        graph.setVideoWindow(&window);
        graph.setActive(true);
        ASSERT_TRUE(vindaro::test::rendersFine(graph, QFile::encodeName(vindaro::test::centreBoxClip())));
        graph.run();
        ASSERT_TRUE(waitUntil([&] { return window.hasVideo(); }));
    }

    QImage frame() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    Rgb centre() { return meanColour(frame(), 0.35, 0.35, 0.65, 0.65); }
    Rgb corner() { return meanColour(frame(), 0.02, 0.02, 0.2, 0.2); }

    TVideoWindow window;
    TFilterGraph graph;
    PictureControls& picture = graph.pictureControls();
};

TEST_F(PictureTest, KnobValuesChangeThePlayingPicture)
{
    const Rgb plain = corner();
    ASSERT_TRUE(isBlue(plain)) << plain.r << " " << plain.g << " " << plain.b;

    picture.setBrightness(2500);  // the brightness knob at its middle
    EXPECT_TRUE(waitUntil([&] { return corner().luma() > plain.luma() + 25; })) << "brighter";
    picture.setBrightness(0);
    EXPECT_TRUE(waitUntil([&] { return corner().luma() < plain.luma() - 3; })) << "darker";
    picture.setBrightness(750);

    picture.setSaturation(0);
    EXPECT_TRUE(waitUntil([&] { return corner().spread() < 8 && centre().spread() < 8; })) << "grey";
    picture.setSaturation(10000);

    picture.setContrast(0);  // no contrast: one flat grey everywhere
    EXPECT_TRUE(waitUntil([&] { return std::abs(corner().luma() - centre().luma()) < 8; }));
    picture.setContrast(10000);

    picture.setHue(180);  // half a turn: the blue field turns yellowish
    EXPECT_TRUE(waitUntil([&] { const Rgb c = corner(); return c.r > c.b && c.g > c.b; }));

    picture.restoreDefaults();
    EXPECT_TRUE(waitUntil([&] {
        const Rgb c = corner();
        return std::abs(c.r - plain.r) < 6 && std::abs(c.g - plain.g) < 6 && std::abs(c.b - plain.b) < 6;
    })) << "reset restores the picture";
    EXPECT_EQ(picture.values(), ColourValues{});
}

// Paused or stopped, no new frame comes: the picture shown still follows
// every turn of a knob, and playing on keeps the values.
TEST_F(PictureTest, KnobsChangeAPausedOrStoppedPicture)
{
    for (const bool stop : {false, true}) {
        if (stop)
            graph.stop();
        else
            graph.pause();
        ASSERT_TRUE(waitUntil([&] { return graph.state() == (stop ? GraphState::gsStopped : GraphState::gsPaused); }));
        const Rgb plain = corner();
        ASSERT_TRUE(isBlue(plain)) << plain.r << " " << plain.g << " " << plain.b;

        picture.setBrightness(2500);
        EXPECT_TRUE(waitUntil([&] { return corner().luma() > plain.luma() + 25; })) << "brighter, stop " << stop;
        picture.setSaturation(0);
        EXPECT_TRUE(waitUntil([&] { return corner().spread() < 8; })) << "grey, stop " << stop;
        picture.restoreDefaults();
        EXPECT_TRUE(waitUntil([&] {
            const Rgb c = corner();
            return std::abs(c.r - plain.r) < 6 && std::abs(c.g - plain.g) < 6 && std::abs(c.b - plain.b) < 6;
        })) << "back, stop " << stop;
    }
    picture.setSaturation(0);
    graph.run();
    EXPECT_TRUE(waitUntil([&] { return graph.currentPositionMs().value_or(0) > 500 && corner().spread() < 8; }));
}

TEST_F(PictureTest, ZoomCropsTheCentre)
{
    EXPECT_TRUE(isBlue(corner()));
    picture.setDigitalZoom(50);  // exactly the red box
    EXPECT_TRUE(waitUntil([&] { return isRed(corner()) && isRed(centre()); }));
    EXPECT_EQ(window.shownFrameSize(), QSize(320, 240)) << "enlarged to the window";
    EXPECT_EQ(graph.settings().zoomPercent, 50);

    picture.setDigitalZoom(0);
    EXPECT_TRUE(waitUntil([&] { return isBlue(corner()) && isRed(centre()); }));
}

// Every value a knob can give reads back unchanged from the live pipeline,
// although the pipeline holds them on a coarser scale.
TEST_F(PictureTest, KnobValuesReadBackExactly)
{
    for (int p = 0; p <= 100; ++p) {
        picture.setBrightness(p * p);
        picture.setContrast(200 * p);
        picture.setHue(int(std::nearbyint(3.6 * p)) - 180);
        picture.setSaturation(200 * p);
        ASSERT_EQ(picture.brightness(), p * p) << p;
        ASSERT_EQ(picture.contrast(), 200 * p) << p;
        ASSERT_EQ(picture.hue(), int(std::nearbyint(3.6 * p)) - 180) << p;
        ASSERT_EQ(picture.saturation(), 200 * p) << p;
    }
    picture.setHue(999);
    EXPECT_EQ(picture.hue(), 180) << "clamped to the accepted range";
}

// Values and zoom outlive the pipeline: a new render shows them at once, and
// the defaults read from the new video path are the unchanged picture.
TEST_F(PictureTest, ValuesHoldAcrossRenders)
{
    picture.setSaturation(0);
    picture.setDigitalZoom(50);
    graph.setActive(false);
    EXPECT_EQ(picture.saturation(), 0) << "stored while no graph exists";
    graph.setActive(true);
    ASSERT_TRUE(vindaro::test::rendersFine(graph, QFile::encodeName(vindaro::test::centreBoxClip())));
    graph.run();
    EXPECT_TRUE(waitUntil([&] {
        const Rgb c = corner();
        return window.hasVideo() && c.spread() < 8 && c.luma() > 50;  // the red box, grey
    }));
    EXPECT_EQ(picture.saturation(), 0);
    EXPECT_EQ(picture.defaults(), ColourValues{});
}

// The picture is scaled in the decoder's own layout where it can be and
// converted for painting afterwards: every layout must still come out with
// the right colours, the right shape and the adjustment working, at a size
// where the chroma planes do not divide evenly.
TEST_F(PictureTest, EveryDecodedLayoutShowsTheRightPicture)
{
    struct Case {
        const char* pixelFormat;  // as ffmpeg names it; the decoder keeps it
        const char* codec;
    };
    const Case cases[] = {
        {"yuv420p", "libx264"},     // I420, odd scaled size
        {"yuv420p10le", "ffv1"},    // a layout the adjustment does not take
        {"yuv422p", "ffv1"},
        {"yuv444p", "ffv1"},
        {"bgr0", "ffv1"},           // RGB
    };
    window.resize(401, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        const QString clip = vindaro::test::clipMadeWith(
            QStringLiteral("layout_%1.mkv").arg(QLatin1String(c.pixelFormat)),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=0x285AB4:size=322x242:rate=30:duration=10,"
                            "drawbox=x=80:y=60:w=162:h=122:color=0xC82828:t=fill"),
             QStringLiteral("-c:v"), QLatin1String(c.codec), QStringLiteral("-pix_fmt"),
             QLatin1String(c.pixelFormat), QStringLiteral("-an")});
        ASSERT_FALSE(clip.isEmpty());
        ASSERT_TRUE(vindaro::test::rendersFine(graph, QFile::encodeName(clip)));
        graph.run();
        auto looksRight = [&] {
            if (!window.hasVideo())
                return false;
            return isBlue(corner()) && isRed(centre());
        };
        EXPECT_TRUE(waitUntil(looksRight));
        EXPECT_EQ(window.shownFrameSize(), QSize(399, 300)) << "letter-boxed to the clip's shape";
        const double plain = corner().luma();
        picture.setBrightness(2500);
        EXPECT_TRUE(waitUntil([&] { return corner().luma() > plain + 25; })) << "brighter";
        picture.restoreDefaults();
        EXPECT_TRUE(waitUntil(looksRight)) << "reset";
    }
}

}  // namespace
