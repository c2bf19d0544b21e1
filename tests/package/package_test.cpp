// The Debian package end to end: made from this build tree by
// scripts/package.sh, validated, installed on this machine with dpkg, the
// installed player started on a clip as an unprivileged user, and purged.
// dpkg needs root (CI runs as root); elsewhere the tests are skipped. A vindaro
// package that was installed before the test is never touched.
#include "shell/association.h"
#include "shell/mimeappslist.h"
#include "testmedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

namespace {

struct RunResult {
    int exitCode = -1;
    QByteArray output;
};

RunResult run(const QString& program, const QStringList& arguments, int timeoutMs = 120000,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, process.readAll() + "\n(" + program.toUtf8() + " did not finish in time)"};
    }
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, process.readAll()};
}

// Present in dpkg's database in any state but "not installed" (a package left
// half-configured or with its configuration files counts).
bool packageKnownToDpkg()
{
    const RunResult status = run(QStringLiteral("dpkg-query"),
                                 {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("vindaro")});
    return status.exitCode == 0 && !status.output.endsWith("not-installed");
}

// Stands while the package that this test installed may be on the machine, so
// that a run cut short (a timeout kills the test) is cleaned up by the next
// one, and a package the user installed is told apart from it.
const QString kInstalledMarker = QStringLiteral("/tmp/vindaro-package-test.installed");

void purgeIfPresent()
{
    if (packageKnownToDpkg())
        run(QStringLiteral("dpkg"), {QStringLiteral("--purge"), QStringLiteral("vindaro")});
    if (!packageKnownToDpkg())
        QFile::remove(kInstalledMarker);
}

QStringList lines(const QByteArray& text)
{
    QStringList result;
    for (const QByteArray& line : text.split('\n'))
        if (!line.trimmed().isEmpty())
            result.append(QString::fromUtf8(line));
    return result;
}

// The installed player, started with a clean environment of its own: its
// logging categories on, its settings where the rules put them (no
// VINDARO_SETTINGS_FILE), its hand-off socket in a private runtime folder.
class InstalledPlayer {
public:
    InstalledPlayer(const QString& home, const QString& clip, const passwd* user)
    {
        QStringList arguments;
        QString program = QStringLiteral("env");
        if (user) {
            program = QStringLiteral("setpriv");
            arguments << QStringLiteral("--reuid=%1").arg(user->pw_uid)
                      << QStringLiteral("--regid=%1").arg(user->pw_gid)
                      << QStringLiteral("--clear-groups") << QStringLiteral("--") << QStringLiteral("env");
        }
        arguments << QStringLiteral("-i") << QStringLiteral("DISPLAY=") + qEnvironmentVariable("DISPLAY")
                  << QStringLiteral("HOME=") + home << QStringLiteral("XDG_RUNTIME_DIR=") + home + QStringLiteral("/run")
                  << QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config")
                  << QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/data")
                  << QStringLiteral("PATH=/usr/bin:/bin") << QStringLiteral("QT_LOGGING_RULES=vindaro.*=true")
                  << QStringLiteral("QT_MESSAGE_PATTERN=%{category}: %{message}")
                  << QStringLiteral("/usr/bin/vindaro") << clip;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, arguments);
        process_.waitForStarted(10000);
    }
    ~InstalledPlayer()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

    bool waitForLine(const QByteArray& text, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output_.contains(text) && timer.elapsed() < timeoutMs
               && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            output_ += process_.readAll();
        }
        output_ += process_.readAll();
        return output_.contains(text);
    }
    const QByteArray& output() const { return output_; }

private:
    QProcess process_;
    QByteArray output_;
};

// A home of its own for one run of the installed player, owned by `user`
// (or root), holding a copy of the clip the player may read.
QString makeHome(QTemporaryDir& dir, const passwd* user, QString* clip)
{
    const QString home = dir.path();
    QDir().mkpath(home + QStringLiteral("/run"));
    *clip = home + QStringLiteral("/clip.mp4");
    QFile::copy(vindaro::test::avClip(320, 240, 5.0), *clip);
    const uid_t uid = user ? user->pw_uid : 0;
    const gid_t gid = user ? user->pw_gid : 0;
    for (const QString& path : {home, home + QStringLiteral("/run"), *clip}) {
        if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0)
            return {};
    }
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return home;
}

class DebianPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0) {
            skipReason_ = "installing a package needs root";
            return;
        }
        // Checkouts on this machine share one dpkg database: one package
        // test at a time. The lock ends with the process.
        const int lock = ::open("/tmp/vindaro-package-test.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
            skipReason_ = "the package test lock cannot be taken";
            return;
        }
        if (QFileInfo::exists(kInstalledMarker))
            purgeIfPresent();
        if (packageKnownToDpkg()) {
            skipReason_ = "a vindaro package is installed on this machine; it is left alone";
            return;
        }
        outputDir_ = new QTemporaryDir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VINDARO_BUILD_DIR"), QStringLiteral(VINDARO_BUILD_DIR));
        made_ = run(QStringLiteral(VINDARO_PACKAGE_SCRIPT),
                    {QStringLiteral("--no-build"), QStringLiteral("--check"), outputDir_->path()}, 400000,
                    environment);
        const QStringList said = lines(made_.output);
        debPath_ = said.isEmpty() ? QString() : said.last();
    }

    static void TearDownTestSuite()
    {
        if (outputDir_)
            purgeIfPresent();
        delete outputDir_;
        outputDir_ = nullptr;
    }

    void SetUp() override
    {
        if (!skipReason_.isEmpty())
            GTEST_SKIP() << skipReason_.toStdString();
        ASSERT_TRUE(QFileInfo(debPath_).isFile()) << made_.output.constData();
    }

    static QByteArray field(const char* name)
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), debPath_, QString::fromLatin1(name)})
            .output.trimmed();
    }

    // Installs the package, marked as this test's own until it is purged.
    static void install()
    {
        QFile marker(kInstalledMarker);
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.close();
        const RunResult installed = run(QStringLiteral("dpkg"), {QStringLiteral("-i"), debPath_});
        ASSERT_EQ(installed.exitCode, 0) << installed.output.constData();
    }

    // The files (not folders) the package puts on the system, as absolute paths.
    static QStringList packagedFiles()
    {
        QStringList files;
        const RunResult listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), debPath_});
        for (const QString& line : lines(listing.output)) {
            if (line.startsWith(QLatin1Char('-')))  // "-rw-r--r-- root/root 787 date time ./usr/..."
                files.append(line.section(QLatin1Char(' '), -1).mid(1));
        }
        return files;
    }

    static inline QString skipReason_;
    static inline QTemporaryDir* outputDir_ = nullptr;
    static inline RunResult made_;
    static inline QString debPath_;
};

TEST_F(DebianPackage, IsBuiltUnderItsVersionAndPassesLintianAndTheValidators)
{
    EXPECT_EQ(made_.exitCode, 0) << "lintian, appstreamcli or desktop-file-validate refused it:\n"
                                 << made_.output.constData();
    EXPECT_EQ(QFileInfo(debPath_).fileName().toStdString(), "vindaro_" VINDARO_VERSION "_amd64.deb");
    EXPECT_EQ(field("Version").toStdString(), VINDARO_VERSION);
    for (const QString& line : lines(made_.output))
        EXPECT_FALSE(line.startsWith(QStringLiteral("E: "))) << line.toStdString();
    // Warnings are allowed; they are shown so that they get read.
    for (const QString& line : lines(made_.output))
        if (line.startsWith(QStringLiteral("W: ")))
            std::printf("lintian: %s\n", qPrintable(line));
}

