// The settings file and the history menu of a real main window: what loading
// puts into effect, where the window lands, what closing saves, the gates
// that keep the file from being written, and the history shared by players
// through the file. Each test keeps its settings in a private file named by
// VINDARO_SETTINGS_FILE.
#include "engine/filtergraph.h"
#include "func/func.h"
#include "settings/inifile.h"
#include "settings/recentdocs.h"
#include "playerprocess.h"
#include "smalltmpfs.h"
#include "testmedia.h"
#include "testwait.h"
#include "controls/tsumami.h"
#include "app/vindaro1form.h"
#include "platform/windowregistry.h"
#include "app/knobmapping.h"
#include "formaccess.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace vindaro;
using app::TVindaro1Form;

namespace {

// Every message of the categories we count, kept for the running test.
struct LogLine {
    // Category of the message as Qt reported it; a message without a category is stored with an
    // empty one, so countLog never counts it under a real name.
    QByteArray category;
    QString text;
};
// Filled by recordMessage from the suite's start, cleared in SetUp and again by tests that count
// per round, so countLog only sees messages of the running test or round.
QList<LogLine> gLog;
// Handler that was installed before the suite; every message is passed on to it, so the usual
// output still appears, and it is put back when the suite ends.
QtMessageHandler gPreviousHandler = nullptr;

// Records messages of every type, not just warnings, since counts are taken by category alone.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    gLog.append({QByteArray(context.category ? context.category : ""), text});
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
}

// Counts messages whose category equals `category` exactly, whatever their type; for example, two
// messages under "vindaro.error" and one under another name give 2 for "vindaro.error".
int countLog(const QByteArray& category)
{
    int n = 0;
    for (const LogLine& line : gLog)
        n += line.category == category ? 1 : 0;
    return n;
}

// Gives an empty array for a missing or unreadable file, so a file that is absent and one that is
// empty compare equal; the first test checks absence with QFile::exists instead.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates any earlier content. A failed open marks the test as failed but only returns from this
// helper, so the caller goes on.
void writeAll(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(text);
}

// Removes any file left at the target first, because QFile::copy does not overwrite; the result is
// the name in the local 8-bit encoding that OpenFile and the history take.
QByteArray copyClip(const QString& dir, const QString& name)
{
    const QString target = dir + QLatin1Char('/') + name;
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(test::avClip(160, 120, 1.0), target)) << qPrintable(target);
    return QFile::encodeName(target);
}

// The window is not built in SetUp: each test first writes the settings file it wants and then
// calls create(), which loads it.
class SettingsWindow : public ::testing::Test {
protected:
    // The handler is installed once for the whole suite, so messages logged while a window is
    // built are recorded too.
    static void SetUpTestSuite() { gPreviousHandler = qInstallMessageHandler(recordMessage); }
    static void TearDownTestSuite() { qInstallMessageHandler(gPreviousHandler); }

