// The file-type association, written into private XDG folders and read back
// with the desktop's own tools (xdg-mime, gio, desktop-file-validate).
#include "platform/desktopentry.h"
#include "shell/association.h"
#include "shell/mimeappslist.h"

#include "testmedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace vindaro;

namespace {

// Answers the questions from a script and records what was asked.
struct ScriptedPrompts : shell::AssociationPrompts {
    // Consumed front to back by Confirm, one answer per question.
    QList<bool> answers;
    // Every Warn and Confirm text in call order, each with a "warn:" or "confirm:" prefix, so a
    // test can compare the whole dialogue with kWarn, kAsk1 and the others as one list.
    QStringList asked;
    void Warn(const QString& text) override { asked << QStringLiteral("warn:") + text; }
    bool Confirm(const QString& text) override
    {
        asked << QStringLiteral("confirm:") + text;
        // Once the script runs out, every further question is answered no, so a script shorter
        // than the dialogue ends in refusal and never in a write.
        return answers.isEmpty() ? false : answers.takeFirst();
    }
};

// Expected entries of ScriptedPrompts::asked, prefix included: kWarn is recorded by Warn, the
// other three by Confirm.
const QString kWarn = QStringLiteral("warn:この操作を取り消すことは出来ません。\n決して他人のパソコンでやってはいけません。");
const QString kAsk1 = QStringLiteral("confirm:以下のファイルに関連づけを行います。\n.asf .wmv .mpeg .avi\nその他のファイルは自分でやってください。");
const QString kAsk2 = QStringLiteral("confirm:本当に関連づけていいですか？\n自分の責任でやりますか？");
// Asked only when RelateFileTypes gets true as its second argument, and only after both
// confirmations were answered yes, as the tests below show.
const QString kAskReal = QStringLiteral("confirm:以下のファイルは再生できないかもしれません。\n.rm .ra .ram \nこれらも一緒に関連づけしますか？");

// A missing or unreadable file reads as an empty array, so contains() on it is false and a
// comparison with real bytes fails instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // Parent folders are created first, so a file can be placed in an XDG folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // An ASSERT in a void helper returns only from this helper; the calling test goes on but is
    // marked failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Association : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh scratch root, and every target path below points into it, so the
        // user's own XDG folders are never touched.
        root = test::scratchDir();
        target.applicationsDir = root + QStringLiteral("/data/applications");
        target.mimeAppsList = root + QStringLiteral("/config/mimeapps.list");
        target.mimeDir = root + QStringLiteral("/data/mime");
        target.iconsDir = root + QStringLiteral("/data/icons");
        // This path need not exist: the tests only compare the entry's Exec and TryExec lines with
        // it.
        target.executable = QStringLiteral("/opt/vindaro/bin/vindaro");
    }

    // The environment of a desktop program of this user: our XDG folders, the
    // system's folders behind them, no desktop of a known kind.
    QProcessEnvironment desktopEnvironment() const
    {
        // Starting from the test's own environment keeps PATH and the rest, so the tools can still
        // be found and run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        // Read from the member systemDataDirs, which PackagedEntryIsNamedAndNotHidden changes
        // before running any tool, so the tools then search its own system folder first.
        env.insert(QStringLiteral("XDG_DATA_DIRS"), systemDataDirs);
        // With these markers gone, the tools act as under no known desktop and answer from the XDG
        // mimeapps lists and desktop entries alone.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("KDE_FULL_SESSION"));
        return env;
    }

    QString runTool(const QString& program, const QStringList& arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(desktopEnvironment());
        p.start(program, arguments);
        // A tool that hangs fails the test after 20 s instead of blocking it; the output is
        // trimmed so it compares with a bare id such as "vindaro.desktop".
        EXPECT_TRUE(p.waitForFinished(20000)) << program.toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The file RelateFileTypes writes as our own entry; its file name is the desktop id that the
    // defaults name.
    QString entryPath() const { return target.applicationsDir + QStringLiteral("/vindaro.desktop"); }

    // The default application for `type` as xdg-mime finds it in our folders
    // (the system's folders stay in the search, as on a desktop).
    QString queryDefault(const QString& type) const
    {
        return runTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    }

    // The type GIO gives a file of this name, as a file manager would see it.
    QString contentTypeOfName(const QString& fileName) const
    {
        const QString path = root + QLatin1Char('/') + fileName;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The file is created under root, so every file checked by name stays in the scratch
        // folder.
        file.write("\x01\x02\x03\x04");   // no known content: the name decides (GIO takes an empty file for text)
        file.close();
        const QString info = runTool(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                                            QStringLiteral("standard::content-type"), path});
        // gio prints a line "standard::content-type: X"; the text after that marker, up to the end
        // of its line, is X, and it is empty when the marker is missing.
        return info.section(QStringLiteral("standard::content-type: "), 1).section(QLatin1Char('\n'), 0, 0);
    }

    bool nothingWritten() const
    {
        // Only the list and our entry are checked; the mime and icons folders are not.
        return !QFileInfo::exists(target.mimeAppsList) && !QFileInfo::exists(entryPath());
    }

    QString root;
    // The system folders searched behind ours; one test puts its own folder in front.
    QString systemDataDirs = QStringLiteral("/usr/local/share:/usr/share");
    shell::AssociationTarget target;
    // Shared by the tests that run once; tests that run a second time use a fresh ScriptedPrompts,
    // so the second dialogue is recorded from an empty list.
    ScriptedPrompts prompts;
};

}  // namespace

