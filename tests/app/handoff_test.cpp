// The hand-off between real player processes: a second start gives its names
// to the running player, in order, through the readiness gate, and ends.
#include "playerprocess.h"
#include "testmedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

using namespace vindaro::test;

namespace {

QByteArray quoted(const QString& path)
{
    return '"' + QFile::encodeName(path) + '"';
}

QString copyClip(const QString& dir, const QString& name)
{
    const QString target = dir + QLatin1Char('/') + name;
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(avClip(160, 120, 2.0), target)) << qPrintable(target);
    return target;
}

// What a tool of the X server prints, in UTF-8.
QString runX11Tool(const QString& tool, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(tool, args);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A property of the player's main window (the window of class "vindaro"),
// as xprop prints it from the X server; empty while there is no such window.
QString mainWindowProperty(const QString& property)
{
    const QStringList tree = runX11Tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
                                 .split(QLatin1Char('\n'));
    for (const QString& line : tree) {
        if (!line.contains(QStringLiteral("(\"vindaro\" ")))
            continue;
        const QString id = line.trimmed().section(QLatin1Char(' '), 0, 0);
        return runX11Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-notype"), property})
            .trimmed();
    }
    return {};
}

// The title the window system shows for the player's main window.
QString mainWindowTitleOnScreen()
{
    const QString name = mainWindowProperty(QStringLiteral("_NET_WM_NAME"));
    const qsizetype start = name.indexOf(QLatin1Char('"'));
    return start < 0 ? QString() : name.mid(start + 1).chopped(1);
}

class Handoff : public ::testing::Test {
protected:
    PlayerEnvironment env = PlayerEnvironment::makeFresh();
    QString playerDir = scratchDir();
    QString senderDir = scratchDir();

    std::unique_ptr<PlayerProcess> startPlayer(const QList<QByteArray>& args = {})
    {
        auto player = std::make_unique<PlayerProcess>(env, args, playerDir);
        EXPECT_TRUE(player->waitForLine("main window created")) << player->output().constData();
        return player;
    }

    // Runs a second start and checks that it hands off and ends quickly.
    void handOff(const QList<QByteArray>& args)
    {
        PlayerProcess sender(env, args, senderDir);
        ASSERT_TRUE(sender.waitForExit(15000)) << sender.output().constData();
        EXPECT_EQ(sender.exitCode(), 0);
        EXPECT_FALSE(sender.output().contains("main window created"))
            << "the second start became a player of its own";
    }
};

TEST_F(Handoff, NamesArriveInOrderThroughTheGateAndRelativeNamesUseTheSendersFolder)
{
    auto player = startPlayer();
    const QString b = copyClip(senderDir, QStringLiteral("b.mp4"));
    const QString c = copyClip(senderDir, QStringLiteral("c.mp4"));
    handOff({"b.mp4", "missing.mp4", "http://127.0.0.1:9/x.mp4", "c.mp4"});

    ASSERT_TRUE(player->waitForLine("hand-off " + quoted(c)));
    const QByteArray out = player->output();
    const qsizetype atB = out.indexOf("queued: hand-off " + quoted(b));
    const qsizetype atC = out.indexOf("queued: hand-off " + quoted(c));
    ASSERT_GE(atB, 0) << out.constData();
    EXPECT_LT(atB, atC) << "names must arrive in parameter order";
    EXPECT_TRUE(out.contains("dropped (not a ready file): hand-off " +
                             quoted(senderDir + QStringLiteral("/missing.mp4"))));
    EXPECT_TRUE(out.contains("dropped (not a ready file): hand-off \"http://127.0.0.1:9/x.mp4\""))
        << "URLs handed over are not files and are dropped";

    // One tick opens b, the next c.
    EXPECT_TRUE(player->waitForLine("open file: " + quoted(b)));
    EXPECT_TRUE(player->waitForLine("open file: " + quoted(c), 20000)) << player->output().constData();
}

// A running player that drops the connection before taking the names: the
// second start says so on its error output and ends with a failure.
TEST_F(Handoff, ASenderThatCannotDeliverSaysSoAndFails)
{
    QLocalServer dropping;
    const QString socket = env.runtimeDir + QStringLiteral("/TVindaro1Form-") + QString::number(::geteuid());
    ASSERT_TRUE(dropping.listen(socket));
    QObject::connect(&dropping, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* connection = dropping.nextPendingConnection())
            connection->abort();
    });
    const QString clip = copyClip(senderDir, QStringLiteral("lost.mp4"));
    PlayerProcess sender(env, {QFile::encodeName(clip)}, senderDir);
    QElapsedTimer clock;
    clock.start();
    while (!sender.waitForExit(50) && clock.elapsed() < 15000)
        QCoreApplication::processEvents();
    EXPECT_NE(sender.exitCode(), 0);
    EXPECT_TRUE(sender.output().contains("the running player did not take the names"))
        << sender.output().constData();
    EXPECT_FALSE(sender.output().contains("main window created"));
}

