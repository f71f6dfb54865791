#include "libkestle/core/net/StreamSocket.h"

#include <chrono>
#include <climits>
#include <cstring>

#include "NUK/Assert.h"

// Each failure reports at its own line, so that answering Abort silences that site alone.
#define SOCKET_FAIL(code, text)      \
    do {                             \
        lastError_ = (code);         \
        NUK_ASSERT_RLS(text);        \
    } while (0)

namespace {

// How long Close waits for the worker: kStopWaits waits of kStopWaitMs each.
constexpr int kStopWaits = 9;
constexpr unsigned kStopWaitMs = 1000;
// The worker's wait for input per step, and its pause while it has nothing to do.
constexpr unsigned kReadableWaitMs = 1;
constexpr unsigned kIdleMs = 1;
// Taken lines stay in the in queue (emptied) until at least this many have gathered.
constexpr unsigned kCompactAfter = 64;

class LockScope {
public:
    explicit LockScope(nuk::CLock& lock) : lock_(lock) { lock_.Enter(); }
    ~LockScope() { lock_.Leave(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    nuk::CLock& lock_;
};

// What a queued line holds: its characters and its string object.
size_t QueuedCost(const nuk::CStr& line) { return line.Length() + sizeof(nuk::CStr); }

}  // namespace

bool IsWSAInitialised() { return platform::SocketsStarted(); }

CStreamSocket::CStreamSocket() { lock_.Init(); }

CStreamSocket::~CStreamSocket() {
    if (socket_ != platform::kNoSocket) NUK_ASSERT_RLS("unclosed socket\n");
    StopWorker();
    if (socket_ != platform::kNoSocket) {
        platform::CloseSocket(socket_);
        socket_ = platform::kNoSocket;
    }
    delete[] buffer_;
    lock_.Delete();
}

// ---------------------------------------------------------------- set-up

bool CStreamSocket::Init(bool asynchronous) {
    if (!IsWSAInitialised()) {
        SOCKET_FAIL(SE_WSA_NOT_INITIALIZED, "WSA not initialized\n");
        return false;
    }
    if (socket_ != platform::kNoSocket) platform::CloseSocket(socket_);  // a second Init
    socket_ = platform::CreateTcpSocket();
    if (socket_ == platform::kNoSocket) {
        SOCKET_FAIL(SE_CREATE, "can't create socket\n");
        return false;
    }
    asynchronous_ = asynchronous;
    if (buffer_ == nullptr) buffer_ = new char[kReceiveBufferSize];
    readPos_ = dataEnd_ = 0;
    if (buffer_ == nullptr) return false;  // the allocation was reported
    if (asynchronous_ && !worker_.Start(&CStreamSocket::WorkerBody, this)) {
        NUK_ASSERT_RLS("can't create asynchronous thread\n");
        return false;
    }
    return true;
}

bool CStreamSocket::Connect(const nuk::CStr& host, int port) {
    host_ = host;
    port_ = port;
    if (connected_) {
        SOCKET_FAIL(SE_ALREADY_CONNECTED, "socket already connected\n");
        return false;
    }
    uint32_t address = 0;
    bool timedOut = IsTotalTimeLimitPassed();
    if (timedOut || !platform::ResolveHostIPv4(host.GetText(), &address) ||
        !platform::ConnectSocket(socket_, address, port, WaitLimitMs(), &timedOut)) {
        if (timedOut)
            SOCKET_FAIL(SE_TIMEOUT, "connect time limit passed\n");
        else
            SOCKET_FAIL(SE_CONNECT, "can't connect socket\n");
        if (socket_ != platform::kNoSocket) platform::CloseSocket(socket_);
        socket_ = platform::kNoSocket;
        return false;
    }
    connected_ = true;
    return true;
}

bool CStreamSocket::Disconnect() {
    if (!platform::ShutdownSocketSend(socket_)) {
        SOCKET_FAIL(SE_CONNECT, "can't disconnect socket\n");
        return false;
    }
    connected_ = false;
    return true;
}

bool CStreamSocket::Close() {
    // The worker goes first: it uses the buffer and the queues until it has ended.
    StopWorker();
    delete[] buffer_;
    buffer_ = nullptr;
    readPos_ = dataEnd_ = 0;
    while (connected_) {
        nuk::CStr message;
        {
            LockScope lock(lock_);
            if (outQueue_.Size() == 0) break;
            message = outQueue_[0];
        }
        SendNow(message);
        LockScope lock(lock_);
        if (outQueue_.Size() != 0) outQueue_.Erase(outQueue_.begin());
    }
    if (socket_ == platform::kNoSocket) {
        SOCKET_FAIL(SE_CLOSE_NO_SOCKET, "can't close socket; socket not created\n");
        return false;
    }
    const bool closed = platform::CloseSocket(socket_);
    // The system releases the descriptor even when close reports a failure: it must not be
    // closed again later, when its number may belong to another file.
    socket_ = platform::kNoSocket;
    connected_ = false;
    if (!closed) {
        SOCKET_FAIL(SE_CLOSE, "can't close socket\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- sending

bool CStreamSocket::Send(const nuk::CStr& message) {
    if (!asynchronous_) return SendNow(message);
    LockScope lock(lock_);
    outQueue_.Insert(outQueue_.end(), 1, message);
    return true;
}

bool CStreamSocket::SendNow(const nuk::CStr& message) {
    const unsigned length = message.Length();
    const long sent = IsTotalTimeLimitPassed()
                          ? platform::kSocketTimedOut
                          : platform::SendSocket(socket_, message.GetText(), length, WaitLimitMs());
    if (sent == static_cast<long>(length)) return true;
    connected_ = false;
    if (sent == platform::kSocketTimedOut)
        SOCKET_FAIL(SE_TIMEOUT, "send time limit passed\n");
    else
        SOCKET_FAIL(SE_SEND, "error while sending\n");
    return false;
}

void CStreamSocket::SetTimeLimit(unsigned milliseconds) { timeLimitMs_ = milliseconds > 0 ? milliseconds : 1; }

void CStreamSocket::SetTotalTimeLimit(unsigned milliseconds) {
    totalLimitMs_ = milliseconds;
    totalEnd_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

bool CStreamSocket::IsTotalTimeLimitPassed() const {
    return totalLimitMs_ != 0 && std::chrono::steady_clock::now() >= totalEnd_;
}

unsigned CStreamSocket::WaitLimitMs() const {
    if (totalLimitMs_ == 0) return timeLimitMs_;
    // Rounded up, so that a wait it bounds ends no earlier than the total time limit.
    const long long left =
        std::chrono::ceil<std::chrono::milliseconds>(totalEnd_ - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 0;
    return left < static_cast<long long>(timeLimitMs_) ? static_cast<unsigned>(left) : timeLimitMs_;
}

// ---------------------------------------------------------------- receiving

bool CStreamSocket::FillBuffer(unsigned timeoutMs) {
    if (buffer_ == nullptr) {  // not initialised, or closed
        connected_ = false;
        SOCKET_FAIL(SE_RECV, "error while recv\n");
        return false;
    }
    const long received = platform::ReceiveSocket(socket_, buffer_, kReceiveBufferSize - 1, timeoutMs);
    if (received == platform::kSocketTimedOut) {
        connected_ = false;
        SOCKET_FAIL(SE_TIMEOUT, "recv time limit passed\n");
        return false;
    }
    if (received == 0) {
        connected_ = false;
        lastError_ = SE_PEER_CLOSED;
        return false;
    }
    if (received < 0) {
        connected_ = false;
        SOCKET_FAIL(SE_RECV, "error while recv\n");
        return false;
    }
    buffer_[received] = 0;
    readPos_ = 0;
    dataEnd_ = static_cast<unsigned>(received);
    return true;
}

bool CStreamSocket::SplitLine(const char* buffer, unsigned& readPos, unsigned dataEnd, std::string& line,
                              unsigned maxLength) {
    unsigned end = readPos;
    while (end < dataEnd && buffer[end] != '\n' && buffer[end] != 0) ++end;
    size_t count = end - readPos;
    // What does not fit the longest line is dropped up to the line's end.
    const size_t room = line.size() < maxLength ? maxLength - line.size() : 0;
    if (count > room) count = room;
    line.append(buffer + readPos, count);
    if (end >= dataEnd) {
        readPos = dataEnd;
        return false;
    }
    // A line end right at the read position ends the line too: an empty line is a line.
    readPos = end + 1;
    return true;
}

int CStreamSocket::ReceiveInto(std::string& line, unsigned keep, unsigned maxLength) {
    // The time limit holds for the whole line: a peer that sends it a byte at a time cannot
    // stretch the wait.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(WaitLimitMs());
    for (;;) {
        if (readPos_ >= dataEnd_) {
            if (IsTotalTimeLimitPassed()) {
                connected_ = false;
                SOCKET_FAIL(SE_TIMEOUT, "recv time limit passed\n");
                return 0;
            }
            const long long left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (!FillBuffer(left > 0 ? static_cast<unsigned>(left) : 0)) return 0;
        }
        const bool ended = SplitLine(buffer_, readPos_, dataEnd_, line, keep);
        if (line.size() > maxLength) return -1;
        if (ended) return 1;
    }
}

bool CStreamSocket::ReceiveLine(nuk::CStr& line) {
    std::string received;
    const bool ended = !asynchronous_ && ReceiveInto(received, kMaxLineLength, kMaxLineLength) > 0;
    line.Assign(received.data(), static_cast<unsigned>(received.size()));
    return ended;
}

bool CStreamSocket::ReceiveLine(nuk::CStr& line, unsigned maxLength, bool* tooLong) {
    *tooLong = false;
    std::string received;
    // One character more than allowed tells a line that is too long.
    const unsigned keep = maxLength < UINT_MAX ? maxLength + 1 : maxLength;
    const int result = asynchronous_ ? 0 : ReceiveInto(received, keep, maxLength);
    *tooLong = result < 0;
    line.Assign(received.data(), static_cast<unsigned>(result < 0 ? 0 : received.size()));
    return result > 0;
}

bool CStreamSocket::TakeLine(nuk::CStr& line) {
    LockScope lock(lock_);
    if (inHead_ >= inQueue_.Size()) return false;
    nuk::CStr& oldest = inQueue_[inHead_++];
    line = oldest;
    queuedInput_ -= QueuedCost(oldest);
    oldest = "";
    // Taken lines leave the vector in one move once they are at least half of it, so a take
    // costs the same however many lines wait (erasing the front each time copied them all).
    if (inHead_ == inQueue_.Size()) {
        inQueue_.Clear();
        inHead_ = 0;
    } else if (inHead_ >= kCompactAfter && inHead_ * 2 >= inQueue_.Size()) {
        inQueue_.Erase(inQueue_.begin(), inQueue_.begin() + inHead_);
        inHead_ = 0;
    }
    return true;
}

// ---------------------------------------------------------------- the worker

void CStreamSocket::WorkerBody(platform::Worker& worker, void* socket) {
    CStreamSocket* self = static_cast<CStreamSocket*>(socket);
    while (!worker.StopRequested()) {
        platform::SleepMilliseconds(0);
        self->WorkerStep();
    }
}

void CStreamSocket::WorkerStep() {
    if (!connected_) {
        platform::SleepMilliseconds(kIdleMs);
        return;
    }
    SendQueuedMessage();
    if (connected_) ReceiveQueuedLine();
}

void CStreamSocket::SendQueuedMessage() {
    nuk::CStr message;
    {
        LockScope lock(lock_);
        if (outQueue_.Size() == 0) return;
        message = outQueue_[0];
    }
    SendNow(message);
    LockScope lock(lock_);
    if (outQueue_.Size() == 0) {
        SOCKET_FAIL(SE_NO_MESSAGE, "no message in out_queue");
        return;
    }
    outQueue_.Erase(outQueue_.begin());
}

void CStreamSocket::ReceiveQueuedLine() {
    {
        LockScope lock(lock_);
        if (queuedInput_ >= kMaxQueuedInput) {
            // The owner has not taken what is waiting: read on once it has.
            platform::SleepMilliseconds(kIdleMs);
            return;
        }
    }
    // Lines still in the buffer need no wait; new data is received only once it is there,
    // so a step never blocks and a stop request is always seen.
    if (readPos_ >= dataEnd_) {
        const int readable = platform::WaitSocketReadable(socket_, kReadableWaitMs);
        if (readable < 0) {
            connected_ = false;
            SOCKET_FAIL(SE_SELECT, "select error\n");
            return;
        }
        if (readable == 0 || !FillBuffer(0)) return;
    }
    if (!SplitLine(buffer_, readPos_, dataEnd_, pendingLine_, kMaxLineLength)) return;
    nuk::CStr line;
    line.Assign(pendingLine_.data(), static_cast<unsigned>(pendingLine_.size()));
    pendingLine_.clear();
    LockScope lock(lock_);
    inQueue_.Insert(inQueue_.end(), 1, line);
    queuedInput_ += QueuedCost(line);
}

void CStreamSocket::StopWorker() {
    if (!worker_.IsRunning()) {
        worker_.Join();  // a body that has returned is still to be joined
        return;
    }
    worker_.RequestStop();
    for (int wait = 0; wait < kStopWaits; ++wait)
        if (worker_.WaitForEnd(kStopWaitMs)) return;
    NUK_ASSERT_RLS("thread shutdown timeout");
    // Still running: it is blocked in a send to a peer that reads nothing. Shutting the
    // socket down makes that call return, and the worker then sees the stop request.
    platform::ShutdownSocket(socket_);
    worker_.Join();
}
