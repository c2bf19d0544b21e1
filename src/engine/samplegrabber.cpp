#include "engine/samplegrabber.h"

#include "engine/enginelog.h"
#include "engine/gsthandles.h"

#include <gst/video/video.h>

#include <mutex>

namespace vindaro::engine {

// What the probe shares with the GUI thread. The probe runs on the streaming
// thread; it stores only while `watched` names the pad it runs on, so a call
// still under way while its probe is removed stores nothing that outlives it.
struct TSampleGrabber::Probe {
    std::mutex mutex;
    GstPad* watched = nullptr;
    BufferRef frame;
    CapsRef frameCaps;    // the caps `frame` came with
    CapsRef streamCaps;   // the caps now in effect on the pad

    PadRef pad;           // GUI thread only
    gulong id = 0;

    static GstPadProbeReturn onPad(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void keep(GstPad* pad, GstBuffer* buffer);
    void follow(GstPad* pad, GstCaps* caps);
    void dropFrame();
};

GstPadProbeReturn TSampleGrabber::Probe::onPad(GstPad* pad, GstPadProbeInfo* info, gpointer self)
{
    auto* probe = static_cast<Probe*>(self);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        probe->keep(pad, GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        if (const guint n = gst_buffer_list_length(list))
            probe->keep(pad, gst_buffer_list_get(list, n - 1));
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        probe->follow(pad, caps);
    }
    return GST_PAD_PROBE_OK;
}

// A reference, not a copy; the frame before it goes back to its pool.
void TSampleGrabber::Probe::keep(GstPad* pad, GstBuffer* buffer)
{
    BufferRef previous;
    std::lock_guard lock(mutex);
    if (pad != watched || !streamCaps)
        return;
    previous = std::exchange(frame, BufferRef(gst_buffer_ref(buffer)));
    if (frameCaps.get() != streamCaps.get())
        frameCaps.reset(gst_caps_ref(streamCaps.get()));
}

void TSampleGrabber::Probe::follow(GstPad* pad, GstCaps* caps)
{
    std::lock_guard lock(mutex);
    if (pad == watched)
        streamCaps.reset(caps ? gst_caps_ref(caps) : nullptr);
}

void TSampleGrabber::Probe::dropFrame()
{
    std::lock_guard lock(mutex);
    frame.reset();
    frameCaps.reset();
}

TSampleGrabber::TSampleGrabber(GraphSettings& settings)
    : settings_(settings), probe_(std::make_unique<Probe>())
{
}

TSampleGrabber::~TSampleGrabber()
{
    attach(nullptr);
}

void TSampleGrabber::setEnabled(bool on)
{
    settings_.frameGrab = on;
    applySetting();
    qCDebug(lcEngine) << "frame grabbing" << (on ? "on" : "off");
}

bool TSampleGrabber::attached() const
{
    return settings_.frameGrab && probe_->pad;
}

void TSampleGrabber::attach(GstElement* videoPath)
{
    if (probe_->id) {
        gst_pad_remove_probe(probe_->pad.get(), probe_->id);
        probe_->id = 0;
    }
    {
        std::lock_guard lock(probe_->mutex);
        probe_->watched = nullptr;
        probe_->streamCaps.reset();
    }
    probe_->dropFrame();
    probe_->pad.reset(videoPath ? gst_element_get_static_pad(videoPath, "sink") : nullptr);
    applySetting();
}

void TSampleGrabber::forget()
{
    probe_->dropFrame();
}

// The probe exists exactly while grabbing is on and a video path exists.
void TSampleGrabber::applySetting()
{
    const bool wanted = settings_.frameGrab && probe_->pad;
    if (wanted == (probe_->id != 0))
        return;
    GstPad* pad = probe_->pad.get();
    if (wanted) {
        {
            std::lock_guard lock(probe_->mutex);
            probe_->watched = pad;
            probe_->streamCaps.reset(gst_pad_get_current_caps(pad));
        }
        probe_->id = gst_pad_add_probe(
            pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST
                                 | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            &Probe::onPad, probe_.get(), nullptr);
        return;
    }
    gst_pad_remove_probe(pad, probe_->id);
    probe_->id = 0;
    {
        std::lock_guard lock(probe_->mutex);
        probe_->watched = nullptr;
        probe_->streamCaps.reset();
    }
    probe_->dropFrame();
}

namespace {

// One conversion of a decoded frame into the memory of `image` (RGB, 8 bits
// a channel, the image's own row stride), honouring the frame's colour
// matrix and range.
bool convertInto(GstBuffer* buffer, const GstVideoInfo& in, QImage& image)
{
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_RGB, guint(image.width()), guint(image.height()));
    // The converter changes only the layout: rate and field order stay.
    out.fps_n = in.fps_n;
    out.fps_d = in.fps_d;
    out.interlace_mode = in.interlace_mode;
    out.stride[0] = int(image.bytesPerLine());
    out.size = gsize(image.sizeInBytes());
    BufferRef target(gst_buffer_new_wrapped_full(GstMemoryFlags(0), image.bits(), out.size, 0, out.size,
                                                 nullptr, nullptr));
    GstVideoFrame source, destination;
    if (!gst_video_frame_map(&source, &in, buffer, GST_MAP_READ))
        return false;
    if (!gst_video_frame_map(&destination, &out, target.get(), GST_MAP_WRITE)) {
        gst_video_frame_unmap(&source);
        return false;
    }
    GstVideoConverter* converter = gst_video_converter_new(
        &in, &out,
        gst_structure_new("options", GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
                          GST_VIDEO_DITHER_NONE, nullptr));
    if (converter) {
        gst_video_converter_frame(converter, &source, &destination);
        gst_video_converter_free(converter);
    }
    gst_video_frame_unmap(&destination);
    gst_video_frame_unmap(&source);
    return converter != nullptr;
}

}  // namespace

QImage TSampleGrabber::currentFrame() const
{
    BufferRef buffer;
    CapsRef caps;
    {
        std::lock_guard lock(probe_->mutex);
        if (!probe_->frame || !probe_->frameCaps)
            return {};
        buffer.reset(gst_buffer_ref(probe_->frame.get()));
        caps.reset(gst_caps_ref(probe_->frameCaps.get()));
    }
    GstVideoInfo in;
    if (!gst_video_info_from_caps(&in, caps.get()) || GST_VIDEO_INFO_WIDTH(&in) <= 0
        || GST_VIDEO_INFO_HEIGHT(&in) <= 0)
        return {};
    QImage image(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in), QImage::Format_RGB888);
    if (image.isNull() || !convertInto(buffer.get(), in, image)) {
        qCWarning(lcEngine) << "the held frame could not be converted";
        return {};
    }
    return image;
}

}  // namespace vindaro::engine
