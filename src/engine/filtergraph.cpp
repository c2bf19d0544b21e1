#include "engine/filtergraph.h"

#include "engine/busobserver.h"
#include "engine/decoderthreads.h"
#include "engine/dvddecoders.h"
#include "engine/dvdnavigator.h"
#include "engine/enginelog.h"
#include "engine/filechapters.h"
#include "engine/gsthandles.h"
#include "engine/graphinspector.h"
#include "engine/gstruntime.h"
#include "engine/mediacontent.h"
#include "engine/mediadetector.h"
#include "engine/picturecontrols.h"
#include "engine/picturelimit.h"
#include "engine/samplegrabber.h"
#include "engine/subtitles.h"
#include "engine/threadnice.h"
#include "engine/tracks.h"
#include "engine/videosink.h"
#include "engine/videowindow.h"
#include "func/func.h"

#include <gst/video/navigation.h>

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace vindaro::engine {

Q_LOGGING_CATEGORY(lcEngine, "vindaro.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcQos, "vindaro.engine.qos", QtWarningMsg)

namespace {

constexpr int kDefaultRenderTimeoutMs = 15000;
constexpr int kStallCheckIntervalMs = 250;
constexpr qint64 kNsPerMs = 1000000;

// playbin's "flags": video, audio, subtitles, software volume and
// deinterlacing. Not playbin's own software colour balance: it works on the
// full-size picture and costs much even while idle; the video sink brings a
// videobalance on the scaled picture, which playbin's colour-balance
// interface finds and drives.
constexpr guint kPlayFlags = 0x1 | 0x2 | 0x4 | 0x10 | 0x200;

const char* stateName(GstState s)
{
    return gst_element_state_get_name(s);
}

}  // namespace

struct TFilterGraph::Impl {
    explicit Impl(TFilterGraph* owner) : q(owner) {}

    TFilterGraph* q;
    bool active = false;
    GraphMode mode = GraphMode::gmNormal;
    GraphState state = GraphState::gsUninitialised;  // the logical target state
    bool rendered = false;
    bool pipelineUnused = false;   // made and not yet given anything to render
    GraphSettings settings;
    PictureControls picture{settings};
    TSampleGrabber grabber{settings};
    TSubtitles subtitles{settings};
    TTracks tracks{subtitles};
    int renderTimeoutMs = kDefaultRenderTimeoutMs;
    QString lastError;

    ElementRef pipeline;
    std::unique_ptr<BusObserver> bus;
    std::unique_ptr<VideoSink> video;
    QPointer<TVideoWindow> window;
    QMetaObject::Connection windowResized;
    QMetaObject::Connection windowDestroyed;

    // The render under way, until its outcome has been reported. Dropping it
    // cancels the render: its timers stop with it, and a report already
    // queued finds it gone and says nothing.
    struct RenderJob {
        QByteArray uri;
        QTimer deadline;
        QTimer stallCheck;
        int stalledChecks = 0;
        std::optional<RenderOutcome> outcome;  // decided, report queued
        QString reason;
    };
    std::shared_ptr<RenderJob> job;

    bool pausePending = false;  // OnGraphPaused is owed for our own pause()
    bool buffering = false;
    bool liveSource = false;
    // Where the last flushing seek goes, until the pipeline has settled there:
    // a position asked for meanwhile answers the target, not the old place.
    std::optional<gint64> seekTarget;
    // False once the medium refused a seek (see seekTo).
    bool seekable = true;
    // While the medium starts over, the duration it had: the pipeline answers
    // none until it has prerolled again.
    std::optional<gint64> restartDuration;
    quint16 reportedWidth = 0, reportedHeight = 0;
    bool frameShown = false;   // the rendered medium's first picture reached the window

    std::unique_ptr<TMediaDetector> detector;
    std::unique_ptr<TMediaContent> content;
    std::unique_ptr<TGraphInspector> inspector;
    std::unique_ptr<TDvdNavigator> dvd;
    std::unique_ptr<TFileChapters> chapters;
    QByteArray dvdDevice;   // what the dvd:// source reads, for the render under way
    bool dvdMode() const { return mode == GraphMode::gmDVD; }
    bool dvdRefuses(const char* what) const;
    static void onSourceSetup(GstElement* playbin, GstElement* source, gpointer self);

    // --- graph life ---
    bool createGraph();
    static void onElementSetup(GstElement* playbin, GstElement* element, gpointer);
    void releaseGraph();
    void resetToEmpty();
    bool renewPipeline();
    void forgetRendered();
    void setPipelineState(GstState target);
    void setLogicalState(GraphState s);
    void applySettings();

    // --- bus ---
    void handleMessage(GstMessage* message);
    void onEos();
    void onError(GstMessage* message);
    void onWarning(GstMessage* message);
    void onStateChanged(GstMessage* message);
    void onAsyncDone();
    void onBuffering(GstMessage* message);
    void onClockLost();
    void onLatency();
    void onRequestState(GstMessage* message);
    void onQos(GstMessage* message);
    bool renderWaiting() const { return job && !job->outcome; }
    void decideRender(RenderOutcome outcome, const QString& reason = {});
    void completeRender();
    void startPreroll();
    void watchPreroll();
    void checkStall();

    // --- seeking ---
    bool seekTo(gint64 positionNs, double newRate);
    void restartFromStart();
    std::optional<gint64> queryPosition() const;

    // --- video ---
    void reportVideoSize();
    void deliverFrame();
    void attachWindow(TVideoWindow* w);
};

// ---------------------------------------------------------------- graph life

bool TFilterGraph::Impl::createGraph()
{
    initGStreamer();
    pipeline = makeElement("playbin", "vindaro-graph");
    if (!pipeline) {
        qCCritical(lcEngine) << "playbin is missing; nothing can be played";
        return false;
    }
    pipelineUnused = true;
    g_signal_connect(pipeline.get(), "element-setup", G_CALLBACK(&Impl::onElementSetup), nullptr);
    g_signal_connect(pipeline.get(), "source-setup", G_CALLBACK(&Impl::onSourceSetup), this);
    g_object_set(pipeline.get(), "flags", kPlayFlags, nullptr);
    if (audioOutput() == AudioOutput::ClockOnly) {
        ElementRef audio = makeClockOnlyAudioSink();
        if (audio)
            g_object_set(pipeline.get(), "audio-sink", audio.get(), nullptr);
    }
    video = std::make_unique<VideoSink>(
        [this] { QMetaObject::invokeMethod(q, [this] { deliverFrame(); }, Qt::QueuedConnection); },
        [this] { QMetaObject::invokeMethod(q, [this] { reportVideoSize(); }, Qt::QueuedConnection); });
    if (video->element())
        g_object_set(pipeline.get(), "video-sink", video->element(), nullptr);
    attachWindow(window);
    BusRef pipelineBus(gst_element_get_bus(pipeline.get()));
    followStreamingThreadNice(pipelineBus.get());
    bus = std::make_unique<BusObserver>(pipelineBus.get(), [this](GstMessage* m) { handleMessage(m); });
    applySettings();
    picture.attach(pipeline.get(), video.get());
    grabber.attach(video->element());
    subtitles.attach(pipeline.get());
    tracks.attach(pipeline.get());
    return true;
}

// libav's video decoders render straight into the pipeline's buffers by
// default, but keep holding them as reference pictures; each finished frame
// is then copied into freshly allocated memory before it goes on. Decoding
// into libav's own frames and copying once into pooled buffers is cheaper.
void TFilterGraph::Impl::onElementSetup(GstElement*, GstElement* element, gpointer)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "direct-rendering"))
        g_object_set(element, "direct-rendering", FALSE, nullptr);
    guardDecoderAgainstHugePictures(element);
    fitDecoderThreadsToPicture(element);
    chooseDvdDecoders(element);
}

