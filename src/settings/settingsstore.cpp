/*
 * Implements SettingsStore. Each write runs update: the writeAllowed gates, a fresh load, the
 * safeToOverwrite check, the caller's edit, then folder creation and IniFile::save. The readiness
 * test and the mount table come through injected functions that default to func::FileReady and a
 * read of /proc/self/mountinfo, so the fixed-disk gate can be run against given text.
 * failureReported_ is the only state kept between calls: it makes a run of failed saves throw
 * once, and the next success resets it.
 */
#include "settings/settingsstore.h"

#include "func/func.h"
#include "settings/settingslog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace vindaro::settings {

namespace {

QByteArray readMountTable()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    // An unreadable table yields empty text, in which findMount finds no mount, so a file beside
    // the executable then counts as not on a fixed disk and is not written.
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

QString writeErrorMessage(const QString& path, const QString& cause)
{
    return QStringLiteral("設定ファイル「%1」を保存できませんでした。\n%2").arg(path, cause);
}

// Why the folder could not be made, as the system says it.
QString folderFailure(const QString& folder)
{
    // mkdir is tried again only to learn errno after mkpath has failed; if the retry succeeds,
    // error is 0 and the cause reads as unknown.
    const int error = ::mkdir(QFile::encodeName(folder).constData(), 0777) == 0 ? 0 : errno;
    return QStringLiteral("フォルダ「%1」を作成できません: %2")
        .arg(folder, error ? QString::fromLocal8Bit(::strerror(error)) : QStringLiteral("原因不明"));
}

}  // namespace

SettingsWriteError::SettingsWriteError(const QString& path, const QString& cause)
    : std::runtime_error(writeErrorMessage(path, cause).toStdString())
    , path_(path)
{
}

SettingsStore::SettingsStore()
    : SettingsStore(locateSettings())
{
}

// Empty functions fall back to the real readiness test and mount-table reader, so passing {}
// selects the defaults.
SettingsStore::SettingsStore(SettingsLocation location, FileReadyFn fileReady,
                             MountInfoFn mountInfo, QString sysRoot)
    : location_(std::move(location))
    , fileReady_(fileReady ? std::move(fileReady) : FileReadyFn(&func::FileReady))
    , mountInfo_(mountInfo ? std::move(mountInfo) : MountInfoFn(&readMountTable))
    , sysRoot_(std::move(sysRoot))
{
}

IniFile SettingsStore::load() const
{
    IniFile file;
    file.load(location_.path);
    return file;
}

// Read-only as a user means it: the file refuses our writes, or nobody may
// write it at all (which also holds when we run as root, where the
// permission check alone would let everything through).
bool SettingsStore::isReadOnly() const
{
    const QByteArray path = QFile::encodeName(location_.path);
    // access answers for the real user, and for root it lets almost everything through, hence the
    // mode check below.
    if (::access(path.constData(), W_OK) != 0)
        return true;
    struct stat info {};
    // No write bit for anyone counts as read-only; a file that stat cannot read is treated as
    // writable here.
    return ::stat(path.constData(), &info) == 0 && (info.st_mode & 0222) == 0;
}

bool SettingsStore::writeAllowed() const
{
    // isReadOnly treats any path that access refuses, a missing one included, as read-only, so it
    // is consulted only when fileReady_ accepts the path.
    if (fileReady_(QFile::encodeName(location_.path)) && isReadOnly()) {
        qCDebug(lcSettings) << "settings file is read-only, not written:" << location_.path;
        return false;
    }
    // mountInfo_ is called on each check, so the mount table is read fresh for every save.
    if (location_.besideExecutable
        && !isOnFixedDisk(location_.path, mountInfo_(), sysRoot_)) {
        qCDebug(lcSettings) << "settings file not on a fixed disk, not written:" << location_.path;
        return false;
    }
    return true;
}

bool SettingsStore::save(const SettingsValues& values)
{
    return update([&](IniFile& file) { writeSettings(file, values); });
}

bool SettingsStore::update(const std::function<void(IniFile&)>& edit)
{
    if (!writeAllowed())
        return false;
    // Reloaded here so that edit works on what is on disk now; a file that safeToOverwrite rejects
    // returns false before edit runs.
    IniFile file = load();
    if (!file.safeToOverwrite())
        return false;
    edit(file);

    QString cause;
    const QString folder = QFileInfo(location_.path).absolutePath();
    // cause stays empty only on success; otherwise it comes from the errno of mkdir, from save's
    // own report, or from a fixed text when save failed without giving one.
    if (!QDir().mkpath(folder))
        cause = folderFailure(folder);
    else if (file.save(location_.path, &cause))
        cause.clear();
    else if (cause.isEmpty())
        cause = QStringLiteral("原因不明のエラー");

    if (cause.isEmpty()) {
        failureReported_ = false;
        return true;
    }
    qCWarning(lcSettings) << "settings not saved:" << location_.path << cause;
    if (failureReported_)
        return false;
    // The flag is set before the throw, so every later failure only logs and returns false until a
    // save succeeds.
    failureReported_ = true;
    throw SettingsWriteError(location_.path, cause);
}

}  // namespace vindaro::settings
