#pragma once
// Test helpers of the sound tests: sound files made by the tests themselves (WAV bytes,
// Ogg Vorbis through libvorbisenc, FLAC through libFLAC's encoder: support/SoundEncoding.h), a temporary directory as
// the global file system, a console that records the sound code's lines and a report capture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "../ReportHelpers.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/multimedia/SoundLog.h"
#include "libkestle/multimedia/WatcherThread.h"
#include "support/SoundEncoding.h"
#include "support/VfsTempDir.h"
#include "support/WaitUntil.h"

namespace sound_test {

using sound_encoding::Bytes;
using sound_encoding::Chunk;
using sound_encoding::EncodeVorbis;
using sound_encoding::FmtPayload;
using sound_encoding::PcmWav;
using sound_encoding::PutLe16;
using sound_encoding::PutLe32;
using sound_encoding::Riff;
using sound_encoding::Sine;
using sound_encoding::Widen;
using sound_encoding::WriteFlac;

using test_support::WaitUntil;

// A console that records messages from any thread.
class LockedConsole : public IConsole {
public:
    void WriteStatus(const char*) override {}
    int Write(const char* text) override { return Add(-1, text != nullptr ? text : ""); }
    int PrintText(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        const int result = PrintfList(-1, 0, format, args);
        va_end(args);
        return result;
    }
    int PrintfList(int msgType, int, const char* format, va_list args) override {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        return Add(msgType, buffer);
    }
    void FlushLogFiles() override {}
    void SetTopmost(bool) override {}
    void SetTypeColour(int, unsigned short) override {}

    std::string AllText() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string all;
        for (const auto& m : messages_) all += m.second;
        return all;
    }
    std::vector<std::pair<int, std::string>> Messages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }

private:
    int Add(int type, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.emplace_back(type, text);
        return 0;
    }
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> messages_;
};

// A temporary directory as g_vfs, the sound code's lines recorded, reports captured.
class SoundTest : public test_support::VfsTempDirTest {
protected:
    void SetUp() override {
        VfsTempDirTest::SetUp();
        SetSoundMessageConsole(&console_);
        capture_ = std::make_unique<nuk_test::ReportCapture>();
    }
    void TearDown() override {
        CWatcherThread::SetManualPasses(false);
        capture_.reset();
        SetSoundMessageConsole(nullptr);
        VfsTempDirTest::TearDown();
    }
    int Rls(const std::string& message) const { return kestle_test::CountRls(*capture_, message); }
    int RlsTotal() const { return kestle_test::RlsCount(*capture_); }
    bool Logged(const std::string& text) const { return console_.AllText().find(text) != std::string::npos; }

    LockedConsole console_;
    std::unique_ptr<nuk_test::ReportCapture> capture_;
};

}  // namespace sound_test

#include <AL/alc.h>

namespace sound_test {

// An OpenAL context on the default device (the null device in tests), current for its life.
class ALContext {
public:
    ALContext() {
        device_ = alcOpenDevice(nullptr);
        if (device_ != nullptr) context_ = alcCreateContext(device_, nullptr);
        if (context_ != nullptr) alcMakeContextCurrent(context_);
    }
    ~ALContext() {
        alcMakeContextCurrent(nullptr);
        if (context_ != nullptr) alcDestroyContext(context_);
        if (device_ != nullptr) alcCloseDevice(device_);
    }
    ALContext(const ALContext&) = delete;
    ALContext& operator=(const ALContext&) = delete;
    bool Ok() const { return context_ != nullptr; }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
};

}  // namespace sound_test
