#include "platform/handoff.h"

#include "func/func.h"
#include "platform/platformlogging.h"
#include "platform/runtimedir.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace vindaro::platform {

using namespace handoff;

const QByteArray handoff::kLongMagic = QByteArrayLiteral("VNDXLONG");

namespace {

constexpr int kMaxOpenConnections = 16;
constexpr int kLengthOffset = 1 + 8;

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

QByteArray BaseName() { return "TVindaro1Form-" + QByteArray::number(::geteuid()); }

// The per-user start-up lock: held from "no player answered" until this
// process listens, so that two starters never both become the player. An
// flock() dies with its process, so a crash leaves nothing stale behind.
class StartupLock {
public:
    static StartupLock& instance()
    {
        static StartupLock lock;
        return lock;
    }

    bool held() const { return fd_ >= 0; }

    bool acquire(const QByteArray& folder, int timeoutMs)
    {
        if (held())
            return true;
        const QByteArray path = folder + '/' + BaseName() + ".lock";
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            qCWarning(lcHandoff) << "cannot open the start-up lock" << path << ::strerror(errno);
            return false;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || MillisecondsLeft(deadline) == 0) {
                qCWarning(lcHandoff) << "start-up lock not granted:" << ::strerror(errno);
                ::close(fd);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fd_ = fd;
        return true;
    }

    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);   // closing drops the flock
        fd_ = -1;
    }

private:
    StartupLock() = default;
    ~StartupLock() { release(); }
    int fd_ = -1;
};

bool PeerIsThisUser(int fd)
{
    struct ucred cred;
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
}

// Connects to the socket at `path`; -1 when nobody listens there. Retries
// while the listener's backlog is full, until the deadline.
int ConnectTo(const QByteArray& path, Clock::time_point deadline)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        if ((error != EAGAIN && error != EINTR) || MillisecondsLeft(deadline) == 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits until `fd` is ready for `events`; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p {fd, events, 0};
        const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

bool SendAll(int fd, const QByteArray& data, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        if (!WaitFor(fd, POLLOUT, deadline))
            return false;
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool WaitForAck(int fd, Clock::time_point deadline)
{
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return n == 1 && answer == kAck;
    }
}

// The receiver would resolve a relative name in its own working directory,
// which is not the one the user gave the name in.
QByteArray NameToSend(const QByteArray& name)
{
    if (name.isEmpty() || name.startsWith('/') || func::IsUrl(name))
        return name;
    const QByteArray full = func::FullPath(name);
    return full.isEmpty() ? name : full;
}

}  // namespace

// ------------------------------------------------------------------ records

QByteArray handoff::socketPath()
{
    const QByteArray folder = runtimeDirectory();
    return folder.isEmpty() ? QByteArray() : folder + '/' + BaseName();
}

QByteArray handoff::encodeName(const QByteArray& name)
{
    QByteArray record(kRecordSize, '\0');
    if (name.size() <= kMaxShortName) {
        std::memcpy(record.data(), name.constData(), size_t(name.size()));
        return record;
    }
    std::memcpy(record.data() + 1, kLongMagic.constData(), size_t(kLongMagic.size()));
    qToBigEndian<quint32>(quint32(name.size()), record.data() + kLengthOffset);
    return record + name;
}

// ------------------------------------------------------------------- client

bool HandoffClient::tryHandOff(const QList<QByteArray>& names, int timeoutMs)
{
    const QByteArray folder = runtimeDirectory();
    if (folder.isEmpty()) {
        qCWarning(lcHandoff) << "no private runtime folder: hand-off is off";
        return false;
    }
    const QByteArray path = folder + '/' + BaseName();
    StartupLock& lock = StartupLock::instance();
    lock.acquire(folder, timeoutMs);   // without it, still try: a player may listen

    const int fd = ConnectTo(path, Clock::now() + std::chrono::milliseconds(timeoutMs));
    if (fd < 0) {
        qCDebug(lcHandoff) << "no player answers at" << path;
        return false;   // the lock stays held until this process listens
    }
    lock.release();
    if (!PeerIsThisUser(fd)) {
        qCWarning(lcHandoff) << "the hand-off socket is not served by this user; ignored";
        ::close(fd);
        return false;
    }

    for (const QByteArray& given : names) {
        const QByteArray name = NameToSend(given);
        if (name.contains('\0') || name.size() > kMaxLongName) {
            qCInfo(lcHandoff) << "not sent (no such file name can exist):" << name.left(300);
            continue;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!SendAll(fd, encodeName(name), deadline) || !WaitForAck(fd, deadline)) {
            qCWarning(lcHandoff) << "the player did not take" << name << "; the rest is not sent";
            break;
        }
        qCDebug(lcHandoff) << "sent" << name;
    }
    ::close(fd);
    return true;
}

// --------------------------------------------------------------- connection

// One sender's connection on the player's side: reads records as they come,
// hands each name on, answers it, and drops the sender on any fault.
class HandoffConnection : public QObject {
public:
    HandoffConnection(QLocalSocket* socket, HandoffServer* server)
        : QObject(server), server_(server), socket_(socket)
    {
        socket_->setParent(this);
        socket_->setReadBufferSize(kRecordSize + kMaxLongName);
        stall_.setSingleShot(true);
        stall_.setInterval(server->stallTimeout());
        connect(&stall_, &QTimer::timeout, this, [this] { drop("stalled"); });
        connect(socket_, &QLocalSocket::readyRead, this, &HandoffConnection::readRecords);
        connect(socket_, &QLocalSocket::disconnected, this, &HandoffConnection::finish);
        ++server_->openConnections_;
        stall_.start();
        readRecords();   // data may have come with the connection
    }

