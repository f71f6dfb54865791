/*
 * Carries IPv4 TCP connections with a limit on each wait for the peer. Connecting, sending and
 * receiving first try their system call without blocking; when it cannot go on, they wait in
 * WaitSocket against a deadline fixed before the first wait. Sockets are plain descriptors that
 * the caller creates, connects, uses and closes, and a failed call leaves them open. The started
 * flag is the only state shared between calls.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

std::atomic<bool> g_socketsStarted{false};

using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system's time from moving a deadline.
Clock::time_point DeadlineAfter(unsigned timeoutMs) { return Clock::now() + std::chrono::milliseconds(timeoutMs); }

// Waits until socket has one of events or the deadline passes: 1 ready (a hang-up or an
// error counts as ready: the next call on the socket reports it), 0 time-out, -1 failure.
int WaitSocket(SocketHandle socket, short events, Clock::time_point deadline) {
    // poll ignores a negative descriptor and would sit out the whole time instead of failing.
    if (socket < 0) return -1;
    for (;;) {
        // Rounded up: a time-out is answered only once the deadline has passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A deadline already passed gives 0, so poll still looks once and a ready socket counts as
        // ready. A negative value must not reach poll: it would wait without limit.
        const int timeout = left <= 0 ? 0 : (left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left));
        pollfd entry;
        entry.fd = socket;
        entry.events = events;
        entry.revents = 0;
        const int result = poll(&entry, 1, timeout);
        // A signal cut the wait short: the next round works out the time left again, so signals do
        // not lengthen the wait.
        if (result < 0 && errno == EINTR) continue;
        // POLLNVAL means the descriptor is not open, though poll itself counts it as a result.
        if (result < 0 || (entry.revents & POLLNVAL) != 0) return -1;
        return result == 0 ? 0 : 1;
    }
}

}  // namespace

bool StartSockets() {
    g_socketsStarted = true;
    return true;
}

void StopSockets() { g_socketsStarted = false; }

bool SocketsStarted() { return g_socketsStarted; }

SocketHandle CreateTcpSocket() {
    // SOCK_CLOEXEC keeps programs started through exec from inheriting the connection.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? kNoSocket : fd;
}

bool ResolveHostIPv4(const char* host, uint32_t* address) {
    if (host == nullptr || address == nullptr) return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool resolved = false;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
        *address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        resolved = true;
        break;
    }
    // The address was copied out above, so the list can go; when nothing was found, *address is
    // left as it was.
    freeaddrinfo(found);
    return resolved;
}

bool ConnectSocket(SocketHandle socket, uint32_t address, int port, unsigned timeoutMs, bool* timedOut) {
    if (timedOut != nullptr) *timedOut = false;
    if (socket < 0 || port < 0 || port > 65535) return false;
    sockaddr_in target;
    std::memset(&target, 0, sizeof target);
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = address;
    // Started without blocking, so that the wait for the peer has its limit; the socket
    // blocks again afterwards (sends and receives wait through poll).
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    bool connected = connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    // After EINTR the connection goes on being made in the background, just as after EINPROGRESS,
    // so both wait for it instead of calling connect again.
    if (!connected && (errno == EINPROGRESS || errno == EINTR)) {
        const int ready = WaitSocket(socket, POLLOUT, DeadlineAfter(timeoutMs));
        int error = 0;
        socklen_t size = sizeof error;
        // A refused connection also makes the socket ready; SO_ERROR tells whether it was made.
        connected = ready == 1 && getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        if (ready == 0 && timedOut != nullptr) *timedOut = true;
    }
    // Reached on success, failure and time-out alike, so the caller gets its own blocking mode
    // back.
    fcntl(socket, F_SETFL, flags);
    return connected;
}

long SendSocket(SocketHandle socket, const void* data, size_t length, unsigned timeoutMs) {
    if (socket < 0 || (data == nullptr && length > 0)) return -1;
    const Clock::time_point deadline = DeadlineAfter(timeoutMs);
    const char* next = static_cast<const char*>(data);
    size_t left = length;
    while (left > 0) {
        // MSG_NOSIGNAL turns the SIGPIPE of a closed connection into an error; MSG_DONTWAIT makes
        // this one call non-blocking while the socket itself stays as it is.
        const ssize_t sent = send(socket, next, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            // One deadline serves all rounds: with 1000 ms, a first wait of 600 leaves at most 400
            // for the next.
            const int ready = WaitSocket(socket, POLLOUT, deadline);
            if (ready <= 0) return ready == 0 ? kSocketTimedOut : -1;
            continue;
        }
        next += sent;
        left -= static_cast<size_t>(sent);
    }
    return static_cast<long>(length);
}

long ReceiveSocket(SocketHandle socket, void* buffer, size_t room, unsigned timeoutMs) {
    // An empty buffer is refused because its answer of 0 would look like the peer's close.
    if (socket < 0 || buffer == nullptr || room == 0) return -1;
    const Clock::time_point deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        const ssize_t received = recv(socket, buffer, room, MSG_DONTWAIT);
        // Whatever has arrived is handed over at once, so a count below room is normal and callers
        // loop for more.
        if (received >= 0) return static_cast<long>(received);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        const int ready = WaitSocket(socket, POLLIN, deadline);
        if (ready <= 0) return ready == 0 ? kSocketTimedOut : -1;
    }
}

int WaitSocketReadable(SocketHandle socket, unsigned timeoutMs) {
    return WaitSocket(socket, POLLIN, DeadlineAfter(timeoutMs));
}

bool ShutdownSocketSend(SocketHandle socket) {
    return socket >= 0 && shutdown(socket, SHUT_WR) == 0;
}

bool ShutdownSocket(SocketHandle socket) {
    return socket >= 0 && shutdown(socket, SHUT_RDWR) == 0;
}

bool CloseSocket(SocketHandle socket) {
    return socket >= 0 && close(socket) == 0;
}

}  // namespace platform
