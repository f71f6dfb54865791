#pragma once
// Test helpers of the converter's end-to-end tests: binary token streams built value by value,
// a temporary folder holding the shader-effect configuration the converter loads at start-up,
// in which the built program runs, and the batches through which tables run their conversions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "support/ParameterText.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace converter_test {

// Sets an environment variable for a scope (value null: unsets it); the programs started
// meanwhile inherit it.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    EnvironmentScope(const char* name, const std::string& value) : EnvironmentScope(name, value.c_str()) {}
    ~EnvironmentScope() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// For its scope, the programs started have the library at modulePath preloaded (before any
// preloaded already), and the address sanitizer's options extended by sanitizerOptions (its
// other options kept). A sanitized program lets a library come before its runtime only with
// verify_asan_link_order=0.
class PreloadScope {
public:
    PreloadScope(const char* modulePath, const char* sanitizerOptions)
        : preload_("LD_PRELOAD", Joined(modulePath, std::getenv("LD_PRELOAD"))),
          options_("ASAN_OPTIONS", Joined(std::getenv("ASAN_OPTIONS"), sanitizerOptions)) {}

private:
    static std::string Joined(const char* first, const char* second) {
        if (first == nullptr || *first == '\0') return second != nullptr ? second : "";
        if (second == nullptr || *second == '\0') return first;
        return std::string(first) + ':' + second;
    }
    EnvironmentScope preload_;
    EnvironmentScope options_;
};

using test_support::SProgramResult;

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// text with each LF turned into CR LF, as the writer ends its lines.
std::string WithCrLf(const std::string& text);

// The warnings in out (`"<file>": line <n>, "<word>", ...`) whose line of the file in dir does
// not hold their word, one per line: "" when every warning stands at its word.
std::string WarningsAwayFromTheirWords(const std::string& out, const std::filesystem::path& dir);

// The bytes of a binary token stream, built value by value as the binary form stores them.
class Bin {
public:
    Bin& Id(int id) { return Raw(&id, 2); }
    Bin& Int(int value) { return Raw(&value, 4); }
    Bin& Float(float value) { return Raw(&value, 4); }
    Bin& Short(int value) { return Raw(&value, 2); }
    Bin& Str(const std::string& text) {
        bytes_ += text;
        bytes_ += '\0';
        return *this;
    }
    Bin& Ints(std::initializer_list<int> values) {
        for (int v : values) Int(v);
        return *this;
    }
    Bin& Floats(std::initializer_list<float> values) {
        for (float v : values) Float(v);
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    Bin& Raw(const void* p, size_t n) {
        bytes_.append(static_cast<const char*>(p), n);  // little-endian host
        return *this;
    }
    std::string bytes_;
};

// A 2 x 2 uncompressed 24-bit TGA image.
std::string TinyTga();

// A textured model of one mesh ("skin.tga"): vertices on a random cloud (position, texture
// coordinates, normal), triangles over random vertices. Large enough, its arrays are read
// and written in pieces on several threads.
std::string CloudModelText(int vertices, int triangles);

// The parameters of the effect "general" as the writer writes them, each line after indent:
// the ones that generic vertex attributes may name.
std::string GeneralParameters(const std::string& indent);

// The shader-effect configuration the converter loads at start-up: the effect that textured
// materials get, with its parameters.
std::string EffectList();

// Drops what a converter wrote up to its start-up's driver report: the start-up's own reports
// (a display mode the desktop does not find, for one) are no part of a conversion.
void DropStartUpReport(std::string& out);

// What the console printed for the conversion of in to output within a run of several, the
// first at or after from: from its "Converting" line up to the next conversion's ("" when it
// never started). *start, when given, receives where it begins.
std::string ConversionReport(const std::string& out, const std::string& in, const std::string& output,
                                    size_t from = 0, size_t* start = nullptr);

// The number of places where part stands in text.
size_t CountOf(const std::string& text, const std::string& part);

// The line (from 1) of the first place of needle in text; a failure of the test when it stands
// nowhere.
long long LineOf(const std::string& text, const std::string& needle);

// Each converter with its own example model (see ConverterTest::CopyBothExamples) and one of
// that model's textures.
struct SExampleConverter {
    const char* name;
    const char* program;
    const char* model;
    const char* texture;
};
inline constexpr SExampleConverter kExampleConverters[] = {
    {"Morvane", MORVANE_PROGRAM, "ship.txt", "hull.tga"},
    {"Morvane-legacy", MORVANE_LEGACY_PROGRAM, "boat.txt", "boat.tga"},
};

// A temporary current folder holding the shader-effect configuration, where the built
// converter runs.
class ConverterTest : public test_support::TempDirTest {
protected:
    void SetUp() override;
    // Both examples in the test's folder: the ship with its textures, and the older
    // converter's boat with its effect list and shaders.
    void CopyBothExamples();
    // The ship's own effect list in place of the test's, under which the ship converts to
    // itself.
    void CopyShipsEffectList();
    // Runs the converter; its standard output keeps what follows the start-up's driver report.
    SProgramResult Run(const std::vector<std::string>& args);
    // No manager reported anything left over, and no report box was raised.
    static void ExpectCleanShutdown(const SProgramResult& r);
};

// ---- Conversions run as batches --------------------------------------------------------------
// A start of the converter brings up the whole engine and a GL context, so a table's
// conversions go through batch lists: each line a command with the table row it belongs to. A
// batch stops at its first conversion that fails and ends with that conversion's exit code, so
// a run ends 0 only when every line converted; the console's report of each conversion is told
// apart by its "Converting" line.
//
// A line's report is found by its input and output, so a batch names each output once, and no
// line writes a file that it or a line before it reads (a second run of the batch would read
// what the first one wrote there). A batch that breaks this is a fault of its test: it fails
// the test where the line is added, and the batch does not run. A file written by one line may
// be read by lines after it.
//
// Each conversion's warnings are checked whole (WarningsAre): a warning carried into the next
// conversion of the batch, or printed twice, fails as well as one missing.

class ConversionBatch {
public:
    struct SLine {
        std::string mode;  // tt, tb or bt
        std::string in;    // file names without blanks: the list holds them as single words
        std::string out;
        std::string what;  // the table row and the check, for messages
        std::vector<std::string> warnings;  // what its conversion warns of, as WarningsAre takes them
    };

