#pragma once
// Where the settings file lives and whether it may be written.
//
// The file stands beside the executable, named after it with the extension
// ".ini" ("vindaro" -> "vindaro.ini"), when that file exists or its folder
// is writable (a portable install), unless the executable is installed
// under /usr. Otherwise it is
// $XDG_CONFIG_HOME/vindaro/vindaro.ini (default ~/.config/vindaro/vindaro.ini).
//
// A file beside the executable is written only while the executable lies on
// a fixed disk: a local block device that is not removable, or a local
// virtual filesystem (tmpfs, overlay, ...). Network, optical and removable
// filesystems are not fixed, so a player run from a stick, a disc or a
// network share never writes there.
#include <QByteArray>
#include <QString>

namespace vindaro::settings {

struct SettingsLocation {
    QString path;                     // the settings file
    bool besideExecutable = false;    // the fixed-disk gate applies
};

// Whether the executable is installed under /usr (a system package), where
// the settings never live beside it.
bool isSystemInstall(const QString& executablePath);

// The executable's path with its extension replaced by ".ini".
QString iniPathBeside(const QString& executablePath);

// The location for the given executable; the environment decides the
// fallback folder (XDG_CONFIG_HOME, HOME).
SettingsLocation locateSettings(const QString& executablePath);
// The location for the running executable.
SettingsLocation locateSettings();

// Whether the filesystem holding `path` is a fixed disk. `mountInfo` is the
// text of /proc/self/mountinfo; `sysRoot` is where sysfs is mounted
// (block devices are looked up under <sysRoot>/dev/block/MAJ:MIN).
bool isOnFixedDisk(const QString& path, const QByteArray& mountInfo,
                   const QString& sysRoot = QStringLiteral("/sys"));
// The same against this process's mount table.
bool isOnFixedDisk(const QString& path);

// The mount table entry that holds a path, as far as the gate needs it.
struct MountEntry {
    int major = 0;
    int minor = 0;
    QByteArray mountPoint;   // unescaped
    QByteArray fsType;
    QByteArray source;       // unescaped
};
// The entry whose mount point is the longest prefix of `path` (the last
// such line wins, as later mounts cover earlier ones). False when none fits.
bool findMount(const QByteArray& path, const QByteArray& mountInfo, MountEntry* entry);

}  // namespace vindaro::settings
