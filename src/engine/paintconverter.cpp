/*
 * Converts an I420 or YV12 frame into a caller-sized RGB32 image in one pass, scaling by nearest
 * sample. paintConverterTakes tells beforehand whether a frame's format, size and colorimetry fit.
 * convertForPaint repeats that check and leaves the image untouched when they do not. For each
 * target row it gathers luma samples, and on even rows doubled chroma samples, into scratch lines,
 * then converts them with a fixed-point matrix built from the frame's colour matrix and range.
 */
#include "engine/paintconverter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vindaro::engine {

namespace {

// Coefficients are scaled by 2^13 = 8192 and results shifted back by 13 bits.
constexpr int kFractionBits = 13;

// The frame's YUV to RGB matrix in fixed point, from its colour matrix and
// range, as GStreamer's converter derives it.
struct Matrix {
    int yOffset;
    int luma, redFromV, greenFromU, greenFromV, blueFromU;
};

// With Kr 0.299, Kb 0.114, luma offset 16 and scales 219 and 224, this gives luma 9539, redFromV
// 13075, blueFromU 16525, greenFromU 3209 and greenFromV 6660.
bool matrixFor(const GstVideoInfo& info, Matrix& m)
{
    gdouble kr = 0, kb = 0;
    // A matrix without Kr and Kb is refused, so the frame is not taken.
    if (!gst_video_color_matrix_get_Kr_Kb(info.colorimetry.matrix, &kr, &kb))
        return false;
    gint offset[GST_VIDEO_MAX_COMPONENTS] = {};
    gint scale[GST_VIDEO_MAX_COMPONENTS] = {};
    gst_video_color_range_offsets(info.colorimetry.range, info.finfo, offset, scale);
    // A zero scale would divide by zero in the coefficients below.
    if (scale[0] <= 0 || scale[1] <= 0)
        return false;
    const double kg = 1.0 - kr - kb;
    const double one = 1 << kFractionBits;
    const double chroma = 255.0 / scale[1] * one;
    auto fixed = [](double v) { return int(v >= 0 ? v + 0.5 : v - 0.5); };
    m.yOffset = offset[0];
    m.luma = fixed(255.0 / scale[0] * one);
    m.redFromV = fixed(chroma * 2 * (1 - kr));
    m.blueFromU = fixed(chroma * 2 * (1 - kb));
    m.greenFromU = fixed(chroma * 2 * (1 - kb) * kb / kg);
    m.greenFromV = fixed(chroma * 2 * (1 - kr) * kr / kg);
    return true;
}

// Source column or row of each target one: the sample nearest its centre.
std::vector<int> nearestMap(int from, int to)
{
    std::vector<int> map(size_t(std::max(to, 0)));
    for (int i = 0; i < to; ++i)
        map[size_t(i)] = std::min(from - 1, int((int64_t(2 * i + 1) * from) / (int64_t(2) * to)));
    return map;
}

// out[i] = line[at[i]], four samples to a store.
void gather(const uint8_t* __restrict line, const int* __restrict at, uint8_t* __restrict out, int count)
{
    int i = 0;
    // Four samples are packed into one 32-bit store; the loop after handles the remaining count %
    // 4.
    for (; i + 4 <= count; i += 4) {
        const uint32_t four = uint32_t(line[at[i]]) | uint32_t(line[at[i + 1]]) << 8
                              | uint32_t(line[at[i + 2]]) << 16 | uint32_t(line[at[i + 3]]) << 24;
        std::memcpy(out + i, &four, sizeof four);
    }
    for (; i < count; ++i)
        out[i] = line[at[i]];
}

// One row of gathered samples to RGB32; written so that the compiler turns
// it into vector code.
__attribute__((target_clones("avx2", "default")))
void convertRow(const uint8_t* __restrict y, const uint8_t* __restrict u, const uint8_t* __restrict v,
                uint32_t* __restrict out, int width, const Matrix& m)
{
    const int yOffset = m.yOffset, luma = m.luma, rv = m.redFromV, gu = m.greenFromU, gv = m.greenFromV,
              bu = m.blueFromU;
    // Adding half before the shift rounds to nearest: Y 235 with neutral chroma gives (219 * 9539
    // + 4096) >> 13 = 255 with the example matrix.
    constexpr int half = 1 << (kFractionBits - 1);
    for (int x = 0; x < width; ++x) {
        const int l = (y[x] - yOffset) * luma + half;
        const int cb = u[x] - 128, cr = v[x] - 128;
        const int r = std::clamp((l + cr * rv) >> kFractionBits, 0, 255);
        const int g = std::clamp((l - cb * gu - cr * gv) >> kFractionBits, 0, 255);
        const int b = std::clamp((l + cb * bu) >> kFractionBits, 0, 255);
        // Opaque alpha in the top byte, as Format_RGB32 pixels are 0xffRRGGBB.
        out[x] = 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
}

// The frame's matrix, for the layouts and sizes this converter takes.
bool matrixIfTaken(const GstVideoInfo& info, Matrix& m)
{
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
    // Both formats are 8-bit 4:2:0 planar; GStreamer's component indices keep 1 as U and 2 as V
    // even for YV12's swapped planes.
    return (format == GST_VIDEO_FORMAT_I420 || format == GST_VIDEO_FORMAT_YV12) && GST_VIDEO_INFO_WIDTH(&info) > 0
           && GST_VIDEO_INFO_HEIGHT(&info) > 0 && matrixFor(info, m);
}

}  // namespace

bool paintConverterTakes(const GstVideoInfo& info)
{
    Matrix unused;
    return matrixIfTaken(info, unused);
}

void convertForPaint(const GstVideoFrame& frame, QImage& target)
{
    Matrix m;
    if (!matrixIfTaken(frame.info, m) || target.isNull() || target.format() != QImage::Format_RGB32)
        return;
    const int width = target.width(), height = target.height();
    // Chroma is scaled at half the target's size, plane by plane, as a
    // scaler working in the decoder's layout would; each chroma sample then
    // serves two pixels of a row and two rows.
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    const std::vector<int> columns = nearestMap(GST_VIDEO_FRAME_WIDTH(&frame), width);
    const std::vector<int> rows = nearestMap(GST_VIDEO_FRAME_HEIGHT(&frame), height);
    const std::vector<int> chromaColumns = nearestMap(GST_VIDEO_FRAME_COMP_WIDTH(&frame, 1), chromaWidth);
    const std::vector<int> chromaRows = nearestMap(GST_VIDEO_FRAME_COMP_HEIGHT(&frame, 1), chromaHeight);
    const auto samples = size_t(width);
    // u and v hold one extra byte, because an odd width such as 5 gives chroma width 3 and writes
    // indices up to 5.
    std::vector<uint8_t> y(samples), u(samples + 1), v(samples + 1);
    auto* planeY = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, 0));
    auto* planeU = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, 1));
    auto* planeV = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, 2));
    const int strideY = GST_VIDEO_FRAME_COMP_STRIDE(&frame, 0);
    const int strideU = GST_VIDEO_FRAME_COMP_STRIDE(&frame, 1);
    const int strideV = GST_VIDEO_FRAME_COMP_STRIDE(&frame, 2);
    for (int row = 0; row < height; ++row) {
        gather(planeY + ptrdiff_t(rows[size_t(row)]) * strideY, columns.data(), y.data(), width);
        // Chroma is refilled on even rows only and reused by the odd row after; row / 2 stays
        // below chromaHeight, e.g. row 4 of 5 reads index 2 of 3.
        if ((row & 1) == 0) {
            const int chromaRow = chromaRows[size_t(row / 2)];
            const uint8_t* lineU = planeU + ptrdiff_t(chromaRow) * strideU;
            const uint8_t* lineV = planeV + ptrdiff_t(chromaRow) * strideV;
            for (int x = 0; x < chromaWidth; ++x) {
                const int c = chromaColumns[size_t(x)];
                u[size_t(2 * x)] = u[size_t(2 * x + 1)] = lineU[c];
                v[size_t(2 * x)] = v[size_t(2 * x + 1)] = lineV[c];
            }
        }
        convertRow(y.data(), u.data(), v.data(), reinterpret_cast<uint32_t*>(target.scanLine(row)), width, m);
    }
}

}  // namespace vindaro::engine
