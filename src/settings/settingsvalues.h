#pragma once
// Every value the player keeps in its settings file, and how the values map
// onto sections and keys.
#include "settings/inifile.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace vindaro::settings {

struct SettingsValues {
    QList<QByteArray> history;     // [HIST] 1..10, oldest first
    bool loop = false;             // [SET] LOOP
    bool topMost = false;          // [SET] TOPMOST
    bool control = true;           // [SET] CONTROL
    bool snap = false;             // [SET] SNAP
    bool highPriority = false;     // [SET] HIGHP
    int volume = 100;              // [KNOB] VOL, the volume knob's position
    QString fontName;              // [FONT] NAME
    int fontSize = 9;              // [FONT] SIZE, points
    bool fontBold = false;         // [FONT] BOLD
    bool fontItalic = false;       // [FONT] ITALIC
    int top = 0;                   // [RECT] TOP
    int left = 0;                  // [RECT] LEFT
    int width = 588;               // [RECT] RIGHT holds the width
    int height = 491;              // [RECT] BOTTOM holds the height
    int realVolume = 100;          // [REAL] VOL
    QByteArray realExtensions = ".ram.ra.rm.swf.smi.smil.";  // [REAL] EXT

    bool operator==(const SettingsValues&) const = default;
};

// The history's capacity: keys "1" .. "10".
inline constexpr int HistorySize = 10;

// Rectangle values beyond this magnitude are not a window anywhere on a
// screen; they fall back to the defaults so that no sum overflows.
inline constexpr int MaxWindowCoordinate = 1'000'000;

// Reads every key; each missing or unusable value takes the matching field
// of `defaults` (the caller's current state: the knob's position, the
// window's font and rectangle). Unusable beyond the file's general rules:
// a font size below 1, a width or height below 1, and rectangle values
// beyond MaxWindowCoordinate.
SettingsValues readSettings(const IniFile& file, const SettingsValues& defaults);

// Sets every key, in the order that gives a new file the sections HIST,
// SET, KNOB, FONT, RECT, REAL. All ten history keys are written; those
// beyond the list's length are empty. Resume positions (resume.h) of names
// that the history no longer holds are dropped.
void writeSettings(IniFile& file, const SettingsValues& values);

// Fits a window into a work area of the given size. Only the work area's
// width and height are compared, never its position: a window that sticks
// out on the right or bottom is moved back, and shrunk to the work area
// when it is wider or taller; a window that sticks out on the left or top
// stays where it is.
QRect fitToWorkArea(const QRect& window, const QSize& workArea);

}  // namespace vindaro::settings
