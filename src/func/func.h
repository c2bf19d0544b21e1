#pragma once
// Free helpers for names and captions. Names (file names, URLs) are byte
// strings in the locale's encoding (UTF-8 in practice); every length and
// position here counts bytes. None of these functions keeps state or reports
// an error: a failed query simply answers false or empty.
#include <QByteArray>
#include <QList>
#include <QString>

namespace vindaro::func {

// Converts a name to UTF-16 for the media engine and other Qt/GStreamer
// consumers. `codePage` 0 means the locale's encoding; 65001 asks for UTF-8
// explicitly; any other value falls back to the locale's encoding. The text
// ends at its first NUL byte. Invalid byte sequences become U+FFFD.
QString AnsiToWide(const QByteArray& text, quint16 codePage = 0);

// Whether the filesystem holding `path` (an absolute path) answers: its size
// can be read, and a remote or optical filesystem lists at least one entry in
// its mount root. Blocks no longer than those two queries.
bool DriveReady(const QByteArray& path);

// The one readiness test for a local name: not empty, its filesystem ready,
// and the name itself an existing entry that is not a folder.
bool FileReady(const QByteArray& name);

// Every '&' written twice, so a menu shows it instead of taking a mnemonic.
QString DoubleAmpersands(const QString& text);

// A track's menu caption: its number (a mnemonic for 1 to 9), then its
// language, its own title and its codec as the tags give them ('&' doubled),
// or "トラック N" when the tags tell none. A language code of a common
// language (ISO 639-1 or -2, any case) shows as its Japanese name.
QString TrackCaption(int number, const QString& language, const QString& codec, const QString& title = {});

// A history-menu caption: a name longer than 60 bytes becomes its first 29
// bytes, "..", and its last 29 bytes, never cutting a character in two; '&' is
// doubled. Bytes that are not valid UTF-8 show as '?'.
QByteArray ShortenCaption(const QByteArray& name);

// A name with a scheme: a letter, then letters, digits, '+', '-' or '.', then "://".
bool IsUrl(const QByteArray& name);

// A local name that opens as a DVD volume: its extension is ".IFO" in any case.
bool IsDvdName(const QByteArray& name);

// `name` made absolute against the current directory, byte-exact, with ".",
// ".." and repeated '/' removed by their text alone (symbolic links are not
// followed). Empty for an empty name or when the current directory is gone.
QByteArray FullPath(const QByteArray& name);

// The part from the last '.' to the end, as long as no folder separator
// follows that '.'; empty when there is none. Local names use '/' as the
// separator; a URL counts '\' and ':' as separators and not '/', so its
// extension can hold '/' or '?' ("http://host/a.rm?x=1" gives ".rm?x=1").
QByteArray ExtractFileExt(const QByteArray& name);

// The part after the last '/' of a local name; for a URL the part after the
// last '\' or ':' (so "http://host/clip.rm" gives "//host/clip.rm"). The whole
// name when it has no separator.
QByteArray ExtractFileNamePart(const QByteArray& name);

// Whole seconds as "h:mm:ss" (hours with as many digits as they need).
// Negative counts show as 0:00:00.
QByteArray TimeText(int seconds);

namespace detail {
// One mounted filesystem as /proc/self/mountinfo describes it.
struct MountEntry {
    QByteArray mountPoint;   // unescaped
    QByteArray fsType;
};
// Undoes the \ooo escapes of a mount table field (blanks, tabs, newlines, backslashes).
QByteArray UnescapeMountField(const QByteArray& field);
// Parses the text of /proc/self/mountinfo; malformed lines are skipped.
QList<MountEntry> ParseMountInfo(const QByteArray& text);
// The mount whose mount point holds the absolute, cleaned `path`: the longest
// matching mount point, and among equal ones the last listed (the one on top).
MountEntry MountHolding(const QList<MountEntry>& mounts, const QByteArray& path);
// Filesystems whose readiness needs a look at their root folder.
bool IsRemoteFsType(const QByteArray& fsType);
bool IsOpticalFsType(const QByteArray& fsType);
}  // namespace detail

}  // namespace vindaro::func
