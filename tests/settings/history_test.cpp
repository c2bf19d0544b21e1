// The recent-file history over real files: adding, pruning, the menu items,
// and two players sharing one settings file.
#include "func/func.h"
#include "settings/history.h"
#include "scratch.h"
#include "settings/settingsstore.h"
#include "settings/settingsvalues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vindaro::settings;
using vindaro::settings::test::ScratchDir;
using vindaro::settings::test::touch;

namespace {

// Adapts func::FileReady to the callback type the history functions take, so entries are judged
// against the real files the fixture creates.
const FileReadyFn fileReady = [](const QByteArray& name) { return vindaro::func::FileReady(name); };

// Every test gets a fresh scratch folder; file() touches a name in it and returns the path as
// bytes, the form addHistory and the menu work with.
struct HistoryTest : ::testing::Test {
    ScratchDir dir;
    QByteArray file(const QByteArray& name) { return touch(dir, name); }

    // The visible captions from the top of the menu down.
    static QList<QByteArray> captionsTopDown(const QList<QByteArray>& list)
    {
        // historyMenuItems gives ten slots: slot 0 holds the oldest entry and the newest sits in
        // the highest used slot (see items[0].hint == a below). Walking from 9 down to 0 therefore
        // yields the captions newest first, skipping hidden slots.
        QList<QByteArray> captions;
        const auto items = historyMenuItems(list);
        for (int n = 9; n >= 0; --n) {
            if (items[n].visible)
                captions.append(items[n].caption);
        }
        return captions;
    }
};

}  // namespace

TEST_F(HistoryTest, NewestLastInTheFileAndTopOfTheMenu)
{
    const QByteArray a = file("a.avi"), b = file("b.avi"), c = file("c.avi");
    QList<QByteArray> list;
    // Each of the three existing files is accepted, so each call returns true.
    for (const QByteArray& name : {a, b, c})
        EXPECT_TRUE(addHistory(list, name, fileReady));
    EXPECT_EQ(list, (QList<QByteArray>{a, b, c}));
    // Menu numbering starts at the top, so the newest entry gets "&0"; the ampersand marks the key
    // that picks the item.
    EXPECT_EQ(captionsTopDown(list), (QList<QByteArray>{"&0 " + c, "&1 " + b, "&2 " + a}));

    const auto items = historyMenuItems(list);
    // Hints carry the full name, and slot numbers follow list order: the oldest in slot 0.
    EXPECT_EQ(items[0].hint, a);
    EXPECT_EQ(items[2].hint, c);
    // Slots past the end of the list are hidden and have an empty hint.
    EXPECT_FALSE(items[3].visible);
    EXPECT_TRUE(items[3].hint.isEmpty());

    // Adding a name already present moves it to the end instead of storing it twice.
    EXPECT_TRUE(addHistory(list, b, fileReady));
    EXPECT_EQ(list, (QList<QByteArray>{a, c, b}));
}

TEST_F(HistoryTest, NeverMoreThanTen)
{
    QList<QByteArray> list;
    QList<QByteArray> names;
    // Eleven additions with a cap of ten push out the first name; the ten captions then run from
    // "&0" to "&9".
    for (int i = 0; i < 11; ++i) {
        names.append(file("clip" + QByteArray::number(i) + ".avi"));
        addHistory(list, names.last(), fileReady);
    }
    EXPECT_EQ(list, names.mid(1));
    EXPECT_EQ(captionsTopDown(list).size(), 10);
    EXPECT_TRUE(captionsTopDown(list).first().startsWith("&0 "));
    EXPECT_TRUE(captionsTopDown(list).last().startsWith("&9 "));
}

TEST_F(HistoryTest, SameNameInOtherCaseReplacesTheEntry)
{
    const QByteArray lower = file("clip.avi");
    const QByteArray upper = file("CLIP.AVI");
    const QByteArray other = file("other.avi");
    const QByteArray umlautSmall = file("\xc3\xa4.avi");   // ä
    const QByteArray umlautCapital = file("\xc3\x84.avi"); // Ä
    // Two names that are not UTF-8 and differ in their bytes stay apart.
    const QByteArray raw1 = file("\xff.avi");
    const QByteArray raw2 = file("\xfe.avi");
    QList<QByteArray> list;
    // Traced: lower, then other, then upper, which replaces lower (same name, other case), giving
    // {other, upper}; the two names marked in comments above merge the same way, leaving the
    // capital one; raw1 and raw2 both stay, giving the expected five.
    for (const QByteArray& name : {lower, other, upper, umlautSmall, umlautCapital, raw1, raw2})
        addHistory(list, name, fileReady);
    EXPECT_EQ(list, (QList<QByteArray>{other, upper, umlautCapital, raw1, raw2}));
    // A hand-edited file may hold duplicates; they stay, and adding the
    // name again removes only the first.
    IniFile ini;
    // reloadHistory keeps the file's order and its duplicates as they are.
    ini.parse("[HIST]\n1=" + lower + "\n2=" + other + "\n3=" + upper + "\n");
    list = reloadHistory(ini);
    EXPECT_EQ(list, (QList<QByteArray>{lower, other, upper}));
    // Traced: the first match, lower, is removed and the name goes to the end; upper, which also
    // matches apart from case, stays, giving {other, upper, lower}.
    addHistory(list, lower, fileReady);
    EXPECT_EQ(list, (QList<QByteArray>{other, upper, lower}));
}

