#include "platform/runtimefolder.h"

#include "platform/handofflog.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vindaro::platform::folder {

namespace {

void warn(const std::string& message)
{
    handofflog::write(handofflog::Category::Platform, handofflog::Level::Warning, message);
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The user's home: $HOME when it is an absolute folder of this user closed
// to others' writes, else the home that the password database names.
std::string privateHome()
{
    const std::string home = environment("HOME");
    if (home.starts_with('/') && isUsersOwnFolder(home))
        return home;
    const passwd* entry = ::getpwuid(::geteuid());
    if (entry && entry->pw_dir && entry->pw_dir[0] == '/' && isUsersOwnFolder(entry->pw_dir))
        return entry->pw_dir;
    return {};
}

// The host's name as far as it is safe in a file name.
std::string hostName()
{
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return "localhost";
    std::string name;
    for (const char* c = buffer; *c; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')
                           || (*c >= '0' && *c <= '9') || *c == '-' || *c == '.';
        name += plain ? *c : '_';
    }
    return name.empty() || name.starts_with('.') ? "localhost" : name;
}

}  // namespace

bool isUsersOwnFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ensurePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        warn("cannot create private folder " + handofflog::quoted(path) + ' ' + ::strerror(errno));
        return false;
    }
    // Open without following a link, then judge what was opened: nobody can
    // swap the folder between the test and the use.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        warn("private folder is not a folder " + handofflog::quoted(path));
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok)
        warn("private folder belongs to someone else or cannot be closed off: " + handofflog::quoted(path));
    return ok;
}

std::string runtimeDirectory()
{
    const std::string xdg = environment("XDG_RUNTIME_DIR");
    if (xdg.starts_with('/') && isUsersOwnFolder(xdg))
        return xdg;
    const std::string home = privateHome();
    if (home.empty())
        return {};
    const std::string fallback = (home.ends_with('/') ? home : home + '/') + ".vindaro-" + hostName();
    return ensurePrivateFolder(fallback) ? fallback : std::string();
}

}  // namespace vindaro::platform::folder
