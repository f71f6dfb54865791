// Whole-number benchmark: what the converter pays for whole numbers written with a zero
// fraction ("6.0" where a whole number stands). Each is read as the whole number and noted as
// input left out on purpose: the first of a word is kept with its place, every further note
// is a count, so the file converts at nearly the speed of the same file written plain.
//
// One MODEL in text form with a grid mesh of side x side vertices (position, texture
// coordinates and normal per vertex) and its (side - 1)^2 x 2 triangles in one list group,
// written twice: the indices plain ("6") and with a zero fraction ("6.0"); the vertices are
// the same text in both. Each of tb and tt converts the two in turn, seven times each: the
// best time of each by the clock, the least CPU time (user and system, every thread), their
// ratio, and what a number written with the fraction costs more. The two outputs must be the
// same bytes, and both conversions must end 0.
//
// Usage: whole_number_bench <converter> [side]   (side 1000 by default: 5,988,006 indices);
// it works in a temporary folder.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/ConverterRun.h"

namespace {

using namespace bench;

constexpr int kRunsEach = 7;

// The grid model with every index written plain, or with ".0" after it when zeroFraction.
void WriteGridModel(const char* name, int side, bool zeroFraction) {
    std::FILE* f = std::fopen(name, "wb");
    std::fprintf(f, "#!TXT#MODEL#\r\nMODEL \"grid\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n%s", kMaterialList);
    std::fprintf(f, "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\n");
    std::fprintf(f, "MESH \"grid\"\r\nFIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\nVERTS %d\r\n", side * side);
    const float step = 1.f / float(side - 1);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(f, "%d %d 0 %.7g %.7g 0 0 1\r\n", x, y, double(float(x) * step), double(float(y) * step));
    std::fprintf(f, "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\n");
    std::fprintf(f, "COUNT %lld\r\n", 6LL * (side - 1) * (side - 1));
    const char* format = zeroFraction ? "%d.0 %d.0 %d.0 %d.0 %d.0 %d.0 " : "%d %d %d %d %d %d ";
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            std::fprintf(f, format, a, b, c, b, d, c);
        }
        std::fprintf(f, "\r\n");
    }
    std::fprintf(f, "END_OF_GROUP 0\r\nEND_OF_MESH \"grid\"\r\nEND_OF_MODEL\r\n");
    std::fclose(f);
}

std::string FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the better of run and *best: a failed run shows instead of a good one; the least CPU
// time of all runs.
void KeepBest(const SRun& run, bool first, SRun* best) {
    const double leastCpu = first ? run.cpuSeconds : std::min(best->cpuSeconds, run.cpuSeconds);
    if (first || (run.exitCode != best->exitCode ? best->exitCode == 0 : run.seconds < best->seconds)) *best = run;
    best->cpuSeconds = leastCpu;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: whole_number_bench <converter> [side]\n");
        return 1;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const int side = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (side < 2) {
        std::fprintf(stderr, "whole_number_bench: the side must be 2 or more\n");
        return 1;
    }

    char folder[] = "/tmp/morvane-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
    WriteTexture("skin.tga");
    WriteShaderConfig();
    WriteGridModel("plain.txt", side, false);
    WriteGridModel("fraction.txt", side, true);
    const long long numbers = 6LL * (side - 1) * (side - 1);
    std::printf("grid of %d x %d vertices, %lld indices: written plain %.1f MB, with \".0\" %.1f MB\n", side, side,
                numbers, FileMB("plain.txt"), FileMB("fraction.txt"));

    int failures = 0;
    for (const char* option : {"tb", "tt"}) {
        const std::string plainOut = std::string("plain.") + option, fractionOut = std::string("fraction.") + option;
        SRun plain, fraction;
        for (int i = 0; i < kRunsEach; ++i) {
            KeepBest(Run(program, {option, "plain.txt", plainOut}, {plainOut}), i == 0, &plain);
            KeepBest(Run(program, {option, "fraction.txt", fractionOut}, {fractionOut}), i == 0, &fraction);
        }
        const bool same = FileBytes(plainOut) == FileBytes(fractionOut);
        std::printf("%s: plain %.3f s (CPU %.3f s), with \".0\" %.3f s (CPU %.3f s): %.2fx by the clock, %.2fx by CPU "
                    "time; %+.3f us a number by the clock, %+.3f us of CPU time%s\n",
                    option, plain.seconds, plain.cpuSeconds, fraction.seconds, fraction.cpuSeconds,
                    fraction.seconds / plain.seconds, fraction.cpuSeconds / plain.cpuSeconds,
                    (fraction.seconds - plain.seconds) * 1e6 / double(numbers),
                    (fraction.cpuSeconds - plain.cpuSeconds) * 1e6 / double(numbers),
                    same ? "" : "; the outputs differ");
        if (plain.exitCode != 0 || fraction.exitCode != 0)
            std::printf("    exit %d plain, %d with \".0\"\n", plain.exitCode, fraction.exitCode);
        failures += plain.exitCode != 0 || fraction.exitCode != 0 || !same;
    }

    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
