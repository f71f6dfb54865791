#pragma once
// Test helpers of the converter's end-to-end tests: binary token streams built value by value,
// a temporary folder holding the shader-effect configuration the converter loads at start-up,
// in which the built program runs, and the batches through which tables run their conversions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "support/ParameterText.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace converter_test {

using test_support::SProgramResult;

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// text with each LF turned into CR LF, as the writer ends its lines.
inline std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The warnings in out (`"<file>": line <n>, "<word>", ...`) whose line of the file in dir does
// not hold their word, one per line: "" when every warning stands at its word.
inline std::string WarningsAwayFromTheirWords(const std::string& out, const std::filesystem::path& dir) {
    std::string away;
    const std::string marker = "\": line ";
    for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
        const size_t fileStart = out.rfind('"', at - 1);
        const size_t wordStart = out.find(", \"", at);
        const size_t wordEnd = wordStart == std::string::npos ? wordStart : out.find("\", ", wordStart + 3);
        const size_t lineEnd = out.find('\n', at);
        if (fileStart == std::string::npos || wordEnd == std::string::npos || wordEnd > lineEnd) continue;
        const std::string file = out.substr(fileStart + 1, at - fileStart - 1);
        const std::string word = out.substr(wordStart + 3, wordEnd - wordStart - 3);
        const long long number = std::stoll(out.substr(at + marker.size()));
        std::ifstream in(dir / file, std::ios::binary);
        std::string line;
        for (long long i = 0; i < number && std::getline(in, line);) ++i;
        // A warning naming what goes in several words (a texture and its materials) is left alone.
        if (word.find(", ") != std::string::npos) continue;
        if (word.empty() || line.find(word) == std::string::npos) away += out.substr(fileStart, lineEnd - fileStart) + "\n";
    }
    return away;
}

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
inline std::string TinyTga() {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 24;
    bytes += std::string(12, '\x7f');
    return bytes;
}

// The parameters of the effect "general" as the writer writes them, each line after indent:
// the ones that generic vertex attributes may name.
inline std::string GeneralParameters(const std::string& indent) {
    const struct {
        const char* name;
        const char* semantic;
        int size;
    } kParameters[] = {{"tangent", "VERT_ATTRIB_TANGENT", 4}, {"binormal", "VERT_ATTRIB_BINORMAL", 3},
                       {"wind", "VERT_ATTRIB_GENERIC", 4}};
    std::string text;
    for (const auto& p : kParameters) text += test_support::ParameterText(indent, p.name, p.semantic, "FLOAT", p.size);
    return text;
}

// The shader-effect configuration the converter loads at start-up: the effect that textured
// materials get, with its parameters.
inline std::string EffectList() {
    return "EFFECT_LIST\r\n"
           "EFFECT\r\n"
           "  NAME \"general\"\r\n"
           "  PARAMETERS_BEGIN\r\n" +
           GeneralParameters("    ") +
           "  END_OF_PARAMETERS\r\n"
           "EFFECT_DESC_END\r\n"
           "EFFECT_LIST_END\r\n"
           "EFFECT_COMBINATIONS\r\n"
           "EFFECT_COMBINATIONS_END\r\n";
}

// Drops what a converter wrote up to its start-up's driver report: the start-up's own reports
// (a display mode the desktop does not find, for one) are no part of a conversion.
inline void DropStartUpReport(std::string& out) {
    const size_t driver = out.find("<INFO> vertex array manager mode");
    if (driver != std::string::npos) out.erase(0, out.find('\n', driver) + 1);
}

