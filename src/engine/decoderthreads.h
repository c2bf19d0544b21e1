#pragma once
// How many threads a video decoder runs, chosen from the picture it is given.
// libav's decoders work on one frame per thread by default, a thread per core,
// and each thread keeps frames of its own: two threads hold about 9 MB more
// than one at 720p. A picture of at most 1280 x 720 at 30 frames a second
// decodes within a small share of one core, so it gets one thread; a larger
// or faster picture, or one whose rate is unknown, keeps libav's own choice.
// Engine-internal: it speaks GStreamer.
#include <gst/gst.h>

namespace vindaro::engine {

// Pixels a second that one decoding thread is given: 1280 x 720 at 30 frames.
constexpr gint64 kOneThreadPixelRate = gint64(1280) * 720 * 30;

// The decoder's "max-threads" for its input caps: 1, or 0 (libav's choice).
int decoderThreadsFor(const GstCaps* caps);

// Sets the decoder's thread count from every caps it receives, before it
// opens its codec for them. Elements without "max-threads" are left alone.
void fitDecoderThreadsToPicture(GstElement* decoder);

}  // namespace vindaro::engine
