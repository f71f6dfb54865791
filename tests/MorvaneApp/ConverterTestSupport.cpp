// The bodies of the converter tests' helpers (ConverterTestSupport.h), compiled once for all
// the sources that include it.

#include "MorvaneApp/ConverterTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/TextPattern.h"

namespace converter_test {

// The text must hold bare newlines: "a\nb" gives "a\r\nb", while a text that has "\r\n" already
// would come out with "\r\r\n".
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

std::string WarningsAwayFromTheirWords(const std::string& out, const std::filesystem::path& dir) {
    std::string away;
    const std::string marker = "\": line ";
    for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
        // The marker begins with the quote that closes the file name, so the search back starts
        // one character before it to reach the opening quote.
        const size_t fileStart = out.rfind('"', at - 1);
        const size_t wordStart = out.find(", \"", at);
        const size_t wordEnd = wordStart == std::string::npos ? wordStart : out.find("\", ", wordStart + 3);
        const size_t lineEnd = out.find('\n', at);
        // A word that closes only on a later line belongs to another message, so this one is
        // skipped. On a last line without a newline, lineEnd is npos, which is larger than any
        // position found.
        if (fileStart == std::string::npos || wordEnd == std::string::npos || wordEnd > lineEnd) continue;
        const std::string file = out.substr(fileStart + 1, at - fileStart - 1);
        const std::string word = out.substr(wordStart + 3, wordEnd - wordStart - 3);
        const long long number = std::stoll(out.substr(at + marker.size()));
        std::ifstream in(dir / file, std::ios::binary);
        std::string line;
        // Lines are counted from 1. A file that cannot be opened leaves line empty, so its warning
        // is returned as away.
        for (long long i = 0; i < number && std::getline(in, line);) ++i;
        // A warning naming what goes in several words (a texture and its materials) is left alone.
        if (word.find(", ") != std::string::npos) continue;
        // An empty word would be found in every line, so it is tested on its own.
        if (word.empty() || line.find(word) == std::string::npos) away += out.substr(fileStart, lineEnd - fileStart) + "\n";
    }
    return away;
}

// A 2 by 2 uncompressed TGA image: the 18-byte header gives width, height and 24 bits a pixel, and
// 2 * 2 * 3 = 12 pixel bytes follow.
std::string TinyTga() {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 24;
    bytes += std::string(12, '\x7f');
    return bytes;
}

// Builds a model of one mesh with random vertices and random triangles. The corners are drawn
// independently, so a triangle may name one vertex twice.
std::string CloudModelText(int vertices, int triangles) {
    // The seed is fixed, so one test binary makes the same text for the same counts on each run.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> position(-100.f, 100.f), unit(-1.f, 1.f), coord(0.f, 1.f);
    // Indices run from 0 to vertices - 1, so vertices must be at least 1.
    std::uniform_int_distribution<int> index(0, vertices - 1);
    std::string text =
        "#!TXT#MODEL#\r\nMODEL \"cloud\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n"
        "MATERIAL_LIST\r\n  MATERIAL 0 \"skin\"\r\n    REQUIRED_TEXCOORDS 1 0\r\n    TEXTURE 0\r\n"
        "      FILE_NAME \"skin.tga\"\r\n    END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\nEND_OF_MATERIAL_LIST\r\n"
        "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\n"
        "MESH \"cloud\"\r\nFIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\nVERTS " +
        std::to_string(vertices) + "\r\n";
    char row[256];
    for (int v = 0; v < vertices; ++v) {
        // Eight numbers a row: three for position, two for coord, three for unit. With seven
        // digits each, a row stays well within the 256 bytes.
        std::snprintf(row, sizeof row, "%.7g %.7g %.7g %.7g %.7g %.7g %.7g %.7g\r\n", position(random),
                      position(random), position(random), coord(random), coord(random), unit(random), unit(random),
                      unit(random));
        text += row;
    }
    // COUNT is the number of indices, not of triangles: 2 triangles give COUNT 6.
    text += "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT " +
            std::to_string(triangles * 3) + "\r\n";
    for (int t = 0; t < 3 * triangles; ++t) text += std::to_string(index(random)) + " ";
    return text + "\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"cloud\"\r\nEND_OF_MODEL\r\n";
}

