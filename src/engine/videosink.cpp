#include "engine/videosink.h"

#include "engine/enginelog.h"
#include "engine/paintconverter.h"
#include "engine/videowindow.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <string>

namespace vindaro::engine {

namespace {

// QImage::Format_RGB32 is 0xffRRGGBB in native byte order.
constexpr GstVideoFormat kPaintFormat =
    G_BYTE_ORDER == G_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_xRGB;

// Scaling and conversion are two passes, because GStreamer's fast paths
// each do one thing: scaling that keeps the decoder's layout and colours
// works plane by plane, and conversion to the paint layout at one size is a
// single table-free pass. Done in one step, both fall to the generic line
// path, which costs several times as much. Nearest-neighbour scaling, no
// dithering and no chroma filtering: each of those costs a noticeable share
// of a core and shows little at window size.
ElementRef makeConverter()
{
    ElementRef convert = makeElement("videoconvertscale");
    if (convert) {
        gst_util_set_object_arg(G_OBJECT(convert.get()), "method", "nearest-neighbour");
        gst_util_set_object_arg(G_OBJECT(convert.get()), "dither", "none");
        gst_util_set_object_arg(G_OBJECT(convert.get()), "chroma-mode", "none");
    }
    return convert;
}

// Layouts the picture adjustment works on; a picture in another layout is
// converted to the nearest of them while it is scaled.
bool balanceTakes(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_I420: case GST_VIDEO_FORMAT_YV12: case GST_VIDEO_FORMAT_Y41B:
    case GST_VIDEO_FORMAT_Y42B: case GST_VIDEO_FORMAT_Y444: case GST_VIDEO_FORMAT_NV12:
    case GST_VIDEO_FORMAT_NV21: case GST_VIDEO_FORMAT_YUY2: case GST_VIDEO_FORMAT_UYVY:
    case GST_VIDEO_FORMAT_YVYU: case GST_VIDEO_FORMAT_AYUV: case GST_VIDEO_FORMAT_ARGB:
    case GST_VIDEO_FORMAT_BGRA: case GST_VIDEO_FORMAT_ABGR: case GST_VIDEO_FORMAT_RGBA:
    case GST_VIDEO_FORMAT_xRGB: case GST_VIDEO_FORMAT_RGBx: case GST_VIDEO_FORMAT_xBGR:
    case GST_VIDEO_FORMAT_BGRx: case GST_VIDEO_FORMAT_RGB: case GST_VIDEO_FORMAT_BGR:
        return true;
    default:
        return false;
    }
}

// The layout the scaled picture has: the decoder's own where the picture
// adjustment takes it (so that scaling keeps to its fast path), else the
// 8-bit layout closest to it.
GstVideoFormat scaledFormat(const GstVideoInfo& source)
{
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&source);
    if (balanceTakes(format))
        return format;
    if (GST_VIDEO_INFO_IS_RGB(&source))
        return kPaintFormat;
    if (!GST_VIDEO_INFO_IS_YUV(&source))
        return GST_VIDEO_FORMAT_I420;
    switch (GST_VIDEO_FORMAT_INFO_W_SUB(source.finfo, 1) + GST_VIDEO_FORMAT_INFO_H_SUB(source.finfo, 1)) {
    case 0: return GST_VIDEO_FORMAT_Y444;
    case 1: return GST_VIDEO_FORMAT_Y42B;
    default: return GST_VIDEO_FORMAT_I420;
    }
}

struct MappedFrame {
    GstVideoFrame frame;
    GstSample* sample;
};

void releaseMappedFrame(void* info)
{
    auto* mapped = static_cast<MappedFrame*>(info);
    gst_video_frame_unmap(&mapped->frame);
    gst_sample_unref(mapped->sample);
    delete mapped;
}

}  // namespace

