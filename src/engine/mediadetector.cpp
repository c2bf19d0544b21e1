#include "engine/mediadetector.h"

#include "engine/capsmediatype.h"
#include "engine/enginelog.h"
#include "engine/gsthandles.h"
#include "engine/gstruntime.h"
#include "engine/picturelimit.h"

#include <gst/pbutils/pbutils.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace vindaro::engine {

namespace {

using DiscovererRef = GstRef<GstDiscoverer>;
struct DiscovererInfoUnref {
    void operator()(GstDiscovererInfo* p) const { if (p) gst_discoverer_info_unref(p); }
};
using DiscovererInfoRef = std::unique_ptr<GstDiscovererInfo, DiscovererInfoUnref>;
struct StreamInfoUnref {
    void operator()(GstDiscovererStreamInfo* p) const { if (p) gst_discoverer_stream_info_unref(p); }
};
using StreamInfoRef = std::unique_ptr<GstDiscovererStreamInfo, StreamInfoUnref>;

// GStreamer's playback bins answer "autoplug-select" with this value
// (GST_AUTOPLUG_SELECT_EXPOSE) to expose a pad instead of plugging further.
constexpr int kAutoplugExpose = 1;

bool isDecoder(GstElementFactory* factory)
{
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    return klass && std::strstr(klass, "Decoder");
}

// The raw sound caps that the parsers of one detection gave out. The
// discoverer names a stream that is raw inside its container (a WAV file)
// by the container's caps, which do not tell integer from float samples.
struct RawAudioSeen {
    std::mutex mutex;
    std::vector<CapsRef> caps;

