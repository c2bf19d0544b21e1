#include "engine/gstruntime.h"

#include "engine/earlystart.h"
#include "engine/enginelog.h"
#include "func/func.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vindaro::engine {

void initGStreamer()
{
    static const bool ready = [] {
        QElapsedTimer took;
        took.start();
        GError* raw = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &raw);
        GErrorRef error(raw);
        if (!ok)
            qCCritical(lcEngine) << "GStreamer could not start:" << (error ? error->message : "");
        // Long when GStreamer had to build its plug-in registry (a new user
        // cache, new plug-ins).
        qCDebug(lcEngine) << "GStreamer started in" << took.elapsed() << "ms";
        return ok;
    }();
    Q_UNUSED(ready);
}

QByteArray uriForName(const QByteArray& name)
{
    if (name.isEmpty() || name.contains('\0'))
        return {};
    initGStreamer();
    if (func::IsUrl(name))
        return gst_uri_is_valid(name.constData()) ? name : QByteArray();
    GError* raw = nullptr;
    GCharRef uri(gst_filename_to_uri(name.constData(), &raw));
    GErrorRef error(raw);
    if (!uri) {
        qCWarning(lcEngine) << "no URI for" << name << (error ? error->message : "");
        return {};
    }
    return QByteArray(uri.get());
}

namespace {

bool audioSinkCanOpen(GstElementFactory* factory)
{
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    const gchar* name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    if (!klass || !strstr(klass, "Sink") || !strstr(klass, "Audio") || strstr(name, "fake"))
        return false;
    GstElement* raw = gst_element_factory_create(factory, nullptr);
    if (!raw)
        return false;
    ElementRef sink(GST_ELEMENT(gst_object_ref_sink(raw)));
    const bool ok = gst_element_set_state(sink.get(), GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(sink.get(), GST_STATE_NULL);
    return ok;
}

AudioOutput probeAudioOutput()
{
    GList* factories = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
    factories = g_list_sort(factories, gst_plugin_feature_rank_compare_func);
    GstElementFactory* found = nullptr;
    for (GList* l = factories; l && !found; l = l->next) {
        if (audioSinkCanOpen(GST_ELEMENT_FACTORY(l->data)))
            found = GST_ELEMENT_FACTORY(l->data);
    }
    if (found)
        qCDebug(lcEngine) << "sound device through" << gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(found));
    else
        qCWarning(lcEngine) << "no sound device could be opened; sound is discarded in time with the clock";
    gst_plugin_feature_list_free(factories);
    return found ? AudioOutput::Device : AudioOutput::ClockOnly;
}

}  // namespace

namespace {

// Trying the sound outputs loads the plug-in and libraries of every audio
// sink tried (PulseAudio, JACK with Berkeley DB, OpenAL, OSS); on a machine
// without sound all of them fail, and loaded they would stay in the player
// for nothing (about 5 MB). So the trial runs in a short-lived child process
// where one can be made, and the player learns only the answer, one byte.
constexpr char kDeviceAnswer = 'D';
constexpr char kClockOnlyAnswer = 'C';
constexpr int kAudioProbeWaitMs = 10000;

struct AudioProbeChild {
    pid_t pid = -1;
    int answerFd = -1;
};

// Written before the process has a second thread, read once by audioOutput().
AudioProbeChild audioProbeChild;

// fork() leaves a child with only the calling thread; only a process that has
// no other can be sure that no lock the child needs is held by a thread that
// is gone there.
bool singleThreaded()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    return std::any_of(lines.begin(), lines.end(), [](const QByteArray& line) {
        return line.startsWith("Threads:") && line.mid(8).trimmed() == "1";
    });
}