// What the console printed for the conversion of in to output within a run of several, the
// first at or after from: from its "Converting" line up to the next conversion's ("" when it
// never started). *start, when given, receives where it begins.
inline std::string ConversionReport(const std::string& out, const std::string& in, const std::string& output,
                                    size_t from = 0, size_t* start = nullptr) {
    const size_t at = out.find("Converting \"" + in + "\" to \"" + output + "\"", from);
    if (start != nullptr) *start = at;
    if (at == std::string::npos) return "";
    const size_t next = out.find("\nConverting \"", at);
    return out.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

// The number of places where part stands in text.
inline size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A temporary current folder holding the shader-effect configuration, where the built
// converter runs.
class ConverterTest : public test_support::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories("shaders/configs");
        WriteTestFile("shaders/configs/configs.list", "\"shaders/configs/general.list\"\r\n");
        WriteTestFile("shaders/configs/general.list", EffectList());
    }
    // Both examples in the test's folder: the ship with its textures, and the older
    // converter's boat with its effect list and shaders.
    void CopyBothExamples() {
        const std::filesystem::path examples(MORVANE_EXAMPLES);
        const auto options =
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy(examples / "legacy", root_, options);
        for (const char* file : {"ship.txt", "hull.tga", "glass.tga"})
            std::filesystem::copy(examples / file, root_ / file, options);
    }
    // Runs the converter; its standard output keeps what follows the start-up's driver report.
    SProgramResult Run(const std::vector<std::string>& args) {
        SProgramResult r = test_support::RunProgram(MORVANE_PROGRAM, args, root_.string());
        DropStartUpReport(r.out);
        return r;
    }
    // No manager reported anything left over, and no report box was raised.
    static void ExpectCleanShutdown(const SProgramResult& r) {
        EXPECT_FALSE(Contains(r.out, "non-dealocated")) << r.out;
        EXPECT_FALSE(Contains(r.out, "still registered")) << r.out;
        EXPECT_FALSE(Contains(r.out, "still used")) << r.out;
        EXPECT_FALSE(Contains(r.out, "<RLS_ASSERT>")) << r.out;
        EXPECT_FALSE(Contains(r.out, "<FATAL_ASSERT>")) << r.out;
    }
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
             const std::vector<std::string>& warnings = {}) {
        const SLine line{mode, in, out, what.empty() ? mode + " " + in + " " + out : what, warnings};
        std::vector<std::string> faults;
        if (in == out || in == kListName || out == kListName)
            faults.push_back("the batch line \"" + Command(line) + "\" (" + line.what + ") writes what it reads, or names the batch's list file");
        for (const SLine& before : lines_) {
            if (before.out == out)
                faults.push_back("the batch names the output \"" + out + "\" twice: \"" + Command(before) + "\" (" +
                                 before.what + ") and \"" + Command(line) + "\" (" + line.what + ")");
            if (before.in == out)
                faults.push_back("the batch line \"" + Command(line) + "\" (" + line.what + ") overwrites \"" + out +
                                 "\", which \"" + Command(before) + "\" (" + before.what + ") reads before it");
        }
        for (const std::string& fault : faults) ADD_FAILURE() << fault;
        faults_ += faults.size();
        lines_.push_back(line);
    }
    const std::vector<SLine>& Lines() const { return lines_; }

    // Runs program in directory over every line in one run. Its output keeps what follows the
    // start-up's driver report.
    SProgramResult Run(const std::string& program, const std::string& directory) const {
        return RunLines(program, directory, 0, lines_.size());
    }

    // Line i's part of the output of a run over the batch ("" when it never started).
    std::string Report(const SProgramResult& r, size_t i) const {
        return ConversionReport(r.out, lines_.at(i).in, lines_.at(i).out);
    }

    // For a run that did not end 0: the row and command it stopped at, with its report.
    std::string StoppedAt(const SProgramResult& r) const {
        const size_t at = LastStarted(r, 0, lines_.size());
        if (at == lines_.size()) return "no conversion started\n" + r.out + r.err;
        const SLine& line = lines_[at];
        return line.what + ": the batch stopped at " + Command(line) + "\n" + Report(r, at);
    }

    // Runs program in directory over every line, in as few runs as the failures allow: a run
    // that stops at a failing line ends with that line's exit code, and the next run starts
    // after it. A line that reads what a failed line would have written is not run.
    std::vector<SOutcome> RunEach(const std::string& program, const std::string& directory) const {
        std::vector<SOutcome> outcomes(lines_.size());
        std::vector<std::string> unwritten;
        const auto readsUnwritten = [&](size_t i) {
            return std::find(unwritten.begin(), unwritten.end(), lines_[i].in) != unwritten.end();
        };
        for (size_t first = 0; first < lines_.size();) {
            if (readsUnwritten(first)) {
                ++first;
                continue;
            }
            size_t end = first + 1;
            while (end < lines_.size() && !readsUnwritten(end)) ++end;
            const SProgramResult r = RunLines(program, directory, first, end);
            size_t stopped = end;
            if (r.exitCode != 0) {
                stopped = LastStarted(r, first, end);
                if (stopped == lines_.size()) stopped = first;
            }
            for (size_t i = first; i < end && i <= stopped; ++i) {
                outcomes[i].ran = true;
                outcomes[i].report = Report(r, i);
                if (i != stopped) continue;
                outcomes[i].exitCode = r.exitCode;
                if (outcomes[i].report.empty()) outcomes[i].report = r.out + r.err;
                unwritten.push_back(lines_[i].out);
            }
            first = stopped == end ? end : stopped + 1;
        }
        return outcomes;
    }

    // Whether every line of a run over the batch printed exactly the warnings it was added with.
    testing::AssertionResult EachWarned(const SProgramResult& r) const {
        testing::AssertionResult result = testing::AssertionSuccess();
        bool failed = false;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const std::string report = Report(r, i);
            const testing::AssertionResult line =
                report.empty() ? testing::AssertionFailure() << "it never started" : WarningsAre(report, lines_[i].warnings);
            if (line) continue;
            if (!failed) result = testing::AssertionFailure();
            failed = true;
            result << lines_[i].what << " (" << Command(lines_[i]) << "): " << line.message() << "\n";
        }
        return result;
    }
    // The same for the lines of RunEach that converted (ran and ended 0).
    testing::AssertionResult EachWarned(const std::vector<SOutcome>& outcomes) const {
        testing::AssertionResult result = testing::AssertionSuccess();
        bool failed = false;
        for (size_t i = 0; i < lines_.size() && i < outcomes.size(); ++i) {
            if (!outcomes[i].ran || outcomes[i].exitCode != 0) continue;
            const testing::AssertionResult line = WarningsAre(outcomes[i].report, lines_[i].warnings);
            if (line) continue;
            if (!failed) result = testing::AssertionFailure();
            failed = true;
            result << lines_[i].what << " (" << Command(lines_[i]) << "): " << line.message() << "\n";
        }
        return result;
    }

    // The warnings of a conversion's report, in the order printed: each "<WARNING> " line
    // without that tag and its line end.
    static std::vector<std::string> Warnings(const std::string& report) {
        static const std::string kTag = "<WARNING> ";
        std::vector<std::string> warnings;
        for (size_t at = report.find(kTag); at != std::string::npos; at = report.find(kTag, at + 1)) {
            if (at != 0 && report[at - 1] != '\n') continue;
            const size_t end = report.find('\n', at);
            std::string warning = report.substr(at + kTag.size(), end == std::string::npos ? end : end - at - kTag.size());
            if (!warning.empty() && warning.back() == '\r') warning.pop_back();
            warnings.push_back(warning);
        }
        return warnings;
    }

    // Whether a conversion's report holds exactly the expected warnings, in their order: as
    // many as expected, each beginning with its expected text (a whole warning, or its start
    // up to the reason when the reason's tail is not the table's concern). In an expected text
    // "<in>" stands for any input's name and "<place>" for any line or byte, so that one list
    // serves the text and binary conversions of a model (check their places apart).
    static testing::AssertionResult WarningsAre(const std::string& report, const std::vector<std::string>& expected) {
        const std::vector<std::string> warnings = Warnings(report);
        bool alike = warnings.size() == expected.size();
        for (size_t i = 0; alike && i < warnings.size(); ++i) alike = Begins(warnings[i], expected[i]);
        if (alike) return testing::AssertionSuccess();
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "the conversion's warnings are not the ones expected\nexpected (" << expected.size() << "):\n";
        for (const std::string& e : expected) failure << "  " << e << "\n";
        failure << "printed (" << warnings.size() << "):\n";
        for (const std::string& w : warnings) failure << "  " << w << "\n";
        return failure << "in the report:\n" << report;
    }