VideoSink::VideoSink(std::function<void()> frameReady, std::function<void()> sourceChanged)
    : frameReady_(std::move(frameReady)), sourceChanged_(std::move(sourceChanged))
{
    gst_video_info_init(&sourceInfo_);
    bin_ = makeElement("bin", "vindaro-video");
    scaleCaps_ = makeElement("capsfilter");
    paintCaps_ = makeElement("capsfilter");
    crop_ = makeElement("videocrop");
    ElementRef sink = makeElement("appsink");
    ElementRef scale = makeConverter();
    ElementRef convert = makeConverter();
    // Room for the picture adjustment: idle (passthrough) at its defaults,
    // and working on the scaled picture, still in the decoder's layout, when
    // set (a table lookup there, where in RGB it is a matrix per pixel).
    ElementRef balance = makeElement("videobalance");
    if (!bin_ || !scaleCaps_ || !paintCaps_ || !crop_ || !balance || !sink || !scale || !convert) {
        qCCritical(lcEngine) << "video elements are missing; pictures cannot be shown";
        bin_.reset();
        return;
    }
    g_object_set(sink.get(), "sync", TRUE, "qos", FALSE, "max-buffers", 2u, "drop", TRUE,
                 "enable-last-sample", FALSE, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = [](GstAppSink* s, gpointer self) { return onNewPreroll(GST_ELEMENT(s), self); };
    callbacks.new_sample = [](GstAppSink* s, gpointer self) { return onNewSample(GST_ELEMENT(s), self); };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);

    balance_.reset(GST_ELEMENT(gst_object_ref(balance.get())));
    g_signal_connect(balance.get(), "notify", G_CALLBACK(&VideoSink::onBalanceChanged), this);
    PadRef balanceInput(gst_element_get_static_pad(balance.get(), "sink"));
    gst_pad_add_probe(balanceInput.get(), GST_PAD_PROBE_TYPE_BUFFER, &VideoSink::onBalanceInput, this, nullptr);
    gst_bin_add_many(GST_BIN(bin_.get()), crop_.get(), scale.get(), scaleCaps_.get(), balance.get(),
                     convert.get(), paintCaps_.get(), sink.get(), nullptr);
    gst_element_link_many(crop_.get(), scale.get(), scaleCaps_.get(), balance.get(), convert.get(),
                          paintCaps_.get(), sink.get(), nullptr);
    PadRef target(gst_element_get_static_pad(crop_.get(), "sink"));
    gst_pad_add_probe(target.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM),
                      &VideoSink::onSinkPad, this, nullptr);
    gst_element_add_pad(bin_.get(), gst_ghost_pad_new("sink", target.get()));
    std::lock_guard lock(mutex_);
    updateScaleCapsLocked();
}

// A pipeline of its own that puts one held frame through the picture
// adjustment and the conversion to the paint layout.
struct VideoSink::Redraw {
    ElementRef pipeline;
    GstElement* source = nullptr;
    GstElement* balance = nullptr;
    GstElement* sink = nullptr;

    Redraw()
    {
        GError* raw = nullptr;
        const std::string description = std::string("appsrc name=src format=time ! videobalance name=balance"
                                                    " ! videoconvert ! appsink name=sink sync=false caps=video/x-raw,format=")
                                        + gst_video_format_to_string(kPaintFormat);
        GstElement* made = gst_parse_launch(description.c_str(), &raw);
        GErrorRef error(raw);
        if (!made || error) {
            if (made)
                gst_object_unref(made);
            qCWarning(lcEngine) << "held frames cannot be redrawn:" << (error ? error->message : "");
            return;
        }
        pipeline.reset(GST_ELEMENT(gst_object_ref_sink(made)));
        source = gst_bin_get_by_name(GST_BIN(made), "src");
        balance = gst_bin_get_by_name(GST_BIN(made), "balance");
        sink = gst_bin_get_by_name(GST_BIN(made), "sink");
        // The bin holds them as long as the pipeline lives.
        gst_object_unref(source);
        gst_object_unref(balance);
        gst_object_unref(sink);
        gst_element_set_state(made, GST_STATE_PLAYING);
    }
    ~Redraw()
    {
        if (pipeline)
            gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    }

