#pragma once
// The desktop's list of recently used files (the freedesktop desktop
// bookmark file, $XDG_DATA_HOME/recently-used.xbel), which every name
// entered into the history is added to.
#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QString>

namespace vindaro::settings {

// $XDG_DATA_HOME/recently-used.xbel, by default ~/.local/share/recently-used.xbel.
QString recentlyUsedPath();

// Adds a local file to the list, or refreshes its entry: the bookmark's
// modified and visited times become `now`, and Vindaro's application entry
// counts one more use. Other entries and everything we do not understand
// are kept. The file is replaced atomically; a file that does not parse as
// a bookmark file, or that cannot be read and written before `deadline`, is
// left untouched. Returns whether the list was written; failures are only
// logged.
bool addToRecentlyUsed(const QByteArray& localPath, const QString& listPath,
                       const QDateTime& now, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

// The time one addition to the user's list may take; a list that needs more
// (tens of megabytes) is left as it is.
inline constexpr int RecentlyUsedBudgetMs = 3000;

// The same for the user's list at the current time, within the time one
// addition may take.
bool addToRecentlyUsed(const QByteArray& localPath);
// The same on a thread of its own: returns at once, and the additions reach
// the list in the order given.
void addToRecentlyUsedLater(const QByteArray& localPath);
// Waits until every addition queued so far is written or given up; false
// when that takes longer than `timeoutMs`.
bool waitForRecentlyUsed(int timeoutMs);

}  // namespace vindaro::settings
