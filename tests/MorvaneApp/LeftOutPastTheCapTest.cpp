// End-to-end tests of both converters on a model that leaves out more distinct words than the
// warnings name one by one: each kind and word gets its warning up to the cap, and past it
// every kind still gets one, at the first of its places past the cap, counting the others.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::Contains;
using test_support::SProgramResult;

// The kinds and words the converter names one by one, as its README says.
constexpr size_t kNamedPlaces = 32;

constexpr const char* kZeroFractionReason = "a whole number written with a fraction, read as the whole number";
constexpr const char* kRestatedReason = "it restates a value of the model, which is written in its place";

struct SPastCapNote {
    std::string word;
    long long line;
    const char* reason;
};

std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// The example (CR LF lines) with every whole number of its format version, alpha tests,
// material table, vertex layouts, counts and indices written with a zero fraction of its own
// length (each a word of its own), the last group's closing number and every mesh's closing
// name changed: the notes the readers make, in order, go to notes.
std::string FloodWithLeftOutWords(const std::string& model, std::vector<SPastCapNote>& notes) {
    std::vector<std::string> lines = SplitText(model, "\r\n");
    size_t lastGroupEnd = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("END_OF_GROUP ", 0) == 0) lastGroupEnd = i;
    int zeros = 0;
    bool afterCount = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t indent = lines[i].find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        std::vector<std::string> words = SplitText(lines[i].substr(indent), " ");
        const std::string key = words[0];
        std::vector<size_t> numbers;
        if (afterCount) {
            for (size_t k = 0; k < words.size(); ++k) numbers.push_back(k);
        } else if (key == "EXPORT_VERSION" || key == "ALPHATEST" || key == "FIXED_VERTEX_ATTRIBS" || key == "VERTS" ||
                   key == "PRIMITIVE_GEOMETRY_GROUPS") {
            for (size_t k = 1; k < words.size(); ++k) numbers.push_back(k);
        } else if (key == "MESH" && words.size() == 4 && words[2] == "USES") {
            numbers = {1, 3};
        }
        for (size_t k : numbers) {
            words[k] += "." + std::string(size_t(zeros++), '0');
            notes.push_back({words[k], (long long)i + 1, kZeroFractionReason});
        }
        if (i == lastGroupEnd) {
            words[1] = "9";
            notes.push_back({"END_OF_GROUP", (long long)i + 1, kRestatedReason});
        }
        if (key == "END_OF_MESH") {
            words[1] = "\"renamed\"";
            notes.push_back({"END_OF_MESH", (long long)i + 1, kRestatedReason});
        }
        afterCount = key == "COUNT";
        std::string line = lines[i].substr(0, indent);
        for (size_t k = 0; k < words.size(); ++k) line += (k ? " " : "") + words[k];
        lines[i] = line;
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
    return out;
}

// The warnings of notes for input in: one per reason and word for the first kNamedPlaces of
// them, counting their places; past them one per reason, at its first place past them,
// counting the others.
std::vector<std::string> PastCapWarnings(const std::vector<SPastCapNote>& notes, const std::string& in) {
    struct SCountedNote {
        SPastCapNote first;
        int more;
    };
    std::vector<SCountedNote> named, rest;
    std::map<std::pair<std::string, std::string>, size_t> namedAt;
    std::map<std::string, size_t> restAt;
    for (const SPastCapNote& note : notes) {
        const auto key = std::make_pair(std::string(note.reason), note.word);
        if (auto found = namedAt.find(key); found != namedAt.end()) {
            ++named[found->second].more;
        } else if (named.size() < kNamedPlaces) {
            namedAt[key] = named.size();
            named.push_back({note, 0});
        } else if (auto kind = restAt.find(note.reason); kind != restAt.end()) {
            ++rest[kind->second].more;
        } else {
            restAt[note.reason] = rest.size();
            rest.push_back({note, 0});
        }
    }
    std::vector<std::string> warnings;
    const auto place = [&](const SPastCapNote& note) {
        return "<WARNING> \"" + in + "\": line " + std::to_string(note.line) + ", \"" + note.word + "\", ";
    };
    for (const SCountedNote& c : named)
        warnings.push_back(place(c.first) + "is left out: " + c.first.reason +
                           (c.more ? " (" + std::to_string(c.more + 1) + " places in all)" : "") + "\n");
    for (const SCountedNote& c : rest)
        warnings.push_back(place(c.first) +
                           (c.more ? "and " + std::to_string(c.more) + " more places of its kind are left out: "
                                   : "is left out: ") +
                           c.first.reason + "\n");
    return warnings;
}

class LeftOutPastTheCapTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        CopyBothExamples();
    }

    void ExpectEveryKindNamed(const char* program, const char* example) {
        std::vector<SPastCapNote> notes;
        WriteTestFile("in.txt", FloodWithLeftOutWords(ReadTestFile(example), notes));
        const std::vector<std::string> warnings = PastCapWarnings(notes, "in.txt");
        ASSERT_GT(notes.size(), kNamedPlaces + 2);
        ASSERT_GT(warnings.size(), kNamedPlaces + 1);  // both kinds past the cap
        const SProgramResult r = test_support::RunProgram(program, {"tt", "in.txt", "out.txt"}, root_.string());
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << program;
        ASSERT_EQ(0, r.exitCode) << r.out;
        for (const std::string& warning : warnings) EXPECT_TRUE(Contains(r.out, warning)) << warning << r.out;
        size_t printed = 0;
        for (size_t at = 0; (at = r.out.find("<WARNING> \"in.txt\"", at)) != std::string::npos; ++at) ++printed;
        EXPECT_EQ(warnings.size(), printed) << r.out;
    }
};

TEST_F(LeftOutPastTheCapTest, CurrentConverterNamesEveryKind) { ExpectEveryKindNamed(MORVANE_PROGRAM, "ship.txt"); }

TEST_F(LeftOutPastTheCapTest, OlderConverterNamesEveryKind) {
    ExpectEveryKindNamed(MORVANE_LEGACY_PROGRAM, "boat.txt");
}

}  // namespace
