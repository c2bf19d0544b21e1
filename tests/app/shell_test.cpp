// The window's shell commands on a real window and engine: the high-priority
// option read back from /proc, the parent-folder command, and the
// association command's message boxes answered with real clicks.
#include "controls/dndurl.h"
#include "realdrag.h"
#include "transportfixture.h"
#include "urlrecorder.h"
#include "engine/videowindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <sys/resource.h>
#include <unistd.h>

using namespace vindaro;

namespace {

int processNice()
{
    QFile file(QStringLiteral("/proc/self/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return 999;
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(16).toInt();
}

// The nice value of each thread of the process, by its name, from /proc.
QMap<QString, int> threadNices()
{
    QMap<QString, int> nices;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!file.open(QIODevice::ReadOnly))
            continue;   // ended meanwhile
        const QByteArray stat = file.readAll();
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        nices.insert(task + QLatin1Char(' ') + QString::fromUtf8(stat.mid(open + 1, close - open - 1)),
                     stat.mid(close + 2).split(' ').value(16).toInt());
    }
    return nices;
}

bool mayRaisePriority()
{
    rlimit limit{};
    return geteuid() == 0 || (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur >= 30);
}


class Shell : public test::PlayerWindow {
protected:
    QByteArray settingsText()
    {
        QFile f(QFile::decodeName(qgetenv("VINDARO_SETTINGS_FILE")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(Shell, HighPriorityFollowsTheOptionAndTheMedia)
{
    if (!mayRaisePriority())
        GTEST_SKIP() << "this user may not raise the priority";
    if (processNice() != 0)
        GTEST_SKIP() << "the test run itself is not at normal priority";
    const QString clip = test::avClip();

    ui(form).ActionPriority1->trigger();   // on, nothing open: at once
    EXPECT_EQ(processNice(), -10);
    EXPECT_TRUE(settingsText().contains("HIGHP=1")) << settingsText().constData();

    openPlaying(clip);
    EXPECT_EQ(processNice(), -10);
    // The threads the pipeline started for this clip too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return positionMs() > 300; }, 10000));
    const QMap<QString, int> nices = threadNices();
    for (auto it = nices.begin(); it != nices.end(); ++it)
        EXPECT_EQ(it.value(), -10) << qPrintable(it.key());
    form->CloseMedia();
    EXPECT_EQ(processNice(), 0);
    openPlaying(clip);
    EXPECT_EQ(processNice(), -10);

    ui(form).ActionPriority1->trigger();   // off while playing: at once
    EXPECT_EQ(processNice(), 0);
    EXPECT_TRUE(settingsText().contains("HIGHP=0"));
    form->CloseMedia();
    openPlaying(clip);
    EXPECT_EQ(processNice(), 0);
}

TEST_F(Shell, ParentFolderOpensOnlyAnExistingFolder)
{
    test::UrlRecorder recorder;

    ui(form).ActionParent1->trigger();   // nothing open
    EXPECT_TRUE(recorder.urls.isEmpty());

    const QString clip = test::avClip();
    openPlaying(clip);
    QTest::mouseClick(ui(form).SpeedButtonParent1, Qt::LeftButton);
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(QFileInfo(clip).absolutePath()));

    state().CurrentFile = "http://example.invalid/dir/clip.mp4";   // as opened by URL
    ui(form).ActionParent1->trigger();
    EXPECT_EQ(recorder.urls.size(), 1);
}

// One message box as the user saw it.
struct Box {
    QString title, text;
    QStringList buttons;
};

// Answers each message box that opens by clicking the button with the given
// caption, recording what each box showed.
class BoxClicker : public QObject {
public:
    explicit BoxClicker(QStringList answers) : answers_(std::move(answers))
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &BoxClicker::poll);
        timer_.start();
    }
    QList<Box> seen;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || answers_.isEmpty())
            return;
        Box b{box->windowTitle(), box->text(), {}};
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            b.buttons << button->text();
            if (button->text() == answers_.first())
                chosen = button;
        }
        seen << b;
        answers_.removeFirst();
        if (chosen)
            QTest::mouseClick(chosen, Qt::LeftButton);
        else
            box->reject();
    }
    QStringList answers_;
    QTimer timer_;
};