TEST_F(HistoryTest, OnlyReadyLocalFilesEnter)
{
    QList<QByteArray> list;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const QByteArray folder = QFile::encodeName(dir.filePath("folder"));
    // Rejected in turn: the empty name, a folder, a file that does not exist and a URL; each call
    // returns false and the list stays empty.
    for (const QByteArray& name : QList<QByteArray>{"", folder, folder + "/missing.avi",
                                                    "http://host/clip.rm"})
        EXPECT_FALSE(addHistory(list, name, fileReady)) << name.constData();
    // A name with a line break could not be stored in the settings file.
    const QByteArray broken = file("line\nbreak.avi");
    // The file does exist on disk, so the line break alone is what keeps it out.
    EXPECT_FALSE(addHistory(list, broken, fileReady));
    EXPECT_TRUE(list.isEmpty());
    // With no entries every slot is hidden and no caption is shown.
    EXPECT_EQ(captionsTopDown(list), QList<QByteArray>());
}

TEST_F(HistoryTest, PruningRenumbersWithoutGaps)
{
    QList<QByteArray> list;
    // Added f1 to f10 in order, so list[1] is f2 and list[4] is f5, the two deleted next.
    for (int i = 1; i <= 10; ++i)
        addHistory(list, file("f" + QByteArray::number(i) + ".avi"), fileReady);
    ASSERT_TRUE(QFile::remove(QFile::decodeName(list[1])));
    ASSERT_TRUE(QFile::remove(QFile::decodeName(list[4])));
    // Pruning drops the two missing files; the checks below show the remaining eight numbered "&0"
    // to "&7" with no gaps, f10 at the top, f1 at the bottom, and slots 8 and 9 hidden.
    pruneHistory(list, fileReady);
    ASSERT_EQ(list.size(), 8);
    const QList<QByteArray> captions = captionsTopDown(list);
    ASSERT_EQ(captions.size(), 8);
    // Each caption starts with its position from the top, e.g. "&3 " for the fourth.
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(captions[k].startsWith("&" + QByteArray::number(k) + " ")) << captions[k].constData();
    EXPECT_TRUE(captions[0].endsWith("f10.avi"));
    EXPECT_TRUE(captions[7].endsWith("f1.avi"));
    const auto items = historyMenuItems(list);
    EXPECT_FALSE(items[8].visible);
    EXPECT_FALSE(items[9].visible);
}

TEST_F(HistoryTest, LongNamesAreShortenedAndAmpersandsShowLiterally)
{
    // A 95-byte name (1 + 40 + 1 + 40 + 13). Its caption keeps the first 29 and the last 29 bytes
    // joined by "..". The first '&' at byte 41 falls in the cut middle; the one in "tail&end" is
    // doubled so the menu shows it instead of taking it as a key mark. The hint keeps the name
    // unchanged.
    const QByteArray name = "/" + QByteArray(40, 'a') + "&" + QByteArray(40, 'b') + "/tail&end.avi";
    QList<QByteArray> list{name, "/short & sweet.avi"};
    const auto items = historyMenuItems(list);
    EXPECT_EQ(items[0].hint, name);
    // The long name is the older of the two entries, so it sits in slot 0 with the lower caption
    // "&1".
    EXPECT_EQ(items[0].caption, "&1 " + name.left(29) + ".." + name.right(29).replace("&", "&&"));
    EXPECT_EQ(items[1].caption, "&0 /short && sweet.avi");
}

TEST_F(HistoryTest, TwoPlayersSharingOneFileSeeBothNames)
{
    const QString path = dir.filePath("vindaro.ini");
    // Two stores on one path stand for two players running at once.
    SettingsStore first({path, false});
    SettingsStore second({path, false});
    SettingsValues firstValues;
    SettingsValues secondValues;
    // What each player does after opening a name: re-read, add, save.
    const auto open = [&](SettingsStore& store, SettingsValues& values, const QByteArray& name) {
        values.history = reloadHistory(store.load());
        ASSERT_TRUE(addHistory(values.history, name, fileReady));
        ASSERT_TRUE(store.save(values));
    };
    const QByteArray a = file("a.avi"), b = file("b.avi");
    open(first, firstValues, a);
    open(second, secondValues, b);
    // Both stores read the same file back, oldest name first.
    EXPECT_EQ(reloadHistory(first.load()), (QList<QByteArray>{a, b}));
    EXPECT_EQ(reloadHistory(second.load()), (QList<QByteArray>{a, b}));
}

// Legal names that the file and the menu could break: blanks at the ends
// (kept by the file in quotes) and a TAB (which a menu would take for the
// start of the shortcut column).
TEST_F(HistoryTest, NamesWithEndBlanksAndTabsSurviveTheFileAndTheMenu)
{
    const QByteArray blanks = file(" both ends.avi ");
    const QByteArray tab = file("tab\there.avi");
    SettingsStore store({dir.filePath("vindaro.ini"), false});
    SettingsValues values;
    // Both names exist on disk, so both are accepted before anything is saved.
    for (const QByteArray& name : {blanks, tab})
        ASSERT_TRUE(addHistory(values.history, name, fileReady));
    // After the save, load and prune: prune only keeps names that still match files on disk, so a
    // name that came back trimmed would be dropped and the comparison would fail.
    ASSERT_TRUE(store.save(values));

    QList<QByteArray> list = reloadHistory(store.load());
    pruneHistory(list, fileReady);
    EXPECT_EQ(list, (QList<QByteArray>{blanks, tab}));
    const auto items = historyMenuItems(list);
    EXPECT_EQ(items[0].hint, blanks);
    EXPECT_EQ(items[1].hint, tab);
    // The caption shows the TAB as a blank while the hint keeps the real byte, so opening from the
    // menu still finds the file.
    EXPECT_FALSE(items[1].caption.contains('\t'));
    EXPECT_TRUE(items[1].caption.endsWith("tab here.avi"));
}