private:
    static std::string Command(const SLine& line) { return line.mode + " " + line.in + " " + line.out; }

    // Whether warning begins with expected, its placeholders matching what they stand for.
    static bool Begins(const std::string& warning, const std::string& expected) {
        if (expected.find("<in>") == std::string::npos && expected.find("<place>") == std::string::npos)
            return warning.rfind(expected, 0) == 0;
        std::string pattern;
        for (size_t at = 0; at < expected.size();) {
            if (expected.compare(at, 4, "<in>") == 0) {
                pattern += "[^\"]*";
                at += 4;
            } else if (expected.compare(at, 7, "<place>") == 0) {
                pattern += "(line|byte) [0-9]+";
                at += 7;
            } else {
                if (std::strchr(".^$|()[]{}*+?\\", expected[at]) != nullptr) pattern += '\\';
                pattern += expected[at++];
            }
        }
        return std::regex_search(warning, std::regex(pattern), std::regex_constants::match_continuous);
    }

    SProgramResult RunLines(const std::string& program, const std::string& directory, size_t first, size_t end) const {
        if (faults_ > 0) return {-1, "the batch is not run: it names a file twice (see above)\n", ""};
        std::string list;
        for (size_t i = first; i < end; ++i) list += Command(lines_[i]) + "\n";
        std::ofstream(directory + "/" + kListName, std::ios::binary) << list;
        SProgramResult r = test_support::RunProgram(program, {"batchfile", kListName}, directory);
        DropStartUpReport(r.out);
        return r;
    }

    // The last line from first up to end whose conversion started (Lines().size() when none).
    size_t LastStarted(const SProgramResult& r, size_t first, size_t end) const {
        size_t last = lines_.size();
        for (size_t i = first; i < end; ++i)
            if (!Report(r, i).empty()) last = i;
        return last;
    }

    std::vector<SLine> lines_;
    size_t faults_ = 0;  // lines refused by Add
};

}  // namespace converter_test
