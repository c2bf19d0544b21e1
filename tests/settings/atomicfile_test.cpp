// Replacing a file whole: what the replacement keeps of the old file.
#include "settings/atomicfile.h"
#include "scratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vindaro::settings;
using vindaro::settings::test::readAll;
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
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_TRUE(replaceFileContents(file, "new"));
    EXPECT_EQ(readAll(file), "new");
    EXPECT_EQ(modeOf(file), 0640);

    const QString link = dir.filePath("link.ini");
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_TRUE(replaceFileContents(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(file), "through the link");

    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath("fresh.ini");
    ASSERT_TRUE(replaceFileContents(fresh, QByteArray()));
    ::umask(mask);
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_EQ(modeOf(fresh), 0644);

    QString error;
    EXPECT_FALSE(replaceFileContents(dir.filePath("no/such/folder/x.ini"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(replaceFileContents(dir.path(), "x", &error)) << "a folder is no file to replace";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"fresh.ini", "link.ini", "settings.ini"}));
}
