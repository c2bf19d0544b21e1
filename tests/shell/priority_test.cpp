// The nice value of every thread of the process, read back from /proc.
#include "shell/priority.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vindaro;

namespace {

// Field 19 of /proc/<task>/stat; the fields after the name, which may hold
// blanks, start behind its closing parenthesis.
int niceOf(const QString& statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return 999;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(16).toInt();
}

QList<int> threadNices()
{
    QList<int> nices;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        nices << niceOf(QStringLiteral("/proc/self/task/%1/stat").arg(task));
    return nices;
}

bool mayRaisePriority()
{
    rlimit limit{};
    return geteuid() == 0 || (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur >= 30);
}

// A thread that lives, as the engine's streaming threads do, while the
// priority changes.
struct SideThread {
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
        while (!stop)
            usleep(1000);
    }};
    ~SideThread()
    {
        stop = true;
        thread.join();
    }
};

}  // namespace

TEST(Priority, HighAndNormalReachEveryThread)
{
    if (!mayRaisePriority())
        GTEST_SKIP() << "this user may not raise the priority";
    SideThread side;
    shell::SetProcessPriority(true);
    EXPECT_EQ(niceOf(QStringLiteral("/proc/self/stat")), -10);
    for (int nice : threadNices())
        EXPECT_EQ(nice, -10);
    shell::SetProcessPriority(false);
    for (int nice : threadNices())
        EXPECT_EQ(nice, 0);
}

// A user without the right to raise it: nothing is reported, nothing changes.
TEST(Priority, RefusalPassesSilently)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(2);
        if (mayRaisePriority())
            _exit(3);
        shell::SetProcessPriority(true);
        _exit(niceOf(QStringLiteral("/proc/self/stat")) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "the unprivileged user may raise the priority here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