// The dvd:// source reads the device chosen for the render; a path inside
// the URI would not be unescaped, so it goes in the source's property.
void TFilterGraph::Impl::onSourceSetup(GstElement*, GstElement* source, gpointer self)
{
    const auto* impl = static_cast<Impl*>(self);
    if (impl->dvdMode() && g_object_class_find_property(G_OBJECT_GET_CLASS(source), "device"))
        g_object_set(source, "device", impl->dvdDevice.constData(), nullptr);
}

// In DVD mode a pause, stop or seek is refused while no title plays: on a
// menu the source hangs on them, and on a vanished volume it crashes.
bool TFilterGraph::Impl::dvdRefuses(const char* what) const
{
    if (!dvdMode())
        return false;
    const TDvdNavigator* nav = q->dvdNavigator();
    if (nav && !nav->inMenu())
        return false;
    qCDebug(lcEngine) << what << "refused: no DVD title plays";
    return true;
}

void TFilterGraph::Impl::releaseGraph()
{
    job.reset();
    dvd->detach();
    if (pipeline) {
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        qCDebug(lcEngine) << "graph released";
    }
    picture.attach(nullptr, nullptr);
    grabber.attach(nullptr);
    subtitles.attach(nullptr);
    tracks.attach(nullptr);
    bus.reset();
    pipeline.reset();
    pipelineUnused = false;
    video.reset();
    forgetRendered();
}

