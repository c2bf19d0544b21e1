/*
 * Hands a second start's names to a player of the same user over a Unix socket in the per-user
 * runtime folder. handOff takes the per-user flock start-up lock, connects through SocketAddress
 * and connectTo, and checks that the listening peer runs as this user. It then sends each name as
 * encodeRecords records and waits for a one-byte acknowledgement before the next. The lock is
 * released once a player answered or proved busy, but stays held when nobody listens, so the
 * caller can become the player; the startuplock functions all reach the one StartupLock instance.
 */
#include "platform/handoffclient.h"

#include "func/names.h"
#include "platform/handofflog.h"
#include "platform/runtimefolder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

namespace vindaro::platform {

using namespace handoff;

namespace {

void log(handofflog::Level level, const std::string& message)
{
    handofflog::write(handofflog::Category::Handoff, level, message);
}
void debug(const std::string& message) { log(handofflog::Level::Debug, message); }
void info(const std::string& message) { log(handofflog::Level::Info, message); }
void warn(const std::string& message) { log(handofflog::Level::Warning, message); }

using handofflog::quoted;

// Time left before deadline in whole milliseconds, never negative: a deadline already passed gives
// 0, which poll() takes as no waiting and the loops below take as time-out.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Owns the descriptor of the open lock file; the flock lives on that open file, so the lock stays
// held while fd_ is open, shared by every caller in this process through instance().
class StartupLock {
public:
    static StartupLock& instance()
    {
        static StartupLock lock;
        return lock;
    }

    bool held() const { return fd_ >= 0; }

