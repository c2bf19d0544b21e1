#pragma once
// The second start's end of the hand-off, without Qt: a start that finds a
// player of this user hands its names over and ends before any toolkit is
// loaded. The wire format and the player's end are described in handoff.h.
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindaro::platform {

namespace handoff {
constexpr int kRecordSize = 261;
constexpr int kMaxShortName = 260;
constexpr int kMaxLongName = 64 * 1024;
constexpr char kAck = 0x06;
constexpr std::string_view kLongMagicText = "VNDXLONG";
constexpr int kLengthOffset = 1 + 8;
// How long a sender waits for the player: for the start-up lock, for a place
// in the queue and for each answer. Generous, as a synchronous hand-off waits
// while the player is busy.
constexpr int kDefaultTimeoutMs = 20000;
// How long the player waits for one whole record of a sender.
constexpr int kDefaultStallMs = 5000;
// Senders served at once; further ones wait in the socket's queue.
constexpr int kMaxOpenConnections = 128;

using Clock = std::chrono::steady_clock;

enum class Result {
    NoPlayer,    // no player of this user answers: become the player
    Delivered,   // every name was taken: end
    Failed,      // a player answers but did not take every name
};

// The socket's file name in the runtime folder ("TVindaro1Form-<uid>").
std::string baseName();
// The records that carry `name` (one for a short name, header and body for a long one).
std::string encodeRecords(std::string_view name);

// Hands `names` to the running player, in order, each acknowledged before the
// next goes; see HandoffClient::tryHandOff.
Result handOff(const std::vector<std::string>& names, int timeoutMs = kDefaultTimeoutMs);

// The per-user start-up lock: held from "no player answered" until this
// process listens, so that two starters never both become the player. An
// flock() dies with its process, so a crash leaves nothing stale behind.
namespace startuplock {
bool acquire(const std::string& folder, int timeoutMs);
void release();
// Gives the held lock's descriptor to the caller, who now holds the lock
// (-1 when none is held). It survives the handing over of the process to
// code that keeps its own copy of this lock (adopt()).
int handOver();
// Takes over a lock held through `fd` (from handOver()); -1 does nothing.
void adopt(int fd);
}  // namespace startuplock

// The user id of the process at the other end of a connected socket; none
// when it cannot be told (the peer already gone, no socket).
std::optional<uid_t> peerUser(int fd);

}  // namespace handoff

// The address of the socket file `name` in `folder`. A socket path holds at
// most 107 bytes; a folder deeper than that is reached through a descriptor
// of it, as /proc/self/fd/<n>/<name>, which lasts as long as this object.
class SocketAddress {
public:
    SocketAddress(const std::string& folder, const std::string& name);
    ~SocketAddress();
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool valid() const { return valid_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof address_; }
    std::string path() const { return std::string(address_.sun_path); }

private:
    sockaddr_un address_ {};
    int folderFd_ = -1;
    bool valid_ = false;
};

namespace handoff {
enum class Connection { Made, NobodyListens, Busy };
// Connects to the socket; Busy when a player listens but has not let this
// sender in before the deadline (its queue stayed full).
Connection connectTo(const SocketAddress& address, Clock::time_point deadline, int* connected);
}  // namespace handoff

}  // namespace vindaro::platform
