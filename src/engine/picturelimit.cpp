/*
 * Keeps decoders from acting on caps that claim an oversized picture. A probe on each sink pad of
 * an element whose class metadata contains "Decoder" checks caps events; the first caps over the
 * limits mark the pad with qdata, log a warning and post a decode error on the outermost bin, and
 * after that caps events are dropped and buffers answered "not negotiated". A top-level bin can be
 * watched so decoders added at any depth later get the same probe; the same quark then marks the
 * bin as already watched.
 */
#include "engine/picturelimit.h"

#include "engine/enginelog.h"
#include "engine/gsthandles.h"

#include <cstring>

namespace vindaro::engine {

namespace {

// Set on a pad once it has refused a picture.
GQuark refusedQuark()
{
    // A function-local static is initialised once, even with concurrent callers, so the string is
    // interned only once.
    static const GQuark quark = g_quark_from_static_string("vindaro-refused-picture");
    return quark;
}

GstRef<GstElement> topLevelOf(GstElement* element)
{
    // The handle holds a reference of its own, so it is valid to return even when `element` has no
    // parent; each parent from gst_object_get_parent comes with its own reference.
    GstRef<GstElement> top(GST_ELEMENT(gst_object_ref(element)));
    while (GstObject* parent = gst_object_get_parent(GST_OBJECT(top.get())))
        top.reset(GST_ELEMENT(parent));
    return top;
}

bool refused(GstPad* pad) { return g_object_get_qdata(G_OBJECT(pad), refusedQuark()) != nullptr; }

void refuse(GstPad* pad, const GstCaps* caps)
{
    // Any non-null pointer marks the pad, since `refused` only tests for null.
    g_object_set_qdata(G_OBJECT(pad), refusedQuark(), GINT_TO_POINTER(1));
    GstRef<GstElement> decoder(gst_pad_get_parent_element(pad));
    const GCharRef described(gst_caps_to_string(caps));
    qCWarning(lcEngine) << "refused: picture larger than any video:" << described.get();
    // Without a parent element the refusal stands and is only logged.
    if (!decoder)
        return;
    GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE,
                                        "the picture is larger than any video");
    // Posted on the outermost bin: a decodebin holds back its children's
    // errors while it still tries other elements, and the generic "internal
    // data stream error" of the element upstream would be the reason shown.
    gst_element_post_message(topLevelOf(decoder.get()).get(),
                             gst_message_new_error(GST_OBJECT(decoder.get()), error, described.get()));
    // gst_message_new_error copies the error, so it is freed here.
    g_error_free(error);
}

// Caps events are checked; after a refusal every buffer is answered "not
// negotiated" without reaching the decoder, which stops the upstream
// thread as well.
GstPadProbeReturn checkInput(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        // Once refused, later caps are not checked again, so each pad posts at most one error.
        if (!refused(pad) && caps && pictureTooLarge(caps))
            refuse(pad, caps);
        // The caps that caused the refusal are dropped too, so the decoder never configures itself
        // for them.
        return refused(pad) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    }
    if (!refused(pad))
        return GST_PAD_PROBE_OK;
    // GST_PAD_PROBE_HANDLED makes the probe own the data, so the buffer or list must be released
    // here.
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
        gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
    else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        gst_buffer_list_unref(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_NOT_NEGOTIATED;
    return GST_PAD_PROBE_HANDLED;
}

gboolean watchPad(GstElement*, GstPad* pad, gpointer)
{
    const auto types = GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER
                       | GST_PAD_PROBE_TYPE_BUFFER_LIST;
    gst_pad_add_probe(pad, GstPadProbeType(types), &checkInput, nullptr, nullptr);
    // TRUE goes on to the decoder's next sink pad.
    return TRUE;
}

void onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
{
    // Non-decoders pass through unchanged; the class check inside decides.
    guardDecoderAgainstHugePictures(element);
}

}  // namespace

// Structures without integer width and height, such as ranges, are skipped. Example: 16384 x 16384
// is exactly 1 << 28 pixels, so it passes; 30000 x 30000 fails on its sides.
bool pictureTooLarge(const GstCaps* caps)
{
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        int w = 0, h = 0;
        if (!gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h))
            continue;
        if (w > kMaxPictureSide || h > kMaxPictureSide || gint64(w) * h > kMaxPicturePixels)
            return true;
    }
    return false;
}

void guardDecoderAgainstHugePictures(GstElement* decoder)
{
    // Matched as a substring of the class string.
    const gchar* klass = gst_element_get_metadata(decoder, GST_ELEMENT_METADATA_KLASS);
    if (klass && std::strstr(klass, "Decoder"))
        gst_element_foreach_sink_pad(decoder, &watchPad, nullptr);
}

void guardDecodersOfBinHolding(GstElement* element)
{
    const GstRef<GstElement> top = topLevelOf(element);
    // The mark prevents a second signal connection for the same bin; a lone element is not a bin
    // and is left alone.
    if (!GST_IS_BIN(top.get()) || g_object_get_qdata(G_OBJECT(top.get()), refusedQuark()))
        return;
    g_object_set_qdata(G_OBJECT(top.get()), refusedQuark(), GINT_TO_POINTER(1));
    g_signal_connect(top.get(), "deep-element-added", G_CALLBACK(&onDeepElementAdded), nullptr);
}

}  // namespace vindaro::engine
