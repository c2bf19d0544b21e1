#include "settings/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <utility>

namespace vindaro::settings {

namespace {

// The step that failed, in the user's language, and the system's reason.
QString failure(const char* step, int error)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(step), QString::fromLocal8Bit(::strerror(error)));
}

// Closes the descriptor once, keeping the first error seen.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // 0, or the errno of a failed close (which may be a deferred write error).
    int close()
    {
        if (fd_ < 0)
            return 0;
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// 0 when every byte reached the file at its start, else the errno.
int writeWhole(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    return 0;
}

// Filesystems that cannot sync say so with these; that is no failure of ours.
bool syncUnsupported(int error) { return error == EINVAL || error == ENOTSUP || error == EROFS; }

int syncToDisk(int fd)
{
    if (::fsync(fd) == 0)
        return 0;
    return syncUnsupported(errno) ? 0 : errno;
}

// A temporary file of ours is ".<base>.<base-36 number>.tmp"; while a save
// writes it, the save holds an flock on it.
bool isTemporaryName(const QByteArray& name, const QByteArray& baseName)
{
    const QByteArray prefix = '.' + baseName + '.';
    if (!name.startsWith(prefix) || !name.endsWith(".tmp"))
        return false;
    const QByteArray number = name.mid(prefix.size(), name.size() - prefix.size() - 4);
    return !number.isEmpty()
           && std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(uchar(c)) || std::islower(uchar(c)); });
}

// A save that was killed (or lost its power) leaves its temporary file
// behind. Such a file is ours, no save holds it, and it has not changed for
// a while (the last covers the moment between another save's creation of
// its file and its lock). Anything else in the folder is left alone.
void removeStaleTemporaries(const QByteArray& folder, const QByteArray& baseName)
{
    constexpr time_t kQuietSeconds = 5;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name, baseName))
            continue;
        Descriptor file(::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_mtime > ::time(nullptr) - kQuietSeconds || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Opens a new, empty temporary file in `folder`, locked while this save
// writes it; -1 with errno set on failure.
// The creation mode lets the umask apply, as for any new file.
int createTemporary(const QByteArray& folder, const QByteArray& baseName, QByteArray* tempPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = folder + "/." + baseName + '.'
                                     + QByteArray::number(QRandomGenerator::global()->generate(), 36)
                                     + ".tmp";
        const int fd = ::open(candidate.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            *tempPath = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

QString replaceThroughTemporary(const QByteArray& target, const QByteArray& data, int fd,
                                const QByteArray& tempPath, const struct stat* old)
{
    Descriptor file(fd);
    int error = 0;
    const char* step = "";
    if (old && ::fchmod(fd, old->st_mode & 07777) != 0) {
        error = errno;
        step = "アクセス権の引き継ぎ";
    } else if ((error = writeWhole(fd, data)) != 0) {
        step = "書き込み";
    } else if ((error = syncToDisk(fd)) != 0) {
        step = "ディスクへの反映";
    } else if ((error = file.close()) != 0) {
        step = "ファイルを閉じる";
    } else if (::rename(tempPath.constData(), target.constData()) != 0) {
        error = errno;
        step = "置き換え";
    }
    if (error == 0)
        return {};
    ::unlink(tempPath.constData());
    return failure(step, error);
}

// The folder refuses new files: rewrite the file itself. Its space is
// reserved before the first byte changes, so a full disk fails early.
QString replaceInPlace(const QByteArray& target, const QByteArray& data)
{
    Descriptor file(::open(target.constData(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0)
        return failure("ファイルを開く", errno);
    if (!data.isEmpty() && ::posix_fallocate(file.get(), 0, off_t(data.size())) == ENOSPC)
        return failure("領域の確保", ENOSPC);
    int error = writeWhole(file.get(), data);
    if (error != 0)
        return failure("書き込み", error);
    if (::ftruncate(file.get(), off_t(data.size())) != 0)
        return failure("切り詰め", errno);
    if ((error = syncToDisk(file.get())) != 0)
        return failure("ディスクへの反映", error);
    if ((error = file.close()) != 0)
        return failure("ファイルを閉じる", error);
    return {};
}

QString replace(const QString& path, const QByteArray& data)
{
    QFileInfo info(path);
    if (info.isSymLink())
        info = QFileInfo(info.symLinkTarget());
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray baseName = QFile::encodeName(info.fileName());

    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return QStringLiteral("通常のファイルではありません");

    removeStaleTemporaries(folder, baseName);
    QByteArray tempPath;
    const int fd = createTemporary(folder, baseName, &tempPath);
    if (fd >= 0)
        return replaceThroughTemporary(target, data, fd, tempPath, exists ? &old : nullptr);
    const int error = errno;
    if ((error == EACCES || error == EPERM) && exists && ::access(target.constData(), W_OK) == 0)
        return replaceInPlace(target, data);
    return failure("一時ファイルの作成", error);
}

}  // namespace

bool replaceFileContents(const QString& path, const QByteArray& data, QString* error)
{
    const QString cause = replace(path, data);
    if (!cause.isEmpty() && error)
        *error = cause;
    return cause.isEmpty();
}

}  // namespace vindaro::settings
