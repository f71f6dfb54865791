#pragma once
// TCP client sockets over the system's sockets.
//
// The socket layer is started and stopped once per process; StartSockets sets the
// process-wide "sockets started" flag that socket users check before they create a socket.
// Every call answers its failure instead of raising a signal: sending to a peer that has
// gone fails, it does not end the process. No call waits without a limit: connecting,
// sending and receiving each take the longest wait they may spend on the peer.

#include <cstddef>
#include <cstdint>

namespace platform {

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// Starts the socket layer and sets the flag; answers true. Starting twice is harmless.
bool StartSockets();
// Clears the flag.
void StopSockets();
// The process-wide flag.
bool SocketsStarted();

// A new IPv4 TCP socket, or kNoSocket.
SocketHandle CreateTcpSocket();

// Resolves host (a name or a dotted address) to its first IPv4 address in network byte
// order; false when it cannot be resolved or host is null.
bool ResolveHostIPv4(const char* host, uint32_t* address);

// What a send or receive answers when its time limit passed before it could go on.
constexpr long kSocketTimedOut = -2;

// Connects socket to address (network byte order) at port (host byte order, 0..65535),
// waiting at most timeoutMs for the peer to take the connection; false on failure, a port
// out of range or when the time passed first (then *timedOut, when given, is set).
bool ConnectSocket(SocketHandle socket, uint32_t address, int port, unsigned timeoutMs, bool* timedOut = nullptr);

// Sends all length bytes, however many system calls that takes, waiting at most timeoutMs
// in all while the peer takes nothing; answers length, -1 when the connection fails first,
// or kSocketTimedOut (some of the bytes may have gone).
long SendSocket(SocketHandle socket, const void* data, size_t length, unsigned timeoutMs);

// Receives at most room bytes into buffer, waiting at most timeoutMs for the first of them:
// answers the count, 0 when the peer has closed the connection, -1 on failure, or
// kSocketTimedOut when nothing came in time.
long ReceiveSocket(SocketHandle socket, void* buffer, size_t room, unsigned timeoutMs);

// Waits at most timeoutMs for data (or the peer's close) on socket: 1 readable,
// 0 time-out, -1 failure.
int WaitSocketReadable(SocketHandle socket, unsigned timeoutMs);

// Shuts the sending direction down (the peer reads the end of the stream); false on failure.
bool ShutdownSocketSend(SocketHandle socket);

// Shuts both directions down: a send or receive blocked on the socket in another thread
// returns with its failure or the end of the stream. False on failure.
bool ShutdownSocket(SocketHandle socket);

// Closes the socket; false when it is not an open socket.
bool CloseSocket(SocketHandle socket);

}  // namespace platform
