#pragma once
// A real Vindaro process for tests: started with its own runtime, config and
// data folders so that tests never meet each other's (or the user's) player,
// with its diagnostics captured line by line.
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <memory>

namespace vindaro::test {

struct PlayerEnvironment {
    QString runtimeDir;   // XDG_RUNTIME_DIR: the hand-off socket and window registry
    QString homeDir;      // XDG_CONFIG_HOME / XDG_DATA_HOME live below it
    QString settingsFile; // empty: vindaro.ini in homeDir
    bool errorBoxes = false;   // errors shown in a box, as for a user (else only logged)
    static PlayerEnvironment makeFresh();
    QProcessEnvironment processEnvironment() const;
};

class PlayerProcess {
public:
    // Starts the player binary with `arguments` (bytes, passed unchanged) in `workingDir`.
    PlayerProcess(const PlayerEnvironment& env, const QList<QByteArray>& arguments,
                  const QString& workingDir);
    ~PlayerProcess();

    // Waits until a diagnostic line containing `text` appears (true) or the
    // timeout passes (false). Lines seen are kept.
    bool waitForLine(const QByteArray& text, int timeoutMs = 15000);
    int countLines(const QByteArray& text);
    bool waitForExit(int timeoutMs = 15000);
    int exitCode() const { return process_->exitCode(); }
    void kill();          // SIGKILL, as a crash would end it
    void terminate();
    QByteArray output();  // all lines so far
    qint64 pid() const { return process_->processId(); }

private:
    void readAvailable();
    std::unique_ptr<QProcess> process_;
    QByteArray lines_;
};

// Runs playerctl on the player (`--player=vindaro` and `args`), waiting with
// the event loop running, and returns what it printed.
QString playerctl(const QStringList& args);

}  // namespace vindaro::test
