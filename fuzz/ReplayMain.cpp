// The regression replay of the fuzz targets, built without libFuzzer (any compiler): runs
// every file named on the command line, or found directly in a folder named there, through the
// target named first, once. It fails (the invariant's abort, or a sanitizer report) as the
// fuzzer would.
//
//     fuzz_replay TARGET [--write-seeds FOLDER] PATH...
//
// With MORVANE_FUZZ_SEEDS=<folder> in the environment it does what the target's own fuzzer
// program does: writes the target's seeds into that folder and exits, replaying nothing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ReplayTargets.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

const SReplayTarget* FindTarget(const char* name) {
    for (size_t i = 0; i < kReplayTargetCount; ++i)
        if (std::strcmp(kReplayTargets[i].name, name) == 0) return &kReplayTargets[i];
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const SReplayTarget* target = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (target == nullptr) {
        std::fprintf(stderr, "usage: %s TARGET [--write-seeds FOLDER] PATH...\ntargets:", argv[0]);
        for (size_t i = 0; i < kReplayTargetCount; ++i) std::fprintf(stderr, " %s", kReplayTargets[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The variable is the target's own here: start-up (LLVMFuzzerInitialize) would take it for
    // a seed writer of its own, which this program does not have, and end having written none.
    if (const char* variable = std::getenv("MORVANE_FUZZ_SEEDS")) {
        if (variable[0] == 0) {
            std::fprintf(stderr, "%s: MORVANE_FUZZ_SEEDS is empty: name the folder to write the seeds of %s into\n",
                         argv[0], target->name);
            return 2;
        }
        const std::string folder = std::filesystem::absolute(variable).string();
        unsetenv("MORVANE_FUZZ_SEEDS");
        fuzz::UseReplayWaitLimit();
        LLVMFuzzerInitialize(&argc, &argv);
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        fuzz::SeedSink sink(folder);
        if (target->writeSeeds != nullptr) target->writeSeeds(sink);
        fuzz::ClearWork();
        std::printf("%d seeds written into %s\n", sink.Count(), folder.c_str());
        return 0;
    }
    std::vector<std::filesystem::path> inputs;
    std::string seeds;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--write-seeds" && i + 1 < argc) {
            seeds = std::filesystem::absolute(argv[++i]).string();
            continue;
        }
        std::error_code ignored;
        const std::filesystem::path path = std::filesystem::absolute(arg);
        if (std::filesystem::is_directory(path, ignored)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (std::filesystem::exists(path, ignored)) {
            inputs.push_back(path);
        }
    }
    fuzz::UseReplayWaitLimit();
    LLVMFuzzerInitialize(&argc, &argv);
    if (!seeds.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(seeds, ignored);
        fuzz::SeedSink sink(seeds);
        if (target->writeSeeds != nullptr) target->writeSeeds(sink);
        fuzz::ClearWork();
        // The seeds just written are replayed too.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(seeds, ignored))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    for (const std::filesystem::path& path : inputs) {
        const std::string bytes = fuzz::ReadWholeFile(path.string());
        std::printf("replay %s (%zu bytes)\n", path.filename().c_str(), bytes.size());
        std::fflush(stdout);
        target->input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