// Nothing rendered any more: no picture, no pending pause, seek or size.
void TFilterGraph::Impl::forgetRendered()
{
    if (window)
        window->clearVideo();
    rendered = false;
    content->reset();
    chapters->reset();
    frameShown = false;
    pausePending = buffering = liveSource = false;
    seekTarget.reset();
    seekable = true;
    restartDuration.reset();
    reportedWidth = reportedHeight = 0;
}

// Replaces the pipeline with a new empty one; the settings carry over.
bool TFilterGraph::Impl::renewPipeline()
{
    releaseGraph();
    return createGraph();
}

// What a new pipeline takes from the settings before anything plays. The
// rate needs a prerolled pipeline and is applied once the render has one.
void TFilterGraph::Impl::applySettings()
{
    g_object_set(pipeline.get(), "mute", gboolean(settings.mute), "volume",
                 amplitudeForVolume(settings.volume), nullptr);
}

// Back to an active graph that holds nothing: state stopped, duration 0.
void TFilterGraph::Impl::resetToEmpty()
{
    job.reset();
    dvd->detach();
    if (pipeline && rendered)
        qCDebug(lcEngine) << "graph cleared";
    if (pipeline)
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (video)
        video->reset();
    grabber.forget();
    forgetRendered();
    setLogicalState(GraphState::gsStopped);
}

void TFilterGraph::Impl::setPipelineState(GstState target)
{
    const GstStateChangeReturn ret = gst_element_set_state(pipeline.get(), target);
    if (ret == GST_STATE_CHANGE_FAILURE)
        qCWarning(lcEngine) << "state change to" << stateName(target) << "failed";
    else
        qCDebug(lcEngine) << "state change to" << stateName(target) << gst_element_state_change_return_get_name(ret);
}

void TFilterGraph::Impl::setLogicalState(GraphState s)
{
    if (state == s)
        return;
    qCDebug(lcEngine) << "state" << int(state) << "->" << int(s);
    state = s;
    Q_EMIT q->stateChanged(s);
}

// ----------------------------------------------------------------------- bus

void TFilterGraph::Impl::handleMessage(GstMessage* message)
{
    if (!pipeline)
        return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS: onEos(); break;
    case GST_MESSAGE_ERROR: onError(message); break;
    case GST_MESSAGE_WARNING: onWarning(message); break;
    case GST_MESSAGE_STATE_CHANGED: onStateChanged(message); break;
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline.get()))
            onAsyncDone();
        break;
    case GST_MESSAGE_BUFFERING: onBuffering(message); break;
    case GST_MESSAGE_CLOCK_LOST: onClockLost(); break;
    case GST_MESSAGE_LATENCY: onLatency(); break;
    case GST_MESSAGE_REQUEST_STATE: onRequestState(message); break;
    case GST_MESSAGE_TAG: content->onTagMessage(message); break;
    case GST_MESSAGE_TOC:
        if (!dvdMode())   // a DVD's chapters are its navigator's
            chapters->onTocMessage(message);
        break;
    case GST_MESSAGE_DURATION_CHANGED: dvd->cellChanged(); break;
    case GST_MESSAGE_QOS: onQos(message); break;
    case GST_MESSAGE_ELEMENT:
        if (gst_navigation_message_get_type(message) == GST_NAVIGATION_MESSAGE_COMMANDS_CHANGED)
            dvd->cellChanged();
        break;
    default: break;
    }
}

// Each element that drops a late frame (the sink, a decoder skipping work,
// a converter) posts its running count; the benchmarks read these lines.
void TFilterGraph::Impl::onQos(GstMessage* message)
{
    if (!lcQos().isInfoEnabled())
        return;
    GstFormat format = GST_FORMAT_UNDEFINED;
    guint64 processed = 0, dropped = 0;
    gst_message_parse_qos_stats(message, &format, &processed, &dropped);
    if (format != GST_FORMAT_BUFFERS)
        return;
    gchar* name = gst_object_get_path_string(GST_MESSAGE_SRC(message));
    qCInfo(lcQos).nospace() << "frames dropped by " << name << ": " << dropped << " (" << processed << " processed)";
    g_free(name);
}

