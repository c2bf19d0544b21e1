/*
 * Sets a video decoder's "max-threads" from each caps event it receives.
 * fitDecoderThreadsToPicture hangs an event probe on the sink pads of a video decoder that has the
 * property. The probe picks out the caps event, and decoderThreadsFor turns its width, height and
 * framerate into 1 or 0.
 */
#include "engine/decoderthreads.h"

#include "engine/enginelog.h"

namespace vindaro::engine {

namespace {

GstPadProbeReturn fitOnCaps(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    // The caps stay owned by the event, so nothing here unrefs them.
    gst_event_parse_caps(event, &caps);
    if (!caps)
        return GST_PAD_PROBE_OK;
    const int threads = decoderThreadsFor(caps);
    // The parent comes back with its own reference, which is dropped once the property is set.
    if (GstElement* decoder = gst_pad_get_parent_element(pad)) {
        g_object_set(decoder, "max-threads", threads, nullptr);
        gst_object_unref(decoder);
    }
    qCDebug(lcEngine) << "decoder threads" << threads;
    return GST_PAD_PROBE_OK;
}

gboolean watchSinkPad(GstElement*, GstPad* pad, gpointer)
{
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &fitOnCaps, nullptr, nullptr);
    return TRUE;
}

}  // namespace

int decoderThreadsFor(const GstCaps* caps)
{
    if (gst_caps_get_size(caps) != 1)
        return 0;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0, rateN = 0, rateD = 0;
    // A missing or non-positive size or rate gives 0, for example a framerate of 0/1.
    if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height)
        || !gst_structure_get_fraction(s, "framerate", &rateN, &rateD) || width <= 0 || height <= 0
        || rateN <= 0 || rateD <= 0)
        return 0;
    // pixels * rateN / rateD <= limit, without division's rounding
    const double pixelRate = double(width) * height * rateN / rateD;
    // 1280 x 720 at 30/1 gives exactly the limit, so one thread; 1920 x 1080 at 25/1 gives
    // 51840000, so 0.
    return pixelRate <= double(kOneThreadPixelRate) ? 1 : 0;
}

void fitDecoderThreadsToPicture(GstElement* decoder)
{
    const gchar* klass = gst_element_get_metadata(decoder, GST_ELEMENT_METADATA_KLASS);
    if (klass && g_strrstr(klass, "Decoder") && g_strrstr(klass, "Video")
        && g_object_class_find_property(G_OBJECT_GET_CLASS(decoder), "max-threads"))
        gst_element_foreach_sink_pad(decoder, &watchSinkPad, nullptr);
}

}  // namespace vindaro::engine
