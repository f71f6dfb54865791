// Repeat benchmark: what the converter pays for a keyword given again. A keyword given again
// with another value leaves the earlier value out, noted where it stood; every place must
// cost the same, however many places of the keyword came before it.
//
// Four models in text form, each with one keyword given n times in a row: ALPHATEST in a
// material (0, 1, 2, ...), FILE_NAME in a texture ("t0.tga", "t1.tga", ... and the texture
// last) and PIVOT in a helper (its translation 0, 1, 2, ...) of a small model, and
// PRIMITIVE_GEOMETRY_GROUPS in the hull of examples/ship.txt (n + 1, n, ..., 2, then its two
// groups), beside the same lines with one value; n is 16,000 and 1,024,000. Each is converted
// tt in a batch that reads 1,024,000 places in all at both sizes (64 conversions of the smaller
// model, one of the larger), so that the places weigh the same against the converter's
// start-up at both sizes. Of a few runs of each batch, the least and
// the median CPU time (user and system, every thread) and the least time by the clock, less
// those of a batch of as many conversions of the model with the keyword given once, are the
// time per place; the spread of those runs is printed beside it.
//
// Each model's conversions are checked, not only timed: every conversion of the first run ends
// 0 with exactly the warning the model calls for (one, naming the keyword's first place and
// the number of places, with other values; none with one value), and its output converts again
// (tb) with 0 and no warning.
//
// A place must cost a count, never a scan of the places before it: the cost of a conversion of
// the larger model (start-up subtracted) against one of the smaller, 64 times smaller, is
// about 64x when it does and 4,096x when it costs the square. The verdict's line lies between,
// at 512x, eight times from either: a busy machine makes a place dearer at one size than at the
// other (its caches are shared, and the larger model's tables outgrow them), and the runs'
// spread moves the smaller figure, but by far less than that, so the verdict does not follow
// the machine's load. A case above 512x, by more than the runs' spread explains, fails the
// benchmark (exit 1, and says so).
//
// Usage: repeat_bench <converter> [runs] [places]   (3 runs each, 1,024,000 places and a 64th
// of that by default: smaller sizes for a quick look); it works in a temporary folder.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ConverterRun.h"

