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
#include <QByteArray>
#include <QList>
#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace vindaro::platform {

namespace handoff {
constexpr int kRecordSize = 261;
constexpr int kMaxShortName = 260;
constexpr int kMaxLongName = 64 * 1024;
constexpr char kAck = 0x06;
extern const QByteArray kLongMagic;       // "VNDXLONG"
constexpr int kDefaultTimeoutMs = 5000;

// Full path of this user's hand-off socket; empty when no private folder exists.
QByteArray socketPath();
// The records that carry `name` (one for a short name, header and body for a long one).
QByteArray encodeName(const QByteArray& name);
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

    // A connection that sends nothing for this long is dropped.
    void setStallTimeout(int ms) { stallTimeoutMs_ = ms; }
    int stallTimeout() const { return stallTimeoutMs_; }

Q_SIGNALS:
    // One handed-over name. Connected slots run before the sender is
    // answered, so they must do their work directly (queue the name).
    void nameReceived(const QByteArray& name);
    // A sender finished its hand-off (possibly of no names): bring the
    // player forward.
    void handOffFinished();

private:
    void acceptConnections();
    friend class HandoffConnection;

    QLocalServer* server_ = nullptr;
    int stallTimeoutMs_ = handoff::kDefaultTimeoutMs;
    int openConnections_ = 0;
};

// The second start's end.
class HandoffClient {
public:
    // Hands `names` to the running player, in order, each acknowledged
    // before the next goes. A relative local name is first made absolute
    // against this process's working directory (the player would otherwise
    // look for it in its own); URLs and absolute names go unchanged.
    // True when a player of this user took the connection: this process
    // should end. False when none answers: this process becomes the player,
    // and holds the start-up lock until its HandoffServer::listen() (or its
    // end), so that another start at the same moment waits and then hands
    // its names to this one. Needs no QCoreApplication.
    static bool tryHandOff(const QList<QByteArray>& names,
                           int timeoutMs = handoff::kDefaultTimeoutMs);
};

}  // namespace vindaro::platform
