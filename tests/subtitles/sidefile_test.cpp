// Which subtitle file goes with a medium, on real folders, and the bounded
// sample read for the encoding.
#include "subtitles/sidefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vindaro::subtitles;
namespace fs = std::filesystem;

namespace {

class Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vindaro-sidefile-" + std::to_string(::getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        touch("Movie.mkv");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string touch(const std::string& name, const std::string& content = "1\n")
    {
        std::ofstream(dir / name) << content;
        return (dir / name).string();
    }
    std::string media() const { return (dir / "Movie.mkv").string(); }
    std::string found() const
    {
        const std::string file = sideFileFor(media());
        return file.empty() ? std::string() : fs::path(file).filename().string();
    }

    fs::path dir;
};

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
    EXPECT_EQ(sideFileRank("", ".srt"), std::nullopt);
}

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
    fs::create_directory(dir / "Movie.ja.srt");
    ASSERT_EQ(::mkfifo((dir / "Movie.jpn.srt").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "Movie.jp.srt");
    fs::create_symlink(dir / "nowhere", dir / "Movie.japanese.srt");
    EXPECT_EQ(found(), "");
    touch("Movie.en.srt");
    EXPECT_EQ(found(), "Movie.en.srt");
    fs::create_symlink(dir / "Movie.en.srt", dir / "Movie.ja.vtt");
    EXPECT_EQ(found(), "Movie.ja.vtt");
}

TEST_F(Folder, NamesInAnyBytesAndAMissingFolder)
{
    const std::string odd = "Mo\xff vie \"x\"";
    touch(odd + ".mp4");
    touch(odd + ".srt");
    EXPECT_EQ(sideFileFor((dir / (odd + ".mp4")).string()), (dir / (odd + ".srt")).string());
    EXPECT_EQ(sideFileFor((dir / "gone" / "Movie.mkv").string()), "");
    EXPECT_EQ(sideFileFor(""), "");
}

TEST_F(Folder, TheSampleIsBoundedWhateverTheFileSize)
{
    const std::string small = touch("small.srt", "abc");
    Sample s = readSample(small, 16);
    EXPECT_EQ(s.bytes, "abc");
    EXPECT_TRUE(s.whole);

    const std::string exact = touch("exact.srt", std::string(16, 'x'));
    s = readSample(exact, 16);
    EXPECT_EQ(s.bytes.size(), 16u);
    EXPECT_TRUE(s.whole);

    // 8 GiB, sparse: only the sample is read.
    const fs::path huge = dir / "Movie.srt";
    std::ofstream(huge) << "1\n";
    fs::resize_file(huge, std::uintmax_t(8) << 30);
    s = readSample(huge.string(), 64 * 1024);
    EXPECT_EQ(s.bytes.size(), 64u * 1024);
    EXPECT_FALSE(s.whole);
    EXPECT_FALSE(subtitleEncodingOf(huge.string()).name.empty());

    EXPECT_EQ(readSample((dir / "missing.srt").string(), 16).bytes, "");
}

TEST_F(Folder, OnlyUtf16WithoutItsMarkNeedsOne)
{
    // "1\r\n00:00:00,000 --> " as UTF-16 in both byte orders, long enough to be told.
    std::string le, be;
    for (const char c : std::string("1\r\n00:00:00,000 --> 00:00:02,000\r\n")) {
        le += std::string{c, '\0'};
        be += std::string{'\0', c};
    }
    const struct {
        const char* name;
        std::string content;
        std::string mark;
    } cases[] = {
        {"le.srt", le, "\xFF\xFE"},
        {"be.srt", be, "\xFE\xFF"},
        {"le-marked.srt", "\xFF\xFE" + le, ""},
        {"be-marked.srt", "\xFE\xFF" + be, ""},
        {"utf8.srt", "1\r\n00:00:00,000 --> 00:00:02,000\r\n日本語\r\n", ""},
        {"empty.srt", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(subtitleEncodingOf(touch(c.name, c.content)).missingMark, c.mark) << c.name;
    EXPECT_EQ(subtitleEncodingOf((dir / "missing.srt").string()).missingMark, "");
}

}  // namespace