namespace {

using namespace bench;

// The larger model holds this many times the places of the smaller: a conversion costs as
// many times more when a place costs a count, the square of it when a place scans.
constexpr int kSizeRatio = 64;
// Beyond this many times the smaller's cost a place scans: eight times from either figure.
constexpr double kSteepLine = 512;
// A batch's start-up varies between runs by a few percent of it, more than a few runs (or one)
// may show: the smaller model's cost is known no better than that, whatever its runs' spread.
constexpr double kStartupJitter = 0.05;

// The model with a keyword given places times, with another value at each place or the same
// value at each, written to name.
using WriteFn = void (*)(const char* name, int places, bool otherValues);

struct SCase {
    const char* what;
    const char* name;  // of its files
    const char* word;  // the keyword given again
    WriteFn write;
};

// The lines of one keyword.
using LinesFn = void (*)(std::FILE* f, int places, bool otherValues);

// The small model around the lines of one keyword: a material with one texture, a helper and a
// mesh of one triangle. Each part not given by the case is written as it stands.
void WriteSmallModel(const char* name, int places, bool otherValues, LinesFn lines, int part) {
    std::FILE* f = std::fopen(name, "wb");
    std::fputs("#!TXT#MODEL#\r\nMODEL \"repeat\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n"
               "MATERIAL_LIST\r\n  MATERIAL 0 \"skin\"\r\n    REQUIRED_TEXCOORDS 1 0\r\n    TEXTURE 0\r\n",
               f);
    if (part == 1) lines(f, places, otherValues);
    else std::fputs("      FILE_NAME \"skin.tga\"\r\n", f);
    std::fputs("    END_OF_TEXTURE\r\n    BLENDMODE BM_NONE\r\n", f);
    if (part == 0) lines(f, places, otherValues);
    else std::fputs("    ALPHATEST 0\r\n", f);
    std::fputs("  END_OF_MATERIAL\r\nEND_OF_MATERIAL_LIST\r\nMATERIAL_TABLE\r\nMESH 0 USES 0\r\n"
               "END_OF_MATERIAL_TABLE\r\nBASIC_HELPER \"top\"\r\n  TYPE 0\r\n",
               f);
    if (part == 2) lines(f, places, otherValues);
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

// The example ship, read once: its hull's group count is this line (the first of its kind).
std::vector<std::string> g_ship;
const char kShipGroups[] = "PRIMITIVE_GEOMETRY_GROUPS 2";

// The ship with its hull's group count given places times before its groups: places + 1,
// places, ..., 2 with other values, 2 at each place with one.
void WriteShipGroups(const char* name, int places, bool otherValues) {
    std::FILE* f = std::fopen(name, "wb");
    for (const std::string& line : g_ship) {
        if (line != kShipGroups) {
            std::fprintf(f, "%s\n", line.c_str());
            continue;
        }
        for (int i = 0; i < places; ++i) std::fprintf(f, "PRIMITIVE_GEOMETRY_GROUPS %d\n", otherValues ? places + 1 - i : 2);
    }
    std::fclose(f);
}

const SCase kCases[] = {
    {"ALPHATEST in a material", "alphatest", "ALPHATEST",
     [](const char* n, int p, bool o) { WriteSmallModel(n, p, o, WriteAlphaTests, 0); }},
    {"FILE_NAME in a texture", "file_name", "FILE_NAME",
     [](const char* n, int p, bool o) { WriteSmallModel(n, p, o, WriteFileNames, 1); }},
    {"PIVOT in a helper", "pivot", "PIVOT", [](const char* n, int p, bool o) { WriteSmallModel(n, p, o, WritePivots, 2); }},
    {"PRIMITIVE_GEOMETRY_GROUPS in the ship's hull", "groups", "PRIMITIVE_GEOMETRY_GROUPS", WriteShipGroups},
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

// Runs program with args, its standard output into a string: the exit code (-1 when it did
// not end normally).
int RunCapturing(const std::string& program, const std::vector<std::string>& args, std::string& out) {
    const std::string log = "run.log";
    const SRun run = Run(program, args, {}, log);
    out = FileText(log);
    return run.exitCode;
}

// The warnings of a converter's output, each without its tag and line end, in each conversion
// ("Converting" line) of it.
std::vector<std::vector<std::string>> WarningsOfEach(const std::string& out) {
    std::vector<std::vector<std::string>> each;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Converting \"", 0) == 0) each.emplace_back();
        // What the start-up reports before the first conversion is no conversion's.
        else if (line.rfind("<WARNING> ", 0) == 0 && !each.empty())
            each.back().push_back(line.substr(10));
    }
    return each;
}

// The number of the first line of the text file in that begins with word (after blanks).
int FirstLineOf(const std::string& in, const std::string& word) {
    std::ifstream text(in, std::ios::binary);
    int number = 0;
    for (std::string line; std::getline(text, line);) {
        ++number;
        const size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos && line.compare(at, word.size() + 1, word + " ") == 0) return number;
    }
    return 0;
}

// What a conversion of in must warn of: with other values, one warning at the keyword's first
// place, naming how many places are left out (all but the last); with one value, none. An
// ALPHATEST above 1 is replaced by the engine's own value, which is warned of as well, at the
// first such place (the third), naming how many there are (all from there).
std::vector<std::string> ExpectedWarnings(const SCase& c, const std::string& in, int places, bool otherValues) {
    if (!otherValues) return {};
    const int line = FirstLineOf(in, c.word);
    std::vector<std::string> warnings{"\"" + in + "\": line " + std::to_string(line) + ", \"" + c.word +
                                      "\", is left out: given again: the last value is kept (" +
                                      std::to_string(places - 1) + " places in all)"};
    if (std::strcmp(c.word, "ALPHATEST") == 0)
        warnings.push_back("\"" + in + "\": line " + std::to_string(line + 2) + ", \"" + c.word +
                           "\", is left out: the engine replaces this value with its own, which is written in its "
                           "place (" + std::to_string(places - 2) + " places in all)");
    return warnings;
}

