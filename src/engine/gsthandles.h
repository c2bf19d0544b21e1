#pragma once
// Owning handles for GStreamer and GLib references, so that every reference
// the engine takes is dropped exactly once, on every path.
#include <gst/gst.h>
#include <memory>

namespace vindaro::engine {

struct GstObjectUnref {
    void operator()(gpointer p) const { if (p) gst_object_unref(p); }
};
struct GstMiniObjectUnref {
    void operator()(GstMiniObject* p) const { if (p) gst_mini_object_unref(p); }
    void operator()(GstCaps* p) const { if (p) gst_caps_unref(p); }
    void operator()(GstMessage* p) const { if (p) gst_message_unref(p); }
    void operator()(GstSample* p) const { if (p) gst_sample_unref(p); }
    void operator()(GstQuery* p) const { if (p) gst_query_unref(p); }
    void operator()(GstBuffer* p) const { if (p) gst_buffer_unref(p); }
};
struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
struct GErrorDeleter {
    void operator()(GError* e) const { if (e) g_error_free(e); }
};

template <typename T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;
using ElementRef = GstRef<GstElement>;
using BusRef = GstRef<GstBus>;
using PadRef = GstRef<GstPad>;
using CapsRef = std::unique_ptr<GstCaps, GstMiniObjectUnref>;
using MessageRef = std::unique_ptr<GstMessage, GstMiniObjectUnref>;
using SampleRef = std::unique_ptr<GstSample, GstMiniObjectUnref>;
using BufferRef = std::unique_ptr<GstBuffer, GstMiniObjectUnref>;
using GCharRef = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorRef = std::unique_ptr<GError, GErrorDeleter>;

// Takes a floating element from a factory and sinks it, so the handle owns a
// full reference whatever happens to the element later.
inline ElementRef makeElement(const char* factory, const char* name = nullptr)
{
    GstElement* e = gst_element_factory_make(factory, name);
    if (e)
        gst_object_ref_sink(e);
    return ElementRef(e);
}

}  // namespace vindaro::engine