    // The config and data folders point into fresh scratch folders, so the player's own default
    // locations and the desktop's recently-used list (under dataHome) stay inside the test.
    void SetUp() override
    {
        // A count taken in an earlier test must not carry over.
        gLog.clear();
        qputenv("VINDARO_NO_ERROR_DIALOG", "1");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(test::scratchDir()));
        dataHome = test::scratchDir();
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        dir = test::scratchDir();
        // Only names the file; it does not exist until the test or the player writes it.
        useSettingsFile(dir + QStringLiteral("/vindaro.ini"));
    }

    void TearDown() override
    {
        // The window goes before the permissions are restored, and before the scratch folders of
        // the next test are named.
        form.reset();
        // Gives the owner read and write again, since one test leaves the file read-only; for a
        // path that does not exist the call simply fails.
        QFile::setPermissions(iniPath, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The member, used by readAll and onDisk, and the variable the player reads must name the same
    // file, so both are set together; tests call this again to move the file.
    void useSettingsFile(const QString& path)
    {
        iniPath = path;
        qputenv("VINDARO_SETTINGS_FILE", QFile::encodeName(path));
    }

    // Builds the window with an empty list of names; an explicit registry lets a test control
    // which other player windows it sees.
    void create(platform::WindowRegistry* registry = nullptr)
    {
        form = std::make_unique<TVindaro1Form>(app::NameList{}, registry);
    }

    // Geometry checks depend on the window being mapped, hence the wait until it is exposed.
    void show()
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Reads the file again on every call, so it sees the player's latest save.
    settings::IniFile onDisk() const
    {
        settings::IniFile file;
        file.load(iniPath);
        return file;
    }

    // Only the size of the available area (the screen minus desktop panels) is used by the fit
    // test.
    QSize workArea() const { return form->screen()->availableGeometry().size(); }

    // Waits up to 10 s for the graph to play; on a timeout the assertion ends this helper and
    // prints the name.
    void openPlaying(const QByteArray& name)
    {
        form->OpenFile(name);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ui(form).FilterGraph1->state() == engine::GraphState::gsPlaying; }, 10000))
            << name.constData();
    }

    // Shows the history submenu's items as the menu is about to open.
    QStringList historyMenu()
    {
        // The menu is filled as it is about to open, so emitting the signal by hand gives what a
        // user would see; only visible items are taken.
        Q_EMIT ui(form).Hist1->aboutToShow();
        QStringList shown;
        for (QAction* item : ui(form).Hist1->actions())
            if (item->isVisible())
                shown << item->text();
        return shown;
    }

    // The options of the SET section, as every control that shows them shows them.
    struct Options {
        // The defaults are those of a first start: only the control panel is shown.
        bool loop = false;
        bool topMost = false;
        bool control = true;
        bool snap = false;
        bool highPriority = false;
    };
    // Each option is checked on every control that mirrors it (action, speed button, menu item);
    // stay-on-top is also checked on the window flags, and the control option on whether PanelAll1
    // is hidden.
    void expectOptions(const Options& o) const
    {
        EXPECT_EQ(ui(form).ActionLoop1->isChecked(), o.loop);
        EXPECT_EQ(ui(form).SpeedButtonLoop1->isChecked(), o.loop);
        EXPECT_EQ(ui(form).MenuLoop1->isChecked(), o.loop);
        EXPECT_EQ(ui(form).ActionTopMost1->isChecked(), o.topMost);
        EXPECT_EQ(ui(form).SpeedButtonTopMost1->isChecked(), o.topMost);
        EXPECT_EQ(ui(form).MenuTopMost1->isChecked(), o.topMost);
        EXPECT_EQ(bool(form->windowFlags() & Qt::WindowStaysOnTopHint), o.topMost);
        EXPECT_EQ(ui(form).ActionControl1->isChecked(), o.control);
        EXPECT_EQ(ui(form).PanelAll1->isHidden(), !o.control);
        EXPECT_EQ(ui(form).ActionSM1->isChecked(), o.snap);
        EXPECT_EQ(ui(form).ActionPriority1->isChecked(), o.highPriority);
    }

    // Builds the expected menu text: "&" and the number, a space, then the shortened name;
    // caption(0, d) is "&0 " followed by ShortenCaption(d).
    static QString caption(int number, const QByteArray& name)
    {
        return QStringLiteral("&%1 ").arg(number) + QString::fromUtf8(func::ShortenCaption(name));
    }

    // Scratch folder for the settings file and the clips a test copies.
    QString dir;
    // Where the desktop's recently-used list is expected.
    QString dataHome;
    QString iniPath;
    // Held by pointer so a test can destroy and rebuild the window between cases with the same
    // settings file.
    std::unique_ptr<TVindaro1Form> form;
};

