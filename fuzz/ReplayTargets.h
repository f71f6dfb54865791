#pragma once
// The fuzz targets compiled into the test build's replay program: each target's input entry
// and seed writer under names of its own (fuzz/CMakeLists.txt generates the table).

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"

struct SReplayTarget {
    const char* name;                              // <name> of fuzz/<name>_fuzz.cpp
    int (*input)(const uint8_t* data, size_t size);  // the target's LLVMFuzzerTestOneInput
    void (*writeSeeds)(fuzz::SeedSink& sink);        // null when the target writes no seeds
};

extern const SReplayTarget kReplayTargets[];
extern const size_t kReplayTargetCount;
