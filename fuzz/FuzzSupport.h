#pragma once
// What every fuzz target shares: its scratch folder, invariant checks, reading structured
// values from the input, and the seed sink through which a target writes its seed corpus
// with the engine's own writers.
//
// A target is one file fuzz/<name>_fuzz.cpp (see fuzz/README.md). It defines
//     extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// and, optionally,
//     void fuzz::WriteSeeds(fuzz::SeedSink& sink);
// It must not define LLVMFuzzerInitialize: FuzzSupport.cpp does (scratch folder, silent
// reports, seed writing).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

// Collects seed files for one target's corpus folder.
class SeedSink {
public:
    explicit SeedSink(std::string folder) : folder_(std::move(folder)) {}
    // Writes bytes as the seed called name (a plain file name).
    void Add(const std::string& name, const std::string& bytes);
    // Writes the file at path (written by an engine writer) as the seed called name.
    void AddFile(const std::string& name, const std::string& path);
    int Count() const { return count_; }

private:
    std::string folder_;
    int count_ = 0;
};

// Supplied by a target that has seeds; the default writes none.
void WriteSeeds(SeedSink& sink);

// The process's own scratch folder (absolute, no trailing '/'), made at start-up and removed
// at exit. Targets put their files below Work(), which is emptied by ClearWork().
const std::string& Scratch();
const std::string& Work();  // Scratch() + "/work"
// Removes everything below Work() (the folder itself stays).
void ClearWork();

// The current folder is Work() while it lives (for readers that look files up relative to
// it), the earlier one again afterwards.
class InWork {
public:
    InWork();
    ~InWork();
    InWork(const InWork&) = delete;
    InWork& operator=(const InWork&) = delete;

private:
    std::string previous_;
};

// The engine's reports since the last ClearReports (at most the first 64 of them).
const std::vector<std::string>& Reports();
void ClearReports();
// True when some report holds fragment.
bool Reported(const std::string& fragment);

// Whole-file helpers for the harnesses (plain POSIX, outside the engine under test).
bool WriteWholeFile(const std::string& path, const void* data, size_t size);
std::string ReadWholeFile(const std::string& path);

// How long a harness waits for a thread of the engine before it counts as hung. While
// fuzzing it stays below libFuzzer's own time-out; the regression replay runs in the test
// suite, often on a machine busy with other work, and waits minutes.
std::chrono::milliseconds ThreadWaitLimit();
// Called by the regression replay's main before any input runs.
void UseReplayWaitLimit();

// Fails the run with a message when an invariant does not hold: the fuzzer keeps the input
// as a crash, the regression replay fails.
[[noreturn]] void Fail(const char* file, int line, const char* condition, const std::string& detail);
#define FUZZ_CHECK(condition, detail) \
    do {                              \
        if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
    } while (0)

// Takes structured values from the front of an input; past the end everything reads as 0.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    // A value in [0, bound) (0 when bound is 0).
    unsigned Below(unsigned bound) { return bound != 0 ? U16() % bound : 0; }
    // Up to n bytes; fewer at the end.
    std::string Bytes(size_t n) {
        const size_t take = n < size_ - at_ ? n : size_ - at_;
        std::string out(reinterpret_cast<const char*>(data_ + at_), take);
        at_ += take;
        return out;
    }
    std::string Rest() { return Bytes(size_ - at_); }
    size_t Left() const { return size_ - at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzz
