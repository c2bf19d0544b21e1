// Path and text helpers: captions, readiness of names and filesystems, the
// pieces of a name, and the time text.
#include "func/func.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vindaro::func;

namespace {

// Decodes in one stateless call and reports whether any sequence was invalid. A sequence cut short
// at the end of the bytes counts as an error too, so a caption that ends in half a character fails
// the check.
bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

// Runs the test body with the current directory set to `dir`, and restores it.
class ScopedCwd {
public:
    // Records the current directory through FullPath(".") before changing it. A failed chdir is
    // reported but does not stop the test. The destructor changes back and ignores the result, so
    // later tests run in the directory they started in.
    explicit ScopedCwd(const QByteArray& dir) : saved_(FullPath(".")) { EXPECT_EQ(::chdir(dir.constData()), 0); }
    ~ScopedCwd() { (void)::chdir(saved_.constData()); }

private:
    QByteArray saved_;
};

void WriteFile(const QByteArray& path)
{
    // Creates or truncates the file with mode 0644 and writes one byte, leaving a regular,
    // non-empty file under the exact bytes of `path`. An ASSERT here only returns from this
    // helper; the calling test keeps running.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}

QByteArray Repeat(char c, int n) { return QByteArray(n, c); }

// Multi-byte characters of each length.
const QByteArray k2 = "\xC3\xA9";           // é
const QByteArray k3 = "\xE6\x97\xA5";       // 日
const QByteArray k4 = "\xF0\x9F\x8E\xAC";   // 🎬

}  // namespace

// ---------------------------------------------------------------- AnsiToWide

TEST(AnsiToWide, ConvertsUpToTheFirstNul)
{
    // Empty input gives empty text. The second argument is given as 0 and as 65001, and both cases
    // expect the text a UTF-8 decode of the bytes gives.
    EXPECT_TRUE(AnsiToWide("").isEmpty());
    const QString abc = AnsiToWide("abc", 0);
    EXPECT_EQ(abc.size(), 3);
    EXPECT_EQ(abc, QStringLiteral("abc"));
    // The length-5 constructor keeps the NUL inside the array; the conversion stops there, so "cd"
    // is lost.
    EXPECT_EQ(AnsiToWide(QByteArray("ab\0cd", 5)), QStringLiteral("ab"));
    EXPECT_EQ(AnsiToWide("\xE6\x97\xA5\xE6\x9C\xAC.avi"), QString::fromUtf8("日本.avi"));
    EXPECT_EQ(AnsiToWide("\xE6\x97\xA5", 65001), QString::fromUtf8("日"));
}

TEST(AnsiToWide, InvalidBytesBecomeReplacementCharacters)
{
    // A lone 0xFF, a 0xFE and a three-byte sequence cut after two bytes. The test requires only
    // that replacement characters appear and that 'a' and 'b' survive; it does not fix how many
    // replacements there are.
    const QString text = AnsiToWide("a\xFF\xFE" "b\xE6\x97");
    EXPECT_TRUE(text.startsWith(u'a'));
    EXPECT_TRUE(text.contains(QChar(0xFFFD)));
    EXPECT_TRUE(text.contains(u'b'));
}

// ------------------------------------------------------------ DoubleAmpersands

TEST(DoubleAmpersands, WritesEveryAmpersandTwice)
{
    // Every '&' is doubled, including ones already doubled, so "&&" becomes "&&&&". A null string
    // stays empty.
    EXPECT_EQ(DoubleAmpersands(QStringLiteral("A&B&&C")), QStringLiteral("A&&B&&&&C"));
    EXPECT_EQ(DoubleAmpersands(QString()), QString());
    EXPECT_EQ(DoubleAmpersands(QStringLiteral("&")), QStringLiteral("&&"));
    EXPECT_EQ(DoubleAmpersands(QString::fromUtf8("日&本")), QString::fromUtf8("日&&本"));
}

// The caption is built from these parts. It starts with "&N" for N from 1 to 9 and a bare number
// from 10. Then come the language, title and codec joined by " / ", skipping empty parts. Known
// language codes, in any case, become Japanese names, and unknown ones stay as given. The title
// and language are trimmed of whitespace. Their '&' is doubled, and so is the codec's. With
// nothing given, the caption is "トラック N".
TEST(TrackCaption, NumberThenLanguageTitleAndCodecAsTheTagsGiveThem)
{
    const struct {
        int number;
        const char* language;
        const char* codec;
        const char* caption;
        const char* title = "";
    } cases[] = {
        {1, "jpn", "MPEG-4 AAC", "&1 日本語 / 本編 / MPEG-4 AAC", "本編"},
        {2, "jpn", "MPEG-4 AAC", "&2 日本語 / 監督のコメンタリー / MPEG-4 AAC", " 監督のコメンタリー\n"},
        {3, "", "", "&3 Signs && Songs", "Signs & Songs"},
        {1, "jpn", "MPEG-4 AAC", "&1 日本語 / MPEG-4 AAC"},
        {2, "", "SubRip (SRT)", "&2 SubRip (SRT)"},
        {3, "EN", "", "&3 英語"},
        {6, "fra", "Opus", "&6 フランス語 / Opus"},
        {7, "tlh", "", "&7 tlh"},   // an uncommon code shows as the tags give it
        {4, "", "", "&4 トラック 4"},
        {10, "ger", "Vorbis", "10 ドイツ語 / Vorbis"},   // no mnemonic past 9
        {5, " R&B \n", "A&B", "&5 R&&B / A&&B"},  // tags cannot take mnemonics
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackCaption(c.number, QString::fromUtf8(c.language), QString::fromUtf8(c.codec),
                               QString::fromUtf8(c.title)),
                  QString::fromUtf8(c.caption))
            << c.number;
}

// -------------------------------------------------------------- ShortenCaption

TEST(ShortenCaption, LeavesSixtyBytesAlone)
{
    // A name of exactly 60 bytes comes back whole. Below the limit, the only change is doubling
    // '&'.
    const QByteArray sixty = Repeat('a', 60);
    EXPECT_EQ(ShortenCaption(sixty), sixty);
    EXPECT_EQ(ShortenCaption("short & sweet"), "short && sweet");
    EXPECT_EQ(ShortenCaption(""), "");
}

TEST(ShortenCaption, SixtyOneBytesKeepHeadAndTail)
{
    // Bytes 40 to 100 are 61 printable characters that skip '&' (38), so no doubling alters the
    // size. The result is 29 head bytes, "..", then 29 tail bytes, which is 60; bytes 30 to 32 are
    // dropped.
    QByteArray name;
    for (int i = 0; i < 61; ++i)
        name += char(40 + i);                         // 61 distinct printable bytes, no '&'
    const QByteArray caption = ShortenCaption(name);
    ASSERT_EQ(caption.size(), 60);
    EXPECT_EQ(caption.left(29), name.left(29));       // bytes 1-29
    EXPECT_EQ(caption.mid(29, 2), "..");
    EXPECT_EQ(caption.mid(31), name.mid(32));         // bytes 33-61
}

TEST(ShortenCaption, AmpersandsAreDoubledAfterShortening)
{
    // 1 + 40 + 1 + 40 + 2 = 84 bytes. The head keeps "&" and 28 'a'; the tail keeps 27 'b' and
    // "&&". The middle '&' at byte 42 is cut. Doubling comes last, so the three kept ampersands
    // add 3 bytes to the 60.
    const QByteArray name = "&" + Repeat('a', 40) + "&" + Repeat('b', 40) + "&&";
    const QByteArray caption = ShortenCaption(name);
    // Head holds one '&', the tail the two final ones; the middle one was cut.
    EXPECT_EQ(caption.size(), 60 + 3);
    EXPECT_TRUE(caption.startsWith("&&aaa"));
    EXPECT_TRUE(caption.endsWith("b&&&&"));
}

// A multi-byte character placed so that it crosses one of the cut edges.
struct EdgeCase {
    const char* label;
    QByteArray name;
    QByteArray expected;
};

// Lets gtest name a failing case by its label instead of dumping the raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.label; }

class ShortenCaptionEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ShortenCaptionEdges, ReplacesPartialCharactersWithDots)
{
    const EdgeCase& c = GetParam();
    const QByteArray caption = ShortenCaption(c.name);
    EXPECT_EQ(caption, c.expected) << c.label;
    EXPECT_EQ(caption.size(), 60) << c.label;
    EXPECT_TRUE(IsValidUtf8(caption)) << c.label;
}