TEST_F(Association, AnythingButYesAtEitherConfirmationWritesNothing)
{
    // No at the first question, and yes then no at the second; neither script reaches the
    // RealMedia question.
    for (const QList<bool>& answers : {QList<bool>{false}, QList<bool>{true, false}}) {
        // A fresh recorder for each script, so asked counts this run only.
        ScriptedPrompts p;
        p.answers = answers;
        shell::RelateFileTypes(p, true, target);
        // The warning plus one question per answer: for {true, false} that is warn, kAsk1, kAsk2,
        // three entries, so a no ends the questions at once.
        EXPECT_EQ(p.asked.size(), 1 + answers.size());
        EXPECT_EQ(p.asked.value(0), kWarn);
        // Both runs use the same target, so neither of them may have left a file.
        EXPECT_TRUE(nothingWritten());
    }
}

TEST_F(Association, VideoTypesBecomeOursWithoutRealMedia)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    // With false as the second argument there is no RealMedia question, so two yeses suffice.
    prompts.answers = {true, true};
    shell::RelateFileTypes(prompts, false, target);
    EXPECT_EQ(prompts.asked, (QStringList{kWarn, kAsk1, kAsk2}));

    // One type for each extension named in kAsk1: .wmv, .asf, .mpeg and .avi.
    for (const char* type : {"video/x-ms-wmv", "application/vnd.ms-asf", "video/mpeg", "video/x-msvideo"})
        EXPECT_EQ(queryDefault(QString::fromLatin1(type)), QStringLiteral("vindaro.desktop")) << type;
    // No RealMedia type may reach the list when that question was never asked.
    EXPECT_FALSE(readAll(target.mimeAppsList).contains("realmedia"));

    // The entry is the packaged one, starting this program: names, icon, every type the player plays.
    const QByteArray entry = readAll(entryPath());
    // Parses the entry into group and key lookups; value() gives an optional, as the value_or
    // below shows.
    shell::KeyFileLines lines(entry);
    // The path in double quotes, followed by %F, which is the form
    // DesktopExec.QuotesAndEscapesThePath checks.
    EXPECT_EQ(lines.value("Desktop Entry", "Exec"), "\"/opt/vindaro/bin/vindaro\" %F");
    EXPECT_EQ(lines.value("Desktop Entry", "TryExec"), "/opt/vindaro/bin/vindaro");
    EXPECT_EQ(lines.value("Desktop Entry", "Name[ja]"), "Vindaro 日本語版");
    EXPECT_EQ(lines.value("Desktop Entry", "Icon"), "vindaro");
    // MimeType is a list of types, each ended by ";"; a missing key becomes an empty list, so the
    // loop then fails once for each type.
    const QList<QByteArray> entryTypes = shell::SplitList(lines.value("Desktop Entry", "MimeType").value_or(""));
    for (const QString& type : platform::DesktopEntryMimeTypes())
        EXPECT_TRUE(entryTypes.contains(type.toUtf8())) << type.toStdString();
    // The icon that Icon=vindaro names, under the hicolor theme's scalable apps folder.
    EXPECT_TRUE(QFileInfo(target.iconsDir + QStringLiteral("/hicolor/scalable/apps/vindaro.svg")).size() > 0);

    // Names the shared MIME database has no type for get ours, and open in the player.
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        GTEST_SKIP() << "gio is not installed";
    // Extensions that GIO must map to these types through the MIME data written by
    // RelateFileTypes; "b.MPV2" checks that an upper-case extension matches too.
    const struct {
        const char* name;
        const char* type;
    } ownNames[] = {{"song.mpa", "audio/mpeg"}, {"a.mp2v", "video/mpeg"}, {"b.MPV2", "video/mpeg"}};
    for (const auto& c : ownNames) {
        EXPECT_EQ(contentTypeOfName(QString::fromLatin1(c.name)), QString::fromLatin1(c.type)) << c.name;
        // The type found from the name must also open in the player by default.
        EXPECT_EQ(queryDefault(QString::fromLatin1(c.type)), QStringLiteral("vindaro.desktop")) << c.name;
    }
    // The database the desktop reads was refreshed.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()) {
        // update-desktop-database writes mimeinfo.cache into the applications folder; its contents
        // are checked only where that tool is installed.
        EXPECT_TRUE(readAll(target.applicationsDir + QStringLiteral("/mimeinfo.cache")).contains("video/x-ms-wmv=vindaro.desktop;"));
    }
}

