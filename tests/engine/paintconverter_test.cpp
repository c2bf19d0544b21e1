// The one-pass conversion for painting against GStreamer's own converter:
// the same colours for every colour matrix and range a decoder names, odd
// sizes included, and a scaled picture whose parts stand where they should.
#include "engine/paintconverter.h"
#include "engine/gsthandles.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace vindaro::engine;

namespace {

// A frame of `caps` whose samples are `sample(plane, x, y)`.
GstBuffer* makeFrame(const GstVideoInfo& info, const std::function<guint8(int, int, int)>& sample)
{
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    GstVideoFrame frame;
    EXPECT_TRUE(gst_video_frame_map(&frame, const_cast<GstVideoInfo*>(&info), buffer, GST_MAP_WRITE));
    // Only components 0 to 2 are filled, and GST_VIDEO_FRAME_COMP_DATA addresses them as Y, U, V
    // whatever the plane order. YV12 therefore gets the same samples per component as I420. Chroma
    // sizes round up: 37x23 gives 19x12.
    for (int c = 0; c < 3; ++c) {
        auto* data = static_cast<guint8*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
        for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, c); ++y)
            for (int x = 0; x < GST_VIDEO_FRAME_COMP_WIDTH(&frame, c); ++x)
                data[y * GST_VIDEO_FRAME_COMP_STRIDE(&frame, c) + x] = sample(c, x, y);
    }
    gst_video_frame_unmap(&frame);
    return buffer;
}

QImage convertedHere(const GstVideoInfo& info, GstBuffer* buffer, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    // The picture starts magenta, so a pixel that convertForPaint leaves unwritten is likely to
    // stand out in the comparison rather than match by chance.
    GstVideoFrame frame;
    EXPECT_TRUE(gst_video_frame_map(&frame, const_cast<GstVideoInfo*>(&info), buffer, GST_MAP_READ));
    // The frame stays mapped for the whole call; convertForPaint fills the image at the image's
    // own size.
    convertForPaint(frame, image);
    gst_video_frame_unmap(&frame);
    return image;
}

// The same frame through videoconvert's precise path, 16 bits a channel
// (its 8-bit fast paths round their matrix coarsely, up to 6 levels off;
// the 16-bit one widens 8-bit samples by 257 against offsets scaled by 256,
// a level or two off at the top). A wrong matrix, range or plane is 10 or
// more levels off.
QImage convertedByGStreamer(GstCaps* caps, GstBuffer* buffer)
{
    GError* error = nullptr;
    // With dither=none and chroma-mode=none the reference neither adds noise nor interpolates
    // chroma. ARGB64 keeps 16 bits a channel, so rounding happens once, in level below.
    ElementRef pipeline(gst_parse_launch("appsrc name=src format=time ! videoconvert dither=none chroma-mode=none"
                                         " ! video/x-raw,format=ARGB64 ! appsink name=sink sync=false",
                                         &error));
    EXPECT_EQ(error, nullptr);
    // A failed parse yields a null image, and the caller's size assertion then fails.
    if (!pipeline)
        return {};
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline.get()), "src");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink");
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    gst_app_src_set_caps(GST_APP_SRC(src), caps);
    // appsrc takes over the reference it is pushed, so the extra ref keeps the caller's BufferRef
    // valid.
    gst_app_src_push_buffer(GST_APP_SRC(src), gst_buffer_ref(buffer));
    // After five seconds with no sample this gives null, and the empty result fails the size
    // check.
    SampleRef sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND));
    QImage result;
    GstVideoInfo out;
    GstVideoFrame frame;
    if (sample && gst_video_info_from_caps(&out, gst_sample_get_caps(sample.get()))
        && gst_video_frame_map(&frame, &out, gst_sample_get_buffer(sample.get()), GST_MAP_READ)) {
        result = QImage(out.width, out.height, QImage::Format_RGB32);
        for (int y = 0; y < out.height; ++y) {
            // Each row is read as 16-bit words from plane 0, stepping by that plane's stride.
            const auto* line = reinterpret_cast<const guint16*>(
                static_cast<const guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)) + y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
            // This rounds to the nearest 8-bit level: 65535 gives 255, and 32896 gives (8388480 +
            // 32767) / 65535 = 128.
            auto level = [](guint16 v) { return (v * 255 + 32767) / 65535; };
            for (int x = 0; x < out.width; ++x)
                result.setPixel(x, y, qRgb(level(line[4 * x + 1]), level(line[4 * x + 2]), level(line[4 * x + 3])));
        }
        gst_video_frame_unmap(&frame);
    }
    // The pipeline goes to NULL before the element references taken by gst_bin_get_by_name are
    // dropped.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(sink);
    return result;
}

// This walks a's size, so both images must have the same size. It returns the largest absolute
// difference in any one channel, and alpha is ignored.
int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

