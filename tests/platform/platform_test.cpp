// The platform layer with real processes: hand-off between a listening peer
// and sending peers, raw clients that misbehave, the window registry across a
// crash, detached process starts, and the private runtime folder.
//
// Not covered here: a connection from another user being refused by the peer
// credential check. The tests run as root, and the socket's folder and the
// socket itself already keep other users out before any credential is read,
// so there is no way to bring a foreign user's connection to the check here.
#include "func/func.h"
#include "platform/handoff.h"
#include "platform/launch.h"
#include "platform/runtimedir.h"
#include "platform/windowregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace vindaro::platform;

namespace {

// Handoff_peer drops the first character of each name argument and reads the rest as hex, so the
// 'x' prefix keeps an empty name as a real argument. For example, "ab" becomes "x6162" and ""
// becomes "x".
QString Hex(const QByteArray& name) { return QLatin1Char('x') + QString::fromLatin1(name.toHex()); }

// One handoff_peer process with its own runtime folder and working directory.
class Peer {
public:
    // The peer gets this test's runtime folder as XDG_RUNTIME_DIR, so it finds the same hand-off
    // socket and registry folder as the test process and its other peers. A non-empty barrier is
    // passed on as PEER_BARRIER for the "start" mode.
    Peer(const QString& runtime, const QStringList& args, const QString& cwd = QString(),
         const QString& barrier = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        if (!barrier.isEmpty())
            env.insert(QStringLiteral("PEER_BARRIER"), barrier);
        process_.setProcessEnvironment(env);
        if (!cwd.isEmpty())
            process_.setWorkingDirectory(cwd);
        // Only stdout is read back as lines, so the peer's stderr goes straight to the test's
        // stderr and cannot mix into the parsed output.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(HANDOFF_PEER), args);
        EXPECT_TRUE(process_.waitForStarted(5000));
    }

    // A peer still running at the end of its scope is killed and reaped, so no process outlives
    // its test or keeps a socket open into the next one.
    ~Peer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Waits until the line appears among the complete lines read so far. It gives up early when
    // the peer has ended and no more output comes, or when the time runs out. A wait that times
    // out while the peer still runs just goes round again, and the next pass sees no time left.
    bool waitForLine(const QByteArray& line, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!lines().contains(line)) {
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0 || (!process_.waitForReadyRead(left) && process_.state() == QProcess::NotRunning))
                return lines().contains(line);
        }
        return true;
    }

    // All stdout is kept in buffer_, so every call returns the whole history of complete lines,
    // not only new ones. For example, a buffer "a\nb" splits into "a" and "b", and "b" is dropped
    // until its line break arrives.
    QList<QByteArray> lines()
    {
        buffer_ += process_.readAllStandardOutput();
        QList<QByteArray> all = buffer_.split('\n');
        all.removeLast();   // the part after the last line break
        return all;
    }

    // Names received, in order of arrival.
    QList<QByteArray> names()
    {
        // Only "name " lines count; other status lines such as "finished" or "own ..." are
        // skipped. The five characters of the prefix are cut off before the hex is decoded.
        QList<QByteArray> out;
        for (const QByteArray& line : lines()) {
            if (line.startsWith("name "))
                out.append(QByteArray::fromHex(line.mid(5)));
        }
        return out;
    }

    // Polls in steps of up to 100 ms. It succeeds once at least count names have come, so extra
    // names do not make it fail.
    bool waitForNames(int count, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (names().size() < count && clock.elapsed() < timeoutMs)
            process_.waitForReadyRead(100);
        return names().size() >= count;
    }

    // The state check comes first because waitForFinished reports false for a process that has
    // already ended.
    bool waitForExit(int timeoutMs = 10000)
    {
        return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
    }
    int exitCode() const { return process_.exitCode(); }
    bool running() const { return process_.state() == QProcess::Running; }

    void crash()   // SIGKILL: no clean-up runs, as in a crash
    {
        ::kill(pid_t(process_.processId()), SIGKILL);
        // Waiting reaps the killed process, so later state checks see NotRunning.
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    QByteArray buffer_;
};

