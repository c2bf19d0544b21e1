// What the engine tells about a medium: the streams the media detector finds
// (as media types, checked through their description), the content tags of
// the playing pipeline, and the pipeline's elements with their properties.
#include "engine/filtergraph.h"
#include "engine/graphinspector.h"
#include "engine/mediacontent.h"
#include "engine/mediadetector.h"
#include "func/mediatype.h"
#include "renderwait.h"
#include "testmedia.h"
#include "testwait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <glib.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

using namespace vindaro::engine;
using vindaro::test::waitUntil;
using vindaro::func::MediaTypeToText;
using vindaro::test::clipMadeWith;

namespace {

// Builds the ffmpeg input options that take `source` from the lavfi filter device, so each clip is
// made from generated pictures and sound.
QStringList lavfi(const QString& source)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
}

// One second of 320x240 pictures at 25 frames a second and of a 440 Hz stereo
// tone at 44100 Hz, coded with `codecs`.
QStringList picturesAndTone(const QStringList& codecs)
{
    // The two lavfi inputs give one video and one audio stream. "-ac 2" forces two channels, which
    // is why every expected audio text ends in "2 Ch". The codec options come last, so a case can
    // drop a stream with "-an" or "-vn".
    return lavfi(QStringLiteral("testsrc=size=320x240:rate=25:duration=1"))
           + lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=1")) + QStringList{"-ac", "2"} + codecs;
}

// Turns each detected stream into its description text, the form every detector test compares
// against. An empty stream list gives an empty list.
QStringList texts(const TMediaDetector::Streams& streams)
{
    QStringList out;
    for (const auto& s : streams)
        out.append(QString::fromLatin1(MediaTypeToText(s)));
    return out;
}

// Names reach the engine as bytes in the local file name encoding, not as QString.
QByteArray bytes(const QString& path) { return QFile::encodeName(path); }

QString taggedClip()
{
    return clipMadeWith(QStringLiteral("tagged.mp4"),
                        picturesAndTone({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                         "-metadata", "title=Night Train", "-metadata", "artist=Kaori",
                                         "-metadata", "copyright=(c) 2026 Kaori", "-metadata", "comment=A test"}));
}

}  // namespace

TEST(MediaDetector, DescribesTheStreamsOfManyFormats)
{
    struct Case {
        QString file;
        QStringList codecs;
        QStringList expected;
    };
    // Each case pairs a file name, whose extension picks the container, with codec options and the
    // descriptions expected in stream order. "-f vob" forces the MPEG program stream muxer for the
    // .mpg case.
    const Case cases[] = {
        {"h264_aac.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
         {"Video:UnKnown : H264 320X240, 24 bits", "Audio:UnKnown :Unknown, 44100 Hz, 0 Bits, 2 Ch"}},
        {"mpeg2_mp2.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"},
         {"Video:MPEG2_VIDEO: MPG2 320X240, 24 bits", "Audio:MPEG1AudioPayload:MPEG, 44100 Hz, 0 Bits, 2 Ch"}},
        {"mpeg4_mp3.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"},
         {"Video:UnKnown : MP4V 320X240, 24 bits", "Audio:UnKnown :MPEGLAYER3, 44100 Hz, 0 Bits, 2 Ch"}},
        {"theora_vorbis.ogg", {"-c:v", "libtheora", "-c:a", "libvorbis"},
         {"Video:UnKnown : THEO 320X240, 24 bits", "Audio:UnKnown :Unknown, 44100 Hz, 0 Bits, 2 Ch"}},
        {"vp8.webm", {"-c:v", "libvpx", "-an"}, {"Video:UnKnown : VP80 320X240, 24 bits"}},
        {"pcm.wav", {"-vn", "-c:a", "pcm_s16le"}, {"Audio:PCM:PCM, 44100 Hz, 16 Bits, 2 Ch"}},
        {"yuy2.avi", {"-an", "-c:v", "rawvideo", "-pix_fmt", "yuyv422"}, {"Video:YUY2: YUY2 320X240, 16 bits"}},
        {"i420.avi", {"-an", "-c:v", "rawvideo", "-pix_fmt", "yuv420p"}, {"Video:IYUV: IYUV 320X240, 12 bits"}},
        {"bgr24.avi", {"-an", "-c:v", "rawvideo", "-pix_fmt", "bgr24"}, {"Video:RGB24: RGB 320X240, 24 bits"}},
        {"mjpeg.avi", {"-an", "-c:v", "mjpeg"}, {"Video:MJPG: MJPG 320X240, 24 bits"}},
        {"float.wav", {"-vn", "-c:a", "pcm_f32le"}, {"Audio:IEEE_FLOAT:IEEE_FLOAT, 44100 Hz, 32 Bits, 2 Ch"}},
        {"s32.wav", {"-vn", "-c:a", "pcm_s32le"}, {"Audio:PCM:PCM, 44100 Hz, 32 Bits, 2 Ch"}},
        {"ac3.mka", {"-vn", "-c:a", "ac3"}, {"Audio:DOLBY_AC3:Unknown, 44100 Hz, 0 Bits, 2 Ch"}},
    };
    for (const Case& c : cases) {
        const QString file = clipMadeWith(c.file, picturesAndTone(c.codecs));
        // The file name is streamed into the failure message, so a mismatch names its case.
        EXPECT_EQ(texts(TMediaDetector::detectNow(bytes(file), 10000)), c.expected) << qPrintable(c.file);
    }
}

