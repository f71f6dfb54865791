// End-to-end tests of both converters on damaged copies of their example models: a stray word
// at each level of the body, a repeated block, a deleted block end, a truncation, a model
// appended to itself. In every mode (tt, tb, bt of a tb output, batchfile) a conversion either
// ends 0 with every block of its input in its output, or ends 3, names the input and writes
// nothing (an output already there stays as it was). The conversions run as batch lists; a
// batch ends at a conversion that fails, with its exit code, and the next one starts after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "support/ModelTextBlocks.h"

namespace {

using converter_test::Contains;
using converter_test::WithCrLf;
using test_support::SProgramResult;

struct SDamaged {
    std::string what;  // for messages
    std::string text;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string FirstWord(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    const size_t end = line.find_first_of(" \t\r\n", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// A MESH line that opens a mesh block (a name follows), not a material-table row.
bool OpensMesh(const std::string& line) { return FirstWord(line) == "MESH" && Contains(line, "\""); }

// A word no reader knows after the first line of each kind of block in openers, and, when
// beforeLastMesh, at the model's own level before its last mesh.
std::vector<SDamaged> StrayWords(const std::string& text, std::initializer_list<const char*> openers,
                                 bool beforeLastMesh) {
    const std::vector<std::string> lines = Lines(text);
    std::vector<SDamaged> damaged;
    for (const char* opener : openers) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (FirstWord(lines[i]) != opener || (FirstWord(lines[i]) == "MESH" && !OpensMesh(lines[i]))) continue;
            std::vector<std::string> changed = lines;
            changed.insert(changed.begin() + long(i) + 1, "STRAY_WORD\n");
            damaged.push_back({std::string("a stray word after ") + opener, Join(changed)});
            break;
        }
    }
    for (size_t i = lines.size(); beforeLastMesh && i-- > 0;) {
        if (!OpensMesh(lines[i])) continue;
        std::vector<std::string> changed = lines;
        changed.insert(changed.begin() + long(i), "STRAY_WORD\n");
        damaged.push_back({"a stray word before the last mesh", Join(changed)});
        break;
    }
    return damaged;
}

// Each copy with a stray word fails in each mode, a run of its own each, so the stray words
// come in two tables: in the material list, and in the rest of the body.
std::vector<SDamaged> StrayWordsInMaterials(const std::string& text) {
    return StrayWords(text, {"MATERIAL_LIST", "MATERIAL", "TEXTURE", "PROGRAM", "PARAMETERS_BEGIN", "PARAMETER"}, false);
}
std::vector<SDamaged> StrayWordsInTheBody(const std::string& text) {
    return StrayWords(text, {"MATERIAL_TABLE", "END_OF_MATERIAL_TABLE", "BASIC_HELPER", "MESH", "GROUP",
                             "GENERIC_ATTRIBS", "GENERIC_ATTRIB"}, true);
}

// The first block that opens with a line whose first word is opener, given twice.
std::vector<SDamaged> RepeatedBlocks(const std::string& text) {
    const struct {
        const char* opener;
        const char* end;
    } kBlocks[] = {{"BASIC_HELPER", "END_OF_HELPER"}, {"MESH", "END_OF_MESH"}};
    const std::vector<std::string> lines = Lines(text);
    std::vector<SDamaged> damaged;
    for (const auto& block : kBlocks) {
        size_t first = lines.size();
        for (size_t i = 0; i < lines.size() && first == lines.size(); ++i)
            if (FirstWord(lines[i]) == block.opener && (FirstWord(lines[i]) != "MESH" || OpensMesh(lines[i]))) first = i;
        size_t last = first;
        while (last < lines.size() && FirstWord(lines[last]) != block.end) ++last;
        if (last == lines.size()) continue;
        std::vector<std::string> changed = lines;
        changed.insert(changed.begin() + long(last) + 1, lines.begin() + long(first), lines.begin() + long(last) + 1);
        damaged.push_back({std::string(block.opener) + " block given twice", Join(changed)});
    }
    return damaged;
}

// The first line of each kind of block end, deleted.
std::vector<SDamaged> DeletedEnds(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::string> seen;
    std::vector<SDamaged> damaged;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string word = FirstWord(lines[i]);
        const bool end = word.rfind("END_OF_", 0) == 0 || (word.size() > 4 && word.compare(word.size() - 4, 4, "_END") == 0);
        if (!end || std::find(seen.begin(), seen.end(), word) != seen.end()) continue;
        seen.push_back(word);
        std::vector<std::string> changed = lines;
        changed.erase(changed.begin() + long(i));
        damaged.push_back({word + " deleted", Join(changed)});
    }
    return damaged;
}

std::vector<SDamaged> Truncations(const std::string& text) {
    std::vector<SDamaged> damaged;
    for (int quarter = 1; quarter <= 3; ++quarter)
        damaged.push_back({"cut at " + std::to_string(quarter) + "/4", text.substr(0, text.size() * size_t(quarter) / 4)});
    const size_t end = text.rfind("END_OF_MODEL");
    damaged.push_back({"cut before END_OF_MODEL", text.substr(0, end)});
    return damaged;
}

std::vector<SDamaged> AppendedModel(const std::string& text) { return {{"the model appended to itself", text + text}}; }

class ConverterKeepsEverythingTest : public converter_test::ConverterTest {
protected:
    // The example's folder (model, textures, effect lists) becomes the current folder.
    void UseExample(const std::filesystem::path& folder, const char* program, const char* model) {
        std::filesystem::copy(folder, root_, std::filesystem::copy_options::recursive |
                                                 std::filesystem::copy_options::overwrite_existing);
        program_ = program;
        model_ = ReadTestFile(model);
    }

