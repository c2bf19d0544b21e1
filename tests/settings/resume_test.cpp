// Resume positions over real settings files: the margins at both ends, a
// position stored and read back beside the history, names outside the
// history, a name leaving the history, older files without the section, a
// hand-edited section, and two players sharing one file.
#include "func/func.h"
#include "scratch.h"
#include "settings/history.h"
#include "settings/resume.h"
#include "settings/settingsstore.h"
#include "settings/settingsvalues.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vindaro::settings;
using vindaro::settings::test::readAll;
using vindaro::settings::test::ScratchDir;
using vindaro::settings::test::touch;
using vindaro::settings::test::writeAll;

namespace {

const FileReadyFn fileReady = [](const QByteArray& name) { return vindaro::func::FileReady(name); };

struct ResumeTest : ::testing::Test {
    ScratchDir dir;
    QString path = dir.filePath(QStringLiteral("vindaro.ini"));
    SettingsStore store{{path, false}};

    // What the player does at an open: the name goes into the history and
    // the settings are saved.
    void open(const QByteArray& name)
    {
        SettingsValues values = readSettings(store.load(), SettingsValues());
        ASSERT_TRUE(addHistory(values.history, name, fileReady));
        ASSERT_TRUE(store.save(values));
    }

    std::optional<qint64> positionOf(const QByteArray& name) { return resumePosition(store.load(), name); }
};

}  // namespace

TEST(ResumeMargins, OnlyFurtherThanThirtySecondsFromBothEnds)
{
    const struct { qint64 position, duration; bool resumes; } cases[] = {
        {45000, 100000, true},
        {30000, 100000, false},   // not more than 30 s in
        {30001, 100000, true},
        {69999, 100000, true},
        {70000, 100000, false},   // not more than 30 s before the end
        {100000, 100000, false},  // ended
        {0, 100000, false},
        {40000, 60000, false},    // a clip of a minute has no middle to resume
        {45000, 0, false},        // unknown length
    };
    for (const auto& c : cases)
        EXPECT_EQ(worthResuming(c.position, c.duration), c.resumes) << c.position << " of " << c.duration;
}

TEST_F(ResumeTest, StoredBesideTheHistoryAndReadBack)
{
    const QByteArray a = touch(dir, "a.mkv"), b = touch(dir, "b b.mp4");
    open(a);
    open(b);
    EXPECT_TRUE(storeResumePoint(store, a, 45000, 100000));
    EXPECT_TRUE(storeResumePoint(store, b, 61500, 7200000));
    EXPECT_EQ(positionOf(a), 45000);
    EXPECT_EQ(positionOf(b), 61500);   // a name with a blank
    // Names match as the history matches them, without regard to case.
    EXPECT_EQ(positionOf(a.toUpper()), 45000);
    EXPECT_TRUE(readAll(path).contains("[RESUME]\n1=45000 " + a + "\n2=61500 " + b + "\n"));

    // Left near the end, or near the start, the file opens at its start again.
    EXPECT_TRUE(storeResumePoint(store, a, 80000, 100000));
    EXPECT_FALSE(positionOf(a));
    EXPECT_TRUE(storeResumePoint(store, b, 10000, 7200000));
    EXPECT_FALSE(positionOf(b));

    // Nothing to change: the file is not written.
    const QDateTime written = QFileInfo(path).lastModified();
    const QByteArray text = readAll(path);
    EXPECT_FALSE(storeResumePoint(store, a, 5000, 100000));
    EXPECT_EQ(readAll(path), text);
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
}

TEST_F(ResumeTest, NameOutsideTheHistoryKeepsNoPosition)
{
    open(touch(dir, "a.mkv"));
    const QByteArray stranger = touch(dir, "not-in-history.mkv");
    EXPECT_FALSE(storeResumePoint(store, stranger, 45000, 100000));
    EXPECT_FALSE(positionOf(stranger));
    EXPECT_FALSE(readAll(path).contains("[RESUME]"));
}

TEST_F(ResumeTest, NameLeavingTheHistoryLosesItsPosition)
{
    QList<QByteArray> names;
    for (int i = 0; i < HistorySize; ++i) {
        names.append(touch(dir, "clip" + QByteArray::number(i) + ".mkv"));
        open(names.last());
        ASSERT_TRUE(storeResumePoint(store, names.last(), 40000 + i, 100000));
    }
    ASSERT_EQ(readResumePoints(store.load()).size(), HistorySize);

    open(touch(dir, "eleventh.mkv"));   // the oldest, clip0, leaves the history
    EXPECT_FALSE(positionOf(names[0]));
    const QList<ResumePoint> points = readResumePoints(store.load());
    EXPECT_EQ(points.size(), HistorySize - 1);
    for (int i = 1; i < HistorySize; ++i)
        EXPECT_EQ(positionOf(names[i]), 40000 + i) << i;
    EXPECT_FALSE(readAll(path).contains("clip0.mkv"));

    // Opened again, it comes back without a position.
    open(names[0]);
    EXPECT_FALSE(positionOf(names[0]));
}

TEST_F(ResumeTest, OlderFileWithoutTheSectionLoadsAndSavesAsBefore)
{
    const QByteArray a = touch(dir, "a.mkv");
    const QByteArray older = "[HIST]\n1=" + a + "\n[SET]\nLOOP=1\n[KNOB]\nVOL=40\n";
    writeAll(path, older);
    const SettingsValues values = readSettings(store.load(), SettingsValues());
    EXPECT_EQ(values.history, QList<QByteArray>{a});
    EXPECT_TRUE(values.loop);
    EXPECT_EQ(values.volume, 40);
    EXPECT_TRUE(readResumePoints(store.load()).isEmpty());
    ASSERT_TRUE(store.save(values));
    EXPECT_FALSE(readAll(path).contains("RESUME"));
}

TEST_F(ResumeTest, HandEditedSectionKeepsOnlyWhatItCanRead)
{
    const QByteArray a = touch(dir, "a.mkv"), b = touch(dir, "b.mkv"), c = touch(dir, "c.mkv");
    writeAll(path, "[HIST]\n1=" + a + "\n2=" + b + "\n3=" + c + "\n[RESUME]\n1=abc " + a + "\n2=-5 " + a
                       + "\n3=12\nX=50000 " + a + "\n4=60000 " + b + "\n5=70000 " + b + "\n6=99999999999999999999 " + c
                       + "\n");
    EXPECT_EQ(readResumePoints(store.load()), (QList<ResumePoint>{{a, 50000}, {b, 60000}}));

    // The next save rewrites the section with its own keys only.
    ASSERT_TRUE(store.save(readSettings(store.load(), SettingsValues())));
    EXPECT_EQ(readResumePoints(store.load()), (QList<ResumePoint>{{a, 50000}, {b, 60000}}));
    EXPECT_FALSE(readAll(path).contains("X=5"));
    EXPECT_FALSE(readAll(path).contains("abc"));
}

TEST_F(ResumeTest, TwoPlayersSharingTheFileKeepEachOthersPositions)
{
    const QByteArray a = touch(dir, "a.mkv"), b = touch(dir, "b.mkv");
    SettingsStore other({path, false});
    open(a);
    open(b);
    const SettingsValues firstPlayersValues = readSettings(store.load(), SettingsValues());

    ASSERT_TRUE(storeResumePoint(store, a, 45000, 100000));
    ASSERT_TRUE(storeResumePoint(other, b, 55000, 100000));
    // The first player saves its options with the history it read before.
    ASSERT_TRUE(store.save(firstPlayersValues));
    EXPECT_EQ(positionOf(a), 45000);
    EXPECT_EQ(positionOf(b), 55000);
}