    // Returns true at once when already held, so a second acquire in this process never waits on
    // itself. Otherwise it retries a non-blocking flock every 10 ms until timeoutMs runs out,
    // counting EINTR like contention; any other error or the time-out closes the file and returns
    // false.
    bool acquire(const std::string& folder, int timeoutMs)
    {
        if (held())
            return true;
        const std::string path = folder + '/' + baseName() + ".lock";
        // O_NOFOLLOW refuses a symbolic link at the lock's path; O_CLOEXEC keeps an exec'd program
        // from inheriting the descriptor and with it the lock.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            warn("cannot open the start-up lock " + quoted(path) + ' ' + ::strerror(errno));
            return false;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const bool heldElsewhere = error == EWOULDBLOCK || error == EINTR;
            if (!heldElsewhere || MillisecondsLeft(deadline) == 0) {
                if (heldElsewhere)
                    warn("start-up lock still held by another process after " + std::to_string(timeoutMs)
                         + " ms; going on without it");
                else
                    warn(std::string("start-up lock not granted: ") + ::strerror(error));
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

    // Gives up the descriptor without closing it, so the lock stays held through the returned fd
    // while held() turns false and release() no longer touches it.
    int handOver() { return std::exchange(fd_, -1); }

    // A negative fd or the one already held changes nothing; otherwise a different lock held here
    // is closed first, so only one descriptor is kept.
    void adopt(int fd)
    {
        if (fd < 0 || fd == fd_)
            return;
        release();
        fd_ = fd;
    }

private:
    StartupLock() = default;
    ~StartupLock() { release(); }
    int fd_ = -1;
};

bool peerIsThisUser(int fd)
{
    return peerUser(fd) == ::geteuid();
}

// Waits until `fd` is ready for `events`; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p {fd, events, 0};
        // Each round polls with the time left now, so a wait interrupted by a signal does not
        // start the full timeout again.
        const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < data.size()) {
        if (!WaitFor(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of SIGPIPE; MSG_DONTWAIT
        // keeps a partly writable socket from blocking past the deadline.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Reads exactly one byte: end of stream, a read error or any byte other than kAck counts as a
// refusal.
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
std::string nameToSend(const std::string& name)
{
    // Absolute paths, URLs and an empty name go unchanged; when fullPath cannot build a path the
    // name is sent as given.
    if (name.empty() || name.front() == '/' || func::names::isUrl(name))
        return name;
    const std::string full = func::names::fullPath(name);
    return full.empty() ? name : full;
}

}  // namespace

// ------------------------------------------------------------------ address

SocketAddress::SocketAddress(const std::string& folder, const std::string& name)
{
    address_.sun_family = AF_UNIX;
    std::string path = folder + '/' + name;
    // A path that does not fit sun_path with its terminating zero is reached through an O_PATH
    // descriptor of the folder, kept in folderFd_ until the destructor.
    if (path.size() >= sizeof address_.sun_path) {
        folderFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ < 0)
            return;
        path = "/proc/self/fd/" + std::to_string(folderFd_) + '/' + name;
    }
    if (path.size() >= sizeof address_.sun_path)
        return;
    // No terminator is copied: address_ starts zeroed and path is shorter than sun_path, so the
    // byte after it is already zero.
    std::memcpy(address_.sun_path, path.data(), path.size());
    valid_ = true;
}

SocketAddress::~SocketAddress()
{
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

// ------------------------------------------------------------------ helpers

std::string handoff::baseName() { return "TVindaro1Form-" + std::to_string(::geteuid()); }

// A name of up to kMaxShortName bytes fills one kRecordSize record, zero-padded. A longer one gets
// a header record with a zero first byte, kLongMagicText from byte 1 and the big-endian length
// from kLengthOffset, then the name itself. E.g. 300 bytes: 00 00 01 2c at bytes 9 to 12, 261 +
// 300 = 561 bytes in all.
std::string handoff::encodeRecords(std::string_view name)
{
    std::string record(kRecordSize, '\0');
    if (name.size() <= size_t(kMaxShortName)) {
        std::memcpy(record.data(), name.data(), name.size());
        return record;
    }
    std::memcpy(record.data() + 1, kLongMagicText.data(), kLongMagicText.size());
    const auto length = std::uint32_t(name.size());
    for (int i = 0; i < 4; ++i)
        record[size_t(kLengthOffset + i)] = char((length >> (8 * (3 - i))) & 0xff);   // big-endian
    record.append(name);
    return record;
}

bool startuplock::acquire(const std::string& folder, int timeoutMs)
{
    return StartupLock::instance().acquire(folder, timeoutMs);
}
void startuplock::release() { StartupLock::instance().release(); }
int startuplock::handOver() { return StartupLock::instance().handOver(); }
void startuplock::adopt(int fd) { StartupLock::instance().adopt(fd); }

std::optional<uid_t> handoff::peerUser(int fd)
{
    struct ucred cred;
    socklen_t length = sizeof cred;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

Connection handoff::connectTo(const SocketAddress& address, Clock::time_point deadline, int* connected)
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
        // Any other error, such as a missing socket file or a refused connection, means no player;
        // EAGAIN, EINTR and EINPROGRESS are taken as a wait on a full queue and retried.
        if (error != EAGAIN && error != EINTR && error != EINPROGRESS)
            return Connection::NobodyListens;
        // Still not let in at the deadline: a player listens but did not accept, so Busy rather
        // than NobodyListens.
        if (MillisecondsLeft(deadline) == 0)
            return Connection::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// ------------------------------------------------------------------- client

Result handoff::handOff(const std::vector<std::string>& names, int timeoutMs)
{
    const std::string folder = folder::runtimeDirectory();
    if (folder.empty()) {
        warn("no private runtime folder: hand-off is off");
        return Result::NoPlayer;
    }
    const SocketAddress address(folder, baseName());
    startuplock::acquire(folder, timeoutMs);   // without it, still try: a player may listen

    int fd = -1;
    switch (connectTo(address, Clock::now() + std::chrono::milliseconds(timeoutMs), &fd)) {
    case Connection::NobodyListens:
        debug("no player answers at " + quoted(folder));
        return Result::NoPlayer;   // the lock stays held until this process listens
    case Connection::Busy:
        startuplock::release();
        warn("the running player did not let this sender in");
        return Result::Failed;
    case Connection::Made:
        break;
    }
    startuplock::release();
    // Checked after the lock is released, so a socket served by another user does not keep this
    // start locked out; NoPlayer then lets it become the player.
    if (!peerIsThisUser(fd)) {
        warn("the hand-off socket is not served by this user; ignored");
        ::close(fd);
        return Result::NoPlayer;
    }

    Result result = Result::Delivered;
    for (const std::string& given : names) {
        const std::string name = nameToSend(given);
        // Such a name is skipped and the rest still sent; skipping alone leaves the result
        // Delivered.
        if (name.find('\0') != std::string::npos || name.size() > size_t(kMaxLongName)) {
            info("not sent (no such file name can exist): " + quoted(std::string_view(name).substr(0, 300)));
            continue;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // The first name not sent in full or not acknowledged before its own deadline ends the
        // hand-off, leaving every later name unsent.
        if (!SendAll(fd, encodeRecords(name), deadline) || !WaitForAck(fd, deadline)) {
            warn("the player did not take " + quoted(name) + " ; the rest is not sent");
            result = Result::Failed;
            break;
        }
        debug("sent " + quoted(name));
    }
    ::close(fd);
    return result;
}

}  // namespace vindaro::platform
