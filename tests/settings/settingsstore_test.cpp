// The settings values, where the file lives, the gates that stop a save,
// atomic replacement and the window fit.
#include "func/func.h"
#include "scratch.h"
#include "settings/settingslocation.h"
#include "settings/settingsstore.h"
#include "settings/settingsvalues.h"
#include "smalltmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace vindaro::settings;
using vindaro::settings::test::readAll;
using vindaro::settings::test::writeAll;

namespace {

// A non-default value in every field.
SettingsValues sampleValues()
{
    SettingsValues v;
    v.history = {"/m/a.avi", "/m/b.mpg"};
    v.loop = true;
    v.topMost = true;
    v.control = false;
    v.snap = true;
    v.highPriority = true;
    v.volume = 42;
    v.fontName = QStringLiteral("ＭＳ Ｐゴシック");
    v.fontSize = 12;
    v.fontBold = true;
    v.fontItalic = true;
    v.top = -20;
    v.left = 33;
    v.width = 400;
    v.height = 300;
    v.realVolume = 55;
    v.realExtensions = ".rm.";
    return v;
}

// A store for a file in the scratch folder that is not gated by the disk.
SettingsStore storeAt(const QString& path, bool besideExecutable = false)
{
    return SettingsStore({path, besideExecutable});
}

}  // namespace

TEST(SettingsValues, NewFileHasSectionsAndKeysInTheirOrder)
{
    IniFile ini;
    writeSettings(ini, sampleValues());
    EXPECT_EQ(ini.sectionNames(), (QList<QByteArray>{"HIST", "SET", "KNOB", "FONT", "RECT", "REAL"}));
    EXPECT_EQ(ini.keys("SET"), (QList<QByteArray>{"LOOP", "TOPMOST", "CONTROL", "SNAP", "HIGHP"}));
    EXPECT_EQ(ini.keys("FONT"), (QList<QByteArray>{"NAME", "SIZE", "BOLD", "ITALIC"}));
    EXPECT_EQ(ini.keys("RECT"), (QList<QByteArray>{"TOP", "LEFT", "RIGHT", "BOTTOM"}));
    EXPECT_EQ(ini.keys("REAL"), (QList<QByteArray>{"VOL", "EXT"}));
    EXPECT_EQ(ini.serialize(),
              "[HIST]\n1=/m/a.avi\n2=/m/b.mpg\n3=\n4=\n5=\n6=\n7=\n8=\n9=\n10=\n"
              "[SET]\nLOOP=1\nTOPMOST=1\nCONTROL=0\nSNAP=1\nHIGHP=1\n"
              "[KNOB]\nVOL=42\n"
              "[FONT]\nNAME=ＭＳ Ｐゴシック\nSIZE=12\nBOLD=1\nITALIC=1\n"
              "[RECT]\nTOP=-20\nLEFT=33\nRIGHT=400\nBOTTOM=300\n"
              "[REAL]\nVOL=55\nEXT=.rm.\n");
}

TEST(SettingsValues, MissingFileGivesTheCallersDefaults)
{
    SettingsValues defaults;
    defaults.volume = 77;          // the knob's current position
    defaults.fontName = "Sans";    // the window's current font
    defaults.left = 120;
    EXPECT_EQ(readSettings(IniFile(), defaults), defaults);

    // The designed first start.
    const SettingsValues first = readSettings(IniFile(), SettingsValues());
    EXPECT_TRUE(first.history.isEmpty());
    EXPECT_FALSE(first.loop);
    EXPECT_FALSE(first.topMost);
    EXPECT_TRUE(first.control);
    EXPECT_FALSE(first.snap);
    EXPECT_FALSE(first.highPriority);
    EXPECT_EQ(first.volume, 100);
    EXPECT_EQ(first.realVolume, 100);
    EXPECT_EQ(first.realExtensions, ".ram.ra.rm.swf.smi.smil.");
    EXPECT_EQ(first.width, 588);
    EXPECT_EQ(first.height, 491);
}

