#include "libkestle/core/net/StreamSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libkestle/ReportHelpers.h"
#include "support/FullListener.h"
#include "support/WaitUntil.h"

// The sanitizer runtime's allocation hooks, when the build has one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace {

// Heap blocks allocated by the thread that set counting, while it is set.
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
void CountAllocation(const volatile void*, size_t) {
    if (t_counting) ++t_allocations;
}
void IgnoreFree(const volatile void*) {}

// Installs the counting hook, once for the process: a hook installed twice counts every
// allocation twice, so the tests that count (and a repeated run of one) share this one.
// False when the build has no allocation hooks.
bool CountingHookInstalled() {
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                               __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
    return hooked;
}

using test_support::kPatienceMs;
using test_support::WaitUntil;

// The test's own server: listens on 127.0.0.1 at a port the system picks and serves one
// connection. Everything ends with the object.
class LoopbackServer {
public:
    LoopbackServer() { listener_ = test_support::ListenOnLoopback(1, &port_); }
    ~LoopbackServer() {
        CloseConnection();
        if (listener_ >= 0) close(listener_);
    }
    int Port() const { return port_; }

    // Takes the connection a client has made (its handshake is complete, so this is at once).
    bool Accept() {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, kPatienceMs) != 1) return false;
        connection_ = accept(listener_, nullptr, nullptr);
        return connection_ >= 0;
    }
    void Send(const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t sent = send(connection_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return;
            done += static_cast<size_t>(sent);
        }
    }
    // Everything the client sends until it shuts its side down.
    std::string ReceiveToEnd() {
        std::string text;
        char buffer[4096];
        for (;;) {
            pollfd entry{connection_, POLLIN, 0};
            if (poll(&entry, 1, kPatienceMs) != 1) break;
            const ssize_t count = recv(connection_, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            text.append(buffer, static_cast<size_t>(count));
        }
        return text;
    }
    void CloseConnection() {
        if (connection_ >= 0) close(connection_);
        connection_ = -1;
    }

private:
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
};

class StreamSocketTest : public testing::Test {
protected:
    void SetUp() override { platform::StartSockets(); }
    void TearDown() override { platform::StopSockets(); }

    // A socket of the given mode connected to the server. Unless a test gives its own, each
    // wait may last minutes: the peer here is this process, which a busy machine may not run
    // for seconds, and a test that checks no time limit must not meet one.
    void ConnectClient(CStreamSocket& client, bool asynchronous, unsigned timeLimitMs = kPatienceMs) {
        client.SetTimeLimit(timeLimitMs);
        ASSERT_NE(0, server.Port());
        ASSERT_TRUE(client.Init(asynchronous));
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
        ASSERT_TRUE(client.IsConnected());
        ASSERT_TRUE(server.Accept());
    }

    nuk_test::ReportCapture capture;
    LoopbackServer server;
};

}  // namespace

TEST_F(StreamSocketTest, ReceivedTextSplitsIntoLines) {
    const struct {
        std::string sent;
        std::vector<std::string> lines;
        const char* rest;  // what had arrived of an unended line when the peer closed
    } cases[] = {
        {"ab\ncd\n", {"ab", "cd"}, ""},
        {"\n\nab\n\ncd\n", {"", "", "ab", "", "cd"}, ""},  // empty lines stay lines
        {std::string("ab\0cd\r\n", 7), {"ab", "cd\r"}, ""},  // 0 ends a line; '\r' stays
        {"one\ntail", {"one"}, "tail"},
    };
    for (const auto& c : cases) {
        CStreamSocket client;
        ConnectClient(client, false);
        server.Send(c.sent);
        server.CloseConnection();
        nuk::CStr line;
        for (const std::string& expected : c.lines) {
            ASSERT_TRUE(client.ReceiveLine(line)) << expected;
            EXPECT_EQ(expected, line.GetText());
        }
        EXPECT_FALSE(client.ReceiveLine(line));
        EXPECT_STREQ(c.rest, line.GetText());
        EXPECT_EQ(CStreamSocket::SE_PEER_CLOSED, client.GetLastError());
        EXPECT_FALSE(client.IsConnected());
        EXPECT_TRUE(client.Close());
    }
    EXPECT_TRUE(capture.Reports().empty());  // the peer's close is no failure
}

TEST_F(StreamSocketTest, LineSpanningTwoReceivesIsJoined) {
    CStreamSocket client;
    ConnectClient(client, false);
    nuk::CStr line;
    server.Send("x\nabc");  // one block: the first line and the start of the next
    ASSERT_TRUE(client.ReceiveLine(line));
    EXPECT_STREQ("x", line.GetText());
    server.Send("de\nf\n");  // arrives only after "abc" was received
    ASSERT_TRUE(client.ReceiveLine(line));
    EXPECT_STREQ("abcde", line.GetText());
    ASSERT_TRUE(client.ReceiveLine(line));
    EXPECT_STREQ("f", line.GetText());
    EXPECT_TRUE(client.Disconnect());
    EXPECT_TRUE(client.Close());
}