void TFilterGraph::Impl::onEos()
{
    qCDebug(lcEngine) << "end of stream";
    if (renderWaiting()) {
        // A stream that ends before it prerolls has nothing to show.
        decideRender(RenderOutcome::Failed, QStringLiteral("stream ended before anything could be shown"));
        return;
    }
    if (rendered)
        Q_EMIT q->OnGraphComplete();
}

void TFilterGraph::Impl::onError(GstMessage* message)
{
    const QString problem = describeProblem(message);
    if (renderWaiting())
        decideRender(RenderOutcome::Failed, problem);
    else if (rendered && dvdMode())
        dvd->pipelineError();
    else if (rendered)
        Q_EMIT q->OnErrorAbort(problem);
}

void TFilterGraph::Impl::onWarning(GstMessage* message)
{
    describeProblem(message);
}

// OnGraphPaused answers our own pause(): it is raised once, when the
// pipeline has settled in PAUSED after pause() asked for it (also when a seek
// made just before had it preroll again). Seeks on their own and the pauses
// made for buffering raise nothing.
void TFilterGraph::Impl::onStateChanged(GstMessage* message)
{
    if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline.get()))
        return;
    GstState oldState, newState, pending;
    gst_message_parse_state_changed(message, &oldState, &newState, &pending);
    qCDebug(lcEngine) << "pipeline" << stateName(oldState) << "->" << stateName(newState)
                     << "pending" << stateName(pending);
    if (newState == GST_STATE_PLAYING)  // written only when GST_DEBUG_DUMP_DOT_DIR is set
        GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(pipeline.get()), GST_DEBUG_GRAPH_SHOW_ALL, "vindaro-playing");
    if (newState == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING && pausePending
        && state == GraphState::gsPaused) {
        pausePending = false;
        Q_EMIT q->OnGraphPaused();
    }
}

void TFilterGraph::Impl::onAsyncDone()
{
    qCDebug(lcEngine) << "async done";
    seekTarget.reset();
    restartDuration.reset();
    if (!renderWaiting())
        return;
    gint videoStreams = 0;
    if (dvdMode())
        g_object_get(pipeline.get(), "n-video", &videoStreams, nullptr);
    if (dvdMode() && videoStreams == 0)
        decideRender(RenderOutcome::Failed, QStringLiteral("the DVD's picture could not be rendered"));
    else
        decideRender(RenderOutcome::Prerolled);
}

// Network streams: hold the pipeline in PAUSED until the buffer is full,
// then go on if the player wants to play.
void TFilterGraph::Impl::onBuffering(GstMessage* message)
{
    if (liveSource)
        return;
    gint percent = 100;
    gst_message_parse_buffering(message, &percent);
    qCDebug(lcEngine) << "buffering" << percent;
    if (percent < 100 && !buffering) {
        buffering = true;
        if (state == GraphState::gsPlaying)
            setPipelineState(GST_STATE_PAUSED);
    } else if (percent >= 100 && buffering) {
        buffering = false;
        if (state == GraphState::gsPlaying)
            setPipelineState(GST_STATE_PLAYING);
    }
}

void TFilterGraph::Impl::onClockLost()
{
    qCDebug(lcEngine) << "clock lost; selecting a new one";
    if (state != GraphState::gsPlaying)
        return;
    setPipelineState(GST_STATE_PAUSED);
    setPipelineState(GST_STATE_PLAYING);
}

void TFilterGraph::Impl::onLatency()
{
    gst_bin_recalculate_latency(GST_BIN(pipeline.get()));
}

void TFilterGraph::Impl::onRequestState(GstMessage* message)
{
    GstState requested = GST_STATE_VOID_PENDING;
    gst_message_parse_request_state(message, &requested);
    qCDebug(lcEngine) << "element asks for state" << stateName(requested);
    if (!rendered)
        return;
    if (requested == GST_STATE_PLAYING)
        q->run();
    else if (requested == GST_STATE_PAUSED)
        q->pause();
}

// ------------------------------------------------------------------ render

