// Opening names in a real main window with the real engine: the path each
// name takes, what holds after an open, and names that cannot play.
#include "engine/filtergraph.h"
#include "testmedia.h"
#include "testwait.h"
#include "app/vindaro1form.h"
#include "platform/windowregistry.h"
#include "formaccess.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace vindaro;
using app::TVindaro1Form;
using test::avClip;
using test::scratchDir;

namespace {

class Open : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VINDARO_NO_ERROR_DIALOG", "1");
        form = std::make_unique<TVindaro1Form>(app::NameList{}, nullptr);
        form->show();
    }

    engine::TFilterGraph& graph() { return *ui(form).FilterGraph1; }
    app::PlayerState& state() { return form->state(); }
    app::RealMediaState& realState() { return ui(form).real().state(); }

    bool waitForState(engine::GraphState wanted, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return graph().state() == wanted; }, timeoutMs);
    }

    // The open in progress has gone through its set-up.
    bool waitOpened() { return QTest::qWaitFor([&] { return !state().Connecting; }, 10000); }

    // A server that takes connections and never answers: a stream that
    // stays connecting until the render's bound.
    QByteArray stalledUrl()
    {
        if (!silent.isListening()) {
            EXPECT_TRUE(silent.listen(QHostAddress::LocalHost));
        }
        return "http://127.0.0.1:" + QByteArray::number(silent.serverPort()) + "/clip.mp4";
    }
    QTcpServer silent;
    int connections = 0;   // that reached the silent server
    const QMetaObject::Connection counting =
        QObject::connect(&silent, &QTcpServer::newConnection, [this] { ++connections; });

    // Opens the silent server's stream and waits until the engine's request
    // has reached the server: the open is under way.
    void openStalled()
    {
        const QByteArray url = stalledUrl();
        const int before = connections;
        form->OpenURL(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return connections > before; }, 10000)) << "the engine asks the server";
    }

    QString copyClipAs(const QString& name)
    {
        const QString target = dir + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(avClip(160, 120, 2.0), target));
        return target;
    }

    QString dir = scratchDir();
    std::unique_ptr<TVindaro1Form> form;
};

TEST_F(Open, AFilePlaysAndLeavesTheOpenStateBehind)
{
    const QString clip = copyClipAs(QStringLiteral("clip.mp4"));
    form->OpenFile(QFile::encodeName(clip));
    EXPECT_EQ(state().CurrentFile, QFile::encodeName(clip));
    EXPECT_TRUE(state().Connecting) << "the graph is built after the open returns";
    EXPECT_TRUE(ui(form).DigiLabel1->text().endsWith(QStringLiteral("接続中...")));
    EXPECT_TRUE(waitForState(engine::GraphState::gsPlaying));
    EXPECT_FALSE(state().Connecting);
    EXPECT_GT(graph().durationMs(), 1500);
    EXPECT_DOUBLE_EQ(graph().rate(), 1.0);
}

TEST_F(Open, RelativeNamesAreExpandedAgainstTheCurrentFolder)
{
    copyClipAs(QStringLiteral("relative.mp4"));
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    form->OpenFile("./sub/../relative.mp4");
    QDir::setCurrent(old);
    EXPECT_EQ(state().CurrentFile, QFile::encodeName(dir + QStringLiteral("/relative.mp4")));
}

TEST_F(Open, SkipAutoPlayLeavesTheFirstOpenStoppedAndIsConsumed)
{
    const QString clip = copyClipAs(QStringLiteral("quiet.mp4"));
    state().SkipAutoPlay = true;
    form->OpenFile(QFile::encodeName(clip));
    ASSERT_TRUE(waitOpened());
    EXPECT_FALSE(state().SkipAutoPlay);
    // Playback starts at the end of the open or from what it handed on.
    ASSERT_TRUE(test::deliverPosted());
    EXPECT_EQ(graph().state(), engine::GraphState::gsStopped);

    form->OpenFile(QFile::encodeName(clip));
    EXPECT_TRUE(waitForState(engine::GraphState::gsPlaying));
}

