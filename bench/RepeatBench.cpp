// Repeat benchmark: what the converter pays for a keyword given again. A keyword given again
// with another value leaves the earlier value out, noted where it stood; every place must
// cost the same, however many places of the keyword came before it.
//
// Three small models in text form, each with one keyword given n times in a row: ALPHATEST
// in a material (0, 1, 2, ...), FILE_NAME in a texture ("t0.tga", "t1.tga", ... and the
// texture last) and PIVOT in a helper (its translation 0, 1, 2, ...), beside the same lines
// with one value; n is 16,000 and 128,000. Each is converted tt in a batch that reads 128,000
// places in all (eight conversions of the smaller model), so that the places weigh the same
// against the converter's start-up at both sizes: the least CPU time (user and system, every
// thread) and the best time by the clock of a few runs, less those of a batch of as many
// conversions of the model with the keyword given once, is the time per place; then how the
// time per place of 128,000 places compares with that of 16,000 (flat: near 1).
//
// Usage: repeat_bench <converter> [runs]   (5 runs each by default); it works in a temporary
// folder.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/ConverterRun.h"

namespace {

using namespace bench;

struct SCase {
    const char* what;
    const char* name;  // of its files
    // The model with the keyword given places times, with another value at each place, or
    // the same value at each.
    void (*write)(std::FILE* f, int places, bool otherValues);
};

// The model around the lines of one keyword: a material with one texture, a helper and a
// mesh of one triangle. Each part not given by the case is written as it stands.
void WriteModel(const char* name, int places, bool otherValues, const SCase& c, int part) {
    std::FILE* f = std::fopen(name, "wb");
    std::fputs("#!TXT#MODEL#\r\nMODEL \"repeat\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n"
               "MATERIAL_LIST\r\n  MATERIAL 0 \"skin\"\r\n    REQUIRED_TEXCOORDS 1 0\r\n    TEXTURE 0\r\n",
               f);
    if (part == 1) c.write(f, places, otherValues);
    else std::fputs("      FILE_NAME \"skin.tga\"\r\n", f);
    std::fputs("    END_OF_TEXTURE\r\n    BLENDMODE BM_NONE\r\n", f);
    if (part == 0) c.write(f, places, otherValues);
    else std::fputs("    ALPHATEST 0\r\n", f);
    std::fputs("  END_OF_MATERIAL\r\nEND_OF_MATERIAL_LIST\r\nMATERIAL_TABLE\r\nMESH 0 USES 0\r\n"
               "END_OF_MATERIAL_TABLE\r\nBASIC_HELPER \"top\"\r\n  TYPE 0\r\n",
               f);
    if (part == 2) c.write(f, places, otherValues);
    else std::fputs("  PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n", f);
    std::fputs("END_OF_HELPER \"top\"\r\nMESH \"tri\"\r\nFIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\nVERTS 3\r\n"
               "0 0 0 0 0 0 0 1\r\n1 0 0 1 0 0 0 1\r\n0 1 0 0 1 0 0 1\r\nGENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\n"
               "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n"
               "END_OF_MESH \"tri\"\r\nEND_OF_MODEL\r\n",
               f);
    std::fclose(f);
}

void WriteAlphaTests(std::FILE* f, int places, bool otherValues) {
    for (int i = 0; i < places; ++i) std::fprintf(f, "    ALPHATEST %d\r\n", otherValues ? i : 0);
}
void WriteFileNames(std::FILE* f, int places, bool otherValues) {
    // The last is the texture, which is kept.
    for (int i = 0; i + 1 < places; ++i)
        if (otherValues) std::fprintf(f, "      FILE_NAME \"t%d.tga\"\r\n", i);
        else std::fputs("      FILE_NAME \"skin.tga\"\r\n", f);
    std::fputs("      FILE_NAME \"skin.tga\"\r\n", f);
}
void WritePivots(std::FILE* f, int places, bool otherValues) {
    for (int i = 0; i < places; ++i)
        std::fprintf(f, "  PIVOT 1 0 0 0 0 1 0 0 0 0 1 %d 0 0 0 1\r\n", otherValues ? i : 0);
}

const SCase kCases[] = {
    {"ALPHATEST in a material", "alphatest", WriteAlphaTests},
    {"FILE_NAME in a texture", "file_name", WriteFileNames},
    {"PIVOT in a helper", "pivot", WritePivots},
};

// A batch list of count conversions tt of in, each to its own output; answers the outputs.
Outputs WriteBatch(const std::string& name, const std::string& in, int count) {
    Outputs outputs;
    std::FILE* f = std::fopen(name.c_str(), "wb");
    for (int i = 1; i <= count; ++i) {
        outputs.push_back(in + ".out." + std::to_string(i));
        std::fprintf(f, "tt %s %s\n", in.c_str(), outputs.back().c_str());
    }
    std::fclose(f);
    return outputs;
}

// The best of runs batches of count conversions tt of in: the least CPU time and the least
// time by the clock (a failed run shows instead).
SRun Best(const std::string& program, const std::string& in, int count, int runs) {
    const std::string list = in + ".lst";
    const Outputs outputs = WriteBatch(list, in, count);
    SRun best;
    for (int i = 0; i < runs; ++i) {
        const SRun run = Run(program, {"batchfile", list}, outputs);
        if (i == 0 || run.exitCode != 0) {
            if (i == 0 || best.exitCode == 0) best = run;
            continue;
        }
        best.seconds = std::min(best.seconds, run.seconds);
        best.cpuSeconds = std::min(best.cpuSeconds, run.cpuSeconds);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: repeat_bench <converter> [runs]\n");
        return 1;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    char folder[] = "/tmp/morvane-repeat-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
    WriteTexture("skin.tga");
    WriteShaderConfig();

    const int kSizes[] = {16000, 128000};
    int failures = 0;
    for (int part = 0; part < 3; ++part) {
        const SCase& c = kCases[part];
        const std::string once = std::string(c.name) + "_once.txt";
        WriteModel(once.c_str(), 1, false, c, part);
        std::printf("%s:\n", c.what);
        double perPlace[2][2] = {};  // [other values][size]: CPU time a place
        for (int size = 0; size < 2; ++size) {
            const int places = kSizes[size];
            // Each size reads as many places in all: the smaller model is converted as many
            // times more in one batch, against a batch of as many of the model given once.
            const int count = kSizes[1] / places;
            const SRun base = Best(program, once, count, runs);
            failures += base.exitCode != 0;
            for (const bool otherValues : {false, true}) {
                const std::string in =
                    std::string(c.name) + "_" + std::to_string(places) + (otherValues ? "_other.txt" : "_one.txt");
                WriteModel(in.c_str(), places, otherValues, c, part);
                const SRun run = Best(program, in, count, runs);
                const double all = double(places) * count;
                const double cpu = (run.cpuSeconds - base.cpuSeconds) * 1e6 / all;
                const double clock = (run.seconds - base.seconds) * 1e6 / all;
                perPlace[otherValues][size] = cpu;
                std::printf("    %6d places x %d, %s (%.1f MB): %.3f s (CPU %.3f s), given once %.3f s (CPU %.3f s): "
                            "%.3f us a place (CPU %.3f us)%s\n",
                            places, count, otherValues ? "other values" : "one value   ", FileMB(in.c_str()),
                            run.seconds, run.cpuSeconds, base.seconds, base.cpuSeconds, clock, cpu,
                            run.exitCode == 0 ? "" : ("; exit " + std::to_string(run.exitCode)).c_str());
                failures += run.exitCode != 0;
            }
        }
        // Below a few hundredths of a microsecond a place the ratio shows the clock's grain.
        const auto ratio = [&](bool otherValues) {
            return perPlace[otherValues][1] / std::max(perPlace[otherValues][0], 0.02);
        };
        std::printf("    CPU time a place at %d places against %d: one value %.2fx, other values %.2fx\n", kSizes[1],
                    kSizes[0], ratio(false), ratio(true));
    }

    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
