/*
 * Maps SettingsValues to and from the HIST, SET, KNOB, FONT, RECT and REAL sections of an IniFile,
 * and fits a window rectangle into a work area. readSettings starts from the given defaults and
 * takes each default again when a key is absent or, for font size and window geometry, out of
 * range. The history instead starts empty and takes only non-empty HIST values. writeSettings
 * writes every key and ends by pruning the resume points against the history it has just written.
 */
#include "settings/settingsvalues.h"

#include "settings/resume.h"

#include <limits>

namespace vindaro::settings {

namespace {

QByteArray historyKey(int k)
{
    return QByteArray::number(k);
}

int readInRange(const IniFile& file, const QByteArray& section, const QByteArray& key,
                int defaultValue, int low, int high)
{
    const int value = file.readInteger(section, key, defaultValue);
    // An out-of-range value is replaced, not clamped: with low 1, a stored width of 0 becomes
    // defaults.width.
    return value >= low && value <= high ? value : defaultValue;
}

// One axis of the fit: start and length against the available extent.
void fitSpan(int* start, int* length, int available)
{
    // qint64 keeps start + length from overflowing int. An overrunning span is moved back to end
    // at available, and if that puts its start below 0, the start becomes 0 and the length shrinks
    // by the overshoot: start 900, length 300, available 1000 gives start 700, and start 100,
    // length 1200 gives start 0, length 1000.
    const qint64 end = qint64(*start) + *length;
    if (available < end) {
        qint64 newStart = qint64(available) - *length;
        qint64 newLength = *length;
        if (newStart < 0) {
            newLength += newStart;
            newStart = 0;
        }
        *start = int(newStart);
        *length = int(newLength);
    }
}

}  // namespace

SettingsValues readSettings(const IniFile& file, const SettingsValues& defaults)
{
    SettingsValues v = defaults;
    // The file alone decides the history, and empty slots are skipped, so the gaps close up: HIST
    // 1 and 3 set give a list of two.
    v.history.clear();
    for (int k = 1; k <= HistorySize; ++k) {
        const QByteArray name = file.readString("HIST", historyKey(k));
        if (!name.isEmpty())
            v.history.append(name);
    }
    v.loop = file.readBool("SET", "LOOP", defaults.loop);
    v.topMost = file.readBool("SET", "TOPMOST", defaults.topMost);
    v.control = file.readBool("SET", "CONTROL", defaults.control);
    v.snap = file.readBool("SET", "SNAP", defaults.snap);
    v.volume = file.readInteger("KNOB", "VOL", defaults.volume);

    const QByteArray fontName = file.readString("FONT", "NAME");
    // The name is decoded from the local 8-bit encoding, matching toLocal8Bit in writeSettings.
    v.fontName = fontName.isEmpty() ? defaults.fontName : QString::fromLocal8Bit(fontName);
    v.fontSize = readInRange(file, "FONT", "SIZE", defaults.fontSize, 1, std::numeric_limits<int>::max());
    v.fontBold = file.readBool("FONT", "BOLD", defaults.fontBold);
    v.fontItalic = file.readBool("FONT", "ITALIC", defaults.fontItalic);

    const int far = MaxWindowCoordinate;
    v.top = readInRange(file, "RECT", "TOP", defaults.top, -far, far);
    v.left = readInRange(file, "RECT", "LEFT", defaults.left, -far, far);
    // RIGHT and BOTTOM hold the width and height, not edges, as writeSettings stores them; sizes
    // must be at least 1, while positions may go down to -MaxWindowCoordinate.
    v.width = readInRange(file, "RECT", "RIGHT", defaults.width, 1, far);
    v.height = readInRange(file, "RECT", "BOTTOM", defaults.height, 1, far);

    v.realVolume = file.readInteger("REAL", "VOL", defaults.realVolume);
    // An emptied list is the user's choice and stays empty; only a missing key
    // takes the default.
    v.realExtensions = file.readString("REAL", "EXT", defaults.realExtensions);
    v.highPriority = file.readBool("SET", "HIGHP", defaults.highPriority);
    return v;
}

void writeSettings(IniFile& file, const SettingsValues& v)
{
    for (int k = 1; k <= HistorySize; ++k)
        file.writeString("HIST", historyKey(k), k <= v.history.size() ? v.history[k - 1] : QByteArray());
    file.writeBool("SET", "LOOP", v.loop);
    file.writeBool("SET", "TOPMOST", v.topMost);
    file.writeBool("SET", "CONTROL", v.control);
    file.writeBool("SET", "SNAP", v.snap);
    file.writeInteger("KNOB", "VOL", v.volume);
    file.writeString("FONT", "NAME", v.fontName.toLocal8Bit());
    file.writeInteger("FONT", "SIZE", v.fontSize);
    file.writeBool("FONT", "BOLD", v.fontBold);
    file.writeBool("FONT", "ITALIC", v.fontItalic);
    file.writeInteger("RECT", "TOP", v.top);
    file.writeInteger("RECT", "LEFT", v.left);
    file.writeInteger("RECT", "RIGHT", v.width);
    file.writeInteger("RECT", "BOTTOM", v.height);
    file.writeInteger("REAL", "VOL", v.realVolume);
    file.writeString("REAL", "EXT", v.realExtensions);
    file.writeBool("SET", "HIGHP", v.highPriority);
    // A name that left the history takes its resume position with it.
    pruneResumePoints(file, v.history);
}

QRect fitToWorkArea(const QRect& window, const QSize& workArea)
{
    int left = window.x();
    int top = window.y();
    int width = window.width();
    int height = window.height();
    // Each axis is fitted on its own against the work area's size alone, so its origin is taken as
    // 0,0.
    fitSpan(&left, &width, workArea.width());
    fitSpan(&top, &height, workArea.height());
    return QRect(left, top, width, height);
}

}  // namespace vindaro::settings