// The plain WAVE header of float samples (format tag 3, as most tools but
// ffmpeg write it; ffmpeg writes the extensible header, above).
TEST(MediaDetector, AFloatWaveWithTagThreeIsIeeeFloat)
{
    // 4800 frames at 48000 Hz make a tenth of a second. Each frame holds two 4-byte float samples.
    const int rate = 48000, channels = 2, frames = 4800;
    // 4800 × 2 × 4 = 38400 bytes of sample data.
    const quint32 dataBytes = frames * channels * 4;
    QByteArray wav;
    // Both writers append little-endian, as RIFF requires. u32 emits the low byte first by
    // shifting 0, 8, 16 and 24 bits.
    const auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) wav += char(v >> (8 * i)); };
    const auto u16 = [&](quint16 v) { wav += char(v & 0xff); wav += char(v >> 8); };
    // The RIFF size counts everything after itself: 4 bytes of "WAVE", 8 + 16 for the fmt chunk
    // and 8 for the data chunk header make 36, plus the samples.
    wav += "RIFF"; u32(36 + dataBytes); wav += "WAVEfmt "; u32(16);
    // The fmt fields in chunk order: format tag 3, two channels, 48000 Hz, byte rate 48000 × 2 × 4
    // = 384000, block align 8 and 32 bits per sample.
    u16(3); u16(channels); u32(rate); u32(rate * channels * 4); u16(channels * 4); u16(32);
    wav += "data"; u32(dataBytes);
    wav += QByteArray(int(dataBytes), '\0');   // silence: 0.0f
    const QString path = vindaro::test::scratchDir() + QStringLiteral("/tag3-float.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav);
    file.close();
    // The expected text carries the 48000 Hz and 32 bits written in the header above.
    EXPECT_EQ(texts(TMediaDetector::detectNow(bytes(path), 10000)),
              QStringList{"Audio:IEEE_FLOAT:IEEE_FLOAT, 48000 Hz, 32 Bits, 2 Ch"});
}