TEST_F(SettingsWindow, FirstStartWithoutAFileGivesTheDefaultsAndWritesNothing)
{
    create();
    // Kept to show that showing the window does not change the font it was built with.
    const QFont designedFont = form->font();
    const app::PlayerState& s = form->state();
    EXPECT_TRUE(s.HistoryList.isEmpty());
    expectOptions({});
    EXPECT_EQ(ui(form).TsumamiVol1->Position(), 100);
    EXPECT_EQ(ui(form).real().state().RealVolume, 100);
    EXPECT_EQ(ui(form).real().state().RealExtensions, QByteArray(".ram.ra.rm.swf.smi.smil."));
    // With no file the window takes its designed size, and the saved size matches it.
    EXPECT_EQ(form->size(), QSize(588, 491));
    EXPECT_EQ(s.SavedWidth, 588);
    EXPECT_EQ(s.SavedHeight, 491);
    EXPECT_EQ(form->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(form->font().pointSize(), 9);

    show();
    EXPECT_EQ(form->size(), QSize(588, 491));
    EXPECT_EQ(form->font(), designedFont);
    EXPECT_FALSE(QFile::exists(iniPath)) << "loading and showing must not write the file";

    // Toggling an option writes the whole file, the window's state as it stands.
    ui(form).ActionSM1->trigger();
    // One toggle writes every section, in this order, and all ten history keys even though the
    // history is empty.
    const settings::IniFile file = onDisk();
    EXPECT_EQ(file.sectionNames(), (QList<QByteArray>{"HIST", "SET", "KNOB", "FONT", "RECT", "REAL"}));
    EXPECT_EQ(file.keys("HIST").size(), 10);
    EXPECT_EQ(file.readInteger("SET", "SNAP", -1), 1);
    EXPECT_EQ(file.readInteger("SET", "CONTROL", -1), 1);
    EXPECT_EQ(file.readInteger("KNOB", "VOL", -1), 100);
    EXPECT_EQ(file.readString("FONT", "NAME"), QStringLiteral("ＭＳ Ｐゴシック").toUtf8());
    EXPECT_EQ(file.readInteger("FONT", "SIZE", -1), 9);
    // RIGHT and BOTTOM hold the width and height, not edges: a 588 by 491 window saves RIGHT=588
    // and BOTTOM=491.
    EXPECT_EQ(file.readInteger("RECT", "RIGHT", -1), 588);
    EXPECT_EQ(file.readInteger("RECT", "BOTTOM", -1), 491);
    EXPECT_EQ(file.readString("REAL", "EXT"), QByteArray(".ram.ra.rm.swf.smi.smil."));
}

TEST_F(SettingsWindow, ValuesOfTheFileTakeEffectWithoutRewritingItAndTheVolumeWaitsForAnOpen)
{
    // The hand comment, the empty key 2 in HIST and the HOMEPAGE key each test something the
    // player has to keep or drop on its next save.
    const QByteArray text =
        "; written by hand\n"
        "[HIST]\n1=/earlier/x.mp4\n2=\n3=/earlier/y.mp4\n"
        "[SET]\nLOOP=1\nTOPMOST=1\nCONTROL=0\nSNAP=1\nHIGHP=1\nHOMEPAGE=https://example.org/v\n"
        "[KNOB]\nVOL=50\n"
        "[FONT]\nNAME=DejaVu Sans\nSIZE=14\nBOLD=1\nITALIC=1\n"
        "[RECT]\nTOP=120\nLEFT=200\nRIGHT=400\nBOTTOM=300\n"
        "[REAL]\nVOL=30\nEXT=.rm.\n";
    writeAll(iniPath, text);
    create();

    expectOptions({.loop = true, .topMost = true, .control = false, .snap = true, .highPriority = true});
    EXPECT_EQ(ui(form).TsumamiVol1->Position(), 50);
    EXPECT_EQ(form->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(form->font().pointSize(), 14);
    EXPECT_TRUE(form->font().bold());
    EXPECT_TRUE(form->font().italic());
    EXPECT_EQ(ui(form).DigiLabel1->font().pointSize(), 14) << "the status label follows the window font";
    EXPECT_EQ(ui(form).DigiLabel1->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(ui(form).real().state().RealVolume, 30);
    EXPECT_EQ(ui(form).real().state().RealExtensions, QByteArray(".rm."));
    // The empty key 2 is skipped, so two names load, not three.
    EXPECT_EQ(form->state().HistoryList, (app::NameList{"/earlier/x.mp4", "/earlier/y.mp4"}));
    EXPECT_EQ(ui(form).HomePageUrl, QStringLiteral("https://example.org/v"));

    show();
    // The size comes from RIGHT and BOTTOM (400 by 300), the frame's top-left from LEFT and TOP.
    EXPECT_EQ(form->size(), QSize(400, 300));
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(200, 120));
    // Nothing the loading handed on writes, and no save waits on its timer.
    ASSERT_TRUE(test::deliverPosted());
    EXPECT_FALSE(ui(form).SaveTimer1 && ui(form).SaveTimer1->isActive()) << "a save is scheduled";
    EXPECT_EQ(readAll(iniPath), text) << "loading must not rewrite the file";

    // The loaded volume reaches the engine with the next open.
    const QByteArray clip = copyClip(dir, QStringLiteral("clip.mp4"));
    openPlaying(clip);
    // The knob value of 50 reaches the graph only through volumeForKnob at this open, not at load
    // time.
    EXPECT_EQ(ui(form).FilterGraph1->volume(), app::volumeForKnob(50));
    EXPECT_EQ(onDisk().readInteger("KNOB", "VOL", -1), 50);
    // The gap in the history closed up.
    const settings::IniFile file = onDisk();
    // The save renumbers: y moves from key 3 to key 2 and the new clip takes key 3.
    EXPECT_EQ(file.readString("HIST", "1"), QByteArray("/earlier/x.mp4"));
    EXPECT_EQ(file.readString("HIST", "2"), QByteArray("/earlier/y.mp4"));
    EXPECT_EQ(file.readString("HIST", "3"), clip);
    EXPECT_FALSE(file.readString("FONT", "NAME").isEmpty());
    // A save writes the file from its own contents, so the hand comment is gone.
    EXPECT_FALSE(file.serialize().contains("written by hand"));
    EXPECT_EQ(file.readString("SET", "HOMEPAGE"), QByteArray("https://example.org/v"))
        << "a key the player does not write survives its saves";
}

// The fit compares with the work area's width and height only.
TEST_F(SettingsWindow, SavedRectangleIsFittedIntoTheWorkArea)
{
    // A window is built once only to learn the work area; each case below builds its own window
    // after writing its file.
    create();
    const QSize area = workArea();
    form.reset();
    struct Case {
        int left, width;
        int wantLeft, wantWidth;
    };
    // Example for the first case: left is the work area's width minus 420, so the 600-wide window
    // sticks out 180 on the right; it moves left to the width minus 600. A window wider than the
    // area is cut to the area's width at left 0.
    const Case cases[] = {
        {area.width() - 420, 600, area.width() - 600, 600},   // sticks out on the right
        {100, area.width() + 400, 0, area.width()},           // wider than the work area
        {-300, 600, -300, 600},                               // out on the left: stays
        {40, 500, 40, 500},                                   // inside: as saved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "left " << c.left << " width " << c.width);
        // TOP is the area's height minus 300 with a height of 400, so the window also reaches 100
        // below the work area and is expected to move up to the area's height minus 400.
        writeAll(iniPath, QStringLiteral("[RECT]\nTOP=%1\nLEFT=%2\nRIGHT=%3\nBOTTOM=400\n")
                              .arg(area.height() - 300)
                              .arg(c.left)
                              .arg(c.width)
                              .toLatin1());
        create();
        show();
        EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(c.wantLeft, area.height() - 400));
        EXPECT_EQ(form->size(), QSize(c.wantWidth, 400));
        // The fit moves only the window; the saved values keep what the file holds, so a later
        // save writes them back unchanged.
        EXPECT_EQ(form->state().SavedLeft, c.left) << "the saved values keep what the file holds";
        EXPECT_EQ(form->state().SavedWidth, c.width);
        form.reset();
    }
}

TEST_F(SettingsWindow, WhileAnotherPlayerWindowExistsOnlyTheSizeIsTaken)
{
    // A private runtime folder, owner-only, shared by both registries of each round through
    // XDG_RUNTIME_DIR.
    const QString runtime = test::scratchDir();
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    writeAll(iniPath, "[RECT]\nTOP=222\nLEFT=333\nRIGHT=420\nBOTTOM=330\n");

    for (const bool otherExists : {false, true}) {
        SCOPED_TRACE(otherExists ? "another window exists" : "alone");
        // Registered before our window is built, so the window sees it as another player.
        platform::WindowRegistry other;
        if (otherExists) {
            ASSERT_TRUE(other.registerWindow());
        }
        platform::WindowRegistry mine;
        // Declared after `mine`, so the guard runs first and the window, which keeps a pointer to
        // `mine`, is destroyed while `mine` still exists, even when an assertion ends the round.
        const auto closeFirst = qScopeGuard([&] { form.reset(); });   // it uses `mine`
        create(&mine);
        EXPECT_EQ(form->OtherWindowExists(), otherExists);
        show();
        EXPECT_EQ(form->size(), QSize(420, 330));
        // The saved position is used only when alone; the size is taken in both rounds.
        EXPECT_EQ(form->frameGeometry().topLeft() == QPoint(333, 222), !otherExists);
        // The loaded values stay as in the file even when the position is not applied.
        EXPECT_EQ(form->state().SavedLeft, 333);
        EXPECT_EQ(form->state().SavedTop, 222);
    }
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST_F(SettingsWindow, ClosingWithMediaOnlyClosesItAndClosingAgainSavesTheRectangle)
{
    create();
    show();
    openPlaying(copyClip(dir, QStringLiteral("clip.mp4")));
    // The open has saved; this copy is the reference for the closes that follow.
    const QByteArray afterOpen = readAll(iniPath);
    ASSERT_FALSE(afterOpen.isEmpty()) << "an open saves the settings";

    // The first close only ends the media; the window stays.
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(ui(form).FilterGraph1->active());
    EXPECT_EQ(readAll(iniPath), afterOpen) << "closing the media alone does not save";

    form->move(150, 90);
    form->resize(500, 380);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return form->frameGeometry().topLeft() == QPoint(150, 90) && form->size() == QSize(500, 380);
    }));
    // Moving and resizing do not save, so the file still agrees with the value loaded at start.
    EXPECT_EQ(onDisk().readInteger("RECT", "LEFT", -1), form->state().SavedLeft)
        << "moving alone changes nothing in the file";

    // This close hides the window and saves the rectangle it has now.
    form->close();
    EXPECT_FALSE(form->isVisible());
    const settings::IniFile file = onDisk();
    EXPECT_EQ(file.readInteger("RECT", "LEFT", -1), 150);
    EXPECT_EQ(file.readInteger("RECT", "TOP", -1), 90);
    // RIGHT holds the width, 500, not the right edge.
    EXPECT_EQ(file.readInteger("RECT", "RIGHT", -1), 500);
    EXPECT_EQ(file.readInteger("RECT", "BOTTOM", -1), 380);
    EXPECT_EQ(form->state().SavedWidth, 500);
}