// The outcome is reported from the event loop, never from inside renderFile,
// so whoever started the render has returned before hearing of it.
void TFilterGraph::Impl::decideRender(RenderOutcome outcome, const QString& reason)
{
    if (!renderWaiting())
        return;
    job->outcome = outcome;
    job->reason = reason;
    job->deadline.stop();
    job->stallCheck.stop();
    QMetaObject::invokeMethod(q, [this, pending = std::weak_ptr<RenderJob>(job)] {
        if (!pending.expired())
            completeRender();
    }, Qt::QueuedConnection);
}

void TFilterGraph::Impl::completeRender()
{
    const std::shared_ptr<RenderJob> done = std::move(job);
    const RenderOutcome outcome = *done->outcome;
    if (outcome == RenderOutcome::Prerolled) {
        rendered = true;
        if (dvdMode())
            dvd->attach(pipeline.get(), dvdDevice);
        else if (settings.rate != 1.0)
            seekTo(0, settings.rate);
        if (!dvdMode())
            chapters->onRendered();
        qCDebug(lcEngine) << "rendered" << done->uri << "duration" << q->durationMs() << "ms"
                          << (liveSource ? "(live)" : "");
        reportVideoSize();
    } else {
        lastError = done->reason;
        qCWarning(lcEngine).noquote() << "render failed:" << done->uri << ":" << lastError;
        if (pipeline)
            resetToEmpty();
    }
    Q_EMIT q->renderFinished(outcome, done->reason);
}

void TFilterGraph::Impl::startPreroll()
{

    const GstStateChangeReturn ret = gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    if (ret == GST_STATE_CHANGE_FAILURE) {
        bus->drain();  // the error that explains it is waiting there
        decideRender(RenderOutcome::Failed, QStringLiteral("the pipeline could not start"));
    } else if (ret == GST_STATE_CHANGE_NO_PREROLL) {
        liveSource = true;
        decideRender(RenderOutcome::Prerolled);
    } else if (ret == GST_STATE_CHANGE_SUCCESS) {
        decideRender(RenderOutcome::Prerolled);
    } else {
        watchPreroll();
    }
}

// While the preroll is awaited the event loop runs on: the bus brings the
// answer, the deadline ends the wait, and the stall check ends it when the
// streaming threads have all stopped without an answer.
void TFilterGraph::Impl::watchPreroll()
{
    job->deadline.setSingleShot(true);
    QObject::connect(&job->deadline, &QTimer::timeout, [this] {
        decideRender(RenderOutcome::TimedOut, QStringLiteral("no answer within %1 ms").arg(renderTimeoutMs));
    });
    job->deadline.start(renderTimeoutMs);
    QObject::connect(&job->stallCheck, &QTimer::timeout, [this] { checkStall(); });
    job->stallCheck.start(kStallCheckIntervalMs);
}

void TFilterGraph::Impl::checkStall()
{
    job->stalledChecks = anyStreamingTaskRuns(pipeline.get()) ? 0 : job->stalledChecks + 1;
    if (job->stalledChecks >= 2)
        decideRender(RenderOutcome::Failed, QStringLiteral("the stream stopped before anything could be shown"));
}

// ------------------------------------------------------------------- seeking

std::optional<gint64> TFilterGraph::Impl::queryPosition() const
{
    gint64 position = 0;
    if (rendered && seekTarget)
        return seekTarget;
    if (!rendered || !gst_element_query_position(pipeline.get(), GST_FORMAT_TIME, &position)
        || position < 0)
        return std::nullopt;
    return position;
}