TEST_F(StreamSocketTest, OverlongLineIsCutAndTheNextLineStaysWhole) {
    CStreamSocket client;
    ConnectClient(client, false);
    const std::string longLine(CStreamSocket::kMaxLineLength + 5000, 'a');
    std::thread sender([this, &longLine] {
        server.Send(longLine + "\nok\n");
        server.CloseConnection();
    });
    nuk::CStr line;
    EXPECT_TRUE(client.ReceiveLine(line));
    EXPECT_EQ(CStreamSocket::kMaxLineLength, line.Length());
    EXPECT_TRUE(client.ReceiveLine(line));
    EXPECT_STREQ("ok", line.GetText());
    EXPECT_FALSE(client.ReceiveLine(line));
    sender.join();
    EXPECT_TRUE(client.Close());
}

TEST_F(StreamSocketTest, SynchronousSendsReachThePeerInOrder) {
    CStreamSocket client;
    ConnectClient(client, false);
    EXPECT_TRUE(client.Send("GET a\n"));
    EXPECT_TRUE(client.Send(""));
    EXPECT_TRUE(client.Send("GET b\n"));

    // A second Connect is refused and leaves the connection as it was.
    EXPECT_FALSE(client.Connect("127.0.0.1", server.Port()));
    EXPECT_EQ(CStreamSocket::SE_ALREADY_CONNECTED, client.GetLastError());
    EXPECT_EQ(1, kestle_test::CountRls(capture, "socket already connected\n"));
    EXPECT_TRUE(client.IsConnected());
    EXPECT_TRUE(client.Send("GET c\n"));

    EXPECT_TRUE(client.Disconnect());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ("GET a\nGET b\nGET c\n", server.ReceiveToEnd());
    EXPECT_TRUE(client.Close());
    EXPECT_EQ(1, kestle_test::RlsCount(capture));
}

TEST_F(StreamSocketTest, AsynchronousSendsAndReceivesGoThroughTheWorker) {
    CStreamSocket client;
    client.SetTimeLimit(kPatienceMs);
    ASSERT_TRUE(client.Init(true));
    // Queued before the connection exists: the worker waits for it.
    EXPECT_TRUE(client.Send("1\n"));
    EXPECT_TRUE(client.Send("2\n"));
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(server.Accept());
    EXPECT_TRUE(client.Send("3\n"));

    std::string many;
    for (int i = 0; i < 500; ++i) many += "line " + std::to_string(i) + "\n";
    server.Send("\nsrv\n" + many);
    nuk::CStr line;
    EXPECT_FALSE(client.ReceiveLine(line));  // the worker owns the receiving
    std::vector<std::string> lines;
    EXPECT_TRUE(WaitUntil([&] {
        while (client.TakeLine(line)) lines.push_back(line.GetText());
        return lines.size() == 502;
    }));
    ASSERT_EQ(502u, lines.size());
    EXPECT_EQ("", lines[0]);
    EXPECT_EQ("srv", lines[1]);
    EXPECT_EQ("line 499", lines[501]);
    EXPECT_FALSE(client.TakeLine(line));

    // Close stops the worker, then sends what it left queued, all in order and once.
    EXPECT_TRUE(client.Send("4\n"));
    EXPECT_TRUE(client.Send("5\n"));
    EXPECT_TRUE(client.Close());
    EXPECT_EQ("1\n2\n3\n4\n5\n", server.ReceiveToEnd());
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(StreamSocketTest, AsynchronousPeerCloseEndsTheConnectionQuietly) {
    CStreamSocket client;
    ConnectClient(client, true);
    server.Send("last\n");
    server.CloseConnection();
    EXPECT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));
    EXPECT_EQ(CStreamSocket::SE_PEER_CLOSED, client.GetLastError());
    nuk::CStr line;
    EXPECT_TRUE(client.TakeLine(line));
    EXPECT_STREQ("last", line.GetText());
    EXPECT_TRUE(client.Close());
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(StreamSocketTest, FailuresAreReportedWithTheirCodes) {
    {
        platform::StopSockets();
        CStreamSocket client;
        EXPECT_FALSE(client.Init(false));
        EXPECT_EQ(CStreamSocket::SE_WSA_NOT_INITIALIZED, client.GetLastError());
        EXPECT_EQ(1, kestle_test::CountRls(capture, "WSA not initialized\n"));
        EXPECT_FALSE(client.Close());
        EXPECT_EQ(CStreamSocket::SE_CLOSE_NO_SOCKET, client.GetLastError());
        EXPECT_EQ(1, kestle_test::CountRls(capture, "can't close socket; socket not created\n"));
        platform::StartSockets();
    }
    {
        // Nobody listens at a port that was just given up.
        int port = 0;
        {
            LoopbackServer gone;
            port = gone.Port();
        }
        CStreamSocket client;
        ASSERT_TRUE(client.Init(false));
        EXPECT_FALSE(client.Connect("127.0.0.1", port));
        EXPECT_EQ(CStreamSocket::SE_CONNECT, client.GetLastError());
        EXPECT_EQ(1, kestle_test::CountRls(capture, "can't connect socket\n"));
        EXPECT_FALSE(client.IsConnected());
        EXPECT_STREQ("127.0.0.1", client.GetHost().GetText());
        EXPECT_EQ(port, client.GetPort());
        EXPECT_FALSE(client.Close());  // the failed connection closed the socket
        EXPECT_EQ(2, kestle_test::CountRls(capture, "can't close socket; socket not created\n"));
    }
    {
        CStreamSocket client;
        ASSERT_TRUE(client.Init(false));
        nuk::CStr line;
        EXPECT_FALSE(client.Send("x\n"));  // not connected
        EXPECT_EQ(CStreamSocket::SE_SEND, client.GetLastError());
        EXPECT_EQ(1, kestle_test::CountRls(capture, "error while sending\n"));
        EXPECT_FALSE(client.ReceiveLine(line));
        EXPECT_EQ(CStreamSocket::SE_RECV, client.GetLastError());
        EXPECT_EQ(1, kestle_test::CountRls(capture, "error while recv\n"));
        EXPECT_FALSE(client.Disconnect());
        EXPECT_EQ(CStreamSocket::SE_CONNECT, client.GetLastError());
        EXPECT_EQ(1, kestle_test::CountRls(capture, "can't disconnect socket\n"));
        EXPECT_TRUE(client.Close());
    }
}