TEST_F(Association, RealMediaTypesOnlyOnYes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    // The third answer refuses RealMedia: the video types are still written, the RealMedia types
    // are not.
    prompts.answers = {true, true, false};
    shell::RelateFileTypes(prompts, true, target);
    EXPECT_EQ(prompts.asked, (QStringList{kWarn, kAsk1, kAsk2, kAskReal}));
    EXPECT_FALSE(readAll(target.mimeAppsList).contains("realmedia"));
    EXPECT_EQ(queryDefault(QStringLiteral("video/x-ms-wmv")), QStringLiteral("vindaro.desktop"));

    ScriptedPrompts again;
    // A second run on the same target, this time with yes to all three questions: it adds the
    // RealMedia types and keeps the video types written by the first run.
    again.answers = {true, true, true};
    shell::RelateFileTypes(again, true, target);
    for (const char* type : {"application/vnd.rn-realmedia", "audio/vnd.rn-realaudio", "application/ram", "video/x-ms-wmv"})
        EXPECT_EQ(queryDefault(QString::fromLatin1(type)), QStringLiteral("vindaro.desktop")) << type;
    const QByteArray entry = readAll(entryPath());
    // Each type in MimeType is ended by ";", so both the old and the added type must show up in
    // the same list.
    EXPECT_TRUE(entry.contains("video/x-ms-wmv;")) << entry.constData();
    EXPECT_TRUE(entry.contains("application/vnd.rn-realmedia;")) << entry.constData();
}

