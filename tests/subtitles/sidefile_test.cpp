// Which subtitle file goes with a medium, on real folders, and the bounded
// sample read for the encoding.
#include "subtitles/sidefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

using namespace vindaro::subtitles;
namespace fs = std::filesystem;

namespace {

// Fixture giving each test an empty scratch folder that holds only "Movie.mkv" as the medium.
// found() asks sideFileFor about that medium and keeps just the file name, so expectations do not
// depend on where the temporary folder is.
class Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel runs and separate tests from sharing a
        // folder.
        dir = fs::temp_directory_path() / ("vindaro-sidefile-" + std::to_string(::getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing first removes what an earlier run left behind when it stopped before TearDown.
        fs::remove_all(dir);
        fs::create_directories(dir);
        touch("Movie.mkv");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string touch(const std::string& name, const std::string& content = "1\n")
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned; the default content is "1\n".
        std::ofstream(dir / name) << content;
        return (dir / name).string();
    }
    std::string media() const { return (dir / "Movie.mkv").string(); }
    std::string found() const
    {
        const std::string file = sideFileFor(media());
        // An empty answer stays empty rather than becoming the name of an empty path.
        return file.empty() ? std::string() : fs::path(file).filename().string();
    }

    fs::path dir;
};

// A lower rank is preferred, and nullopt means the name does not belong to the medium. The table
// shows that case matters in the stem ("movie.srt" has none) but not in the extension ("Movie.SRT"
// ranks 4, like "Movie.srt"). Two labels ("en.forced"), an empty label ("Movie..srt") and a
// trailing ".bak" all give none.
TEST(SideFileRank, NamesThatBelongToTheMediumAndTheirOrder)
{
    struct Row {
        const char* name;
        std::optional<int> rank;
    };
    const Row rows[] = {
        {"Movie.ja.srt", 0},  {"Movie.JPN.ass", 1},   {"Movie.日本語.vtt", 3}, {"Movie.srt", 4},
        {"Movie.SRT", 4},     {"Movie.vtt", 7},       {"Movie.en.srt", 8},    {"Movie.forced.ssa", 10},
        {"Movie.mkv", {}},    {"Movie.txt", {}},      {"Movie.en.forced.srt", {}}, {"Movie..srt", {}},
        {"Movies.srt", {}},   {"movie.srt", {}},      {"Movie.", {}},         {"Movie", {}},
        {".srt", {}},         {"Movie.srt.bak", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(sideFileRank("Movie", row.name), row.rank) << row.name;
    // An empty stem matches nothing, not even a bare ".srt".
    EXPECT_EQ(sideFileRank("", ".srt"), std::nullopt);
}

// Ranking is checked step by step as files are added. An unlabelled ".srt" beats both the
// other-language file and "Movie.ass". "jpn" beats unlabelled, and "ja" (rank 0) beats "jpn" (rank
// 1).
TEST_F(Folder, JapaneseFirstThenUnlabelledThenAnyOther)
{
    EXPECT_EQ(found(), "");
    touch("Movie.en.srt");
    EXPECT_EQ(found(), "Movie.en.srt");
    touch("Movie.ass");
    touch("Movie.srt");
    EXPECT_EQ(found(), "Movie.srt");
    touch("Movie.jpn.vtt");
    EXPECT_EQ(found(), "Movie.jpn.vtt");
    touch("Movie.ja.srt");
    EXPECT_EQ(found(), "Movie.ja.srt");
}

TEST_F(Folder, OnlyRegularFilesAreTaken)
{
    // A directory, a FIFO, a symlink to a device and a dangling symlink are all refused, even
    // under Japanese labels that would otherwise rank first.
    fs::create_directory(dir / "Movie.ja.srt");
    ASSERT_EQ(::mkfifo((dir / "Movie.jpn.srt").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "Movie.jp.srt");
    fs::create_symlink(dir / "nowhere", dir / "Movie.japanese.srt");
    EXPECT_EQ(found(), "");
    touch("Movie.en.srt");
    EXPECT_EQ(found(), "Movie.en.srt");
    // A symlink to a regular file counts, and it is reported under the link's own name, not the
    // target's.
    fs::create_symlink(dir / "Movie.en.srt", dir / "Movie.ja.vtt");
    EXPECT_EQ(found(), "Movie.ja.vtt");
}

TEST_F(Folder, NamesInAnyBytesAndAMissingFolder)
{
    // The 0xFF byte makes the name invalid UTF-8, and the quotes and spaces must pass through
    // unchanged; the expected path is compared byte for byte.
    const std::string odd = "Mo\xff vie \"x\"";
    touch(odd + ".mp4");
    touch(odd + ".srt");
    EXPECT_EQ(sideFileFor((dir / (odd + ".mp4")).string()), (dir / (odd + ".srt")).string());
    // Both a folder that does not exist and an empty path give an empty answer, not an error.
    EXPECT_EQ(sideFileFor((dir / "gone" / "Movie.mkv").string()), "");
    EXPECT_EQ(sideFileFor(""), "");
}

// Each cue of the SRT text in `cues`, numbered and timed one a second.
std::string srt(std::initializer_list<const char*> cues)
{
    // The seconds field is "0" followed by the cue number, so this is only good for up to nine
    // cues. For example, srt({"a"}) gives "1\r\n00:00:01,000 --> 00:00:01,900\r\na\r\n\r\n".
    std::string text;
    int n = 0;
    for (const char* cue : cues) {
        ++n;
        text += std::to_string(n) + "\r\n00:00:0" + std::to_string(n) + ",000 --> 00:00:0" + std::to_string(n)
            + ",900\r\n" + cue + "\r\n\r\n";
    }
    return text;
}

// This puts a zero byte after each byte and adds no byte-order mark, which is UTF-16LE only for
// ASCII input: "ab" becomes 'a',0,'b',0.
std::string utf16le(const std::string& ascii)
{
    std::string out;
    for (const char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

TEST_F(Folder, AFileIsGivenAsItStandsOnlyWhenGStreamerReadsItWhole)
{
    const std::string full = srt({"第一の字幕です。", "第二の字幕です。", "第三の字幕です。"});
    const std::string shortCue = "1\n00:00:00,500 --> 00:00:02,000\n短い\n";
    // `full` ends in "\r\n\r\n", so dropping four bytes leaves the last cue's text with no line
    // end after it.
    const std::string unfinished = full.substr(0, full.size() - 4);   // nothing after the last cue
    // Valid UTF-8 beyond the sample the encoding is found from, then a byte
    // that is none.
    std::string longValid;
    // Whole copies of `full` are appended, so the valid part ends on a cue boundary and reaches at
    // least 70 KiB before the bad byte.
    while (longValid.size() < 70 * 1024)
        longValid += full;
    // This confirms that whole.srt is at least as long as the smallest copy allowed, so its going
    // uncopied is not caused by its size.
    ASSERT_GE(full.size(), 129u);
    const struct {
        const char* name;
        std::string content;
        const char* encoding;
        std::string text;   // what the copy starts with; empty: no copy
    } cases[] = {
        {"whole.srt", full, "UTF-8", ""},
        {"marked.srt", "\xEF\xBB\xBF" + full, "UTF-8", ""},
        {"short.srt", shortCue, "UTF-8", shortCue.substr(0, shortCue.size() - 1)},
        {"unfinished.srt", unfinished, "UTF-8", unfinished},
        {"broken.srt", longValid + "\xFF" + full, "UTF-8", longValid + "\uFFFD" + unfinished},
        {"utf16.srt", utf16le(srt({"one", "two", "three", "four"})), "UTF-16LE", srt({"one", "two", "three", "four"}).substr(0, 60)},
        {"empty.srt", "", "UTF-8", "\n"},
    };
    for (const auto& c : cases) {
        const SubtitleSource source = subtitleSourceOf(touch(c.name, c.content));
        EXPECT_EQ(source.refusal, "") << c.name;
        EXPECT_EQ(source.encoding, c.encoding) << c.name;
        EXPECT_EQ(source.copied, !c.text.empty()) << c.name;
        if (!source.copied)
            continue;
        // In the broken case, the tail after U+FFFD is matched without its last four bytes, so the
        // check does not depend on how the copy ends.
        EXPECT_TRUE(source.copy.starts_with(c.text)) << c.name << ": " << source.copy;
        EXPECT_GE(source.copy.size(), 129u) << c.name;
        const std::size_t end = source.copy.find_last_not_of('\n');
        // This counts the trailing '\n' bytes. "x\n\n" gives 2, but "x\r\n\r\n" gives only 1, so a
        // copy must end with two bare newlines. A copy made only of newlines counts in full.
        EXPECT_GE(source.copy.size() - (end == std::string::npos ? 0 : end + 1), 2u) << c.name << ": a blank line ends it";
    }
}

// Ten million 'x' bytes stay below 16 MiB (16,777,216), so this file is refused for its line
// length and not for its size.
std::string full10MbLine()
{
    return "1\n00:00:00,000 --> 00:00:05,000\n" + std::string(10 * 1000 * 1000, 'x') + "\n\n";
}

TEST_F(Folder, FilesTooLargeForSubtitlesAreRefusedUnread)
{
    // 8 GiB, sparse: refused by its size, before a byte is read.
    const fs::path huge = dir / "huge.srt";
    std::ofstream(huge) << "1\n";
    // Resizing extends the file sparsely to 8 GiB (1 << 33) without writing any data, so only the
    // size check can refuse it.
    fs::resize_file(huge, std::uintmax_t(8) << 30);
    EXPECT_EQ(subtitleSourceOf(huge.string()).refusal, "larger than 16 MiB");

    // 10 MB on one line: refused at the line's first 64 KiB.
    EXPECT_EQ(subtitleSourceOf(touch("oneline.srt", full10MbLine())).refusal, "has a line longer than 64 KiB");

    // A line of exactly 65,536 bytes is accepted and the file is passed as it stands, which shows
    // that the 64 KiB limit is inclusive.
    const std::string longest = srt({"a"}) + std::string(64 * 1024, 'x') + "\r\n\r\n";
    const SubtitleSource source = subtitleSourceOf(touch("longest.srt", longest));
    EXPECT_EQ(source.refusal, "");
    EXPECT_FALSE(source.copied);

    // A file that does not exist is refused rather than given an encoding.
    EXPECT_EQ(subtitleSourceOf((dir / "missing.srt").string()).refusal, "cannot be read");
}

}  // namespace
