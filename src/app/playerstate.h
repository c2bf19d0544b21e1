#pragma once
// The main window's shared state: what every playback path and several
// subjects of the window read or write. What only one path needs lives with
// that path (paths/). The main window owns one instance for the life of the
// process.
#include <QByteArray>
#include <QList>
#include <QString>

namespace vindaro::app {

using Name = QByteArray;        // names are byte strings in the locale's encoding
using NameList = QList<QByteArray>;

struct PlayerState {
    // Opening and the queues.
    Name CurrentFile;           // the name now open; empty when nothing is
    NameList PendingFiles;      // local files waiting; each passed FileReady
    NameList PendingURLs;       // URLs and other stream names waiting, unchecked
    bool SkipAutoPlay = false;  // one-shot: next completed open neither raises nor plays
    bool Connecting = false;    // an open is in progress

    // Picture size reported by the engine; 0 while none is known.
    int VideoWidth = 0;
    int VideoHeight = 0;

    // Settings and history.
    NameList HistoryList;       // oldest first, at most 10
    int SavedLeft = 0;
    int SavedTop = 0;
    int SavedWidth = 0;
    int SavedHeight = 0;

    // Media information texts.
    QString StreamText;
    QString ContentText;

    QList<QByteArray> MediaExtensions;
    bool AltLatch = false;
};

}  // namespace vindaro::app