// With the package's entry installed, the defaults name it and nothing of
// ours hides it: GIO, as the desktop's "Open with" does, finds the packaged one.
TEST_F(Association, PackagedEntryIsNamedAndNotHidden)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        GTEST_SKIP() << "gio is not installed";
    // A system data folder under root; it goes first in systemDataDirs, so both
    // FindPackagedDesktopEntry and the tools find the packaged entry there.
    const QString system = root + QStringLiteral("/system");
    writeAll(system + QStringLiteral("/applications/vindaro.desktop"), platform::PackagedDesktopEntry());
    systemDataDirs = system + QStringLiteral(":/usr/share");
    // The entry's TryExec names "vindaro" on the PATH.
    QDir().mkpath(system + QStringLiteral("/bin"));
    // A link to /bin/true named vindaro, so the packaged entry's TryExec finds an executable on
    // the PATH that gio is given below.
    QFile::link(QStringLiteral("/bin/true"), system + QStringLiteral("/bin/vindaro"));
    // FindPackagedDesktopEntry reads XDG_DATA_DIRS from this process's environment, so the
    // variable is set just around that call.
    qputenv("XDG_DATA_DIRS", systemDataDirs.toUtf8());
    target.packagedEntry = shell::FindPackagedDesktopEntry();
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(target.packagedEntry, system + QStringLiteral("/applications/vindaro.desktop"));
    // What a player run before the package was installed left: an entry of
    // our id that hides the packaged one. Another program's entry stays.
    writeAll(entryPath(), "[Desktop Entry]\nType=Application\nName=Vindaro\n"
                          "Exec=\"/home/u/build/vindaro\" %F\nMimeType=video/x-msvideo;\n");
    const QString otherEntry = target.applicationsDir + QStringLiteral("/mpv.desktop");
    writeAll(otherEntry, "[Desktop Entry]\nType=Application\nName=mpv\nExec=mpv %F\n");

    prompts.answers = {true, true, true};
    shell::RelateFileTypes(prompts, true, target);
    // With packagedEntry set, the run removes our own-id entry and writes no mime or icons folder,
    // while mpv.desktop stays where it was.
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_TRUE(QFileInfo::exists(otherEntry));
    EXPECT_FALSE(QFileInfo::exists(target.mimeDir));
    EXPECT_FALSE(QFileInfo::exists(target.iconsDir));
    shell::KeyFileLines list(readAll(target.mimeAppsList));
    // The defaults name the packaged entry's id, for both the video and the RealMedia types.
    EXPECT_EQ(list.value("Default Applications", "video/x-msvideo"), "vindaro.desktop;");
    EXPECT_EQ(list.value("Default Applications", "application/vnd.rn-realmedia"), "vindaro.desktop;");

    QProcess gio;
    QProcessEnvironment env = desktopEnvironment();
    // The bin folder goes first on PATH, so gio finds the packaged entry's TryExec and keeps the
    // entry.
    env.insert(QStringLiteral("PATH"), system + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    gio.setProcessEnvironment(env);
    gio.start(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("video/x-msvideo")});
    ASSERT_TRUE(gio.waitForFinished(20000));
    const QString said = QString::fromUtf8(gio.readAllStandardOutput());
    // The expected text is gio's own line, including the closing quotation mark it puts after the
    // type.
    EXPECT_TRUE(said.contains(QStringLiteral("video/x-msvideo”: vindaro.desktop\n"))) << said.toStdString();
}

