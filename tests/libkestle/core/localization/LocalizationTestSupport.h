#pragma once
// Test helpers of the localization tests: an application with its console on standard output
// over a temporary folder that is the process file system, packs written with the engine's
// own container writer, UTF-16 string files, and a scripted localization server on the
// loopback address served from a thread of the test.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "NUK/kvfs.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/ConsoleCapture.h"
#include "libkestle/core/render/RenderTestSupport.h"
#include "support/Loopback.h"
#include "support/WaitUntil.h"

namespace localization_test {

// Whether text holds part.
inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// text as UTF-16LE with its byte-order mark.
inline std::string Utf16File(const std::u16string& text) {
    std::string bytes("\xFF\xFE", 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

inline std::u16string Widen(const std::string& narrow) { return std::u16string(narrow.begin(), narrow.end()); }

// A container file name holding files (path -> bytes), written by the engine's container.
inline void WritePack(const std::string& name, const std::map<std::string, std::string>& files) {
    nuk::CFatVirtualFileSystem container(name.c_str(), nuk::VFS_WRITE | nuk::VFS_CREATE);
    ASSERT_TRUE(container.IsOpen());
    for (const auto& file : files) {
        const int fd = container.Open(file.first.c_str(), nuk::VFS_WRITE | nuk::VFS_CREATE, false);
        ASSERT_GE(fd, 0) << file.first;
        ASSERT_EQ(static_cast<int>(file.second.size()),
                  container.Write(fd, file.second.data(), static_cast<unsigned>(file.second.size())));
        container.Close(fd);
    }
}

class LocalizationTest : public render_test::RenderTestWithFiles {
protected:
    void SetUp() override {
        RenderTestWithFiles::SetUp();
        MakeApp(true);
        console_.Start();
    }
    void TearDown() override {
        app_.reset();
        console_.Stop(HasFailure());
        RenderTestWithFiles::TearDown();
    }
    // What the console printed since the last call, and since the start.
    std::string Fresh() { return console_.Fresh(); }
    const std::string& Printed() { return console_.Printed(); }
    CConfigFile& Config() { return *app_->GetConfig(); }

    kestle_test::ConsoleCapture console_;
};

// One scripted localization server on 127.0.0.1: it greets, then answers each request line
// with the reply of the first script entry whose prefix the line starts with (the reply is
// sent as it stands, status line and payload line; an empty one sends nothing, kHangUp closes the connection), and records every line it
// received. It serves one connection and gives up when nothing comes for minutes, or at its end.
class FakeDatabase {
public:
    // The reply that closes the connection instead of answering.
    static inline const std::string kHangUp{"\x01hang up"};

    explicit FakeDatabase(std::vector<std::pair<std::string, std::string>> script,
                          std::string greeting = "greetings from the fake database\n")
        : script_(std::move(script)), greeting_(std::move(greeting)) {
        listener_ = test_support::ListenOnLoopback(1, &port_);
        if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
    }
    ~FakeDatabase() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
    }
    int Port() const { return port_; }
    // The request lines received, each without its line feed.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }
    bool WasConnected() const { return connected_; }

private:
    // Waits for fd to become readable in slices that look at the stop flag; false on stop
    // or when nothing came within the tests' patience (a busy machine may keep the client
    // from its next request for seconds).
    bool WaitReadable(int fd) {
        bool readable = false;
        test_support::WaitUntil([&] {
            pollfd entry{fd, POLLIN, 0};
            readable = poll(&entry, 1, 50) == 1;
            return readable || stop_;
        });
        return readable;
    }
    void SendAll(int fd, const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t sent = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return;
            done += static_cast<size_t>(sent);
        }
    }
    void Serve() {
        if (!WaitReadable(listener_)) return;
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        connected_ = true;
        SendAll(connection, greeting_);
        std::string pending;
        char buffer[4096];
        while (WaitReadable(connection)) {
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    requests_.push_back(line);
                }
                const std::string* reply = nullptr;
                for (const auto& entry : script_)
                    if (line.rfind(entry.first, 0) == 0) {
                        reply = &entry.second;
                        break;
                    }
                if (reply == nullptr) continue;
                if (*reply == kHangUp) {
                    close(connection);
                    return;
                }
                SendAll(connection, *reply);
            }
        }
        close(connection);
    }

    std::vector<std::pair<std::string, std::string>> script_;
    std::string greeting_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::mutex lock_;
    std::vector<std::string> requests_;
};

}  // namespace localization_test
