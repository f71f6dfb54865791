// The regression replay of a fuzz target, built without libFuzzer (any compiler): runs every
// file named on the command line, or found directly in a folder named there, through the
// target once. It fails (the invariant's abort, or a sanitizer report) as the fuzzer would.
//
//     <name>_replay [--write-seeds FOLDER] PATH...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    std::string seeds;
    for (int i = 1; i < argc; ++i) {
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
        fuzz::WriteSeeds(sink);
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
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
