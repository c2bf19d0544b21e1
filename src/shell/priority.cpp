/*
 * Applies one nice value to each thread listed under /proc/self/task and counts refusals only for
 * the log; a thread that ended meanwhile (ESRCH) is not counted.
 */
#include "shell/priority.h"

#include "shell/shelllog.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace vindaro::shell {

void SetProcessPriority(bool high)
{
    const int nice = high ? kHighPriorityNice : kNormalPriorityNice;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task"))
                                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int refused = 0;
    for (const QString& task : tasks) {
        bool ok = false;
        const id_t tid = task.toUInt(&ok);
        // Folder names that are not numbers are skipped; on Linux, setpriority with PRIO_PROCESS
        // and a thread id changes only that thread.
        if (ok && setpriority(PRIO_PROCESS, tid, nice) != 0 && errno != ESRCH)
            ++refused;
    }
    // Without /proc the calling thread is all that can be reached.
    if (tasks.isEmpty() && setpriority(PRIO_PROCESS, 0, nice) != 0)
        ++refused;
    if (refused)
        qCInfo(lcShell) << "priority: nice" << nice << "refused for" << refused << "thread(s)";
    else
        qCInfo(lcShell) << "priority: nice" << nice;
}

}  // namespace vindaro::shell
