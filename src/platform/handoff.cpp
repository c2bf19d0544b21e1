#include "platform/handoff.h"

#include "platform/platformlogging.h"
#include "platform/runtimedir.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace vindaro::platform {

using namespace handoff;

const QByteArray handoff::kLongMagic(kLongMagicText.data(), qsizetype(kLongMagicText.size()));

namespace {

// Room in the kernel's queue for senders that wait for their turn.
constexpr int kListenBacklog = 512;

}  // namespace

// ------------------------------------------------------------------ records

QByteArray handoff::socketPath()
{
    const QByteArray folder = runtimeDirectory();
    return folder.isEmpty() ? QByteArray() : folder + '/' + QByteArray::fromStdString(baseName());
}

QByteArray handoff::encodeName(const QByteArray& name)
{
    return QByteArray::fromStdString(encodeRecords(std::string_view(name.constData(), size_t(name.size()))));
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
    useQtLoggingForHandoff();
    std::vector<std::string> plain;
    plain.reserve(size_t(names.size()));
    for (const QByteArray& name : names)
        plain.push_back(name.toStdString());
    return handOff(plain, timeoutMs);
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
    auto address = std::make_unique<SocketAddress>(folder.toStdString(), baseName());
    const QByteArray path = QByteArray::fromStdString(address->path());
    const QString name = QFile::decodeName(path);
    if (!address->valid() || QFile::encodeName(name) != path) {
        qCWarning(lcHandoff) << "no socket path can be formed in" << folder;
        return false;
    }

    startuplock::acquire(folder.toStdString(), kDefaultStallMs);
    int probe = -1;
    if (connectTo(*address, Clock::now(), &probe) != Connection::NobodyListens) {
        if (probe >= 0)
            ::close(probe);
        startuplock::release();
        qCInfo(lcHandoff) << "another player already listens in" << folder;
        return false;
    }
    QLocalServer::removeServer(name);   // a socket file left by a crash
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setListenBacklogSize(kListenBacklog);
    server_->setMaxPendingConnections(kListenBacklog);
    const bool listening = server_->listen(name);
    startuplock::release();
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
