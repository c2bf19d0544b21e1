#include "platform/windowregistry.h"

#include "platform/platformlogging.h"
#include "platform/runtimedir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vindaro::platform {

namespace {

constexpr const char* kSuffix = ".window";

QByteArray uniqueStem()
{
    static std::atomic<int> serial {0};
    return QByteArray::number(::getpid()) + '-' + QByteArray::number(serial++);
}

// Whether the window file at `path` is held by a live window. A file nobody
// holds is left over from a crash and is removed.
bool heldByLiveWindow(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared lock conflicts only with the owner's exclusive one, so two
    // processes looking at the same time do not take each other for owners.
    const bool live = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!live) {
        qCDebug(lcPlatform) << "removing the file of a window that is gone:" << path;
        ::unlink(path.constData());
    }
    ::close(fd);
    return live;
}

}  // namespace

WindowRegistry::WindowRegistry() = default;

WindowRegistry::~WindowRegistry() { unregisterWindow(); }

QByteArray WindowRegistry::folder()
{
    const QByteArray runtime = runtimeDirectory();
    if (runtime.isEmpty())
        return {};
    const QByteArray path = runtime + "/TVindaro1Form-" + QByteArray::number(::geteuid()) + ".windows";
    return ensurePrivateFolder(path) ? path : QByteArray();
}

bool WindowRegistry::registerWindow()
{
    if (isRegistered())
        return true;
    const QByteArray dir = folder();
    if (dir.isEmpty())
        return false;
    // Lock the file under a name the others ignore, then give it its real
    // name: nobody ever sees a window file that is not yet locked.
    const QByteArray stem = dir + '/' + uniqueStem();
    const QByteArray pending = stem + ".new";
    const int fd = ::open(pending.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcPlatform) << "cannot create window file" << pending << ::strerror(errno);
        return false;
    }
    const QByteArray pid = QByteArray::number(::getpid()) + '\n';
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::write(fd, pid.constData(), size_t(pid.size())) < 0
        || ::rename(pending.constData(), (stem + kSuffix).constData()) != 0) {
        qCWarning(lcPlatform) << "cannot register the window:" << ::strerror(errno);
        ::unlink(pending.constData());
        ::close(fd);
        return false;
    }
    fd_ = fd;
    file_ = stem + kSuffix;
    qCDebug(lcPlatform) << "window registered as" << file_;
    return true;
}

void WindowRegistry::unregisterWindow()
{
    if (!isRegistered())
        return;
    ::unlink(file_.constData());
    ::close(fd_);
    fd_ = -1;
    file_.clear();
}

bool WindowRegistry::otherWindowExists() const
{
    const QByteArray dir = folder();
    if (dir.isEmpty())
        return false;
    DIR* listing = ::opendir(dir.constData());
    if (!listing)
        return false;
    QList<QByteArray> others;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray path = dir + '/' + entry->d_name;
        if (path.endsWith(kSuffix) && path != file_)
            others.append(path);
    }
    ::closedir(listing);
    for (const QByteArray& path : others) {
        if (heldByLiveWindow(path))
            return true;
    }
    return false;
}

}  // namespace vindaro::platform