TEST_F(StreamSocketTest, SocketLeftOpenIsReportedAndClosed) {
    for (bool asynchronous : {false, true}) {
        capture.Clear();
        {
            CStreamSocket client;
            ConnectClient(client, asynchronous);
            client.Send("queued\n");
        }
        EXPECT_EQ(1, kestle_test::CountRls(capture, "unclosed socket\n")) << asynchronous;
        // The socket was closed: the server sees the end of the stream.
        const std::string received = server.ReceiveToEnd();
        EXPECT_TRUE(received.empty() || received == "queued\n") << received;
        server.CloseConnection();
    }
}

TEST_F(StreamSocketTest, TakingALineCostsTheSameWhateverTheQueueHolds) {
    // Allocations stand for the work: erasing the front of the queue copied every line behind
    // it, so taking n lines cost n * n / 2 copies (two million here, against the bound of six
    // thousand). The worker queues a line per step and gives up the processor between steps,
    // so on a busy machine each line costs a time slice: the lines are few enough to queue in
    // seconds there.
    if (!CountingHookInstalled()) GTEST_SKIP() << "no allocation hooks in this build";
    constexpr int kLines = 2000;
    CStreamSocket client;
    ConnectClient(client, true);
    std::string text;
    for (int i = 0; i < kLines; ++i) text += "l" + std::to_string(i) + "\n";
    server.Send(text);
    server.CloseConnection();
    // The worker has queued every line once it has seen the end of the stream.
    ASSERT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));

    nuk::CStr line;
    int taken = 0;
    bool inOrder = true;
    t_allocations = 0;
    t_counting = true;
    while (client.TakeLine(line)) {
        inOrder = inOrder && line == ("l" + std::to_string(taken)).c_str();
        ++taken;
    }
    t_counting = false;
    EXPECT_EQ(kLines, taken);
    EXPECT_TRUE(inOrder);
    // One copy of each line for the caller, and at most one more when taken lines leave.
    EXPECT_LE(t_allocations, 3L * kLines);
    EXPECT_TRUE(client.Close());
}

