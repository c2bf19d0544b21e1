// The file-type association, written into private XDG folders and read back
// with the desktop's own tools (xdg-mime, desktop-file-validate).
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
    QList<bool> answers;
    QStringList asked;
    void Warn(const QString& text) override { asked << QStringLiteral("warn:") + text; }
    bool Confirm(const QString& text) override
    {
        asked << QStringLiteral("confirm:") + text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
};

const QString kWarn = QStringLiteral("warn:この操作を取り消すことは出来ません。\n決して他人のパソコンでやってはいけません。");
const QString kAsk1 = QStringLiteral("confirm:以下のファイルに関連づけを行います。\n.asf .wmv .mpeg .avi\nその他のファイルは自分でやってください。");
const QString kAsk2 = QStringLiteral("confirm:本当に関連づけていいですか？\n自分の責任でやりますか？");
const QString kAskReal = QStringLiteral("confirm:以下のファイルは再生できないかもしれません。\n.rm .ra .ram \nこれらも一緒に関連づけしますか？");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Association : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::scratchDir();
        target.applicationsDir = root + QStringLiteral("/data/applications");
        target.mimeAppsList = root + QStringLiteral("/config/mimeapps.list");
        target.executable = QStringLiteral("/opt/vindaro/bin/vindaro");
    }

    QString entryPath() const { return target.applicationsDir + QStringLiteral("/vindaro.desktop"); }

    // The default application for `type` as xdg-mime finds it in our folders
    // (the system's folders stay in the search, as on a desktop).
    QString queryDefault(const QString& type) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("KDE_FULL_SESSION"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
        EXPECT_TRUE(p.waitForFinished(20000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    bool nothingWritten() const
    {
        return !QFileInfo::exists(target.mimeAppsList) && !QFileInfo::exists(entryPath());
    }

    QString root;
    shell::AssociationTarget target;
    ScriptedPrompts prompts;
};

}  // namespace

TEST_F(Association, AnythingButYesAtEitherConfirmationWritesNothing)
{
    for (const QList<bool>& answers : {QList<bool>{false}, QList<bool>{true, false}}) {
        ScriptedPrompts p;
        p.answers = answers;
        shell::RelateFileTypes(p, true, target);
        EXPECT_EQ(p.asked.size(), 1 + answers.size());
        EXPECT_EQ(p.asked.value(0), kWarn);
        EXPECT_TRUE(nothingWritten());
    }
}

TEST_F(Association, VideoTypesBecomeOursWithoutRealMedia)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    prompts.answers = {true, true};
    shell::RelateFileTypes(prompts, false, target);
    EXPECT_EQ(prompts.asked, (QStringList{kWarn, kAsk1, kAsk2}));

    for (const char* type : {"video/x-ms-wmv", "application/vnd.ms-asf", "video/mpeg", "video/x-msvideo"})
        EXPECT_EQ(queryDefault(QString::fromLatin1(type)), QStringLiteral("vindaro.desktop")) << type;
    EXPECT_NE(queryDefault(QStringLiteral("application/vnd.rn-realmedia")), QStringLiteral("vindaro.desktop"));

    const QByteArray entry = readAll(entryPath());
    EXPECT_TRUE(entry.contains("Exec=\"/opt/vindaro/bin/vindaro\" %f\n")) << entry.constData();
    EXPECT_FALSE(entry.contains("realmedia"));
    // The database the desktop reads was refreshed.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()) {
        EXPECT_TRUE(readAll(target.applicationsDir + QStringLiteral("/mimeinfo.cache")).contains("video/x-ms-wmv=vindaro.desktop;"));
    }
}