// Every test gets a runtime folder of its own, in this process and in its peers.
class PlatformTest : public ::testing::Test {
protected:
    // The folder is set to 0700 because a runtime folder open to others is not used (see the
    // runtime folder test). Setting it in this process's own environment makes the test's own
    // handoff::socketPath() and WindowRegistry calls use the same folder as the peers.
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(runtime_.path()).constData(), 0700), 0);
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }

    // Puts back the XDG_RUNTIME_DIR seen at SetUp, including any change a test made to it.
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", savedRuntime_); }

    QString runtime() const { return runtime_.path(); }

    // Returns only after the peer printed "listening", so the socket exists before any sender
    // runs. Otherwise a sender could find no player. Extra arguments go after "listen", such as a
    // stall timeout in ms.
    std::unique_ptr<Peer> listener(const QStringList& extra = {})
    {
        auto peer = std::make_unique<Peer>(runtime(), QStringList {QStringLiteral("listen")} + extra);
        EXPECT_TRUE(peer->waitForLine("listening"));
        return peer;
    }

    // Runs a sender to its end; true when it handed off.
    bool send(const QList<QByteArray>& names, const QString& cwd = QString())
    {
        // Each name goes in hex form, so empty names and any bytes survive the command line.
        QStringList args {QStringLiteral("send")};
        for (const QByteArray& n : names)
            args << Hex(n);
        Peer sender(runtime(), args, cwd);
        EXPECT_TRUE(sender.waitForExit());
        // Both checks are needed. Exit code 0 comes only from the "send" branch's Delivered case,
        // but a peer that never got that far could also end with 0.
        return sender.exitCode() == 0 && sender.lines().contains("handed-off");
    }

private:
    QTemporaryDir runtime_;
    QByteArray savedRuntime_;
};

// ------------------------------------------------------------------ hand-off

TEST_F(PlatformTest, NamesArriveInOrderWithRelativeNamesMadeAbsoluteBySender)
{
    // The receiver runs in a working directory other than the sender's. A relative name resolved
    // on the receiving side would therefore come out wrong, and only resolution by the sender
    // gives the expected paths.
    QTemporaryDir receiverDir, senderDir;
    auto receiver = std::make_unique<Peer>(runtime(), QStringList {QStringLiteral("listen")},
                                           receiverDir.path());
    ASSERT_TRUE(receiver->waitForLine("listening"));

    const QByteArray here = QFile::encodeName(senderDir.path());
    // Covers each kind of name: relative, absolute, a URL that must pass unchanged, and
    // "sub/../three.avi", which must arrive as senderDir + "/three.avi" with the ".." step taken
    // out.
    ASSERT_TRUE(send({"one.avi", "/abs/two.avi", "http://host/x.rm?a=1", "sub/../three.avi"},
                     senderDir.path()));
    ASSERT_TRUE(receiver->waitForNames(4));
    EXPECT_EQ(receiver->names(), (QList<QByteArray> {here + "/one.avi", "/abs/two.avi",
                                                     "http://host/x.rm?a=1", here + "/three.avi"}));
    EXPECT_TRUE(receiver->waitForLine("finished"));
}

TEST_F(PlatformTest, LongAndOddNamesArriveWhole)
{
    auto receiver = listener();
    // The first name is 260 bytes in all, the most a fixed record holds; the second is 261 bytes,
    // one more than that.
    const QByteArray name260 = "/" + QByteArray(259, 'a');
    const QByteArray name261 = "/" + QByteArray(260, 'b');
    QByteArray name1000 = "/";
    // Each pass adds a 3-byte UTF-8 character and a slash. Truncating to 1000 may cut a character
    // in half, and the broken bytes must still arrive as they are.
    while (name1000.size() < 1000)
        name1000 += "\xE9\x95\xB7/";   // 長/
    name1000.truncate(1000);
    // Invalid UTF-8, a line break inside a name and an empty name are all carried, because the
    // peer prints names in hex.
    const QList<QByteArray> names = {name260, name261, name1000, "/tmp/\xFF\xFE latin-\xE9.avi",
                                     "/tmp/two\nlines.avi", "", "/tmp/last.avi"};
    ASSERT_TRUE(send(names));
    ASSERT_TRUE(receiver->waitForNames(names.size()));
    EXPECT_EQ(receiver->names(), names);
}

