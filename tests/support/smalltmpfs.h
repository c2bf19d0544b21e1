#pragma once
// A real, tiny tmpfs of its own for one test, to meet a full disk as the
// player would: mounted on a scratch folder and unmounted at the end.
// Mounting needs the right to mount (root, as the test machines run);
// without it, mounted() is false and the caller skips.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vindaro::test {

class SmallTmpfs {
public:
    explicit SmallTmpfs(qint64 bytes = 64 * 1024);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Fills the filesystem to its last byte with the file "filler": large
    // writes first, then single bytes into the last partly used block, until
    // the kernel answers ENOSPC. True when no free block is left after it.
    bool fillCompletely();
    // Removes the filler again.
    void makeRoom();
    // Free blocks as statvfs reports them.
    qint64 freeBlocks() const;

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace vindaro::test