std::string GeneralParameters(const std::string& indent) {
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

std::string EffectList() {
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

// Cuts everything up to and including the driver's line, so that searches see only what follows
// it. Without that line the text stays whole; if the line has no newline, npos + 1 is 0 and
// nothing is erased.
void DropStartUpReport(std::string& out) {
    const size_t driver = out.find("<INFO> vertex array manager mode");
    if (driver != std::string::npos) out.erase(0, out.find('\n', driver) + 1);
}

// Cuts one conversion's part out of a batch's output: from its "Converting" line to just before
// the next one, or to the end. Gives an empty string if the conversion never started; callers use
// that as the sign of it.
std::string ConversionReport(const std::string& out, const std::string& in, const std::string& output,
                                    size_t from, size_t* start) {
    const size_t at = out.find("Converting \"" + in + "\" to \"" + output + "\"", from);
    // Set before the check below, so the caller gets npos when the conversion is not found.
    if (start != nullptr) *start = at;
    if (at == std::string::npos) return "";
    const size_t next = out.find("\nConverting \"", at);
    return out.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Moves on by one character, so overlapping places count too: "aa" stands twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

long long LineOf(const std::string& text, const std::string& needle) {
    const size_t at = text.find(needle);
    EXPECT_NE(std::string::npos, at) << needle;
    // A missing needle has failed the test above; min then keeps the range within the text, and
    // the last line's number is returned.
    return 1 + std::count(text.begin(), text.begin() + long(std::min(at, text.size())), '\n');
}

// Gives the test folder a small effect list: configs.list names general.list, which holds the text
// of EffectList. The base set-up must come first, and the folder must exist before the files are
// written.
void ConverterTest::SetUp() {
    TempDirTest::SetUp();
    std::filesystem::create_directories("shaders/configs");
    WriteTestFile("shaders/configs/configs.list", "\"shaders/configs/general.list\"\r\n");
    WriteTestFile("shaders/configs/general.list", EffectList());
}

void ConverterTest::CopyBothExamples() {
    const std::filesystem::path examples(MORVANE_EXAMPLES);
    const auto options =
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    // The contents of legacy go straight into root_, not into a subfolder. The three files of the
    // other example are copied after it, so theirs win where names are equal.
    std::filesystem::copy(examples / "legacy", root_, options);
    for (const char* file : {"ship.txt", "hull.tga", "glass.tga"})
        std::filesystem::copy(examples / file, root_ / file, options);
}

void ConverterTest::CopyShipsEffectList() {
    // SetUp has already made a shaders folder, so files of the same name must be overwritten;
    // without that option the copy would throw on the first one.
    std::filesystem::copy(std::filesystem::path(MORVANE_EXAMPLES) / "shaders", root_ / "shaders",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

SProgramResult ConverterTest::Run(const std::vector<std::string>& args) {
    SProgramResult r = test_support::RunProgram(MORVANE_PROGRAM, args, root_.string());
    DropStartUpReport(r.out);
    return r;
}

// Looks only for texts in the output; the exit code is not checked here.
void ConverterTest::ExpectCleanShutdown(const SProgramResult& r) {
    EXPECT_FALSE(Contains(r.out, "non-dealocated")) << r.out;
    EXPECT_FALSE(Contains(r.out, "still registered")) << r.out;
    EXPECT_FALSE(Contains(r.out, "still used")) << r.out;
    EXPECT_FALSE(Contains(r.out, "<RLS_ASSERT>")) << r.out;
    EXPECT_FALSE(Contains(r.out, "<FATAL_ASSERT>")) << r.out;
}

// Records a line and checks it against those before it, since all lines share one folder. Reading
// an earlier line's output is allowed, as in "tb a.txt a.bin" then "bt a.bin b.txt".
void ConversionBatch::Add(const std::string& mode, const std::string& in, const std::string& out, const std::string& what,
                          const std::vector<std::string>& warnings) {
    const SLine line{mode, in, out, what.empty() ? mode + " " + in + " " + out : what, warnings};
    std::vector<std::string> faults;
    if (in == out || in == kListName || out == kListName)
        faults.push_back("the batch line \"" + Command(line) + "\" (" + line.what + ") writes what it reads, or names the batch's list file");
    for (const SLine& before : lines_) {
        if (before.out == out)
            faults.push_back("the batch names the output \"" + out + "\" twice: \"" + Command(before) + "\" (" +
                             before.what + ") and \"" + Command(line) + "\" (" + line.what + ")");
        // The earlier line's input would be gone by the time a test compares it with the result,
        // or when the batch is run again.
        if (before.in == out)
            faults.push_back("the batch line \"" + Command(line) + "\" (" + line.what + ") overwrites \"" + out +
                             "\", which \"" + Command(before) + "\" (" + before.what + ") reads before it");
    }
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    // Any fault keeps the whole batch from running, see RunLines. The line is still stored, so the
    // indexes that Report takes keep following the order of the Add calls.
    faults_ += faults.size();
    lines_.push_back(line);
}

SProgramResult ConversionBatch::Run(const std::string& program, const std::string& directory) const {
    return RunLines(program, directory, 0, lines_.size());
}

// Finds the report by the line's file names, which is unambiguous because Add refuses an output
// named twice. An index out of range throws.
std::string ConversionBatch::Report(const SProgramResult& r, size_t i) const {
    return ConversionReport(r.out, lines_.at(i).in, lines_.at(i).out);
}

// The last conversion that started is taken as the one that stopped the batch, so this has meaning
// only after a run that failed.
std::string ConversionBatch::StoppedAt(const SProgramResult& r) const {
    const size_t at = LastStarted(r, 0, lines_.size());
    if (at == lines_.size()) return "no conversion started\n" + r.out + r.err;
    const SLine& line = lines_[at];
    return line.what + ": the batch stopped at " + Command(line) + "\n" + Report(r, at);
}

std::vector<ConversionBatch::SOutcome> ConversionBatch::RunEach(const std::string& program,
                                                                const std::string& directory) const {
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
            // When no conversion started, the first line takes the blame, so each round moves on
            // by at least one line and the loop ends.
            if (stopped == lines_.size()) stopped = first;
        }
        for (size_t i = first; i < end && i <= stopped; ++i) {
            outcomes[i].ran = true;
            outcomes[i].report = Report(r, i);
            // After a run without failure, stopped equals end, which i never reaches, so no line
            // gets an exit code or is listed as unwritten.
            if (i != stopped) continue;
            outcomes[i].exitCode = r.exitCode;
            if (outcomes[i].report.empty()) outcomes[i].report = r.out + r.err;
            unwritten.push_back(lines_[i].out);
        }
        first = stopped == end ? end : stopped + 1;
    }
    return outcomes;
}

// For a batch run in one go: each line must have started and printed exactly its warnings. All
// lines that differ are gathered in one message.
testing::AssertionResult ConversionBatch::EachWarned(const SProgramResult& r) const {
    testing::AssertionResult result = testing::AssertionSuccess();
    bool failed = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string report = Report(r, i);
        const testing::AssertionResult line =
            report.empty() ? testing::AssertionFailure() << "it never started" : WarningsAre(report, lines_[i].warnings);
        if (line) continue;
        // Only the first mismatch replaces the success; doing it again would lose the messages
        // already gathered.
        if (!failed) result = testing::AssertionFailure();
        failed = true;
        result << lines_[i].what << " (" << Command(lines_[i]) << "): " << line.message() << "\n";
    }
    return result;
}

testing::AssertionResult ConversionBatch::EachWarned(const std::vector<SOutcome>& outcomes) const {
    testing::AssertionResult result = testing::AssertionSuccess();
    bool failed = false;
    for (size_t i = 0; i < lines_.size() && i < outcomes.size(); ++i) {
        // Lines that were not run or that failed are passed over, so the caller must check ran and
        // exitCode itself.
        if (!outcomes[i].ran || outcomes[i].exitCode != 0) continue;
        const testing::AssertionResult line = WarningsAre(outcomes[i].report, lines_[i].warnings);
        if (line) continue;
        if (!failed) result = testing::AssertionFailure();
        failed = true;
        result << lines_[i].what << " (" << Command(lines_[i]) << "): " << line.message() << "\n";
    }
    return result;
}

std::vector<std::string> ConversionBatch::Warnings(const std::string& report) {
    static const std::string kTag = "<WARNING> ";
    std::vector<std::string> warnings;
    for (size_t at = report.find(kTag); at != std::string::npos; at = report.find(kTag, at + 1)) {
        // The tag counts only at the start of a line; inside another message it is plain text.
        if (at != 0 && report[at - 1] != '\n') continue;
        const size_t end = report.find('\n', at);
        std::string warning = report.substr(at + kTag.size(), end == std::string::npos ? end : end - at - kTag.size());
        if (!warning.empty() && warning.back() == '\r') warning.pop_back();
        warnings.push_back(warning);
    }
    return warnings;
}

// Both lists must have the same length and order, and each expected text need only begin its
// warning. An empty list therefore demands a report without warnings.
testing::AssertionResult ConversionBatch::WarningsAre(const std::string& report,
                                                      const std::vector<std::string>& expected) {
    const std::vector<std::string> warnings = Warnings(report);
    bool alike = warnings.size() == expected.size();
    // Equal sizes are required before the loop runs, which keeps expected[i] in range.
    for (size_t i = 0; alike && i < warnings.size(); ++i) alike = Begins(warnings[i], expected[i]);
    if (alike) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "the conversion's warnings are not the ones expected\nexpected (" << expected.size() << "):\n";
    for (const std::string& e : expected) failure << "  " << e << "\n";
    failure << "printed (" << warnings.size() << "):\n";
    for (const std::string& w : warnings) failure << "  " << w << "\n";
    return failure << "in the report:\n" << report;
}

std::string ConversionBatch::Command(const SLine& line) { return line.mode + " " + line.in + " " + line.out; }

// Plain text is compared as a beginning. With a placeholder the text becomes a pattern:
// "data.bin": <place> turns into "data\.bin": (line|byte) [0-9]+, where <in> would stand for any
// run of characters other than a quote.
bool ConversionBatch::Begins(const std::string& warning, const std::string& expected) {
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
            // The rest is meant literally, so characters special in a pattern are escaped; an
            // unescaped dot in a file name would match any character.
            if (std::strchr(".^$|()[]{}*+?\\", expected[at]) != nullptr) pattern += '\\';
            pattern += expected[at++];
        }
    }
    return test_support::BeginsWithMatch(warning, pattern);
}

// Runs the lines from first up to but not including end as one batch, through a list file that is
// written anew each time.
SProgramResult ConversionBatch::RunLines(const std::string& program, const std::string& directory, size_t first,
                                         size_t end) const {
    // The exit code -1 makes callers see a failed run, with the reason in place of the program's
    // output.
    if (faults_ > 0) return {-1, "the batch is not run: it names a file twice (see above)\n", ""};
    std::string list;
    for (size_t i = first; i < end; ++i) list += Command(lines_[i]) + "\n";
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the program reads it.
    std::ofstream(directory + "/" + kListName, std::ios::binary) << list;
    SProgramResult r = test_support::RunProgram(program, {"batchfile", kListName}, directory);
    DropStartUpReport(r.out);
    return r;
}

// Returns an index into all the lines, not one relative to first; lines_.size() means that none in
// the range started.
size_t ConversionBatch::LastStarted(const SProgramResult& r, size_t first, size_t end) const {
    size_t last = lines_.size();
    for (size_t i = first; i < end; ++i)
        if (!Report(r, i).empty()) last = i;
    return last;
}

}  // namespace converter_test
