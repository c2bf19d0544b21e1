// Subtitles on real clips: a file beside the clip in each encoding Japanese
// subtitles come in (made with iconv at test time) reaches the overlay as the
// right characters; the Japanese file wins over others; a binary file named
// .srt does no harm; an embedded Matroska track shows; the font family and
// the on/off switch hold across renders.
#include "engine/filtergraph.h"
#include "engine/graphinspector.h"
#include "engine/subtitles.h"
#include "engine/tracks.h"
#include "engine/videowindow.h"
#include "renderwait.h"
#include "testmedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

using namespace vindaro::engine;
using namespace vindaro::test;

namespace {

const QString kLine = QStringLiteral("日本語の字幕です。漢字とかなカナ！");

// `text` in three cues over the clip's ten seconds: files shorter than a
// few cues are not recognised as subtitles at all. The overlay gets each cue
// ahead of its time, so the last text it got is the text of every cue.
QByteArray srtWith(const QString& text)
{
    QByteArray srt;
    for (int cue = 1; cue <= 3; ++cue)
        srt += QByteArray::number(cue) + "\r\n00:00:0" + QByteArray::number(cue * 3 - 3) + ",000 --> 00:00:0"
            + QByteArray::number(cue * 3 - 1) + ",900\r\n" + text.toUtf8() + "\r\n\r\n";
    return srt;
}

// The bytes of `utf8` in another encoding, converted by the iconv program.
QByteArray iconvTo(const QByteArray& utf8, const QString& encoding)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), encoding});
    iconv.write(utf8);
    iconv.closeWriteChannel();
    iconv.waitForFinished(10000);
    EXPECT_EQ(iconv.exitCode(), 0) << qPrintable(encoding);
    return iconv.readAllStandardOutput();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class SubtitleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph.setRenderTimeoutMs(15000);
        graph.setActive(true);
        dir = scratchDir();
    }

    // A clip in the scratch folder (a link to the cached one) named `name`.
    QString clipNamed(const QString& name, const QString& source = avClip(320, 240, 10.0))
    {
        const QString path = dir + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::link(source, path));
        return path;
    }

    void play(const QString& clip)
    {
        ASSERT_TRUE(rendersFine(graph, QFile::encodeName(clip))) << qPrintable(graph.lastError());
        graph.run();
    }

    bool shows(const QString& text)
    {
        return QTest::qWaitFor([&] { return subs.lastText().trimmed() == text; }, 10000);
    }

    // A property of the first element of a kind; null when there is none.
    QVariant propertyOf(const char* factory, const char* property)
    {
        for (const ElementHandle& e : graph.inspector().elements())
            if (e.factoryName() == QLatin1String(factory))
                return e.property(QLatin1String(property))->value;
        return {};
    }
    // What the overlay draws the text in (as it writes it back).
    QString overlayFont() { return propertyOf("textoverlay", "font-desc").toString(); }
    QVariant silenced() { return propertyOf("textoverlay", "silent"); }

    TFilterGraph graph;
    TSubtitles& subs = graph.subtitles();
    QString dir;
};

struct EncodingCase {
    const char* iconvName;
    QByteArray prefix;
    const char* detected;
};

class SubtitleEncodingTest : public SubtitleTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(SubtitleEncodingTest, JapaneseTextReachesTheOverlayIntact)
{
    const EncodingCase& c = GetParam();
    const QString clip = clipNamed(QStringLiteral("film.mp4"));
    writeFile(dir + QStringLiteral("/film.srt"), c.prefix + iconvTo(srtWith(kLine), QString::fromLatin1(c.iconvName)));
    play(clip);
    EXPECT_EQ(subs.sideFile(), QFile::encodeName(dir + QStringLiteral("/film.srt")));
    EXPECT_EQ(subs.sideFileEncoding(), QByteArray(c.detected));
    EXPECT_TRUE(shows(kLine)) << "got: " << qPrintable(subs.lastText());
}

INSTANTIATE_TEST_SUITE_P(Encodings, SubtitleEncodingTest,
                         ::testing::Values(EncodingCase{"UTF-8", "", "UTF-8"},
                                           EncodingCase{"UTF-8", "\xEF\xBB\xBF", "UTF-8"},
                                           EncodingCase{"UTF-16", "", "UTF-16LE"},   // iconv writes a mark
                                           EncodingCase{"UTF-16LE", "", "UTF-16LE"}, // these two without one
                                           EncodingCase{"UTF-16BE", "", "UTF-16BE"},
                                           EncodingCase{"CP932", "", "CP932"},
                                           EncodingCase{"EUC-JP", "", "EUC-JP"}));

