#pragma once
// CStreamSocket: a TCP client for line-oriented text protocols.
//
// It connects to a host and port, sends text messages and receives text split into lines
// at line feeds (or 0 bytes); carriage returns stay in the line. In synchronous mode the
// owner's thread sends and receives. In asynchronous mode one worker thread per socket sends
// the messages the owner queues with Send and queues the lines it receives, which the owner
// takes with TakeLine; the worker is stopped cooperatively by Close.
//
// Every failure is a release assertion at its own site and sets the last error (codes
// below); the peer closing the connection sets SE_PEER_CLOSED without a report. Received
// input is bounded: a line is cut at kMaxLineLength characters (the rest of it up to its
// line feed is dropped), and the worker stops reading while kMaxQueuedInput bytes of lines
// wait to be taken. No call waits for the peer without a limit: connecting, each send and
// each line received wait at most the time limit (SetTimeLimit), then fail with SE_TIMEOUT.
// A total time limit (SetTotalTimeLimit) bounds a whole exchange as well: each wait then
// ends by the earlier of the two, and once the total has passed every call that would wait
// fails with SE_TIMEOUT at once.
//
// The owner's order: construct, Init, Connect, any number of Send and ReceiveLine (or
// TakeLine), Disconnect, Close, delete.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/lock.h"
#include "platform/Socket.h"
#include "platform/Thread.h"

// Whether the process has started its socket layer (platform::StartSockets); sockets are
// created only then.
bool IsWSAInitialised();

class CStreamSocket {
public:
    // Last-error codes.
    enum {
        SE_NONE = 0,
        SE_WSA_NOT_INITIALIZED = 1,  // "WSA not initialized\n"
        SE_CREATE = 2,               // "can't create socket\n"
        SE_CLOSE_NO_SOCKET = 3,      // "can't close socket; socket not created\n"
        SE_CLOSE = 4,                // "can't close socket\n"
        SE_ALREADY_CONNECTED = 5,    // "socket already connected\n"
        SE_CONNECT = 6,              // "can't connect socket\n" / "can't disconnect socket\n"
        SE_SEND = 8,                 // "error while sending\n"
        SE_RECV = 10,                // "error while recv\n"
        SE_SELECT = 12,              // "select error\n"
        SE_NO_MESSAGE = 13,          // "no message in out_queue"
        SE_PEER_CLOSED = 14,         // no report
        SE_TIMEOUT = 15,             // "connect time limit passed\n" / "send ..." / "recv ..."
    };

    static constexpr unsigned kReceiveBufferSize = 65536;
    static constexpr unsigned kMaxLineLength = kReceiveBufferSize - 1;
    static constexpr size_t kMaxQueuedInput = 1u << 20;
    // The time limit of a new socket, in milliseconds.
    static constexpr unsigned kDefaultTimeLimitMs = 5000;

    // No socket yet, asynchronous, not connected, last error 0.
    CStreamSocket();
    // A socket still open is reported ("unclosed socket\n"), its worker stopped and the
    // socket closed; queued messages and lines are freed.
    ~CStreamSocket();
    CStreamSocket(const CStreamSocket&) = delete;
    CStreamSocket& operator=(const CStreamSocket&) = delete;

    // Creates the socket (needs IsWSAInitialised()), records the mode, allocates the receive
    // buffer and, in asynchronous mode, starts the worker. True when all of it succeeded.
    bool Init(bool asynchronous);

    // Remembers host and port, resolves host to its first IPv4 address and connects. A failed
    // connection closes the socket. False when already connected (the connection stays as
    // it was) or on failure.
    bool Connect(const nuk::CStr& host, int port);

    // Synchronous mode: sends the message's characters now; a failure clears the connection.
    // Asynchronous mode: queues a copy for the worker and answers true.
    bool Send(const nuk::CStr& message);

    // Synchronous mode: line = the next line, received as needed (a line may span several
    // receives; an empty line is answered as such; the cost is linear in its length). False
    // when the connection ends or fails first, or the whole line did not arrive within the
    // time limit (SE_TIMEOUT; the connection is given up, as the rest of that line would
    // start the next one); line then holds what had arrived of it. In asynchronous mode the
    // worker owns the receiving: answers false and receives nothing.
    bool ReceiveLine(nuk::CStr& line);
    // The same for lines of up to maxLength characters: a longer line sets *tooLong and
    // answers false as soon as it is known (the rest of it stays unread).
    bool ReceiveLine(nuk::CStr& line, unsigned maxLength, bool* tooLong);