TEST(SettingsValues, HistoryClosesUpOverEmptyKeys)
{
    IniFile ini;
    ini.parse("[HIST]\n1=a\n2=\n3=b\n11=beyond\n");
    SettingsValues v = readSettings(ini, SettingsValues());
    EXPECT_EQ(v.history, (QList<QByteArray>{"a", "b"}));
    writeSettings(ini, v);
    EXPECT_EQ(ini.readString("HIST", "1"), "a");
    EXPECT_EQ(ini.readString("HIST", "2"), "b");
    for (int k = 3; k <= 10; ++k) {
        EXPECT_TRUE(ini.hasKey("HIST", QByteArray::number(k)));
        EXPECT_EQ(ini.readString("HIST", QByteArray::number(k)), "");
    }
    EXPECT_EQ(ini.readString("HIST", "11"), "beyond");  // not ours, kept
}

TEST(SettingsValues, UnusableValuesFallBackToDefaults)
{
    IniFile ini;
    ini.parse("[SET]\nLOOP=maybe\nCONTROL=0\n"
              "[KNOB]\nVOL=-20\n"
              "[FONT]\nNAME=\nSIZE=-3\nBOLD=99999999999\n"
              "[RECT]\nTOP=-2147483648\nLEFT=-300\nRIGHT=0\nBOTTOM=1000001\n"
              "[REAL]\nVOL=abc\nEXT=\n");
    const SettingsValues defaults = sampleValues();
    const SettingsValues v = readSettings(ini, defaults);
    EXPECT_EQ(v.loop, defaults.loop);
    EXPECT_FALSE(v.control);
    EXPECT_EQ(v.volume, -20);  // handed to the knob as read; the knob clamps
    EXPECT_EQ(v.fontName, defaults.fontName);
    EXPECT_EQ(v.fontSize, defaults.fontSize);
    EXPECT_EQ(v.fontBold, defaults.fontBold);
    EXPECT_EQ(v.top, defaults.top);
    EXPECT_EQ(v.left, -300);
    EXPECT_EQ(v.width, defaults.width);
    EXPECT_EQ(v.height, defaults.height);
    EXPECT_EQ(v.realVolume, defaults.realVolume);
    EXPECT_EQ(v.realExtensions, QByteArray());   // emptied by the user: no name plays as RealMedia
}

