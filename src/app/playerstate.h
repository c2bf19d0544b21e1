#pragma once
// The main window's shared state: every field that several subsystems read
// or write. The main window owns one instance for the life of the process and
// hands it (or the parts needed) to the operations explicitly.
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

    // RealMedia.
    bool RealAvailable = false;
    bool RealActive = false;
    int RealVolume = 100;
    int RealPosition = 0;       // whole seconds, as the component last reported
    int RealLength = 0;
    QByteArray RealExtensions = ".ram.ra.rm.swf.smi.smil.";

    // Picture size reported by the engine; 0 while none is known.
    int VideoWidth = 0;
    int VideoHeight = 0;

    // DVD.
    int DvdPosition = 0;
    int DvdTitleLength = 0;
    int DvdTitle = 0;
    int DvdChapter = 0;
    int DvdChapterCount = 0;
    bool DvdSeekPending = false;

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