    // `frame` with `from`'s values; null when it did not come out.
    GstSample* draw(GstBuffer* frame, GstCaps* caps, GstElement* from)
    {
        if (!pipeline)
            return nullptr;
        for (const char* property : {"brightness", "contrast", "hue", "saturation"}) {
            double value = 0;
            g_object_get(from, property, &value, nullptr);
            g_object_set(balance, property, value, nullptr);
        }
        // A picture the sink converts for painting itself stays in its
        // layout; the sink's caps are set before the picture's caps travel.
        GstVideoInfo info;
        const bool direct = gst_video_info_from_caps(&info, caps) && paintConverterTakes(info);
        CapsRef wanted(gst_caps_new_simple(
            "video/x-raw", "format", G_TYPE_STRING,
            gst_video_format_to_string(direct ? GST_VIDEO_INFO_FORMAT(&info) : kPaintFormat), nullptr));
        gst_app_sink_set_caps(GST_APP_SINK(sink), wanted.get());
        gst_app_src_set_caps(GST_APP_SRC(source), caps);
        if (gst_app_src_push_buffer(GST_APP_SRC(source), gst_buffer_ref(frame)) != GST_FLOW_OK)
            return nullptr;
        return gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND);
    }
};

VideoSink::~VideoSink()
{
    if (balance_)
        g_signal_handlers_disconnect_by_data(balance_.get(), this);
}

GstPadProbeReturn VideoSink::onBalanceInput(GstPad* pad, GstPadProbeInfo* info, gpointer self)
{
    auto* sink = static_cast<VideoSink*>(self);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    CapsRef caps(gst_pad_get_current_caps(pad));
    std::lock_guard lock(sink->mutex_);
    sink->heldFrame_.reset(gst_buffer_ref(buffer));
    sink->heldCaps_ = std::move(caps);
    return GST_PAD_PROBE_OK;
}

void VideoSink::redrawHeldFrame()
{
    BufferRef frame;
    CapsRef caps;
    {
        std::lock_guard lock(mutex_);
        if (!heldFrame_ || !heldCaps_ || scaledTo_.isEmpty())
            return;
        frame.reset(gst_buffer_ref(heldFrame_.get()));
        caps.reset(gst_caps_ref(heldCaps_.get()));
    }
    if (!redraw_)
        redraw_ = std::make_unique<Redraw>();
    if (GstSample* drawn = redraw_->draw(frame.get(), caps.get(), balance_.get()))
        takeSample(drawn);
}

void VideoSink::setSurfaceSize(QSize devicePixels, qreal devicePixelRatio)
{
    std::lock_guard lock(mutex_);
    surface_ = devicePixels;
    devicePixelRatio_ = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    updateScaleCapsLocked();
}

QSize VideoSink::sourceSize() const
{
    std::lock_guard lock(mutex_);
    return source_;
}

QImage VideoSink::takeFrame()
{
    std::lock_guard lock(mutex_);
    notified_ = false;
    return std::exchange(pending_, QImage());
}

void VideoSink::reset()
{
    std::lock_guard lock(mutex_);
    pending_ = QImage();
    pendingId_ = {};
    replaced_ = 0;
    heldFrame_.reset();
    heldCaps_.reset();
    source_ = QSize();
    gst_video_info_init(&sourceInfo_);
    sourceDisplay_ = QSizeF();
    updateScaleCapsLocked();
}

void VideoSink::setCropPercent(int percent)
{
    std::lock_guard lock(mutex_);
    cropPercent_ = std::clamp(percent, 0, 99);
    updateCropLocked();
}

// Equal margins on opposite sides, so the centre stays the centre; the
// cropped picture keeps the source's shape, so the letter-box of the whole
// picture fits it too.
void VideoSink::updateCropLocked()
{
    auto margins = [this](int side) {
        const int removed = side - side * (100 - cropPercent_) / 100;
        return std::pair(removed / 2, removed - removed / 2);
    };
    const auto [left, right] = margins(source_.width());
    const auto [top, bottom] = margins(source_.height());
    g_object_set(crop_.get(), "left", left, "right", right, "top", top, "bottom", bottom, nullptr);
}

