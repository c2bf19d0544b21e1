// The chapters of a file on real clips whose chapters ffmpeg wrote from a
// metadata file (Matroska's table of contents, MP4's chapter list): the
// table read at the render, damaged MP4 chapter lists, the chapter of a position,
// next and previous chapter as seeks, playback carried across a chapter's
// start, a file without chapters, and a new render dropping the table.
#include "engine/filechapters.h"
#include "engine/filtergraph.h"
#include "engine/mp4chapters.h"
#include "renderwait.h"
#include "testmedia.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>
#include <QTest>
#include <gtest/gtest.h>

using namespace vindaro::engine;
using namespace vindaro::test;

namespace {

class ChapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph.setRenderTimeoutMs(15000);
        graph.setActive(true);
    }

    void render(const QString& file)
    {
        ASSERT_TRUE(rendersFine(graph, QFile::encodeName(file))) << qPrintable(graph.lastError());
    }

    // Waits until the position has settled where a seek went.
    bool settlesNear(qint64 ms)
    {
        return QTest::qWaitFor([&] {
            const auto position = graph.currentPositionMs();
            return position && std::abs(*position - ms) < 300;
        }, 10000);
    }

    TFilterGraph graph;
    TFileChapters& chapters = graph.fileChapters();
};

class ChapterFormatTest : public ChapterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChapterFormatTest, ChaptersAreReadWithTheirStartsAndTitles)
{
    render(chapterClip(QLatin1String(GetParam())));
    const QList<FileChapter> table = chapters.chapters();
    ASSERT_EQ(table.size(), qsizetype(kChapterStartsMs.size()));
    for (size_t i = 0; i < kChapterStartsMs.size(); ++i) {
        EXPECT_NEAR(double(table[qsizetype(i)].startMs), double(kChapterStartsMs[i]), 1.0) << i;
        EXPECT_EQ(table[qsizetype(i)].title, QString::fromUtf8(kChapterTitles[i])) << i;
    }
    EXPECT_EQ(chapters.current(), 1);
    graph.run();
    ASSERT_TRUE(chapters.playNextChapter());
    ASSERT_TRUE(settlesNear(4000));
}

INSTANTIATE_TEST_SUITE_P(Containers, ChapterFormatTest, ::testing::Values("mkv", "mp4"));

