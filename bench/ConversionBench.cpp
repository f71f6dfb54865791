// Conversion benchmark: runs the built converter on generated model files.
//
// 1. One MODEL in text form with a single large mesh (position, normal and texture
//    coordinates per vertex, one list group, one textured material), converted tb, bt and tt;
//    for each, best of five runs (nine against the start-up alone): seconds, input and output
//    MB/s, the converter's peak memory, and the text side's MB/s without the engine's
//    start-up (a run on a missing input, taken in turn with the step's runs so both meet the
//    same load), by the clock and by the CPU time the converter used (user and system, on
//    every thread), which other work on a shared machine disturbs less. Beside it the same
//    step within one batch: a batch of six conversions against a batch of one, so the
//    start-up, whose time varies more than a conversion takes, drops out. Every timed run
//    writes a new output (see Run); beside them, the run that replaces the previous run's
//    output.
// 2. A batch of 100 small models against 100 separate runs of the converter.
//
// Usage: conversion_bench <converter> [vertices] [triangles]; it works in a temporary folder.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ConverterRun.h"

namespace {

using namespace bench;

// A MODEL text with one mesh of the given size; vertices on a random cloud, triangles over
// random vertices.
void WriteModel(const char* name, int vertices, int triangles, unsigned seed) {
    std::FILE* f = std::fopen(name, "wb");
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> position(-100.f, 100.f), unit(-1.f, 1.f), coord(0.f, 1.f);
    std::uniform_int_distribution<int> index(0, vertices - 1);
    std::fprintf(f, "#!TXT#MODEL#\r\nMODEL \"bench\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n%s", kMaterialList);
    std::fprintf(f, "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\n");
    std::fprintf(f, "MESH \"cloud\"\r\nFIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\nVERTS %d\r\n", vertices);
    for (int v = 0; v < vertices; ++v)
        std::fprintf(f, "%.7g %.7g %.7g %.7g %.7g %.7g %.7g %.7g\r\n", position(rng), position(rng), position(rng),
                     coord(rng), coord(rng), unit(rng), unit(rng), unit(rng));
    std::fprintf(f, "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\n");
    std::fprintf(f, "COUNT %d\r\n", triangles * 3);
    for (int t = 0; t < triangles; ++t) std::fprintf(f, "%d %d %d ", index(rng), index(rng), index(rng));
    std::fprintf(f, "\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"cloud\"\r\nEND_OF_MODEL\r\n");
    std::fclose(f);
}

// A step's single runs against the start-up alone are the difference of two times that each
// vary by more than a 30 MB conversion takes: they take the best of more runs.
constexpr int kRuns = 5;
constexpr int kRunsInTurn = 9;

// The best of kRuns runs: the shortest by the clock (a failed run shows instead of a good
// one), with the least CPU time of any run.
SRun Best(const std::string& program, const std::vector<std::string>& args, const Outputs& outputs = {}) {
    SRun best = Run(program, args, outputs);
    double leastCpu = best.cpuSeconds;
    for (int again = 1; again < kRuns; ++again) {
        const SRun next = Run(program, args, outputs);
        if (next.cpuSeconds < leastCpu) leastCpu = next.cpuSeconds;
        if (next.exitCode != best.exitCode ? best.exitCode == 0 : next.seconds < best.seconds) best = next;
    }
    best.cpuSeconds = leastCpu;
    return best;
}

// Runs a step and the start-up alone in turn, kRunsInTurn times each; the best of each.
void BestInTurn(const std::string& program, const std::vector<std::string>& args, const Outputs& outputs, SRun* step,
                SRun* startUp) {
    const std::vector<std::string> none{"tt", "none.txt", "none.out"};
    for (int i = 0; i < kRunsInTurn; ++i) {
        const SRun a = Run(program, none), b = Run(program, args, outputs);
        if (i == 0 || a.seconds < startUp->seconds) *startUp = SRun{a.exitCode, a.seconds, startUp->cpuSeconds, a.peakKB};
        if (i == 0 || a.cpuSeconds < startUp->cpuSeconds) startUp->cpuSeconds = a.cpuSeconds;
        const double leastCpu = i == 0 ? b.cpuSeconds : std::min(step->cpuSeconds, b.cpuSeconds);
        if (i == 0 || (b.exitCode != step->exitCode ? step->exitCode == 0 : b.seconds < step->seconds)) *step = b;
        step->cpuSeconds = leastCpu;
    }
}

// A batch list of count conversions of in, each to its own output (out.1, out.2, ...);
// answers the outputs.
Outputs WriteBatch(const char* name, const char* option, const char* in, const char* out, int count) {
    Outputs outputs;
    std::FILE* f = std::fopen(name, "wb");
    for (int i = 1; i <= count; ++i) {
        outputs.push_back(std::string(out) + "." + std::to_string(i));
        std::fprintf(f, "%s %s %s\n", option, in, outputs.back().c_str());
    }
    std::fclose(f);
    return outputs;
}

constexpr int kBatchExtra = 5;  // conversions a batch of six holds beyond a batch of one

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: conversion_bench <converter> [vertices] [triangles]\n");
        return 1;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const int vertices = argc > 2 ? std::atoi(argv[2]) : 250000;
    const int triangles = argc > 3 ? std::atoi(argv[3]) : 500000;