namespace {

// The colours of the scaled picture: the source's own where both are YUV
// or both RGB; left open they would default by picture size (BT.709 for HD,
// BT.601 below), and the scaler would convert between them the slow way.
// A grey picture made YUV is named so, or its colours would be taken as RGB.
std::string scaledColorimetry(const GstVideoInfo& source, GstVideoFormat target)
{
    const bool targetYuv = GST_VIDEO_FORMAT_INFO_IS_YUV(gst_video_format_get_info(target));
    if (targetYuv && !GST_VIDEO_INFO_IS_YUV(&source))
        return GST_VIDEO_COLORIMETRY_BT601;
    gchar* own = gst_video_colorimetry_to_string(&source.colorimetry);
    std::string result = own ? own : "";
    g_free(own);
    return result;
}

// The scaled picture: the letter-box size, square pixels, in the layout of
// scaledFormat, with its colours named.
GstCaps* scaledCaps(const GstVideoInfo& source, QSize target)
{
    const GstVideoFormat format = scaledFormat(source);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, gst_video_format_to_string(format),
                                        "width", G_TYPE_INT, target.width(), "height", G_TYPE_INT,
                                        target.height(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    const std::string colorimetry = scaledColorimetry(source, format);
    if (!colorimetry.empty())
        gst_caps_set_simple(caps, "colorimetry", G_TYPE_STRING, colorimetry.c_str(), nullptr);
    if (format == GST_VIDEO_INFO_FORMAT(&source)) {
        if (gchar* site = gst_video_chroma_site_to_string(source.chroma_site)) {
            gst_caps_set_simple(caps, "chroma-site", G_TYPE_STRING, site, nullptr);
            g_free(site);
        }
    }
    return caps;
}

void setCaps(GstElement* filter, GstCaps* owned)
{
    CapsRef caps(owned);
    g_object_set(filter, "caps", caps.get(), nullptr);
}

}  // namespace

// The first caps filter asks for the letter-box rectangle of the source
// picture in the window, the second for the layout Qt paints fastest at that
// size; without a window or source, both for any raw video. A picture the
// sink scales and converts itself (see paintConverterTakes) passes both
// unchanged while the picture adjustment is idle.
void VideoSink::updateScaleCapsLocked()
{
    QSize target;
    if (!surface_.isEmpty() && !sourceDisplay_.isEmpty())
        target = TVideoWindow::letterBox(sourceDisplay_, QRect(QPoint(), surface_)).size();
    const bool direct = !target.isEmpty() && balanceIdle_ && paintConverterTakes(sourceInfo_);
    if (capsSet_ && target == scaledTo_ && direct == direct_)
        return;
    if (target.isEmpty() || direct) {
        setCaps(scaleCaps_.get(), gst_caps_new_empty_simple("video/x-raw"));
        setCaps(paintCaps_.get(), gst_caps_new_empty_simple("video/x-raw"));
    } else {
        setCaps(scaleCaps_.get(), scaledCaps(sourceInfo_, target));
        setCaps(paintCaps_.get(), gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                                      gst_video_format_to_string(kPaintFormat), nullptr));
    }
    scaledTo_ = target;
    direct_ = direct;
    capsSet_ = true;
    qCDebug(lcEngine) << "video scaled to" << target << (direct ? "while painted" : "");
}

// Idle is videobalance's own passthrough: every value at its default.
void VideoSink::onBalanceChanged(GObject* balance, GParamSpec*, gpointer self)
{
    double brightness = 0, contrast = 1, hue = 0, saturation = 1;
    g_object_get(balance, "brightness", &brightness, "contrast", &contrast, "hue", &hue, "saturation",
                 &saturation, nullptr);
    const bool idle = brightness == 0 && contrast == 1 && hue == 0 && saturation == 1;
    auto* sink = static_cast<VideoSink*>(self);
    std::lock_guard lock(sink->mutex_);
    if (idle == sink->balanceIdle_)
        return;
    sink->balanceIdle_ = idle;
    sink->updateScaleCapsLocked();
}