class PaintConverterTest : public ::testing::Test {
protected:
    // GStreamer is initialised once, before any caps are parsed or pipelines built in the suite.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

TEST_F(PaintConverterTest, ColoursMatchGStreamersConverterForEveryMatrixAndRange)
{
    const char* cases[] = {
        "format=I420,colorimetry=bt601",
        "format=I420,colorimetry=bt709",
        "format=I420,colorimetry=bt2020",
        "format=I420,colorimetry=1:4:0:0",      // BT.709 matrix, full range
        "format=YV12,colorimetry=bt709",
        "format=I420,colorimetry=smpte240m",
    };
    for (const char* fields : cases) {
        SCOPED_TRACE(fields);
        // Odd sizes: the last chroma sample serves a single pixel.
        CapsRef caps(gst_caps_from_string(
            (std::string("video/x-raw,width=37,height=23,framerate=30/1,") + fields).c_str()));
        GstVideoInfo info;
        ASSERT_TRUE(gst_video_info_from_caps(&info, caps.get()));
        // Every case must go through convertForPaint, or the comparison would test nothing of it.
        ASSERT_TRUE(paintConverterTakes(info));
        // Every level of luma and the whole chroma plane, extremes included.
        BufferRef buffer(makeFrame(info, [](int plane, int x, int y) {
            // Luma steps 7 per column and 11 per row. At (0,0) the chroma samples are 90 for U and
            // 180 for V.
            return guint8(plane == 0 ? (x * 7 + y * 11) % 256 : (x * 29 + y * 53 + plane * 90) % 256);
        }));
        // The image is converted at the frame's own size, so these colours go through no scaling.
        const QImage ours = convertedHere(info, buffer.get(), QSize(37, 23));
        const QImage theirs = convertedByGStreamer(caps.get(), buffer.get());
        ASSERT_EQ(theirs.size(), ours.size());
        // Three levels allows for the reference's own rounding, against the 10 or more a wrong
        // matrix gives.
        EXPECT_LE(largestDifference(ours, theirs), 3);
    }
}

TEST_F(PaintConverterTest, ScaledPicturesKeepTheirPartsInPlace)
{
    // Left third red, the rest blue, in BT.709 limited range.
    CapsRef caps(gst_caps_from_string("video/x-raw,format=I420,width=1281,height=721,colorimetry=bt709"));
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_from_caps(&info, caps.get()));
    // split is 427: luma columns 0 to 426 are red.
    const int split = 1281 / 3;
    BufferRef buffer(makeFrame(info, [&](int plane, int x, int) {
        // Chroma columns are doubled to cover their two pixels. Column 213 maps to 426 and is red;
        // column 214 maps to 428 and is blue.
        const bool red = (plane == 0 ? x : x * 2) < split;
        const guint8 red709[] = {63, 102, 240}, blue709[] = {32, 240, 118};
        return red ? red709[plane] : blue709[plane];
    }));
    // The sizes cover a downscale, a tiny picture and an upscale of about 1.5 times.
    for (const QSize size : {QSize(1000, 563), QSize(3, 2), QSize(1922, 1081)}) {
        SCOPED_TRACE(size.width());
        const QImage image = convertedHere(info, buffer.get(), size);
        for (int y : {0, size.height() / 2, size.height() - 1}) {
            // For a width of 1000, edge is 333, so column 331 must be red and column 336 blue.
            const int edge = size.width() / 3;
            EXPECT_GT(qRed(image.pixel(0, y)), 200);
            EXPECT_LT(qBlue(image.pixel(0, y)), 40);
            EXPECT_GT(qBlue(image.pixel(size.width() - 1, y)), 200);
            // For a width of 3, edge is 1 and edge - 2 would leave the picture. Small widths check
            // only the outer columns.
            if (edge >= 4) {
                EXPECT_GT(qRed(image.pixel(edge - 2, y)), 200);
                EXPECT_GT(qBlue(image.pixel(edge + 3, y)), 200);
            }
        }
    }
}

TEST_F(PaintConverterTest, OtherLayoutsAreLeftToGStreamer)
{
    // These layouts must all be refused: semi-planar NV12, a 10-bit layout, 4:4:4 and packed RGB.
    for (const char* caps : {"video/x-raw,format=NV12,width=64,height=64", "video/x-raw,format=I420_10LE,width=64,height=64",
                             "video/x-raw,format=Y444,width=64,height=64", "video/x-raw,format=BGRx,width=64,height=64"}) {
        GstVideoInfo info;
        CapsRef parsed(gst_caps_from_string(caps));
        ASSERT_TRUE(gst_video_info_from_caps(&info, parsed.get()));
        EXPECT_FALSE(paintConverterTakes(info)) << caps;
    }
}

}  // namespace