// Head cases: `before` ASCII bytes, then the character, then filler to 70 bytes.
EdgeCase Head(const char* label, int before, const QByteArray& ch, int dots)
{
    // The head is always the first 29 bytes, and the character starts at byte before+1. `kept` is
    // how many of its bytes fall inside the head. If all of them fit, the character stays and 't'
    // fills the rest. Otherwise each kept byte becomes one dot. Example: before 28 with k4 gives
    // kept 1, so the expected text is 28 'h', ".", "..", then 29 't', which is 60 bytes.
    QByteArray name = Repeat('h', before) + ch;
    name += Repeat('t', 70 - name.size());
    const int kept = 29 - before;                     // bytes of the character inside the head
    QByteArray head = Repeat('h', before);
    head += kept >= ch.size() ? ch + Repeat('t', kept - ch.size()) : Repeat('.', dots);
    return {label, name, head + ".." + Repeat('t', 29)};
}

// Tail cases: the character ends `after` bytes into the tail (the tail is the
// last 29 bytes), on a 70-byte name.
EdgeCase Tail(const char* label, const QByteArray& ch, int after, int dots)
{
    // The three parts add up to 70 bytes, and the character's last `after` bytes land in the final
    // 29. Example: k3 with after 1 gives 39 'h', the character, then 28 't'. The expected tail is
    // "." and 28 't', after 29 'h' and "..". The first 29 bytes are always 'h', because at least
    // 38 come before the character.
    QByteArray name = Repeat('h', 70 - 29 - (ch.size() - after)) + ch + Repeat('t', 29 - after);
    const QByteArray kept = after == ch.size() ? ch : Repeat('.', dots);
    const QByteArray tail = kept + Repeat('t', 29 - after);
    return {label, name, Repeat('h', 29) + ".." + tail};
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ShortenCaptionEdges,
    ::testing::Values(
        Head("2-byte char on bytes 29-30: dots at 29-31", 28, k2, 1),
        Head("2-byte char ending at byte 29: kept", 27, k2, 0),
        Head("3-byte char on bytes 28-30", 27, k3, 2),
        Head("3-byte char on bytes 29-31", 28, k3, 1),
        Head("3-byte char ending at byte 29: kept", 26, k3, 0),
        Head("4-byte char on bytes 27-30", 26, k4, 3),
        Head("4-byte char on bytes 28-31", 27, k4, 2),
        Head("4-byte char on bytes 29-32", 28, k4, 1),
        Head("4-byte char ending at byte 29: kept", 25, k4, 0),
        Tail("2-byte char with its last byte first in the tail", k2, 1, 1),
        Tail("2-byte char starting the tail: kept", k2, 2, 0),
        Tail("3-byte char, one byte in the tail", k3, 1, 1),
        Tail("3-byte char, two bytes in the tail", k3, 2, 2),
        Tail("3-byte char starting the tail: kept", k3, 3, 0),
        Tail("4-byte char, one byte in the tail", k4, 1, 1),
        Tail("4-byte char, two bytes in the tail", k4, 2, 2),
        Tail("4-byte char, three bytes in the tail", k4, 3, 3),
        Tail("4-byte char starting the tail: kept", k4, 4, 0)),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::to_string(info.index); });