TEST_F(Open, OpeningWhilePlayingClosesTheFirstAndStartsAtTheBeginning)
{
    const QString first = copyClipAs(QStringLiteral("first.mp4"));
    const QString second = copyClipAs(QStringLiteral("second.mp4"));
    form->OpenFile(QFile::encodeName(first));
    ASSERT_TRUE(waitForState(engine::GraphState::gsPlaying));
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph().currentPositionMs().value_or(0) >= 700; }, 5000))
        << "the first clip plays on";
    form->OpenFile(QFile::encodeName(second));
    EXPECT_EQ(state().CurrentFile, QFile::encodeName(second));
    ASSERT_TRUE(waitOpened());
    EXPECT_LT(graph().currentPositionMs().value_or(0), 600);
    EXPECT_DOUBLE_EQ(graph().rate(), 1.0);
}

TEST_F(Open, NamesWithAwkwardBytesPlay)
{
    const QList<QByteArray> names = {"with space.mp4", "with \"quotes\".mp4", "line\nbreak.mp4",
                                     "日本語.mp4", QByteArray("latin1-\xe9\xff.mp4")};
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray path = QFile::encodeName(dir) + '/' + name;
        // Copied through the byte path: Qt's name decoding cannot spell invalid UTF-8.
        std::filesystem::copy_file(QFile::encodeName(avClip(160, 120, 2.0)).toStdString(),
                                   path.toStdString());
        form->OpenFile(path);
        EXPECT_EQ(state().CurrentFile, path);
        EXPECT_TRUE(waitForState(engine::GraphState::gsPlaying));
    }
}

// A render that fails still counts as open: the graph stays active with the
// name set, and nothing starts.
TEST_F(Open, FilesThatCannotPlayStayOpenAndStartNothing)
{
    const QStringList bad = {test::zeroByteFile(), test::textFileNamedMp4(), test::truncatedMp4(),
                             test::randomBytesFile()};
    for (const QString& file : bad) {
        SCOPED_TRACE(file.toStdString());
        form->OpenFile(QFile::encodeName(file));
        ASSERT_TRUE(waitOpened());
        EXPECT_TRUE(graph().active());
        EXPECT_EQ(state().CurrentFile, QFile::encodeName(file));
        EXPECT_FALSE(state().Connecting);
        EXPECT_EQ(graph().durationMs(), 0);
        ASSERT_TRUE(test::deliverPosted());   // what the failed open handed on has run
        EXPECT_NE(graph().state(), engine::GraphState::gsPlaying);
    }
}

TEST_F(Open, AUrlThatDoesNotAnswerFailsWithoutHanging)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    form->OpenURL(QByteArray("http://127.0.0.1:") + QByteArray::number(port) + "/clip.mp4");
    ASSERT_TRUE(waitOpened());
    EXPECT_TRUE(graph().active());
    EXPECT_EQ(graph().durationMs(), 0);
    EXPECT_FALSE(state().Connecting);
}

// Closing while the engine still waits for a stalled server ends the open:
// nothing of the open's set-up runs afterwards on the closed player.
TEST_F(Open, ClosingDuringAStalledOpenEndsIt)
{
    ui(form).FilterGraph1->setRenderTimeoutMs(1000);
    ASSERT_NO_FATAL_FAILURE(openStalled());
    EXPECT_TRUE(state().Connecting);
    form->CloseMedia();
    EXPECT_FALSE(graph().active());
    EXPECT_TRUE(state().CurrentFile.isEmpty());
    EXPECT_FALSE(state().Connecting);
    QTest::qWait(1500);  // a window past the render's bound, in which the cancelled open must not come back
    EXPECT_FALSE(graph().active()) << "the cancelled open came back";
    EXPECT_TRUE(ui(form).DigiLabel1->text().isEmpty());

    // The player opens the next name as usual.
    ui(form).FilterGraph1->setRenderTimeoutMs(15000);
    const QString clip = copyClipAs(QStringLiteral("after.mp4"));
    form->OpenFile(QFile::encodeName(clip));
    EXPECT_TRUE(waitForState(engine::GraphState::gsPlaying));
}

