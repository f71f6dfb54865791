#include "platform/Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

std::atomic<bool> g_socketsStarted{false};

}  // namespace

bool StartSockets() {
    g_socketsStarted = true;
    return true;
}

void StopSockets() { g_socketsStarted = false; }

bool SocketsStarted() { return g_socketsStarted; }

SocketHandle CreateTcpSocket() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? kNoSocket : fd;
}

bool ResolveHostIPv4(const char* host, uint32_t* address) {
    if (host == nullptr || address == nullptr) return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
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
    freeaddrinfo(found);
    return resolved;
}

bool ConnectSocket(SocketHandle socket, uint32_t address, int port) {
    if (socket < 0 || port < 0 || port > 65535) return false;
    sockaddr_in target;
    std::memset(&target, 0, sizeof target);
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = address;
    int result;
    do {
        result = connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

long SendSocket(SocketHandle socket, const void* data, size_t length) {
    if (socket < 0 || (data == nullptr && length > 0)) return -1;
    const char* next = static_cast<const char*>(data);
    size_t left = length;
    while (left > 0) {
        const ssize_t sent = send(socket, next, left, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        next += sent;
        left -= static_cast<size_t>(sent);
    }
    return static_cast<long>(length);
}

long ReceiveSocket(SocketHandle socket, void* buffer, size_t room) {
    if (socket < 0 || buffer == nullptr || room == 0) return -1;
    for (;;) {
        const ssize_t received = recv(socket, buffer, room, 0);
        if (received >= 0) return static_cast<long>(received);
        if (errno != EINTR) return -1;
    }
}

int WaitSocketReadable(SocketHandle socket, unsigned timeoutMs) {
    if (socket < 0) return -1;
    pollfd entry;
    entry.fd = socket;
    entry.events = POLLIN;
    entry.revents = 0;
    const int timeout = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
    int result;
    do {
        result = poll(&entry, 1, timeout);
    } while (result < 0 && errno == EINTR);
    if (result < 0 || (entry.revents & POLLNVAL) != 0) return -1;
    // A hang-up or an error is readable too: the next receive reports it.
    return result == 0 ? 0 : 1;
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
