/*
 * Helpers for byte-string file names, menu captions and mount checks. DriveReady and FileReady
 * resolve a name to a full path, find the mount holding it in /proc/self/mountinfo and, only for
 * remote or optical file systems, also require the mount's root to list an entry. ShortenCaption
 * cuts long names to 60 bytes without emitting partial UTF-8 characters, and TrackCaption builds
 * numbered track labels; both double '&' so Qt menus show it literally rather than as a shortcut
 * marker. Extension and name-part lookups use backslash and colon as separators for URLs and slash
 * for local names.
 */
#include "func/func.h"

#include "func/names.h"

#include <QStringDecoder>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vindaro::func {

namespace {

constexpr quint16 kUtf8CodePage = 65001;

bool between(uchar c, uchar low, uchar high) { return c >= low && c <= high; }

// Length of the well-formed UTF-8 sequence that starts at `i`, or 0 when the
// byte there does not start one (a stray continuation byte, an overlong form,
// a surrogate, a value past U+10FFFF or a sequence cut short).
int utf8SequenceLength(const QByteArray& s, qsizetype i)
{
    // Reads past the end give 0, which is never a continuation byte, so a sequence cut short by
    // the end of the array returns 0.
    const auto at = [&](qsizetype k) -> uchar { return k < s.size() ? uchar(s[k]) : 0; };
    const uchar b0 = at(i);
    if (b0 < 0x80)
        return 1;
    const uchar b1 = at(i + 1), b2 = at(i + 2), b3 = at(i + 3);
    const auto tail = [](uchar c) { return between(c, 0x80, 0xBF); };
    // C0 and C1 are left out because they could only start overlong two-byte forms.
    if (between(b0, 0xC2, 0xDF))
        return tail(b1) ? 2 : 0;
    // After E0 the second byte must be at least A0, otherwise the three-byte form is overlong.
    if (b0 == 0xE0)
        return between(b1, 0xA0, 0xBF) && tail(b2) ? 3 : 0;
    if (between(b0, 0xE1, 0xEC) || between(b0, 0xEE, 0xEF))
        return tail(b1) && tail(b2) ? 3 : 0;
    // ED with a second byte above 9F would encode a UTF-16 surrogate.
    if (b0 == 0xED)
        return between(b1, 0x80, 0x9F) && tail(b2) ? 3 : 0;
    // F0 needs a second byte of 90 or more to avoid overlong forms; F4 below allows at most 8F so
    // the value stays within U+10FFFF.
    if (b0 == 0xF0)
        return between(b1, 0x90, 0xBF) && tail(b2) && tail(b3) ? 4 : 0;
    if (between(b0, 0xF1, 0xF3))
        return tail(b1) && tail(b2) && tail(b3) ? 4 : 0;
    if (b0 == 0xF4)
        return between(b1, 0x80, 0x8F) && tail(b2) && tail(b3) ? 4 : 0;
    // Bytes 80 to C1 and F5 to FF never start a character.
    return 0;
}

// For every byte of `s`: where the character holding it starts and how long
// it is. A byte outside any well-formed character gets length 0.
struct CharSpan {
    qsizetype start = 0;
    int length = 0;
};

std::vector<CharSpan> CharSpans(const QByteArray& s)
{
    // One entry per byte, so callers index spans by byte position.
    std::vector<CharSpan> spans(size_t(s.size()));
    for (qsizetype i = 0; i < s.size();) {
        const int n = utf8SequenceLength(s, i);
        // A bad byte is marked alone and scanning resumes at the next one; e.g. E3 81 41 gives
        // lengths 0, 0, 1, so the valid character after the broken one is still found.
        if (n == 0) {
            spans[size_t(i)] = {i, 0};
            ++i;
            continue;
        }
        for (int k = 0; k < n; ++k)
            spans[size_t(i + k)] = {i, n};
        i += n;
    }
    return spans;
}

QByteArray doubleAmpersandBytes(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.count('&'));
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

QByteArray readProcFile(const char* path)
{
    QByteArray text;
    // Read in chunks until end of file, because files under /proc report no useful size.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried; end of file or any other error stops with
        // whatever was read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    return text;
}

// True at the first name other than . and ..; a directory that cannot be opened counts as empty.
bool rootHasEntry(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

qsizetype lastOf(const QByteArray& name, const char* separators)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        // strchr also matches the terminating zero of separators, so without this test an embedded
        // zero byte would count as a separator.
        if (std::strchr(separators, name[i]) && name[i] != '\0')
            return i;
    }
    return -1;
}

}  // namespace