// Damaged lists give what they hold whole, and nothing beyond the box.
TEST(Mp4ChapterList, DamagedBoxesGiveOnlyWholeChapters)
{
    const auto entry = [](quint64 units, const QByteArray& title) {
        QByteArray e(8, '\0');
        qToBigEndian<quint64>(units, e.data());
        return e + char(title.size()) + title;
    };
    const QByteArray v1 = QByteArray("\x01\0\0\0\0\0\0\0", 8);
    const QByteArray v0 = QByteArray("\0\0\0\0", 4);
    const QByteArray two = entry(0, "A") + entry(40000000, "B");
    const struct { QByteArray body; qsizetype chapters; } cases[] = {
        {v1 + char(2) + two, 2},
        {v0 + char(2) + two, 2},                    // the older form without the 4 extra bytes
        {v1 + char(5) + two, 2},                    // claims more than it holds
        {v1 + char(2) + two.left(two.size() - 1), 1},   // the last title cut short
        {v1 + char(2) + entry(0, "A") + QByteArray(5, '\0'), 1},
        {v1 + char(1) + entry(~quint64(0), "x"), 0},     // a start beyond any time
        {v1, 0},
        {QByteArray(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMp4ChapterBox(c.body).size(), c.chapters) << c.body.toHex().constData();
    EXPECT_EQ(parseMp4ChapterBox(v1 + char(2) + two)[1].startMs, 4000);

    // Box headers that do not add up end the search; nothing is read past the file.
    const auto box = [](const char* type, const QByteArray& body, quint32 claimed = 0) {
        QByteArray b(4, '\0');
        qToBigEndian<quint32>(claimed ? claimed : quint32(8 + body.size()), b.data());
        return b + type + body;
    };
    const QByteArray chpl = box("chpl", v1 + char(2) + two);
    const QByteArray ftyp = box("ftyp", "isom");
    const struct { QByteArray file; qsizetype chapters; } files[] = {
        {ftyp + box("mdat", "xx") + box("moov", box("udta", chpl)), 2},
        {box("moov", box("udta", chpl)), 0},                            // not an MP4 file
        {ftyp + box("moov", box("udta", chpl), 0x7fffffff), 0},         // moov beyond the file
        {ftyp + box("mdat", "xx", 3) + box("moov", box("udta", chpl)), 0},   // a box shorter than its header
        {ftyp + box("moov", box("trak", box("udta", chpl))), 0},       // a track's list is not the file's
    };
    for (const auto& f : files) {
        QByteArray data = f.file;
        QBuffer buffer(&data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_EQ(readMp4ChapterList(buffer).size(), f.chapters) << f.file.toHex().constData();
    }
}

TEST_F(ChapterTest, ChapterOfAPosition)
{
    render(chapterClip(QStringLiteral("mkv")));

    // The chapter of a position; a position just short of a start (a seek
    // that landed on the frame before it) already counts as that chapter.
    const struct { qint64 ms; int chapter; } cases[] = {
        {0, 1}, {3000, 1}, {3800, 2}, {4000, 2}, {8999, 3}, {9000, 3}, {11900, 3}, {600000, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chapters.chapterAt(c.ms), c.chapter) << c.ms;
}

TEST_F(ChapterTest, NextAndPreviousSeekBetweenChapterStarts)
{
    render(chapterClip(QStringLiteral("mkv")));
    graph.run();

    ASSERT_TRUE(chapters.playNextChapter());
    ASSERT_TRUE(settlesNear(4000));
    EXPECT_EQ(chapters.current(), 2);
    ASSERT_TRUE(chapters.playNextChapter());
    ASSERT_TRUE(settlesNear(9000));
    EXPECT_EQ(chapters.current(), 3);

    // Past the last chapter nothing happens; playback goes on from where it is.
    EXPECT_FALSE(chapters.playNextChapter());
    EXPECT_EQ(chapters.current(), 3);

    ASSERT_TRUE(chapters.playPrevChapter());
    ASSERT_TRUE(settlesNear(4000));
    EXPECT_EQ(chapters.current(), 2);
    ASSERT_TRUE(chapters.playPrevChapter());
    ASSERT_TRUE(settlesNear(0));
    // In the first chapter, previous goes back to its own start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph.currentPositionMs().value_or(0) > 1000; }, 10000));
    ASSERT_TRUE(chapters.playPrevChapter());
    ASSERT_TRUE(settlesNear(0));
    EXPECT_EQ(chapters.current(), 1);
}

TEST_F(ChapterTest, PlaybackCarriesTheChapterAcrossAStart)
{
    render(chapterClip(QStringLiteral("mkv")));
    graph.seekMs(3000);
    graph.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph.currentPositionMs().value_or(0) > 4600; }, 10000));
    EXPECT_EQ(chapters.current(), 2);
    // Next from a position reached by playing, not by a seek.
    ASSERT_TRUE(chapters.playNextChapter());
    ASSERT_TRUE(settlesNear(9000));
}

TEST_F(ChapterTest, FileWithoutChaptersHasNoneAndIgnoresTheCommands)
{
    render(avClip(320, 240, 3.0, QStringLiteral("mkv")));
    EXPECT_EQ(chapters.count(), 0);
    EXPECT_EQ(chapters.current(), 0);
    EXPECT_FALSE(chapters.playNextChapter());
    EXPECT_FALSE(chapters.playPrevChapter());
    EXPECT_EQ(graph.currentPositionMs().value_or(-1), 0);
}

TEST_F(ChapterTest, ANewRenderDropsTheTable)
{
    render(chapterClip(QStringLiteral("mkv")));
    ASSERT_EQ(chapters.count(), 3);
    QSignalSpy changed(&chapters, &TFileChapters::changed);
    render(avClip(320, 240, 3.0, QStringLiteral("mkv")));
    EXPECT_EQ(chapters.count(), 0);
    EXPECT_GE(changed.count(), 1);
    render(chapterClip(QStringLiteral("mkv")));
    EXPECT_EQ(chapters.count(), 3);
}

}  // namespace