// Grows names one piece at a time up to 140 bytes, in five orders, and shortens each one. Each '&'
// is doubled in the caption, so half the '&' count is subtracted to get the length before
// doubling. That length must equal the name's length, capped at 60, and the caption must stay
// valid UTF-8.
TEST(ShortenCaption, NeverBreaksACharacterForAnyMixAndLength)
{
    const QList<QByteArray> chars = {"a", k2, k3, k4, "&"};
    for (int seed = 0; seed < 5; ++seed) {
        QByteArray name;
        for (int i = 0; name.size() < 140; ++i) {
            // For example, seed 0 with i from 0 to 3 picks indexes 0, 1, 2 and 4: "a", é, 日, "&".
            name += chars[(i * (seed + 1) + i / 3) % chars.size()];
            const QByteArray caption = ShortenCaption(name);
            ASSERT_TRUE(IsValidUtf8(caption)) << name.toHex().constData();
            const qsizetype amps = caption.count('&');
            ASSERT_EQ(caption.size() - amps / 2, qMin<qsizetype>(name.size(), 60))
                << name.toHex().constData();
        }
    }
}

TEST(ShortenCaption, InvalidBytesShowAsQuestionMarks)
{
    EXPECT_EQ(ShortenCaption("a\xFF" "b\xE6\x97"), "a?b??");
    const QByteArray name = "\x80" + Repeat('x', 70) + "\xC3";
    const QByteArray caption = ShortenCaption(name);
    EXPECT_EQ(caption.size(), 60);
    EXPECT_TRUE(caption.startsWith("?x"));
    EXPECT_TRUE(caption.endsWith("x?"));
}

