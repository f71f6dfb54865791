// End-to-end tests of both converters on textures that the engine shares between materials:
// a texture equal to one an earlier material holds but for a zero's sign in a float (or, for a
// sampler given with its descriptor, the spelling of its file name) is written as that one,
// with 0 and one warning at the line of what goes, and the output is the output of the model
// written so; a script whose frames are scripts converts with its output unchanged. Each
// converter runs once, over a batch of all cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "support/ModelTexts.h"

namespace {

using converter_test::LineOf;
using converter_test::WithCrLf;
using test_support::SProgramResult;

struct SSharedCase {
    std::string name;     // of the files
    std::string with;     // the model holding what goes
    std::string without;  // the model written so
    std::string word;     // the warning names it, at the line where needle first stands in with
    std::string needle;
};

class SharedTextureConversionTest : public converter_test::ConverterTest {
protected:
    // A model of count materials whose one texture names script, each of its own colour.
    static std::string ManyMaterials(const std::string& script, int count) {
        return test_support::MaterialsNamingOneTextureText(script, count);
    }

    // The errors, warnings and reports' first lines of a batch line's log.
    static std::vector<std::string> ErrorsOf(const std::string& report) {
        std::vector<std::string> printed;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("<LOAD_ERROR>", 0) == 0 || line.rfind("<ERROR>", 0) == 0 ||
                line.rfind("<RLS_ASSERT> file:", 0) == 0 || line.rfind("<WARNING>", 0) == 0)
                printed.push_back(line);
        }
        return printed;
    }

    // text with its first place of from (in the writer's line ends) replaced by to.
    static std::string Replaced(std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(WithCrLf(from));
        EXPECT_NE(std::string::npos, at) << from;
        if (at != std::string::npos) text.replace(at, WithCrLf(from).size(), WithCrLf(to));
        return text;
    }

    // The example model (written as the converter writes it) with the first material's texture
    // given a colour and the second material's first texture made the first's with that
    // colour, whose green is sign, and a script of scripts in place of the first texture.
    std::vector<SSharedCase> Cases(bool legacy) {
        const std::string model = ReadTestFile(legacy ? "boat.txt" : "ship.txt");
        const std::string first = legacy ? "boat.tga" : "hull.tga";
        const std::string second = legacy ? "deck.tga" : "glass.tga";
        const auto shared = [&](const char* sign) {
            std::string text = Replaced(model, "      FILE_NAME \"" + first + "\"\n",
                                        "      FILE_NAME \"" + first + "\"\n      TEX_ENV_COLOR 1 0 0 1\n");
            return Replaced(text, "      FILE_NAME \"" + second + "\"\n",
                            "      FILE_NAME \"" + first + "\"\n      TEX_ENV_COLOR 1 " + sign + "0 0 1\n");
        };
        // Its frames are the script b.anim, whose frames are the image.
        std::string frames;
        for (int i = 0; i < 64; ++i) frames += "  FRAME TEXTURE FILE_NAME \"b.anim\" END_OF_TEXTURE\n";
        WriteTestFile("a.anim", "TEX_ANIMATION \"a\"\nBIND_TO_REAL_TIME\nTEX_ANIMATION_DATA\n" + frames +
                                    "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
        std::string images;
        for (int i = 0; i < 64; ++i) images += "  T_FRAME 40 TEXTURE FILE_NAME \"" + first + "\" END_OF_TEXTURE\n";
        WriteTestFile("b.anim", "TEX_ANIMATION \"b\"\nLOOP 1\nTEX_ANIMATION_DATA\n" + images +
                                    "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
        // Without them, the texture names a file the engine does not find, and is written the
        // same.
        const std::string scripts = Replaced(model, "      FILE_NAME \"" + first + "\"\n", "      FILE_NAME \"a.anim\"\n");
        std::vector<SSharedCase> cases = {
            {"sign", shared("-"), shared(""), "TEX_ENV_COLOR", "TEX_ENV_COLOR 1 -0"},
            {"scripts", scripts, Replaced(model, "      FILE_NAME \"" + first + "\"\n", "      FILE_NAME \"none.anim\"\n"),
             "", ""},
        };
        if (legacy) {
            // The hull's sampler given with a descriptor equal to its texture, but for the case
            // of the file name, is written as that texture.
            cases.push_back({"sampler",
                             Replaced(model, "        DATA 0\n",
                                      "        DATA -1\n          FILE_NAME \"BOAT.TGA\"\n        END_OF_TEXTURE\n"),
                             model, "diffuseTex", "NAME \"diffuseTex\""});
        }
        return cases;
    }

    // Runs program once over a batch converting every case to text and binary, and the model
    // as written alike; each output is the output of the model as written.
    void ExpectEach(const char* program, const std::vector<SSharedCase>& cases) {
        converter_test::ConversionBatch batch;
        for (const SSharedCase& c : cases) {
            WriteTestFile(c.name + ".txt", c.with);
            WriteTestFile(c.name + "-written.txt", c.without);
            std::vector<std::string> warnings;
            if (!c.word.empty())
                warnings.push_back("\"" + c.name + ".txt\": line " + std::to_string(LineOf(c.with, c.needle)) + ", \"" +
                                   c.word + "\", is left out: the engine replaces this value with its own");
            batch.Add("tt", c.name + ".txt", c.name + "-out.txt", c.name + ", tt", warnings);
            batch.Add("tb", c.name + ".txt", c.name + "-out.bin", c.name + ", tb", warnings);
            batch.Add("bt", c.name + "-out.bin", c.name + "-back.txt", c.name + ", what tb wrote, bt");
            // The model without what goes: a texture the engine cannot load warns where it stands.
            std::vector<std::string> plainWarnings;
            if (c.word.empty())
                plainWarnings.push_back("\"" + c.name + "-written.txt\": line " +
                                        std::to_string(LineOf(c.without, "none.anim")) + ", \"none.anim\"");
            batch.Add("tt", c.name + "-written.txt", c.name + "-plain.txt", c.name + ", without, tt", plainWarnings);
            batch.Add("tb", c.name + "-written.txt", c.name + "-plain.bin", c.name + ", without, tb", plainWarnings);
        }
        const SProgramResult r = batch.Run(program, root_.string());
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << program;
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (const SSharedCase& c : cases) {
            // The script's name where the file not found stood.
            const auto named = [&](std::string text) {
                const size_t at = text.find("none.anim");
                if (c.word.empty() && at != std::string::npos) text.replace(at, 9, "a.anim");
                return text;
            };
            const std::string plain = named(ReadTestFile(c.name + "-plain.txt"));
            EXPECT_EQ(plain, ReadTestFile(c.name + "-out.txt")) << program << " " << c.name;
            EXPECT_EQ(plain, ReadTestFile(c.name + "-back.txt")) << program << " " << c.name;
            if (!c.word.empty()) {
                EXPECT_EQ(ReadTestFile(c.name + "-plain.bin"), ReadTestFile(c.name + "-out.bin")) << program << " " << c.name;
            }
        }
        ExpectCleanShutdown(r);
    }
};

TEST_F(SharedTextureConversionTest, WhatASharedTextureWritesOtherwiseIsAWarningInBothConverters) {
    CopyBothExamples();
    ExpectEach(MORVANE_PROGRAM, Cases(false));
    ExpectEach(MORVANE_LEGACY_PROGRAM, Cases(true));
}

// A model whose materials all name one frame script: each line of a batch reads the script as
// it is when the line runs, once however many materials name it, and the texture is written
// as the model gives it whether the script was read or could not be. Here the line between
// two conversions of the model writes another model over the script.
TEST_F(SharedTextureConversionTest, EachLineOfABatchReadsTheScriptAsItIsThenInBothConverters) {
    CopyBothExamples();
    WriteTestFile("f.tga", converter_test::TinyTga());
    constexpr int kMaterials = 16;
    const std::string model = ManyMaterials("s.anim", kMaterials);
    WriteTestFile("many.txt", model);
    std::string frames;
    for (int i = 0; i < 8; ++i) frames += "  T_FRAME 100 TEXTURE FILE_NAME \"f.tga\" END_OF_TEXTURE\n";
    const std::string script = "TEX_ANIMATION \"s\"\nLOOP 1\nBIND_TO_REAL_TIME\nTEX_ANIMATION_DATA\n" + frames +
                               "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n";
    for (const bool legacy : {false, true}) {
        const char* program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        WriteTestFile("s.anim", script);
        converter_test::ConversionBatch batch;
        batch.Add("tt", "many.txt", "read.txt", "the script read");
        batch.Add("tt", legacy ? "boat.txt" : "ship.txt", "s.anim", "a model written over the script");
        batch.Add("tt", "many.txt", "kept.txt", "the script read again",
                  {"\"many.txt\": line " + std::to_string(LineOf(model, "s.anim")) +
                   ", \"s.anim\", is a texture that can't be loaded: its descriptor is kept as read (" +
                   std::to_string(kMaterials) + " places in all)"});
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        EXPECT_FALSE(converter_test::Contains(batch.Report(r, 0), "Parse error")) << program;
        EXPECT_TRUE(converter_test::Contains(batch.Report(r, 2), "Parse error in \"s.anim\"")) << program;
        EXPECT_EQ(ReadTestFile("kept.txt"), ReadTestFile("read.txt")) << program;
        ExpectCleanShutdown(r);
    }
}

// A model whose materials all name one frame script that fails after its frames (with a
// release report on the way): the script is read once, yet the log of each material holds
// every error and report a read of its own prints, in order, and the output holds each
// material's texture as its descriptor, as for a script that is not there at all.
TEST_F(SharedTextureConversionTest, EveryMaterialNamingAFailingScriptLogsItsErrorsInBothConverters) {
    CopyBothExamples();
    WriteTestFile("f.tga", converter_test::TinyTga());
    constexpr int kMaterials = 8;
    const auto model = [](const std::string& script) { return ManyMaterials(script, kMaterials); };
    const std::string failing = model("bad.anim");
    WriteTestFile("failing.txt", failing);
    WriteTestFile("absent.txt", model("gone.anim"));
    std::string frames;
    for (int i = 0; i < 8; ++i) frames += "  T_FRAME 100 TEXTURE FILE_NAME \"f.tga\" END_OF_TEXTURE\n";
    WriteTestFile("bad.anim", "TEX_ANIMATION \"s\"\nLOOP 1\nTEX_ANIMATION_DATA\n" + frames +
                                  "  FRAME NOT_TEXTURE FILE_NAME \"f.tga\" END_OF_TEXTURE\n  BAD\n"
                                  "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
    const auto kept = [&](const std::string& text, const char* script) {
        return "\"" + std::string(text) + "\": line " + std::to_string(LineOf(failing, "bad.anim")) + ", \"" + script +
               "\", is a texture that can't be loaded: its descriptor is kept as read (" + std::to_string(kMaterials) +
               " places in all)";
    };
    // Each read's errors and reports: a report names its site, then (the first from a site
    // only) the lines of its call stack.
    const std::vector<std::string> read = {
        "<RLS_ASSERT> file:libkestle/core/texanim/TexAnimScript.cpp line:",
        "<LOAD_ERROR> Incorrect key in TEX_ANIMATION_DATA, tmp: BAD",
        "<LOAD_ERROR> Parse error in \"bad.anim\"",
    };
    // Scripts that fail after frames whose own loads print: videos whose stream is not there
    // (each start of a script of them reports it), images that cannot be loaded, images of no
    // kind, scripts of such videos. Each material's log holds what the first one's holds.
    WriteTestFile("v.video", "VIDEO_ANIMATION \"v\" OGG_FILE \"none.ogv\" END_OF_VIDEO_ANIMATION\n");
    WriteTestFile("vsub.anim", "TEX_ANIMATION \"v\" TEX_ANIMATION_DATA FRAME TEXTURE FILE_NAME \"v.video\" "
                               "END_OF_TEXTURE END_OF_TEX_ANIMATION_DATA END_OF_TEX_ANIMATION\n");
    const struct {
        const char* script;
        const char* frame;
        const char* key;  // a line the first material's log holds
    } kinds[] = {
        {"videos.anim", "v.video", "<LOAD_ERROR> Parse error in \"videos.anim\""},
        {"images.anim", "gone.tga", "<LOAD_ERROR> Can't load file: \"gone.tga\""},
        {"kinds.anim", "x.bmp", "<RLS_ASSERT> file:libkestle/core/texanim/TexAnimManager.cpp line:"},
        {"scripts.anim", "vsub.anim", "<RLS_ASSERT> file:libkestle/core/texanim/TexAnimVideoOgg.cpp line:"},
    };
    for (const auto& kind : kinds) {
        std::string kindFrames;
        for (int i = 0; i < 3; ++i) kindFrames += std::string("  FRAME TEXTURE FILE_NAME \"") + kind.frame + "\" END_OF_TEXTURE\n";
        WriteTestFile(kind.script, "TEX_ANIMATION \"s\"\nTEX_ANIMATION_DATA\n" + kindFrames +
                                       "  BAD\nEND_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
        WriteTestFile(std::string(kind.script) + ".txt", model(kind.script));
    }
    const auto errorsOf = ErrorsOf;
    for (const bool legacy : {false, true}) {
        const char* program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        converter_test::ConversionBatch batch;
        batch.Add("tt", "absent.txt", "absent.out", "a script that is not there", {kept("absent.txt", "gone.anim")});
        batch.Add("tt", "failing.txt", "failing.out", "a script that fails", {kept("failing.txt", "bad.anim")});
        for (const auto& kind : kinds) {
            const std::string name = std::string(kind.script) + ".txt";
            batch.Add("tt", name, name + ".out", kind.script,
                      {"\"" + name + "\": line " + std::to_string(LineOf(failing, "bad.anim")) + ", \"" + kind.script +
                       "\", is a texture that can't be loaded: its descriptor is kept as read (" +
                       std::to_string(kMaterials) + " places in all)"});
        }
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
            const std::vector<std::string> lines = errorsOf(batch.Report(r, 2 + k));
            // Each material's lines, then the converter's warning of the kept descriptors.
            ASSERT_EQ(1u, lines.size() % kMaterials) << program << " " << kinds[k].script << "\n" << batch.Report(r, 2 + k);
            const size_t each = lines.size() / kMaterials;
            ASSERT_LT(0u, each) << program << " " << kinds[k].script;
            EXPECT_TRUE(std::any_of(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(each),
                                    [&](const std::string& line) { return line.rfind(kinds[k].key, 0) == 0; }))
                << program << " " << kinds[k].script << "\n" << batch.Report(r, 2 + k);
            for (size_t i = each; i + 1 < lines.size(); ++i)
                EXPECT_EQ(lines[i % each], lines[i]) << program << " " << kinds[k].script << " " << i;
        }
        const std::vector<std::string> printed = errorsOf(batch.Report(r, 1));
        ASSERT_EQ(read.size() * kMaterials + 1, printed.size()) << program << "\n" << batch.Report(r, 1);
        for (size_t i = 0; i < read.size() * kMaterials; ++i) {
            EXPECT_EQ(0u, printed[i].rfind(read[i % read.size()], 0)) << program << " " << i << ": " << printed[i];
            EXPECT_EQ(printed[i % read.size()], printed[i]) << program << " " << i;
        }
        EXPECT_NE(std::string::npos, printed.back().find(kept("failing.txt", "bad.anim"))) << program;
        std::string absent = ReadTestFile("absent.out");
        for (size_t at = absent.find("gone.anim"); at != std::string::npos; at = absent.find("gone.anim", at))
            absent.replace(at, 9, "bad.anim");
        EXPECT_EQ(absent, ReadTestFile("failing.out")) << program;
    }
}

TEST_F(SharedTextureConversionTest, EveryMaterialNamingAScriptThatWarnsLogsItsWarningsInBothConverters) {
    CopyBothExamples();
    WriteTestFile("f.tga", converter_test::TinyTga());
    constexpr int kMaterials = 8;
    // Each frame's descriptor warns as it is read: its filter needs the mipmaps it turns off.
    const std::string warns = " MIPMAP_OFF MIN_FILTER LINEAR_MIPMAP_LINEAR END_OF_TEXTURE\n";
    const std::string raw =
        " RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 COMPONENTS 4 PACKED FALSE COMPRESSED FALSE BLOCK_SIZE 0"
        " TEX_INTERNAL_FORMAT 32856 WIDTH 2 HEIGHT 2 ALGN_BYTE_WIDTH 8 TEX_FORMAT 32993 TEX_TYPE 5121"
        " MIPMAPPED FALSE MAX_LEVEL 0 IMG_DATA 16\nff000080ff00ff80ffff00800000ff80\nIMG_DATA_END RAW_IMAGE_END";
    const auto script = [&](const std::string& name, const std::string& frame, const std::string& tail) {
        std::string frames;
        for (int i = 0; i < 3; ++i) frames += "  T_FRAME 100 TEXTURE FILE_NAME \"" + frame + "\"" + tail;
        WriteTestFile(name, "TEX_ANIMATION \"s\"\nBIND_TO_REAL_TIME\nLOOP 1\nTEX_ANIMATION_DATA\n" + frames +
                                "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
    };
    WriteTestFile("v.video", "VIDEO_ANIMATION \"v\" OGG_FILE \"none.ogv\" END_OF_VIDEO_ANIMATION\n");
    script("images.anim", "f.tga", warns);
    script("videos.anim", "v.video", warns);
    script("raw.anim", "f.tga", raw + warns);
    script("scripts.anim", "images.anim", " END_OF_TEXTURE\n");
    script("deep.anim", "scripts.anim", warns);
    const char* const scripts[] = {"images.anim", "videos.anim", "raw.anim", "scripts.anim", "deep.anim"};
    for (const char* name : scripts) WriteTestFile(std::string(name) + ".txt", ManyMaterials(name, kMaterials));
    for (const bool legacy : {false, true}) {
        const char* program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        converter_test::ConversionBatch batch;
        for (const char* name : scripts) batch.Add("tt", std::string(name) + ".txt", std::string(name) + ".out", name);
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        for (size_t k = 0; k < sizeof scripts / sizeof scripts[0]; ++k) {
            // From the model's load on, each material's lines are the first one's, which hold
            // the frames' warnings.
            const std::string report = batch.Report(r, k);
            const std::vector<std::string> lines = ErrorsOf(report.substr(std::min(report.find("loading file"), report.size())));
            EXPECT_EQ(0u, lines.size() % kMaterials) << program << " " << scripts[k] << "\n" << batch.Report(r, k);
            if (lines.size() % kMaterials != 0) continue;
            const size_t each = lines.size() / kMaterials;
            EXPECT_LE(3u, static_cast<size_t>(std::count(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(each),
                                                         "<WARNING> mipmaps off, but filtering requres them!")))
                << program << " " << scripts[k] << "\n" << batch.Report(r, k);
            for (size_t i = each; i < lines.size(); ++i)
                EXPECT_EQ(lines[i % each], lines[i]) << program << " " << scripts[k] << " " << i;
        }
    }
}

}  // namespace