// Upstream may hold scalers and converters of its own (playbin puts some in
// front of every video sink). Were they to see what the caps filter wants,
// they would do the work at full size in two passes; told that any raw video
// is welcome, they stay in passthrough and the one converter here does it all.
bool answerCapsQuery(GstQuery* query)
{
    if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
        return false;
    GstCaps* filter = nullptr;
    gst_query_parse_caps(query, &filter);
    CapsRef raw(gst_caps_new_empty_simple("video/x-raw"));
    CapsRef result(filter ? gst_caps_intersect_full(filter, raw.get(), GST_CAPS_INTERSECT_FIRST)
                          : gst_caps_ref(raw.get()));
    gst_query_set_caps_result(query, result.get());
    return true;
}

GstPadProbeReturn VideoSink::onSinkPad(GstPad*, GstPadProbeInfo* info, gpointer self)
{
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM)
        return answerCapsQuery(GST_PAD_PROBE_INFO_QUERY(info)) ? GST_PAD_PROBE_HANDLED : GST_PAD_PROBE_OK;
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        static_cast<VideoSink*>(self)->sourceCaps(caps);
    }
    return GST_PAD_PROBE_OK;
}

// Runs before the caps reach the converter, so the very first frame is
// already scaled for the window.
void VideoSink::sourceCaps(GstCaps* caps)
{
    GstVideoInfo info;
    if (!caps || !gst_video_info_from_caps(&info, caps))
        return;
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    const int parN = std::max(1, GST_VIDEO_INFO_PAR_N(&info)), parD = std::max(1, GST_VIDEO_INFO_PAR_D(&info));
    {
        std::lock_guard lock(mutex_);
        source_ = QSize(w, h);
        sourceInfo_ = info;
        capsSet_ = false;  // the scaled layout follows the source's
        sourceDisplay_ = QSizeF(double(w) * parN / parD, h);
        updateCropLocked();
        updateScaleCapsLocked();
    }
    if (sourceChanged_)
        sourceChanged_();
}

namespace {

// The appsink hands out one sample object again and again, updating its caps
// in place; while we still hold an earlier frame it cannot, and the sample
// keeps the old caps. The sink pad's present caps are those of the buffer
// just pulled (caps travel in order with the buffers), so a sample whose caps
// differ is rebuilt around the buffer with the right ones.
GstSample* withCurrentCaps(GstElement* sink, GstSample* owned)
{
    SampleRef sample(owned);
    PadRef pad(gst_element_get_static_pad(sink, "sink"));
    CapsRef caps(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
    GstCaps* held = gst_sample_get_caps(sample.get());
    if (!caps || (held && gst_caps_is_equal(held, caps.get())))
        return sample.release();
    return gst_sample_new(gst_sample_get_buffer(sample.get()), caps.get(),
                          gst_sample_get_segment(sample.get()), nullptr);
}

}  // namespace

GstFlowReturn VideoSink::onNewSample(GstElement* sink, gpointer self)
{
    if (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        auto* videoSink = static_cast<VideoSink*>(self);
        videoSink->endStartWithoutSkipping(sink, sample);
        videoSink->takeSample(withCurrentCaps(sink, sample));
    }
    return GST_FLOW_OK;
}

namespace {

// A clip's first frames come late on large pictures: its decoder's buffers
// are new, and their memory is touched for the first time (a 2160p frame
// took a few hundred ms more than in steady play here). Asked to keep time,
// the decoder would skip them, a jump the user sees at every start. So the
// sink asks for no skipping (QoS) until this much of the clip has played,
// and shows late frames at once; from then on late frames are skipped again.
constexpr GstClockTime kStartWithoutSkipping = 1500 * GST_MSECOND;

}  // namespace

void VideoSink::endStartWithoutSkipping(GstElement* sink, GstSample* sample)
{
    if (skipsLateFrames_.load(std::memory_order_relaxed))
        return;
    const GstSegment* segment = gst_sample_get_segment(sample);
    const GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!segment || !buffer || segment->format != GST_FORMAT_TIME)
        return;
    const guint64 played = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (!GST_CLOCK_TIME_IS_VALID(played) || played < kStartWithoutSkipping)
        return;
    g_object_set(sink, "qos", TRUE, nullptr);
    skipsLateFrames_.store(true, std::memory_order_relaxed);
    qCDebug(lcEngine) << "late frames are skipped from now on";
}