TEST(MediaDetector, RefusedNamesHaveNoStreams)
{
    // A text file with a media extension, an empty file, random bytes, a missing path and an empty
    // name must all yield an empty stream list.
    EXPECT_TRUE(TMediaDetector::detectNow(bytes(vindaro::test::textFileNamedMp4()), 5000).isEmpty());
    EXPECT_TRUE(TMediaDetector::detectNow(bytes(vindaro::test::zeroByteFile()), 5000).isEmpty());
    EXPECT_TRUE(TMediaDetector::detectNow(bytes(vindaro::test::randomBytesFile()), 5000).isEmpty());
    EXPECT_TRUE(TMediaDetector::detectNow("/no/such/file.mp4", 5000).isEmpty());
    EXPECT_TRUE(TMediaDetector::detectNow("", 5000).isEmpty());

    // The header claims 30000x30000: nothing is allocated for such a picture.
    rusage usage{};
    // ru_maxrss is the peak resident size, so the difference after detection shows only growth
    // beyond the earlier peak. On Linux it counts kilobytes, which makes the bound 300 MiB.
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    TMediaDetector::detectNow(bytes(vindaro::test::hugeHeaderJpeg()), 10000);
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - before, 300 * 1024) << "a decoder allocated for the claimed size";
}

// Decoder factories of every plug-in loaded in this process.
QStringList loadedDecoders()
{
    QStringList decoders;
    // The caller owns both the plug-in list and each feature list, and frees them below after the
    // walk.
    GList* plugins = gst_registry_get_plugin_list(gst_registry_get());
    for (GList* p = plugins; p; p = p->next) {
        auto* plugin = GST_PLUGIN(p->data);
        // Plug-ins the registry knows but never loaded are skipped, so the list holds only what
        // this process pulled in.
        if (!gst_plugin_is_loaded(plugin))
            continue;
        GList* features = gst_registry_get_feature_list_by_plugin(gst_registry_get(), gst_plugin_get_name(plugin));
        for (GList* f = features; f; f = f->next) {
            if (!GST_IS_ELEMENT_FACTORY(f->data))
                continue;
            const gchar* klass = gst_element_factory_get_metadata(GST_ELEMENT_FACTORY(f->data), GST_ELEMENT_METADATA_KLASS);
            // A factory counts as a decoder when its klass metadata mentions "Decoder" but not
            // "Bin", which leaves out decodebin.
            if (klass && strstr(klass, "Decoder") && !strstr(klass, "Bin"))   // decodebin is no decoder
                decoders.append(QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f->data))));
        }
        gst_plugin_feature_list_free(features);
    }
    gst_plugin_list_free(plugins);
    return decoders;
}

