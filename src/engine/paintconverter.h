#pragma once
// Scaling and conversion to the paint layout in one pass, for the layouts
// most decoders give (8-bit planar 4:2:0): each pixel of the window-sized
// picture is made straight from the nearest decoded samples, so no picture
// of an intermediate size or layout is written and read back.
#include <gst/video/video-frame.h>

#include <QImage>

namespace vindaro::engine {

// Whether convertForPaint takes pictures described by `info`.
bool paintConverterTakes(const GstVideoInfo& info);

// Fills `target` (QImage::Format_RGB32, any size) with `frame` scaled to
// target's size (nearest neighbour) and converted with the frame's own
// colour matrix and range, as GStreamer's converter does with no dithering
// and no chroma filtering.
void convertForPaint(const GstVideoFrame& frame, QImage& target);

}  // namespace vindaro::engine