GstFlowReturn VideoSink::onNewPreroll(GstElement* sink, gpointer self)
{
    if (GstSample* sample = gst_app_sink_pull_preroll(GST_APP_SINK(sink)))
        static_cast<VideoSink*>(self)->takeSample(withCurrentCaps(sink, sample));
    return GST_FLOW_OK;
}

// Newest frame wins: a frame that was not painted yet is replaced, and the
// GUI is told only once until it takes the frame. Never waits for the GUI.
void VideoSink::takeSample(GstSample* owned)
{
    SampleRef sample(owned);
    QSize target;
    qreal dpr;
    {
        std::lock_guard lock(mutex_);
        target = scaledTo_;
        dpr = devicePixelRatio_;
    }
    if (target.isEmpty())
        return;
    const GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    const FrameId id{buffer, buffer ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE};
    QImage image = paintable(sample.release(), target, dpr);
    if (image.isNull())
        return;
    bool notify = false;
    quint64 replaced = 0;
    {
        std::lock_guard lock(mutex_);
        // The preroll frame comes again as the first played one: not a loss.
        if (!pending_.isNull() && pendingId_ != id)
            replaced = ++replaced_;
        pending_ = std::move(image);
        pendingId_ = id;
        notify = !std::exchange(notified_, true);
    }
    if (replaced)
        qCInfo(lcQos) << "frames replaced before painting:" << replaced;
    if (notify && frameReady_)
        frameReady_();
}

// The sample as a picture to paint: wrapped when it is in the paint layout
// already, scaled and converted here when it is one paintConverterTakes.
// Frames in any other layout (the caps filter just changed) are skipped.
QImage VideoSink::paintable(GstSample* owned, QSize target, qreal devicePixelRatio)
{
    SampleRef sample(owned);
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample.get());
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    if (GST_VIDEO_INFO_FORMAT(&info) == kPaintFormat)
        return wrap(sample.release(), info, devicePixelRatio);
    if (!paintConverterTakes(info))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    QImage image = paintImage(target);
    convertForPaint(frame, image);
    gst_video_frame_unmap(&frame);
    image.setDevicePixelRatio(devicePixelRatio);
    std::lock_guard lock(poolMutex_);
    pool_.push_back(image);
    if (pool_.size() > kPoolSize)
        pool_.erase(pool_.begin());
    return image;
}

// An image of `size` that no one else holds: one painted earlier and let go
// by the window, or a new one. Reusing them spares the allocator and the
// page faults of a fresh picture's memory at every frame.
QImage VideoSink::paintImage(QSize size)
{
    {
        std::lock_guard lock(poolMutex_);
        for (auto it = pool_.begin(); it != pool_.end(); ++it) {
            if (it->size() == size && it->isDetached()) {
                QImage image = std::move(*it);
                pool_.erase(it);
                return image;
            }
        }
    }
    return QImage(size, QImage::Format_RGB32);
}

// A QImage over the mapped buffer; the sample lives until the image's last
// copy is gone.
QImage VideoSink::wrap(GstSample* owned, const GstVideoInfo& info, qreal devicePixelRatio) const
{
    SampleRef sample(owned);
    auto* mapped = new MappedFrame{};
    if (!gst_video_frame_map(&mapped->frame, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ)) {
        delete mapped;
        return {};
    }
    mapped->sample = sample.release();
    QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)),
                 GST_VIDEO_FRAME_WIDTH(&mapped->frame), GST_VIDEO_FRAME_HEIGHT(&mapped->frame),
                 GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), QImage::Format_RGB32,
                 &releaseMappedFrame, mapped);
    if (image.isNull()) {
        releaseMappedFrame(mapped);
        return {};
    }
    if (devicePixelRatio != 1.0)
        image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

}  // namespace vindaro::engine
