/*
 * Mounts a tmpfs of the given size on a temporary folder and detaches it on destruction. It fills
 * the tmpfs completely with one file, which can then be removed, and reports free blocks through
 * statvfs.
 */
#include "smalltmpfs.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace vindaro::test {

SmallTmpfs::SmallTmpfs(qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    // The mount is attempted only when the temporary folder was created; the size and the 0700
    // mode go in as tmpfs options.
    mounted_ = dir_.isValid()
               && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                          options.constData()) == 0;
}

SmallTmpfs::~SmallTmpfs()
{
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

namespace {

// Writes chunks of `chunk` bytes until the filesystem refuses one.
bool writeUntilFull(int fd, qsizetype chunk)
{
    const QByteArray data(chunk, 'f');
    // The loop ends only on a write error: EINTR is retried, ENOSPC means full, and any other
    // error is failure.
    for (;;) {
        const ssize_t n = ::write(fd, data.constData(), size_t(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == ENOSPC;
    }
}

}  // namespace

bool SmallTmpfs::fillCompletely()
{
    if (!mounted_)
        return false;
    const QByteArray filler = QFile::encodeName(filePath(QStringLiteral("filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Chunks of 64 KiB, then 4096 bytes, then 1 byte each fill whatever the larger chunks could
    // not.
    const bool full = writeUntilFull(fd, 64 * 1024) && writeUntilFull(fd, 4096)
                      && writeUntilFull(fd, 1);
    ::close(fd);
    return full && freeBlocks() == 0;
}

void SmallTmpfs::makeRoom()
{
    QFile::remove(filePath(QStringLiteral("filler")));
}

qint64 SmallTmpfs::freeBlocks() const
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(dir_.path()).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bfree);
}

}  // namespace vindaro::test