TEST_F(Handoff, NoNamesSendsNothingAndEnds)
{
    auto player = startPlayer();
    handOff({});
    EXPECT_EQ(player->countLines("queued:"), 0);
}

TEST_F(Handoff, LongNamesArriveWhole)
{
    auto player = startPlayer();
    // A folder chain that makes the full name well over the 260 bytes of a record.
    QString dir = senderDir;
    for (int i = 0; i < 6; ++i)
        dir += QLatin1Char('/') + QString(48, QLatin1Char('a' + i));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString clip = copyClip(dir, QStringLiteral("a-rather-long-clip-name.mp4"));
    ASSERT_GT(QFile::encodeName(clip).size(), 300);

    handOff({QFile::encodeName(clip)});
    EXPECT_TRUE(player->waitForLine("open file: " + quoted(clip))) << player->output().constData();
}

TEST_F(Handoff, AStaleSocketFromACrashedPlayerDoesNotStopTheNextStart)
{
    auto crashed = startPlayer();
    crashed->kill();

    const QString clip = copyClip(playerDir, QStringLiteral("after-crash.mp4"));
    auto player = startPlayer({QFile::encodeName(clip)});
    EXPECT_TRUE(player->waitForLine("open file: " + quoted(clip))) << player->output().constData();

    // And the new player serves hand-offs again.
    const QString next = copyClip(senderDir, QStringLiteral("next.mp4"));
    handOff({"next.mp4"});
    EXPECT_TRUE(player->waitForLine("open file: " + quoted(next)));
}

TEST_F(Handoff, FilesOnTheFirstCommandLineOpenOneAfterTheOtherInOrder)
{
    QList<QByteArray> args;
    QList<QString> clips;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"}) {
        clips << copyClip(playerDir, QString::fromLatin1(name));
        args << name;
    }
    auto player = startPlayer(args);
    ASSERT_TRUE(player->waitForLine("open file: " + quoted(clips.last()), 30000))
        << player->output().constData();
    const QByteArray out = player->output();
    qsizetype previous = -1;
    for (const QString& clip : clips) {
        const qsizetype at = out.indexOf("open file: " + quoted(clip));
        EXPECT_GT(at, previous) << qPrintable(clip) << " opened out of order";
        previous = at;
    }
    EXPECT_FALSE(out.contains("handing to a new process")) << "no process is started per name";
}

TEST_F(Handoff, OnlyReadyCommandLineFilesAreQueued)
{
    const QString b = copyClip(playerDir, QStringLiteral("b.avi"));
    auto player = startPlayer({"a.avi", "b.avi"});
    EXPECT_TRUE(player->waitForLine("open file: " + quoted(b)));
    EXPECT_TRUE(player->output().contains("dropped (not a ready file): command line \"a.avi\""));
}

// Every command-line parameter is a name to open, also the ones that look
// like toolkit options; the window's title is exactly its caption.
TEST_F(Handoff, ToolkitOptionsAreNamesAndTheTitleIsTheCaption)
{
    const QString reverse = copyClip(playerDir, QStringLiteral("-reverse"));
    auto player = startPlayer({"-reverse", "-display", ":4242", "-platform", "offscreen",
                               "-style", "windows"});
    ASSERT_TRUE(player->waitForLine("open file: " + quoted(reverse))) << player->output().constData();
    for (const QByteArray name : {"-display", ":4242", "-platform", "offscreen", "-style", "windows"})
        EXPECT_TRUE(player->output().contains("dropped (not a ready file): command line \""
                                              + name + '"'))
            << name.constData() << "\n" << player->output().constData();
    // On this X server, not on the display or platform named above.
    EXPECT_TRUE(QTest::qWaitFor([] { return !mainWindowTitleOnScreen().isEmpty(); }, 10000));
    EXPECT_EQ(mainWindowTitleOnScreen(), QStringLiteral("Vindaro 日本語版"));
}

