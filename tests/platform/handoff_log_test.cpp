// What the hand-off logs when a start waits on the start-up lock and when a
// sender of this user goes before its connection is taken: it says what
// happened. In a binary of its own, since the start-up lock is held once per
// process.
#include "platform/handoff.h"
#include "platform/runtimedir.h"
#include "testwait.h"

#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vindaro::platform;
using vindaro::test::waitUntil;

namespace {

QStringList logged;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; }

class HandoffLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QLoggingCategory::setFilterRules(QStringLiteral("vindaro.*=true"));
        logged.clear();
        previous = qInstallMessageHandler(keepMessage);
    }
    void TearDown() override { qInstallMessageHandler(previous); }

    bool loggedWith(const QString& part) const
    {
        return std::any_of(logged.begin(), logged.end(), [&](const QString& m) { return m.contains(part); });
    }

    QTemporaryDir runtime;
    QtMessageHandler previous = nullptr;
};

// Another start holds the lock past the wait: that is what the log says.
TEST_F(HandoffLog, ALockHeldElsewhereIsLoggedAsSuch)
{
    const QByteArray socket = handoff::socketPath();
    ASSERT_FALSE(socket.isEmpty());
    const QByteArray lockPath = socket.left(socket.lastIndexOf('/') + 1)
                                + "TVindaro1Form-" + QByteArray::number(::geteuid()) + ".lock";
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);   // a separate open file: this process's own start waits on it

    EXPECT_EQ(HandoffClient::tryHandOff({"/tmp/a.mp4"}, 300), HandoffClient::Result::NoPlayer);
    ::close(fd);
    EXPECT_TRUE(loggedWith(QStringLiteral("held by another process"))) << logged.join('\n').toStdString();
    EXPECT_FALSE(loggedWith(QString::fromLocal8Bit(::strerror(ENOENT)))) << logged.join('\n').toStdString();
}

// A sender of this user that waited in the queue while the player was full
// and gave up is not a connection "from another user".
TEST_F(HandoffLog, ASenderGoneBeforeItsTurnIsNotAnotherUser)
{
    HandoffServer server;
    server.setStallTimeout(1500);
    ASSERT_TRUE(server.listen());
    const QString path = QFile::decodeName(handoff::socketPath());

    std::vector<std::unique_ptr<QLocalSocket>> holders;   // every place taken, each midway through a record
    for (int i = 0; i < handoff::kMaxOpenConnections; ++i) {
        holders.push_back(std::make_unique<QLocalSocket>());
        holders.back()->connectToServer(path);
        ASSERT_TRUE(holders.back()->waitForConnected(5000));
        holders.back()->write("/");
        holders.back()->flush();
    }
    QLocalSocket quitter;
    quitter.connectToServer(path);
    ASSERT_TRUE(quitter.waitForConnected(5000));
    // The player must hold the queued connection before its sender goes.
    ASSERT_TRUE(waitUntil([&] { return server.hasWaitingSenders(); }, 15000));
    quitter.abort();

    // The holders stall and are dropped; then the quitter's turn comes.
    ASSERT_TRUE(waitUntil([&] { return loggedWith(QStringLiteral("had already gone")); }, 15000))
        << logged.join('\n').toStdString();
    EXPECT_FALSE(loggedWith(QStringLiteral("another user"))) << logged.join('\n').toStdString();
}

}  // namespace