    ~HandoffConnection() override { --server_->openConnections_; }

private:
    qsizetype unitSize() const { return longLength_ > 0 ? longLength_ : kRecordSize; }

    void readRecords()
    {
        if (busy_ || done_)
            return;
        busy_ = true;
        const QPointer<HandoffConnection> alive(this);
        for (;;) {
            if (buffer_.size() < unitSize() && socket_->bytesAvailable() > 0) {
                buffer_ += socket_->read(unitSize() - buffer_.size());
                stall_.start();
            }
            if (buffer_.size() < unitSize())
                break;
            const QByteArray unit = std::exchange(buffer_, {});
            if (longLength_ == 0 && isLongHeader(unit)) {
                const quint32 length = qFromBigEndian<quint32>(unit.constData() + kLengthOffset);
                if (length <= quint32(kMaxShortName) || length > quint32(kMaxLongName)) {
                    drop(QByteArray("long record of bad length ") + QByteArray::number(length));
                    return;
                }
                longLength_ = length;
                continue;
            }
            const bool wasLong = longLength_ > 0;
            longLength_ = 0;
            if (!deliver(wasLong ? unit : shortName(unit)) || !alive)
                return;   // dropped, or deleted while the name was handled
        }
        busy_ = false;
        if (std::exchange(finishPending_, false))
            finish();
    }

    static bool isLongHeader(const QByteArray& header)
    {
        return header[0] == '\0' && header.mid(1, kLongMagic.size()) == kLongMagic;
    }

    static QByteArray shortName(const QByteArray& record)
    {
        const qsizetype end = record.indexOf('\0');
        return record.left(end < 0 || end > kMaxShortName ? kMaxShortName : end);
    }

    // Hands one name on and answers it; false when this connection is over.
    bool deliver(const QByteArray& name)
    {
        if (name.contains('\0')) {
            qCInfo(lcHandoff) << "dropped a long record holding a NUL byte";
        } else {
            stall_.stop();   // the time the player takes is no stall of the sender
            qCDebug(lcHandoff) << "received" << name;
            const QPointer<HandoffConnection> alive(this);
            Q_EMIT server_->nameReceived(name);
            if (!alive || done_)
                return false;
        }
        if (socket_->state() == QLocalSocket::ConnectedState) {
            socket_->write(&kAck, 1);
            socket_->flush();
        }
        stall_.start();
        return true;
    }

    void drop(const QByteArray& reason)
    {
        if (done_)
            return;
        done_ = true;
        qCInfo(lcHandoff) << "dropped a hand-off connection:" << reason.constData();
        stall_.stop();
        socket_->abort();
        deleteLater();
    }

    // The sender closed its end: records still buffered are handled first.
    void finish()
    {
        if (done_)
            return;
        if (busy_ || socket_->bytesAvailable() > 0) {
            finishPending_ = true;
            readRecords();   // comes back here when it is done
            return;
        }
        done_ = true;
        stall_.stop();
        if (!buffer_.isEmpty() || longLength_ > 0)
            qCInfo(lcHandoff) << "dropped an incomplete record of" << buffer_.size() << "bytes";
        else
            Q_EMIT server_->handOffFinished();
        deleteLater();
    }

    HandoffServer* server_;
    QLocalSocket* socket_;
    QTimer stall_;
    QByteArray buffer_;
    qsizetype longLength_ = 0;
    bool busy_ = false;
    bool done_ = false;
    bool finishPending_ = false;
};

// ------------------------------------------------------------------- server

HandoffServer::HandoffServer(QObject* parent) : QObject(parent) {}

HandoffServer::~HandoffServer()
{
    qDeleteAll(findChildren<HandoffConnection*>(Qt::FindDirectChildrenOnly));
}

bool HandoffServer::isListening() const { return server_ && server_->isListening(); }

bool HandoffServer::listen()
{
    if (isListening())
        return true;
    const QByteArray folder = runtimeDirectory();
    if (folder.isEmpty()) {
        qCWarning(lcHandoff) << "no private runtime folder: this player takes no hand-offs";
        return false;
    }
    const QByteArray path = folder + '/' + BaseName();
    const QString name = QFile::decodeName(path);
    if (QFile::encodeName(name) != path) {
        qCWarning(lcHandoff) << "socket path cannot be named through Qt:" << path;
        return false;
    }

    StartupLock& lock = StartupLock::instance();
    lock.acquire(folder, kDefaultTimeoutMs);
    const int probe = ConnectTo(path, Clock::now());
    if (probe >= 0) {
        ::close(probe);
        lock.release();
        qCInfo(lcHandoff) << "another player already listens at" << path;
        return false;
    }
    QLocalServer::removeServer(name);   // a socket file left by a crash
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const bool listening = server_->listen(name);
    lock.release();
    if (!listening) {
        qCWarning(lcHandoff) << "cannot listen at" << path << server_->errorString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &HandoffServer::acceptConnections);
    qCDebug(lcHandoff) << "listening at" << path;
    return true;
}

void HandoffServer::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The folder is private already; the peer check keeps the socket
        // safe even where the folder's protection is not what it should be.
        if (!PeerIsThisUser(int(socket->socketDescriptor()))) {
            qCWarning(lcHandoff) << "dropped a hand-off connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (openConnections_ >= kMaxOpenConnections) {
            qCInfo(lcHandoff) << "dropped a hand-off connection: too many open";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new HandoffConnection(socket, this);
    }
}

}  // namespace vindaro::platform