TEST_F(PlatformTest, RecordsHaveTheFixedSizeAndLongNamesAnExtendedRecord)
{
    // Names of up to 260 bytes, even the empty one, take one fixed 261-byte record. For a 260-byte
    // name the last byte is the NUL.
    EXPECT_EQ(handoff::encodeName("a").size(), 261);
    EXPECT_EQ(handoff::encodeName("").size(), 261);
    EXPECT_EQ(handoff::encodeName(QByteArray(260, 'n')).size(), 261);
    EXPECT_EQ(handoff::encodeName(QByteArray(260, 'n'))[260], '\0');
    // A longer name takes a 261-byte header followed by the raw name. The header starts with a
    // NUL, so it cannot be read as a name, and then comes the marker. For 1000 bytes that is 261 +
    // 1000 = 1261 bytes.
    const QByteArray longRecord = handoff::encodeName(QByteArray(1000, 'n'));
    ASSERT_EQ(longRecord.size(), 261 + 1000);
    EXPECT_EQ(longRecord[0], '\0');
    EXPECT_EQ(longRecord.mid(1, 8), "VNDXLONG");
    EXPECT_EQ(longRecord.right(1000), QByteArray(1000, 'n'));
}

TEST_F(PlatformTest, WithoutAPlayerNothingIsHandedOff)
{
    // The fresh runtime folder has no listener, so the sender reports no player and the helper
    // returns false.
    EXPECT_FALSE(send({"/tmp/a.avi"}));
}

TEST_F(PlatformTest, NoNamesStillEndsTheHandOff)
{
    auto receiver = listener();
    // With no names, the sender still connects, and the receiver still reports the hand-off as
    // finished.
    EXPECT_TRUE(send({}));
    EXPECT_TRUE(receiver->waitForLine("finished"));
    EXPECT_TRUE(receiver->names().isEmpty());
}

TEST_F(PlatformTest, TheSocketOfAKilledPlayerDoesNotStopTheNextOne)
{
    auto crashed = listener();
    // SIGKILL ends the listener without its clean-up, so the socket file stays behind with no one
    // listening.
    crashed->crash();
    const QByteArray socket = handoff::socketPath();
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(socket))) << "the crash should leave the socket behind";
    // A leftover socket with nobody behind it is not counted as a player, so nothing is handed
    // off.
    EXPECT_FALSE(send({"/tmp/lost.avi"}));

    // The new listener must take the path of the stale socket, or it would never print
    // "listening".
    auto next = listener();
    ASSERT_TRUE(send({"/tmp/next.avi"}));
    ASSERT_TRUE(next->waitForNames(1));
    EXPECT_EQ(next->names(), QList<QByteArray> {"/tmp/next.avi"});
}

TEST_F(PlatformTest, ALiveSocketIsNotTakenOver)
{
    auto first = listener();
    // The first listener still answers on its socket, so the second must refuse to take the path
    // over.
    Peer second(runtime(), {QStringLiteral("listen")});
    EXPECT_TRUE(second.waitForLine("listen-failed"));
    ASSERT_TRUE(send({"/tmp/still-first.avi"}));
    EXPECT_TRUE(first->waitForNames(1));
}

