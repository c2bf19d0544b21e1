// Track choice on a real clip with two audio and two subtitle tracks: each
// track is listed with the language and codec of its tags; another audio
// track plays;
// another subtitle track shows its own text; none switches subtitles off;
// a choice the medium cannot take changes nothing; a new render starts on
// the first tracks again.
#include "engine/filtergraph.h"
#include "engine/graphinspector.h"
#include "engine/subtitles.h"
#include "engine/tracks.h"
#include "renderwait.h"
#include "testmedia.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace vindaro::engine;
using namespace vindaro::test;

namespace {

// Each test gets a fresh graph that has already rendered the two-track clip and started playing
// it. So every test begins on whatever the render chose, which the listing test checks is index 0
// for both audio and text.
class TrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph.setRenderTimeoutMs(15000);
        graph.setActive(true);
        // An ASSERT in SetUp skips the test body when the clip does not render, and puts the
        // graph's last error in the failure message.
        ASSERT_TRUE(rendersFine(graph, QFile::encodeName(twoTrackClip()))) << qPrintable(graph.lastError());
        graph.run();
    }

    // Waits up to 10 s for the overlay's last text, trimmed of surrounding whitespace, to equal
    // the UTF-8 `text`. It returns false on timeout instead of failing, so each caller adds its
    // own message.
    bool shows(const char* text)
    {
        return QTest::qWaitFor([&] { return graph.subtitles().lastText().trimmed() == QString::fromUtf8(text); }, 10000);
    }

    TFilterGraph graph;
    // Declared after `graph`, so the graph is built before this reference into its track list is
    // taken; it lives exactly as long as the fixture's graph.
    TTracks& tracks = graph.tracks();
};

TEST_F(TrackTest, ListsEachTrackWithItsLanguageAndCodec)
{
    // Tracks are listed in the clip's order. startsWith accepts a two- or three-letter code, such
    // as "ja" or "jpn", and contains accepts a longer codec name around "AAC" or "Vorbis".
    const QList<MediaTrack> audio = tracks.tracks(TrackKind::Audio);
    ASSERT_EQ(audio.size(), 2);
    EXPECT_TRUE(audio[0].language.startsWith(QLatin1String("ja"))) << qPrintable(audio[0].language);
    EXPECT_TRUE(audio[1].language.startsWith(QLatin1String("en"))) << qPrintable(audio[1].language);
    EXPECT_TRUE(audio[0].codec.contains(QLatin1String("AAC"))) << qPrintable(audio[0].codec);
    EXPECT_TRUE(audio[1].codec.contains(QLatin1String("Vorbis"))) << qPrintable(audio[1].codec);

    const QList<MediaTrack> text = tracks.tracks(TrackKind::Text);
    ASSERT_EQ(text.size(), 2);
    EXPECT_TRUE(text[0].language.startsWith(QLatin1String("ja"))) << qPrintable(text[0].language);
    EXPECT_TRUE(text[1].language.startsWith(QLatin1String("en"))) << qPrintable(text[1].language);

    EXPECT_EQ(tracks.current(TrackKind::Audio), 0);
    EXPECT_EQ(tracks.current(TrackKind::Text), 0);
}

// The sound goes to a sink that only keeps time here (no sound device), so
// the test holds to what the graph reports: the choice, and the clip playing on.
TEST_F(TrackTest, AnotherAudioTrackPlaysOnAndSeeksAfterwards)
{
    // select returns true for an index that exists, and current() must report the new choice
    // straight away.
    ASSERT_TRUE(tracks.select(TrackKind::Audio, 1));
    EXPECT_EQ(tracks.current(TrackKind::Audio), 1);
    // value_or(0) counts an unknown position as 0, so the wait needs the position to move at least
    // 500 ms past the one read just after the switch.
    const qint64 then = graph.currentPositionMs().value_or(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return graph.currentPositionMs().value_or(0) > then + 500; }, 10000))
        << "the clip plays on";
    // Waiting past 6300 ms checks that playback moves on after the seek, not only that the seek
    // was accepted; the audio choice must also survive it.
    graph.seekMs(6000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return graph.currentPositionMs().value_or(0) > 6300; }, 10000))
        << "a seek after the switch plays on";
    EXPECT_EQ(tracks.current(TrackKind::Audio), 1);
    ASSERT_TRUE(tracks.select(TrackKind::Audio, 0));
    EXPECT_EQ(tracks.current(TrackKind::Audio), 0);
}

TEST_F(TrackTest, AnotherSubtitleTrackShowsItsTextAndNoneSwitchesThemOff)
{
    EXPECT_TRUE(shows(kFirstTrackText)) << qPrintable(graph.subtitles().lastText());
    ASSERT_TRUE(tracks.select(TrackKind::Text, 1));
    EXPECT_TRUE(shows(kSecondTrackText)) << qPrintable(graph.subtitles().lastText());
    EXPECT_EQ(tracks.current(TrackKind::Text), 1);
    // The position must pass 2300 ms, and then the second track's text must still be what shows,
    // so the seek has not brought track 0 back.
    graph.seekMs(2000);   // the user seeks right after a switch
    EXPECT_TRUE(QTest::qWaitFor([&] { return graph.currentPositionMs().value_or(0) > 2300; }, 10000));
    EXPECT_TRUE(shows(kSecondTrackText)) << qPrintable(graph.subtitles().lastText());

    // Index -1 switches subtitles off: shown() turns false and current() reports -1. Selecting
    // index 0 afterwards turns them on again and brings back the first track's text.
    ASSERT_TRUE(tracks.select(TrackKind::Text, -1));
    EXPECT_FALSE(graph.subtitles().shown());
    EXPECT_EQ(tracks.current(TrackKind::Text), -1);

    ASSERT_TRUE(tracks.select(TrackKind::Text, 0));
    EXPECT_TRUE(graph.subtitles().shown());
    EXPECT_TRUE(shows(kFirstTrackText)) << qPrintable(graph.subtitles().lastText());
}

