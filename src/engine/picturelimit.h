#pragma once
// A few header bytes can claim a picture of any size; a decoder believes them
// and allocates for it (a JPEG claiming 30000 x 30000 takes 1.3 GB and holds
// the render for its whole time bound). Decoders are guarded so that caps
// claiming a picture larger than any real video end the stream with an error
// before anything is allocated for it. Engine-internal: it speaks GStreamer.
#include <gst/gst.h>

namespace vindaro::engine {

// Larger than 16K video on each side and in area.
constexpr int kMaxPictureSide = 16384;
constexpr gint64 kMaxPicturePixels = gint64(1) << 28;

bool pictureTooLarge(const GstCaps* caps);

// Watches the pads of one decoder: caps that claim a too large picture are
// refused with a stream error on the bus, and no data reaches the decoder
// after that.
void guardDecoderAgainstHugePictures(GstElement* decoder);

// The same guard for every decoder that will be added anywhere inside the
// top-level bin that holds `element` (for pipelines built by others, such
// as the discoverer's). Guarding the same bin twice is harmless.
void guardDecodersOfBinHolding(GstElement* element);

}  // namespace vindaro::engine