TEST_F(SettingsWindow, ClosingWhileMaximisedOrMinimisedCapturesAndSavesNothing)
{
    // Since a save drops comments, the "; kept" line shows whether anything was written.
    const QByteArray text = "; kept\n[RECT]\nTOP=60\nLEFT=50\nRIGHT=400\nBOTTOM=300\n";
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        SCOPED_TRACE(state == Qt::WindowMaximized ? "maximised" : "minimised");
        writeAll(iniPath, text);
        create();
        show();
        form->setWindowState(state);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(form->windowState() & state); }));
        form->close();
        EXPECT_FALSE(form->isVisible());
        // Byte for byte, so not even a rewrite of the same values is allowed.
        EXPECT_EQ(readAll(iniPath), text);
        // The state keeps the loaded rectangle, not the maximised or minimised geometry.
        EXPECT_EQ(form->state().SavedLeft, 50);
        EXPECT_EQ(form->state().SavedWidth, 400);
        form.reset();
    }
}

TEST_F(SettingsWindow, DamagedFilesLoadWithTheDefaults)
{
    // 64 KiB of bytes made by a fixed formula, so every run loads the same data.
    QByteArray random(64 * 1024, '\0');
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    const QByteArray cases[] = {
        random,
        "[RECT]\nTOP=99999999999\nLEFT=abc\nRIGHT=-5\nBOTTOM=0\n[KNOB]\nVOL=12abc\n"
        "[FONT]\nSIZE=0\nNAME=\n[SET]\nLOOP=yes\nCONTROL=\n",
        "[FONT]\nSIZE=100000\n[RECT]\nRIGHT=2147483647\nBOTTOM=-2147483648\n",
        "[SET\nLOOP=1\n=1\n[]\n" + QByteArray(200000, 'x') + "\n[HIST]\n1=" + QByteArray(5000, 'y') + "\n",
        QByteArray("[SET]\0LOOP=1\n[KNOB]\nVOL\0=7\n", 27),
    };
    for (const QByteArray& text : cases) {
        // The trace shows the start of each case in hex, because some cases cannot be printed.
        SCOPED_TRACE(text.left(40).toHex().constData());
        writeAll(iniPath, text);
        create();
        show();
        EXPECT_EQ(form->size(), QSize(588, 491));
        EXPECT_EQ(form->font().pointSize(), 9);
        EXPECT_EQ(form->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        EXPECT_EQ(ui(form).TsumamiVol1->Position(), 100);
        expectOptions({});
        // The 5000-character history name names no file, so the menu stays empty.
        EXPECT_TRUE(historyMenu().isEmpty()) << "names that are no files never show";
        form.reset();
    }
}

TEST_F(SettingsWindow, ReadOnlyFileMakesEverySaveASilentNoOp)
{
    const QByteArray text = "[SET]\nLOOP=0\n";
    writeAll(iniPath, text);
    // Read-only for everyone, so every save the player tries fails.
    QFile::setPermissions(iniPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    create();
    show();
    // The toggle still takes effect in the window even though its save fails.
    ui(form).ActionLoop1->trigger();
    EXPECT_TRUE(ui(form).ActionLoop1->isChecked());
    ui(form).ActionControl1->trigger();
    form->close();
    EXPECT_EQ(readAll(iniPath), text);
    // Unlike the blocked folder below, a read-only file logs no error.
    EXPECT_EQ(countLog("vindaro.error"), 0);
}

TEST_F(SettingsWindow, FailedWriteIsReportedOnceNotOnEverySave)
{
    // The file's folder cannot exist: a plain file stands where it should be.
    writeAll(dir + QStringLiteral("/blocker"), "not a folder");
    // The parent of this path is a plain file, so the folder cannot be made and every write fails.
    useSettingsFile(dir + QStringLiteral("/blocker/vindaro.ini"));
    create();
    show();
    // Three saves, and the close adds a fourth.
    for (int i = 0; i < 3; ++i)
        ui(form).ActionLoop1->trigger();
    form->close();   // the hide saves once more
    EXPECT_FALSE(form->isVisible());
    // One error in all for the four failed saves.
    EXPECT_EQ(countLog("vindaro.error"), 1);
    for (const LogLine& line : gLog) {
        if (line.category == "vindaro.error") {
            // Every error message must name the file that could not be written.
            EXPECT_TRUE(line.text.contains(iniPath)) << qPrintable(line.text);
        }
    }
}

// A settings file that cannot be written is reported once; the open that
// saved still plays, and later commands and the close still work.
TEST_F(SettingsWindow, AFailedSaveNeverStopsAnOpenACommandOrAClose)
{
    writeAll(dir + QStringLiteral("/blocker"), "not a folder");
    useSettingsFile(dir + QStringLiteral("/blocker/vindaro.ini"));
    create();
    show();
    openPlaying(copyClip(dir, QStringLiteral("a.mp4")));
    ui(form).ActionLoop1->trigger();
    EXPECT_TRUE(ui(form).ActionLoop1->isChecked());
    EXPECT_EQ(ui(form).FilterGraph1->state(), engine::GraphState::gsPlaying);
    // The first close ends the media, the second hides the window.
    form->close();   // the first close ends the media, the second the window
    form->close();
    EXPECT_FALSE(form->isVisible());
    // Still only one error, although the open, the toggle and the close each tried to save.
    EXPECT_EQ(countLog("vindaro.error"), 1);
}

// A disk filled to its last byte while a clip opens: the clip plays, the
// settings file and the desktop's recently-used list keep every byte, and
// both failures are reported. Once with files under 16 KiB, once over it.
TEST_F(SettingsWindow, FullDiskDuringAnOpenKeepsSettingsAndRecentlyUsedListWhole)
{
    const QByteArray clip = copyClip(dir, QStringLiteral("a.mp4"));
    // A filler of 200 bytes stays under 16 KiB, one of 20 KiB goes over it, in both the settings
    // file and the list.
    for (const int filler : {200, 20 * 1024}) {
        SCOPED_TRACE(filler);
        gLog.clear();
        // 128 KiB of tmpfs; GTEST_SKIP inside the loop ends the whole test, not just this round.
        test::SmallTmpfs disk(128 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        useSettingsFile(disk.filePath(QStringLiteral("vindaro.ini")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(disk.path()));
        // The NOTES section only pads the file to the filler's size.
        const QByteArray ini = "[SET]\nLOOP=1\n[NOTES]\nTEXT=" + QByteArray(filler, 'n') + "\n";
        const QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n"
                                "<!-- " + QByteArray(filler, 'c') + " -->\n</xbel>\n";
        writeAll(iniPath, ini);
        writeAll(disk.filePath(QStringLiteral("recently-used.xbel")), list);
        // Filled after both files are written, so any save during the open finds no free byte.
        ASSERT_TRUE(disk.fillCompletely());

        create();
        show();
        openPlaying(clip);
        // The list is written on a thread of its own, so the check waits for that writer first.
        ASSERT_TRUE(settings::waitForRecentlyUsed(20000));   // written on a thread of its own
        // Byte-identical files show that the failed writes left the old contents in place rather
        // than cutting them short.
        EXPECT_EQ(readAll(iniPath), ini);
        EXPECT_EQ(readAll(disk.filePath(QStringLiteral("recently-used.xbel"))), list);
        // One error is counted in the error category; the list's failure is found by its text in
        // any category.
        EXPECT_EQ(countLog("vindaro.error"), 1);
        bool listFailureLogged = false;
        for (const LogLine& line : gLog)
            listFailureLogged |= line.text.contains(QStringLiteral("recently used list not written"));
        EXPECT_TRUE(listFailureLogged);
        // The window is destroyed while the small disk is still mounted.
        form.reset();
    }
}

// A settings file an editor saved as UTF-16: the player starts on its
// defaults, says so once, and never writes the file, not even after an open.
TEST_F(SettingsWindow, AFileThatIsNotTextIsToldOnceAndLeftAlone)
{
    // A byte-order mark and little-endian 16-bit units built by hand; every character is ASCII, so
    // each high byte is zero.
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : QStringLiteral("[SET]\r\nLOOP=1\r\n[KNOB]\r\nVOL=20\r\n")) {
        utf16 += char(c.unicode() & 0xff);
        utf16 += char(c.unicode() >> 8);
    }
    writeAll(iniPath, utf16);
    // The log is cleared after writing, so only the player's messages count.
    gLog.clear();
    create();
    show();
    openPlaying(copyClip(dir, QStringLiteral("a.mp4")));
    openPlaying(copyClip(dir, QStringLiteral("b.mp4")));
    EXPECT_EQ(readAll(iniPath), utf16);
    // One error, although the load and both opens each met the file.
    EXPECT_EQ(countLog("vindaro.error"), 1);
}

TEST_F(SettingsWindow, HistoryRecordsOpensAndTheMenuShowsNewestFirstPrunedAndNumbered)
{
    create();
    show();
    const QByteArray a = copyClip(dir, QStringLiteral("a.mp4"));
    // A "&" in the name, which a menu would otherwise take as a shortcut marker.
    const QByteArray b = copyClip(dir, QStringLiteral("b&b.mp4"));
    const QByteArray c = copyClip(dir, QStringLiteral("c.mp4"));
    // A name longer than a caption may be: shown shortened, opened whole.
    const QByteArray d = copyClip(dir, QString(60, QLatin1Char('x')) + QStringLiteral("-d.mp4"));
    for (const QByteArray& name : {a, b, c, d})
        openPlaying(name);

    const settings::IniFile file = onDisk();
    // The file keeps the names in the order of opening, the oldest at key 1.
    EXPECT_EQ(file.readString("HIST", "1"), a);
    EXPECT_EQ(file.readString("HIST", "2"), b);
    EXPECT_EQ(file.readString("HIST", "3"), c);
    EXPECT_EQ(file.readString("HIST", "4"), d);
    // Key 10 exists though empty: the history always has ten slots, as the first test also shows.
    EXPECT_TRUE(file.hasKey("HIST", "10"));
    EXPECT_TRUE(file.readString("HIST", "5").isEmpty());

    // The menu turns the order round, newest first, and numbers from 0.
    EXPECT_EQ(historyMenu(), (QStringList{caption(0, d), caption(1, c), caption(2, b), caption(3, a)}));
    EXPECT_TRUE(caption(2, b).contains(QStringLiteral("b&&b.mp4"))) << "'&' shows as itself";
    EXPECT_TRUE(caption(0, d).contains(QStringLiteral(".."))) << qPrintable(caption(0, d));
    for (QAction* item : ui(form).HistItems)
        EXPECT_FALSE(item->icon().isNull());
    // HistItems follows the file's order, oldest first, unlike the menu's numbers.
    QAction* itemA = ui(form).HistItems[0];   // h1 holds the oldest
    EXPECT_EQ(itemA->data().toByteArray(), a);
    EXPECT_EQ(itemA->toolTip(), QString::fromLocal8Bit(a));

    // Every name entered the desktop's recently-used list.
    ASSERT_TRUE(settings::waitForRecentlyUsed(20000));
    const QByteArray recent = readAll(dataHome + QStringLiteral("/recently-used.xbel"));
    // The list escapes "&" as "&amp;"; the long name is looked up by its tail only.
    for (const char* base : {"a.mp4", "b&amp;b.mp4", "c.mp4", "-d.mp4"})
        EXPECT_TRUE(recent.contains(base)) << base;

    // Deleted files leave the menu, which numbers the rest without gaps; the
    // file keeps them until the next save.
    form->close();   // closes the media, the window stays
    ASSERT_TRUE(QFile::remove(QFile::decodeName(b)));
    ASSERT_TRUE(QFile::remove(QFile::decodeName(c)));
    // With b and c gone the menu numbers d and a as 0 and 1, without gaps.
    EXPECT_EQ(historyMenu(), (QStringList{caption(0, d), caption(1, a)}));
    // No save has happened since the deletions, so the file still holds b.
    EXPECT_EQ(onDisk().readString("HIST", "2"), b);

    // Choosing queues the name; one gone since the menu opened is ignored.
    form->state().PendingFiles.clear();
    // After the rebuild HistItems holds only a and d, oldest first, so index 1 is d; the ASSERT
    // checks this before d is deleted.
    QAction* itemD = ui(form).HistItems[1];
    ASSERT_EQ(itemD->data().toByteArray(), d);
    ASSERT_TRUE(QFile::remove(QFile::decodeName(d)));
    itemD->trigger();
    // A name deleted after the menu opened is not queued.
    EXPECT_TRUE(form->state().PendingFiles.isEmpty());
    itemA->trigger();
    EXPECT_EQ(form->state().PendingFiles, app::NameList{a});
}

// Two players that keep one settings file: each rebuilds the list from the
// file before adding, so neither loses the other's names.
TEST_F(SettingsWindow, TwoPlayersSharingTheFileKeepEachOthersNames)
{
    using test::PlayerEnvironment;
    using test::PlayerProcess;
    const PlayerEnvironment first = PlayerEnvironment::makeFresh();
    PlayerEnvironment second = PlayerEnvironment::makeFresh();
    // Both environments share one home, so both players use one settings file.
    second.homeDir = first.homeDir;
    // The players' settings file: ours, unless their environment names one
    // below the shared home.
    useSettingsFile(first.processEnvironment().value(QStringLiteral("VINDARO_SETTINGS_FILE"), iniPath));
    const QByteArray a = copyClip(dir, QStringLiteral("a.mp4"));
    const QByteArray b = copyClip(dir, QStringLiteral("b.mp4"));
    const QByteArray c = copyClip(dir, QStringLiteral("c.mp4"));
    const QByteArray d = copyClip(dir, QStringLiteral("d.mp4"));

    // Collects the non-empty names of keys 1 to 10 in key order, skipping gaps.
    const auto history = [&] {
        QList<QByteArray> names;
        const settings::IniFile file = onDisk();
        for (int k = 1; k <= 10; ++k)
            if (const QByteArray name = file.readString("HIST", QByteArray::number(k)); !name.isEmpty())
                names << name;
        return names;
    };
    const auto waitForHistory = [&](const QList<QByteArray>& wanted) {
        return QTest::qWaitFor([&] { return history() == wanted; }, 20000);
    };
    // A second process started with a name gives it to the player already running in that
    // environment and exits; the wait allows 15 s for that.
    const auto handOff = [&](const PlayerEnvironment& env, const QByteArray& name) {
        PlayerProcess sender(env, {name}, dir);
        EXPECT_TRUE(sender.waitForExit(15000)) << sender.output().constData();
    };

    PlayerProcess playerA(first, {a}, dir);
    ASSERT_TRUE(waitForHistory({a})) << playerA.output().constData();
    PlayerProcess playerB(second, {b}, dir);
    ASSERT_TRUE(waitForHistory({a, b})) << playerB.output().constData();

    // Player A has not loaded b itself; it must read b from the file before adding c, or c would
    // replace it.
    handOff(first, c);    // player A reads b from the file before adding c
    ASSERT_TRUE(waitForHistory({a, b, c})) << playerA.output().constData();
    // The log line gives the count after the file was reread, so 3 proves that player B's name was
    // kept.
    EXPECT_TRUE(playerA.waitForLine("now 3 name(s)"));
    handOff(second, d);   // player B reads c likewise
    ASSERT_TRUE(waitForHistory({a, b, c, d})) << playerB.output().constData();
    EXPECT_TRUE(playerB.waitForLine("now 4 name(s)"));
    // The file's path appears in player A's log, which each load and save write to.
    EXPECT_TRUE(playerA.output().contains(QFile::encodeName(iniPath)))
        << "each load and save names the file";
}

}  // namespace