TEST_F(StreamSocketTest, SilentPeerFailsEachWaitAtTheTimeLimit) {
    {
        // A line that never ends.
        CStreamSocket client;
        ConnectClient(client, false, 50);
        server.Send("no line end");
        nuk::CStr line;
        EXPECT_FALSE(client.ReceiveLine(line));
        EXPECT_EQ(CStreamSocket::SE_TIMEOUT, client.GetLastError());
        EXPECT_EQ(1, kestle_test::CountRls(capture, "recv time limit passed\n"));
        EXPECT_FALSE(client.IsConnected());
        EXPECT_TRUE(client.Close());
        server.CloseConnection();
    }
    {
        // A peer that takes nothing: the system's buffers fill and the send waits.
        CStreamSocket client;
        ConnectClient(client, false, 50);
        EXPECT_FALSE(client.Send(std::string(32u << 20, 'x').c_str()));
        EXPECT_EQ(CStreamSocket::SE_TIMEOUT, client.GetLastError());
        EXPECT_EQ(1, kestle_test::CountRls(capture, "send time limit passed\n"));
        EXPECT_FALSE(client.IsConnected());
        EXPECT_TRUE(client.Close());
        server.CloseConnection();
    }
    {
        // A listener that never takes the connection.
        test_support::FullListener full;
        CStreamSocket client;
        client.SetTimeLimit(50);
        ASSERT_TRUE(client.Init(false));
        EXPECT_FALSE(client.Connect("127.0.0.1", full.Port()));
        EXPECT_EQ(CStreamSocket::SE_TIMEOUT, client.GetLastError());
        EXPECT_EQ(1, kestle_test::CountRls(capture, "connect time limit passed\n"));
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST_F(StreamSocketTest, TotalTimeLimitEndsEveryWaitOnceItHasPassed) {
    CStreamSocket client;
    // A total that no busy machine reaches while the connection is made and a line taken...
    client.SetTotalTimeLimit(kPatienceMs);
    ConnectClient(client, false);  // its time limit of minutes never ends a wait here
    EXPECT_FALSE(client.IsTotalTimeLimitPassed());
    server.Send("first\n");
    nuk::CStr line;
    ASSERT_TRUE(client.ReceiveLine(line));
    EXPECT_STREQ("first", line.GetText());
    // ...then a short one, counted from now. A silent peer: the wait ends with the total, no
    // earlier, and well before the minutes of the time limit.
    const auto start = std::chrono::steady_clock::now();
    client.SetTotalTimeLimit(50);
    EXPECT_FALSE(client.ReceiveLine(line));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(50));
    EXPECT_LT(waited, test_support::kPatience);
    EXPECT_EQ(CStreamSocket::SE_TIMEOUT, client.GetLastError());
    EXPECT_TRUE(client.IsTotalTimeLimitPassed());
    EXPECT_EQ(50u, client.GetTotalTimeLimit());
    EXPECT_TRUE(client.Close());
    // Once it has passed, nothing more is tried: not even a connection.
    CStreamSocket late;
    late.SetTotalTimeLimit(1);
    ASSERT_TRUE(late.Init(false));
    ASSERT_TRUE(WaitUntil([&] { return late.IsTotalTimeLimitPassed(); }));
    EXPECT_FALSE(late.Connect("127.0.0.1", server.Port()));
    EXPECT_EQ(CStreamSocket::SE_TIMEOUT, late.GetLastError());
    EXPECT_EQ(1, kestle_test::CountRls(capture, "connect time limit passed\n"));
}

TEST_F(StreamSocketTest, LineOverItsBoundIsRefusedWithoutWaitingForTheRest) {
    CStreamSocket client;
    ConnectClient(client, false);  // its time limit is not reached: the refusal needs nothing more
    server.Send(std::string(3000, 'x'));  // no line end, and the peer stays
    nuk::CStr line;
    bool tooLong = false;
    EXPECT_FALSE(client.ReceiveLine(line, 1000, &tooLong));
    EXPECT_TRUE(tooLong);
    EXPECT_NE(CStreamSocket::SE_TIMEOUT, client.GetLastError());
    EXPECT_TRUE(client.Close());
}

TEST_F(StreamSocketTest, LongLineIsNotCopiedAgainForEachPieceReceived) {
    // Allocations stand for the copies: appending each received piece to the whole line
    // allocated and copied the line again, so a line of n pieces cost n * n / 2.
    if (!CountingHookInstalled()) GTEST_SKIP() << "no allocation hooks in this build";
    constexpr size_t kLength = 8u << 20;  // at least 128 receives of the buffer's size
    CStreamSocket client;
    ConnectClient(client, false);
    std::thread sender([this] { server.Send(std::string(kLength, 'a') + "\n"); });
    nuk::CStr line;
    bool tooLong = false;
    t_allocations = 0;
    t_counting = true;
    const bool received = client.ReceiveLine(line, 16u << 20, &tooLong);
    t_counting = false;
    sender.join();
    EXPECT_TRUE(received);
    EXPECT_EQ(kLength, line.Length());
    EXPECT_LE(t_allocations, 48L);
    EXPECT_TRUE(client.Close());
}