TEST_F(Association, RealMediaTypesOnlyOnYes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    prompts.answers = {true, true, false};
    shell::RelateFileTypes(prompts, true, target);
    EXPECT_EQ(prompts.asked, (QStringList{kWarn, kAsk1, kAsk2, kAskReal}));
    EXPECT_NE(queryDefault(QStringLiteral("application/vnd.rn-realmedia")), QStringLiteral("vindaro.desktop"));
    EXPECT_EQ(queryDefault(QStringLiteral("video/x-ms-wmv")), QStringLiteral("vindaro.desktop"));

    ScriptedPrompts again;
    again.answers = {true, true, true};
    shell::RelateFileTypes(again, true, target);
    for (const char* type : {"application/vnd.rn-realmedia", "audio/vnd.rn-realaudio", "application/ram", "video/x-ms-wmv"})
        EXPECT_EQ(queryDefault(QString::fromLatin1(type)), QStringLiteral("vindaro.desktop")) << type;
    const QByteArray entry = readAll(entryPath());
    EXPECT_TRUE(entry.contains("video/x-ms-wmv;")) << entry.constData();
    EXPECT_TRUE(entry.contains("application/vnd.rn-realmedia;")) << entry.constData();
}

// Other programs' defaults stay behind ours, their other types, comments and
// groups stay as they were, and a second run writes the same bytes again.
TEST_F(Association, OtherProgramsKeepTheirEntries)
{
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
    EXPECT_EQ(list.value("Default Applications", "video/x-ms-wmv"), "vindaro.desktop;other.desktop;");
    EXPECT_EQ(list.value("Default Applications", "text/plain"), "editor.desktop;");
    EXPECT_EQ(list.value("Removed Associations", "image/png"), "viewer.desktop;");
    EXPECT_EQ(list.value("Added Associations", "video/mpeg"), "vindaro.desktop;");
    const QByteArray entry = readAll(entryPath());

    ScriptedPrompts again;
    again.answers = {true, true};
    shell::RelateFileTypes(again, false, target);
    EXPECT_EQ(readAll(target.mimeAppsList), first);
    EXPECT_EQ(readAll(entryPath()), entry);
}

TEST_F(Association, DesktopEntryIsValid)
{
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    target.executable = QStringLiteral("/opt/my \"odd\" $dir/vin%daro\\x");
    prompts.answers = {true, true};
    shell::RelateFileTypes(prompts, false, target);
    QProcess p;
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
        {QStringLiteral("/usr/bin/vindaro"), "\"/usr/bin/vindaro\" %f"},
        {QStringLiteral("/opt/a b/vindaro"), "\"/opt/a b/vindaro\" %f"},
        {QStringLiteral("/o/\"q\"$x`y"), "\"/o/\\\\\"q\\\\\"\\\\$x\\\\`y\" %f"},
        {QStringLiteral("/o/back\\slash"), "\"/o/back\\\\\\\\slash\" %f"},
        {QStringLiteral("/o/100%"), "\"/o/100%%\" %f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::DesktopExecValue(c.path), c.exec) << c.path.toStdString();
}

// A write that fails ends the command with an error; what was written stays.
TEST_F(Association, FailedWriteThrowsAndKeepsEarlierWrites)
{
    writeAll(root + QStringLiteral("/blocker"), "a file, not a folder");
    target.mimeAppsList = root + QStringLiteral("/blocker/mimeapps.list");
    prompts.answers = {true, true};
    EXPECT_THROW(shell::RelateFileTypes(prompts, false, target), std::runtime_error);
    EXPECT_TRUE(QFileInfo::exists(entryPath()));
}

TEST(KeyFileLines, EditsInPlace)
{
    shell::KeyFileLines f("[A]\nx=1\n\n[B]\ny=2");
    f.setValue("A", "z", "3");
    f.setValue("B", "y", "4");
    f.setValue("C", "w", "5");
    EXPECT_EQ(f.text(), "[A]\nx=1\nz=3\n\n[B]\ny=4\n\n[C]\nw=5\n");
    EXPECT_EQ(shell::PutFirstInList("a.desktop;;me.desktop;b.desktop", "me.desktop"), "me.desktop;a.desktop;b.desktop;");
}
