#pragma once
// Where the user stopped each file of the recent-file history, so that the
// file opens there again. The positions live beside the history in the
// [RESUME] section of the settings file: keys "1" .. "10", each value the
// position in milliseconds, a blank and the name ("754000 /films/a.mkv"). A
// position is kept only for a name that the history holds, so there are never
// more than the history holds, and a name that leaves the history loses its
// position at the next save. A file without the section has no positions.
#include "settings/inifile.h"
#include "settings/settingsstore.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace vindaro::settings {

struct ResumePoint {
    QByteArray name;
    qint64 positionMs = 0;

    bool operator==(const ResumePoint&) const = default;
};

// Playback resumes only from a position further than this from both ends.
inline constexpr qint64 ResumeMarginMs = 30'000;

// Whether a medium `durationMs` long left at `positionMs` should open there
// again: more than the margin in and more than the margin before its end. A
// medium of unknown length (0) never does.
bool worthResuming(qint64 positionMs, qint64 durationMs);

// The positions of the file, each of a name that its history holds, at most
// one per name (the first).
QList<ResumePoint> readResumePoints(const IniFile& file);
// The position to open `name` at, if the file keeps one for it.
std::optional<qint64> resumePosition(const IniFile& file, const QByteArray& name);

// Writes [RESUME] keeping only the points of names that `history` holds.
// A file that has no section and nothing to keep is left without one.
void writeResumePoints(IniFile& file, const QList<ResumePoint>& points, const QList<QByteArray>& history);
// Drops from [RESUME] every point whose name `history` no longer holds.
void pruneResumePoints(IniFile& file, const QList<QByteArray>& history);

// Records that playback of `name` (a medium `durationMs` long) stopped at
// `positionMs`, in the settings file as it stands on disk now: the point is
// kept when worthResuming() says so and the file's history holds the name,
// and dropped otherwise. Saves through the store's gates; returns whether the
// file was written, and throws SettingsWriteError as SettingsStore::save does.
bool storeResumePoint(SettingsStore& store, const QByteArray& name, qint64 positionMs, qint64 durationMs);

}  // namespace vindaro::settings