// A second open while the first still connects closes the first: only the
// second goes through the set-up, once, and plays.
TEST_F(Open, ASecondOpenDuringARenderReplacesIt)
{
    ui(form).FilterGraph1->setRenderTimeoutMs(1000);
    const QString clip = copyClipAs(QStringLiteral("second.mp4"));
    QSignalSpy plays(ui(form).ActionPlay1, &QAction::triggered);
    ASSERT_NO_FATAL_FAILURE(openStalled());
    ui(form).FilterGraph1->setRenderTimeoutMs(15000);  // the first render keeps its 1 s bound
    form->OpenFile(QFile::encodeName(clip));
    EXPECT_TRUE(waitForState(engine::GraphState::gsPlaying));
    QTest::qWait(1500);  // a window past the first render's bound, in which it must not set up or play
    EXPECT_EQ(plays.count(), 1);
    EXPECT_EQ(state().CurrentFile, QFile::encodeName(clip));
    EXPECT_EQ(state().HistoryList.count(QFile::encodeName(clip)), 1);
    EXPECT_EQ(graph().state(), engine::GraphState::gsPlaying);
}

// The window's close request during a render closes the media and keeps the
// window; the window itself may also go while a render is under way.
TEST_F(Open, WindowClosedDuringARender)
{
    ui(form).FilterGraph1->setRenderTimeoutMs(1000);
    ASSERT_NO_FATAL_FAILURE(openStalled());
    EXPECT_FALSE(form->close()) << "the first close only closes the media";
    EXPECT_FALSE(graph().active());
    EXPECT_FALSE(state().Connecting);
    QTest::qWait(1500);   // a window past the render's bound, in which the closed open must not come back
    EXPECT_FALSE(graph().active());
    EXPECT_TRUE(form->close());

    form = std::make_unique<TVindaro1Form>(app::NameList{}, nullptr);
    form->show();
    form->OpenFile(QFile::encodeName(copyClipAs(QStringLiteral("going.mp4"))));
    form.reset();
    form = std::make_unique<TVindaro1Form>(app::NameList{}, nullptr);
    ASSERT_NO_FATAL_FAILURE(openStalled());
    form.reset();
    QTest::qWait(500);  // a window in which nothing of either open may run on the deleted window
}

TEST_F(Open, PathsFollowTheExtension)
{
    const QString ifo = copyClipAs(QStringLiteral("video_ts.ifo"));
    form->OpenFile(QFile::encodeName(ifo));
    EXPECT_EQ(graph().mode(), engine::GraphMode::gmDVD) << ".IFO names take the DVD path";
    // A clip named .ifo holds no DVD volume: the open ends in the idle state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !graph().active(); }, 10000));
    EXPECT_TRUE(state().CurrentFile.isEmpty());
    EXPECT_EQ(graph().mode(), engine::GraphMode::gmNormal);

    form->OpenURL("http://127.0.0.1:9/VIDEO_TS.IFO");
    EXPECT_TRUE(graph().active()) << "a URL is never a DVD volume";
}

TEST_F(Open, RealMediaNamesAreRecognisedByTheirWholeExtension)
{
    struct Case {
        const char* name;
        bool real;
    } cases[] = {
        {"/m/clip.RM", true},           {"/m/clip.r", false},
        {"/m/noextension", true},       {"/m/clip.mp4", false},
        {"http://www.example.com/path", false},  // ".com/path" is not in the list
        {"rtsp://host/stream", true},   // no dot after the scheme: empty extension
    };
    realState().RealAvailable = true;
    for (const Case& c : cases)
        EXPECT_EQ(form->IsRealExtension(c.name), c.real) << c.name;
    realState().RealAvailable = false;
    for (const Case& c : cases)
        EXPECT_FALSE(form->IsRealExtension(c.name)) << c.name;
}

TEST_F(Open, OnlyReadyNamesEnterTheFileQueue)
{
    const QString clip = copyClipAs(QStringLiteral("ready.mp4"));
    form->FileOpen1Accept(QFile::encodeName(clip));
    form->FileOpen1Accept("");
    form->FileOpen1Accept(QFile::encodeName(dir));
    form->FileOpen1Accept(QFile::encodeName(dir + QStringLiteral("/missing.mp4")));
    QByteArray record(261, '\0');
    const QByteArray name = QFile::encodeName(clip);
    record.replace(0, name.size(), name);
    record[name.size() + 1] = 'x';   // bytes after the NUL are not part of the name
    form->WMCopyData(record);
    EXPECT_EQ(state().PendingFiles, (app::NameList{name, name}));
}