TEST_F(PlatformTest, TwoStartersAtOnceMakeOnePlayer)
{
    // Three rounds, each with its own barrier file, so a file from an earlier round cannot release
    // the next round early.
    for (int round = 0; round < 3; ++round) {
        const QByteArray a = "/tmp/a" + QByteArray::number(round), b = "/tmp/b" + QByteArray::number(round);
        const QString barrier = runtime() + QStringLiteral("/go") + QString::number(round);
        Peer one(runtime(), {QStringLiteral("start"), Hex(a)}, QString(), barrier);
        Peer two(runtime(), {QStringLiteral("start"), Hex(b)}, QString(), barrier);
        // Both starters must be waiting at the barrier before the file is made, so they leave it
        // together and race for the socket.
        ASSERT_TRUE(one.waitForLine("at-barrier") && two.waitForLine("at-barrier"));
        // Opening the file for writing creates it, and that lets both starters go.
        QFile go(barrier);
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
        // Exactly one becomes the player; the other's name reaches it.
        Peer* player = nullptr;
        QElapsedTimer clock;
        clock.start();
        // Polls both peers in 100 ms turns, because either one may win.
        while (!player && clock.elapsed() < 15000) {
            one.waitForLine("player", 100);
            two.waitForLine("player", 100);
            player = one.lines().contains("player") ? &one : two.lines().contains("player") ? &two : nullptr;
        }
        ASSERT_TRUE(player) << "round " << round;
        Peer& other = player == &one ? two : one;
        // The player prints its own names as "own" lines. Only the other starter's name can show
        // up among the player's "name" lines.
        const QByteArray otherName = player == &one ? b : a;
        ASSERT_TRUE(other.waitForExit()) << "round " << round;
        EXPECT_TRUE(other.lines().contains("handed-off")) << "round " << round;
        ASSERT_TRUE(player->waitForNames(1)) << "round " << round;
        EXPECT_EQ(player->names(), QList<QByteArray> {otherName}) << "round " << round;
    }
}

// A raw client on the hand-off socket, for records no sender would write.
class RawClient {
public:
    // Talks to the socket directly with QLocalSocket, without HandoffClient, so it can write bytes
    // no sender would produce.
    explicit RawClient(const QByteArray& path)
    {
        socket_.connectToServer(QFile::decodeName(path));
        EXPECT_TRUE(socket_.waitForConnected(5000));
    }
    void write(const QByteArray& bytes)
    {
        socket_.write(bytes);
        socket_.waitForBytesWritten(5000);
    }
    // The receiver's answer to one record, or nothing when it hung up.
    bool acknowledged()
    {
        // An empty read after a hang-up compares unequal to the ack byte, so a dropped connection
        // counts as not acknowledged.
        if (socket_.bytesAvailable() == 0)
            socket_.waitForReadyRead(5000);
        return socket_.read(1) == QByteArray(1, handoff::kAck);
    }
    bool connected()
    {
        // A zero wait lets the socket take in pending events, so a hang-up by the receiver becomes
        // visible in the state.
        socket_.waitForReadyRead(0);   // notices a hang-up
        return socket_.state() == QLocalSocket::ConnectedState;
    }
    bool droppedByReceiver(int timeoutMs = 5000)
    {
        return socket_.state() == QLocalSocket::UnconnectedState || socket_.waitForDisconnected(timeoutMs);
    }
    void close() { socket_.disconnectFromServer(); }

private:
    QLocalSocket socket_;
};

QByteArray LongHeader(quint32 length)
{
    // Takes the header of a real extended record for a 300-byte name, then overwrites bytes 9 to
    // 12 with length, most significant byte first. For example, 400 gives 00 00 01 90.
    QByteArray header = handoff::encodeName(QByteArray(300, 'x')).left(handoff::kRecordSize);
    header[9] = char(length >> 24);
    header[10] = char(length >> 16);
    header[11] = char(length >> 8);
    header[12] = char(length);
    return header;
}

