#pragma once
// Turns the caps of one elementary stream into the media-type record that the
// stream description reads. Engine-internal: it speaks GStreamer.
#include "func/mediatype.h"

#include <gst/gst.h>

namespace vindaro::engine {

// What the media detector knows about a stream apart from its caps; used
// where the caps leave a value out (a WAV file's PCM stream comes with its
// container's caps only).
struct StreamFacts {
    int rate = 0;
    int channels = 0;
    int depth = 0;
    quint32 bitrate = 0;
};

// Never fails: caps nobody knows give a record of null GUIDs (or the major
// type only), which the description names "UnKnown".
func::MediaType mediaTypeForCaps(const GstCaps* caps, const StreamFacts& facts = {});

}  // namespace vindaro::engine