    // The longest wait of Connect, of each Send and for each line ReceiveLine answers, in
    // milliseconds (at least 1). Set before Connect; the worker's sends take it too.
    void SetTimeLimit(unsigned milliseconds);
    unsigned GetTimeLimit() const { return timeLimitMs_; }
    // Bounds everything from now on to milliseconds in all: each later wait of Connect, Send
    // and ReceiveLine lasts at most the smaller of the time limit and what remains of this
    // one. 0 = no total time limit (the state of a new socket). Set before Connect, like the
    // time limit.
    void SetTotalTimeLimit(unsigned milliseconds);
    unsigned GetTotalTimeLimit() const { return totalLimitMs_; }
    // Whether a total time limit is set and has passed.
    bool IsTotalTimeLimitPassed() const;

    // Asynchronous mode: line = the oldest line the worker received, removed from the queue.
    // False (line unchanged) when none is waiting.
    bool TakeLine(nuk::CStr& line);

    // Shuts the sending direction down (the peer reads the end of the stream) and clears
    // the connection. False on failure.
    bool Disconnect();

    // Stops the worker, releases the receive buffer, sends every queued message in order
    // while the connection lasts, and closes the socket. False when there was no socket or
    // it could not be closed.
    bool Close();

    // The line splitting of the received text: appends buffer[readPos, dataEnd) up to the
    // next line end (a line feed or a 0 byte) to line, which keeps at most maxLength
    // characters (the rest of a longer line is dropped), and moves readPos past the line end.
    // True when a line end was found; false when the data ran out first (readPos = dataEnd).
    // Reads nothing at or beyond dataEnd. Appending grows line's storage geometrically, so a
    // line received in many pieces is not copied again for each of them.
    static bool SplitLine(const char* buffer, unsigned& readPos, unsigned dataEnd, std::string& line,
                          unsigned maxLength);

    int GetLastError() const { return lastError_; }
    bool IsConnected() const { return connected_; }
    bool IsAsynchronous() const { return asynchronous_; }
    const nuk::CStr& GetHost() const { return host_; }
    int GetPort() const { return port_; }

private:
    static void WorkerBody(platform::Worker& worker, void* socket);
    void WorkerStep();
    void SendQueuedMessage();
    void ReceiveQueuedLine();
    void StopWorker();

    // The longest the next wait may last: the time limit, or what remains of the total time
    // limit when that is less (0 once it has passed).
    unsigned WaitLimitMs() const;
    bool SendNow(const nuk::CStr& message);
    // Receives into the empty buffer, waiting at most timeoutMs; false when the connection
    // ended, failed or stayed silent that long.
    bool FillBuffer(unsigned timeoutMs);
    // Receives the next line into line, keeping its first keep characters: 1 a line, 0 the
    // connection ended, failed or the time limit passed first, -1 as soon as line holds more
    // than maxLength characters (the rest of the line stays unread).
    int ReceiveInto(std::string& line, unsigned keep, unsigned maxLength);

    std::atomic<platform::SocketHandle> socket_{platform::kNoSocket};
    nuk::CVector<nuk::CStr> outQueue_;  // messages for the worker to send
    nuk::CVector<nuk::CStr> inQueue_;   // lines the worker received; the oldest at inHead_
    unsigned inHead_ = 0;               // lines before it are taken (and emptied)
    size_t queuedInput_ = 0;            // bytes held by inQueue_ (text and string objects)
    nuk::CCriticalSection lock_;        // guards both queues and queuedInput_
    platform::Worker worker_;
    nuk::CStr host_;
    int port_ = 0;
    std::atomic<bool> connected_{false};
    bool asynchronous_ = true;
    std::atomic<int> lastError_{SE_NONE};
    char* buffer_ = nullptr;  // kReceiveBufferSize bytes after Init
    unsigned readPos_ = 0;
    unsigned dataEnd_ = 0;
    std::string pendingLine_;  // the worker's line in progress
    unsigned timeLimitMs_ = kDefaultTimeLimitMs;
    unsigned totalLimitMs_ = 0;                        // 0: none
    std::chrono::steady_clock::time_point totalEnd_;  // when the total time limit passes
};
