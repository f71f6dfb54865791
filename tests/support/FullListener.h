#pragma once
// Test helper: a listener on 127.0.0.1 that never accepts and whose queue is already full, so
// the system does not complete a new connection to it: a connect waits until it gives up.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/Loopback.h"

namespace test_support {

class FullListener {
public:
    FullListener() {
        // A queue of no length holds one connection; the fillers take it (the second one's
        // handshake is never completed).
        listener_ = ListenOnLoopback(0, &port_);
        if (listener_ < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        for (int& filler : fillers_) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (filler >= 0) connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~FullListener() {
        for (int filler : fillers_)
            if (filler >= 0) close(filler);
        if (listener_ >= 0) close(listener_);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    int Port() const { return port_; }

private:
    int listener_ = -1;
    int fillers_[2] = {-1, -1};
    int port_ = 0;
};

}  // namespace test_support
