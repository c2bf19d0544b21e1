// Replacing a file whole: what the replacement keeps of the old file.
#include "settings/atomicfile.h"
#include "scratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vindaro::settings;
using vindaro::settings::test::readAll;
using vindaro::settings::test::ScratchDir;
using vindaro::settings::test::writeAll;

namespace {

int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}  // namespace

TEST(ReplaceFileContents, KeepsPermissionsAndLinksAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    writeAll(file, "old");
    // Mode 0640 is not what a new file gets under the usual umask, so the check after the
    // replacement can only pass if the old file's mode was carried over to the new contents.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_TRUE(replaceFileContents(file, "new"));
    EXPECT_EQ(readAll(file), "new");
    EXPECT_EQ(modeOf(file), 0640);

    const QString link = dir.filePath("link.ini");
    // Replacing through a symlink must write the link's target and leave the link itself in place;
    // if the link path were swapped for a regular file, the isSymLink check would fail even though
    // the target's text might look right.
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_TRUE(replaceFileContents(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(file), "through the link");

    // A fixed umask of 022 makes the mode of a file that did not exist before predictable, so the
    // 0644 expected below does not depend on the environment's own mask.
    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath("fresh.ini");
    // Empty contents still count as a replacement: the call must succeed and create the file
    // rather than treat empty data as nothing to do. The saved umask is restored right after,
    // before any check can return early.
    ASSERT_TRUE(replaceFileContents(fresh, QByteArray()));
    ::umask(mask);
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_EQ(modeOf(fresh), 0644);

    QString error;
    // A path whose parent folders are missing cannot be written, and the optional error text must
    // say why.
    EXPECT_FALSE(replaceFileContents(dir.filePath("no/such/folder/x.ini"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(replaceFileContents(dir.path(), "x", &error)) << "a folder is no file to replace";
    // Hidden and system entries are listed too, because a leftover temporary file would start with
    // a dot; only the three names the test made may remain, after two successful and two failed
    // calls.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"fresh.ini", "link.ini", "settings.ini"}));
}

// Saves killed midway leave their temporary files; the next save removes
// those, and only those: not a save's file still being written by a live
// process, not one just made, not another program's file.
TEST(ReplaceFileContents, RemovesTheTemporaryFilesOfKilledSaves)
{
    ScratchDir dir;
    const QString file = dir.filePath("vindaro.ini");
    writeAll(file, "old");
    // Gives a file a half-written history section and sets its access and modification times a
    // minute back, so it looks like an interrupted save that is no longer in progress.
    const auto makeOld = [](const QString& path) {
        writeAll(path, "[HIST]\n1=half");
        const struct timeval past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), past), 0);
    };
    // Each name here is a dot, the target's name, a suffix of lower-case letters or digits, then
    // ".tmp"; all are old and unlocked, so the save is expected to delete them.
    for (const char* killed : {".vindaro.ini.1x2y3z.tmp", ".vindaro.ini.0.tmp", ".vindaro.ini.zzzzzz.tmp"})
        makeOld(dir.filePath(killed));
    // Same pattern but with a current timestamp, so it may belong to a save still running and must
    // survive.
    writeAll(dir.filePath(".vindaro.ini.fresh1.tmp"), "a save that has only just begun");
    // All old, but each differs from the pattern in one way: an upper-case suffix, another
    // target's name, no leading dot, an empty suffix. The expected listing keeps all four, so the
    // match is strict.
    for (const char* other : {".vindaro.ini.Keep.tmp", ".other.ini.abc.tmp", "vindaro.ini.abc.tmp", ".vindaro.ini..tmp"})
        makeOld(dir.filePath(other));

    // A save in another process, still writing: its file is locked.
    const QString live = dir.filePath(".vindaro.ini.live42.tmp");
    // Old and well-formed like the killed saves, so only the lock can keep it alive.
    makeOld(live);
    // The pipe lets the parent wait until the child really holds the lock; without it the save
    // could run before flock and delete the file.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child opens the file, takes an exclusive flock, signals through the pipe and sleeps
    // until killed, so the lock is held for the whole save. _exit keeps the child from running
    // exit handlers and test teardown that belong to the parent.
    if (writer == 0) {
        const int fd = ::open(QFile::encodeName(live).constData(), O_RDWR);
        ::flock(fd, LOCK_EX);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte;
    // Blocks until the child has written its one byte, meaning the lock is taken.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    // The save runs while the lock is held; only afterwards is the child killed and reaped with
    // waitpid, so no zombie outlives the test.
    ASSERT_TRUE(replaceFileContents(file, "new"));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(readAll(file), "new");
    // Sorted case-sensitively to match the order of the expected list; the three killed saves must
    // be gone and everything else kept.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    EXPECT_EQ(left, (QStringList{".other.ini.abc.tmp", ".vindaro.ini..tmp", ".vindaro.ini.Keep.tmp",
                                 ".vindaro.ini.fresh1.tmp", ".vindaro.ini.live42.tmp", "vindaro.ini",
                                 "vindaro.ini.abc.tmp"}));
}
