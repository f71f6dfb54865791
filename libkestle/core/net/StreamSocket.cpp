#include "libkestle/core/net/StreamSocket.h"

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
    if (!platform::ResolveHostIPv4(host.GetText(), &address) ||
        !platform::ConnectSocket(socket_, address, port)) {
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
    if (platform::SendSocket(socket_, message.GetText(), length) != static_cast<long>(length)) {
        connected_ = false;
        SOCKET_FAIL(SE_SEND, "error while sending\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- receiving

bool CStreamSocket::FillBuffer() {
    if (buffer_ == nullptr) {  // not initialised, or closed
        connected_ = false;
        SOCKET_FAIL(SE_RECV, "error while recv\n");
        return false;
    }
    const long received = platform::ReceiveSocket(socket_, buffer_, kReceiveBufferSize - 1);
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

bool CStreamSocket::SplitLine(const char* buffer, unsigned& readPos, unsigned dataEnd, nuk::CStr& line,
                              unsigned& length, unsigned maxLength) {
    unsigned end = readPos;
    while (end < dataEnd && buffer[end] != '\n' && buffer[end] != 0) ++end;
    unsigned count = end - readPos;
    // What does not fit the longest line is dropped up to the line's end.
    const unsigned room = length < maxLength ? maxLength - length : 0;
    if (count > room) count = room;
    if (count != 0) line.Append(buffer + readPos, count);
    length += count;
    if (end >= dataEnd) {
        readPos = dataEnd;
        return false;
    }
    // A line end right at the read position ends the line too: an empty line is a line.
    readPos = end + 1;
    return true;
}

bool CStreamSocket::TakeFromBuffer(nuk::CStr& line, unsigned& length) {
    return SplitLine(buffer_, readPos_, dataEnd_, line, length, kMaxLineLength);
}

bool CStreamSocket::ReceiveLine(nuk::CStr& line) {
    line = "";
    if (asynchronous_) return false;  // the worker owns the buffer
    unsigned length = 0;
    for (;;) {
        if (readPos_ >= dataEnd_ && !FillBuffer()) return false;
        if (TakeFromBuffer(line, length)) return true;
    }
}

bool CStreamSocket::ReceiveLine(nuk::CStr& line, unsigned maxLength, bool* tooLong) {
    line = "";
    *tooLong = false;
    if (asynchronous_) return false;
    unsigned length = 0;
    for (;;) {
        if (readPos_ >= dataEnd_ && !FillBuffer()) return false;
        // One character more than allowed tells a line that is too long.
        const bool ended = SplitLine(buffer_, readPos_, dataEnd_, line, length, maxLength + 1);
        if (length > maxLength) {
            *tooLong = true;
            return false;
        }
        if (ended) return true;
    }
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
        if (readable == 0 || !FillBuffer()) return;
    }
    if (!TakeFromBuffer(pendingLine_, pendingLength_)) return;
    LockScope lock(lock_);
    inQueue_.Insert(inQueue_.end(), 1, pendingLine_);
    queuedInput_ += QueuedCost(pendingLine_);
    pendingLine_ = "";
    pendingLength_ = 0;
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