    char folder[] = "/tmp/morvane-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
    WriteTexture("skin.tga");
    WriteShaderConfig();

    // Start-up alone: a missing input, so the engine starts, fails to open and shuts down.
    const SRun empty = Best(program, {"tt", "none.txt", "none.out"});
    std::printf("converter start-up and shutdown: %.3f s (CPU %.3f s), peak %.1f MB\n", empty.seconds,
                empty.cpuSeconds, empty.peakKB / 1024.0);

    WriteModel("big.txt", vertices, triangles, 1);
    std::printf("model: %d vertices, %d triangles, text %.1f MB\n", vertices, triangles, FileMB("big.txt"));
    const struct {
        const char* option;
        const char* in;
        const char* out;
    } steps[] = {{"tb", "big.txt", "big.bin"}, {"bt", "big.bin", "big2.txt"}, {"tt", "big.txt", "big3.txt"}};
    int failures = 0;
    for (const auto& step : steps) {
        SRun run, startUp;
        BestInTurn(program, {step.option, step.in, step.out}, {step.out}, &run, &startUp);
        const double inMB = FileMB(step.in), outMB = FileMB(step.out);
        const double text = step.option[0] == 'b' ? outMB : inMB;  // the text side of the conversion
        const double work = run.seconds - startUp.seconds;             // without the engine's start-up
        const double cpuWork = run.cpuSeconds - startUp.cpuSeconds;
        std::printf("%s: exit %d, %.3f s, in %.1f MB at %.1f MB/s, out %.1f MB at %.1f MB/s, peak %.1f MB\n"
                    "    without start-up (%.3f s, CPU %.3f s): %.3f s, text at %.1f MB/s; CPU %.3f s, text at %.1f MB/s "
                    "of CPU time\n",
                    step.option, run.exitCode, run.seconds, inMB, inMB / run.seconds, outMB, outMB / run.seconds,
                    run.peakKB / 1024.0, startUp.seconds, startUp.cpuSeconds, work, work > 0 ? text / work : 0.0,
                    cpuWork, cpuWork > 0 ? text / cpuWork : 0.0);
        failures += run.exitCode != 0;

        const Outputs oneOut = WriteBatch("one.lst", step.option, step.in, step.out, 1);
        const Outputs sixOut = WriteBatch("six.lst", step.option, step.in, step.out, 1 + kBatchExtra);
        const SRun one = Best(program, {"batchfile", "one.lst"}, oneOut);
        const SRun six = Best(program, {"batchfile", "six.lst"}, sixOut);
        const double each = (six.seconds - one.seconds) / kBatchExtra;
        const double cpuEach = (six.cpuSeconds - one.cpuSeconds) / kBatchExtra;
        std::printf("    in a batch, each: %.3f s, text at %.1f MB/s; CPU %.3f s, text at %.1f MB/s of CPU time\n", each,
                    each > 0 ? text / each : 0.0, cpuEach, cpuEach > 0 ? text / cpuEach : 0.0);
        failures += one.exitCode != 0 || six.exitCode != 0;

        // The same run replacing the output the previous run wrote.
        const SRun over = Best(program, {step.option, step.in, step.out});
        std::printf("    replacing the previous run's output: %.3f s, %+.3f s against a new output\n", over.seconds,
                    over.seconds - run.seconds);
        failures += over.exitCode != 0;
    }

    // 100 small models: one batch against 100 runs.
    std::string list;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "small" + std::to_string(i);
        WriteModel((name + ".txt").c_str(), 200, 300, unsigned(i + 2));
        list += "tb " + name + ".txt " + name + ".bin\n";
    }
    std::FILE* f = std::fopen("list.txt", "wb");
    std::fputs(list.c_str(), f);
    std::fclose(f);
    const SRun batch = Run(program, {"batchfile", "list.txt"});
    for (int i = 0; i < 100; ++i) failures += FileMB(("small" + std::to_string(i) + ".bin").c_str()) <= 0;
    double separate = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "small" + std::to_string(i);
        const SRun run = Run(program, {"tb", name + ".txt", name + ".one.bin"});
        separate += run.seconds;
        failures += run.exitCode != 0;
    }
    std::printf("100 small models: batch %.3f s (exit %d), separate runs %.3f s, batch %.1f times faster\n",
                batch.seconds, batch.exitCode, separate, separate / batch.seconds);
    failures += batch.exitCode != 0;

    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
