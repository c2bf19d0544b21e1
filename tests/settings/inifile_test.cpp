// The INI reader and writer: form of the file, lookups, hostile input.
#include "settings/inifile.h"
#include "scratch.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace vindaro::settings;
using vindaro::settings::test::readAll;
using vindaro::settings::test::writeAll;

TEST(IniFile, ReadsTrimsAndWritesBackWithoutCommentsOrBlankLines)
{
    IniFile ini;
    // The input mixes CRLF and LF endings, comments starting with ';' and '#', a blank line,
    // padded names and a value padded with a TAB.
    ini.parse("; written by hand\r\n"
              "[SET]\r\n"
              "  LOOP = 1  \r\n"
              "\r\n"
              "# another comment\n"
              "  [ FONT ]  \n"
              "NAME=\tIPAPGothic \n"
              "EMPTY=\n"
              "QUOTED=\"a b\"\n");
    // Blanks and TABs around keys, values and bracketed section names are trimmed on reading.
    EXPECT_EQ(ini.readString("SET", "LOOP"), "1");
    EXPECT_EQ(ini.readString("FONT", "NAME"), "IPAPGothic");
    EXPECT_EQ(ini.readString("FONT", "QUOTED"), "a b");
    // A key with an empty value exists, so readString returns the empty value; the default is used
    // only for a key that is missing.
    EXPECT_TRUE(ini.hasKey("FONT", "EMPTY"));
    EXPECT_EQ(ini.readString("FONT", "EMPTY", "dflt"), "");
    EXPECT_EQ(ini.readString("FONT", "MISSING", "dflt"), "dflt");
    // serialize writes LF endings and only headers and key=value lines with trimmed names; the
    // quotes of QUOTED are written back as they were read.
    EXPECT_EQ(ini.serialize(),
              "[SET]\nLOOP=1\n[FONT]\nNAME=IPAPGothic\nEMPTY=\nQUOTED=\"a b\"\n");
}

// Blanks at the ends of a value survive a save and a load in double quotes;
// one pair of quotes is taken away on reading, as Windows-style readers do.
TEST(IniFile, ValuesWithBlanksAtTheirEndsComeBackWhole)
{
    // Each row pairs a value with its form in the file. In this table quotes are added exactly
    // when the value starts or ends with a blank, or starts and ends with a double quote; "\"half"
    // and the inner quotes are written plain.
    const struct {
        const char* value;
        const char* inFile;
    } table[] = {
        {"/media/clip.mp4 ", "\"/media/clip.mp4 \""},
        {" lead", "\" lead\""},
        {"\tboth\t", "\"\tboth\t\""},
        {" ", "\" \""},
        {"\"quoted\"", "\"\"quoted\"\""},
        {"\" x\"", "\"\" x\"\""},
        {"plain", "plain"},
        {"inner \"quotes\" stay", "inner \"quotes\" stay"},
        {"\"half", "\"half"},
        {"", ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.value);
        IniFile written;
        written.writeString("HIST", "1", row.value);
        // One write to a new section serializes as the header followed by that single line.
        EXPECT_EQ(written.serialize(), QByteArray("[HIST]\n1=") + row.inFile + '\n');
        IniFile read;
        read.parse(written.serialize());
        // Reading removes one pair of quotes, giving back exactly the value that was written.
        EXPECT_EQ(read.readString("HIST", "1"), QByteArray(row.value));
    }
}

