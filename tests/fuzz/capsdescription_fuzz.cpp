// The stream description on caps from any text: GStreamer parses the bytes as
// a caps string (demuxers hand on values a file chose, such as sizes, rates,
// codec data and format names), and every structure goes through the record
// the player builds and the line it shows. It must not crash or read past a
// buffer, and the line carries no NUL byte.
#include "engine/capsmediatype.h"
#include "fuzzcheck.h"
#include "func/mediatype.h"

#include <gst/gst.h>

#include <cstdint>
#include <string>

using namespace vindaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialised = (gst_init(nullptr, nullptr), true);
    (void)initialised;

    const std::string text(reinterpret_cast<const char*>(data), size);
    GstCaps* caps = gst_caps_from_string(text.c_str());
    if (!caps)
        return 0;
    const guint count = gst_caps_get_size(caps);
    for (guint i = 0; i < count && i < 16; ++i) {
        GstCaps* one = gst_caps_copy_nth(caps, i);
        engine::StreamFacts facts;
        facts.rate = int(size * 7 % 200000);
        facts.channels = int(size % 9);
        facts.depth = int(size % 33);
        const QByteArray line = func::MediaTypeToText(engine::mediaTypeForCaps(one, facts));
        FUZZ_CHECK(!line.isEmpty());
        FUZZ_CHECK(!line.contains('\0'));
        gst_caps_unref(one);
    }
    gst_caps_unref(caps);
    return 0;
}
