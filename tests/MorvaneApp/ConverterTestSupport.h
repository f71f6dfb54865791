#pragma once
// Test helpers of the converter's end-to-end tests: binary token streams built value by value,
// and a temporary folder holding the shader-effect configuration the converter loads at
// start-up, in which the built program runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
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
        const size_t driver = r.out.find("<INFO> vertex array manager mode");
        if (driver != std::string::npos) r.out.erase(0, r.out.find('\n', driver) + 1);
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

}  // namespace converter_test
