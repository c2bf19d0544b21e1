#include "platform/launch.h"

#include "platform/platformlogging.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vindaro::platform {

namespace {

// The executable's path as bytes; the kernel's link keeps names that are not
// UTF-8 intact, where Qt's QString path would not.
QByteArray executablePath()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return QFile::encodeName(QCoreApplication::applicationFilePath());
    QByteArray path(buffer, n);
    // A program rebuilt while it runs shows its old file as deleted.
    const QByteArray deleted = " (deleted)";
    if (path.endsWith(deleted) && ::access(path.chopped(deleted.size()).constData(), X_OK) == 0)
        path.chop(deleted.size());
    return path;
}

// Runs in the grandchild between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecInChild(const char* program, char* const* argv, int errorPipe, int maxFd)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &defaults, nullptr);   // ignored signals would survive exec

    // Descriptors of the player (sockets, pipes, devices) stay with it.
#ifdef SYS_close_range
    const bool closed = (errorPipe == 3 || ::syscall(SYS_close_range, 3, errorPipe - 1, 0) == 0)
                        && ::syscall(SYS_close_range, errorPipe + 1, ~0U, 0) == 0;
#else
    const bool closed = false;
#endif
    if (!closed) {
        for (int fd = 3; fd < maxFd; ++fd) {
            if (fd != errorPipe)
                ::close(fd);
        }
    }
    ::execv(program, argv);
    const int error = errno;
    (void)!::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

bool startDetachedBytes(const QByteArray& program, const QList<QByteArray>& arguments)
{
    // Everything the child needs is built before fork.
    QList<QByteArray> storage {program};
    storage += arguments;
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    const int maxFd = int(::sysconf(_SC_OPEN_MAX) > 0 ? ::sysconf(_SC_OPEN_MAX) : 1024);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return false;
    }
    if (child == 0) {
        // The middle process ends at once, so the program is not our child.
        ::close(errorPipe[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            ExecInChild(program.constData(), argv.data(), errorPipe[1], maxFd);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(errorPipe[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an error number comes otherwise.
    int execError = 0;
    ssize_t n;
    while ((n = ::read(errorPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    ::close(errorPipe[0]);
    const bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
    if (!started)
        qCWarning(lcPlatform) << "cannot start" << program << (n > 0 ? ::strerror(execError) : "");
    return started;
}

void launchInstance(const QByteArray& name)
{
    const QByteArray program = executablePath();
    qCDebug(lcPlatform) << "starting" << program << "for" << name;
    startDetachedBytes(program, {name});
}

}  // namespace vindaro::platform