TEST_F(PlatformTest, BadRecordsAreDroppedAndThePlayerKeepsServing)
{
    // The argument goes to setStallTimeout, so a record cut short is given up on after 300 ms.
    auto receiver = listener({QStringLiteral("300")});   // stall timeout 300 ms
    const QByteArray path = handoff::socketPath();

    {   // A record cut short by the sender's end.
        RawClient client(path);
        // The record is never complete, so no name may come from it; the final count of 23 leaves
        // no room for one.
        client.write("/tmp/short");
        client.close();
    }
    {   // 261 bytes without a NUL: at most 260 bytes count as the name.
        RawClient client(path);
        client.write(QByteArray(261, 'g'));
        EXPECT_TRUE(client.acknowledged());
    }
    {   // An extended record longer than any name.
        RawClient client(path);
        // A length of 1 << 20 bytes is refused, and the receiver hangs up instead of waiting for
        // the body.
        client.write(LongHeader(1u << 20));
        EXPECT_TRUE(client.droppedByReceiver());
    }
    {   // An extended record short enough for a normal one.
        RawClient client(path);
        // A length of 10 fits a fixed record, so an extended one with it is refused as well.
        client.write(LongHeader(10));
        EXPECT_TRUE(client.droppedByReceiver());
    }
    {   // A long name with a NUL inside is dropped, yet answered.
        RawClient client(path);
        QByteArray body(400, 'z');
        body[100] = '\0';
        // The record is answered but its name is not passed on. The same connection then still
        // carries the next record, which shows up as the second name.
        client.write(LongHeader(400) + body);
        EXPECT_TRUE(client.acknowledged());
        client.write(handoff::encodeName("/tmp/after-nul.avi"));
        EXPECT_TRUE(client.acknowledged());
    }
    {   // A sender that stops in the middle of a record.
        RawClient client(path);
        client.write("/tmp/sta");
        // The partial record is dropped after the 300 ms stall time, well within the 3000 ms
        // allowed here.
        EXPECT_TRUE(client.droppedByReceiver(3000));
    }
    {   // Many records in one write are answered one by one, in order.
        RawClient client(path);
        QByteArray burst;
        for (int i = 0; i < 20; ++i)
            burst += handoff::encodeName("/tmp/burst" + QByteArray::number(i));
        client.write(burst);
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(client.acknowledged()) << i;
    }

    ASSERT_TRUE(send({"/tmp/good.avi"}));
    // 23 names: the 260 'g' bytes, the one after the NUL, the 20 burst names and the good one.
    // Each dropped record added nothing.
    ASSERT_TRUE(receiver->waitForNames(23));
    const QList<QByteArray> names = receiver->names();
    EXPECT_EQ(names.first(), QByteArray(260, 'g'));
    EXPECT_EQ(names[1], "/tmp/after-nul.avi");
    EXPECT_EQ(names[2], "/tmp/burst0");
    EXPECT_EQ(names[21], "/tmp/burst19");
    EXPECT_EQ(names.last(), "/tmp/good.avi");
    EXPECT_TRUE(receiver->running());
}

// Many senders at once: nobody is turned away, every name arrives, each
// sender's names in its order, and every sender ends well.
TEST_F(PlatformTest, FiftySendersAtOnceAllDeliverInOrder)
{
    auto receiver = listener();
    // 50 senders with 20 names each, so 1000 names in all.
    constexpr int kSenders = 50, kNames = 20;
    std::vector<std::unique_ptr<Peer>> senders;
    for (int s = 0; s < kSenders; ++s) {
        QStringList args {QStringLiteral("send")};
        for (int n = 0; n < kNames; ++n)
            args << Hex("/tmp/s" + QByteArray::number(s) + "-" + QByteArray::number(n));
        senders.push_back(std::make_unique<Peer>(runtime(), args));
    }
    for (auto& sender : senders) {
        ASSERT_TRUE(sender->waitForExit(60000));
        EXPECT_EQ(sender->exitCode(), 0);
    }
    ASSERT_TRUE(receiver->waitForNames(kSenders * kNames, 20000)) << receiver->names().size();
    QMap<int, QList<int>> bySender;
    for (const QByteArray& name : receiver->names()) {
        // Cutting "/tmp/s" (six bytes) leaves "sender-index". For example, "/tmp/s7-13" gives
        // sender 7 and index 13.
        const QList<QByteArray> parts = name.mid(6).split('-');
        bySender[parts[0].toInt()].append(parts[1].toInt());
    }
    QList<int> inOrder;
    for (int n = 0; n < kNames; ++n)
        inOrder << n;
    for (int s = 0; s < kSenders; ++s)
        EXPECT_EQ(bySender.value(s), inOrder) << "sender " << s;
}

