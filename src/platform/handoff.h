#pragma once
// Hand-off of names from a second start to the running player, over a local
// socket that only this user can reach.
//
// Wire format: one record of 261 bytes per name, the name as a NUL-terminated
// byte string (at most 260 name bytes). A longer name travels whole in an
// extended record: a 261-byte header of a NUL byte, the magic "VNDXLONG" and
// the name's length as a 32-bit big-endian number, followed by the name's
// bytes. No name starts with a NUL byte, so the two cannot be mixed up (the
// empty name is a record of NUL bytes without the magic). The receiver
// answers each record with one byte after the name has been handled, so the
// names reach the player in order before the sender ends.
//
// Under load nothing is refused: the player serves many senders at once, and
// further ones wait for their turn in the socket's queue. A sender must get
// each record across whole within the stall time, so a sender that trickles
// is dropped instead of holding a place that others wait for.
#include "platform/handoffclient.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace vindaro::platform {

namespace handoff {
extern const QByteArray kLongMagic;       // "VNDXLONG"

// Full path of this user's hand-off socket; empty when no private folder exists.
QByteArray socketPath();
// The records that carry `name` (one for a short name, header and body for a long one).
QByteArray encodeName(const QByteArray& name);

// Splits a sender's bytes into names, one record at a time, without reading
// past the record in progress.
class RecordDecoder {
public:
    enum class Step {
        NeedMore,   // the record is not complete yet
        Name,       // a record is complete: its name is given out
        Bad,        // a record no sender writes; the connection must end
    };

    // How many bytes the record in progress still needs (always at least 1).
    qsizetype bytesWanted() const;
    // Takes at most bytesWanted() of `bytes` (the rest is not looked at). On
    // Name, *name is the record's name: a short record's bytes up to its
    // first NUL (at most 260), or a long record's body, which may hold a NUL
    // byte that no file name can hold.
    Step add(const QByteArray& bytes, QByteArray* name);
    // Whether part of a record has been taken.
    bool midRecord() const;
    // Why the last Bad step was bad.
    QByteArray fault() const { return fault_; }

private:
    QByteArray buffer_;
    qsizetype longLength_ = 0;
    QByteArray fault_;
};
}  // namespace handoff

class HandoffConnection;

// The player's end. Listens on the user's hand-off socket; every accepted
// connection must come from this user (SO_PEERCRED), others are dropped.
// All work runs on the thread of the object without blocking it.
class HandoffServer : public QObject {
    Q_OBJECT
public:
    explicit HandoffServer(QObject* parent = nullptr);
    ~HandoffServer() override;

    // Starts listening. A socket file left by a player that crashed is
    // replaced; a live player's socket is not (false then). The per-user
    // start-up lock is held meanwhile, so two starters cannot both listen.
    bool listen();
    bool isListening() const;

    // A connection that does not complete a record within this time (from
    // its start or the last answer) is dropped.
    void setStallTimeout(int ms) { stallTimeoutMs_ = ms; }
    int stallTimeout() const { return stallTimeoutMs_; }

    // A sender has connected but waits for a place (every place is taken).
    bool hasWaitingSenders() const;

Q_SIGNALS:
    // One handed-over name. Connected slots run before the sender is
    // answered, so they must do their work directly (queue the name).
    void nameReceived(const QByteArray& name);
    // A sender finished its hand-off (possibly of no names): bring the
    // player forward.
    void handOffFinished();

private:
    void acceptConnections();
    void connectionEnded();
    friend class HandoffConnection;

    QLocalServer* server_ = nullptr;
    std::unique_ptr<SocketAddress> address_;
    int stallTimeoutMs_ = handoff::kDefaultStallMs;
    int openConnections_ = 0;
};

// The second start's end.
class HandoffClient {
public:
    using Result = handoff::Result;

    // Hands `names` to the running player, in order, each acknowledged
    // before the next goes. A relative local name is first made absolute
    // against this process's working directory (the player would otherwise
    // look for it in its own); URLs and absolute names go unchanged.
    // On NoPlayer this process becomes the player, and holds the start-up
    // lock until its HandoffServer::listen() (or its end), so that another
    // start at the same moment waits and then hands its names to this one.
    // On Failed the names from the first one not taken on are not delivered.
    // Needs no QCoreApplication. (handoff::handOff() is the same without Qt.)
    static Result tryHandOff(const QList<QByteArray>& names,
                             int timeoutMs = handoff::kDefaultTimeoutMs);
};

}  // namespace vindaro::platform
