#pragma once
// Replacing a small file so that a failure at any point (a full disk, a
// quota, an I/O error) leaves the old file byte for byte as it was.
//
// The new text goes to a temporary file beside the old one; every write, the
// sync to disk and the close are checked, and only a temporary file that
// holds the whole text is renamed over the old file. A buffered writer that
// reports its errors late (at close, where they are easily ignored) must not
// be used for this: a failed write would still be renamed into place.
#include <QByteArray>
#include <QString>

namespace vindaro::settings {

// Writes `data` as the whole content of `path`. A symbolic link is followed,
// so the file it names is replaced and the link stays. An existing file keeps
// its permission bits; a new one gets 0666 less the umask.
//
// When the folder refuses new files but the file itself may be written, the
// file is rewritten in place: its space is reserved first, so a full disk
// still leaves it untouched.
//
// Returns false and sets *error (the cause, in words) on any failure.
bool replaceFileContents(const QString& path, const QByteArray& data, QString* error = nullptr);

}  // namespace vindaro::settings