// Connections that trickle a byte now and then hold no place that others
// wait for, and are dropped when a record does not come whole in time.
TEST_F(PlatformTest, TricklingConnectionsBlockNobodyAndAreDropped)
{
    // With a 4000 ms stall time, each trickler keeps its connection for a while even though none
    // sends a whole record.
    auto receiver = listener({QStringLiteral("4000")});
    std::vector<std::unique_ptr<RawClient>> tricklers;
    for (int i = 0; i < 20; ++i) {
        tricklers.push_back(std::make_unique<RawClient>(handoff::socketPath()));
        // Each trickler starts a record that it never completes. It adds one byte at a time, far
        // fewer than the 261 bytes a record needs.
        tricklers.back()->write("/");
    }
    const auto trickle = [&] {
        for (auto& t : tricklers)
            if (t->connected())
                t->write("x");
    };

    Peer sender(runtime(), {QStringLiteral("send"), Hex("/tmp/past-the-tricklers.avi")});
    QElapsedTimer clock;
    clock.start();
    // The tricklers keep sending about every 300 ms while the sender runs. They stay active, and
    // the sender must still get through.
    while (sender.running() && clock.elapsed() < 20000) {
        trickle();
        sender.waitForExit(300);
    }
    EXPECT_EQ(sender.exitCode(), 0);
    // The sender finished while all twenty still held their connections, so the receiver was not
    // waiting on any of them first.
    for (auto& t : tricklers)
        EXPECT_TRUE(t->connected()) << "the sender was served while every trickler still held on";
    ASSERT_TRUE(receiver->waitForNames(1));
    EXPECT_EQ(receiver->names(), QList<QByteArray>{"/tmp/past-the-tricklers.avi"});

    const auto allDropped = [&] {
        for (auto& t : tricklers)
            if (t->connected())
                return false;
        return true;
    };
    // Bytes keep coming, yet each trickler must still be dropped. So the stall time limits a whole
    // record, not the gap between bytes.
    while (!allDropped() && clock.elapsed() < 20000) {
        trickle();
        QThread::msleep(300);
    }
    EXPECT_TRUE(allDropped()) << "a record must come whole within the stall time";
}

// A player that takes the connection but not the names: the sender says so
// and ends with a failure, instead of reporting a hand-off that did not happen.
TEST_F(PlatformTest, ASenderThatCannotDeliverFails)
{
    QLocalServer refusing;
    // This server sits on the hand-off socket path, so the sender connects to it and is cut off at
    // once.
    ASSERT_TRUE(refusing.listen(QFile::decodeName(handoff::socketPath())));
    QObject::connect(&refusing, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = refusing.nextPendingConnection())
            socket->abort();
    });
    // It listens only later, after the refusing server has closed the path. No handler is ever
    // connected to it.
    QLocalServer silent;   // takes connections and never answers
    const auto failedSend = [&] {
        // The environment is copied from this process, so the sender sees the runtime folder set
        // in SetUp. It waits 1000 ms for an answer.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PEER_TIMEOUT_MS"), QStringLiteral("1000"));
        QProcess sender;
        sender.setProcessEnvironment(env);
        sender.start(QStringLiteral(HANDOFF_PEER), {QStringLiteral("send"), Hex("/tmp/a.avi")});
        QElapsedTimer clock;
        clock.start();
        // The servers live in this process, so events must be processed while waiting, or the
        // refusing server would never abort its connections.
        while (!sender.waitForFinished(50) && clock.elapsed() < 15000)
            QCoreApplication::processEvents();
        // Exit code 5 and "failed" belong to the sender's Failed result, as set apart from no
        // player (3) and delivery (0).
        return sender.exitCode() == 5 && sender.readAllStandardOutput().contains("failed");
    };
    EXPECT_TRUE(failedSend()) << "connection dropped before the answer";

    refusing.close();
    ASSERT_TRUE(silent.listen(QFile::decodeName(handoff::socketPath())));
    EXPECT_TRUE(failedSend()) << "no answer in time";
}

