#include "platform/runtimedir.h"

#include "platform/platformlogging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vindaro::platform {

namespace {

// Room left in sockaddr_un::sun_path (108 bytes) for "/TVindaro1Form-<uid>".
constexpr qsizetype kMaxFolderLength = 70;

}  // namespace

bool isUsersOwnFolder(const QByteArray& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ensurePrivateFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcPlatform) << "cannot create private folder" << path << ::strerror(errno);
        return false;
    }
    // Open without following a link, then judge what was opened: nobody can
    // swap the folder between the test and the use.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcPlatform) << "private folder is not a folder" << path;
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok)
        qCWarning(lcPlatform) << "private folder belongs to someone else or cannot be closed off:" << path;
    return ok;
}

QByteArray runtimeDirectory()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/') && xdg.size() <= kMaxFolderLength && isUsersOwnFolder(xdg))
        return xdg;
    const QByteArray fallback = "/tmp/vindaro-" + QByteArray::number(::geteuid());
    return ensurePrivateFolder(fallback) ? fallback : QByteArray();
}

}  // namespace vindaro::platform
