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
#include <algorithm>
#include <cstring>
#include <thread>

namespace vindaro::platform {

using namespace handoff;

const QByteArray handoff::kLongMagic = QByteArrayLiteral("VNDXLONG");

namespace {

constexpr int kLengthOffset = 1 + 8;
// Room in the kernel's queue for senders that wait for their turn.
constexpr int kListenBacklog = 512;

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
            const int error = errno;
            const bool heldElsewhere = error == EWOULDBLOCK || error == EINTR;
            if (!heldElsewhere || MillisecondsLeft(deadline) == 0) {
                if (heldElsewhere)
                    qCWarning(lcHandoff) << "start-up lock still held by another process after" << timeoutMs
                                         << "ms; going on without it";
                else
                    qCWarning(lcHandoff) << "start-up lock not granted:" << ::strerror(error);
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

}  // namespace

// The address of the socket file `name` in `folder`. A socket path holds at
// most 107 bytes; a folder deeper than that is reached through a descriptor
// of it, as /proc/self/fd/<n>/<name>, which lasts as long as this object.
class SocketAddress {
public:
    SocketAddress(const QByteArray& folder, const QByteArray& name)
    {
        address_.sun_family = AF_UNIX;
        QByteArray path = folder + '/' + name;
        if (path.size() >= qsizetype(sizeof address_.sun_path)) {
            folderFd_ = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folderFd_ < 0)
                return;
            path = "/proc/self/fd/" + QByteArray::number(folderFd_) + '/' + name;
        }
        if (path.size() >= qsizetype(sizeof address_.sun_path))
            return;
        std::memcpy(address_.sun_path, path.constData(), size_t(path.size()));
        valid_ = true;
    }
    ~SocketAddress()
    {
        if (folderFd_ >= 0)
            ::close(folderFd_);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool valid() const { return valid_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof address_; }
    QByteArray path() const { return QByteArray(address_.sun_path); }

private:
    sockaddr_un address_ {};
    int folderFd_ = -1;
    bool valid_ = false;
};

namespace {

// The user id of the process at the other end of a connected socket; none
// when it cannot be told (the peer already gone, no socket).
std::optional<uid_t> peerUser(int fd)
{
    struct ucred cred;
    socklen_t length = sizeof cred;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

bool peerIsThisUser(int fd)
{
    return peerUser(fd) == ::geteuid();
}

enum class Connection { Made, NobodyListens, Busy };

// Connects to the socket; Busy when a player listens but has not let this
// sender in before the deadline (its queue stayed full).
Connection ConnectTo(const SocketAddress& address, Clock::time_point deadline, int* connected)
{
    if (!address.valid())
        return Connection::NobodyListens;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return Connection::NobodyListens;
        // A full queue makes connect() wait; never past the deadline.
        const int left = std::max(MillisecondsLeft(deadline), 1);
        const timeval limit {left / 1000, (left % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (::connect(fd, address.get(), address.size()) == 0) {
            const timeval none {0, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
            *connected = fd;
            return Connection::Made;
        }
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN && error != EINTR && error != EINPROGRESS)
            return Connection::NobodyListens;
        if (MillisecondsLeft(deadline) == 0)
            return Connection::Busy;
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
QByteArray nameToSend(const QByteArray& name)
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

qsizetype RecordDecoder::bytesWanted() const
{
    return (longLength_ > 0 ? longLength_ : kRecordSize) - buffer_.size();
}

RecordDecoder::Step RecordDecoder::add(const QByteArray& bytes, QByteArray* name)
{
    buffer_ += bytes.left(bytesWanted());
    if (bytesWanted() > 0)
        return Step::NeedMore;
    const QByteArray unit = std::exchange(buffer_, {});
    if (longLength_ == 0 && unit[0] == '\0' && unit.mid(1, kLongMagic.size()) == kLongMagic) {
        const quint32 length = qFromBigEndian<quint32>(unit.constData() + kLengthOffset);
        if (length <= quint32(kMaxShortName) || length > quint32(kMaxLongName)) {
            fault_ = "long record of bad length " + QByteArray::number(length);
            return Step::Bad;
        }
        longLength_ = length;
        return Step::NeedMore;
    }
    if (longLength_ > 0) {
        *name = unit;
    } else {
        const qsizetype end = unit.indexOf('\0');
        *name = unit.left(end < 0 || end > kMaxShortName ? kMaxShortName : end);
    }
    longLength_ = 0;
    return Step::Name;
}

bool RecordDecoder::midRecord() const
{
    return !buffer_.isEmpty() || longLength_ > 0;
}

// ------------------------------------------------------------------- client

HandoffClient::Result HandoffClient::tryHandOff(const QList<QByteArray>& names, int timeoutMs)
{
    const QByteArray folder = runtimeDirectory();
    if (folder.isEmpty()) {
        qCWarning(lcHandoff) << "no private runtime folder: hand-off is off";
        return Result::NoPlayer;
    }
    const SocketAddress address(folder, BaseName());
    StartupLock& lock = StartupLock::instance();
    lock.acquire(folder, timeoutMs);   // without it, still try: a player may listen

    int fd = -1;
    switch (ConnectTo(address, Clock::now() + std::chrono::milliseconds(timeoutMs), &fd)) {
    case Connection::NobodyListens:
        qCDebug(lcHandoff) << "no player answers at" << folder;
        return Result::NoPlayer;   // the lock stays held until this process listens
    case Connection::Busy:
        lock.release();
        qCWarning(lcHandoff) << "the running player did not let this sender in";
        return Result::Failed;
    case Connection::Made:
        break;
    }
    lock.release();
    if (!peerIsThisUser(fd)) {
        qCWarning(lcHandoff) << "the hand-off socket is not served by this user; ignored";
        ::close(fd);
        return Result::NoPlayer;
    }

    Result result = Result::Delivered;
    for (const QByteArray& given : names) {
        const QByteArray name = nameToSend(given);
        if (name.contains('\0') || name.size() > kMaxLongName) {
            qCInfo(lcHandoff) << "not sent (no such file name can exist):" << name.left(300);
            continue;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!SendAll(fd, encodeName(name), deadline) || !WaitForAck(fd, deadline)) {
            qCWarning(lcHandoff) << "the player did not take" << name << "; the rest is not sent";
            result = Result::Failed;
            break;
        }
        qCDebug(lcHandoff) << "sent" << name;
    }
    ::close(fd);
    return result;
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
        connect(&stall_, &QTimer::timeout, this, &HandoffConnection::stalled);
        connect(socket_, &QLocalSocket::readyRead, this, &HandoffConnection::readRecords);
        connect(socket_, &QLocalSocket::disconnected, this, &HandoffConnection::finish);
        stall_.start();
        readRecords();   // data may have come with the connection
    }

    ~HandoffConnection() override { server_->connectionEnded(); }

private:
    void readRecords()
    {
        if (busy_ || done_)
            return;
        busy_ = true;
        const QPointer<HandoffConnection> alive(this);
        // Bytes alone do not restart the stall time: a record must arrive
        // whole, or a sender could hold its place by trickling.
        while (socket_->bytesAvailable() > 0) {
            QByteArray name;
            switch (decoder_.add(socket_->read(decoder_.bytesWanted()), &name)) {
            case RecordDecoder::Step::NeedMore:
                continue;
            case RecordDecoder::Step::Bad:
                drop(decoder_.fault());
                return;
            case RecordDecoder::Step::Name:
                if (!deliver(name) || !alive)
                    return;   // dropped, or deleted while the name was handled
                continue;
            }
        }
        busy_ = false;
        if (std::exchange(finishPending_, false))
            finish();
    }

    // The stall time is over. A player that was busy may not have read what
    // came meanwhile: a record that is there whole counts.
    void stalled()
    {
        if (done_ || busy_)
            return;
        readRecords();
        if (!done_ && !stall_.isActive())
            drop("stalled");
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
        if (decoder_.midRecord())
            qCInfo(lcHandoff) << "dropped an incomplete record";
        else
            Q_EMIT server_->handOffFinished();
        deleteLater();
    }

    HandoffServer* server_;
    QLocalSocket* socket_;
    QTimer stall_;
    RecordDecoder decoder_;
    bool busy_ = false;
    bool done_ = false;
    bool finishPending_ = false;
};

// ------------------------------------------------------------------- server

HandoffServer::HandoffServer(QObject* parent) : QObject(parent) {}

HandoffServer::~HandoffServer()
{
    delete server_;   // removes the socket file while its address still holds
    server_ = nullptr;
    const QObjectList connections = children();   // what is left: the open connections
    qDeleteAll(connections);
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
    auto address = std::make_unique<SocketAddress>(folder, BaseName());
    const QString name = QFile::decodeName(address->path());
    if (!address->valid() || QFile::encodeName(name) != address->path()) {
        qCWarning(lcHandoff) << "no socket path can be formed in" << folder;
        return false;
    }

    StartupLock& lock = StartupLock::instance();
    lock.acquire(folder, kDefaultStallMs);
    int probe = -1;
    if (ConnectTo(*address, Clock::now(), &probe) != Connection::NobodyListens) {
        if (probe >= 0)
            ::close(probe);
        lock.release();
        qCInfo(lcHandoff) << "another player already listens in" << folder;
        return false;
    }
    QLocalServer::removeServer(name);   // a socket file left by a crash
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setListenBacklogSize(kListenBacklog);
    server_->setMaxPendingConnections(kListenBacklog);
    const bool listening = server_->listen(name);
    lock.release();
    if (!listening) {
        qCWarning(lcHandoff) << "cannot listen in" << folder << server_->errorString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    address_ = std::move(address);   // keeps a deep folder's path valid
    connect(server_, &QLocalServer::newConnection, this, &HandoffServer::acceptConnections);
    qCDebug(lcHandoff) << "listening in" << folder;
    return true;
}

// Takes waiting senders while there is room; the rest wait in the queue until
// a connection ends. Nobody is turned away for the load.
void HandoffServer::acceptConnections()
{
    while (server_ && openConnections_ < kMaxOpenConnections) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (!socket)
            break;
        // The folder is private already; the peer check keeps the socket
        // safe even where the folder's protection is not what it should be.
        const std::optional<uid_t> peer = peerUser(int(socket->socketDescriptor()));
        if (peer != ::geteuid()) {
            if (peer)
                qCWarning(lcHandoff) << "dropped a hand-off connection from another user, uid" << *peer;
            else
                qCInfo(lcHandoff) << "dropped a hand-off connection whose sender had already gone";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openConnections_;
        new HandoffConnection(socket, this);
    }
}

bool HandoffServer::hasWaitingSenders() const
{
    return server_ && server_->hasPendingConnections();
}

void HandoffServer::connectionEnded()
{
    --openConnections_;
    if (server_ && server_->hasPendingConnections())
        QMetaObject::invokeMethod(this, &HandoffServer::acceptConnections, Qt::QueuedConnection);
}

}  // namespace vindaro::platform
