#pragma once
// The pieces of the status panel's text that every path builds its text from.
#include "app/playerstate.h"

#include <QString>

namespace vindaro::app {

inline const QString kStatusLineBreak = QStringLiteral("\r\n");

// Whole seconds as h:mm:ss.
QString statusTime(qint64 seconds);
// A name as it shows: bytes in the locale's encoding.
QString shownName(const Name& name);
// "position / length", then the name's file part after `beforeName`, each
// line ended.
QString positionAndName(qint64 positionS, qint64 lengthS, const Name& currentFile,
                        const QString& beforeName = QString());
// A chapter among its count, as "2/5".
QString chapterOfCount(int chapter, int count);
// The third line: the open in progress and the picture size.
QString statusMarks(const PlayerState& s);

}  // namespace vindaro::app