    SProgramResult RunConverter(const std::vector<std::string>& args) {
        return test_support::RunProgram(program_, args, root_.string());
    }

    // A conversion of a damaged copy in a batch: 0 with every block of the copy in what its
    // output holds as text (a binary output is read through the bt line after it), or 3 with a
    // report naming the input and its output as it was before (previous: its bytes, or absent
    // when empty). What tb wrote converts back to text (bt) with 0.
    void ExpectKeptOrRefused(const SDamaged& damaged, const converter_test::ConversionBatch::SLine& line,
                             const converter_test::ConversionBatch::SOutcome& outcome, const std::string& previous) {
        const std::string& context = line.what;
        if (outcome.exitCode == 3 && line.mode != "bt") {
            // The report names the input beyond the line announcing the conversion.
            const std::string report = outcome.report.substr(outcome.report.find('\n') + 1);
            EXPECT_TRUE(Contains(report, "\"" + line.in + "\"")) << context << "\n" << outcome.report;
            if (previous.empty()) EXPECT_FALSE(Exists(line.out)) << context;
            else EXPECT_EQ(previous, ReadTestFile(line.out)) << context;
            return;
        }
        ASSERT_EQ(0, outcome.exitCode) << context << "\n" << outcome.report;
        ASSERT_TRUE(Exists(line.out)) << context;
        if (line.mode == "tb") return;
        EXPECT_EQ(test_support::CountTextBlocks(damaged.text), test_support::CountTextBlocks(ReadTestFile(line.out)))
            << context << "\n" << ReadTestFile(line.out);
    }

    // Adds the conversions of a damaged copy, written to in<n>.txt, to a batch in one form (tt,
    // or tb with bt of what it wrote) or both; each that converts prints warnings (when the
    // table knows them).
    enum EForms { kText = 1, kBinary = 2, kBothForms = kText | kBinary };
    void AddConversions(converter_test::ConversionBatch& batch, const std::string& n, const SDamaged& damaged,
                        const std::vector<std::string>& warnings = {}, int forms = kBothForms) {
        WriteTestFile("in" + n + ".txt", damaged.text);
        if ((forms & kText) != 0) batch.Add("tt", "in" + n + ".txt", "out" + n + ".txt", damaged.what + ", tt", warnings);
        if ((forms & kBinary) == 0) return;
        batch.Add("tb", "in" + n + ".txt", "out" + n + ".bin", damaged.what + ", tb", warnings);
        batch.Add("bt", "out" + n + ".bin", "back" + n + ".txt", damaged.what + ", tb, bt of it", warnings);
    }