    // How one line's conversion ended.
    struct SOutcome {
        bool ran = false;    // false: it reads what a failed line would have written
        int exitCode = 0;    // the run's when the run stopped at this line, else 0
        std::string report;  // its part of the console's output
    };

    // The list file the batch writes in the folder it runs in.
    static constexpr const char* kListName = "list.txt";

    // Adds a line; what names it in messages (the command itself when empty), warnings are the
    // warnings its conversion prints (EachWarned).
    void Add(const std::string& mode, const std::string& in, const std::string& out, const std::string& what = "",
             const std::vector<std::string>& warnings = {});
    const std::vector<SLine>& Lines() const { return lines_; }

    // Runs program in directory over every line in one run. Its output keeps what follows the
    // start-up's driver report.
    SProgramResult Run(const std::string& program, const std::string& directory) const;

    // Line i's part of the output of a run over the batch ("" when it never started).
    std::string Report(const SProgramResult& r, size_t i) const;

    // For a run that did not end 0: the row and command it stopped at, with its report.
    std::string StoppedAt(const SProgramResult& r) const;

    // Runs program in directory over every line, in as few runs as the failures allow: a run
    // that stops at a failing line ends with that line's exit code, and the next run starts
    // after it. A line that reads what a failed line would have written is not run.
    std::vector<SOutcome> RunEach(const std::string& program, const std::string& directory) const;

    // Whether every line of a run over the batch printed exactly the warnings it was added with.
    testing::AssertionResult EachWarned(const SProgramResult& r) const;
    // The same for the lines of RunEach that converted (ran and ended 0).
    testing::AssertionResult EachWarned(const std::vector<SOutcome>& outcomes) const;

    // The warnings of a conversion's report, in the order printed: each "<WARNING> " line
    // without that tag and its line end.
    static std::vector<std::string> Warnings(const std::string& report);

    // Whether a conversion's report holds exactly the expected warnings, in their order: as
    // many as expected, each beginning with its expected text (a whole warning, or its start
    // up to the reason when the reason's tail is not the table's concern). In an expected text
    // "<in>" stands for any input's name and "<place>" for any line or byte, so that one list
    // serves the text and binary conversions of a model (check their places apart).
    static testing::AssertionResult WarningsAre(const std::string& report, const std::vector<std::string>& expected);

private:
    static std::string Command(const SLine& line);

    // Whether warning begins with expected, its placeholders matching what they stand for.
    static bool Begins(const std::string& warning, const std::string& expected);

    SProgramResult RunLines(const std::string& program, const std::string& directory, size_t first, size_t end) const;

    // The last line from first up to end whose conversion started (Lines().size() when none).
    size_t LastStarted(const SProgramResult& r, size_t first, size_t end) const;

    std::vector<SLine> lines_;
    size_t faults_ = 0;  // lines refused by Add
};

}  // namespace converter_test