    static RawAudioSeen* of(GstDiscoverer* discoverer)
    {
        return static_cast<RawAudioSeen*>(g_object_get_data(G_OBJECT(discoverer), "vindaro-raw-audio"));
    }
    // The one raw sound format seen, when exactly one was.
    CapsRef single()
    {
        std::lock_guard lock(mutex);
        return caps.size() == 1 ? CapsRef(gst_caps_ref(caps.front().get())) : CapsRef();
    }
};

// The streams are told by their parsed caps: a stream is exposed where a
// decoder would come, so no picture or sound is ever decoded (a decoder and
// its frames of a 720p clip cost the player about 15 MB while it reads).
void stopBeforeDecoders(GstElement* source, RawAudioSeen* rawAudio)
{
    const GstRef<GstObject> decodeBin(gst_object_get_parent(GST_OBJECT(source)));
    if (!decodeBin || !g_signal_lookup("autoplug-select", G_OBJECT_TYPE(decodeBin.get())))
        return;
    g_signal_connect(decodeBin.get(), "autoplug-select",
                     G_CALLBACK(+[](GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer) -> int {
                         return isDecoder(factory) ? kAutoplugExpose : 0;
                     }),
                     nullptr);
    g_signal_connect(decodeBin.get(), "autoplug-continue",
                     G_CALLBACK(+[](GstElement*, GstPad*, GstCaps* caps, gpointer seen) -> gboolean {
                         const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
                         if (s && gst_structure_has_name(s, "audio/x-raw") && gst_caps_is_fixed(caps)) {
                             auto* raw = static_cast<RawAudioSeen*>(seen);
                             std::lock_guard lock(raw->mutex);
                             raw->caps.emplace_back(gst_caps_ref(caps));
                         }
                         return TRUE;
                     }),
                     rawAudio);
}

// The caps that tell what a stream holds: a container's caps around a raw
// sound stream give way to the raw caps.
CapsRef telling(CapsRef caps, RawAudioSeen* rawAudio)
{
    const GstStructure* s = caps ? gst_caps_get_structure(caps.get(), 0) : nullptr;
    if (!s || !rawAudio || !gst_structure_has_name(s, "audio/x-wav"))
        return caps;
    CapsRef raw = rawAudio->single();
    return raw ? std::move(raw) : std::move(caps);
}

DiscovererRef makeDiscoverer(int timeoutMs)
{
    initGStreamer();
    gst_pb_utils_init();
    GError* raw = nullptr;
    DiscovererRef discoverer(gst_discoverer_new(GstClockTime(timeoutMs) * GST_MSECOND, &raw));
    GErrorRef error(raw);
    if (!discoverer)
        throw MediaDetectorUnavailable(QString::fromUtf8(error ? error->message : "the discoverer could not be created"));
    auto* rawAudio = new RawAudioSeen;
    g_object_set_data_full(G_OBJECT(discoverer.get()), "vindaro-raw-audio", rawAudio,
                           [](gpointer p) { delete static_cast<RawAudioSeen*>(p); });
    g_signal_connect(discoverer.get(), "source-setup",
                     G_CALLBACK(+[](GstDiscoverer*, GstElement* source, gpointer seen) {
                         guardDecodersOfBinHolding(source);
                         stopBeforeDecoders(source, static_cast<RawAudioSeen*>(seen));
                     }),
                     rawAudio);
    return discoverer;
}

StreamFacts factsOf(GstDiscovererStreamInfo* info)
{
    StreamFacts facts;
    if (GST_IS_DISCOVERER_AUDIO_INFO(info)) {
        auto* audio = GST_DISCOVERER_AUDIO_INFO(info);
        facts.rate = int(gst_discoverer_audio_info_get_sample_rate(audio));
        facts.channels = int(gst_discoverer_audio_info_get_channels(audio));
        facts.depth = int(gst_discoverer_audio_info_get_depth(audio));
        facts.bitrate = gst_discoverer_audio_info_get_bitrate(audio);
    } else if (GST_IS_DISCOVERER_VIDEO_INFO(info)) {
        facts.bitrate = gst_discoverer_video_info_get_bitrate(GST_DISCOVERER_VIDEO_INFO(info));
    }
    return facts;
}

bool isElementaryStream(GstDiscovererStreamInfo* info)
{
    return GST_IS_DISCOVERER_AUDIO_INFO(info) || GST_IS_DISCOVERER_VIDEO_INFO(info)
           || GST_IS_DISCOVERER_SUBTITLE_INFO(info);
}

// The elementary streams of the topology, depth first: a container's streams
// in their order, and of a chain of parsers the last, most specific one.
void collectStreams(GstDiscovererStreamInfo* info, RawAudioSeen* rawAudio, TMediaDetector::Streams& out)
{
    if (!info)
        return;
    if (GST_IS_DISCOVERER_CONTAINER_INFO(info)) {
        GList* streams = gst_discoverer_container_info_get_streams(GST_DISCOVERER_CONTAINER_INFO(info));
        for (GList* s = streams; s; s = s->next)
            collectStreams(GST_DISCOVERER_STREAM_INFO(s->data), rawAudio, out);
        gst_discoverer_stream_info_list_free(streams);
        return;
    }
    StreamInfoRef next(gst_discoverer_stream_info_get_next(info));
    if (next) {
        collectStreams(next.get(), rawAudio, out);
        return;
    }
    if (!isElementaryStream(info))
        return;
    const CapsRef caps = telling(CapsRef(gst_discoverer_stream_info_get_caps(info)), rawAudio);
    out.append(mediaTypeForCaps(caps.get(), factsOf(info)));
}

TMediaDetector::Streams streamsOf(GstDiscoverer* discoverer, const QByteArray& name)
{
    TMediaDetector::Streams streams;
    const QByteArray uri = uriForName(name);
    if (uri.isEmpty())
        return streams;
    GError* raw = nullptr;
    DiscovererInfoRef info(gst_discoverer_discover_uri(discoverer, uri.constData(), &raw));
    GErrorRef error(raw);
    const GstDiscovererResult result = info ? gst_discoverer_info_get_result(info.get()) : GST_DISCOVERER_ERROR;
    qCDebug(lcEngine) << "detector:" << uri << "result" << int(result) << (error ? error->message : "");
    if (!info || result == GST_DISCOVERER_URI_INVALID || result == GST_DISCOVERER_ERROR
        || result == GST_DISCOVERER_TIMEOUT || result == GST_DISCOVERER_BUSY)
        return streams;
    StreamInfoRef top(gst_discoverer_info_get_stream_info(info.get()));
    collectStreams(top.get(), RawAudioSeen::of(discoverer), streams);
    return streams;
}

}  // namespace

MediaDetectorUnavailable::MediaDetectorUnavailable(const QString& why)
    : std::runtime_error(QStringLiteral("Media Detector not available: %1").arg(why).toStdString())
{
}

TMediaDetector::TMediaDetector(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(2);
}

TMediaDetector::~TMediaDetector()
{
    ++generation_;
    pool_.clear();
    pool_.waitForDone();
}

void TMediaDetector::detect(const QByteArray& name, std::function<void(const Streams&)> done)
{
    const quint64 generation = ++generation_;
    // Made here so that a missing component is reported to the caller at once.
    auto discoverer = std::make_shared<DiscovererRef>(makeDiscoverer(timeoutMs_));
    pool_.start([this, discoverer, name, generation, done = std::move(done)] {
        const Streams streams = streamsOf(discoverer->get(), name);
        QMetaObject::invokeMethod(this, [this, generation, streams, done] {
            if (generation == generation_)
                done(streams);
        }, Qt::QueuedConnection);
    });
}

void TMediaDetector::cancel()
{
    ++generation_;
}

TMediaDetector::Streams TMediaDetector::detectNow(const QByteArray& name, int timeoutMs)
{
    const DiscovererRef discoverer = makeDiscoverer(timeoutMs);
    return streamsOf(discoverer.get(), name);
}

void TMediaDetector::setTimeoutMs(int ms)
{
    timeoutMs_ = std::max(1, ms);
}

int TMediaDetector::timeoutMs() const
{
    return timeoutMs_;
}

}  // namespace vindaro::engine
