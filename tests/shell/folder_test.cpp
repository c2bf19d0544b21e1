// The parent folder of a name, and which folders are handed to the desktop.
#include "shell/folder.h"

#include "testmedia.h"
#include "urlrecorder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vindaro;

TEST(ParentFolder, CutsAtTheLastSeparator)
{
    const struct {
        QByteArray name, folder;
    } cases[] = {
        {"/home/user/movies/a.avi", "/home/user/movies"},
        {"/a.avi", "/"},
        {"//server/a.avi", "//server"},
        {"/m//a.avi", "/m//"},
        {"http://host/dir/a.mp4", "http://host/dir"},
        {"http://host", "http://"},
        {"mms:clip", "mms:"},
        {"a.avi", ""},
        {"", ""},
        {"/home/ユーザー/動画/b.mp4", "/home/ユーザー/動画"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::ParentFolder(c.name), c.folder) << c.name.constData();
}

TEST(OpenFolder, OnlyAnExistingAbsoluteFolderIsOpened)
{
    // recorder.urls collects what OpenFolder hands to the desktop; only the one call with an
    // existing folder may add to it.
    test::UrlRecorder recorder;
    // The non-ASCII name with a blank checks both the encodeName round trip and the building of
    // the URL.
    const QString dir = test::scratchDir() + QStringLiteral("/フォルダ one");
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile file(dir + QStringLiteral("/clip.mp4"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));

    EXPECT_TRUE(shell::OpenFolder(QFile::encodeName(dir)));
    EXPECT_FALSE(shell::OpenFolder(QFile::encodeName(file.fileName())));   // a file
    EXPECT_FALSE(shell::OpenFolder(QFile::encodeName(dir + QStringLiteral("/gone"))));
    EXPECT_FALSE(shell::OpenFolder("http://host/dir"));
    EXPECT_FALSE(shell::OpenFolder("tmp"));   // relative: names no folder of ours
    EXPECT_FALSE(shell::OpenFolder(""));

    ASSERT_EQ(recorder.urls.size(), 1);
    // The single URL is the file URL of the folder itself, not of the file inside it.
    EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(dir));
}

