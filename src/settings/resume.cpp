/*
 * Keeps resume positions in the RESUME section of an IniFile, always filtered against the history
 * that reloadHistory reads from the same file. Reading runs pointsInFile, which parses each value
 * with parsePoint, then keptPoints, which drops points whose name the history lacks and later
 * repeats of a name. storeResumePoint first works out the new list from a separate load and skips
 * the write when nothing changes. Otherwise it works the list out again inside store.update, and
 * writeResumePoints lays the kept points out as keys "1" to HistorySize. Names are compared with
 * sameHistoryName throughout, not byte for byte.
 */
#include "settings/resume.h"

#include "settings/history.h"
#include "settings/settingslog.h"
#include "settings/settingsvalues.h"

#include <algorithm>

namespace vindaro::settings {

namespace {

constexpr const char* kSection = "RESUME";

bool holds(const QList<QByteArray>& history, const QByteArray& name)
{
    return std::any_of(history.cbegin(), history.cend(),
                       [&](const QByteArray& entry) { return sameHistoryName(entry, name); });
}

// "<milliseconds> <name>"; nothing when the value is not of that form.
std::optional<ResumePoint> parsePoint(const QByteArray& value)
{
    // blank <= 0 rejects a value with no blank or one that starts with a blank, and blank + 1 >=
    // size rejects an empty name: "754000 /a.mkv" gives blank 6, digits "754000" and name
    // "/a.mkv".
    const qsizetype blank = value.indexOf(' ');
    if (blank <= 0 || blank + 1 >= value.size())
        return std::nullopt;
    const QByteArray digits = value.left(blank);
    // Only ASCII digits pass, so signs and spaces are refused before toLongLong, which then fails
    // ok only for a digit run too long for qint64.
    if (!std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 position = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ResumePoint{value.mid(blank + 1), position};
}

// The points of names in `history`, the first of each name, in file order.
QList<ResumePoint> keptPoints(const QList<ResumePoint>& points, const QList<QByteArray>& history)
{
    // The seen check makes the first point of a name win; && short-circuits, so a repeated name
    // skips the history search.
    QList<ResumePoint> kept;
    for (const ResumePoint& point : points) {
        const bool seen = std::any_of(kept.cbegin(), kept.cend(), [&](const ResumePoint& k) {
            return sameHistoryName(k.name, point.name);
        });
        if (!seen && holds(history, point.name))
            kept.append(point);
    }
    return kept;
}

QList<ResumePoint> pointsInFile(const IniFile& file)
{
    QList<ResumePoint> points;
    for (const QByteArray& key : file.keys(kSection)) {
        // A value that does not parse is skipped silently, not reported.
        if (const auto point = parsePoint(file.readString(kSection, key)))
            points.append(*point);
    }
    return points;
}

// The file's points with `name`'s replaced by the given position, or dropped.
QList<ResumePoint> withPoint(const IniFile& file, const QByteArray& name, std::optional<qint64> positionMs)
{
    QList<ResumePoint> points = readResumePoints(file);
    // Every point of the name goes first; otherwise keptPoints would keep the older point, which
    // comes earlier, and drop the new one.
    points.removeIf([&](const ResumePoint& p) { return sameHistoryName(p.name, name); });
    if (positionMs)
        points.append({name, *positionMs});
    // Filtered again so that a new point for a name the history does not hold is never written.
    return keptPoints(points, reloadHistory(file));
}

}  // namespace

bool worthResuming(qint64 positionMs, qint64 durationMs)
{
    // With the 30000 ms margin and a duration of 100000, only positions 30001 to 69999 pass; a
    // medium of 60000 ms or less has no position that passes.
    return durationMs > 0 && positionMs > ResumeMarginMs && positionMs < durationMs - ResumeMarginMs;
}

QList<ResumePoint> readResumePoints(const IniFile& file)
{
    return keptPoints(pointsInFile(file), reloadHistory(file));
}

std::optional<qint64> resumePosition(const IniFile& file, const QByteArray& name)
{
    // Searches the filtered list, so a point still on disk for a name that has left the history is
    // not returned.
    for (const ResumePoint& point : readResumePoints(file)) {
        if (sameHistoryName(point.name, name))
            return point.positionMs;
    }
    return std::nullopt;
}

void writeResumePoints(IniFile& file, const QList<ResumePoint>& points, const QList<QByteArray>& history)
{
    const QList<ResumePoint> kept = keptPoints(points, history);
    // This keeps a file with nothing to store from gaining an empty section.
    if (kept.isEmpty() && !file.hasSection(kSection))
        return;
    // Every slot is written, and unused ones are left empty, so points from a longer earlier list
    // cannot linger: with three kept points, keys 1 to 3 get values and 4 to HistorySize are
    // emptied.
    for (int k = 1; k <= HistorySize; ++k) {
        const QByteArray value = k <= kept.size()
            ? QByteArray::number(kept[k - 1].positionMs) + ' ' + kept[k - 1].name
            : QByteArray();
        file.writeString(kSection, QByteArray::number(k), value);
    }
    // Keys of our own are "1" .. "10"; anything else in the section is emptied.
    for (const QByteArray& key : file.keys(kSection)) {
        bool number = false;
        const int k = key.toInt(&number);
        // The round trip through QByteArray::number also catches spellings such as "01" that toInt
        // accepts but that are not our keys.
        if (!number || k < 1 || k > HistorySize || QByteArray::number(k) != key)
            file.writeString(kSection, key, QByteArray());
    }
}

void pruneResumePoints(IniFile& file, const QList<QByteArray>& history)
{
    // The raw points are passed, so writeResumePoints drops both the duplicates and the names the
    // new history lacks.
    if (file.hasSection(kSection))
        writeResumePoints(file, pointsInFile(file), history);
}

bool storeResumePoint(SettingsStore& store, const QByteArray& name, qint64 positionMs, qint64 durationMs)
{
    const std::optional<qint64> kept =
        worthResuming(positionMs, durationMs) ? std::optional<qint64>(positionMs) : std::nullopt;
    const IniFile before = store.load();
    // When nothing changes, update is never called, so the gates, the save and any
    // SettingsWriteError are skipped.
    if (withPoint(before, name, kept) == readResumePoints(before))
        return false;   // nothing to change: the file is left alone
    qCInfo(lcSettings) << "resume:" << name << (kept ? "at" : "from the start") << (kept ? *kept : 0) << "ms";
    return store.update([&](IniFile& file) {
        // Worked out again from the file update has just loaded, so a change made on disk since
        // the first load is not overwritten with a stale list.
        writeResumePoints(file, withPoint(file, name, kept), reloadHistory(file));
    });
}

}  // namespace vindaro::settings