TEST_F(TrackTest, AChoiceTheMediumCannotTakeChangesNothing)
{
    // Starting from text track 1 lets the test tell "unchanged" from "reset to 0". Index 2 is past
    // both lists. -1 is refused for audio, though it means off for text. -2 is refused for text.
    // Each must return false and leave audio at 0, text at 1 and subtitles shown.
    ASSERT_TRUE(tracks.select(TrackKind::Text, 1));
    for (const auto& [kind, index] : {std::pair{TrackKind::Audio, 2}, std::pair{TrackKind::Audio, -1},
                                      std::pair{TrackKind::Text, 2}, std::pair{TrackKind::Text, -2}})
        EXPECT_FALSE(tracks.select(kind, index)) << int(kind) << " " << index;
    EXPECT_EQ(tracks.current(TrackKind::Audio), 0);
    EXPECT_EQ(tracks.current(TrackKind::Text), 1);
    EXPECT_TRUE(graph.subtitles().shown());
}

TEST_F(TrackTest, ANewRenderStartsOnTheFirstTracksWithSubtitlesAsLeft)
{
    // Audio 1 and subtitles off, then the same clip rendered again: the render resets audio to
    // track 0 but keeps text at -1. A text track chosen before run() must then show once the clip
    // plays.
    ASSERT_TRUE(tracks.select(TrackKind::Audio, 1));
    ASSERT_TRUE(tracks.select(TrackKind::Text, -1));
    ASSERT_TRUE(rendersFine(graph, QFile::encodeName(twoTrackClip())));
    EXPECT_EQ(tracks.current(TrackKind::Audio), 0);
    EXPECT_EQ(tracks.current(TrackKind::Text), -1) << "off holds across renders";
    ASSERT_TRUE(tracks.select(TrackKind::Text, 1));
    graph.run();
    EXPECT_TRUE(shows(kSecondTrackText)) << qPrintable(graph.subtitles().lastText());
}

// Two tracks in one language told apart by their titles; the medium's own
// title names no track.
TEST(TrackTitles, EachTrackCarriesItsOwnTitle)
{
    // The titled copy sets a title for the whole medium, titles on both audio tracks and on
    // subtitle track 1. It also tags audio track 1 as Japanese, so both audio tracks share a
    // language and only their titles tell them apart.
    const QString titled = clipMadeWith(
        QStringLiteral("twotracks_titled.mkv"),
        {QStringLiteral("-i"), twoTrackClip(), QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"),
         QStringLiteral("copy"), QStringLiteral("-metadata"), QStringLiteral("title=映画の題名"),
         QStringLiteral("-metadata:s:a:0"), QStringLiteral("title=本編"), QStringLiteral("-metadata:s:a:1"),
         QStringLiteral("language=jpn"), QStringLiteral("-metadata:s:a:1"), QStringLiteral("title=監督のコメンタリー"),
         QStringLiteral("-metadata:s:s:1"), QStringLiteral("title=Signs & Songs")});
    TFilterGraph graph;
    graph.setRenderTimeoutMs(15000);
    graph.setActive(true);
    ASSERT_TRUE(rendersFine(graph, QFile::encodeName(titled))) << qPrintable(graph.lastError());
    const QList<MediaTrack> audio = graph.tracks().tracks(TrackKind::Audio);
    ASSERT_EQ(audio.size(), 2);
    EXPECT_EQ(audio[0].title, QStringLiteral("本編"));
    EXPECT_EQ(audio[1].title, QStringLiteral("監督のコメンタリー"));
    EXPECT_EQ(audio[0].language, audio[1].language);
    const QList<MediaTrack> text = graph.tracks().tracks(TrackKind::Text);
    ASSERT_EQ(text.size(), 2);
    // Subtitle track 0 has no title of its own, and the medium's title must not be reported in its
    // place.
    EXPECT_EQ(text[0].title, QString()) << "not the medium's title";
    EXPECT_EQ(text[1].title, QStringLiteral("Signs & Songs"));
}

// A graph with no medium lists no tracks, reports -1 as current and refuses every choice, both
// before and after setActive(true).
TEST(TracksWithoutMedium, NothingToListOrChoose)
{
    TFilterGraph graph;
    EXPECT_TRUE(graph.tracks().tracks(TrackKind::Audio).isEmpty());
    EXPECT_EQ(graph.tracks().current(TrackKind::Audio), -1);
    EXPECT_FALSE(graph.tracks().select(TrackKind::Audio, 0));
    graph.setActive(true);
    EXPECT_TRUE(graph.tracks().tracks(TrackKind::Text).isEmpty());
    EXPECT_FALSE(graph.tracks().select(TrackKind::Text, 0));
}

}  // namespace