// Checks the run's output over a batch of count conversions of in, and that one output
// converts again; false after saying what is wrong.
bool CheckConversions(const std::string& program, const std::string& in, int count, const Outputs& outputs,
                      const std::vector<std::string>& expected, int exitCode, const std::string& out) {
    std::vector<std::string> faults;
    if (exitCode != 0) faults.push_back("the batch ended " + std::to_string(exitCode));
    const auto each = WarningsOfEach(out);
    if (int(each.size()) != count)
        faults.push_back(std::to_string(each.size()) + " conversions reported, " + std::to_string(count) + " run");
    for (size_t i = 0; i < each.size(); ++i)
        if (each[i] != expected) {
            std::string printed;
            for (const std::string& w : each[i]) printed += "\n        printed:  " + w;
            for (const std::string& w : expected) printed += "\n        expected: " + w;
            if (each[i].empty()) printed += "\n        printed no warning";
            if (expected.empty()) printed += "\n        expected no warning";
            faults.push_back("conversion " + std::to_string(i + 1) + " warned otherwise" + printed);
            break;
        }
    for (const std::string& output : outputs)
        if (!std::filesystem::exists(output)) {
            faults.push_back("no output " + output);
            break;
        }
    if (!outputs.empty() && std::filesystem::exists(outputs.front())) {
        std::string again;
        const std::string bin = outputs.front() + ".bin";
        std::remove(bin.c_str());
        const int code = RunCapturing(program, {"tb", outputs.front(), bin}, again);
        if (code != 0 || !std::filesystem::exists(bin))
            faults.push_back("its output does not convert again (tb ended " + std::to_string(code) + ")");
        else if (const auto warnings = WarningsOfEach(again); warnings.size() != 1 || !warnings[0].empty())
            faults.push_back("its output converts again with a warning: " +
                             (warnings.empty() || warnings[0].empty() ? std::string("?") : warnings[0][0]));
    }
    for (const std::string& fault : faults) std::printf("    FAULT %s: %s\n", in.c_str(), fault.c_str());
    return faults.empty();
}

