// Subtitles on real clips: a file beside the clip in each encoding Japanese
// subtitles come in (made with iconv at test time, vendor characters
// included) reaches the overlay as the right characters, and so does a file of
// one short cue and the last cue of a file without a final blank line; SSA
// and ASS scripts are drawn with their colours and positions, also after a
// seek; a file too large for subtitles is refused while the clip plays; the
// Japanese file wins over others; a binary file named .srt does no harm; an
// embedded Matroska track shows; the font family and the on/off switch hold
// across renders.
#include "engine/filtergraph.h"
#include "engine/graphinspector.h"
#include "engine/subtitles.h"
#include "engine/tracks.h"
#include "engine/videowindow.h"
#include "renderwait.h"
#include "testmedia.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

using namespace vindaro::engine;
using namespace vindaro::test;

namespace {

const QString kLine = QStringLiteral("日本語の字幕です。漢字とかなカナ！");
// NEC's and IBM's characters, which only Windows' forms of the encodings hold.
const QString kVendorLine = QStringLiteral("①番目の㈱髙島屋です。");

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
    const QString* line = &kLine;
};

class SubtitleEncodingTest : public SubtitleTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(SubtitleEncodingTest, JapaneseTextReachesTheOverlayIntact)
{
    const EncodingCase& c = GetParam();
    const QString clip = clipNamed(QStringLiteral("film.mp4"));
    writeFile(dir + QStringLiteral("/film.srt"), c.prefix + iconvTo(srtWith(*c.line), QString::fromLatin1(c.iconvName)));
    play(clip);
    EXPECT_EQ(subs.sideFile(), QFile::encodeName(dir + QStringLiteral("/film.srt")));
    EXPECT_EQ(subs.sideFileEncoding(), QByteArray(c.detected));
    EXPECT_TRUE(shows(*c.line)) << "got: " << qPrintable(subs.lastText());
}

INSTANTIATE_TEST_SUITE_P(Encodings, SubtitleEncodingTest,
                         ::testing::Values(EncodingCase{"UTF-8", "", "UTF-8"},
                                           EncodingCase{"UTF-8", "\xEF\xBB\xBF", "UTF-8"},
                                           EncodingCase{"UTF-16", "", "UTF-16LE"},   // iconv writes a mark
                                           EncodingCase{"UTF-16LE", "", "UTF-16LE"}, // these two without one
                                           EncodingCase{"UTF-16BE", "", "UTF-16BE"},
                                           EncodingCase{"CP932", "", "CP932"},
                                           EncodingCase{"EUC-JP", "", "EUC-JP"},
                                           EncodingCase{"CP932", "", "CP932", &kVendorLine},
                                           EncodingCase{"EUC-JP-MS", "", "EUC-JP", &kVendorLine},
                                           EncodingCase{"ISO-2022-JP", "", "ISO-2022-JP"}));

// GStreamer's type finder reads 129 bytes before it tells subtitles; a file
// of one short cue is shorter, in any encoding.
TEST_F(SubtitleTest, AFileOfOneShortCueShows)
{
    const QString cue = QStringLiteral("短い字幕");
    const QByteArray srt = "1\n00:00:00,500 --> 00:00:09,000\n" + cue.toUtf8() + "\n";
    for (const char* encoding : {"UTF-8", "CP932", "UTF-16LE"}) {
        const QString clip = clipNamed(QStringLiteral("short-%1.mp4").arg(QLatin1String(encoding)));
        const QByteArray bytes = iconvTo(srt, QString::fromLatin1(encoding));
        ASSERT_LT(bytes.size(), 129) << encoding;
        writeFile(dir + QStringLiteral("/short-%1.srt").arg(QLatin1String(encoding)), bytes);
        play(clip);
        EXPECT_TRUE(shows(cue)) << encoding << " got: " << qPrintable(subs.lastText());
    }
}

// GStreamer's parser drops a last cue that no blank line follows.
TEST_F(SubtitleTest, TheLastCueOfAFileWithoutAFinalBlankLineShows)
{
    QByteArray srt;
    const QStringList cues{QStringLiteral("一番目"), QStringLiteral("二番目"), QStringLiteral("最後の字幕")};
    for (int i = 0; i < cues.size(); ++i)
        srt += QByteArray::number(i + 1) + "\r\n00:00:0" + QByteArray::number(i * 3) + ",000 --> 00:00:0"
            + QByteArray::number(i * 3 + 2) + ",500\r\n" + cues[i].toUtf8() + (i + 1 < cues.size() ? "\r\n\r\n" : "");
    for (const char* encoding : {"UTF-16LE", "UTF-8"}) {
        const QString clip = clipNamed(QStringLiteral("last-%1.mp4").arg(QLatin1String(encoding)));
        writeFile(dir + QStringLiteral("/last-%1.srt").arg(QLatin1String(encoding)), iconvTo(srt, QString::fromLatin1(encoding)));
        play(clip);
        graph.seekMs(5000);   // into the second cue: the last one follows it at 6 s
        EXPECT_TRUE(QTest::qWaitFor([&] { return subs.lastText().trimmed() == cues.last(); }, 15000))
            << encoding << " got: " << qPrintable(subs.lastText());
    }
}