// ------------------------------------------------------------------ FileReady

TEST(FileReady, EmptyFolderAndMissingNamesAreNotReady)
{
    // An empty name, a directory and a missing file are not ready. The 16-byte array holds a path,
    // a NUL and more bytes, and it must not be judged as the part before the NUL.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    EXPECT_FALSE(FileReady(""));
    EXPECT_FALSE(FileReady(root));
    EXPECT_FALSE(FileReady(root + "/missing.avi"));
    EXPECT_FALSE(FileReady(QByteArray("/etc/passwd\0junk", 16)));   // a NUL ends no file name
}

TEST(FileReady, ExistingFilesAreReadyWhateverTheirBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    // The names hold a space, a newline, Latin-1 bytes that are not valid UTF-8, UTF-8, a leading
    // space, a trailing dot and a leading dash. They are created through raw open() so the bytes
    // reach the filesystem unchanged, and each must be ready both by absolute and by relative
    // name.
    const QList<QByteArray> names = {"clip.avi", "with space.avi", "line\nbreak.avi",
                                     "latin1-\xE9t\xE9.avi", "\xE6\x97\xA5\xE6\x9C\xAC.mp4",
                                     " leading", "trailing.", "-dash"};
    for (const QByteArray& n : names)
        WriteFile(root + "/" + n);
    for (const QByteArray& n : names)
        EXPECT_TRUE(FileReady(root + "/" + n)) << n.toHex().constData();

    // A relative name is judged in the current directory, as given.
    ScopedCwd cwd(root);
    for (const QByteArray& n : names)
        EXPECT_TRUE(FileReady(n)) << n.toHex().constData();
    EXPECT_TRUE(FileReady("./clip.avi"));
    EXPECT_FALSE(FileReady("missing.avi"));
    // "." names the current directory, which is not a regular file.
    EXPECT_FALSE(FileReady("."));
}

// A symlink to a regular file counts. A dangling link, a FIFO and a character device such as
// /dev/null do not.
TEST(FileReady, OnlyRegularFilesCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    WriteFile(root + "/target.avi");
    ASSERT_EQ(::symlink((root + "/target.avi").constData(), (root + "/link.avi").constData()), 0);
    ASSERT_EQ(::symlink((root + "/gone.avi").constData(), (root + "/dangling.avi").constData()), 0);
    ASSERT_EQ(::mkfifo((root + "/pipe.avi").constData(), 0600), 0);
    EXPECT_TRUE(FileReady(root + "/link.avi"));
    EXPECT_FALSE(FileReady(root + "/dangling.avi"));
    // The engine would block opening a FIFO with no writer.
    EXPECT_FALSE(FileReady(root + "/pipe.avi"));
    EXPECT_FALSE(FileReady("/dev/null"));
}

// ----------------------------------------------------------------- DriveReady

TEST(DriveReady, LocalFilesystemsAreReady)
{
    // A path that does not exist is judged by the filesystem that would hold it, here the one
    // mounted at "/"; only an empty path is refused.
    EXPECT_TRUE(DriveReady("/"));
    EXPECT_TRUE(DriveReady("/no/such/folder/at/all"));   // the filesystem of "/" answers
    EXPECT_FALSE(DriveReady(""));
}