    // Runs every damaged copy through tt and tb (and bt of what tb wrote), and the first ones
    // through tb once more onto an output of the same name from before, which stays as it was
    // when the conversion fails. Both forms read a copy with one reader, and a refusal ends its
    // run: so each copy goes through one form first, tt and tb in turn across the copies (both
    // forms' refusals are checked), and the copies that convert go through the other form in
    // a second batch, where each must convert as well.
    void ExpectEachKeptOrRefused(const std::vector<SDamaged>& cases) {
        using converter_test::ConversionBatch;
        ASSERT_FALSE(cases.empty());
        ConversionBatch first;
        std::vector<size_t> caseOfLine;
        std::vector<size_t> firstLineOfCase;
        std::map<std::string, std::string> before;  // outputs there before the runs, with their bytes
        const auto formOf = [](size_t i) { return i % 2 == 0 ? kText : kBinary; };
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string n = std::to_string(i);
            firstLineOfCase.push_back(first.Lines().size());
            AddConversions(first, n, cases[i], {}, formOf(i));
            if (i < kBatchCases) {
                before["before" + n + ".bin"] = "kept from before";
                WriteTestFile("before" + n + ".bin", "kept from before");
                first.Add("tb", "in" + n + ".txt", "before" + n + ".bin", cases[i].what + ", tb onto an output from before");
                first.Add("bt", "before" + n + ".bin", "beforeback" + n + ".txt",
                          cases[i].what + ", tb onto an output from before, bt of it");
            }
            caseOfLine.resize(first.Lines().size(), i);
        }
        const std::vector<ConversionBatch::SOutcome> firstOutcomes = first.RunEach(program_, root_.string());
        ConversionBatch second;
        std::vector<size_t> secondCaseOfLine;
        for (size_t i = 0; i < cases.size(); ++i) {
            const ConversionBatch::SOutcome& outcome = firstOutcomes[firstLineOfCase[i]];
            if (!outcome.ran || outcome.exitCode != 0) continue;
            AddConversions(second, std::to_string(i), cases[i], {}, kBothForms & ~formOf(i));
            secondCaseOfLine.resize(second.Lines().size(), i);
        }
        const std::vector<ConversionBatch::SOutcome> secondOutcomes = second.RunEach(program_, root_.string());
        // One reader reads both forms: a copy that one form converted, the other converts too
        // (a refusal there would stop its run, and the lines after it would not run).
        for (size_t line = 0; line < secondOutcomes.size(); ++line) {
            EXPECT_TRUE(secondOutcomes[line].ran && secondOutcomes[line].exitCode == 0)
                << second.Lines()[line].what << ": converted in the other form, but "
                << (secondOutcomes[line].ran ? "ended " + std::to_string(secondOutcomes[line].exitCode) : "not run")
                << "\n" << secondOutcomes[line].report;
        }
        const struct {
            const ConversionBatch& batch;
            const std::vector<ConversionBatch::SOutcome>& outcomes;
            const std::vector<size_t>& cases;
        } kRuns[] = {{first, firstOutcomes, caseOfLine}, {second, secondOutcomes, secondCaseOfLine}};
        for (const auto& run : kRuns) {
            for (size_t line = 0; line < run.outcomes.size(); ++line) {
                if (!run.outcomes[line].ran) continue;
                const auto previous = before.find(run.batch.Lines()[line].out);
                ExpectKeptOrRefused(cases[run.cases[line]], run.batch.Lines()[line], run.outcomes[line],
                                    previous == before.end() ? "" : previous->second);
            }
        }
        ExpectWarningsOfEachInput({{&first, &firstOutcomes}, {&second, &secondOutcomes}});
    }

    // What a damaged copy's conversions warn of is not the table's to say, but whatever it is,
    // each conversion prints its own: every warning that names a file names the conversion's
    // input, and tt and tb of one input warn alike, in whichever batches they ran. A warning
    // carried into the next conversion of a batch breaks one or the other.
    using BatchRun = std::pair<const converter_test::ConversionBatch*,
                               const std::vector<converter_test::ConversionBatch::SOutcome>*>;
    static void ExpectWarningsOfEachInput(const std::vector<BatchRun>& runs) {
        using converter_test::ConversionBatch;
        struct SConverted {
            const ConversionBatch::SLine* line;
            const ConversionBatch::SOutcome* outcome;
        };
        std::map<std::string, SConverted> textOf;  // each input's tt that ended 0
        std::vector<SConverted> binaries;           // every tb that ended 0
        for (const BatchRun& run : runs) {
            for (size_t line = 0; line < run.second->size(); ++line) {
                const ConversionBatch::SOutcome& outcome = (*run.second)[line];
                if (!outcome.ran || outcome.exitCode != 0) continue;
                const ConversionBatch::SLine& command = run.first->Lines()[line];
                for (const std::string& warning : ConversionBatch::Warnings(outcome.report)) {
                    if (warning.empty() || warning[0] != '"') continue;
                    EXPECT_EQ(0u, warning.rfind("\"" + command.in + "\": ", 0)) << command.what << "\n" << outcome.report;
                }
                if (command.mode == "tt") textOf[command.in] = {&command, &outcome};
                if (command.mode == "tb") binaries.push_back({&command, &outcome});
            }
        }
        for (const SConverted& binary : binaries) {
            const auto text = textOf.find(binary.line->in);
            if (text == textOf.end()) continue;
            EXPECT_EQ(ConversionBatch::Warnings(text->second.outcome->report), ConversionBatch::Warnings(binary.outcome->report))
                << text->second.line->what << "\n" << text->second.outcome->report << "\n" << binary.outcome->report;
        }
    }
    static constexpr size_t kBatchCases = 2;

