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
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

QString writeErrorMessage(const QString& path, const QString& cause)
{
    return QStringLiteral("設定ファイル「%1」を保存できませんでした。\n%2").arg(path, cause);
}

// Why the folder could not be made, as the system says it.
QString folderFailure(const QString& folder)
{
    const int error = ::mkdir(QFile::encodeName(folder).constData(), 0777) == 0 ? 0 : errno;
    return QStringLiteral("フォルダ「%1」を作成できません: %2")
        .arg(folder, error ? QString::fromLocal8Bit(::strerror(error)) : QStringLiteral("原因不明"));
}

}  // namespace

SettingsWriteError::SettingsWriteError(const QString& path, const QString& cause)
    : std::runtime_error(writeErrorMessage(path, cause).toStdString())
    , m_path(path)
{
}

SettingsStore::SettingsStore()
    : SettingsStore(locateSettings())
{
}

SettingsStore::SettingsStore(SettingsLocation location, FileReadyFn fileReady,
                             MountInfoFn mountInfo, QString sysRoot)
    : m_location(std::move(location))
    , m_fileReady(fileReady ? std::move(fileReady) : FileReadyFn(&func::FileReady))
    , m_mountInfo(mountInfo ? std::move(mountInfo) : MountInfoFn(&readMountTable))
    , m_sysRoot(std::move(sysRoot))
{
}

IniFile SettingsStore::load() const
{
    IniFile file;
    file.load(m_location.path);
    return file;
}

// Read-only as a user means it: the file refuses our writes, or nobody may
// write it at all (which also holds when we run as root, where the
// permission check alone would let everything through).
bool SettingsStore::isReadOnly() const
{
    const QByteArray path = QFile::encodeName(m_location.path);
    if (::access(path.constData(), W_OK) != 0)
        return true;
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && (info.st_mode & 0222) == 0;
}

bool SettingsStore::writeAllowed() const
{
    if (m_fileReady(QFile::encodeName(m_location.path)) && isReadOnly()) {
        qCDebug(lcSettings) << "settings file is read-only, not written:" << m_location.path;
        return false;
    }
    if (m_location.besideExecutable
        && !isOnFixedDisk(m_location.path, m_mountInfo(), m_sysRoot)) {
        qCDebug(lcSettings) << "settings file not on a fixed disk, not written:" << m_location.path;
        return false;
    }
    return true;
}

bool SettingsStore::save(const SettingsValues& values)
{
    if (!writeAllowed())
        return false;
    IniFile file = load();
    if (!file.safeToOverwrite())
        return false;
    writeSettings(file, values);

    QString cause;
    const QString folder = QFileInfo(m_location.path).absolutePath();
    if (!QDir().mkpath(folder))
        cause = folderFailure(folder);
    else if (file.save(m_location.path, &cause))
        cause.clear();
    else if (cause.isEmpty())
        cause = QStringLiteral("原因不明のエラー");

    if (cause.isEmpty()) {
        m_failureReported = false;
        return true;
    }
    qCWarning(lcSettings) << "settings not saved:" << m_location.path << cause;
    if (m_failureReported)
        return false;
    m_failureReported = true;
    throw SettingsWriteError(m_location.path, cause);
}

}  // namespace vindaro::settings
