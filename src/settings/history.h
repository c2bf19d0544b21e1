#pragma once
// The recent-file history: at most ten local names, oldest first, kept in
// the [HIST] section of the settings file. The functions here work on the
// list alone; the caller reads and writes the file.
#include "settings/inifile.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <functional>

namespace vindaro::settings {

using FileReadyFn = std::function<bool(const QByteArray&)>;

// The names under keys "1" .. "10", in that order, skipping empty ones.
QList<QByteArray> reloadHistory(const IniFile& file);

// Whether two names are the same for the history: equal without regard to
// letter case in the locale's encoding. Names that do not decode cleanly
// compare case-insensitively in ASCII only, byte for byte otherwise.
bool sameHistoryName(const QByteArray& a, const QByteArray& b);

// Puts `name` at the newest place: does nothing when `fileReady` refuses
// it or it holds a line break (the file could not store it); otherwise
// removes the first equal entry, appends the name and drops the oldest
// entries beyond ten. The caller reloads the list from the file first.
// Returns whether the name was added.
bool addHistory(QList<QByteArray>& list, const QByteArray& name, const FileReadyFn& fileReady);

// Removes every entry that `fileReady` refuses.
void pruneHistory(QList<QByteArray>& list, const FileReadyFn& fileReady);

// What the menu item hN shows; items[N-1] is hN, which stands for entry N-1.
struct HistoryMenuItem {
    QByteArray hint;     // the full name; empty when the item is hidden
    QByteArray caption;  // "&k " and the shortened name, '&' doubled, TABs as blanks
    bool visible = false;
};
// The items stand from top to bottom h10 .. h1; visible ones are numbered
// from 0 at the top.
std::array<HistoryMenuItem, 10> historyMenuItems(const QList<QByteArray>& list);

}  // namespace vindaro::settings
