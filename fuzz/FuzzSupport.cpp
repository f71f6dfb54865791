// Start-up of every fuzz target and the helpers of FuzzSupport.h.
//
// Reports of the engine (assertions, load errors) are fully composed and kept in memory by a
// log facility without output (Reports), so that the report paths are fuzzed too without
// filling the fuzzer's log. With MORVANE_FUZZ_SEEDS=<folder> in the environment, start-up writes the
// target's seeds into that folder and exits.

#include "fuzz/FuzzSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "NUK/LogFacility.h"

extern "C" void __sanitizer_report_error_summary(const char* summary) __attribute__((weak));

namespace fuzz {

namespace {

std::string g_scratch;
std::string g_work;
nuk::LogFacility* g_facility = nullptr;

std::vector<std::string> g_reports;

int KeepReport(int, const char* text, void*) {
    if (g_reports.size() < 64) g_reports.emplace_back(text != nullptr ? text : "");
    return 0;
}

void RemoveScratch() {
    std::error_code ignored;
    if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ignored);
    delete g_facility;
    g_facility = nullptr;
}

}  // namespace

__attribute__((weak)) void WriteSeeds(SeedSink&) {}

void SeedSink::Add(const std::string& name, const std::string& bytes) {
    if (WriteWholeFile(folder_ + "/" + name, bytes.data(), bytes.size())) ++count_;
}

void SeedSink::AddFile(const std::string& name, const std::string& path) { Add(name, ReadWholeFile(path)); }

const std::vector<std::string>& Reports() { return g_reports; }
void ClearReports() { g_reports.clear(); }
bool Reported(const std::string& fragment) {
    for (const std::string& report : g_reports)
        if (report.find(fragment) != std::string::npos) return true;
    return false;
}

const std::string& Scratch() { return g_scratch; }
const std::string& Work() { return g_work; }

void ClearWork() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(g_work, ignored)) {
        // Permissions a harness may have changed must not keep anything from going.
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

InWork::InWork() {
    char here[4096];
    if (getcwd(here, sizeof here) != nullptr) previous_ = here;
    if (chdir(Work().c_str()) != 0) Fail(__FILE__, __LINE__, "chdir", Work());
}

InWork::~InWork() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) Fail(__FILE__, __LINE__, "chdir", previous_);
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, bytes + done, size - done);
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    close(fd);
    return done == size;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Fail(const char* file, int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "\n==fuzz== invariant broken at %s:%d: %s\n==fuzz== %s\n", file, line, condition,
                 detail.c_str());
    std::fflush(stderr);
    // The fuzzer runs with standard error closed; the sanitizer's report channel stays open.
    if (__sanitizer_report_error_summary != nullptr) {
        const std::string summary = std::string("invariant broken at ") + file + ":" + std::to_string(line) + ": " +
                                    condition + ": " + detail.substr(0, 2000);
        __sanitizer_report_error_summary(summary.c_str());
    }
    std::abort();
}

namespace {
bool g_replayWaitLimit = false;
}  // namespace

std::chrono::milliseconds ThreadWaitLimit() {
    return g_replayWaitLimit ? std::chrono::milliseconds(std::chrono::minutes(3)) : std::chrono::seconds(10);
}

void UseReplayWaitLimit() { g_replayWaitLimit = true; }

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Below TMPDIR when it is set: fuzz/run.sh gives each target its own, which it removes with
    // whatever crashed processes left behind.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/morvane-fuzz-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    fuzz::g_scratch = folder;
    fuzz::g_work = fuzz::g_scratch + "/work";
    mkdir(fuzz::g_work.c_str(), 0700);
    std::atexit(fuzz::RemoveScratch);
    // MORVANE_FUZZ_SILENT=1 runs without a log facility: reports are then not composed at
    // all, which is faster but leaves their formatting unfuzzed.
    const char* silent = std::getenv("MORVANE_FUZZ_SILENT");
    if (silent == nullptr || std::strcmp(silent, "1") != 0)
        fuzz::g_facility = new nuk::LogFacility(nullptr, fuzz::KeepReport, "fuzz", "fuzz");

    if (const char* seeds = std::getenv("MORVANE_FUZZ_SEEDS")) {
        // An empty value would write the seeds into the root folder.
        if (seeds[0] == 0) {
            std::fprintf(stderr, "MORVANE_FUZZ_SEEDS is empty: name the folder to write the seeds into\n");
            std::exit(2);
        }
        std::error_code ignored;
        std::filesystem::create_directories(seeds, ignored);
        fuzz::SeedSink sink(seeds);
        fuzz::WriteSeeds(sink);
        fuzz::ClearWork();
        std::printf("%d seeds written into %s\n", sink.Count(), seeds);
        std::exit(0);
    }
    return 0;
}