// Some demuxers flush their stream before they refuse a seek and then send
// nothing more, though the seeking query called the medium seekable
// (RealMedia without an index does this): the picture and the position stay
// where they were for good. So a refused seek starts the medium over from its
// beginning, and from then on only seeks to the start are made, each by
// starting over; seeks elsewhere are left out.
bool TFilterGraph::Impl::seekTo(gint64 positionNs, double newRate)
{
    if (!rendered || dvdRefuses("seek"))
        return false;
    if (dvdMode()) {
        // Only within the title, through the navigator's guards.
        dvd->playAtTimeInTitle(dvd->currentTitle(), TDvdNavigator::timeCodeForSeconds(int(positionNs / 1000000000)));
        return true;
    }
    positionNs = std::max<gint64>(0, positionNs);
    if (!seekable) {
        if (positionNs == 0)
            restartFromStart();
        else
            qCDebug(lcEngine) << "seek to" << positionNs / kNsPerMs << "ms left out: the medium cannot seek";
        return positionNs == 0;
    }
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const bool ok = gst_element_seek(pipeline.get(), newRate, GST_FORMAT_TIME, flags,
                                     GST_SEEK_TYPE_SET, positionNs,
                                     GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    if (!ok) {
        qCWarning(lcEngine) << "seek to" << positionNs / kNsPerMs << "ms at rate" << newRate << "refused";
        if (!liveSource) {
            seekable = false;
            restartFromStart();
        }
        return false;
    }
    qCDebug(lcEngine) << "seek to" << positionNs / kNsPerMs << "ms at rate" << newRate;
    if (!liveSource)
        seekTarget = positionNs;
    return true;
}

// Back to READY and prerolled again: the demuxer reads the medium anew from
// its first byte. The pipeline then follows the graph's state.
void TFilterGraph::Impl::restartFromStart()
{
    if (!restartDuration) {   // not already starting over
        gint64 duration = 0;
        gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration);
        restartDuration = std::max<gint64>(0, duration);
        qCDebug(lcEngine) << "starting the medium over from its beginning";
        setPipelineState(GST_STATE_READY);
        setPipelineState(GST_STATE_PAUSED);
    }
    if (state == GraphState::gsPlaying && !buffering)
        setPipelineState(GST_STATE_PLAYING);
}

// --------------------------------------------------------------------- video

void TFilterGraph::Impl::reportVideoSize()
{
    if (!video)
        return;
    const QSize size = video->sourceSize();
    const auto w = quint16(std::clamp(size.width(), 0, 65535));
    const auto h = quint16(std::clamp(size.height(), 0, 65535));
    if (w == 0 || h == 0 || (w == reportedWidth && h == reportedHeight))
        return;
    reportedWidth = w;
    reportedHeight = h;
    qCDebug(lcEngine) << "video size" << w << "x" << h;
    Q_EMIT q->OnGraphVideoSizeChanged(w, h);
}

void TFilterGraph::Impl::deliverFrame()
{
    if (!video)
        return;
    const QImage frame = video->takeFrame();
    if (!window || frame.isNull())
        return;
    window->presentFrame(frame);
    if (!frameShown) {
        frameShown = true;
        qCInfo(lcEngine) << "first frame shown";   // the start-up benchmark waits for this line
    }
}

void TFilterGraph::Impl::attachWindow(TVideoWindow* w)
{
    QObject::disconnect(windowResized);
    QObject::disconnect(windowDestroyed);
    if (w) {
        windowResized = QObject::connect(w, &TVideoWindow::surfaceResized, q, [this](QSize size) {
            if (video)
                video->setSurfaceSize(size, window ? window->devicePixelRatioF() : 1.0);
        });
        // A window that goes away leaves the picture unconverted, as without one.
        windowDestroyed = QObject::connect(w, &QObject::destroyed, q, [this] {
            window = nullptr;
            attachWindow(nullptr);
        });
    }
    if (video)
        video->setSurfaceSize(w ? w->surfaceSize() : QSize(), w ? w->devicePixelRatioF() : 1.0);
}

// ------------------------------------------------------------------ TFilterGraph

// GStreamer starts when a graph or element is first made, not here: the
// window builds its widgets meanwhile while the start-up runs on its thread.
TFilterGraph::TFilterGraph(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this))
{
    d->detector = std::make_unique<TMediaDetector>();
    d->content = std::make_unique<TMediaContent>();
    d->inspector = std::make_unique<TGraphInspector>([this] { return d->pipeline.get(); });
    d->chapters = std::make_unique<TFileChapters>(
        [this] { return currentPositionMs(); },
        [this](qint64 ms) { return d->seekTo(ms * kNsPerMs, d->settings.rate); });
    d->dvd = std::make_unique<TDvdNavigator>(d->settings, [this] { return d->state == GraphState::gsPlaying; });
    connect(d->dvd.get(), &TDvdNavigator::OnDVDTitleChange, this, &TFilterGraph::OnDVDTitleChange);
    connect(d->dvd.get(), &TDvdNavigator::OnDVDChapterStart, this, &TFilterGraph::OnDVDChapterStart);
    connect(d->dvd.get(), &TDvdNavigator::OnDVDCurrentHMSFTime, this, &TFilterGraph::OnDVDCurrentHMSFTime);
    connect(d->dvd.get(), &TDvdNavigator::OnDVDDiscEjected, this, &TFilterGraph::OnDVDDiscEjected);
    connect(d->dvd.get(), &TDvdNavigator::OnDVDDiscInserted, this, &TFilterGraph::OnDVDDiscInserted);
    connect(d->dvd.get(), &TDvdNavigator::OnDVDErrorUnexpected, this, &TFilterGraph::OnDVDErrorUnexpected);
}

