/*
 * Runs the player binary as a child process with XDG and settings paths pointed at scratch folders
 * and its logging turned on, and keeps everything it prints. The environment comes from
 * PlayerEnvironment::processEnvironment, and the constructor starts the child with stdout and
 * stderr merged. readAvailable appends new output to lines_, which waitForLine, countLines,
 * waitForExit and output all read, so text matches anywhere in the output since start. The
 * destructor kills a child that is still running, and playerctl is a separate helper for the
 * player's media controls.
 */
#include "playerprocess.h"

#include "testmedia.h"
#include "testwait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>

namespace vindaro::test {

PlayerEnvironment PlayerEnvironment::makeFresh()
{
    PlayerEnvironment env;
    env.runtimeDir = scratchDir();
    // The XDG base directory spec asks that the runtime folder be reachable by its owner only.
    QFile::setPermissions(env.runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.homeDir = scratchDir();
    return env;
}

QProcessEnvironment PlayerEnvironment::processEnvironment() const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), homeDir + QStringLiteral("/config"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), homeDir + QStringLiteral("/data"));
    e.insert(QStringLiteral("HOME"), homeDir);
    // With no settingsFile given, settings go to vindaro.ini in homeDir.
    e.insert(QStringLiteral("VINDARO_SETTINGS_FILE"),
             settingsFile.isEmpty() ? homeDir + QStringLiteral("/vindaro.ini") : settingsFile);
    // Turns on every vindaro.* category and prints each line as "category: message", the text that
    // waitForLine and countLines search.
    e.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vindaro.*=true"));
    e.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category}: %{message}"));
    if (!errorBoxes)
        e.insert(QStringLiteral("VINDARO_NO_ERROR_DIALOG"), QStringLiteral("1"));
    return e;
}

PlayerProcess::PlayerProcess(const PlayerEnvironment& env, const QList<QByteArray>& arguments,
                             const QString& workingDir)
    : process_(std::make_unique<QProcess>())
{
    QStringList args;
    // decodeName reverses the local 8-bit encoding, so the child receives the same bytes.
    for (const QByteArray& a : arguments)
        args << QFile::decodeName(a);
    process_->setProcessEnvironment(env.processEnvironment());
    process_->setWorkingDirectory(workingDir);
    // Merged, so diagnostics written to stderr also reach readAll.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(QStringLiteral(VINDARO_BINARY), args);
    process_->waitForStarted(10000);
}

PlayerProcess::~PlayerProcess()
{
    // A child still running is killed, with up to 5 s to end, so it cannot outlive the test.
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void PlayerProcess::readAvailable()
{
    lines_ += process_->readAll();
}

// Searches all kept output, so text printed before the call counts at once; once the child has
// exited, one last read decides, and each wait for output is capped at 100 ms so the timeout is
// checked often.
bool PlayerProcess::waitForLine(const QByteArray& text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        readAvailable();
        if (lines_.contains(text))
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        if (process_->state() == QProcess::NotRunning) {
            readAvailable();
            return lines_.contains(text);
        }
        process_->waitForReadyRead(100);
    }
}

// Counts occurrences in all output since start, not only in new output.
int PlayerProcess::countLines(const QByteArray& text)
{
    readAvailable();
    return int(lines_.count(text));
}

bool PlayerProcess::waitForExit(int timeoutMs)
{
    const bool ended = process_->waitForFinished(timeoutMs);
    readAvailable();
    return ended;
}

// Sends SIGKILL straight to the child's pid, then waits up to 5 s for it to end.
void PlayerProcess::kill()
{
    ::kill(pid_t(process_->processId()), SIGKILL);
    process_->waitForFinished(5000);
}

void PlayerProcess::terminate()
{
    // On Unix this is SIGTERM, which lets the player shut down by itself.
    process_->terminate();
    process_->waitForFinished(5000);
}

QByteArray PlayerProcess::output()
{
    readAvailable();
    return lines_;
}

QString playerctl(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=vindaro")} + args);
    // If playerctl has not ended within 15 s it is killed; whatever it printed is still returned,
    // trimmed.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 15000))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}  // namespace vindaro::test
