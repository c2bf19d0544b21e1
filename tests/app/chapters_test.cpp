// The chapters of Matroska and MP4 files, written by ffmpeg into clips made
// at test time, driving the DVD submenu's next and previous, the desktop's
// next and previous (on the test's private session bus) and the status
// panel's chapter / count; and a file without chapters left as it plays.
#include "platform/mpris.h"
#include "playerprocess.h"
#include "popupkeys.h"
#include "testwait.h"
#include "transportfixture.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFileInfo>
#include <QMenu>

namespace {

using namespace vindaro;
using engine::GraphState;
using test::playerctl;
using test::waitUntil;

// A property of the player, read over a connection of the test's own; the
// call waits with the event loop running, since a player in this process
// answers on this thread.
QVariant playerProperty(const QString& name)
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("chapter-client"));
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.mpris.MediaPlayer2.vindaro"), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message.setArguments({QStringLiteral("org.mpris.MediaPlayer2.Player"), name});
    QDBusPendingCall pending = bus.asyncCall(message);
    waitUntil([&] { return pending.isFinished(); }, 10000);
    return pending.reply().arguments().value(0).value<QDBusVariant>().variant();
}

// The chapters of a file drive the DVD submenu's next and previous, the
// desktop's next and previous, and the status panel's chapter / count.
class ChapterWindow : public test::PlayerWindow {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(test::PlayerWindow::SetUp());
        form->PublishMpris();
        ASSERT_TRUE(form->mprisService() && form->mprisService()->published()) << "no private session bus";
    }
    void TearDown() override
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        test::PlayerWindow::TearDown();
    }

    QString label() const { return ui(form).DigiLabel1->text(); }
    bool labelShows(const QString& text)
    {
        return waitUntil([&] { return label().contains(text); }, 10000);
    }

    // The DVD submenu's item of mnemonic `key`, chosen with the keyboard.
    void chooseInDvdMenu(Qt::Key key, const QString& text)
    {
        ui(form).PopupMenu1->popup(form->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui(form).PopupMenu1));
        test::pressOnPopup(Qt::Key_D, QStringLiteral("d"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui(form).DVDD1->isVisible(); }));
        test::pressOnPopup(key, text);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    }

    bool reachesChapter(int number)
    {
        const qint64 from = test::kChapterStartsMs[size_t(number - 1)];
        const qint64 to = size_t(number) < test::kChapterStartsMs.size() ? test::kChapterStartsMs[size_t(number)]
                                                                           : qint64(1) << 40;
        return waitUntil([&] { return positionMs() >= from && positionMs() < to; }, 10000);
    }
};

class FileChapters : public ChapterWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(FileChapters, NextAndPreviousFromTheMenuAndTheDesktopMoveBetweenChapters)
{
    const QString clip = test::chapterClip(QLatin1String(GetParam()));
    const QString name = QFileInfo(clip).fileName();
    openPlaying(clip);
    EXPECT_TRUE(labelShows(QStringLiteral("\r\n1/3 ") + name)) << qPrintable(label());
    EXPECT_TRUE(waitUntil([] { return playerProperty(QStringLiteral("CanGoNext")).toBool(); }));
    EXPECT_TRUE(playerProperty(QStringLiteral("CanGoPrevious")).toBool());

    ASSERT_NO_FATAL_FAILURE(chooseInDvdMenu(Qt::Key_N, QStringLiteral("n")));
    EXPECT_TRUE(reachesChapter(2)) << positionMs();
    EXPECT_TRUE(labelShows(QStringLiteral("\r\n2/3 "))) << qPrintable(label());

    playerctl({QStringLiteral("next")});
    EXPECT_TRUE(reachesChapter(3)) << positionMs();
    EXPECT_TRUE(labelShows(QStringLiteral("\r\n3/3 "))) << qPrintable(label());
    // In the last chapter next does nothing; the clip plays on.
    playerctl({QStringLiteral("next")});
    EXPECT_TRUE(reachesChapter(3)) << positionMs();

    playerctl({QStringLiteral("previous")});
    EXPECT_TRUE(reachesChapter(2)) << positionMs();
    EXPECT_TRUE(labelShows(QStringLiteral("\r\n2/3 "))) << qPrintable(label());

    // Paused, the bar and the panel follow the jump without playback.
    ui(form).ActionStop1->trigger();
    ASSERT_TRUE(waitForState(GraphState::gsPaused));
    ASSERT_NO_FATAL_FAILURE(chooseInDvdMenu(Qt::Key_P, QStringLiteral("p")));
    EXPECT_TRUE(reachesChapter(1)) << positionMs();
    EXPECT_TRUE(labelShows(QStringLiteral("0:00:00 / 0:00:12\r\n1/3 "))) << qPrintable(label());
    EXPECT_EQ(graph().state(), GraphState::gsPaused);
    EXPECT_LT(seekBar().position(), 8);   // 500 ms steps: before the second chapter
}

INSTANTIATE_TEST_SUITE_P(Containers, FileChapters, ::testing::Values("mkv", "mp4"));

// A file without chapters keeps its name on the panel, offers the desktop no
// next or previous, and the menu's next leaves playback alone.
TEST_F(ChapterWindow, AFileWithoutChaptersIsLeftAsItPlays)
{
    const QString clip = test::avClip(160, 120, 6.0);
    openPlaying(clip);
    EXPECT_TRUE(labelShows(QStringLiteral("\r\n") + QFileInfo(clip).fileName() + QStringLiteral("\r\n"))) << qPrintable(label());
    EXPECT_FALSE(playerProperty(QStringLiteral("CanGoNext")).toBool());
    const qint64 before = positionMs();
    ASSERT_NO_FATAL_FAILURE(chooseInDvdMenu(Qt::Key_N, QStringLiteral("n")));
    EXPECT_EQ(graph().state(), GraphState::gsPlaying);
    EXPECT_TRUE(waitUntil([&] { return positionMs() > before + 300; })) << "the clip plays on";
    EXPECT_LT(positionMs(), before + 3000);
}

}  // namespace
