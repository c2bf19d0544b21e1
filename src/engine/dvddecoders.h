#pragma once
// The DVD source's decoders: one for the MPEG audio that none of the
// registry takes as the source gives it, and no libav where the disc needs
// none of it.
// The source decodes each stream through a switch (autoconvert) that it
// hands every decoder of the registry for DVD streams, libav's first (by
// rank), and the switch makes one element of each that could take a stream
// only to ask what it gives. So libav's plug-in, which links the whole of
// FFmpeg (about 150 libraries), is loaded before the first picture of every
// disc, though libmpeg2 and liba52 decode what DVDs carry.
// Engine-internal: it speaks GStreamer.
#include <gst/gst.h>

namespace vindaro::engine {

// For the DVD source's decoder switch, just made and not yet used: puts
// Vindaro's MPEG-audio decoder on the audio switch's list (no decoder of the
// registry takes the source's unframed MPEG audio), and takes libav's
// decoders off the list where another decoder of it declares that it takes
// everything the libav one takes. A stream that only libav takes keeps
// libav. Any other element is left alone.
void chooseDvdDecoders(GstElement* element);

}  // namespace vindaro::engine
