#include "platform/Socket.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include "support/Loopback.h"
#include "support/WaitUntil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// The time limit of every socket call that should succeed: minutes, so that only a fault ends
// it, never a busy machine.
constexpr unsigned kLimitMs = test_support::kPatienceMs;

// A listening socket on 127.0.0.1 at a port the system picks.
class LoopbackListener {
public:
    LoopbackListener() { fd_ = test_support::ListenOnLoopback(4, &port_); }
    ~LoopbackListener() { Close(); }
    bool Ready() const { return fd_ >= 0; }
    int Port() const { return port_; }
    int Accept() { return accept(fd_, nullptr, nullptr); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Connects a fresh client socket to 127.0.0.1:port.
platform::SocketHandle ConnectClient(int port) {
    uint32_t address = 0;
    if (!platform::ResolveHostIPv4("127.0.0.1", &address)) return platform::kNoSocket;
    const platform::SocketHandle client = platform::CreateTcpSocket();
    if (client != platform::kNoSocket && !platform::ConnectSocket(client, address, port, kLimitMs)) {
        platform::CloseSocket(client);
        return platform::kNoSocket;
    }
    return client;
}

std::string ReceiveText(platform::SocketHandle socket, size_t count) {
    std::string text;
    char buffer[64];
    while (text.size() < count && platform::WaitSocketReadable(socket, kLimitMs) == 1) {
        const long received = platform::ReceiveSocket(socket, buffer, sizeof buffer, kLimitMs);
        if (received <= 0) break;
        text.append(buffer, static_cast<size_t>(received));
    }
    return text;
}

// Echoes everything back until the peer closes or the owner asks it to stop; polls briefly
// so a stop request is seen even when the peer stays silent.
struct SEchoServer {
    int connection;
};

void Echo(platform::Worker& self, void* userData) {
    const int connection = static_cast<SEchoServer*>(userData)->connection;
    char buffer[256];
    while (!self.StopRequested()) {
        const int ready = platform::WaitSocketReadable(connection, 10);
        if (ready < 0) return;
        if (ready == 0) continue;
        const long received = platform::ReceiveSocket(connection, buffer, sizeof buffer, kLimitMs);
        if (received <= 0) return;
        if (platform::SendSocket(connection, buffer, static_cast<size_t>(received), kLimitMs) < 0) return;
    }
}

}  // namespace

TEST(Socket, StartedFlagFollowsStartAndStop) {
    EXPECT_FALSE(platform::SocketsStarted());
    EXPECT_TRUE(platform::StartSockets());
    EXPECT_TRUE(platform::SocketsStarted());
    platform::StopSockets();
    EXPECT_FALSE(platform::SocketsStarted());
}

TEST(Socket, ResolvesDottedAddresses) {
    uint32_t address = 0;
    ASSERT_TRUE(platform::ResolveHostIPv4("127.0.0.1", &address));
    EXPECT_EQ(htonl(INADDR_LOOPBACK), address);
    EXPECT_FALSE(platform::ResolveHostIPv4(nullptr, &address));
}

TEST(Socket, LoopbackEchoAndOrderlyClose) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.Ready());
    const platform::SocketHandle client = ConnectClient(listener.Port());
    ASSERT_NE(platform::kNoSocket, client);
    SEchoServer server{listener.Accept()};
    ASSERT_GE(server.connection, 0);
    platform::Worker echo;
    ASSERT_TRUE(echo.Start(&Echo, &server));

    EXPECT_EQ(0, platform::WaitSocketReadable(client, 0));  // nothing sent yet
    const std::string line = "GET lang/en\n";
    ASSERT_EQ(static_cast<long>(line.size()), platform::SendSocket(client, line.data(), line.size(), kLimitMs));
    EXPECT_EQ(line, ReceiveText(client, line.size()));

    // Shutting our sending side down makes the server read the end and close its side.
    ASSERT_TRUE(platform::ShutdownSocketSend(client));
    echo.Join();
    close(server.connection);
    char byte;
    ASSERT_EQ(1, platform::WaitSocketReadable(client, kLimitMs));
    EXPECT_EQ(0, platform::ReceiveSocket(client, &byte, 1, kLimitMs));
    EXPECT_TRUE(platform::CloseSocket(client));
    EXPECT_FALSE(platform::CloseSocket(client));
}

TEST(Socket, SendingToAVanishedPeerFailsWithoutASignal) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.Ready());
    const platform::SocketHandle client = ConnectClient(listener.Port());
    ASSERT_NE(platform::kNoSocket, client);
    close(listener.Accept());
    listener.Close();
    // The first sends may still be taken by the system; the peer's reset fails a later one,
    // once the system has passed the reset on.
    long result = 0;
    EXPECT_TRUE(test_support::WaitUntil([&] {
        result = platform::SendSocket(client, "x", 1, kLimitMs);
        return result < 0;
    }));
    EXPECT_EQ(-1, result);
    platform::CloseSocket(client);
}

TEST(Socket, ConnectingToAClosedPortFails) {
    int port;
    {
        LoopbackListener listener;
        ASSERT_TRUE(listener.Ready());
        port = listener.Port();
    }
    EXPECT_EQ(platform::kNoSocket, ConnectClient(port));
    const platform::SocketHandle socket = platform::CreateTcpSocket();
    ASSERT_NE(platform::kNoSocket, socket);
    EXPECT_FALSE(platform::ConnectSocket(socket, htonl(INADDR_LOOPBACK), 70000, kLimitMs));
    platform::CloseSocket(socket);
    EXPECT_EQ(-1, platform::SendSocket(platform::kNoSocket, "x", 1, kLimitMs));
    EXPECT_EQ(-1, platform::WaitSocketReadable(platform::kNoSocket, 0));
}

namespace {

struct SBlockedSend {
    platform::SocketHandle socket;
    long result;
};

// Sends far more than the system buffers hold to a peer that reads nothing.
void SendUntilBlocked(platform::Worker&, void* userData) {
    SBlockedSend* send = static_cast<SBlockedSend*>(userData);
    const std::string flood(32u << 20, 'x');
    send->result = platform::SendSocket(send->socket, flood.data(), flood.size(), kLimitMs);
}

}  // namespace

TEST(Socket, ShutdownReleasesASendBlockedInAnotherThread) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.Ready());
    SBlockedSend send{ConnectClient(listener.Port()), 0};
    ASSERT_NE(platform::kNoSocket, send.socket);
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    platform::Worker sender;
    ASSERT_TRUE(sender.Start(&SendUntilBlocked, &send));
    EXPECT_TRUE(platform::ShutdownSocket(send.socket));
    sender.Join();
    EXPECT_EQ(-1, send.result);
    close(peer);
    EXPECT_TRUE(platform::CloseSocket(send.socket));
    EXPECT_FALSE(platform::ShutdownSocket(platform::kNoSocket));
}