[[noreturn]] void answerAudioOutput(int answerFd)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Descriptors the player holds (its start-up lock among them) stay with
    // the player alone.
    if (answerFd > 3)
        close_range(3, unsigned(answerFd) - 1, 0);
    close_range(unsigned(answerFd) + 1, ~0u, 0);
    const char answer = probeAudioOutput() == AudioOutput::Device ? kDeviceAnswer : kClockOnlyAnswer;
    while (write(answerFd, &answer, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
}

// GStreamer starts first, so that the child has its registry from the
// start and never reads or rebuilds it a second time.
void startAudioProbeApart()
{
    if (audioProbeChild.pid > 0 || !singleThreaded())
        return;
    initGStreamer();
    if (!singleThreaded())
        return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0)
        answerAudioOutput(fds[1]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    audioProbeChild = {pid, fds[0]};
}

// The child's answer; none when there is no child or it ended without one.
std::optional<AudioOutput> answerOfAudioProbe()
{
    if (audioProbeChild.pid <= 0)
        return std::nullopt;
    char answer = 0;
    ssize_t got = -1;
    QElapsedTimer waited;
    waited.start();
    pollfd ready{audioProbeChild.answerFd, POLLIN, 0};
    int polled;
    while ((polled = poll(&ready, 1, kAudioProbeWaitMs)) < 0 && errno == EINTR) {
    }
    if (polled > 0) {
        while ((got = read(audioProbeChild.answerFd, &answer, 1)) < 0 && errno == EINTR) {
        }
    } else {
        kill(audioProbeChild.pid, SIGKILL);
    }
    close(audioProbeChild.answerFd);
    while (waitpid(audioProbeChild.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    audioProbeChild = {};
    if (polled == 0) {
        // An output that hangs while it opens is no device to play on, and
        // trying it here would hang the player.
        qCWarning(lcEngine) << "the sound output trial hangs; sound is discarded in time with the clock";
        return AudioOutput::ClockOnly;
    }
    if (got == 1 && (answer == kDeviceAnswer || answer == kClockOnlyAnswer)) {
        qCDebug(lcEngine) << "the sound output trial answered after" << waited.elapsed() << "ms of waiting";
        return answer == kDeviceAnswer ? AudioOutput::Device : AudioOutput::ClockOnly;
    }
    qCWarning(lcEngine) << "the sound output trial ended without an answer; trying here";
    return std::nullopt;
}

}  // namespace

// Both decisions are made once, by whichever thread comes first; a thread
// that comes meanwhile waits for it (the statics' initialisation is guarded).
AudioOutput audioOutput()
{
    static const AudioOutput output = [] {
        const std::optional<AudioOutput> answer = answerOfAudioProbe();
        return answer ? *answer : probeAudioOutput();
    }();
    return output;
}

namespace {

// What the first graph loads after playbin, in the order it needs it: first
// the video and clock-only sound ends, which every render builds.
constexpr const char* kGraphEndPlugins[] = {"coreelements", "app", "videoconvertscale", "videofilter",
                                            "videocrop", "audioconvert", "volume", "audioresample",
                                            "deinterlace"};
// Then what a render of a file plugs. libav comes last: loading it links the
// whole of FFmpeg, which takes longer than all the rest (0.4 s here), and a
// render waits for it at its decoders.
constexpr const char* kFileRenderPlugins[] = {"typefindfunctions", "libav"};
// Or a DVD volume's: the DVD source with its parser, decoder switch and
// decoders (MPEG-2 picture, AC-3 and LPCM sound), and the menus' overlay; no
// libav, which the source is kept off (dvddecoders.h).
constexpr const char* kDvdRenderPlugins[] = {"resindvd", "videoparsersbad", "autoconvert", "mpeg2dec",
                                             "a52dec", "dvdlpcmdec", "dvdspu"};

void loadPlugin(const char* name)
{
    // A plug-in that is missing stays missing; the render reports what it lacks.
    if (GstPlugin* plugin = gst_plugin_load_by_name(name))
        gst_object_unref(plugin);
}

}  // namespace

std::jthread startEngineEarly(FirstGraph firstGraph)
{
    startAudioProbeApart();
    try {
        return std::jthread([firstGraph] {
            initGStreamer();
            if (firstGraph != FirstGraph::None)
                loadPlugin("playback");
            audioOutput();
            if (firstGraph != FirstGraph::None)
                std::ranges::for_each(kGraphEndPlugins, &loadPlugin);
            if (firstGraph == FirstGraph::File)
                std::ranges::for_each(kFileRenderPlugins, &loadPlugin);
            else if (firstGraph == FirstGraph::Dvd)
                std::ranges::for_each(kDvdRenderPlugins, &loadPlugin);
            qCDebug(lcEngine) << "engine ready";
        });
    } catch (const std::system_error& e) {
        // No thread to spare: the first graph does the work when it needs it.
        qCWarning(lcEngine) << "engine start-up stays with the first graph:" << e.what();
        return {};
    }
}

ElementRef makeClockOnlyAudioSink()
{
    ElementRef bin = makeElement("bin", "vindaro-audio-clock");
    ElementRef convert = makeElement("audioconvert");
    ElementRef sink = makeElement("fakesink");
    if (!bin || !convert || !sink)
        return {};
    g_object_set(sink.get(), "sync", TRUE, "qos", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(bin.get()), convert.get(), sink.get(), nullptr);
    gst_element_link(convert.get(), sink.get());
    PadRef target(gst_element_get_static_pad(convert.get(), "sink"));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", target.get()));
    return bin;
}

bool anyStreamingTaskRuns(GstElement* pipeline)
{
    bool sawTask = false, running = false;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (!running && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GST_OBJECT_LOCK(element);
        for (GList* l = element->pads; l; l = l->next) {
            GstTask* task = GST_PAD_TASK(GST_PAD(l->data));
            if (!task)
                continue;
            sawTask = true;
            running = running || gst_task_get_state(task) == GST_TASK_STARTED;
        }
        GST_OBJECT_UNLOCK(element);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return running || !sawTask;
}

QString describeProblem(GstMessage* message)
{
    const bool isError = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
    GError* raw = nullptr;
    gchar* debug = nullptr;
    if (isError)
        gst_message_parse_error(message, &raw, &debug);
    else
        gst_message_parse_warning(message, &raw, &debug);
    GErrorRef error(raw);
    GCharRef debugText(debug);
    GCharRef source(gst_object_get_path_string(GST_MESSAGE_SRC(message)));
    const QString text = QString::fromUtf8(error ? error->message : "unknown");
    qCWarning(lcEngine).noquote() << (isError ? "error" : "warning") << "from" << source.get() << ":"
                                  << text << (debugText ? debugText.get() : "");
    return text;
}

}  // namespace vindaro::engine