TEST(SettingsValues, FitToWorkArea)
{
    struct Case { QRect window; QSize area; QRect expected; };
    const Case cases[] = {
        {{1500, 10, 600, 400}, {1280, 1024}, {680, 10, 600, 400}},
        {{200, 10, 1400, 400}, {1280, 1024}, {0, 10, 1280, 400}},
        {{-300, 10, 600, 400}, {1280, 1024}, {-300, 10, 600, 400}},
        {{10, 900, 400, 300}, {1280, 1024}, {10, 724, 400, 300}},
        {{10, 50, 400, 1100}, {1280, 1024}, {10, 0, 400, 1024}},
        {{10, -50, 400, 300}, {1280, 1024}, {10, -50, 400, 300}},
        {{880, 724, 400, 300}, {1280, 1024}, {880, 724, 400, 300}},
        {{-1000000, -1000000, 1000000, 1000000}, {1280, 1024}, {-1000000, -1000000, 1000000, 1000000}},
        {{1000000, 1000000, 1000000, 1000000}, {1280, 1024}, {0, 0, 1280, 1024}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitToWorkArea(c.window, c.area), c.expected)
            << c.window.x() << "," << c.window.y() << " " << c.window.width() << "x" << c.window.height();
}

TEST(SettingsStore, SavesAndLoadsEveryValueKeepingForeignKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vindaro.ini");
    writeAll(path, "; mine\n[OTHER]\nX=1\n[SET]\nLOOP=0\nCUSTOM=keep\n");
    SettingsStore store = storeAt(path);
    ASSERT_TRUE(store.save(sampleValues()));
    EXPECT_EQ(readSettings(store.load(), SettingsValues()), sampleValues());
    const IniFile ini = store.load();
    EXPECT_EQ(ini.sectionNames(),
              (QList<QByteArray>{"OTHER", "SET", "HIST", "KNOB", "FONT", "RECT", "REAL"}));
    EXPECT_EQ(ini.readString("OTHER", "X"), "1");
    EXPECT_EQ(ini.readString("SET", "CUSTOM"), "keep");
    EXPECT_FALSE(readAll(path).contains("; mine"));
    // The replacement leaves nothing of its own beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"vindaro.ini"});
}

TEST(SettingsStore, ReadOnlyFileIsNeverWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vindaro.ini");
    writeAll(path, "[SET]\nLOOP=1\n");
    // No write permission for anybody: read-only even for root, who could
    // write it regardless.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    SettingsStore store = storeAt(path);
    EXPECT_FALSE(store.writeAllowed());
    EXPECT_FALSE(store.save(sampleValues()));
    EXPECT_EQ(readAll(path), "[SET]\nLOOP=1\n");
}

TEST(SettingsStore, OversizedFileIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vindaro.ini");
    writeAll(path, "[SET]\nLOOP=1\n");
    ASSERT_TRUE(QFile::resize(path, IniFile::MaxFileSize + 10));
    SettingsStore store = storeAt(path);
    EXPECT_FALSE(store.save(sampleValues()));
    EXPECT_EQ(QFileInfo(path).size(), IniFile::MaxFileSize + 10);
    EXPECT_TRUE(readAll(path).startsWith("[SET]\nLOOP=1\n"));
}

// A file an editor saved as UTF-16 (or any file with NUL bytes) is no text
// of the locale's: it is read as no settings and never rewritten, so no
// section is ever appended after its bytes.
TEST(SettingsStore, FileThatIsNotLocaleTextIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("[SET]\r\nLOOP=1\r\n[HIST]\r\n1=/動画/a.mp4\r\n");
    const auto utf16 = [](const QString& t, bool bigEndian, bool mark) {
        QByteArray out = mark ? QByteArray(bigEndian ? "\xFE\xFF" : "\xFF\xFE") : QByteArray();
        for (const QChar c : t) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xff);
            out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
        }
        return out;
    };
    const QByteArray files[] = {utf16(text, false, true), utf16(text, true, true), utf16(text, false, false),
                                QByteArray("[SET]\nLOOP=1\n\0\0\0\0", 18)};
    for (const QByteArray& bytes : files) {
        const QString path = dir.filePath("vindaro.ini");
        writeAll(path, bytes);
        IniFile ini;
        EXPECT_EQ(ini.load(path), IniFile::LoadState::NotText) << bytes.toHex().toStdString();
        EXPECT_FALSE(ini.hasSection("SET"));
        SettingsStore store = storeAt(path);
        EXPECT_FALSE(store.save(sampleValues()));
        EXPECT_EQ(readAll(path), bytes);
    }
}

TEST(SettingsStore, FileBesideExecutableIsWrittenOnlyOnAFixedDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vindaro.ini");
    const QByteArray folder = QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath());
    const QByteArray nfs = "36 25 0:45 / " + folder + " rw,relatime - nfs4 server:/export rw\n";

    SettingsStore onShare({path, true}, {}, [&] { return nfs; });
    EXPECT_FALSE(onShare.save(sampleValues()));
    EXPECT_FALSE(QFile::exists(path));

    // The gate belongs to the file beside the executable only.
    SettingsStore inConfig({path, false}, {}, [&] { return nfs; });
    EXPECT_TRUE(inConfig.save(sampleValues()));
    EXPECT_TRUE(QFile::exists(path));

    const QByteArray ramDisk = "36 25 0:45 / " + folder + " rw - tmpfs tmpfs rw\n";
    SettingsStore onRamDisk({path, true}, {}, [&] { return ramDisk; });
    EXPECT_TRUE(onRamDisk.save(sampleValues()));
}

