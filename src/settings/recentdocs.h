#pragma once
// The desktop's list of recently used files (the freedesktop desktop
// bookmark file, $XDG_DATA_HOME/recently-used.xbel), which every name
// entered into the history is added to.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vindaro::settings {

// $XDG_DATA_HOME/recently-used.xbel, by default ~/.local/share/recently-used.xbel.
QString recentlyUsedPath();

// Adds a local file to the list, or refreshes its entry: the bookmark's
// modified and visited times become `now`, and Vindaro's application entry
// counts one more use. Other entries and everything we do not understand
// are kept. The file is replaced atomically; a file that does not parse as
// a bookmark file is left untouched. Returns whether the list was written;
// failures are only logged.
bool addToRecentlyUsed(const QByteArray& localPath, const QString& listPath,
                       const QDateTime& now);
// The same for the user's list at the current time.
bool addToRecentlyUsed(const QByteArray& localPath);

}  // namespace vindaro::settings