// A runtime folder too deep for a socket path still carries the hand-off.
TEST_F(PlatformTest, ADeepRuntimeFolderStillHandsOff)
{
    const QString deep = runtime() + QLatin1Char('/') + QString(100, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_EQ(::chmod(QFile::encodeName(deep).constData(), 0700), 0);
    // Linux keeps a Unix socket path to at most 107 bytes plus its closing NUL. This check makes
    // sure the folder path with 20 more bytes is already longer than that.
    ASSERT_GT(QFile::encodeName(deep).size() + 20, 107);
    // The test process uses the deep folder too, and TearDown puts back the value saved in SetUp.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    Peer receiver(deep, {QStringLiteral("listen")});
    ASSERT_TRUE(receiver.waitForLine("listening"));
    Peer sender(deep, {QStringLiteral("send"), Hex("/tmp/deep.avi")});
    ASSERT_TRUE(sender.waitForExit());
    EXPECT_EQ(sender.exitCode(), 0);
    ASSERT_TRUE(receiver.waitForNames(1));
    EXPECT_EQ(receiver.names(), QList<QByteArray>{"/tmp/deep.avi"});
}

// A server that ends takes its socket file with it; the next one listens.
TEST_F(PlatformTest, AServerThatEndsRemovesItsSocket)
{
    for (int round = 0; round < 2; ++round) {
        // Each server ends with its round's scope, so the second round's listen happens only after
        // the first server removed its file.
        HandoffServer server;
        ASSERT_TRUE(server.listen());
        EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(handoff::socketPath())));
    }
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(handoff::socketPath())));
}

// ----------------------------------------------------------- window registry

TEST_F(PlatformTest, RegistryCountsOnlyLiveOtherWindows)
{
    // Only another registration counts, so the own one alone gives false.
    WindowRegistry mine;
    ASSERT_TRUE(mine.registerWindow());
    EXPECT_FALSE(mine.otherWindowExists()) << "the own window does not count";

    WindowRegistry unregistered;
    // An unregistered registry counts the first registration as another window.
    EXPECT_TRUE(unregistered.otherWindowExists());

    Peer other(runtime(), {QStringLiteral("register")});
    ASSERT_TRUE(other.waitForLine("registered"));
    EXPECT_TRUE(mine.otherWindowExists());

    // SIGKILL leaves the peer's registry file behind with its process gone.
    other.crash();
    EXPECT_FALSE(mine.otherWindowExists()) << "a killed player's window is gone";
    // The check itself clears the dead peer's file, leaving only the one for this registry.
    const QStringList left = QDir(QFile::decodeName(WindowRegistry::folder())).entryList(QDir::Files);
    EXPECT_EQ(left.size(), 1) << "the stale file is cleared away: " << left.join(u' ').toStdString();

    mine.unregisterWindow();
    EXPECT_FALSE(unregistered.otherWindowExists());
}

// ------------------------------------------------------------ process starts

