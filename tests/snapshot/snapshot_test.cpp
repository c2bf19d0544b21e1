// The snapshot window on a real display (its size against the frame, its
// menu, its own taskbar entry) and the BMP files it writes, read back with
// ffmpeg as an independent reader and compared pixel for pixel.
#include "snapshot/bmpfile.h"
#include "snapshot/snapform.h"

#include "framecompare.h"
#include "testmedia.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

using namespace vindaro;
using snapshot::TSnapForm1;
using test::packedRgb;
using test::readWithFfmpeg;

namespace {

// A picture whose every pixel differs from its neighbours, of an odd width
// so that BMP rows need padding.
QImage pattern(int width, int height)
{
    // RGB32, so setPixel takes a qRgb value as it is; each channel is masked into 0 to 255.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5) & 255, (x ^ y) & 255));
    return image;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A Guard that runs the handler directly, with nothing around it.
void noGuard(const std::function<void()>& handler)
{
    handler();
}

}  // namespace

TEST(Bmp24, IndependentReaderSeesTheSamePixels)
{
    // At 24 bits a row of 321 pixels is 963 bytes, padded to 964; 1x1 pads 3 bytes to 4; 1280
    // pixels make 3840 bytes and need no padding.
    for (QSize size : {QSize(321, 241), QSize(1, 1), QSize(1280, 720)}) {
        const QImage picture = pattern(size.width(), size.height());
        const QString path = test::scratchDir() + QStringLiteral("/shot.bmp");
        snapshot::WriteBmp24(picture, path);
        const QByteArray file = readAll(path);
        // 54 bytes is the 14-byte file header plus the 40-byte info header.
        ASSERT_GE(file.size(), 54);
        EXPECT_EQ(file.left(2), QByteArray("BM"));
        // The info header begins at byte 14, and its bits-per-pixel field sits 14 bytes into it,
        // as a 16-bit little-endian value.
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 28), 24u) << "bits per pixel";
        const test::ImageReadBack back = readWithFfmpeg(path);
        // The stream is given as codec, width, height and pixel format.
        EXPECT_EQ(back.stream, QStringLiteral("bmp,%1,%2,bgr24").arg(size.width()).arg(size.height()));
        // Every pixel must match, so wrong row padding or a wrong row order would fail here.
        EXPECT_TRUE(back.rgb == packedRgb(picture)) << size.width() << "x" << size.height();
    }
}

// A write that fails half-way (the file-size limit stops it) throws and
// leaves the file that stood there byte for byte.
TEST(Bmp24, FailedWriteKeepsTheOldFile)
{
    const QString path = test::scratchDir() + QStringLiteral("/old.bmp");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the picture saved before");
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going over the size limit makes the write fail with an error instead
    // of killing the test process.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 640x480 at 3 bytes per pixel is 921600 bytes, far more than the 4096-byte limit.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        snapshot::WriteBmp24(pattern(640, 480), path);
    } catch (const std::runtime_error&) {
        threw = true;
    }
    // The limit and the signal are restored before any check, so a failing check cannot leave them
    // set on the rest of the tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw) << "the failed write must throw";
    // The old file at that path is unchanged after the failed write.
    EXPECT_EQ(readAll(path), QByteArray("the picture saved before"));
    // A folder that does not exist also ends in an exception.
    EXPECT_THROW(snapshot::WriteBmp24(pattern(8, 8), test::scratchDir() + QStringLiteral("/no/such/dir/x.bmp")),
                 std::runtime_error);
}

namespace {

class SnapWindow : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The QPointer is null once a closed form has deleted itself, so only a form still alive
        // is deleted here.
        if (form)
            delete form.data();
    }

    TSnapForm1* show(const QImage& frame)
    {
        form = new TSnapForm1(guard);
        // CopyFrame returns true for a picture with pixels; an empty image gives false, as shown
        // further down.
        EXPECT_TRUE(form->CopyFrame(frame));
        form->ShowSnapshot();
        // Geometry and grabs are taken only after the window is on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.data()));
        return form;
    }

    TSnapForm1::Guard guard = noGuard;
    QPointer<TSnapForm1> form;
};

TEST_F(SnapWindow, ClientAreaIsTheFrameBelowTheMenuBar)
{
    for (QSize size : {QSize(320, 240), QSize(1280, 720), QSize(1920, 1080)}) {
        show(pattern(size.width(), size.height()));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("スナップショット"));
        const int menuHeight = form->MainMenu1->height();
        EXPECT_GT(menuHeight, 0);
        // The window is the frame plus the menu bar: with a menu bar 25 pixels high, 320x240 gives
        // 320x265.
        EXPECT_EQ(form->size(), QSize(size.width(), size.height() + menuHeight));
        EXPECT_EQ(form->Image1->geometry(), QRect(0, menuHeight, size.width(), size.height()));
        EXPECT_TRUE(form->Image1->isVisible());
        // What the window shows below its menu bar is the frame itself.
        const QImage shown = form->grab(QRect(0, menuHeight, size.width(), size.height())).toImage();
        // The grab below the menu bar must equal the picture pixel for pixel, so the frame is
        // shown unscaled.
        EXPECT_TRUE(packedRgb(shown) == packedRgb(form->picture()));
        form->close();
        // Runs any pending deferred deletion now, so the self-deletion checked on the next line
        // has already happened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull()) << "a closed snapshot window frees itself";
    }
}

