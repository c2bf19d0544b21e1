#pragma once
// Where each chapter of a DVD title starts, read from the disc's IFO tables
// with libdvdread: the times of the cells that come before each chapter's
// first cell. The navigator reports the chapter of the picture on screen
// from it; the DVD source's own chapter answer runs ahead of the picture by
// what it has read in advance.
#include <QByteArray>

#include <vector>

namespace vindaro::engine {

// Start of each chapter of `title` (1-based) on the volume at `device` (a
// folder holding VIDEO_TS, an image or a drive), in nanoseconds from the
// title's start; empty when the tables cannot be read. Reads the disc: call
// it off the GUI thread.
std::vector<qint64> dvdChapterStarts(const QByteArray& device, int title);

// The chapter (1-based) that holds `positionNs`, given the starts above; 0
// when `starts` is empty.
int dvdChapterAt(const std::vector<qint64>& starts, qint64 positionNs);

}  // namespace vindaro::engine