// A 10 MB line is no subtitle: the file is refused with a log line, unread
// past its first 64 KiB, and the clip plays on without it.
TEST_F(SubtitleTest, AFileTooLargeForSubtitlesIsRefusedWhileTheClipPlays)
{
    const QString clip = clipNamed(QStringLiteral("huge.mp4"));
    writeFile(dir + QStringLiteral("/huge.srt"),
              "1\n00:00:00,000 --> 00:00:05,000\n" + QByteArray(10 * 1000 * 1000, 'x') + "\n\n");
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        logged << text;
    });
    play(clip);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(subs.sideFile().isEmpty());
    EXPECT_TRUE(logged.filter(QStringLiteral("huge.srt")).join(QString()).contains(QLatin1String("longer than 64 KiB")))
        << qPrintable(logged.join(QLatin1Char('\n')));
    EXPECT_TRUE(QTest::qWaitFor([&] { return graph.currentPositionMs().value_or(0) > 1500; }, 15000))
        << "the clip plays on";
    EXPECT_TRUE(subs.lastText().isEmpty());
}

// SSA and ASS scripts as assrender draws them: a red line at the top for the
// first four seconds, then a green one whose top left corner the script puts
// at (400,360) of a 640x480 picture. The clip is black, so every coloured
// pixel is the script's.
struct ScriptCase {
    const char* name;
    QByteArray script;
};

const QByteArray kAssScript =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 640\r\nPlayResY: 480\r\n\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding\r\n"
    "Style: Top,DejaVu Sans,48,&H000000FF,&H000000FF,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,1,0,8,10,10,10,1\r\n"
    "Style: Placed,DejaVu Sans,48,&H0000FF00,&H0000FF00,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,1,0,7,0,0,0,1\r\n"
    "\r\n[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
    "Dialogue: 0,0:00:04.00,0:00:10.00,Placed,,0,0,0,,{\\pos(400,360)}GREEN\r\n"
    "Dialogue: 0,0:00:00.00,0:00:04.00,Top,,0,0,0,,赤い字幕 RED\r\n";

const QByteArray kSsaScript =
    "[Script Info]\nScriptType: v4.00\nPlayResX: 640\nPlayResY: 480\n\n"
    "[V4 Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, Italic, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding\n"
    "Style: Top,DejaVu Sans,48,255,255,0,0,-1,0,1,1,0,6,10,10,10,0,1\n"
    "Style: Placed,DejaVu Sans,48,65280,65280,0,0,-1,0,1,1,0,5,0,0,0,0,1\n"
    "\n[Events]\n"
    "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: Marked=0,0:00:00.00,0:00:04.00,Top,,0000,0000,0000,,赤い字幕 RED\n"
    "Dialogue: Marked=0,0:00:04.00,0:00:10.00,Placed,,0000,0000,0000,,{\\pos(400,360)}GREEN";   // no line end

class StyledScriptTest : public ::testing::TestWithParam<ScriptCase> {
protected:
    void SetUp() override
    {
        window.resize(640, 480);   // the clip's shape: no bars
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        graph.setRenderTimeoutMs(15000);
        graph.setVideoWindow(&window);
        graph.setActive(true);
    }

    // Pixels of a colour inside a rectangle of the window.
    int count(bool (*colour)(QRgb), const QRect& area)
    {
        const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
                n += colour(image.pixel(x, y));
        return n;
    }
    static bool red(QRgb c) { return qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80; }
    static bool green(QRgb c) { return qGreen(c) > 150 && qRed(c) < 80 && qBlue(c) < 80; }

    bool redOnTopOnly()
    {
        return count(red, {0, 0, 640, 120}) > 200 && count(red, {0, 240, 640, 240}) == 0
            && count(green, window.rect()) == 0;
    }
    bool greenWherePlacedOnly()
    {
        return count(green, {400, 360, 240, 90}) > 200 && count(green, {0, 0, 390, 480}) == 0
            && count(green, {0, 0, 640, 350}) == 0 && count(red, window.rect()) == 0;
    }

    TVideoWindow window;
    TFilterGraph graph;
};

TEST_P(StyledScriptTest, LinesLandInTheirColoursWhereTheScriptSaysAlsoAfterASeek)
{
    const QString dir = scratchDir();
    const QString clip = dir + QStringLiteral("/styled.mp4");
    ASSERT_TRUE(QFile::link(clipMadeWith(QStringLiteral("black_640x480_10s.mp4"),
                                         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("color=c=black:size=640x480:rate=30:duration=10"),
                                          QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                          QStringLiteral("yuv420p")}),
                            clip));
    writeFile(dir + QStringLiteral("/styled.") + QLatin1String(GetParam().name), GetParam().script);
    ASSERT_TRUE(rendersFine(graph, QFile::encodeName(clip))) << qPrintable(graph.lastError());
    graph.run();
    EXPECT_TRUE(QTest::qWaitFor([&] { return redOnTopOnly(); }, 10000))
        << "red on top " << count(red, {0, 0, 640, 120}) << ", below " << count(red, {0, 240, 640, 240})
        << ", green " << count(green, window.rect());

    graph.seekMs(6000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return greenWherePlacedOnly(); }, 10000))
        << "green placed " << count(green, {400, 360, 240, 90}) << ", elsewhere "
        << count(green, {0, 0, 390, 480}) + count(green, {0, 0, 640, 350}) << ", red " << count(red, window.rect());
}

INSTANTIATE_TEST_SUITE_P(Scripts, StyledScriptTest,
                         ::testing::Values(ScriptCase{"ass", kAssScript}, ScriptCase{"ssa", kSsaScript}),
                         [](const auto& info) { return std::string(info.param.name); });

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