TEST(FixedDisk, FilesystemKinds)
{
    // sysfs as the kernel lays it out for two disks, one of them removable;
    // the device links point at partitions, which answer for their disk.
    QTemporaryDir sys;
    QDir root(sys.path());
    ASSERT_TRUE(root.mkpath("devices/pci0/block/sda/sda1"));
    ASSERT_TRUE(root.mkpath("devices/usb1/block/sdb/sdb1"));
    ASSERT_TRUE(root.mkpath("devices/virtual/block/dm-0"));
    ASSERT_TRUE(root.mkpath("dev/block"));
    writeAll(sys.filePath("devices/pci0/block/sda/removable"), "0\n");
    writeAll(sys.filePath("devices/pci0/block/sda/sda1/partition"), "1\n");
    writeAll(sys.filePath("devices/usb1/block/sdb/removable"), "1\n");
    writeAll(sys.filePath("devices/usb1/block/sdb/sdb1/partition"), "1\n");
    writeAll(sys.filePath("devices/virtual/block/dm-0/removable"), "0\n");
    ASSERT_TRUE(QFile::link("../../devices/pci0/block/sda/sda1", sys.filePath("dev/block/8:1")));
    ASSERT_TRUE(QFile::link("../../devices/usb1/block/sdb/sdb1", sys.filePath("dev/block/8:17")));
    ASSERT_TRUE(QFile::link("../../devices/virtual/block/dm-0", sys.filePath("dev/block/253:0")));

    const QByteArray mounts =
        "27 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "40 27 8:17 / /media/stick rw,nosuid - vfat /dev/sdb1 rw\n"
        "41 27 253:0 / /home rw - xfs /dev/mapper/vg-home rw\n"
        "42 27 0:50 / /mnt/nas rw - cifs //nas/share rw\n"
        "43 27 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
        "44 27 0:51 / /mnt/remote rw - fuse.sshfs me@host:/ rw\n"
        "45 27 0:52 / /tmp rw - tmpfs tmpfs rw\n"
        "46 27 0:53 / /media/my\\040disk rw - nfs4 host:/x rw\n"
        "47 40 8:1 / /media/stick/inner rw - ext4 /dev/sda1 rw\n"
        "48 27 0:54 / /mnt/unknown rw - mysteryfs none rw\n"
        "garbage line\n";
    struct Case { const char* path; bool fixed; };
    const Case cases[] = {
        {"/opt/vindaro/vindaro.ini", true},
        {"/media/stick/vindaro.ini", false},
        {"/media/stickier/vindaro.ini", true},       // not under /media/stick
        {"/media/stick/inner/vindaro.ini", true},    // a later, deeper mount
        {"/home/u/bin/vindaro.ini", true},
        {"/mnt/nas/vindaro.ini", false},
        {"/media/cd/vindaro.ini", false},
        {"/mnt/remote/vindaro.ini", false},
        {"/tmp/vindaro.ini", true},
        {"/media/my disk/vindaro.ini", false},
        {"/mnt/unknown/vindaro.ini", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOnFixedDisk(QString::fromUtf8(c.path), mounts, sys.path()), c.fixed) << c.path;
    EXPECT_FALSE(isOnFixedDisk("/anything", QByteArray(), sys.path()));
}

TEST(FixedDisk, ScratchFolderOfThisMachine)
{
    // The build machine keeps its scratch files on a local disk.
    QTemporaryDir dir;
    EXPECT_TRUE(isOnFixedDisk(dir.filePath("vindaro.ini")));
}

TEST(SettingsLocation, BesideTheExecutableOrInTheConfigFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("bin"));
    EXPECT_EQ(iniPathBeside("/opt/v/vindaro"), "/opt/v/vindaro.ini");
    EXPECT_EQ(iniPathBeside("/opt/v/vindaro.bin"), "/opt/v/vindaro.ini");
    EXPECT_EQ(iniPathBeside("/opt/v.d/vindaro"), "/opt/v.d/vindaro.ini");
    EXPECT_EQ(iniPathBeside("/opt/v/.vindaro"), "/opt/v/.vindaro.ini");

    const SettingsLocation portable = locateSettings(dir.filePath("bin/vindaro"));
    EXPECT_EQ(portable.path, dir.filePath("bin/vindaro.ini"));
    EXPECT_TRUE(portable.besideExecutable);

    // A folder we cannot write to (here: one that does not exist) sends
    // the file to the user's config folder, which a save creates.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const SettingsLocation installed = locateSettings(dir.filePath("gone/vindaro"));
    EXPECT_EQ(installed.path, dir.filePath("config/vindaro/vindaro.ini"));
    EXPECT_FALSE(installed.besideExecutable);
    SettingsStore store(installed);
    EXPECT_TRUE(store.save(sampleValues()));
    EXPECT_TRUE(QFile::exists(installed.path));

    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(locateSettings(dir.filePath("gone/vindaro")).path,
              QDir::homePath() + "/.config/vindaro/vindaro.ini");
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST(SettingsStore, WriteFailureIsReportedOnceUntilASaveSucceeds)
{
    QTemporaryDir dir;
    // The file's folder cannot be created: a plain file stands in its way.
    writeAll(dir.filePath("blocker"), "x");
    SettingsStore store = storeAt(dir.filePath("blocker/vindaro.ini"));
    try {
        store.save(sampleValues());
        FAIL() << "no error raised";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(error.path(), dir.filePath("blocker/vindaro.ini"));
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(dir.filePath("blocker/vindaro.ini")), -1)
            << error.what();
    }
    EXPECT_FALSE(store.save(sampleValues()));  // already reported: quiet
    EXPECT_FALSE(store.save(sampleValues()));

    ASSERT_TRUE(QFile::remove(dir.filePath("blocker")));
    EXPECT_TRUE(store.save(sampleValues()));

    writeAll(dir.filePath("other"), "x");
    ASSERT_TRUE(QDir(dir.path()).rename("blocker", "moved"));
    ASSERT_TRUE(QFile::rename(dir.filePath("other"), dir.filePath("blocker")));
    EXPECT_THROW(store.save(sampleValues()), SettingsWriteError);  // a new run of failures
}

