// Snapshots from the real main window on the real engine: Ctrl+C, the camera
// button and the menu item in and out of snapshot mode, the window's picture
// against ffmpeg's decode of the same frame of 720p and 1080p clips, and
// saving through the real dialog, including a save that fails.
#include "framecompare.h"
#include "smalltmpfs.h"
#include "testwait.h"
#include "transportfixture.h"
#include "engine/filtergraph.h"
#include "engine/samplegrabber.h"
#include "snapshot/snapform.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace vindaro;
using snapshot::TSnapForm1;

namespace {

QList<TSnapForm1*> snapshotWindows()
{
    QList<TSnapForm1*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TSnapForm1*>(w); form && form->isVisible())
            found << form;
    return found;
}

QImage shownPicture(TSnapForm1* form)
{
    const int menu = form->MainMenu1->height();
    return form->grab(QRect(0, menu, form->width(), form->height() - menu)).toImage();
}

class SnapshotTest : public test::PlayerWindow {
protected:
    void TearDown() override
    {
        qDeleteAll(snapshotWindows());
        test::PlayerWindow::TearDown();
    }

    void setSnapMode(bool on)
    {
        if (ui(form).ActionSM1->isChecked() != on)
            ui(form).ActionSM1->trigger();
    }

    // Opens `clip` in snapshot mode, pauses it at `ms` and waits until the
    // grabber holds the frame there.
    void openPausedAt(const QString& clip, qint64 ms)
    {
        openPlaying(clip);
        graph().pause();
        graph().seekMs(ms);
        ASSERT_TRUE(waitForState(engine::GraphState::gsPaused));
        const QImage expected = test::ffmpegFrame(clip, double(ms) / 1000);
        ASSERT_FALSE(expected.isNull()) << "ffmpeg gave no frame";
        ASSERT_TRUE(test::waitUntil(
            [&] { return test::sameFrame(test::compareFrames(graph().sampleGrabber().currentFrame(), expected)); },
            10000))
            << "the paused frame at " << ms << " ms";
    }

    // The shortcut is handled within the key press: a snapshot window, if
    // the command makes one, is shown when this returns.
    void pressCtrlC() { QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier); }

    // Waits for one more snapshot window than `before`, shown.
    TSnapForm1* newSnapshot(qsizetype before)
    {
        if (!test::waitUntil([&] { return snapshotWindows().size() == before + 1; }))
            return nullptr;
        TSnapForm1* shot = snapshotWindows().constLast();
        return QTest::qWaitForWindowExposed(shot) ? shot : nullptr;
    }
};

TEST_F(SnapshotTest, TheWindowShowsTheFrameAtTheClipsOwnSize)
{
    for (QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        const QString clip = test::taggedClip(size, 4.0);
        setSnapMode(true);
        openPausedAt(clip, 2000);
        const QImage expected = test::ffmpegFrame(clip, 2.0);

        pressCtrlC();
        TSnapForm1* shot = newSnapshot(0);
        ASSERT_NE(shot, nullptr);
        const int menu = shot->MainMenu1->height();
        EXPECT_EQ(shot->size(), QSize(size.width(), size.height() + menu)) << "the player window is 640x480";
        EXPECT_TRUE(shot->Image1->isVisible());
        const test::FrameDifference d = test::compareFrames(shownPicture(shot), expected);
        EXPECT_TRUE(test::sameFrame(d)) << "mean " << d.mean << " close " << d.fractionClose;

        // The camera button and the menu item take one more each.
        ui(form).SpeedButtonSnap2->click();
        ASSERT_NE(newSnapshot(1), nullptr);
        ASSERT_TRUE(ui(form).PopupMenu1->actions().contains(ui(form).ActionSnap1));
        ui(form).ActionSnap1->trigger();
        ASSERT_NE(newSnapshot(2), nullptr);

        // Closing the media leaves them and their pictures; closing the
        // window takes them along.
        form->CloseMedia();
        EXPECT_EQ(snapshotWindows().size(), 3);
        EXPECT_TRUE(test::sameFrame(test::compareFrames(shownPicture(shot), expected)));
        form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(snapshotWindows().isEmpty());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
}

TEST_F(SnapshotTest, NothingWithoutTheGrabberInTheGraph)
{
    const QString clip = test::taggedClip({322, 242}, 4.0);
    pressCtrlC();
    ui(form).SpeedButtonSnap2->click();
    EXPECT_TRUE(snapshotWindows().isEmpty()) << "nothing open";

    openPlaying(clip);
    pressCtrlC();
    EXPECT_TRUE(snapshotWindows().isEmpty()) << "opened outside snapshot mode";

    // The mode switched on while playing acts from the next open on.
    setSnapMode(true);
    pressCtrlC();
    EXPECT_TRUE(snapshotWindows().isEmpty()) << "mode switched on during playback";

    openPlaying(clip);
    pressCtrlC();
    TSnapForm1* shot = newSnapshot(0);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->picture().size(), QSize(322, 242));

    form->CloseMedia();
    pressCtrlC();
    EXPECT_EQ(snapshotWindows().size(), 1) << "closed media detaches the grabber";
}