TEST_F(SnapWindow, OwnTaskbarEntryAndOneMenuItem)
{
    show(pattern(64, 48));
    // No parent widget, no transient parent and a plain window type, so the snapshot window gets a
    // taskbar entry of its own.
    EXPECT_EQ(form->parentWidget(), nullptr);
    EXPECT_EQ(form->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(form->windowType(), Qt::Window);
    const QList<QAction*> items = form->MainMenu1->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("名前を付けて保存(&A)..."));
    EXPECT_EQ(items[0]->toolTip(), QStringLiteral("別名で保存"));
    EXPECT_EQ(items[0]->statusTip(), QStringLiteral("現在のファイルに新しい名前をつけて保存"));

    // A form on the stack that is never shown; an empty image is refused and the picture stays
    // hidden.
    TSnapForm1 empty(guard);
    EXPECT_FALSE(empty.CopyFrame(QImage()));
    EXPECT_FALSE(empty.Image1->isVisible());
}

// Calls `act` with the active modal widget once `wanted` holds for it, or
// with null when it has not after 20 s.
void whenModal(QObject* context, std::function<bool(QWidget*)> wanted, std::function<void(QWidget*)> act)
{
    // Parented to context, so the timer goes away with it if it never fires to the end.
    auto* poll = new QTimer(context);
    // Shared, so the elapsed time lives on in the copies of the lambda.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, context, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool ready = wanted(modal);
        if (!ready && waited->elapsed() < 20000)
            return;
        // Stopped before act runs, so act can start new polls without this one firing again.
        poll->stop();
        poll->deleteLater();
        act(ready ? modal : nullptr);
    });
    poll->start(20);
}

// Drives the save dialog: types `name`, accepts, and answers the overwrite
// question (if one comes) with `overwrite`. Returns whether a question came.
bool saveThroughDialog(TSnapForm1* form, const QString& dir, const QString& name, bool overwrite)
{
    // trigger() runs the dialog's own modal event loop, and the timers fire inside it, so by the
    // time trigger() returns the flag is set.
    auto asked = std::make_shared<bool>(false);
    whenModal(form, [](QWidget* m) { return qobject_cast<QFileDialog*>(m) != nullptr; }, [=](QWidget* m) {
        auto* dialog = qobject_cast<QFileDialog*>(m);
        ASSERT_NE(dialog, nullptr);
        // The name field is found by the object name Qt gives it in its widget-based file dialog.
        dialog->setDirectory(dir);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        // Accepted, the dialog either closes (a new name) or asks first.
        const QPointer<QFileDialog> open(dialog);
        // Waits until the file dialog is gone or another modal widget has come up over it.
        whenModal(form, [open](QWidget* m) { return !open || m != open; }, [=](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            // No message box: the dialog closed on a new name, and there is nothing to answer.
            if (!box)
                return;
            *asked = true;
            box->button(overwrite ? QMessageBox::Yes : QMessageBox::No)->click();
            // After No the file dialog stays open; a third poll waits for it to be active again
            // and rejects it, so the save ends with nothing written.
            if (!overwrite)
                whenModal(form, [open](QWidget* m) { return !open || m == open; }, [open](QWidget*) {
                    if (open)
                        open->reject();
                });
        });
        // Both polls are armed before Return is pressed, so they catch whatever follows it.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // Blocks until the dialog and any question have ended.
    form->FileSaveAs1->trigger();
    return *asked;
}

TEST_F(SnapWindow, SaveAddsBmpAndAsksBeforeOverwriting)
{
    show(pattern(90, 60));
    const QString dir = test::scratchDir();

    // A new name asks nothing, and ".bmp" is added to it.
    EXPECT_FALSE(saveThroughDialog(form, dir, QStringLiteral("shot"), false));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/shot")));
    ASSERT_TRUE(QFile::exists(dir + QStringLiteral("/shot.bmp")));
    EXPECT_TRUE(readWithFfmpeg(dir + QStringLiteral("/shot.bmp")).rgb == packedRgb(form->picture()));

    {
        QFile other(dir + QStringLiteral("/keep.bmp"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("older");
    }
    EXPECT_TRUE(saveThroughDialog(form, dir, QStringLiteral("keep.bmp"), false));
    // Refusing the overwrite keeps the older bytes.
    EXPECT_EQ(readAll(dir + QStringLiteral("/keep.bmp")), QByteArray("older"));
    EXPECT_TRUE(saveThroughDialog(form, dir, QStringLiteral("keep.bmp"), true));
    // Accepting it writes a BMP, which begins with "BM".
    EXPECT_TRUE(readAll(dir + QStringLiteral("/keep.bmp")).startsWith("BM"));
}

}  // namespace