// The window carries the player's own icon for the title bar, the taskbar
// and the window switcher, at the small and the large sizes they ask for.
TEST_F(Handoff, TheMainWindowCarriesThePlayersIcon)
{
    auto player = startPlayer();
    QString icon;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        icon = mainWindowProperty(QStringLiteral("_NET_WM_ICON"));
        return icon.contains(QStringLiteral("Icon ("));
    }, 10000)) << icon.toStdString();
    for (const char* size : {"16 x 16", "32 x 32", "48 x 48", "128 x 128"})
        EXPECT_TRUE(icon.contains(QLatin1String(size))) << size;
}

// A start that hands its names over logs before any toolkit is loaded: its
// vindaro.handoff lines show on its error output as the rules of
// QT_LOGGING_RULES say, the last matching rule counting.
TEST_F(Handoff, TheSendersLogFollowsTheLoggingRules)
{
    auto player = startPlayer();
    const struct {
        const char* rules;
        bool shown;
    } cases[] = {
        {"vindaro.*=true", true},
        {"", false},
        {"vindaro.handoff.debug=true", true},
        {"vindaro.handoff.info=true", false},
        {"vindaro.*=true;vindaro.handoff=false", false},
        {"*.debug=true\nvindaro.platform=false", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        QProcessEnvironment environment = env.processEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(c.rules));
        QProcess sender;
        sender.setProcessEnvironment(environment);
        sender.setWorkingDirectory(senderDir);
        sender.start(QStringLiteral(VINDARO_BINARY), {QStringLiteral("missing.mp4")});
        ASSERT_TRUE(sender.waitForFinished(15000));
        EXPECT_EQ(sender.exitCode(), 0);
        const QByteArray told = sender.readAllStandardError();
        EXPECT_EQ(told.contains("vindaro.handoff: sent " + quoted(senderDir + QStringLiteral("/missing.mp4"))),
                  c.shown) << told.constData();
    }
}

// A start that must become the player but cannot load the player library
// says why on its error output and ends with its own exit code; it never
// crashes. The executable is copied to a folder of its own, beside a library
// that is missing, not a library at all, or a library without the player.
TEST(PlayerStart, AMissingOrBrokenPlayerLibraryIsToldAndEndsTheStart)
{
    struct Case {
        const char* library;   // what lies beside the executable ("" for nothing)
        const char* told;
    };
    const Case cases[] = {
        {"", "the player library is missing"},
        {"text", "the player library cannot be loaded"},
        {"qtcore", "is not Vindaro's player library"},
    };
    Dl_info qtCore {};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&qVersion), &qtCore), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        const PlayerEnvironment env = PlayerEnvironment::makeFresh();
        const QString folder = scratchDir();
        const QString binary = folder + QStringLiteral("/vindaro");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VINDARO_BINARY), binary));
        const QString library = folder + QStringLiteral("/libvindaro-player.so");
        if (QByteArray(c.library) == "text") {
            QFile text(library);
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("not a library\n");
        } else if (QByteArray(c.library) == "qtcore") {
            ASSERT_TRUE(QFile::copy(QFile::decodeName(qtCore.dli_fname), library));
        }

        QProcess start;
        start.setProcessEnvironment(env.processEnvironment());
        start.start(binary, {QStringLiteral("clip.mp4")});
        ASSERT_TRUE(start.waitForFinished(30000));
        const QByteArray told = start.readAllStandardError();
        EXPECT_EQ(start.exitStatus(), QProcess::NormalExit) << told.constData();
        EXPECT_EQ(start.exitCode(), 127) << told.constData();
        EXPECT_TRUE(told.contains(c.told)) << told.constData();
    }
}

// The sound outputs are tried in a child process: on a machine where none of
// them opens, none of their plug-ins stays loaded in the player.
TEST(PlayerStart, SoundOutputsThatFailLeaveNoPluginLoaded)
{
    const PlayerEnvironment env = PlayerEnvironment::makeFresh();
    PlayerProcess player(env, {QFile::encodeName(avClip(160, 120, 3.0))}, scratchDir());
    ASSERT_TRUE(player.waitForLine("first frame shown", 30000)) << player.output().constData();
    if (!player.output().contains("no sound device could be opened"))
        GTEST_SKIP() << "a sound device opens on this machine; its plug-in is in use";
    QFile maps(QStringLiteral("/proc/%1/maps").arg(player.pid()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* plugin : {"libgstpulseaudio", "libgstjack", "libgstopenal", "libgstoss4", "libgstossaudio",
                               "libgstalsa", "libgstpipewire"})
        EXPECT_FALSE(mapped.contains(plugin)) << plugin << " is loaded in the player";
}

}  // namespace