TEST_F(Open, TheTimerOpensTheFirstFileAndOnlyTheFirstUrl)
{
    const QString clip = copyClipAs(QStringLiteral("queued.mp4"));
    state().PendingFiles = {QFile::encodeName(clip)};
    form->OpenTimer1Timer();
    EXPECT_TRUE(state().PendingFiles.isEmpty());
    EXPECT_EQ(state().CurrentFile, QFile::encodeName(clip));

    // A tick while the graph is built leaves the queues for a later tick.
    state().PendingFiles = {QFile::encodeName(clip)};
    form->OpenTimer1Timer();
    EXPECT_EQ(state().PendingFiles.size(), 1);
    ASSERT_TRUE(waitOpened());
    state().PendingFiles.clear();

    form->DnDurl1DropURL("http://127.0.0.1:9/one.mp4\r\nhttp://127.0.0.1:9/two.mp4");
    form->DnDurl1DropURL("http://127.0.0.1:9/three.mp4");
    form->OpenTimer1Timer();
    EXPECT_TRUE(state().PendingURLs.isEmpty());
    EXPECT_EQ(state().CurrentFile, QByteArray("http://127.0.0.1:9/one.mp4"));
}

struct TickCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

// A name that finds both queues empty opens on the next turn of the event
// loop, not at the next tick; names queued with it wait for the ticks, in
// their order. So for a hand-off, a drop of files and a dropped (or bus-given)
// URL. The names are fed just after a tick, so the next is half a second away.
TEST_F(Open, ANameThatFindsNothingWaitingOpensBeforeTheNextTick)
{
    const QByteArray a = QFile::encodeName(copyClipAs(QStringLiteral("first.mp4")));
    const QByteArray b = QFile::encodeName(copyClipAs(QStringLiteral("second.mp4")));
    const QByteArray c = QFile::encodeName(copyClipAs(QStringLiteral("third.mp4")));
    const QByteArray url = "file://" + QFile::encodeName(copyClipAs(QStringLiteral("url.mp4")));
    auto record = [](const QByteArray& name) { return name + QByteArray(261 - name.size(), '\0'); };
    struct Feeder {
        const char* what;
        std::function<void()> feed;
        app::NameList opened;   // what opens, in order
    };
    const Feeder feeders[] = {
        {"hand-off", [&] { form->WMCopyData(record(a)); form->WMCopyData(record(b)); form->WMCopyData(record(c)); },
         {a, b, c}},
        {"drop of files", [&] { form->DnDurl1DropFile({a, b, c}); }, {a, b, c}},
        {"URL", [&] { form->DnDurl1DropURL(url); }, {url}},
    };
    for (const Feeder& feeder : feeders) {
        SCOPED_TRACE(feeder.what);
        form->CloseMedia();
        // Ticks are counted as the timer's event arrives, before the window's
        // own handler runs; the names are fed after it.
        TickCounter ticks;
        ui(form).OpenTimer1->installEventFilter(&ticks);
        int fedAtTick = -1;
        QList<std::pair<app::Name, int>> opens;   // each name opened, with the ticks counted by then
        const QMetaObject::Connection onTick = QObject::connect(ui(form).OpenTimer1, &QTimer::timeout, [&] {
            if (fedAtTick < 0) {
                fedAtTick = ticks.count;
                feeder.feed();
            }
        });
        const QMetaObject::Connection onOpen = QObject::connect(
            &graph(), &engine::TFilterGraph::stateChanged, [&](engine::GraphState s) {
                if (s == engine::GraphState::gsStopped && (opens.isEmpty() || opens.last().first != state().CurrentFile))
                    opens.append({state().CurrentFile, ticks.count});
            });
        const bool allOpened = QTest::qWaitFor(
            [&] { return opens.size() == feeder.opened.size() && !state().Connecting; }, 30000);
        QObject::disconnect(onTick);
        QObject::disconnect(onOpen);
        ui(form).OpenTimer1->removeEventFilter(&ticks);
        ASSERT_TRUE(allOpened) << opens.size() << " opened";
        for (qsizetype i = 0; i < opens.size(); ++i)
            EXPECT_EQ(opens[i].first, feeder.opened[i]) << i;
        EXPECT_EQ(opens.first().second, fedAtTick) << "the first name waited for a tick";
        for (qsizetype i = 1; i < opens.size(); ++i)
            EXPECT_GT(opens[i].second, opens[i - 1].second) << "name " << i << " did not wait for a tick";
    }
}