// Files from before quoting: blanks around values are still trimmed, and
// lines the player does not read are written back exactly as they were.
TEST(IniFile, FilesWrittenBeforeQuotingLoadAsBefore)
{
    IniFile ini;
    // A trailing blank that is not quoted is trimmed, as before quoting; VOL's quotes are taken
    // off before the integer is parsed, so it reads as 80.
    ini.parse("[HIST]\n1=/media/clip.mp4 \n[REAL]\nEXT= .ram.rm \nVOL=\"80\"\n[OTHER]\nX=\"kept\"\n");
    EXPECT_EQ(ini.readString("HIST", "1"), "/media/clip.mp4");
    EXPECT_EQ(ini.readString("REAL", "EXT"), ".ram.rm");
    EXPECT_EQ(ini.readInteger("REAL", "VOL", 100), 80);
    // Writing one key re-serializes every line from its trimmed text: EXT loses only its
    // surrounding blanks, while VOL and X keep their quotes.
    ini.writeString("HIST", "1", "/media/clip.mp4");
    EXPECT_EQ(ini.serialize(),
              "[HIST]\n1=/media/clip.mp4\n[REAL]\nEXT=.ram.rm\nVOL=\"80\"\n[OTHER]\nX=\"kept\"\n");
}

TEST(IniFile, MatchesNamesWithoutCaseAndKeepsTheirFirstSpelling)
{
    IniFile ini;
    // Lookups ignore case; writing an existing key keeps the file's spelling of the section and
    // key, and a new key keeps the caller's spelling.
    ini.parse("[hist]\nKey=old\n");
    EXPECT_EQ(ini.readString("HIST", "KEY"), "old");
    EXPECT_EQ(ini.readString("Hist", "key"), "old");
    ini.writeString("HIST", "KEY", "new");
    ini.writeString("HIST", "Other", "x");
    EXPECT_EQ(ini.serialize(), "[hist]\nKey=new\nOther=x\n");
    // Only ASCII letters fold: other bytes must match exactly.
    ini.parse("[\xc3\x84]\nk=1\n");
    EXPECT_FALSE(ini.hasSection("\xc3\xa4"));
    EXPECT_TRUE(ini.hasSection("\xc3\x84"));
}

TEST(IniFile, KeepsExistingOrderAndAppendsNewSectionsAndKeys)
{
    IniFile ini;
    // An existing key is changed in place, a new key goes to the end of its section, and a new
    // section goes to the end of the file; keys() also finds its section by name regardless of
    // case.
    ini.parse("[B]\nz=1\ny=2\n[A]\nx=3\n");
    ini.writeString("A", "w", "4");
    ini.writeString("B", "y", "5");
    ini.writeString("C", "v", "6");
    EXPECT_EQ(ini.serialize(), "[B]\nz=1\ny=5\n[A]\nx=3\nw=4\n[C]\nv=6\n");
    EXPECT_EQ(ini.sectionNames(), (QList<QByteArray>{"B", "A", "C"}));
    EXPECT_EQ(ini.keys("b"), (QList<QByteArray>{"z", "y"}));
}