const QString kYes = QStringLiteral("はい(&Y)");
const QString kCancel = QStringLiteral("キャンセル");

TEST_F(Shell, AssociationAsksWithItsOwnBoxes)
{
    realState().RealAvailable = true;
    BoxClicker clicker({QStringLiteral("OK"), kYes, kYes, kCancel});
    ui(form).ActionRelate1->trigger();
    realState().RealAvailable = false;

    ASSERT_EQ(clicker.seen.size(), 4);
    EXPECT_EQ(clicker.seen[0].title, QStringLiteral("警告"));
    EXPECT_EQ(clicker.seen[0].text, QStringLiteral("この操作を取り消すことは出来ません。\n決して他人のパソコンでやってはいけません。"));
    EXPECT_EQ(clicker.seen[0].buttons, QStringList{QStringLiteral("OK")});
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(clicker.seen[i].title, QStringLiteral("確認"));
        QStringList buttons = clicker.seen[i].buttons;   // laid out in the desktop's order
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{kYes, kCancel}));
    }
    EXPECT_EQ(clicker.seen[1].text, QStringLiteral("以下のファイルに関連づけを行います。\n.asf .wmv .mpeg .avi\nその他のファイルは自分でやってください。"));
    EXPECT_EQ(clicker.seen[2].text, QStringLiteral("本当に関連づけていいですか？\n自分の責任でやりますか？"));
    EXPECT_EQ(clicker.seen[3].text, QStringLiteral("以下のファイルは再生できないかもしれません。\n.rm .ra .ram \nこれらも一緒に関連づけしますか？"));

    QFile list(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray text = list.readAll();
    EXPECT_TRUE(text.contains("video/x-ms-wmv=vindaro.desktop;")) << text.constData();
    EXPECT_FALSE(text.contains("realmedia"));
    QFile entry(QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications/vindaro.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(QFile::encodeName(QCoreApplication::applicationFilePath())));
}

TEST_F(Shell, AssociationCancelledWritesNothing)
{
    BoxClicker clicker({QStringLiteral("OK"), kCancel});
    ui(form).ActionRelate1->trigger();
    EXPECT_EQ(clicker.seen.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/mimeapps.list")));
}

// Files dropped on the window are all queued, in the drop's order; a name
// that is no ready file is left out. The first name of a drop that finds the
// queues empty is opened at once, without waiting for a tick. Text goes to
// the URL queue.
TEST_F(Shell, DropsFeedTheQueues)
{
    ui(form).OpenTimer1->stop();   // the queues are read here, not drained
    const QString dir = test::scratchDir();
    QStringList paths;
    for (const char* name : {"c.mp4", "a.mp4", "missing.mp4", "b.mp4"}) {
        paths << dir + QLatin1Char('/') + QLatin1String(name);
        if (qstrcmp(name, "missing.mp4") != 0) {
            QFile f(paths.last());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    auto* files = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    files->setUrls(urls);
    test::dragAndDrop(ui(form).VideoWindow, QPoint(20, 20), files, Qt::CopyAction | Qt::LinkAction);
    EXPECT_EQ(state().PendingFiles,
              (app::NameList{QFile::encodeName(paths[1]), QFile::encodeName(paths[3])}));

    auto* text = new QMimeData;
    text->setText(QStringLiteral("http://example.invalid/live.asf"));
    test::dragAndDrop(ui(form).VideoWindow, QPoint(20, 20), text, Qt::CopyAction | Qt::LinkAction);
    EXPECT_EQ(state().PendingURLs, app::NameList{"http://example.invalid/live.asf"});
}

// The window takes drops while shown and not while hidden.
TEST_F(Shell, DropTargetFollowsShowAndHide)
{
    EXPECT_TRUE(ui(form).DnDurl1->registered());
    form->hide();
    EXPECT_FALSE(ui(form).DnDurl1->registered());
    EXPECT_FALSE(form->acceptDrops());
    form->show();
    EXPECT_TRUE(ui(form).DnDurl1->registered());
}

}  // namespace