TEST(DriveReady, TmpfsIsReady)
{
    // Reads this process's mount table and takes the last writable tmpfs mount point; the test is
    // skipped when there is none. Both the mount point and a file under it that does not exist
    // must count as ready.
    QFile info("/proc/self/mountinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    QByteArray tmpfsMount;
    for (const detail::MountEntry& m : detail::ParseMountInfo(info.readAll())) {
        if (m.fsType == "tmpfs" && QFileInfo(QFile::decodeName(m.mountPoint)).isWritable())
            tmpfsMount = m.mountPoint;
    }
    if (tmpfsMount.isEmpty())
        GTEST_SKIP() << "no writable tmpfs mounted here";
    EXPECT_TRUE(DriveReady(tmpfsMount + "/vindaro-test-file"));
    EXPECT_TRUE(DriveReady(tmpfsMount));
}

// Remote and optical filesystems cannot be mounted in the test environment,
// so the lookup of the filesystem type is checked on a mountinfo text.
TEST(DriveReady, FindsTheFilesystemHoldingAPath)
{
    // Eight lines with two /dev/shm mounts, one stacked on the other. One mount point has a \040
    // escape, and one line has optional fields before " - ". The last two are a garbage line and a
    // relative mount point; both are dropped, leaving 6 entries.
    const QByteArray text =
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "25 27 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
        "30 25 0:27 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
        "40 27 0:40 /export /mnt/my\\040disk rw shared:5 master:2 - nfs4 host:/export rw\n"
        "41 27 7:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
        "42 27 0:41 / /media/cd rw - udf /dev/sr1 rw\n"
        "garbage line\n"
        "43 27 0:42 / relative - tmpfs x rw\n";
    const QList<detail::MountEntry> mounts = detail::ParseMountInfo(text);
    ASSERT_EQ(mounts.size(), 6);
    EXPECT_EQ(mounts[3].mountPoint, "/mnt/my disk");

    struct Case {
        QByteArray path, mountPoint, type;
    };
    // The holding mount is matched by whole path components: "/dev/shmem" falls under "/", not
    // "/dev/shm", and "/mnt/my diskette" under "/", not "/mnt/my disk". The path is compared with
    // the decoded mount point.
    const Case cases[] = {
        {"/", "/", "ext4"},
        {"/home/user/a.avi", "/", "ext4"},
        {"/dev/shm/x", "/dev/shm", "tmpfs"},
        {"/dev/shmem", "/", "ext4"},
        {"/mnt/my disk", "/mnt/my disk", "nfs4"},
        {"/mnt/my disk/film.mkv", "/mnt/my disk", "nfs4"},
        {"/mnt/my diskette", "/", "ext4"},
        {"/media/cdrom/VIDEO_TS/VIDEO_TS.IFO", "/media/cdrom", "iso9660"},
        {"/media/cd/a", "/media/cd", "udf"},
    };
    for (const Case& c : cases) {
        const detail::MountEntry m = detail::MountHolding(mounts, c.path);
        EXPECT_EQ(m.mountPoint, c.mountPoint) << c.path.constData();
        EXPECT_EQ(m.fsType, c.type) << c.path.constData();
    }
    EXPECT_TRUE(detail::IsRemoteFsType("nfs4"));
    EXPECT_TRUE(detail::IsRemoteFsType("fuse.sshfs"));
    EXPECT_TRUE(detail::IsRemoteFsType("cifs"));
    EXPECT_FALSE(detail::IsRemoteFsType("ext4"));
    EXPECT_FALSE(detail::IsRemoteFsType("tmpfs"));
    EXPECT_TRUE(detail::IsOpticalFsType("iso9660"));
    EXPECT_TRUE(detail::IsOpticalFsType("udf"));
    EXPECT_FALSE(detail::IsOpticalFsType("vfat"));
}

// ------------------------------------------------------------ pieces of names

TEST(IsUrl, NeedsASchemeAndSlashes)
{
    // A scheme must start with a letter and may go on with letters, digits, '+', '.' or '-',
    // followed by "://". A leading digit, a space, an empty scheme, a single slash or a scheme in
    // the middle of a path all fail.
    const std::pair<QByteArray, bool> cases[] = {
        {"http://host/a.rm", true}, {"rtsp://host:554/x", true}, {"mms://h/a", true},
        {"file:///tmp/a.avi", true}, {"svn+ssh://h", true}, {"a.b-c://x", true},
        {"/tmp/http://x", false}, {"1http://x", false}, {"ht tp://x", false},
        {"://x", false}, {"http:/x", false}, {"clip.avi", false}, {"", false},
    };
    for (const auto& [name, url] : cases)
        EXPECT_EQ(IsUrl(name), url) << name.constData();
}

TEST(ExtractFileExt, LocalNamesAndUrls)
{
    // In a local name the extension runs from the last '.' to the end, and a '/' after that dot
    // gives "". In a URL a '/' does not stop it, so a query string stays part of the extension. A
    // ':' or '\' after the last dot gives "".
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"/home/u/clip.avi", ".avi"},
        {"clip.tar.gz", ".gz"},
        {"/home/u.v/clip", ""},
        {"/home/u/clip", ""},
        {"/home/u/.hidden", ".hidden"},
        {"/media/dvd/VIDEO_TS/VIDEO_TS.IFO", ".IFO"},
        {"/home/u/a:b.avi", ".avi"},        // ':' is an ordinary byte in a local name
        {"/home/u/clip.", "."},
        {"", ""},
        {"http://host/dir/clip.rm", ".rm"},
        {"http://host/clip.rm?start=10", ".rm?start=10"},
        {"http://www.example.com/video", ".com/video"},   // '/' does not end the search
        {"rtsp://host:554/live.rm", ".rm"},
        {"http://host:8080/stream", ""},   // a ':' follows the last '.'
        {"http://host/a.b\\c", ""},
    };
    for (const auto& [name, ext] : cases)
        EXPECT_EQ(ExtractFileExt(name), ext) << name.constData();
}

