#pragma once
// The DVD source's decoder for MPEG audio (the Layer II sound of many PAL
// discs). The source gives such a stream as bare "audio/mpeg,
// mpegversion=1", without the layer and unframed, and every MPEG-audio
// decoder of the registry refuses those caps, so the disc would play
// silent. This decoder frames the stream with mpegaudioparse and decodes it
// with mpg123. It is registered with no rank, so that nothing picks it by
// itself: only the DVD source's decoder switch is handed it.
// Engine-internal: it speaks GStreamer.
#include <gst/gst.h>

namespace vindaro::engine {

// The decoder's factory, registered on the first call; null where
// mpegaudioparse or mpg123audiodec is not installed. Not a new reference.
GstElementFactory* dvdMpegAudioDecoderFactory();

}  // namespace vindaro::engine
