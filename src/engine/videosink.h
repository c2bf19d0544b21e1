#pragma once
// The video end of the graph: a bin of videocrop (the digital zoom), a
// scaler, videobalance, a converter and an appsink. While a window is
// attached, frames are scaled to the window's letter-box rectangle in the
// decoder's own layout, adjusted there, then converted to the pixel layout Qt
// paints fastest, so the window paints them without scaling. Pictures in the
// layouts most decoders give skip the scaler and the converter while the
// adjustment is idle: the sink scales and converts them in one pass. Without
// a window the frames pass unconverted and the sink only keeps time.
#include "engine/gsthandles.h"

#include <gst/video/video-info.h>

#include <QImage>
#include <QSize>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vindaro::engine {

class VideoSink {
public:
    // Both callbacks run on a streaming thread and must only hand off.
    // frameReady: a new frame waits in takeFrame() (raised once until taken).
    // sourceChanged: the decoded picture size may have changed.
    VideoSink(std::function<void()> frameReady, std::function<void()> sourceChanged);
    ~VideoSink();
    VideoSink(const VideoSink&) = delete;
    VideoSink& operator=(const VideoSink&) = delete;

    GstElement* element() const { return bin_.get(); }

    // Any thread. An empty size means no window: frames are not converted.
    void setSurfaceSize(QSize devicePixels, qreal devicePixelRatio);
    // Decoded picture size before any scaling; empty while unknown.
    QSize sourceSize() const;
    // The newest frame not yet taken (null when none), wrapping the buffer.
    QImage takeFrame();
    // Forget frames and the source size (a new clip follows).
    void reset();
    // Digital zoom: keep the centred (100 - percent) % of each side of the
    // decoded picture, cropped before it is scaled. Any thread.
    void setCropPercent(int percent);

    // While no frames flow (paused, stopped), the picture shown would keep
    // the colours it was drawn with: this draws the last frame that reached
    // the picture adjustment again, with the adjustment's present values,
    // and hands it out as a new frame. GUI thread.
    void redrawHeldFrame();

private:
    static GstFlowReturn onNewSample(GstElement* sink, gpointer self);
    static GstFlowReturn onNewPreroll(GstElement* sink, gpointer self);
    void endStartWithoutSkipping(GstElement* sink, GstSample* sample);
    static GstPadProbeReturn onSinkPad(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn onBalanceInput(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static void onBalanceChanged(GObject* balance, GParamSpec*, gpointer self);
    void takeSample(GstSample* sample);
    void sourceCaps(GstCaps* caps);
    void updateScaleCapsLocked();
    void updateCropLocked();
    QImage paintable(GstSample* sample, QSize target, qreal devicePixelRatio);
    QImage paintImage(QSize size);
    QImage wrap(GstSample* sample, const GstVideoInfo& info, qreal devicePixelRatio) const;

    std::function<void()> frameReady_;
    std::function<void()> sourceChanged_;
    ElementRef bin_;
    ElementRef scaleCaps_;
    ElementRef paintCaps_;
    ElementRef crop_;
    ElementRef balance_;
    // The last frame that reached the picture adjustment, and its caps.
    BufferRef heldFrame_;
    CapsRef heldCaps_;
    struct Redraw;
    std::unique_ptr<Redraw> redraw_;
    int cropPercent_ = 0;

    mutable std::mutex mutex_;
    QSize surface_;
    qreal devicePixelRatio_ = 1.0;
    QSize source_;
    GstVideoInfo sourceInfo_;
    QSizeF sourceDisplay_;  // source size with its pixel aspect ratio applied
    QSize scaledTo_;        // letter-box size in the window; empty = unconverted
    bool direct_ = false;   // scaled and converted here, not by the elements
    bool balanceIdle_ = true;
    bool capsSet_ = false;
    QImage pending_;
    struct FrameId {
        const GstBuffer* buffer = nullptr;
        GstClockTime pts = GST_CLOCK_TIME_NONE;
        bool operator==(const FrameId&) const = default;
    };
    FrameId pendingId_;
    bool notified_ = false;
    std::atomic<bool> skipsLateFrames_ = false;   // QoS asked of the decoder (see kStartWithoutSkipping)
    quint64 replaced_ = 0;   // frames of this clip replaced before they were painted

    // Pictures converted here, kept for reuse once the window lets them go.
    static constexpr size_t kPoolSize = 3;
    std::mutex poolMutex_;
    std::vector<QImage> pool_;
};

}  // namespace vindaro::engine