// The message of a failed write is Japanese, like the rest of the player, and
// names the file and the system's reason.
TEST(SettingsStore, WriteFailureSaysInJapaneseWhichFileAndWhy)
{
    QTemporaryDir dir;
    // The folder cannot be made: a plain file stands in its way.
    writeAll(dir.filePath("blocker"), "x");
    const QString path = dir.filePath("blocker/vindaro.ini");
    SettingsStore store = storeAt(path);
    try {
        store.save(sampleValues());
        FAIL() << "no error raised";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("設定ファイル「") + path + QStringLiteral("」を保存できませんでした。\n")
                      + QStringLiteral("フォルダ「") + dir.filePath("blocker")
                      + QStringLiteral("」を作成できません: ")
                      + QString::fromLocal8Bit(strerror(EEXIST)));
    }
}

// A disk filled to its last byte while the file is rewritten: the old file
// stays byte for byte and the failure is reported. A file under 16 KiB fits a
// writer's buffer whole, so its write error only shows when the buffer is
// flushed; one over it fails while it is written. Both must end the same way.
TEST(SettingsStore, FullDiskLeavesTheOldFileIntactAndIsReported)
{
    for (const qsizetype padding : {qsizetype(1000), qsizetype(20 * 1024)}) {
        SCOPED_TRACE(padding);
        vindaro::test::SmallTmpfs disk;
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        const QString path = disk.filePath("vindaro.ini");
        writeAll(path, "[NOTES]\nTEXT=" + QByteArray(padding, 'n') + "\n");
        SettingsStore store = storeAt(path);
        ASSERT_TRUE(store.save(sampleValues()));
        const QByteArray before = readAll(path);
        ASSERT_EQ(before.size() > 16 * 1024, padding > 16 * 1024);

        ASSERT_TRUE(disk.fillCompletely());
        SettingsValues changed = sampleValues();
        changed.loop = false;
        EXPECT_THROW(store.save(changed), SettingsWriteError);
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"filler", "vindaro.ini"})) << "no temporary file stays behind";

        disk.makeRoom();
        EXPECT_TRUE(store.save(changed));
        EXPECT_FALSE(readSettings(store.load(), sampleValues()).loop);
        EXPECT_EQ(store.load().readString("NOTES", "TEXT").size(), padding);
    }
}