TFilterGraph::~TFilterGraph()
{
    // No one hears of the dropped chapters while the graph goes away.
    d->chapters->blockSignals(true);
    d->releaseGraph();
    d->dvd.reset();
}

bool TFilterGraph::active() const
{
    return d->active;
}

void TFilterGraph::setActive(bool on)
{
    if (on == d->active)
        return;
    if (!on) {
        d->releaseGraph();
        d->active = false;
        d->setLogicalState(GraphState::gsUninitialised);
        return;
    }
    d->active = d->createGraph();
    if (!d->active)
        return;
    qCDebug(lcEngine) << "graph active, mode" << int(d->mode);
    d->setLogicalState(GraphState::gsStopped);
    Q_EMIT OnActivate();
}

GraphMode TFilterGraph::mode() const
{
    return d->mode;
}

void TFilterGraph::setMode(GraphMode mode)
{
    if (mode == d->mode)
        return;
    d->mode = mode;
    if (!d->active)
        return;
    qCDebug(lcEngine) << "mode" << int(mode) << "; graph recreated empty";
    d->releaseGraph();
    d->active = d->createGraph();
    d->setLogicalState(d->active ? GraphState::gsStopped : GraphState::gsUninitialised);
}

GraphState TFilterGraph::state() const
{
    return d->active ? d->state : GraphState::gsUninitialised;
}

void TFilterGraph::setRenderTimeoutMs(int ms)
{
    d->renderTimeoutMs = std::max(1, ms);
}

int TFilterGraph::renderTimeoutMs() const
{
    return d->renderTimeoutMs;
}

QString TFilterGraph::lastError() const
{
    return d->lastError;
}

void TFilterGraph::renderFile(const QByteArray& name)
{
    d->job.reset();
    // Each render gets a fresh playbin: one that failed before can keep
    // state that swallows the next failure's error. The one that activating
    // the graph has just made has not been used yet.
    const bool ready = d->active && (d->pipelineUnused || d->renewPipeline());
    d->pipelineUnused = false;
    d->lastError.clear();
    d->job = std::make_shared<Impl::RenderJob>();
    d->dvdDevice = d->dvdMode() ? dvdDeviceForName(name) : QByteArray();
    d->job->uri = !ready ? QByteArray() : d->dvdMode() ? QByteArrayLiteral("dvd://") : uriForName(name);
    if (!ready) {
        d->decideRender(RenderOutcome::Failed, QStringLiteral("no active graph"));
        return;
    }
    d->setLogicalState(GraphState::gsStopped);
    if (d->job->uri.isEmpty()) {
        d->decideRender(RenderOutcome::Failed, QStringLiteral("not a playable name"));
        return;
    }
    qCDebug(lcEngine) << "render" << d->job->uri << d->dvdDevice;
    const QByteArray localFile = d->dvdMode() || func::IsUrl(name) ? QByteArray() : name;
    d->subtitles.prepareRender(localFile);
    d->chapters->prepareRender(localFile);
    g_object_set(d->pipeline.get(), "uri", d->job->uri.constData(), nullptr);
    d->startPreroll();
}

bool TFilterGraph::renderPending() const
{
    return d->job != nullptr;
}

void TFilterGraph::run()
{
    if (!d->rendered)
        return;
    d->pausePending = false;
    d->setLogicalState(GraphState::gsPlaying);
    if (!d->buffering)
        d->setPipelineState(GST_STATE_PLAYING);
}

void TFilterGraph::pause()
{
    if (!d->rendered || d->dvdRefuses("pause"))
        return;
    d->setLogicalState(GraphState::gsPaused);
    GstState current = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(d->pipeline.get(), &current, &pending, 0);
    d->setPipelineState(GST_STATE_PAUSED);
    if (current == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING) {
        // Already paused (from stopped): no transition will be posted.
        d->pausePending = false;
        QMetaObject::invokeMethod(this, [this] {
            if (d->state == GraphState::gsPaused)
                Q_EMIT OnGraphPaused();
        }, Qt::QueuedConnection);
    } else {
        d->pausePending = true;
    }
}