TEST_F(DebianPackage, HoldsThePlayerWithItsDesktopFilesAndDependsOnRuntimePackagesOnly)
{
    const QStringList files = packagedFiles();
    for (const char* expected : {"/usr/bin/vindaro", "/usr/lib/vindaro/libvindaro-player.so",
                                 "/usr/share/applications/vindaro.desktop",
                                 "/usr/share/metainfo/org.vindaro.Vindaro.metainfo.xml",
                                 "/usr/share/icons/hicolor/scalable/apps/vindaro.svg",
                                 "/usr/share/icons/hicolor/48x48/apps/vindaro.png",
                                 "/usr/share/icons/hicolor/256x256/apps/vindaro.png",
                                 "/usr/share/man/man1/vindaro.1.gz", "/usr/share/doc/vindaro/copyright",
                                 "/usr/share/mime/packages/vindaro.xml",
                                 "/usr/share/doc/vindaro/changelog.gz"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(expected))) << expected << " missing from " << qPrintable(files.join(' '));

    QTemporaryDir contents;
    run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), debPath_, contents.path()});
    for (int size : {16, 32, 48, 128, 256}) {
        const QString png = contents.path() + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/vindaro.png").arg(size);
        EXPECT_EQ(QImage(png).size(), QSize(size, size)) << qPrintable(png);
    }
    QFile entry(contents.path() + QStringLiteral("/usr/share/applications/vindaro.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray desktop = entry.readAll();
    EXPECT_TRUE(desktop.contains("\nExec=vindaro %F\n")) << "several names go to one hand-off";
    EXPECT_TRUE(desktop.contains("\nName[ja]=")) << "a Japanese name beside the English one";
    EXPECT_TRUE(desktop.contains("video/mp4;")) << "the MIME types the player opens";

    const QByteArray depends = field("Depends");
    for (const char* needed : {"libqt6widgets6", "libgstreamer1.0-0", "libgstreamer-plugins-base1.0-0",
                               "qt6-qpa-plugins", "gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good",
                               "gstreamer1.0-plugins-bad", "gstreamer1.0-plugins-ugly", "gstreamer1.0-libav",
                               "gstreamer1.0-x", "fonts-ipafont-gothic"})
        EXPECT_TRUE(depends.contains(needed)) << needed << " missing from " << depends.constData();
    for (const char* buildOnly : {"-dev", "cmake", "googletest", "gtest", "ffmpeg", "xvfb", "lintian"})
        EXPECT_FALSE(depends.contains(buildOnly)) << buildOnly << " is no runtime need: " << depends.constData();
}

// The installed player plays, and keeps its settings in the user's XDG
// folder, root's included: never beside the shared executable, where every
// user would read them. Purging removes every file of the package.
TEST_F(DebianPackage, InstalledPlayerPlaysKeepsUserSettingsInXdgAndPurgeLeavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(install());
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const passwd user = *nobody;

    {
        QTemporaryDir dir;
        QString clip;
        const QString home = makeHome(dir, &user, &clip);
        ASSERT_FALSE(home.isEmpty());
        InstalledPlayer player(home, clip, &user);
        EXPECT_TRUE(player.waitForLine("status: 0:00:01 / 0:00:05")) << "the clip did not play:\n"
                                                                    << player.output().constData();
        EXPECT_TRUE(player.output().contains("first frame shown"));
        const QString xdgIni = home + QStringLiteral("/config/vindaro/vindaro.ini");
        EXPECT_TRUE(player.output().contains("saved: \"" + QFile::encodeName(xdgIni) + '"'))
            << player.output().constData();
        EXPECT_TRUE(QFileInfo::exists(xdgIni));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/bin/vindaro.ini")));
    }
    {
        QTemporaryDir dir;
        QString clip;
        const QString home = makeHome(dir, nullptr, &clip);
        InstalledPlayer player(home, clip, nullptr);
        const QString xdgIni = home + QStringLiteral("/config/vindaro/vindaro.ini");
        EXPECT_TRUE(player.waitForLine("saved: \"" + QFile::encodeName(xdgIni) + '"')) << player.output().constData();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/bin/vindaro.ini")));

    const RunResult purged = run(QStringLiteral("dpkg"), {QStringLiteral("--purge"), QStringLiteral("vindaro")});
    EXPECT_EQ(purged.exitCode, 0) << purged.output.constData();
    EXPECT_FALSE(packageKnownToDpkg());
    QStringList paths = packagedFiles();
    ASSERT_TRUE(paths.contains(QStringLiteral("/usr/bin/vindaro")));
    paths << QStringLiteral("/usr/bin/vindaro.ini") << QStringLiteral("/usr/share/doc/vindaro");
    QStringList left;
    for (const QString& path : paths)
        if (QFileInfo::exists(path))
            left.append(path);
    EXPECT_TRUE(left.isEmpty()) << "left behind: " << qPrintable(left.join(QLatin1Char(' ')));
}

// A user's association with the package installed names the packaged entry
// (GIO finds no entry of the user's that hides it); the package's MIME
// definitions give .mpa its type. After a purge nothing of ours is left in the
// way: xdg-open opens an .avi with the user's other player.
TEST_F(DebianPackage, AssociationNamesThePackagedEntryAndOutlivesNoPurge)
{
    ASSERT_NO_FATAL_FAILURE(install());

    QTemporaryDir home;
    const QString data = home.path() + QStringLiteral("/data");
    vindaro::shell::AssociationTarget target;
    target.applicationsDir = data + QStringLiteral("/applications");
    target.mimeDir = data + QStringLiteral("/mime");
    target.iconsDir = data + QStringLiteral("/icons");
    target.mimeAppsList = home.path() + QStringLiteral("/config/mimeapps.list");
    target.executable = QStringLiteral("/usr/bin/vindaro");
    target.packagedEntry = vindaro::shell::FindPackagedDesktopEntry();
    EXPECT_EQ(target.packagedEntry, QStringLiteral("/usr/share/applications/vindaro.desktop"));

    // The user's other player: records what it was asked to open.
    const QString opened = home.path() + QStringLiteral("/opened");
    const QString otherPlayer = home.path() + QStringLiteral("/otherplayer");
    {
        QFile script(otherPlayer);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(opened) + "'\n");
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        QDir().mkpath(target.applicationsDir);
        QFile entry(target.applicationsDir + QStringLiteral("/otherplayer.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Other\nExec=" + QFile::encodeName(otherPlayer)
                    + " %f\nMimeType=video/x-msvideo;audio/mpeg;\n");
    }
    run(QStringLiteral("update-desktop-database"), {target.applicationsDir});

    struct Answers : vindaro::shell::AssociationPrompts {
        void Warn(const QString&) override {}
        bool Confirm(const QString&) override { return true; }
    } yes;
    vindaro::shell::RelateFileTypes(yes, true, target);
    EXPECT_FALSE(QFileInfo::exists(target.applicationsDir + QStringLiteral("/vindaro.desktop")));

    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    desktop.insert(QStringLiteral("HOME"), home.path());
    desktop.insert(QStringLiteral("XDG_DATA_HOME"), data);
    desktop.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    desktop.remove(QStringLiteral("XDG_DATA_DIRS"));
    desktop.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    const RunResult mime = run(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("video/x-msvideo")},
                               20000, desktop);
    EXPECT_TRUE(mime.output.contains("video/x-msvideo\xe2\x80\x9d: vindaro.desktop\n")) << mime.output.constData();

    const QString mpa = home.path() + QStringLiteral("/song.mpa");
    {
        QFile file(mpa);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x01\x02\x03\x04");   // no known content: the name decides
    }
    const RunResult type = run(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                                        QStringLiteral("standard::content-type"), mpa},
                               20000, desktop);
    EXPECT_TRUE(type.output.contains("standard::content-type: audio/mpeg\n")) << type.output.constData();

    const RunResult purged = run(QStringLiteral("dpkg"), {QStringLiteral("--purge"), QStringLiteral("vindaro")});
    ASSERT_EQ(purged.exitCode, 0) << purged.output.constData();
    const QString avi = home.path() + QStringLiteral("/clip.avi");
    {
        QFile file(avi);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("RIFF\x24\0\0\0AVI LIST", 16) + QByteArray(32, '\0'));
    }
    const RunResult xdgOpen = run(QStringLiteral("xdg-open"), {avi}, 30000, desktop);
    EXPECT_EQ(xdgOpen.exitCode, 0) << xdgOpen.output.constData();
    QFile record(opened);
    EXPECT_TRUE(record.open(QIODevice::ReadOnly)) << "the other player was not started: " << xdgOpen.output.constData();
    EXPECT_EQ(record.readAll(), QFile::encodeName(avi));
}

}  // namespace