TEST(ExtractFileNamePart, LocalNamesAndUrls)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"/home/u/clip.avi", "clip.avi"},
        {"clip.avi", "clip.avi"},
        {"/home/u/", ""},
        {"/home/u/a:b.avi", "a:b.avi"},
        {"/home/u/\xE6\x97\xA5.avi", "\xE6\x97\xA5.avi"},
        {"http://host/dir/clip.rm", "//host/dir/clip.rm"},   // everything after the scheme's colon
        {"rtsp://host:554/live.rm", "554/live.rm"},
        {"", ""},
    };
    for (const auto& [name, part] : cases)
        EXPECT_EQ(ExtractFileNamePart(name), part) << name.constData();
}

TEST(FullPath, ExpandsAgainstTheCurrentDirectoryByText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The canonical path is used because the process reports its current directory with links
    // resolved. Expected texts built from a non-canonical temp path would differ where that path
    // passes through a symlink.
    const QByteArray root = QFile::encodeName(QDir(dir.path()).canonicalPath());
    ScopedCwd cwd(root);
    // Relative names are joined to the current directory. ".", "..", repeated '/' and a trailing
    // '/' are removed, and ".." at the root stays at "/". Bytes that are not valid UTF-8 pass
    // through, and empty input stays empty.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"a.avi", root + "/a.avi"},
        {"./sub/../b.avi", root + "/b.avi"},
        {"sub/", root + "/sub"},
        {"sub//c.avi", root + "/sub/c.avi"},
        {"\xFF\xFE.avi", root + "/\xFF\xFE.avi"},
        {"/x//y/./z/..", "/x/y"},
        {"/..", "/"},
        {"/../../a", "/a"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& [name, full] : cases)
        EXPECT_EQ(FullPath(name), full) << name.constData();
}

TEST(FullPath, DoesNotFollowSymbolicLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    ASSERT_EQ(::mkdir((root + "/real").constData(), 0755), 0);
    ASSERT_EQ(::symlink((root + "/real").constData(), (root + "/link").constData()), 0);
    // "link/.." is dropped by text, without reading the link, which gives root + "/x".
    EXPECT_EQ(FullPath(root + "/link/../x"), root + "/x");
}

TEST(TimeText, HoursMinutesSeconds)
{
    // Hours have no padding and can pass 99, while minutes and seconds take two digits; 45296 is
    // 12·3600 + 34·60 + 56. A negative count shows as "0:00:00".
    const std::pair<int, QByteArray> cases[] = {
        {0, "0:00:00"}, {307, "0:05:07"}, {3600, "1:00:00"}, {45296, "12:34:56"},
        {360000, "100:00:00"}, {-5, "0:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TimeText(seconds), text) << seconds;
}