// Answers each modal window as it comes up, on the event loop, until `run`
// returns: the save dialog gets `folder` and `name` typed, a question is
// answered Yes, an error is acknowledged. Returns the texts of the boxes seen.
QStringList answerModals(const QString& folder, const QString& name, const std::function<void()>& run)
{
    QStringList boxes;
    QPointer<QWidget> last;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last || !modal->isVisible())
            return;
        last = modal;
        // Acted on from a posted call, so that a window it opens does not
        // stop this timer.
        QTimer::singleShot(0, modal, [&boxes, modal, folder, name] {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                dialog->setDirectory(folder);
                auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                edit->setText(name);
                QTest::keyClick(edit, Qt::Key_Return);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->text();
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->button(QMessageBox::Ok)->click();
            }
        });
    });
    poll.start(50);
    run();
    return boxes;
}

TEST_F(SnapshotTest, SavedThroughTheDialogAndAFailedSaveKeepsTheOldFile)
{
    setSnapMode(true);
    openPausedAt(test::taggedClip({1280, 720}, 4.0), 1000);
    pressCtrlC();
    TSnapForm1* shot = newSnapshot(0);
    ASSERT_NE(shot, nullptr);

    const QString folder = test::scratchDir();
    EXPECT_TRUE(answerModals(folder, QStringLiteral("shot"), [&] { shot->FileSaveAs1->trigger(); }).isEmpty());
    const test::ImageReadBack saved = test::readWithFfmpeg(folder + QStringLiteral("/shot.bmp"));
    EXPECT_EQ(saved.stream, QStringLiteral("bmp,1280,720,bgr24"));
    EXPECT_TRUE(saved.rgb == test::packedRgb(shot->picture()));

    // A full disk: the error reaches the error display, the window stays,
    // the file that stood there is kept.
    test::SmallTmpfs disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a tmpfs here";
    {
        QFile old(disk.filePath(QStringLiteral("old.bmp")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the picture saved before");
    }
    ASSERT_TRUE(disk.fillCompletely());
    qunsetenv("VINDARO_NO_ERROR_DIALOG");   // the real error display
    const QStringList boxes =
        answerModals(disk.path(), QStringLiteral("old.bmp"), [&] { shot->FileSaveAs1->trigger(); });
    qputenv("VINDARO_NO_ERROR_DIALOG", "1");
    ASSERT_EQ(boxes.size(), 2) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes[1].contains(QStringLiteral("could not be saved"))) << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].contains(disk.filePath(QStringLiteral("old.bmp")))) << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].contains(QStringLiteral("No space left on device"))) << boxes[1].toStdString();
    QFile old(disk.filePath(QStringLiteral("old.bmp")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the picture saved before"));
    EXPECT_TRUE(shot->isVisible());
    EXPECT_EQ(snapshotWindows().size(), 1);
}

}  // namespace