    void ExpectForShip(const std::function<std::vector<SDamaged>(const std::string&)>& damage) {
        UseExample(MORVANE_EXAMPLES, MORVANE_PROGRAM, "ship.txt");
        ExpectEachKeptOrRefused(damage(model_));
    }
    void ExpectForBoat(const std::function<std::vector<SDamaged>(const std::string&)>& damage) {
        UseExample(std::filesystem::path(MORVANE_EXAMPLES) / "legacy", MORVANE_LEGACY_PROGRAM, "boat.txt");
        ExpectEachKeptOrRefused(damage(model_));
    }

    std::string program_;
    std::string model_;
};

// What a reader reads past without keeping it fails the conversion, naming the file and the
// line, also where the word read is one the reader knows (a keyword in the wrong place); what
// is kept as read (a texture whose image is missing) is only a warning.
TEST_F(ConverterKeepsEverythingTest, InputReadPastFailsAndWhatIsKeptAsReadIsAWarning) {
    struct SCase {
        bool legacy;
        const char* anchor;       // a line of the example, unique in it
        const char* replacement;  // what takes its place
        int exitCode;
        const char* report;
    };
    const SCase kCases[] = {
        // A keyword of the model in the wrong place ends the model early.
        {false, "END_OF_MATERIAL_TABLE\n", "END_OF_MATERIAL_TABLE\nUSES 1\n", 3,
         "line 53, \"USES\", is not read into the model"},
        // A keyword of the effect section where a parameter should stand is skipped.
        {true, "    PARAMETERS_BEGIN\n      PARAMETER\n        NAME \"diffuseTex\"\n        SEMANTIC VALUE\n        "
               "TYPE SAMPLER_2D\n        SIZE 1\n        DATA 0\n      END_OF_PARAMETER\n    END_OF_PARAMETERS\n",
         "    PARAMETERS_BEGIN\n      ENABLED\n      PARAMETER\n        NAME \"diffuseTex\"\n        SEMANTIC VALUE\n"
         "        TYPE SAMPLER_2D\n        SIZE 1\n        DATA 0\n      END_OF_PARAMETER\n    END_OF_PARAMETERS\n",
         3, "\"ENABLED\", is not read into the model"},
        // A mesh keyword where a generic attribute's semantic should stand.
        {true, "    SEMANTIC TANGENT\n", "    SEMANTIC FULL_VERT_DATA\n", 3,
         "\"FULL_VERT_DATA\", is not read into the model"},
        // A texture whose image is missing keeps its descriptor: a warning, and the conversion ends 0.
        {false, "      FILE_NAME \"hull.tga\"\n", "      FILE_NAME \"missing.tga\"\n", 0,
         "line 9, \"missing.tga\", is a texture that can't be loaded: its descriptor is kept as read"},
    };
    // One batch per converter; a conversion that fails ends its run.
    for (const bool legacy : {false, true}) {
        if (legacy) UseExample(std::filesystem::path(MORVANE_EXAMPLES) / "legacy", MORVANE_LEGACY_PROGRAM, "boat.txt");
        else UseExample(MORVANE_EXAMPLES, MORVANE_PROGRAM, "ship.txt");
        converter_test::ConversionBatch batch;
        std::vector<size_t> caseOfLine;
        std::vector<SDamaged> damaged(std::size(kCases));
        for (size_t k = 0; k < std::size(kCases); ++k) {
            const SCase& c = kCases[k];
            if (c.legacy != legacy) continue;
            // The examples end their lines as the writer does.
            const std::string anchor = WithCrLf(c.anchor);
            std::string text = model_;
            const size_t at = text.find(anchor);
            ASSERT_NE(std::string::npos, at) << c.anchor;
            ASSERT_EQ(std::string::npos, text.find(anchor, at + 1)) << c.anchor;
            text.replace(at, anchor.size(), WithCrLf(c.replacement));
            damaged[k] = {c.replacement, text};
            // The warning of a conversion that ends 0, in the text (at its line) and the binary
            // form (at its byte) alike.
            const std::string report = c.report;
            AddConversions(batch, std::to_string(k), damaged[k],
                           c.exitCode == 0 ? std::vector<std::string>{"\"<in>\": <place>" + report.substr(report.find(','))}
                                           : std::vector<std::string>{});
            caseOfLine.resize(batch.Lines().size(), k);
        }
        const std::vector<converter_test::ConversionBatch::SOutcome> outcomes = batch.RunEach(program_, root_.string());
        // The conversions that end 0 warn of the missing image and of nothing else.
        EXPECT_TRUE(batch.EachWarned(outcomes));
        ExpectWarningsOfEachInput({{&batch, &outcomes}});
        for (size_t line = 0; line < outcomes.size(); ++line) {
            const SCase& c = kCases[caseOfLine[line]];
            const converter_test::ConversionBatch::SLine& command = batch.Lines()[line];
            if (command.mode != "bt") {
                ASSERT_TRUE(outcomes[line].ran) << command.what;
                EXPECT_EQ(c.exitCode, outcomes[line].exitCode) << command.what << "\n" << outcomes[line].report;
                EXPECT_TRUE(Contains(outcomes[line].report, c.report)) << command.what << "\n" << outcomes[line].report;
            }
            if (outcomes[line].ran) ExpectKeptOrRefused(damaged[caseOfLine[line]], command, outcomes[line], "");
        }
    }
}