TEST(Launch, ArgumentBytesAndWorkingDirectorySurvive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The canonical path is used because pwd in the child prints a path with symlinks resolved,
    // and the comparison needs the same form.
    const QByteArray root = QFile::encodeName(QDir(dir.path()).canonicalPath());
    const QByteArray out = root + "/out";
    const int leaked = ::open("/dev/null", O_RDONLY);   // no O_CLOEXEC: must still not reach the child
    ASSERT_GE(leaked, 3);
    // Invalid UTF-8, quotes, "$HOME", backticks and a line break would all be changed by any shell
    // parsing. Here the name reaches the script as $1 and printf writes it back unchanged.
    const QByteArray name = "/tmp/\xFF\xFE \"quoted\" $HOME `x`\nline.avi";
    // The script writes $1 to $2, its working directory to $2.cwd, and then whether the descriptor
    // is open in its own /proc entry to $2.fd. "sh" becomes $0.
    const QByteArray script = "printf '%s' \"$1\" > \"$2\"; pwd > \"$2.cwd\"; "
                              "if [ -e /proc/$$/fd/" + QByteArray::number(leaked) + " ]; "
                              "then echo inherited; else echo closed; fi > \"$2.fd\"";

    // The child takes its working directory from this process at start, so the test changes into
    // root only for the call and then goes back.
    const QByteArray saved = vindaro::func::FullPath(".");
    ASSERT_EQ(::chdir(root.constData()), 0);
    const bool started = startDetachedBytes("/bin/sh", {"-c", script, "sh", name, out});
    (void)::chdir(saved.constData());
    ::close(leaked);
    ASSERT_TRUE(started);

    QElapsedTimer clock;
    clock.start();
    // The last file is complete once its line has ended.
    const auto fdLine = [&] {
        QFile f(QFile::decodeName(out + ".fd"));
        return f.open(QIODevice::ReadOnly) && f.readAll().endsWith('\n');
    };
    while (!fdLine() && clock.elapsed() < 20000)
        QThread::msleep(20);
    QFile written(QFile::decodeName(out)), cwd(QFile::decodeName(out + ".cwd")), fd(QFile::decodeName(out + ".fd"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(cwd.open(QIODevice::ReadOnly));
    ASSERT_TRUE(fd.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), name);
    EXPECT_EQ(cwd.readAll().trimmed(), root);
    // "closed" means the descriptor opened without close-on-exec still did not reach the child.
    EXPECT_EQ(fd.readAll().trimmed(), "closed");
}

TEST(Launch, AMissingProgramIsReported)
{
    // The start must report a program that cannot be run, instead of succeeding and failing later
    // in the child.
    EXPECT_FALSE(startDetachedBytes("/nonexistent/vindaro", {"x"}));
}

// ------------------------------------------------------------ runtime folder

TEST(RuntimeFolder, OnlyAPrivateFolderOfThisUserIsUsed)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QByteArray root = QFile::encodeName(base.path());
    // lstat does not follow links, so a symlink shows its own mode. Masking with 07777 keeps the
    // permission and special bits only.
    const auto mode = [](const QByteArray& p) {
        struct stat st;
        return ::lstat(p.constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };

    EXPECT_TRUE(ensurePrivateFolder(root + "/new"));
    EXPECT_EQ(mode(root + "/new"), 0700);

    // The chmod is needed because mkdir's mode is reduced by the umask. The folder is made fully
    // open, and ensurePrivateFolder must close it to 0700.
    ASSERT_EQ(::mkdir((root + "/open").constData(), 0777), 0);
    ASSERT_EQ(::chmod((root + "/open").constData(), 0777), 0);
    EXPECT_TRUE(ensurePrivateFolder(root + "/open"));
    EXPECT_EQ(mode(root + "/open"), 0700);

    // The link points to a private folder of this user, yet the link itself is refused.
    ASSERT_EQ(::symlink((root + "/new").constData(), (root + "/link").constData()), 0);
    EXPECT_FALSE(ensurePrivateFolder(root + "/link"));

    ASSERT_EQ(::close(::open((root + "/file").constData(), O_CREAT | O_WRONLY, 0600)), 0);
    EXPECT_FALSE(ensurePrivateFolder(root + "/file"));

    if (::geteuid() == 0) {   // only root can give a folder away
        ASSERT_EQ(::mkdir((root + "/foreign").constData(), 0700), 0);
        // uid and gid 12345 stand for a user other than root here, so the folder belongs to
        // someone else.
        ASSERT_EQ(::chown((root + "/foreign").constData(), 12345, 12345), 0);
        EXPECT_FALSE(ensurePrivateFolder(root + "/foreign"));
        EXPECT_FALSE(isUsersOwnFolder(root + "/foreign"));
    }

    // $XDG_RUNTIME_DIR is used only when it is this user's and closed to
    // others; else a folder inside the home, where nobody else can create it.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedHome = qgetenv("HOME");
    qputenv("XDG_RUNTIME_DIR", root + "/new");
    EXPECT_EQ(runtimeDirectory(), root + "/new");
    qputenv("XDG_RUNTIME_DIR", root + "/open");
    // The ensurePrivateFolder call earlier left this folder at 0700, so it is opened again to make
    // XDG_RUNTIME_DIR unusable.
    ASSERT_EQ(::chmod((root + "/open").constData(), 0777), 0);
    qputenv("HOME", root + "/new");
    const QByteArray fallback = runtimeDirectory();
    // The fallback lies inside HOME, under a name that starts with ".vindaro-", and must be
    // private.
    EXPECT_TRUE(fallback.startsWith(root + "/new/.vindaro-")) << fallback.constData();
    EXPECT_EQ(mode(fallback), 0700);
    qunsetenv("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR unset, the same fallback folder is found again.
    EXPECT_EQ(runtimeDirectory(), fallback);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("HOME", savedHome);
}

}  // namespace
