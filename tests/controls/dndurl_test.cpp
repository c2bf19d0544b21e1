// The drop target under real drags on the X server: which drags are file
// drops and which are URL drops, the effect shown while over the window, the
// names and text delivered, and registration.
#include "controls/dndurl.h"

#include "realdrag.h"
#include "testmedia.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vindaro;
using controls::TDnDurl;

namespace {

// Opening for writing creates the file empty, so each drop below names a local file that exists;
// the QFile closes it on leaving scope, and the returned name is the directory, a slash and the
// name.
QString makeFile(const QString& dir, const QString& name)
{
    QFile f(dir + QLatin1Char('/') + name);
    f.open(QIODevice::WriteOnly);
    return f.fileName();
}

// As a file manager offers files: the URL list and the same names as text.
QMimeData* filesData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QStringList lines;
    for (const QString& p : paths) {
        urls << QUrl::fromLocalFile(p);
        lines << QUrl::fromLocalFile(p).toString();
    }
    data->setUrls(urls);
    data->setText(lines.join(QLatin1Char('\n')));
    return data;
}

QMimeData* textData(const QString& text)
{
    // Only text/plain is offered, with no URL list, so the target has the text alone to decide by.
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

class DropTarget : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        window.move(100, 100);
        window.show();
        // Registration waits until the window is exposed; if it never is, the fatal assertion ends
        // the test before any drag.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        target.RegisterDropTarget(&window);
    }

    // Drags onto the window and records the target's effect while over it.
    test::DragOutcome drag(QMimeData* data, Qt::DropActions offered = Qt::CopyAction | Qt::LinkAction | Qt::MoveAction)
    {
        // (150, 100) is the middle of the 300 x 200 window. The callback runs while the drag is
        // over the window, so effectWhileOver holds the target's effect at that moment; if it
        // never runs, the value stays at -1 and every effect check fails.
        return test::dragAndDrop(&window, QPoint(150, 100), data, offered,
                                 [this] { effectWhileOver = target.DropEffect(); });
    }

    QWidget window;
    TDnDurl target;
    int effectWhileOver = -1;
    // The spies need the target built first, which the declaration order above ensures; each
    // records one entry per emission.
    QSignalSpy files{&target, &TDnDurl::OnDropFile};
    QSignalSpy urls{&target, &TDnDurl::OnDropURL};
};

TEST_F(DropTarget, FilesAreCopiedInTheirOrder)
{
    const QString dir = test::scratchDir();
    const QStringList paths = {makeFile(dir, QStringLiteral("b clip.mp4")),
                               makeFile(dir, QStringLiteral("一二三.avi")),
                               makeFile(dir, QStringLiteral("a.mkv"))};
    // One file, then all three, whose names include a space and non-ASCII letters.
    for (int n : {1, 3}) {
        const QStringList dropped = paths.mid(0, n);
        files.clear();
        const test::DragOutcome outcome = drag(filesData(dropped));
        EXPECT_EQ(effectWhileOver, TDnDurl::deCopy);
        EXPECT_EQ(outcome.shown, Qt::CopyAction);
        EXPECT_EQ(outcome.dropped, Qt::CopyAction);
        ASSERT_EQ(files.size(), 1);
        QList<QByteArray> expected;
        for (const QString& p : dropped)
            expected << QFile::encodeName(p);
        // A single OnDropFile carries every name, in drop order, as QFile::encodeName bytes.
        EXPECT_EQ(files[0][0].value<QList<QByteArray>>(), expected);
        EXPECT_EQ(urls.size(), 0);
    }
}

TEST_F(DropTarget, TextIsALinkedUrlExactlyAsDropped)
{
    // Neither the spaces and line break of the second nor the missing file of the third changes
    // the bytes delivered; a file: URL given as text is still a URL drop.
    const QString texts[] = {QStringLiteral("http://example.com/a b.mp4?x=1&y=2"),
                             QStringLiteral("  mms://host/clip.asf\r\nsecond line "),
                             QStringLiteral("file:///no/such/file.mp4")};
    for (const QString& text : texts) {
        urls.clear();
        const test::DragOutcome outcome = drag(textData(text));
        EXPECT_EQ(effectWhileOver, TDnDurl::deLink);
        EXPECT_EQ(outcome.shown, Qt::LinkAction);
        ASSERT_EQ(urls.size(), 1) << text.toStdString();
        EXPECT_EQ(urls[0][0].toByteArray(), text.toLocal8Bit());
    }
    EXPECT_EQ(files.size(), 0);
}

// A browser's link: a URL list naming no local file is text, not files.
TEST_F(DropTarget, RemoteUrlListIsAUrlDrop)
{
    auto* data = new QMimeData;
    data->setUrls({QUrl(QStringLiteral("https://example.com/v.mp4"))});
    drag(data);
    EXPECT_EQ(effectWhileOver, TDnDurl::deLink);
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls[0][0].toByteArray(), QByteArray("https://example.com/v.mp4"));
    EXPECT_EQ(files.size(), 0);
}

TEST_F(DropTarget, NeitherTextNorFilesIsRefused)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-something"), "bytes");
    const test::DragOutcome outcome = drag(data);
    EXPECT_EQ(effectWhileOver, TDnDurl::deNone);
    EXPECT_EQ(outcome.dropped, Qt::IgnoreAction);
    EXPECT_EQ(files.size() + urls.size(), 0);
}

// A source that offers only copy still drops its text as a URL.
TEST_F(DropTarget, SourceWithoutLinkStillDelivers)
{
    drag(textData(QStringLiteral("http://example.com/x")), Qt::CopyAction);
    EXPECT_EQ(urls.size(), 1);
}

TEST_F(DropTarget, RevokedTakesNoDropsAndRegistersOnce)
{
    // A second registration and a second revoke both throw, and the revoked target still reports
    // the window it was registered on; registering again restores drops.
    EXPECT_THROW(target.RegisterDropTarget(&window), std::runtime_error);
    target.RevokeDropTarget();
    EXPECT_EQ(target.TargetForm(), &window);
    EXPECT_THROW(target.RevokeDropTarget(), std::runtime_error);
    const test::DragOutcome outcome = drag(textData(QStringLiteral("http://example.com/x")));
    EXPECT_EQ(outcome.dropped, Qt::IgnoreAction);
    EXPECT_EQ(urls.size(), 0);
    target.RegisterDropTarget(&window);
    drag(textData(QStringLiteral("http://example.com/x")));
    EXPECT_EQ(urls.size(), 1);
}

}  // namespace