// The CPU time and the time by the clock of a batch's runs.
struct SRuns {
    std::vector<double> cpu;
    std::vector<double> clock;
    bool ok = true;  // every run ended 0, and the checked one as it should
    double Best() const { return *std::min_element(cpu.begin(), cpu.end()); }
    double BestClock() const { return *std::min_element(clock.begin(), clock.end()); }
    double Median() const {
        std::vector<double> sorted = cpu;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Spread() const { return Median() - Best(); }
};

// runs runs of a batch of count conversions tt of in; the first is checked against expected
// (when check), the others are timed as it is. The runs stop early after one that takes more
// than stopAbove CPU seconds (a place that scans the places before it would keep the bench
// busy for hours at the larger size, and its verdict is clear after one run).
SRuns Measure(const std::string& program, const std::string& in, int count, int runs, bool check,
              const std::vector<std::string>& expected, double stopAbove = 0) {
    const std::string list = in + ".lst";
    const Outputs outputs = WriteBatch(list, in, count);
    SRuns measured;
    if (check) {
        for (const std::string& output : outputs) std::remove(output.c_str());
        std::string out;
        const int code = RunCapturing(program, {"batchfile", list}, out);
        measured.ok = CheckConversions(program, in, count, outputs, expected, code, out);
    }
    for (int i = 0; i < runs; ++i) {
        const SRun run = Run(program, {"batchfile", list}, outputs);
        if (run.exitCode != 0) {
            std::printf("    FAULT %s: a timed run ended %d\n", in.c_str(), run.exitCode);
            measured.ok = false;
        }
        measured.cpu.push_back(run.cpuSeconds);
        measured.clock.push_back(run.seconds);
        if (stopAbove > 0 && run.cpuSeconds > stopAbove) break;
    }
    for (const std::string& output : outputs) std::remove(output.c_str());
    return measured;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: repeat_bench <converter> [runs] [places]\n");
        return 1;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int largest = argc > 3 ? std::max(kSizeRatio * 8, std::atoi(argv[3])) : 1024000;

    {
        std::ifstream ship(std::string(MORVANE_EXAMPLES) + "/ship.txt", std::ios::binary);
        for (std::string line; std::getline(ship, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            g_ship.push_back(line);
        }
    }
    if (std::find(g_ship.begin(), g_ship.end(), kShipGroups) == g_ship.end()) {
        std::fprintf(stderr, "repeat_bench: %s/ship.txt has no \"%s\" line\n", MORVANE_EXAMPLES, kShipGroups);
        return 1;
    }

    char folder[] = "/tmp/morvane-repeat-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    for (const char* texture : {"hull.tga", "glass.tga"})
        std::filesystem::copy_file(std::filesystem::path(MORVANE_EXAMPLES) / texture, std::filesystem::path(folder) / texture);
    if (chdir(folder) != 0) return 1;
    WriteTexture("skin.tga");
    WriteShaderConfig();

    const int kSizes[] = {largest / kSizeRatio, largest};
    std::printf("%d runs of each batch; CPU time a place: from the least of the runs (from the medians), "
                "and the runs' spread (median less least) a place\n",
                runs);
    int faults = 0;
    std::vector<std::string> tooSteep;
    for (const SCase& c : kCases) {
        const std::string once = std::string(c.name) + "_once.txt";
        c.write(once.c_str(), 1, false);
        std::printf("%s:\n", c.what);
        for (const bool otherValues : {false, true}) {
            double cost[2] = {};   // [size]: CPU time of one conversion, less the start-up's
            double noise[2] = {};  // [size]: the spread of that
            for (int size = 0; size < 2; ++size) {
                const int places = kSizes[size];
                // The same places in all at both sizes: a place with one value costs too little
                // to stand out of the start-up's spread in fewer.
                const int count = largest / places;
                const double all = double(places) * count;
                const SRuns base = Measure(program, once, count, runs, false, {});
                const std::string in =
                    std::string(c.name) + "_" + std::to_string(places) + (otherValues ? "_other.txt" : "_one.txt");
                c.write(in.c_str(), places, otherValues);
                // The larger batch stops at a run far past the verdict's line.
                const double stopAbove =
                    size == 1 ? base.Best() + 8 * kSteepLine * (std::max(cost[0], 0.0) + noise[0]) + 1.0 : 0.0;
                const SRuns run =
                    Measure(program, in, count, runs, true, ExpectedWarnings(c, in, places, otherValues), stopAbove);
                faults += !base.ok + !run.ok;
                const double perPlace = (run.Best() - base.Best()) * 1e6 / all;
                const double perPlaceMedian = (run.Median() - base.Median()) * 1e6 / all;
                const double spread = (run.Spread() + base.Spread()) * 1e6 / all;
                const double clock = (run.BestClock() - base.BestClock()) * 1e6 / all;
                cost[size] = (run.Best() - base.Best()) / count;
                noise[size] = (run.Spread() + base.Spread() + kStartupJitter * base.Best()) / count;
                // A figure below the runs' spread tells only that a place costs less than that.
                std::printf("    %7d places x %3d, %s (%.1f MB): CPU %.3f s (median %.3f), given once %.3f s (median "
                            "%.3f): a place %.4f us (%.4f), spread %.4f us%s; by the clock %.4f us%s\n",
                            places, count, otherValues ? "other values" : "one value   ", FileMB(in.c_str()),
                            run.Best(), run.Median(), base.Best(), base.Median(), perPlace, perPlaceMedian, spread,
                            perPlace < spread ? " (within it)" : "", clock, run.ok ? "" : "  (FAULT, see above)");
                std::remove(in.c_str());
            }
            // A conversion of the larger model against one of the smaller.
            const double limit = kSteepLine * (std::max(cost[0], 0.0) + noise[0]) + noise[1];
            std::string ratio = "the smaller's cost is within its spread";
            if (cost[0] > noise[0]) {
                char text[64];
                std::snprintf(text, sizeof text, "%.1fx", cost[1] / cost[0]);
                ratio = text;
            }
            const bool steep = cost[1] > limit;
            std::printf("    %s: a conversion of %d places against one of %d: %s (%.4f s against %.4f s)%s\n",
                        otherValues ? "other values" : "one value   ", kSizes[1], kSizes[0], ratio.c_str(), cost[1],
                        cost[0], steep ? "  FAULT: above the line, beyond the spread: a place costs more than a count" : "");
            if (steep) tooSteep.push_back(std::string(c.what) + (otherValues ? ", other values" : ", one value"));
        }
    }

    std::filesystem::remove_all(folder);
    for (const std::string& what : tooSteep)
        std::printf("FAULT: %s costs more than %.0fx at %d times the places: a place scans the places before it\n",
                    what.c_str(), kSteepLine, kSizeRatio);
    if (faults > 0) std::printf("FAULT: %d batches did not convert as they should (see above)\n", faults);
    return faults == 0 && tooSteep.empty() ? 0 : 1;
}