// Other programs' defaults stay behind ours, their other types, comments and
// groups stay as they were, and a second run writes the same bytes again.
TEST_F(Association, OtherProgramsKeepTheirEntries)
{
    // The list holds a comment, another program's default for one of our types, a type of no
    // concern to us, and a Removed Associations group.
    writeAll(target.mimeAppsList,
             "# mine\n"
             "[Default Applications]\n"
             "video/x-ms-wmv=other.desktop;\n"
             "text/plain=editor.desktop;\n"
             "\n"
             "[Removed Associations]\n"
             "image/png=viewer.desktop;\n");
    prompts.answers = {true, true};
    shell::RelateFileTypes(prompts, false, target);
    const QByteArray first = readAll(target.mimeAppsList);
    shell::KeyFileLines list(first);
    EXPECT_TRUE(first.startsWith("# mine\n[Default Applications]\n"));
    // Ours goes first and other.desktop stays behind it, in the manner of PutFirstInList.
    EXPECT_EQ(list.value("Default Applications", "video/x-ms-wmv"), "vindaro.desktop;other.desktop;");
    EXPECT_EQ(list.value("Default Applications", "text/plain"), "editor.desktop;");
    EXPECT_EQ(list.value("Removed Associations", "image/png"), "viewer.desktop;");
    // The types are also recorded in Added Associations, as shown here for video/mpeg.
    EXPECT_EQ(list.value("Added Associations", "video/mpeg"), "vindaro.desktop;");
    const QByteArray entry = readAll(entryPath());

    ScriptedPrompts again;
    again.answers = {true, true};
    shell::RelateFileTypes(again, false, target);
    // The second run gives the same bytes for both files: no id is added twice and no line moves.
    EXPECT_EQ(readAll(target.mimeAppsList), first);
    EXPECT_EQ(readAll(entryPath()), entry);
}

TEST_F(Association, DesktopEntryIsValid)
{
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    // A blank, double quotes, a dollar sign, a percent sign and a backslash, each needing escaping
    // in Exec; the validator passing shows the escaped value keeps to the desktop entry rules.
    target.executable = QStringLiteral("/opt/my \"odd\" $dir/vin%daro\\x");
    prompts.answers = {true, true};
    shell::RelateFileTypes(prompts, false, target);
    QProcess p;
    // Run with the test's own environment, since only the file itself is checked.
    p.start(validate, {entryPath()});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().constData();
}

TEST(DesktopExec, QuotesAndEscapesThePath)
{
    const struct {
        QString path;
        QByteArray exec;
    } cases[] = {
        {QStringLiteral("/usr/bin/vindaro"), "\"/usr/bin/vindaro\" %F"},
        {QStringLiteral("/opt/a b/vindaro"), "\"/opt/a b/vindaro\" %F"},
        {QStringLiteral("/o/\"q\"$x`y"), "\"/o/\\\\\"q\\\\\"\\\\$x\\\\`y\" %F"},
        {QStringLiteral("/o/back\\slash"), "\"/o/back\\\\\\\\slash\" %F"},
        {QStringLiteral("/o/100%"), "\"/o/100%%\" %F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::DesktopExecValue(c.path), c.exec) << c.path.toStdString();
}

// A write that fails ends the command with an error; what was written stays.
TEST_F(Association, FailedWriteThrowsAndKeepsEarlierWrites)
{
    // A plain file where the list's folder should be, so the list cannot be written.
    writeAll(root + QStringLiteral("/blocker"), "a file, not a folder");
    target.mimeAppsList = root + QStringLiteral("/blocker/mimeapps.list");
    prompts.answers = {true, true};
    EXPECT_THROW(shell::RelateFileTypes(prompts, false, target), std::runtime_error);
    // The entry was written before the list and stays in place after the throw.
    EXPECT_TRUE(QFileInfo::exists(entryPath()));
}

TEST(KeyFileLines, EditsInPlace)
{
    // A key of an existing group goes after that group's last key and before its blank line; an
    // existing key is changed where it stands; a new group is added at the end behind a blank
    // line; the text ends with a newline even though the input does not.
    shell::KeyFileLines f("[A]\nx=1\n\n[B]\ny=2");
    f.setValue("A", "z", "3");
    f.setValue("B", "y", "4");
    f.setValue("C", "w", "5");
    EXPECT_EQ(f.text(), "[A]\nx=1\nz=3\n\n[B]\ny=4\n\n[C]\nw=5\n");
    // Empty items are dropped, the named id is moved to the front, and every item is ended by ";".
    EXPECT_EQ(shell::PutFirstInList("a.desktop;;me.desktop;b.desktop", "me.desktop"), "me.desktop;a.desktop;b.desktop;");
}
