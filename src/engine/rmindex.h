#pragma once
// Seeking in RealMedia files without an index. GStreamer's RealMedia demuxer
// seeks only through the file's index, and most files have none (ffmpeg
// writes none). The packets are scanned once to build one; the file is then
// read through a source of our own that shows it with that index: the
// header's index pointer aims past the file's end, where the index chunks
// follow. The file itself is never written.
#include <QByteArray>

#include <memory>
#include <optional>

namespace vindaro::engine {

struct RmIndexedFile;

// Scans the RealMedia file at `path` (slow for a big file: call it on a
// worker thread). Nothing when it is no RealMedia file, already has an
// index, or holds no packet to index.
std::shared_ptr<const RmIndexedFile> buildRmIndex(const QByteArray& path);

// The address the engine opens for an indexed file (valid while the process
// runs; the same file scanned again gets a new one).
QByteArray rmIndexedUri(const std::shared_ptr<const RmIndexedFile>& file);

// How many index entries the scan found (for tests and diagnostics).
int rmIndexEntries(const RmIndexedFile& file);

}  // namespace vindaro::engine