// The streams are told without decoding them: in a fresh process, reading a
// clip loads no plug-in that holds a decoder.
TEST(MediaDetectorDeathTest, ReadsTheStreamsWithoutDecoding)
{
    // The clip is made before the child runs, so the child only detects, and its plug-in state is
    // what is measured.
    const QString clip = clipMadeWith(QStringLiteral("h264_aac.mp4"),
                                      picturesAndTone({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    // The threadsafe style runs the death test in a freshly started copy of the test binary, so
    // plug-ins loaded by earlier tests in this process cannot show up as decoders.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code. It exits with 0 only when both streams are found
    // and no decoder plug-in is loaded; otherwise it prints what it saw, at most five decoder
    // names, and exits with 1. The empty matcher accepts any stderr.
    EXPECT_EXIT(
        {
            const QStringList found = texts(TMediaDetector::detectNow(bytes(clip), 10000));
            const QStringList decoders = loadedDecoders();
            if (found.size() != 2 || !decoders.isEmpty()) {
                fprintf(stderr, "streams: %s; decoders loaded: %s\n", qPrintable(found.join(" | ")),
                        qPrintable(decoders.mid(0, 5).join(' ')));
                std::exit(1);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MediaDetector, DeliversOnItsOwnThreadAndALaterNameSupersedes)
{
    const QString wav = clipMadeWith(QStringLiteral("pcm.wav"), picturesAndTone({"-vn", "-c:a", "pcm_s16le"}));
    const QString avi = clipMadeWith(QStringLiteral("yuy2.avi"), picturesAndTone({"-an", "-c:v", "rawvideo", "-pix_fmt", "yuyv422"}));
    // One detector serves all three requests; each result comes back through the callback handed
    // to detect.
    TMediaDetector detector;
    QStringList delivered;
    bool onGuiThread = true;
    detector.detect(bytes(wav), [&](const TMediaDetector::Streams& s) { delivered += texts(s); });
    // This request supersedes the first, so only its result, the single YUY2 stream, may arrive.
    // The callback also records whether it ran on the application's main thread.
    detector.detect(bytes(avi), [&](const TMediaDetector::Streams& s) {
        onGuiThread = QThread::currentThread() == qApp->thread();
        delivered += texts(s);
    });
    // Waits up to 10000 ms for a delivery. The ASSERT stops the test here if none came, before the
    // window checks.
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty(); }, 10000));
    QTest::qWait(300);   // a window: the superseded result, had it been delivered, would be here by now
    EXPECT_EQ(delivered, QStringList{"Video:YUY2: YUY2 320X240, 16 bits"});
    EXPECT_TRUE(onGuiThread);

    // A new request followed at once by cancel must deliver nothing, so the count stays at the
    // single string from the AVI.
    detector.detect(bytes(wav), [&](const TMediaDetector::Streams& s) { delivered += texts(s); });
    detector.cancel();
    QTest::qWait(1000);   // a window in which the cancelled result must not arrive
    EXPECT_EQ(delivered.size(), 1);
}

// ---------------------------------------------------------------- content tags

TEST(MediaContent, TagsOfTheRenderedMediumAndNothingAfterIt)
{
    TFilterGraph graph;
    graph.setRenderTimeoutMs(10000);
    graph.setActive(true);
    ASSERT_TRUE(vindaro::test::rendersFine(graph, bytes(taggedClip())));
    // The reference is taken once and read again after the second render, so the same content
    // object must carry each medium's tags in turn.
    TMediaContent& content = graph.mediaContent();
    EXPECT_EQ(content.Title(), QStringLiteral("Night Train"));
    EXPECT_EQ(content.AuthorName(), QStringLiteral("Kaori"));
    EXPECT_EQ(content.Copyright(), QStringLiteral("(c) 2026 Kaori"));
    EXPECT_EQ(content.Description(), QStringLiteral("A test"));

    // This WAV is made without any metadata option, so after rendering it the title and author
    // left by the tagged clip must be gone.
    const QString plain = clipMadeWith(QStringLiteral("pcm.wav"), picturesAndTone({"-vn", "-c:a", "pcm_s16le"}));
    ASSERT_TRUE(vindaro::test::rendersFine(graph, bytes(plain)));
    EXPECT_FALSE(content.Title().has_value());
    EXPECT_FALSE(content.AuthorName().has_value());
}

// A track's name is the track's, not the medium's title.
TEST(MediaContent, OnlyTheMediumsOwnTagsAreItsContent)
{
    // `title` holds the expected medium title. It is nullopt where only stream-level
    // "-metadata:s:..." tags are set.
    const struct {
        const char* file;
        QStringList metadata;
        std::optional<QString> title;
    } cases[] = {
        {"named-track.mkv", {"-metadata:s:a:0", "title=Commentary track"}, std::nullopt},
        {"titled-named-track.mkv", {"-metadata", "title=Film", "-metadata:s:a:0", "title=Commentary track"},
         QStringLiteral("Film")},
        {"named-track.mp4", {"-metadata:s:a:0", "title=Commentary track", "-metadata:s:v:0", "title=Camera 2"},
         std::nullopt},
    };
    // One graph renders all three cases in turn, so a title left over from an earlier case shows
    // up as a failure of a later one.
    TFilterGraph graph;
    graph.setRenderTimeoutMs(10000);
    graph.setActive(true);
    for (const auto& c : cases) {
        const QString file = clipMadeWith(QString::fromLatin1(c.file),
                                          picturesAndTone(QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p",
                                                                      "-c:a", "aac"} + c.metadata));
        ASSERT_TRUE(vindaro::test::rendersFine(graph, bytes(file))) << c.file;
        graph.run();   // stream tags also come once the decoders run
        // value_or(0) treats an unknown position as not yet started. The check waits for more than
        // 300 ms of playback before reading the title.
        ASSERT_TRUE(waitUntil([&] { return graph.currentPositionMs().value_or(0) > 300; })) << c.file;
        EXPECT_EQ(graph.mediaContent().Title(), c.title) << c.file;
    }
}

// ------------------------------------------------------------------ inspector

class InspectorTest : public ::testing::Test {
protected:
    // Every inspector test starts from the tagged clip playing. An ASSERT failing here skips the
    // test body.
    void SetUp() override
    {
        graph.setRenderTimeoutMs(10000);
        graph.setActive(true);
        ASSERT_TRUE(vindaro::test::rendersFine(graph, bytes(taggedClip())));
        graph.run();
        // A position above 0 ms means playback has begun before any elements are listed.
        ASSERT_TRUE(waitUntil([&] { return graph.currentPositionMs().value_or(0) > 0; }));
    }

    // Returns the first element, in listing order, made by `factory`. When none matches it returns
    // a default handle, which callers check with isNull.
    ElementHandle find(const QString& factory)
    {
        for (const ElementHandle& e : graph.inspector().elements())
            if (e.factoryName() == factory)
                return e;
        return {};
    }

    TFilterGraph graph;
};

TEST_F(InspectorTest, ListsThePipelineDepthFirstInAStableOrder)
{
    const QList<ElementHandle> elements = graph.inspector().elements();
    QStringList factories, names;
    for (const ElementHandle& e : elements) {
        factories << e.factoryName();
        names << e.name();
    }
    // Each missing name is reported together with the full factory list, to show what was found
    // instead.
    for (const char* expected : {"uridecodebin", "qtdemux", "playsink", "volume"})
        EXPECT_TRUE(factories.contains(QLatin1String(expected))) << expected << qPrintable(factories.join(' '));
    EXPECT_FALSE(factories.contains(QStringLiteral("playbin")));   // the graph itself is not listed
    // A bin comes before what it holds.
    EXPECT_LT(factories.indexOf(QStringLiteral("uridecodebin")), factories.indexOf(QStringLiteral("qtdemux")));
    EXPECT_LT(factories.indexOf(QStringLiteral("playsink")), factories.indexOf(QStringLiteral("volume")));
    // A second listing must give the same names in the same order.
    QStringList again;
    for (const ElementHandle& e : graph.inspector().elements())
        again << e.name();
    EXPECT_EQ(again, names);
}

TEST_F(InspectorTest, PropertiesReadAndAChangeTakesEffectLive)
{
    const ElementHandle volume = find(QStringLiteral("volume"));
    ASSERT_FALSE(volume.isNull());
    // property returns an optional. The ASSERT keeps the dereferences below from reading an empty
    // one.
    const auto level = volume.property(QStringLiteral("volume"));
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(level->kind, PropertyInfo::Kind::Double);
    EXPECT_TRUE(level->writable);
    EXPECT_DOUBLE_EQ(level->minimum.toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(level->value.toDouble(), 1.0);

    EXPECT_TRUE(volume.setProperty(QStringLiteral("volume"), 0.5));
    // Reading back shows the element changed. volume() then follows it: 20·log10(0.5) ≈ −6.02 dB,
    // which is 602 hundredths of a decibel below 10000, checked to within 2.
    EXPECT_DOUBLE_EQ(volume.property(QStringLiteral("volume"))->value.toDouble(), 0.5);
    // The graph plays at the new level: 0.5 amplitude is about -6 dB.
    EXPECT_NEAR(graph.volume(), 10000 - 602, 2);

    // Muting through the element brings the graph's volume() to 0, while the level property keeps
    // 0.5, as the last check shows.
    EXPECT_TRUE(volume.setProperty(QStringLiteral("mute"), true));
    EXPECT_EQ(graph.volume(), 0);

    // Values that do not fit are refused and change nothing.
    EXPECT_FALSE(volume.setProperty(QStringLiteral("volume"), -1.0));
    // Both the -1.0, which lies below the minimum of 0 read earlier, and this string, which cannot
    // become a double, are refused.
    EXPECT_FALSE(volume.setProperty(QStringLiteral("volume"), QStringLiteral("loud")));
    EXPECT_FALSE(volume.setProperty(QStringLiteral("no-such-property"), 1));
    // The level still reads 0.5, so none of the three refused writes changed it.
    EXPECT_DOUBLE_EQ(volume.property(QStringLiteral("volume"))->value.toDouble(), 0.5);
}

TEST_F(InspectorTest, PropertiesOfEveryKindShowAndEnumsTakeOnlyTheirChoices)
{
    const ElementHandle demux = find(QStringLiteral("qtdemux"));
    ASSERT_FALSE(demux.isNull());
    const QList<PropertyInfo> properties = demux.properties();
    ASSERT_FALSE(properties.isEmpty());
    // Returns a default PropertyInfo for an absent name, so a missing property fails the
    // comparison instead of being dereferenced.
    const auto named = [&](const char* n) {
        for (const PropertyInfo& p : properties)
            if (p.name == QLatin1String(n))
                return p;
        return PropertyInfo{};
    };
    EXPECT_EQ(named("name").kind, PropertyInfo::Kind::String);
    EXPECT_EQ(named("name").value.toString(), demux.name());
    // "parent" holds an object: shown by its text form or type, never written from text.
    EXPECT_EQ(named("parent").kind, PropertyInfo::Kind::Text);

    // An enum property offers its choices and takes only one of them.
    bool sawEnum = false;
    // Walks the elements in listing order and stops at the first writable enum with at least two
    // choices, breaking out of both loops.
    for (const ElementHandle& e : graph.inspector().elements()) {
        for (const PropertyInfo& p : e.properties()) {
            if (p.kind != PropertyInfo::Kind::Enum || !p.writable || p.choices.size() < 2)
                continue;
            sawEnum = true;
            // Writes a large plain integer that the test expects to match none of the enum's
            // choices, so the write must be refused. The element and property names go into the
            // failure message.
            EXPECT_FALSE(e.setProperty(p.name, qlonglong(0x7FFFFFF0))) << qPrintable(e.name() + "." + p.name);
            break;
        }
        if (sawEnum)
            break;
    }
    // The test fails if no element offered such an enum, so a pipeline without one cannot pass
    // without checking anything.
    EXPECT_TRUE(sawEnum);
}

// GLib's criticals (a signal sent to a freed object, say) counted, not printed.
class CriticalCount {
public:
    // Installs a handler for GLib-GObject criticals and warnings only. It counts through a pointer
    // to n_, so the object must stay at its address while the handler is installed.
    CriticalCount() { id_ = g_log_set_handler("GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), &count, &n_); }
    // Removing the handler in the destructor restores the default logging once the counter goes
    // out of scope.
    ~CriticalCount() { g_log_remove_handler("GLib-GObject", id_); }
    int value() const { return n_; }

private:
    // Has the GLogFunc signature; the user data is the int being counted.
    static void count(const gchar*, GLogLevelFlags, const gchar*, gpointer n) { ++*static_cast<int*>(n); }
    guint id_ = 0;
    int n_ = 0;
};

TEST_F(InspectorTest, AHandleOutlivesThePipeline)
{
    const ElementHandle volume = find(QStringLiteral("volume"));
    ASSERT_FALSE(volume.isNull());
    const CriticalCount criticals;
    // Deactivating the graph drops its pipeline while the handle from find is still held.
    graph.setActive(false);
    EXPECT_TRUE(graph.inspector().elements().isEmpty());
    EXPECT_FALSE(volume.name().isEmpty());
    EXPECT_FALSE(volume.properties().isEmpty());
    // Writes through the orphaned handle still report success. Since the counter was installed
    // before deactivation, any GObject critical or warning raised by the steps above shows as a
    // non-zero count.
    EXPECT_TRUE(volume.setProperty(QStringLiteral("volume"), 0.25));
    EXPECT_TRUE(volume.setProperty(QStringLiteral("mute"), true));
    EXPECT_EQ(criticals.value(), 0);
}
