// The built player started as a native Wayland client: weston's headless
// back end is the compositor, DISPLAY is taken away and Qt is told to use
// its Wayland platform. The player must show the first frame, play on, and
// take a second name handed to it, as under X11.
#include "testmedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A process whose merged output is read while waiting for a line.
class Logged {
public:
    // Waits up to 10 s for the program to start; output from both channels arrives merged in one
    // stream.
    Logged(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, arguments);
        process_.waitForStarted(10000);
    }
    // Sends a terminate request first and kills the process only if it has not stopped within 5 s,
    // so each test leaves no child running.
    ~Logged()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // output_ keeps everything read so far, so text printed before this call, or found by an
    // earlier wait, still counts. The loop also stops once the process has exited, and a last read
    // collects what it printed before ending.
    bool waitForLine(const QByteArray& text, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output_.contains(text) && timer.elapsed() < timeoutMs && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            output_ += process_.readAll();
        }
        output_ += process_.readAll();
        return output_.contains(text);
    }
    qint64 pid() const { return process_.processId(); }
    const QByteArray& output() const { return output_; }

private:
    QProcess process_;
    QByteArray output_;
};

// Polls every 50 ms; the final check reports the state at the deadline.
bool waitForFile(const QString& path, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path) && timer.elapsed() < timeoutMs)
        QThread::msleep(50);
    return QFileInfo::exists(path);
}

// The Linux memory map of the process lists every shared library it has loaded; an unreadable map
// gives empty bytes, so a later contains() is false.
QByteArray mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

}  // namespace

TEST(Wayland, PlayerPlaysAsNativeClientUnderHeadlessWeston)
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty())
        GTEST_SKIP() << "weston is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir runtime;
    // Owner-only access, as Wayland expects of XDG_RUNTIME_DIR; weston creates its socket there.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = QStringLiteral("wayland-vindaro-test");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // With DISPLAY and any outer WAYLAND_DISPLAY removed, neither weston nor the player can reach
    // another display server.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Logged compositor(weston,
                      {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                       QStringLiteral("--no-config"), QStringLiteral("--idle-time=0"),
                       QStringLiteral("--width=1280"), QStringLiteral("--height=720")},
                      environment);
    // The socket file appears once weston listens, which marks it ready.
    ASSERT_TRUE(waitForFile(runtime.path() + QLatin1Char('/') + socket, 30000))
        << "weston did not start:\n" << compositor.output().constData();

    const QString clip = runtime.path() + QStringLiteral("/first.mp4");
    const QString second = runtime.path() + QStringLiteral("/second.mp4");
    // Two copies of the same cached 5 s clip under different names, so the second open can be told
    // apart by its path.
    ASSERT_TRUE(QFile::copy(vindaro::test::avClip(320, 240, 5.0), clip));
    ASSERT_TRUE(QFile::copy(vindaro::test::avClip(320, 240, 5.0), second));
    QProcessEnvironment client = environment;
    client.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    client.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // HOME, config, data and settings under the temporary folder keep the player from reading or
    // changing the user's own settings.
    client.insert(QStringLiteral("HOME"), runtime.path());
    client.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.path() + QStringLiteral("/config"));
    client.insert(QStringLiteral("XDG_DATA_HOME"), runtime.path() + QStringLiteral("/data"));
    client.insert(QStringLiteral("VINDARO_SETTINGS_FILE"), runtime.path() + QStringLiteral("/vindaro.ini"));
    // Enables the player's log categories and prints them as "category: message", so the lines
    // awaited below can be matched.
    client.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vindaro.*=true"));
    client.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category}: %{message}"));

    Logged player(QStringLiteral(VINDARO_BINARY), {clip}, client);
    EXPECT_TRUE(player.waitForLine("first frame shown")) << player.output().constData();
    // "0:00:01 / 0:00:05" means playback moved one second into the 5 s clip.
    EXPECT_TRUE(player.waitForLine("status: 0:00:01 / 0:00:05")) << "the clip did not play on:\n"
                                                                << player.output().constData();
    // The Wayland client library being mapped shows Qt chose the Wayland platform; the xcb input
    // library being absent shows the X11 one was not loaded.
    EXPECT_TRUE(mappedLibraries(player.pid()).contains("libQt6WaylandClient"))
        << "the player is not a Wayland client";
    EXPECT_FALSE(mappedLibraries(player.pid()).contains("libxcb-xinput"));

    // The next thing a user does: open another file from the file manager.
    Logged sender(QStringLiteral(VINDARO_BINARY), {second}, client);
    // The first player logs the name handed to the second launch; QFile::encodeName turns the path
    // into the byte form the output is held in.
    EXPECT_TRUE(player.waitForLine("open file: \"" + QFile::encodeName(second) + '"'))
        << player.output().constData();
}