// After END_OF_MODEL only white space and comments may follow a text; nothing may follow the
// binary form's end.
TEST_F(ConverterKeepsEverythingTest, WhatFollowsTheEndOfTheModel) {
    for (const bool legacy : {false, true}) {
        if (legacy) UseExample(std::filesystem::path(MORVANE_EXAMPLES) / "legacy", MORVANE_LEGACY_PROGRAM, "boat.txt");
        else UseExample(MORVANE_EXAMPLES, MORVANE_PROGRAM, "ship.txt");
        WriteTestFile("in.txt", model_ + "; the end\r\n\r\n   \r\n");
        SProgramResult r = RunConverter({"tt", "in.txt", "out.txt"});
        ASSERT_EQ(0, r.exitCode) << r.out;
        EXPECT_EQ(model_, ReadTestFile("out.txt"));
        r = RunConverter({"tb", "in.txt", "out.bin"});
        ASSERT_EQ(0, r.exitCode) << r.out;
        const std::string binary = ReadTestFile("out.bin");
        for (const std::string& tail : {std::string(1, '\0'), std::string("\r\n")}) {
            WriteTestFile("in.bin", binary + tail);
            std::filesystem::remove("back.txt");
            r = RunConverter({"bt", "in.bin", "back.txt"});
            EXPECT_EQ(3, r.exitCode) << r.out;
            EXPECT_TRUE(Contains(r.out, "Unable to convert \"in.bin\": the bytes from " + std::to_string(binary.size()) +
                                            " on are not read into the model"))
                << r.out;
            EXPECT_FALSE(Exists("back.txt"));
        }
        WriteTestFile("in.txt", model_ + "X\r\n");
        r = RunConverter({"tt", "in.txt", "out2.txt"});
        EXPECT_EQ(3, r.exitCode) << r.out;
        EXPECT_TRUE(Contains(r.out, "\"X\" follows END_OF_MODEL")) << r.out;
        EXPECT_FALSE(Exists("out2.txt"));
    }
}

TEST_F(ConverterKeepsEverythingTest, StrayWordsInShipMaterials) { ExpectForShip(StrayWordsInMaterials); }
TEST_F(ConverterKeepsEverythingTest, StrayWordsInShipBody) { ExpectForShip(StrayWordsInTheBody); }
TEST_F(ConverterKeepsEverythingTest, StrayWordsInBoatMaterials) { ExpectForBoat(StrayWordsInMaterials); }
TEST_F(ConverterKeepsEverythingTest, StrayWordsInBoatBody) { ExpectForBoat(StrayWordsInTheBody); }
TEST_F(ConverterKeepsEverythingTest, RepeatedBlocksInShip) { ExpectForShip(RepeatedBlocks); }
TEST_F(ConverterKeepsEverythingTest, RepeatedBlocksInBoat) { ExpectForBoat(RepeatedBlocks); }
TEST_F(ConverterKeepsEverythingTest, DeletedBlockEndsInShip) { ExpectForShip(DeletedEnds); }
TEST_F(ConverterKeepsEverythingTest, DeletedBlockEndsInBoat) { ExpectForBoat(DeletedEnds); }
TEST_F(ConverterKeepsEverythingTest, TruncatedShip) { ExpectForShip(Truncations); }
TEST_F(ConverterKeepsEverythingTest, TruncatedBoat) { ExpectForBoat(Truncations); }
TEST_F(ConverterKeepsEverythingTest, AppendedShip) { ExpectForShip(AppendedModel); }
TEST_F(ConverterKeepsEverythingTest, AppendedBoat) { ExpectForBoat(AppendedModel); }

}  // namespace
