#include "settings/settingslocation.h"

#include "func/func.h"
#include "settings/settingslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vindaro::settings {

namespace {

// Filesystems whose data lives on another machine or behind a helper
// process we cannot judge.
bool isNetworkFs(const QByteArray& type)
{
    static const QList<QByteArray> network = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "coda", "ceph",
        "glusterfs", "lustre", "davfs", "virtiofs", "vboxsf", "vmhgfs", "sshfs", "fuse",
    };
    return network.contains(type) || type.startsWith("fuse.");
}

bool isOpticalFs(const QByteArray& type)
{
    return type == "iso9660" || type == "udf";
}

// Local filesystems that have no block device of their own in the mount
// table but keep their data on this machine.
bool isLocalVirtualFs(const QByteArray& type)
{
    static const QList<QByteArray> local = {"tmpfs", "ramfs", "overlay", "aufs", "zfs"};
    return local.contains(type);
}

bool coversPath(const QByteArray& mountPoint, const QByteArray& path)
{
    if (mountPoint == "/")
        return path.startsWith('/');
    return path == mountPoint || path.startsWith(mountPoint + '/');
}

// The device number of a block-device filesystem: from the mount table, or
// for filesystems that report an anonymous number (btrfs, fuseblk) from the
// device node named as the source.
bool blockDevice(const MountEntry& mount, int* major, int* minor)
{
    if (mount.major != 0) {
        *major = mount.major;
        *minor = mount.minor;
        return true;
    }
    if (!mount.source.startsWith("/dev/"))
        return false;
    struct stat info {};
    if (::stat(mount.source.constData(), &info) != 0 || !S_ISBLK(info.st_mode))
        return false;
    *major = int(major(info.st_rdev));
    *minor = int(minor(info.st_rdev));
    return true;
}

// Reads the "removable" flag of a block device; a partition answers for
// its disk. Returns false when sysfs does not know the device.
bool readRemovable(const QString& sysRoot, int major, int minor, bool* removable)
{
    const QString link = QStringLiteral("%1/dev/block/%2:%3").arg(sysRoot).arg(major).arg(minor);
    QString device = QFileInfo(link).canonicalFilePath();
    if (device.isEmpty())
        return false;
    if (QFileInfo::exists(device + QStringLiteral("/partition")))
        device = QFileInfo(device).path();
    QFile flag(device + QStringLiteral("/removable"));
    if (!flag.open(QIODevice::ReadOnly))
        return false;
    *removable = flag.readAll().trimmed() != "0";
    return true;
}

QByteArray canonicalFolderOf(const QString& path)
{
    const QFileInfo info(path);
    QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absolutePath());
    return QFile::encodeName(folder);
}

}  // namespace

QString iniPathBeside(const QString& executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = executablePath.lastIndexOf(QLatin1Char('.'));
    // A dot that begins the file name (a hidden file) is no extension.
    if (dot > slash + 1)
        return executablePath.left(dot) + QStringLiteral(".ini");
    return executablePath + QStringLiteral(".ini");
}

bool isSystemInstall(const QString& executablePath)
{
    QString real = QFileInfo(executablePath).canonicalFilePath();
    if (real.isEmpty())
        real = QDir::cleanPath(QFileInfo(executablePath).absoluteFilePath());
    return real.startsWith(QStringLiteral("/usr/"));
}

SettingsLocation locateSettings(const QString& executablePath)
{
    // A file beside a shared executable would be every user's: a system
    // install never looks there, not even at a file someone left there.
    const QString beside = iniPathBeside(executablePath);
    const QFileInfo besideInfo(beside);
    if (!isSystemInstall(executablePath)
        && (besideInfo.exists() || besideInfo.isSymLink()
            || ::access(QFile::encodeName(besideInfo.absolutePath()).constData(), W_OK) == 0))
        return {beside, true};

    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return {configHome + QStringLiteral("/vindaro/vindaro.ini"), false};
}

SettingsLocation locateSettings()
{
    QString executable = QCoreApplication::instance()
                             ? QCoreApplication::applicationFilePath()
                             : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return locateSettings(executable);
}

bool findMount(const QByteArray& path, const QByteArray& mountInfo, MountEntry* entry)
{
    bool found = false;
    qsizetype bestLength = -1;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-", 6);
        if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size())
            continue;
        const QList<QByteArray> device = fields[2].split(':');
        if (device.size() != 2)
            continue;
        const QByteArray mountPoint = func::detail::UnescapeMountField(fields[4]);
        if (!coversPath(mountPoint, path) || mountPoint.size() < bestLength)
            continue;
        bestLength = mountPoint.size();
        entry->major = device[0].toInt();
        entry->minor = device[1].toInt();
        entry->mountPoint = mountPoint;
        entry->fsType = fields[separator + 1];
        entry->source = func::detail::UnescapeMountField(fields[separator + 2]);
        found = true;
    }
    return found;
}

bool isOnFixedDisk(const QString& path, const QByteArray& mountInfo, const QString& sysRoot)
{
    MountEntry mount;
    if (!findMount(canonicalFolderOf(path), mountInfo, &mount)) {
        qCDebug(lcSettings) << "no mount holds" << path << "- not a fixed disk";
        return false;
    }
    if (isNetworkFs(mount.fsType) || isOpticalFs(mount.fsType))
        return false;
    if (isLocalVirtualFs(mount.fsType))
        return true;
    int major = 0;
    int minor = 0;
    if (!blockDevice(mount, &major, &minor))
        return false;
    bool removable = false;
    if (!readRemovable(sysRoot, major, minor, &removable)) {
        // A block device that sysfs does not describe (a container without
        // /sys): it is local, and nothing says it can be taken away.
        return true;
    }
    qCDebug(lcSettings) << "settings folder on" << mount.fsType << mount.source
                        << (removable ? "removable" : "fixed");
    return !removable;
}

bool isOnFixedDisk(const QString& path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    return isOnFixedDisk(path, table.readAll());
}

}  // namespace vindaro::settings