void TFilterGraph::stop()
{
    if (!d->rendered)
        return;
    if (d->dvdMode()) {
        // A DVD holds where it is (a menu keeps playing): its start is the first-play program.
        pause();
        return;
    }
    d->pausePending = false;
    d->setLogicalState(GraphState::gsStopped);
    d->setPipelineState(GST_STATE_PAUSED);
    d->seekTo(0, d->settings.rate);
}

void TFilterGraph::clear()
{
    if (d->active)
        d->resetToEmpty();
}

qint64 TFilterGraph::durationMs() const
{
    gint64 duration = 0;
    if (!d->rendered)
        return 0;
    if (d->restartDuration)
        duration = *d->restartDuration;
    else if (!gst_element_query_duration(d->pipeline.get(), GST_FORMAT_TIME, &duration))
        return 0;
    if (duration <= 0)
        return 0;
    return duration / kNsPerMs;
}

std::optional<qint64> TFilterGraph::currentPositionMs() const
{
    const auto position = d->queryPosition();
    if (!position)
        return std::nullopt;
    return *position / kNsPerMs;
}

std::optional<qint64> TFilterGraph::stopPositionMs() const
{
    const qint64 duration = durationMs();
    if (duration <= 0)
        return std::nullopt;
    return duration;
}

void TFilterGraph::seekToStart()
{
    d->seekTo(0, d->settings.rate);
}

void TFilterGraph::seekMs(qint64 positionMs)
{
    d->seekTo(std::max<qint64>(0, positionMs) * kNsPerMs, d->settings.rate);
}

void TFilterGraph::setRate(double rate)
{
    if (!d->active)
        return;
    if (!(rate > 0.0) || !std::isfinite(rate)) {
        qCWarning(lcEngine) << "rate" << rate << "refused";
        return;
    }
    d->settings.rate = rate;
    if (!d->rendered || d->dvdMode())   // a DVD's speed goes through its navigator
        return;
    qCDebug(lcEngine) << "rate" << rate;
    d->seekTo(d->queryPosition().value_or(0), rate);
}

bool TFilterGraph::rendered() const
{
    return d->active && d->rendered;
}

double TFilterGraph::rate() const
{
    return d->active ? d->settings.rate : 0.0;
}

void TFilterGraph::setVolume(int volume)
{
    if (!d->pipeline)
        return;
    d->settings.volume = std::clamp(volume, 0, 10000);
    d->settings.mute = volume <= 0;
    d->applySettings();
    qCDebug(lcEngine) << "volume" << volume;
}

// Read back from the pipeline: what it really plays at.
int TFilterGraph::volume() const
{
    if (!d->pipeline)
        return 0;
    gboolean mute = FALSE;
    gdouble amplitude = 0.0;
    g_object_get(d->pipeline.get(), "mute", &mute, "volume", &amplitude, nullptr);
    return mute ? 0 : volumeForAmplitude(amplitude);
}

const GraphSettings& TFilterGraph::settings() const
{
    return d->settings;
}

TMediaDetector& TFilterGraph::mediaDetector()
{
    return *d->detector;
}

TMediaContent& TFilterGraph::mediaContent()
{
    return *d->content;
}

TGraphInspector& TFilterGraph::inspector()
{
    return *d->inspector;
}

PictureControls& TFilterGraph::pictureControls()
{
    return d->picture;
}

TSampleGrabber& TFilterGraph::sampleGrabber()
{
    return d->grabber;
}

TSubtitles& TFilterGraph::subtitles()
{
    return d->subtitles;
}

TTracks& TFilterGraph::tracks()
{
    return d->tracks;
}

TFileChapters& TFilterGraph::fileChapters()
{
    return *d->chapters;
}

TDvdNavigator* TFilterGraph::dvdNavigator() const
{
    const bool dvdRendered = d->active && d->dvdMode() && d->rendered && d->dvd->attached();
    return dvdRendered ? d->dvd.get() : nullptr;
}

void TFilterGraph::setWatchingForDiscs(bool on)
{
    d->dvd->setWatchingForDiscs(on);
}

void TFilterGraph::setVideoWindow(TVideoWindow* window)
{
    if (d->window == window)
        return;
    if (d->window)
        d->window->clearVideo();
    d->window = window;
    d->attachWindow(window);
}

TVideoWindow* TFilterGraph::videoWindow() const
{
    return d->window;
}

}  // namespace vindaro::engine
