#pragma once
// Test helper: a pseudo-terminal in place of one standard stream, so tests see what a
// program writes when its output is a terminal.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/WaitUntil.h"

namespace test_support {

// A pseudo-terminal put in place of one standard stream for the life of the object.
class ScopedTerminal {
public:
    explicit ScopedTerminal(int stream) : stream_(stream) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const char* name = ptsname(master_);
        if (name == nullptr) return;
        slave_ = open(name, O_RDWR | O_NOCTTY);
        if (slave_ < 0) return;
        termios mode;
        tcgetattr(slave_, &mode);
        cfmakeraw(&mode);  // bytes pass unchanged: no "\r\n" for "\n"
        tcsetattr(slave_, TCSANOW, &mode);
        std::fflush(stdout);
        saved_ = dup(stream_);
        dup2(slave_, stream_);
    }
    ~ScopedTerminal() {
        if (saved_ >= 0) {
            std::fflush(stdout);
            dup2(saved_, stream_);
            close(saved_);
        }
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    bool Ready() const { return saved_ >= 0; }

    // What the terminal received so far. The system passes the bytes over in its own time, so
    // a mark is written behind them on the terminal's side: the bytes come over in order, and
    // reading up to the mark takes everything written before it, however busy the machine.
    std::string Received() {
        static const std::string kMark = "\x01\x02end of what was written\x03";
        std::string text;
        if (write(slave_, kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size())) return text;
        char buffer[256];
        const auto marked = [&] {
            return text.size() >= kMark.size() && text.compare(text.size() - kMark.size(), kMark.size(), kMark) == 0;
        };
        WaitUntil([&] {
            pollfd entry{master_, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0) return false;
            const ssize_t count = read(master_, buffer, sizeof buffer);
            if (count <= 0) return true;  // the terminal is gone: nothing more will come
            text.append(buffer, static_cast<size_t>(count));
            return marked();
        });
        if (marked()) text.resize(text.size() - kMark.size());
        return text;
    }

private:
    int stream_;
    int master_ = -1;
    int slave_ = -1;
    int saved_ = -1;
};

}  // namespace test_support