TEST_F(SubtitleTest, TheJapaneseFileWinsAndEachFormatShows)
{
    const QString clip = clipNamed(QStringLiteral("movie.mp4"));
    writeFile(dir + QStringLiteral("/movie.srt"), srtWith(QStringLiteral("no label")));
    writeFile(dir + QStringLiteral("/movie.en.srt"), srtWith(QStringLiteral("English")));
    writeFile(dir + QStringLiteral("/movie.ja.vtt"),
              "WEBVTT\n\n00:00:00.000 --> 00:00:09.000\n" + kLine.toUtf8()
                  + "\n\n00:00:09.100 --> 00:00:09.500\n" + kLine.toUtf8() + "\n\n");
    play(clip);
    EXPECT_TRUE(shows(kLine)) << "got: " << qPrintable(subs.lastText());
    EXPECT_EQ(graph.tracks().tracks(TrackKind::Text).size(), 1);
}

TEST_F(SubtitleTest, ABinaryFileNamedSrtDoesNoHarm)
{
    const QString clip = clipNamed(QStringLiteral("noise.mp4"));
    QByteArray junk(256 * 1024, '\0');
    for (char& b : junk)
        b = char(QRandomGenerator::global()->generate());
    writeFile(dir + QStringLiteral("/noise.srt"), junk);
    play(clip);
    EXPECT_TRUE(QTest::qWaitFor([&] { return graph.currentPositionMs().value_or(0) > 1500; }, 15000))
        << "the clip plays on";
    EXPECT_EQ(graph.state(), GraphState::gsPlaying);
}

TEST_F(SubtitleTest, AnEmbeddedMatroskaTrackShowsWithItsLanguage)
{
    const QString srt = dir + QStringLiteral("/track.srt");
    writeFile(srt, srtWith(kLine));
    const QString mkv = dir + QStringLiteral("/embedded.mkv");
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-y"), QStringLiteral("-i"), avClip(320, 240, 10.0), QStringLiteral("-i"), srt,
                           QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                           QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-c:a"), QStringLiteral("copy"),
                           QStringLiteral("-c:s"), QStringLiteral("srt"), QStringLiteral("-metadata:s:s:0"),
                           QStringLiteral("language=jpn"), mkv}));
    QFile::remove(srt);   // only the embedded track is left
    play(mkv);
    EXPECT_TRUE(shows(kLine)) << "got: " << qPrintable(subs.lastText());
    const QList<MediaTrack> tracks = graph.tracks().tracks(TrackKind::Text);
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_TRUE(tracks.first().language.startsWith(QLatin1String("ja"))) << qPrintable(tracks.first().language);
    EXPECT_EQ(graph.tracks().current(TrackKind::Text), 0);
    EXPECT_TRUE(subs.sideFile().isEmpty());
}

TEST_F(SubtitleTest, FontAndSwitchHoldAcrossRenders)
{
    subs.setFontFamily(QStringLiteral("IPAPGothic"));
    subs.setShown(false);
    const QString clip = clipNamed(QStringLiteral("switch.mp4"));
    writeFile(dir + QStringLiteral("/switch.srt"), srtWith(kLine));
    play(clip);
    EXPECT_EQ(silenced(), QVariant(true)) << "nothing drawn while switched off";

    // The overlay takes the text while off, so it can show it at once when on.
    EXPECT_TRUE(shows(kLine)) << "got: " << qPrintable(subs.lastText());
    subs.setShown(true);
    EXPECT_EQ(silenced(), QVariant(false));
    EXPECT_EQ(overlayFont(), QStringLiteral("IPAPGothic 18"));

    subs.setFontFamily(QStringLiteral("Noto Sans, Bold"));   // a comma would start a list of families
    EXPECT_EQ(overlayFont(), QStringLiteral("Noto Sans Bold, 18"));
    play(clip);
    EXPECT_TRUE(shows(kLine));
    EXPECT_EQ(overlayFont(), QStringLiteral("Noto Sans Bold, 18"));
    EXPECT_EQ(silenced(), QVariant(false));

    subs.setShown(false);
    play(clip);
    EXPECT_EQ(silenced(), QVariant(true)) << "off holds across renders";
    EXPECT_FALSE(subs.shown());
}

}  // namespace