TEST(IniFile, IntegersAndBooleans)
{
    struct Case { QByteArray text; int expected; };
    // No case below parses to this number, so any rejected text shows up as d.
    const int d = -7777;  // the default
    // Accepted: an optional sign, decimal digits, blanks around them and leading zeros. Rejected:
    // empty text, trailing letters, inner blanks, any prefix, fractions, a lone or doubled sign,
    // bytes above 127, and anything outside the range of int. Both ends of that range are
    // accepted.
    const Case cases[] = {
        {"12", 12}, {" 42 ", 42}, {"-5", -5}, {"+3", 3}, {"0", 0}, {"007", 7},
        {"", d}, {"abc", d}, {"12abc", d}, {"1 2", d}, {"0x10", d}, {"$10", d}, {"1.5", d},
        {"-", d}, {"+-1", d}, {"\xff\xfe", d},
        {"2147483647", std::numeric_limits<int>::max()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", d}, {"-2147483649", d}, {"99999999999999999999999999", d},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.parse("[S]\nK=" + c.text + "\n");
        EXPECT_EQ(ini.readInteger("S", "K", d), c.expected) << c.text.constData();
    }
    IniFile ini;
    // The checks below show that any non-zero integer reads as true and zero as false; text that
    // is not an integer, or is empty, falls back to the default just like a missing key.
    ini.parse("[S]\nTWO=2\nZERO=0\nNEG=-1\nWORD=yes\nEMPTY=\n");
    EXPECT_TRUE(ini.readBool("S", "TWO", false));
    EXPECT_FALSE(ini.readBool("S", "ZERO", true));
    EXPECT_TRUE(ini.readBool("S", "NEG", false));
    EXPECT_TRUE(ini.readBool("S", "WORD", true));
    EXPECT_FALSE(ini.readBool("S", "WORD", false));
    EXPECT_TRUE(ini.readBool("S", "EMPTY", true));
    EXPECT_FALSE(ini.readBool("S", "MISSING", false));

    // Booleans are stored as "1" and integers in plain decimal with their sign.
    ini.writeBool("S", "B", true);
    ini.writeInteger("S", "I", -12);
    EXPECT_EQ(ini.readString("S", "B"), "1");
    EXPECT_EQ(ini.readString("S", "I"), "-12");
}

TEST(IniFile, DuplicateKeysAndSectionsFirstWinsAndAreWrittenOnce)
{
    IniFile ini;
    // The first LOOP of the first [SET] wins. The later [set] adds TOPMOST to the same section.
    // Serializing writes one section where it first appeared, with its first spelling and without
    // the dropped duplicate lines.
    ini.parse("[SET]\nLOOP=1\nloop=0\n[KNOB]\nVOL=5\n[set]\nTOPMOST=1\nLOOP=0\n");
    EXPECT_TRUE(ini.readBool("SET", "LOOP", false));
    EXPECT_TRUE(ini.readBool("SET", "TOPMOST", false));
    ini.writeBool("SET", "LOOP", false);
    EXPECT_EQ(ini.serialize(), "[SET]\nLOOP=0\nTOPMOST=1\n[KNOB]\nVOL=5\n");
}

TEST(IniFile, KeepsLinesItDoesNotUnderstand)
{
    IniFile ini;
    // Lines that cannot be read as sections or keys keep their place. "[unclosed section" has no
    // closing bracket and so is no header: K=v still belongs to [S], and N is added after it.
    ini.parse("stray line before any section\n"
              "[S]\n"
              "no equals sign here\n"
              "=value without key\n"
              "[unclosed section\n"
              "K=v\n");
    EXPECT_EQ(ini.readString("S", "K"), "v");
    ini.writeString("S", "N", "1");
    EXPECT_EQ(ini.serialize(),
              "stray line before any section\n[S]\nno equals sign here\n=value without key\n"
              "[unclosed section\nK=v\nN=1\n");
}

TEST(IniFile, ValuesAreBytesAndLineBreaksCannotForgeKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("v.ini");
    // Bytes that are not valid UTF-8 are stored and read back byte for byte.
    const QByteArray invalidUtf8 = "/media/\xff\xfe\x80name\xe3\x81.avi";
    IniFile ini;
    ini.writeString("HIST", "1", invalidUtf8);
    // A value holding line breaks is written as an empty value (see the expected file below), so
    // its text can never become a header or a key line when read again.
    ini.writeString("HIST", "2", "evil\n[SET]\nLOOP=1");
    ASSERT_TRUE(ini.save(path));

    IniFile back;
    EXPECT_EQ(back.load(path), IniFile::LoadState::Loaded);
    EXPECT_EQ(back.readString("HIST", "1"), invalidUtf8);
    EXPECT_EQ(back.readString("HIST", "2", "x"), "");
    EXPECT_FALSE(back.hasSection("SET"));
    EXPECT_EQ(readAll(path), "[HIST]\n1=" + invalidUtf8 + "\n2=\n");
}

// Whatever CRs a file holds, the first save settles it: later load-save
// rounds give the same bytes.
TEST(IniFile, BareCarriageReturnsSettleAfterTheFirstSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cr.ini");
    // Bare CRs sit at line ends, inside a value, at the start and at the very end of the file.
    const QByteArray files[] = {
        "[SET]\r\rLOOP=1\r\r\r\n",
        "[SET]\nLOOP=1\r\r\nNAME=a\rb\r\n\r",
        "\r\r[HIST]\r1=x\r\r\r\r2=y\r",
        "[S]\nK=v\r",
    };
    // Each file is loaded and saved three times: no CR may survive the first save, and the second
    // and third rounds must give the same bytes as the round before.
    for (const QByteArray& original : files) {
        writeAll(path, original);
        QByteArray previous;
        for (int round = 0; round < 3; ++round) {
            IniFile ini;
            ASSERT_EQ(ini.load(path), IniFile::LoadState::Loaded);
            ASSERT_TRUE(ini.save(path));
            const QByteArray now = readAll(path);
            EXPECT_FALSE(now.contains('\r')) << now.toStdString();
            if (round > 0)
                EXPECT_EQ(now, previous) << "round " << round << " of " << original.toStdString();
            previous = now;
        }
    }
    IniFile ini;
    // A bare CR ends a line when parsing: otherwise LOOP's value would include "\rTOPMOST=1" and
    // would not read as an integer.
    ini.parse("[SET]\rLOOP=1\rTOPMOST=1\r\n");
    EXPECT_EQ(ini.readInteger("SET", "LOOP", 0), 1);
    EXPECT_EQ(ini.readInteger("SET", "TOPMOST", 0), 1);
}

TEST(IniFile, MissingHugeAndUnreadableFiles)
{
    QTemporaryDir dir;
    IniFile ini;
    // A missing file loads as Empty and may be overwritten, since no existing content can be lost.
    EXPECT_EQ(ini.load(dir.filePath("missing.ini")), IniFile::LoadState::Empty);
    EXPECT_TRUE(ini.safeToOverwrite());

    // A 10 MB line loads whole.
    const QString longLine = dir.filePath("long.ini");
    // A 10 MiB value in a single line loads whole, so line length is not capped.
    const QByteArray big(10 * 1024 * 1024, 'x');
    writeAll(longLine, "[HIST]\n1=" + big + "\n[SET]\nLOOP=1\n");
    EXPECT_EQ(ini.load(longLine), IniFile::LoadState::Loaded);
    EXPECT_EQ(ini.readString("HIST", "1").size(), big.size());
    EXPECT_TRUE(ini.readBool("SET", "LOOP", false));

    // Larger than any settings file: not read, and not to be overwritten.
    const QString huge = dir.filePath("huge.ini");
    writeAll(huge, "[SET]\nLOOP=1\n");
    // resize makes the file one byte larger than the limit. The previous load of long.ini had a
    // SET section, so its absence shows the refused load also discards the earlier content.
    // safeToOverwrite turning false keeps a later save from replacing a file that was never read.
    ASSERT_TRUE(QFile::resize(huge, IniFile::MaxFileSize + 1));
    EXPECT_EQ(ini.load(huge), IniFile::LoadState::TooLarge);
    EXPECT_FALSE(ini.hasSection("SET"));
    EXPECT_FALSE(ini.safeToOverwrite());

    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    // A folder at the file's path loads as Unreadable and must not be overwritten either.
    EXPECT_EQ(ini.load(dir.filePath("folder.ini")), IniFile::LoadState::Unreadable);
    EXPECT_FALSE(ini.safeToOverwrite());
}

TEST(IniFile, NulBytesAndManyKeysLoad)
{
    QByteArray text = "[S]\n";
    // 200000 lines cycle through 1000 key names, each used 200 times; the first k999 is written
    // when i is 999.
    for (int i = 0; i < 200000; ++i)
        text += "k" + QByteArray::number(i % 1000) + "=" + QByteArray::number(i) + "\n";
    // The explicit length of 14 keeps the NUL bytes, which a C string literal would otherwise cut
    // off at the first NUL. They form a key of three NULs with a NUL value, still inside [S].
    text += QByteArray("\0\0\0=\0\n[T]\nK=1\n", 14);
    IniFile ini;
    ini.parse(text);
    EXPECT_EQ(ini.readInteger("S", "k999", 0), 999);  // the first of many duplicates
    // 1000 distinct names plus the NUL key give 1001: duplicates are counted once.
    EXPECT_EQ(ini.keys("S").size(), 1001);
    EXPECT_EQ(ini.readInteger("T", "K", 0), 1);
}
