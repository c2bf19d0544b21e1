#pragma once
// The chapter list that MP4 writers (ffmpeg, HandBrake, mp4chaps) keep in the
// file's moov/udta/chpl box. GStreamer's MP4 demuxer does not turn it into a
// table of contents, so TFileChapters reads it here when no table came.
//
// The reader walks box headers only, never reads more than one small box
// whole, and stops at the first thing that does not add up; a file that is
// not MP4, or has no such box, gives no chapters.
#include "engine/filechapters.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>

namespace vindaro::engine {

// From an open, seekable device holding the file from its first byte.
QList<FileChapter> readMp4ChapterList(QIODevice& file);
// From the chpl box's contents (after its 8-byte header).
QList<FileChapter> parseMp4ChapterBox(const QByteArray& body);

}  // namespace vindaro::engine
