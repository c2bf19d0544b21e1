// SSA and ASS scripts split for libass: the header as it stands (with an
// events format where the script has none), each dialogue as an event in
// Matroska's layout, in the order of their times.
#include "subtitles/assscript.h"

#include <gtest/gtest.h>

using namespace vindaro::subtitles;

namespace {

// A UTF-8 byte-order mark, CRLF line ends, a Comment line, dialogues out of time order, one ending
// before it starts, one with an unreadable time, one with one- and three-digit fractions, and a
// Fonts section.
const std::string kAss = "\xEF\xBB\xBF[Script Info]\r\n"
                         "ScriptType: v4.00+\r\n"
                         "PlayResX: 640\r\n"
                         "\r\n"
                         "[V4+ Styles]\r\n"
                         "Format: Name, Fontname, Fontsize, PrimaryColour\r\n"
                         "Style: Top,Sans,40,&H000000FF\r\n"
                         "\r\n"
                         "[Events]\r\n"
                         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
                         "Dialogue: 0,0:00:05.00,0:00:09.50,Top,,0,0,0,,{\\pos(100,400)}Second, with a comma\r\n"
                         "Comment: 0,0:00:01.00,0:00:02.00,Top,,0,0,0,,not shown\r\n"
                         "Dialogue: 1,0:00:00.00,0:00:05.00,Top,,0,0,0,,First\r\n"
                         "Dialogue: 0,0:00:07.00,0:00:06.00,Top,,0,0,0,,ends before it starts\r\n"
                         "Dialogue: 0,0:00:xx.00,0:00:08.00,Top,,0,0,0,,unreadable time\r\n"
                         "Dialogue: 0,1:02:03.4,1:02:04.567,Top,,0,0,0,,odd fractions\r\n"
                         "\r\n"
                         "[Fonts]\r\n"
                         "fontname: a.ttf\r\n";

TEST(AssScript, HeaderAsItStandsAndEachDialogueTimedInOrder)
{
    const auto script = parseAssScript(kAss);
    ASSERT_TRUE(script.has_value());
    // The header has lost the byte-order mark, and its lines end in "\n" instead of CRLF.
    EXPECT_TRUE(script->header.starts_with("[Script Info]\nScriptType: v4.00+\n")) << script->header;
    for (const char* kept : {"Style: Top,Sans,40,&H000000FF", "[Events]\nFormat: Layer, Start, End,",
                             "[Fonts]\nfontname: a.ttf"})
        EXPECT_NE(script->header.find(kept), std::string::npos) << kept;
    for (const char* left : {"Dialogue:", "Comment:"})
        EXPECT_EQ(script->header.find(left), std::string::npos) << left;

    // Three of the five dialogues are left: the one ending before it starts and the one with an
    // unreadable time are dropped, and a Comment line is no event.
    ASSERT_EQ(script->events.size(), 3u);
    const AssEvent& first = script->events[0];
    EXPECT_EQ(first.startCs, 0);
    EXPECT_EQ(first.endCs, 500);
    // Read order 1, since "First" is the second Dialogue line counting from 0, then Layer 1, then
    // the fields from Style on; Start and End are left out.
    EXPECT_EQ(first.chunk, "1,1,Top,,0,0,0,,First");   // its place among the dialogues, then its fields
    const AssEvent& second = script->events[1];
    EXPECT_EQ(second.startCs, 500);
    EXPECT_EQ(second.endCs, 950);
    EXPECT_EQ(second.chunk, "0,0,Top,,0,0,0,,{\\pos(100,400)}Second, with a comma");
    // 1:02:03.4 is 3723 s, 372300 cs, plus .4 s as 40 cs, giving 372340; .567 is cut to 56 cs,
    // giving 372400 + 56.
    EXPECT_EQ(script->events[2].startCs, 372340);
    EXPECT_EQ(script->events[2].endCs, 372456);
}

TEST(AssScript, AnSsaScriptWithoutAnEventsFormatGetsItsDefault)
{
    // A leading blank line, an indented section name in lower case, and the SSA "Marked" field.
    const auto script = parseAssScript("\n  [script info]\nScriptType: v4.00\n[Events]\n"
                                       "Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,,Hello\n");
    ASSERT_TRUE(script.has_value());
    // The indentation is removed, and the lower-case section name is still accepted.
    EXPECT_TRUE(script->header.starts_with("\n[script info]\n")) << script->header;
    EXPECT_NE(script->header.find("[Events]\nFormat: Marked, Start, End, Style,"), std::string::npos)
        << script->header;
    ASSERT_EQ(script->events.size(), 1u);
    // Read order 0, then the first field as it stands, "Marked=0", in the place Layer takes in
    // ASS.
    EXPECT_EQ(script->events[0].chunk, "0,Marked=0,Default,,0000,0000,0000,,Hello");

    const auto noEvents = parseAssScript("[Script Info]\nScriptType: v4.00+\n");
    ASSERT_TRUE(noEvents.has_value());
    // With no Events section, an ASS script gets "[Events]" and the ASS default format added at
    // the end of its header.
    EXPECT_TRUE(noEvents->header.ends_with("[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                                           "MarginV, Effect, Text\n"))
        << noEvents->header;
    EXPECT_TRUE(noEvents->events.empty());
}

TEST(AssScript, TextsThatAreNoScript)
{
    // An empty text, an SRT text, a WebVTT text, and "[Script Info]" that does not start its line.
    for (const char* text : {"", "1\n00:00:01,000 --> 00:00:02,000\nSRT\n", "WEBVTT\n", "x[Script Info]\n"}) {
        EXPECT_FALSE(looksLikeAssScript(text)) << text;
        EXPECT_FALSE(parseAssScript(text).has_value()) << text;
    }
    // Without a start and an end in the format, no dialogue can be timed.
    const auto untimed = parseAssScript("[Script Info]\n[Events]\nFormat: Layer, Text\nDialogue: 0,Hi\n");
    // The script is still parsed; only its dialogues are left out.
    ASSERT_TRUE(untimed.has_value());
    EXPECT_TRUE(untimed->events.empty());
}

}  // namespace