// Each tick opens one file; the further names wait in the queue in their
// order, ahead of names that arrive meanwhile, and no process is started.
TEST_F(Open, FurtherFilesWaitInOrderForTheNextTicks)
{
    const QByteArray a = QFile::encodeName(copyClipAs(QStringLiteral("a.mp4")));
    const QByteArray b = QFile::encodeName(copyClipAs(QStringLiteral("b.mp4")));
    const QByteArray c = QFile::encodeName(copyClipAs(QStringLiteral("c.mp4")));
    const QByteArray d = QFile::encodeName(copyClipAs(QStringLiteral("d.mp4")));
    // Only the test's ticks open: the window's own timer, ticking while a
    // wait below runs, would open one name more than the test counts.
    ui(form).OpenTimer1->stop();
    state().PendingFiles = {a, b + "\r\n" + c};
    form->OpenTimer1Timer();
    EXPECT_EQ(state().CurrentFile, a);
    EXPECT_EQ(state().PendingFiles, (app::NameList{b, c}));

    form->FileOpen1Accept(d);   // arrives while the others wait
    const app::NameList expected[] = {{c, d}, {d}, {}};
    const QByteArray opened[] = {b, c, d};
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_TRUE(waitOpened());  // a tick during an open leaves the queue alone
        form->OpenTimer1Timer();
        EXPECT_EQ(state().CurrentFile, opened[tick]) << tick;
        EXPECT_EQ(state().PendingFiles, expected[tick]) << tick;
    }

    // A queued name that went away meanwhile is dropped; the next one waits.
    ASSERT_TRUE(QFile::remove(QFile::decodeName(a)));
    state().PendingFiles = {a, b};
    ASSERT_TRUE(waitOpened());
    form->OpenTimer1Timer();
    EXPECT_EQ(state().CurrentFile, d);
    EXPECT_EQ(state().PendingFiles, app::NameList{b});
}

}  // namespace

namespace {

// Another player's window already on the screen while this one queues its
// command-line files (two starts at the same moment): the first file opens
// without playback and without raising the window.
TEST(OpenAtStart, AnotherPlayerWindowMakesTheFirstOpenQuiet)
{
    qputenv("VINDARO_NO_ERROR_DIALOG", "1");
    platform::WindowRegistry otherPlayer;
    ASSERT_TRUE(otherPlayer.registerWindow());
    platform::WindowRegistry ours;

    const QString clip = scratchDir() + QStringLiteral("/first.mp4");
    ASSERT_TRUE(QFile::copy(avClip(160, 120, 2.0), clip));
    TVindaro1Form form({QFile::encodeName(clip)}, &ours);
    EXPECT_TRUE(form.state().SkipAutoPlay);
    form.show();
    form.OpenTimer1Timer();
    EXPECT_EQ(form.state().CurrentFile, QFile::encodeName(clip));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.state().Connecting; }, 10000));
    EXPECT_FALSE(form.state().SkipAutoPlay);
    // Playback starts at the end of the open or from what it handed on.
    ASSERT_TRUE(test::deliverPosted());
    EXPECT_EQ(ui(form).FilterGraph1->state(), engine::GraphState::gsStopped);
}

TEST(OpenAtStart, AloneTheFirstOpenPlays)
{
    platform::WindowRegistry ours;
    const QString clip = scratchDir() + QStringLiteral("/alone.mp4");
    ASSERT_TRUE(QFile::copy(avClip(160, 120, 2.0), clip));
    TVindaro1Form form({QFile::encodeName(clip)}, &ours);
    EXPECT_FALSE(form.state().SkipAutoPlay);
    form.show();
    form.OpenTimer1Timer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui(form).FilterGraph1->state() == engine::GraphState::gsPlaying; }, 10000));
}

}  // namespace
