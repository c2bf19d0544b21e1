// A player installed under /usr keeps every user's settings in that user's
// configuration folder: root runs it first, then another user. Needs root
// (to install under /usr and to become another user); skipped otherwise.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534;   // nobody

// Runs the installed stand-in as `uid` with its own configuration folder;
// returns its lines.
QStringList runAs(const QString& program, uid_t uid, const QString& configHome, const QString& name)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VINDARO_SETTINGS_FILE"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("HOME"), configHome);
    run.setProcessEnvironment(env);
    QStringList args;
    if (uid != 0)
        args << QStringLiteral("--reuid=%1").arg(uid) << QStringLiteral("--regid=%1").arg(uid)
             << QStringLiteral("--clear-groups");
    args << program << name;
    run.start(QStringLiteral("setpriv"), args);
    EXPECT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(SystemInstall, EveryUserKeepsSettingsInTheirOwnConfigFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing under /usr and changing user need root";
    const QString folder = QStringLiteral("/usr/local/lib/vindaro-settings-test-%1").arg(::getpid());
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Cleanup {
        QString folder;
        ~Cleanup() { QDir(folder).removeRecursively(); }
    } cleanup {folder};
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString program = folder + QStringLiteral("/vindaro");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SETTINGS_PEER), program));
    ::chmod(QFile::encodeName(program).constData(), 0755);

    QTemporaryDir homes;
    const QString rootConfig = homes.filePath(QStringLiteral("root"));
    const QString otherConfig = homes.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(otherConfig));
    ::chmod(QFile::encodeName(homes.path()).constData(), 0755);
    ASSERT_EQ(::chown(QFile::encodeName(otherConfig).constData(), kOtherUser, kOtherUser), 0);

    EXPECT_EQ(runAs(program, 0, rootConfig, QStringLiteral("/root/secret.mp4")),
              (QStringList{QStringLiteral("path ") + rootConfig + QStringLiteral("/vindaro/vindaro.ini"),
                           QStringLiteral("history /root/secret.mp4")}));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/vindaro.ini"))) << "root wrote beside the shared executable";

    // A file that an older player left beside the executable is not read either.
    QFile left(folder + QStringLiteral("/vindaro.ini"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("[HIST]\n1=/root/older.mp4\n");
    left.close();
    EXPECT_EQ(runAs(program, kOtherUser, otherConfig, QStringLiteral("/home/u/mine.mp4")),
              (QStringList{QStringLiteral("path ") + otherConfig + QStringLiteral("/vindaro/vindaro.ini"),
                           QStringLiteral("history /home/u/mine.mp4")}));
}

}  // namespace