QString AnsiToWide(const QByteArray& text, quint16 codePage)
{
    // Only the bytes before the first zero are decoded, as with a C string.
    const qsizetype end = text.indexOf('\0');
    const QByteArray bytes = end < 0 ? text : text.left(end);
    if (bytes.isEmpty())
        return {};
    // Any code page other than UTF-8 decodes with the system locale; Stateless means no partial
    // bytes carry over between calls.
    QStringDecoder decoder(codePage == kUtf8CodePage ? QStringDecoder::Utf8
                                                     : QStringDecoder::System,
                           QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

bool DriveReady(const QByteArray& path)
{
    // An embedded zero would silently cut the path short in the C calls below.
    if (path.isEmpty() || path.contains('\0'))
        return false;
    const QByteArray full = FullPath(path);
    if (full.isEmpty())
        return false;

    const QList<detail::MountEntry> mounts =
        detail::ParseMountInfo(readProcFile("/proc/self/mountinfo"));
    // With no matching mount, the root is tested instead.
    detail::MountEntry mount = detail::MountHolding(mounts, full);
    if (mount.mountPoint.isEmpty())
        mount.mountPoint = "/";

    struct statvfs info;
    // A mount that statvfs cannot query counts as not ready.
    if (::statvfs(mount.mountPoint.constData(), &info) != 0)
        return false;
    // Network and disc mounts also need a non-empty root; any other file system is ready once
    // statvfs succeeds.
    if (detail::IsRemoteFsType(mount.fsType) || detail::IsOpticalFsType(mount.fsType))
        return rootHasEntry(mount.mountPoint);
    return true;
}

bool FileReady(const QByteArray& name)
{
    if (name.isEmpty() || name.contains('\0'))
        return false;
    if (!DriveReady(FullPath(name)))
        return false;
    // Only regular files: a FIFO or a device node would block or stream
    // endlessly once the engine opens it.
    struct stat st;
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString DoubleAmpersands(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.count(u'&'));
    for (QChar c : text) {
        out += c;
        if (c == u'&')
            out += u'&';
    }
    return out;
}

namespace {

// The languages a film's tracks most often come in, by their ISO 639-1 and
// ISO 639-2 (bibliographic and terminology) codes.
struct LanguageName {
    std::initializer_list<const char*> codes;
    const char* name;
};
const LanguageName kLanguageNames[] = {
    {{"ja", "jpn"}, "日本語"},           {{"en", "eng"}, "英語"},
    {{"zh", "chi", "zho"}, "中国語"},    {{"ko", "kor"}, "韓国語"},
    {{"fr", "fre", "fra"}, "フランス語"}, {{"de", "ger", "deu"}, "ドイツ語"},
    {{"es", "spa"}, "スペイン語"},        {{"it", "ita"}, "イタリア語"},
    {{"ru", "rus"}, "ロシア語"},          {{"pt", "por"}, "ポルトガル語"},
};

QString languageShown(const QString& tag)
{
    // Matching ignores case, so 'JPN' and 'jpn' give the same name; an unknown tag comes back
    // exactly as passed.
    const QByteArray code = tag.toLower().toLatin1();
    for (const LanguageName& language : kLanguageNames)
        for (const char* c : language.codes)
            if (code == c)
                return QString::fromUtf8(language.name);
    return tag;
}

}  // namespace

QString TrackCaption(int number, const QString& language, const QString& codec, const QString& title)
{
    QStringList parts;
    // Parts keep the order language, title, codec; empty ones are dropped, and the label falls
    // back to a numbered default only when all three are empty.
    for (const QString& part : {languageShown(language.simplified()), title.simplified(), codec.simplified()})
        if (!part.isEmpty())
            parts << DoubleAmpersands(part);
    const QString label = parts.isEmpty() ? QStringLiteral("トラック %1").arg(number) : parts.join(QStringLiteral(" / "));
    // Only numbers 1 to 9 get a '&' before them, making that digit the menu shortcut; track 12
    // gets plain '12 '.
    const bool mnemonic = number >= 1 && number <= 9;
    return (mnemonic ? QStringLiteral("&%1 ") : QStringLiteral("%1 ")).arg(number) + label;
}

QByteArray ShortenCaption(const QByteArray& name)
{
    constexpr qsizetype kLimit = 60;
    // 29 + 2 dots + 29 keeps a cut caption at exactly 60 bytes; a 100-byte name keeps bytes 0–28,
    // then '..', then bytes 71–99.
    constexpr qsizetype kHead = kLimit / 2 - 1;          // 29 bytes kept at the front
    constexpr qsizetype kTail = kLimit - kHead - 2;      // 29 bytes kept at the end

    const std::vector<CharSpan> spans = CharSpans(name);
    const qsizetype length = name.size();
    const bool cut = length > kLimit;
    const qsizetype headEnd = cut ? kHead : length;      // bytes [0, headEnd) from the front
    const qsizetype tailStart = cut ? length - kTail : length;

    QByteArray caption;
    caption.reserve(kLimit);
    for (qsizetype i = 0; i < headEnd; ++i) {
        const CharSpan& span = spans[size_t(i)];
        // Bytes outside any valid character become '?', so malformed input still yields
        // well-formed UTF-8.
        if (span.length == 0)
            caption += '?';
        else if (span.start + span.length > headEnd)     // character runs into the cut
            caption += '.';
        else
            caption += name[i];
    }
    if (cut) {
        caption += "..";
        for (qsizetype i = tailStart; i < length; ++i) {
            const CharSpan& span = spans[size_t(i)];
            if (span.length == 0)
                caption += '?';
            else if (span.start < tailStart)              // character began inside the cut
                caption += '.';
            else
                caption += name[i];
        }
    }
    // '&' is a single byte that never occurs inside a UTF-8 character, so
    // doubling it on the bytes equals doubling it on the UTF-16 text.
    return doubleAmpersandBytes(caption);
}

bool IsUrl(const QByteArray& name)
{
    return names::isUrl(std::string_view(name.constData(), size_t(name.size())));
}

QByteArray FullPath(const QByteArray& name)
{
    return QByteArray::fromStdString(names::fullPath(std::string_view(name.constData(), size_t(name.size()))));
}

QByteArray ExtractFileExt(const QByteArray& name)
{
    // An extension exists only when the last separator found is a dot, so the local name
    // 'dir.d/file' has none.
    const qsizetype i = lastOf(name, IsUrl(name) ? ".\\:" : "./");
    return i >= 0 && name[i] == '.' ? name.mid(i) : QByteArray();
}

bool IsDvdName(const QByteArray& name)
{
    return !IsUrl(name) && ExtractFileExt(name).toUpper() == ".IFO";
}

QByteArray ExtractFileNamePart(const QByteArray& name)
{
    // lastOf returns -1 when no separator is found, so adding 1 keeps the whole name.
    return name.mid(lastOf(name, IsUrl(name) ? "\\:" : "/") + 1);
}

QByteArray TimeText(int seconds)
{
    const int t = seconds < 0 ? 0 : seconds;
    char text[32];
    // Hours are neither padded nor wrapped: 3725 seconds gives 1:02:05, and a negative count shows
    // 0:00:00.
    std::snprintf(text, sizeof text, "%d:%2.2d:%2.2d", t / 3600, (t % 3600) / 60, t % 60);
    return QByteArray(text);
}

namespace detail {

// Mount table fields escape space, tab, newline and backslash as \ooo.
QByteArray UnescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Needs three digits after the backslash; e.g. '\040' becomes a space, while a short or
        // non-octal escape is copied as written.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray octal = field.mid(i + 1, 3);
            bool ok = false;
            const int value = octal.toInt(&ok, 8);
            if (ok && octal.size() == 3 && value < 256) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}


QList<MountEntry> ParseMountInfo(const QByteArray& text)
{
    // Line: id parent major:minor root mount-point options [optional...] - fstype source super-options
    QList<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        // At least six fields must precede the '-' and a file system type must follow it; blank or
        // malformed lines are skipped.
        if (fields.size() < 6 || dash < 6 || dash + 1 >= fields.size())
            continue;
        // Field 4 is the mount point, and only absolute ones are kept.
        const QByteArray mountPoint = UnescapeMountField(fields[4]);
        if (!mountPoint.startsWith('/'))
            continue;
        mounts.append({mountPoint, fields[dash + 1]});
    }
    return mounts;
}

MountEntry MountHolding(const QList<MountEntry>& mounts, const QByteArray& path)
{
    MountEntry best;
    for (const MountEntry& m : mounts) {
        const QByteArray& mp = m.mountPoint;
        // The mount point must equal the path or be a whole leading component: '/mnt/a' holds
        // '/mnt/a/x' but not '/mnt/ab'.
        const bool holds = mp == "/" || path == mp
                           || (path.startsWith(mp) && path.size() > mp.size() && path[mp.size()] == '/');
        // The longest holding mount point wins, and with '>=' a later entry for the same point
        // replaces an earlier one, so the last one listed is kept.
        if (holds && mp.size() >= best.mountPoint.size())
            best = m;
    }
    return best;
}

bool IsRemoteFsType(const QByteArray& fsType)
{
    static const char* const kRemote[] = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "fuse.sshfs", "sshfs", "9p", "afs",
        "ceph", "glusterfs", "fuse.glusterfs", "davfs", "fuse.davfs2", "fuse.rclone",
        "fuse.s3fs", "lustre", "coda", "fuse.ceph"};
    // Types match exactly; 'nfs' matches but 'nfs3' does not.
    for (const char* type : kRemote) {
        if (fsType == type)
            return true;
    }
    return false;
}

bool IsOpticalFsType(const QByteArray& fsType)
{
    return fsType == "iso9660" || fsType == "udf";
}

}  // namespace detail

}  // namespace vindaro::func
