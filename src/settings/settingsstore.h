#pragma once
// Reads and writes the settings file as a whole, behind the gates that keep
// the player from writing where it must not.
#include "settings/inifile.h"
#include "settings/settingslocation.h"
#include "settings/settingsvalues.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace vindaro::settings {

// A save that failed. The message names the file and the cause; the
// application's error display shows it.
class SettingsWriteError : public std::runtime_error {
public:
    SettingsWriteError(const QString& path, const QString& cause);
    QString path() const { return path_; }

private:
    QString path_;
};

class SettingsStore {
public:
    using FileReadyFn = std::function<bool(const QByteArray&)>;
    using MountInfoFn = std::function<QByteArray()>;

    // The settings file of the running executable, judged with the real
    // readiness test and this process's mount table.
    SettingsStore();
    // A given location; tests replace the readiness test and the mount
    // table (text of /proc/self/mountinfo) and the sysfs root.
    explicit SettingsStore(SettingsLocation location, FileReadyFn fileReady = {},
                           MountInfoFn mountInfo = {}, QString sysRoot = QStringLiteral("/sys"));

    const SettingsLocation& location() const { return location_; }
    QString path() const { return location_.path; }

    // The whole file as it is on disk now (a missing file is empty).
    IniFile load() const;

    // Whether the gates let a save write: the file is not read-only, and a
    // file beside the executable lies on a fixed disk.
    bool writeAllowed() const;

    // Reads the file, sets every key from `values` and writes the file back
    // atomically. Returns true when the file was written, false when a gate
    // refused it or the file on disk is not one we may overwrite (too large,
    // unreadable). A failed write throws SettingsWriteError, but only the
    // first of a run of failures: later ones return false quietly until a
    // save succeeds again.
    bool save(const SettingsValues& values);
    // The same for a change of some keys only: `edit` gets the file as it is
    // on disk now, and whatever it leaves there is written back.
    bool update(const std::function<void(IniFile&)>& edit);

private:
    bool isReadOnly() const;

    SettingsLocation location_;
    FileReadyFn fileReady_;
    MountInfoFn mountInfo_;
    QString sysRoot_;
    bool failureReported_ = false;
};

}  // namespace vindaro::settings
