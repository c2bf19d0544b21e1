#include "platform/runtimedir.h"

#include "platform/platformlogging.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vindaro::platform {

namespace {

// The user's home: $HOME when it is an absolute folder of this user closed
// to others' writes, else the home that the password database names.
QByteArray privateHome()
{
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/') && isUsersOwnFolder(home))
        return home;
    const passwd* entry = ::getpwuid(::geteuid());
    if (entry && entry->pw_dir && entry->pw_dir[0] == '/' && isUsersOwnFolder(entry->pw_dir))
        return entry->pw_dir;
    return {};
}

// The host's name as far as it is safe in a file name.
QByteArray hostName()
{
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return "localhost";
    QByteArray name;
    for (const char* c = buffer; *c; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')
                           || (*c >= '0' && *c <= '9') || *c == '-' || *c == '.';
        name += plain ? *c : '_';
    }
    return name.isEmpty() || name.startsWith('.') ? "localhost" : name;
}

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
    if (xdg.startsWith('/') && isUsersOwnFolder(xdg))
        return xdg;
    const QByteArray home = privateHome();
    if (home.isEmpty())
        return {};
    const QByteArray fallback = (home.endsWith('/') ? home : home + '/') + ".vindaro-" + hostName();
    return ensurePrivateFolder(fallback) ? fallback : QByteArray();
}

}  // namespace vindaro::platform
