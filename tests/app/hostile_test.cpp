// Hostile input, handed to one running player: broken and random media,
// files that are no media, special files (a FIFO with no writer, a link to
// /dev/zero), a picture whose header claims a huge size, and awkward names. The corpus is made at test time. After each
// item the player must still answer the next hand-off and still repaint.
#include "app/vindaro1form.h"
#include "engine/filtergraph.h"
#include "engine/videowindow.h"
#include "eventcounter.h"
#include "platform/handoff.h"
#include "playerprocess.h"
#include "testmedia.h"
#include "formaccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vindaro;
using test::PlayerEnvironment;
using test::PlayerProcess;

namespace {

QByteArray bytesOfFile(const QString& path, qint64 length = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return length < 0 ? file.readAll() : file.read(length);
}

void writeBytes(const QByteArray& path, const QByteArray& data)
{
    QFile file(QFile::decodeName(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.constData();
    file.write(data);
}

class HostileInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(env.runtimeDir));
        qputenv("XDG_DATA_HOME", QFile::encodeName(env.homeDir + QStringLiteral("/data")));
        qputenv("VINDARO_SETTINGS_FILE", QFile::encodeName(env.homeDir + QStringLiteral("/vindaro.ini")));
        qputenv("VINDARO_NO_ERROR_DIALOG", "1");
        ASSERT_TRUE(server.listen());
        form = std::make_unique<app::TVindaro1Form>(app::NameList{}, nullptr);
        QObject::connect(&server, &platform::HandoffServer::nameReceived, form.get(),
                         [this](const QByteArray& name) { form->WMCopyData(name); });
        ui(form).VideoWindow->installEventFilter(&painted);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Hands one name over through a real second start, serving the hand-off
    // meanwhile; true when the sender ended well within the time.
    bool handOff(const QByteArray& name)
    {
        PlayerProcess sender(env, {name}, dir);
        QElapsedTimer clock;
        clock.start();
        while (!sender.waitForExit(20)) {
            QCoreApplication::processEvents();
            if (clock.elapsed() > 20000)
                return false;
        }
        if (sender.exitCode() != 0)
            ADD_FAILURE() << "sender: " << sender.output().constData();
        return sender.exitCode() == 0;
    }

    // The player takes the queued name on a tick and its picture area still
    // repaints. The tick that takes the name starts its open, so the repaint
    // is asked for while the open is under way.
    bool stillRepaints()
    {
        if (!QTest::qWaitFor([&] { return form->state().PendingFiles.isEmpty(); }, 10000))
            return false;
        const int before = painted.count;
        ui(form).VideoWindow->update();
        return QTest::qWaitFor([&] { return painted.count > before; }, 10000);
    }

    // Hands every item over in turn; the player must go on answering and
    // repainting after each, and play a good clip at the end.
    void handEach(const QList<QByteArray>& items)
    {
        for (const QByteArray& item : items) {
            SCOPED_TRACE(item.toStdString());
            ASSERT_TRUE(handOff(item)) << "the player stopped answering hand-offs";
            ASSERT_TRUE(stillRepaints()) << "the player stopped repainting";
        }
        ASSERT_TRUE(handOff(QFile::encodeName(test::avClip(160, 120, 1.0))));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ui(form).FilterGraph1->state() == engine::GraphState::gsPlaying; }, 20000));
    }

    PlayerEnvironment env = PlayerEnvironment::makeFresh();
    QString dir = test::scratchDir();
    platform::HandoffServer server;
    test::EventCounter painted{QEvent::Paint};
    std::unique_ptr<app::TVindaro1Form> form;
};

TEST_F(HostileInput, ThePlayerKeepsAnsweringAndRepaintingAfterEachItem)
{
    const QByteArray base = QFile::encodeName(dir) + '/';
    const QString clip = test::avClip(160, 120, 1.0);
    const QString mkv = test::avClip(160, 120, 1.0, QStringLiteral("mkv"));
    QByteArray random(64 * 1024, '\0');
    QRandomGenerator generator(13);
    for (char& c : random)
        c = char(generator.bounded(256));

    QList<QByteArray> items;
    const auto add = [&](const QByteArray& name, const QByteArray& data) {
        writeBytes(base + name, data);
        items << base + name;
    };
    add("truncated.mp4", bytesOfFile(clip, 4096));
    add("truncated.mkv", bytesOfFile(mkv, bytesOfFile(mkv).size() / 2));
    for (const char* extension : {"mp4", "mkv", "avi", "mpg", "mp3", "ogg", "wmv", "ram", "IFO"})
        add(QByteArray("random.") + extension, random);
    add("empty.mp4", {});
    items << QFile::encodeName(test::hugeHeaderJpeg());
    ASSERT_EQ(::mkfifo((base + "fifo.mp4").constData(), 0600), 0);
    items << base + "fifo.mp4";
    ASSERT_EQ(::symlink("/dev/zero", (base + "zero.mp4").constData()), 0);
    items << base + "zero.mp4";
    add("text.mp4", "This is no video, only a few words of text.\n");
    ASSERT_TRUE(QDir().mkdir(dir + QStringLiteral("/x.mp4")));
    items << base + "x.mp4";

    // Awkward names on a real clip.
    const QByteArray real = bytesOfFile(clip);
    for (const QByteArray& name : {QByteArray("cr\r.mp4"), QByteArray("lf\nnext.mp4"),
                                   QByteArray("tab\t.mp4"), QByteArray("quotes\"'`.mp4"),
                                   QByteArray("bad-\xff\xfe\xc3.mp4"), QByteArray("-leading-dash.mp4")})
        add(name, real);
    QByteArray deep = base;
    while (deep.size() < 3800) {
        deep += QByteArray(200, 'd') + '/';
        ::mkdir(deep.constData(), 0700);
    }
    deep += QByteArray(4000 - deep.size() - 4, 'n') + ".mp4";
    ASSERT_EQ(deep.size(), 4000);
    writeBytes(deep, real);
    items << deep;
    items << "-" << "--help" << "" << "/nonexistent/\n/x.mp4";

    handEach(items);
}

}  // namespace
