// End-to-end tests of both converters on textures that the engine shares between materials:
// a texture equal to one an earlier material holds but for a zero's sign in a float (or, for a
// sampler given with its descriptor, the spelling of its file name) is written as that one,
// with 0 and one warning at the line of what goes, and the output is the output of the model
// written so; a script whose frames are scripts converts with its output unchanged. Each
// converter runs once, over a batch of all cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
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
// release report on the way): the script is read once, and what its read prints (its frames'
// errors and reports, its parse error) is printed once, where it is read, however many
// materials name it; the output holds each material's texture as its descriptor, as for a
// script that is not there at all.
TEST_F(SharedTextureConversionTest, AFailingScriptNamedByEveryMaterialLogsItsErrorsOnceInBothConverters) {
    CopyBothExamples();
    WriteTestFile("f.tga", converter_test::TinyTga());
    constexpr int kMaterials = 8;
    const auto model = [](const std::string& script, int count) { return ManyMaterials(script, count); };
    const std::string failing = model("bad.anim", kMaterials);
    WriteTestFile("failing.txt", failing);
    WriteTestFile("absent.txt", model("gone.anim", kMaterials));
    std::string frames;
    for (int i = 0; i < 8; ++i) frames += "  T_FRAME 100 TEXTURE FILE_NAME \"f.tga\" END_OF_TEXTURE\n";
    WriteTestFile("bad.anim", "TEX_ANIMATION \"s\"\nLOOP 1\nTEX_ANIMATION_DATA\n" + frames +
                                  "  FRAME NOT_TEXTURE FILE_NAME \"f.tga\" END_OF_TEXTURE\n  BAD\n"
                                  "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
    const auto kept = [&](const std::string& text, const char* script, int count) {
        return "\"" + std::string(text) + "\": line " + std::to_string(LineOf(failing, "bad.anim")) + ", \"" + script +
               "\", is a texture that can't be loaded: its descriptor is kept as read" +
               (count > 1 ? " (" + std::to_string(count) + " places in all)" : "");
    };
    // The read's errors and reports: a report names its site, then the lines of its call stack.
    const std::vector<std::string> read = {
        "<RLS_ASSERT> file:libkestle/core/texanim/TexAnimScript.cpp line:",
        "<LOAD_ERROR> Incorrect key in TEX_ANIMATION_DATA, tmp: BAD",
        "<LOAD_ERROR> Parse error in \"bad.anim\"",
    };
    // Scripts that fail after frames whose own loads print: videos whose stream is not there
    // (the start of a script of them reports it), images that cannot be loaded, images of no
    // kind, scripts of such videos. The log of the model of many materials is the log of the
    // model of one.
    WriteTestFile("v.video", "VIDEO_ANIMATION \"v\" OGG_FILE \"none.ogv\" END_OF_VIDEO_ANIMATION\n");
    WriteTestFile("vsub.anim", "TEX_ANIMATION \"v\" TEX_ANIMATION_DATA FRAME TEXTURE FILE_NAME \"v.video\" "
                               "END_OF_TEXTURE END_OF_TEX_ANIMATION_DATA END_OF_TEX_ANIMATION\n");
    const struct {
        const char* script;
        const char* frame;
        const char* key;  // a line the log holds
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
        WriteTestFile(std::string(kind.script) + ".txt", model(kind.script, kMaterials));
        WriteTestFile(std::string(kind.script) + "-one.txt", model(kind.script, 1));
    }
    for (const bool legacy : {false, true}) {
        const char* program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        converter_test::ConversionBatch batch;
        batch.Add("tt", "absent.txt", "absent.out", "a script that is not there", {kept("absent.txt", "gone.anim", kMaterials)});
        batch.Add("tt", "failing.txt", "failing.out", "a script that fails", {kept("failing.txt", "bad.anim", kMaterials)});
        // Each kind read by a model of one material, then by a model of many (its frames made
        // afresh for each model: the reports' call stacks are printed by the first).
        for (const auto& kind : kinds) {
            for (const char* suffix : {"-one", ""}) {
                const std::string name = kind.script + std::string(suffix) + ".txt";
                batch.Add("tt", name, name + ".out", name,
                          {kept(name, kind.script, suffix[0] == 0 ? kMaterials : 1)});
            }
        }
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
            std::vector<std::string> one = ErrorsOf(batch.Report(r, 2 + 2 * k));
            std::vector<std::string> many = ErrorsOf(batch.Report(r, 3 + 2 * k));
            ASSERT_FALSE(one.empty() || many.empty()) << program << " " << kinds[k].script;
            // But for the converter's warning of the kept descriptors, which counts them.
            one.pop_back();
            many.pop_back();
            EXPECT_TRUE(std::any_of(many.begin(), many.end(),
                                    [&](const std::string& line) { return line.rfind(kinds[k].key, 0) == 0; }))
                << program << " " << kinds[k].script << "\n" << batch.Report(r, 3 + 2 * k);
            EXPECT_EQ(one, many) << program << " " << kinds[k].script << "\n" << batch.Report(r, 3 + 2 * k);
        }
        const std::vector<std::string> printed = ErrorsOf(batch.Report(r, 1));
        ASSERT_EQ(read.size() + 1, printed.size()) << program << "\n" << batch.Report(r, 1);
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(0u, printed[i].rfind(read[i], 0)) << program << " " << i << ": " << printed[i];
        EXPECT_NE(std::string::npos, printed.back().find(kept("failing.txt", "bad.anim", kMaterials))) << program;
        std::string absent = ReadTestFile("absent.out");
        for (size_t at = absent.find("gone.anim"); at != std::string::npos; at = absent.find("gone.anim", at))
            absent.replace(at, 9, "bad.anim");
        EXPECT_EQ(absent, ReadTestFile("failing.out")) << program;
    }
}

// A model whose materials all name one frame script whose frames warn as they are read: the
// warnings are printed once, where the script is read, whatever its frames are (images,
// videos, embedded images, scripts, scripts of scripts).
TEST_F(SharedTextureConversionTest, AScriptThatWarnsNamedByEveryMaterialLogsItsWarningsOnceInBothConverters) {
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
    // Each script, and the warnings its read prints: three a file that warns.
    const struct {
        const char* name;
        long warnings;
    } scripts[] = {{"images.anim", 3}, {"videos.anim", 3}, {"raw.anim", 3}, {"scripts.anim", 3}, {"deep.anim", 6}};
    for (const auto& s : scripts) WriteTestFile(std::string(s.name) + ".txt", ManyMaterials(s.name, kMaterials));
    for (const bool legacy : {false, true}) {
        const char* program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        converter_test::ConversionBatch batch;
        for (const auto& s : scripts) batch.Add("tt", std::string(s.name) + ".txt", std::string(s.name) + ".out", s.name);
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        for (size_t k = 0; k < sizeof scripts / sizeof scripts[0]; ++k) {
            const std::vector<std::string> lines = ErrorsOf(batch.Report(r, k));
            EXPECT_EQ(scripts[k].warnings,
                      std::count(lines.begin(), lines.end(), "<WARNING> mipmaps off, but filtering requres them!"))
                << program << " " << scripts[k].name << "\n" << batch.Report(r, k);
        }
    }
}

// Two failing scripts alike, named in turn by the materials of a model: each read prints its own
// errors once, and the errors of the frame its read made first (an image that cannot be loaded,
// which the other read finds kept) are printed once, by the read that made it, whichever that
// is. One script named in several spellings is one file, read once.
TEST_F(SharedTextureConversionTest, EachLineAFailingReadPrintsIsPrintedOnceWhicheverReadMadeTheFrameInBothConverters) {
    CopyBothExamples();
    WriteTestFile("f.tga", converter_test::TinyTga());
    const std::string failing = "TEX_ANIMATION \"s\"\nTEX_ANIMATION_DATA\n"
                                "  FRAME TEXTURE FILE_NAME \"f.tga\" END_OF_TEXTURE\n"
                                "  FRAME TEXTURE FILE_NAME \"gone.tga\" END_OF_TEXTURE\n"
                                "  BAD\nEND_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n";
    WriteTestFile("A.anim", failing);
    WriteTestFile("B.anim", failing);
    const struct {
        const char* model;
        std::vector<std::string> names;  // of the materials' textures, in turn
        std::vector<std::string> reads;  // the names read, each once
    } cases[] = {
        {"two.txt", {"A.anim", "B.anim", "A.anim", "B.anim", "B.anim", "A.anim"}, {"A.anim", "B.anim"}},
        {"spellings.txt", {"A.anim", "a.anim", "A.anim", "a.ANIM", "a.anim"}, {"A.anim"}},
    };
    const auto count = converter_test::CountOf;
    for (const auto& c : cases) WriteTestFile(c.model, test_support::MaterialsNamingTexturesText(c.names));
    for (const bool legacy : {false, true}) {
        const char* program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        converter_test::ConversionBatch batch;
        for (const auto& c : cases) batch.Add("tt", c.model, std::string(c.model) + ".out", c.model);
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
            const std::string report = batch.Report(r, k);
            EXPECT_EQ(1u, count(report, "<LOAD_ERROR> Can't load file: \"gone.tga\"")) << program << "\n" << report;
            EXPECT_EQ(1u, count(report, "<RLS_ASSERT> file:libkestle/core/textures/TextureManager.cpp line:"))
                << program << "\n" << report;
            EXPECT_EQ(cases[k].reads.size(), count(report, "<LOAD_ERROR> Incorrect key in TEX_ANIMATION_DATA, tmp: BAD"))
                << program << "\n" << report;
            for (const std::string& name : cases[k].reads)
                EXPECT_EQ(1u, count(report, "<LOAD_ERROR> Parse error in \"" + name + "\"\n"))
                    << program << " " << name << "\n" << report;
            EXPECT_EQ(cases[k].reads.size(), count(report, "<LOAD_ERROR> Parse error in \"")) << program << "\n" << report;
        }
    }
}

// A model whose materials name one script (or one video description, or one image) each under
// a spelling of its own (another letter case, "./", "sub/..", a hard or a symbolic link): the
// file is read once for the model, so what its read prints is printed once (an image's load
// too), however many spellings name it,
// and each material's texture is written under its name as written: the output is the output
// of the model whose materials all name it alike, but for the names.
TEST_F(SharedTextureConversionTest, AFileNamedUnderManySpellingsIsReadOnceInBothConverters) {
    CopyBothExamples();
    WriteTestFile("f.tga", converter_test::TinyTga());
    constexpr int kMaterials = 96;
    std::filesystem::create_directories(root_ / "sub");
    // Three frames that each warn as they are read; a description that fails.
    std::string frames;
    for (int i = 0; i < 3; ++i)
        frames += "  T_FRAME 100 TEXTURE FILE_NAME \"f.tga\" MIPMAP_OFF MIN_FILTER LINEAR_MIPMAP_LINEAR END_OF_TEXTURE\n";
    WriteTestFile("warnsall.anim", "TEX_ANIMATION \"s\"\nBIND_TO_REAL_TIME\nLOOP 1\nTEX_ANIMATION_DATA\n" + frames +
                                       "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
    WriteTestFile("badvideo.video", "VIDEO_ANIMATION \"v\" OGG_FILE \"none.ogv\" NOT_A_WORD END_OF_VIDEO_ANIMATION\n");
    WriteTestFile("hull.tga", converter_test::TinyTga());
    const struct {
        const char* base;  // of the file, without its extension
        const char* extension;
        const char* line;  // the start of what its read prints, under any name, once
        long times;
    } cases[] = {
        {"warnsall", ".anim", "<WARNING> mipmaps off, but filtering requres them!", 3},
        {"badvideo", ".video", "<LOAD_ERROR> Parse error in \"", 1},
        {"hull", ".tga", "<LOAD_OK> Adding texture: ", 1},
    };
    for (const auto& c : cases) {
        const std::string file = std::string(c.base) + c.extension;
        std::filesystem::create_hard_link(root_ / file, root_ / (std::string(c.base) + "hard" + c.extension));
        std::filesystem::create_symlink(file, root_ / (std::string(c.base) + "soft" + c.extension));
        // Spelling k: the letters of the name upper case where the bits of k say, after "./" or
        // "sub/../" for some; and the two links.
        std::vector<std::string> names;
        for (int k = 0; names.size() < size_t(kMaterials) - 2; ++k) {
            std::string name = file;
            for (size_t j = 0; j < 8 && j < std::strlen(c.base); ++j)
                if ((k >> j & 1) != 0) name[j] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[j])));
            names.push_back(k % 3 == 1 ? "./" + name : k % 3 == 2 ? "sub/../" + name : name);
        }
        names.push_back(std::string(c.base) + "hard" + c.extension);
        names.push_back(std::string(c.base) + "soft" + c.extension);
        WriteTestFile(std::string(c.base) + "-spelled.txt", test_support::MaterialsNamingTexturesText(names));
        WriteTestFile(std::string(c.base) + "-alike.txt", ManyMaterials(file, kMaterials));
    }
    for (const bool legacy : {false, true}) {
        const char* program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        converter_test::ConversionBatch batch;
        for (const auto& c : cases) {
            for (const char* kind : {"spelled", "alike"}) {
                const std::string model = std::string(c.base) + "-" + kind;
                batch.Add("tt", model + ".txt", model + ".out", model);
            }
        }
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
            const auto& c = cases[k];
            const std::string report = batch.Report(r, 2 * k);
            const std::vector<std::string> lines = ErrorsOf(report);
            std::istringstream printed(report);
            long times = 0;
            for (std::string line; std::getline(printed, line);) times += line.rfind(c.line, 0) == 0 ? 1 : 0;
            EXPECT_EQ(c.times, times) << program << " " << c.base << "\n" << report;
            // Beside what the read prints, the converter names each texture it cannot load, under
            // each name as written.
            const auto readPrints = [](std::vector<std::string> printed) {
                printed.erase(std::remove_if(printed.begin(), printed.end(),
                                             [](const std::string& line) {
                                                 return line.find("can't be loaded: ") != std::string::npos;
                                             }),
                              printed.end());
                return printed;
            };
            EXPECT_EQ(readPrints(ErrorsOf(batch.Report(r, 2 * k + 1))), readPrints(lines)) << program << " " << c.base;
            // The output of the model naming it alike, each material's name as written.
            const std::string spelled = ReadTestFile(std::string(c.base) + "-spelled.out");
            std::string alike = ReadTestFile(std::string(c.base) + "-alike.out");
            std::istringstream names(ReadTestFile(std::string(c.base) + "-spelled.txt"));
            const std::string written = "FILE_NAME \"" + std::string(c.base) + c.extension + "\"";
            size_t at = 0;
            for (std::string line; std::getline(names, line);) {
                const size_t name = line.find("FILE_NAME \"");
                if (name == std::string::npos) continue;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                at = alike.find(written, at);
                ASSERT_NE(std::string::npos, at) << program << " " << c.base;
                alike.replace(at, written.size(), line.substr(name));
                at += line.size() - name;
            }
            EXPECT_EQ(alike, spelled) << program << " " << c.base;
        }
    }
}

// A video description that many materials name, and the frames of a script they name, is read
// once for the model: what its read prints (it cannot be opened, read or sized) is printed once.
TEST_F(SharedTextureConversionTest, AVideoDescriptionNamedByEveryMaterialLogsItsErrorsOnceInBothConverters) {
    CopyBothExamples();
    constexpr int kMaterials = 8;
    WriteTestFile("bad.video", "VIDEO_ANIMATION \"v\" OGG_FILE \"none.ogv\" NOT_A_WORD END_OF_VIDEO_ANIMATION\n");
    WriteTestFile("zero.video", "VIDEO_ANIMATION \"v\" OGG_FILE \"none.ogv\" TEXTURE_OPTIONS WIDTH 0 "
                                "END_OF_TEXTURE_OPTIONS END_OF_VIDEO_ANIMATION\n");
    std::string frames;
    for (int i = 0; i < kMaterials; ++i)
        frames += "  FRAME TEXTURE FILE_NAME \"bad.video\" TEX_ENV_COLOR " + std::to_string(i + 1) + " 0 0 1 END_OF_TEXTURE\n";
    WriteTestFile("s.anim", "TEX_ANIMATION \"s\"\nTEX_ANIMATION_DATA\n" + frames + "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
    const struct {
        const char* name;
        const char* line;  // what its read prints, once
    } cases[] = {
        {"bad.video", "<LOAD_ERROR> Parse error in \"bad.video\""},
        {"gone.video", "<LOAD_ERROR> Can't open \"gone.video\""},
        {"zero.video", "<LOAD_ERROR> invalid video texture size 0x16"},
        {"s.anim", "<LOAD_ERROR> Parse error in \"bad.video\""},
    };
    for (const auto& c : cases) WriteTestFile(std::string(c.name) + ".txt", ManyMaterials(c.name, kMaterials));
    for (const bool legacy : {false, true}) {
        const char* program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        converter_test::ConversionBatch batch;
        for (const auto& c : cases) batch.Add("tt", std::string(c.name) + ".txt", std::string(c.name) + ".out", c.name);
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
            const std::vector<std::string> lines = ErrorsOf(batch.Report(r, k));
            EXPECT_EQ(1, std::count(lines.begin(), lines.end(), cases[k].line))
                << program << " " << cases[k].name << "\n" << batch.Report(r, k);
        }
    }
}

// The log of N materials naming one frame script of F frames that print as they are read
// (images that are not there, of no kind or named by no name, embedded images that are broken,
// descriptors that warn on images, videos, embedded images and scripts, scripts of a video
// whose stream is not there, and scripts failing after such frames) grows with N + F: twice
// the frames add to the log of many materials what they add to the log of one.
TEST_F(SharedTextureConversionTest, ALogOfMaterialsNamingOneScriptGrowsWithMaterialsPlusFramesInBothConverters) {
    CopyBothExamples();
    WriteTestFile("f.tga", converter_test::TinyTga());
    constexpr int kMaterials = 32;
    constexpr int kFrames = 32;
    const std::string warns = " MIPMAP_OFF MIN_FILTER LINEAR_MIPMAP_LINEAR";
    const auto raw = [](const char* data) {
        return std::string(" RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 COMPONENTS 4 PACKED FALSE COMPRESSED FALSE"
                           " BLOCK_SIZE 0 TEX_INTERNAL_FORMAT 32856 WIDTH 2 HEIGHT 2 ALGN_BYTE_WIDTH 8"
                           " TEX_FORMAT 32993 TEX_TYPE 5121 MIPMAPPED FALSE MAX_LEVEL 0 IMG_DATA 16\n") +
               data + "\nIMG_DATA_END RAW_IMAGE_END";
    };
    WriteTestFile("v.video", "VIDEO_ANIMATION \"v\" OGG_FILE \"none.ogv\" END_OF_VIDEO_ANIMATION\n");
    WriteTestFile("vsub.anim", "TEX_ANIMATION \"v\" TEX_ANIMATION_DATA FRAME TEXTURE FILE_NAME \"v.video\" "
                               "END_OF_TEXTURE END_OF_TEX_ANIMATION_DATA END_OF_TEX_ANIMATION\n");
    WriteTestFile("warns.anim", "TEX_ANIMATION \"w\" TEX_ANIMATION_DATA FRAME TEXTURE FILE_NAME \"f.tga\"" + warns +
                                    " END_OF_TEXTURE END_OF_TEX_ANIMATION_DATA END_OF_TEX_ANIMATION\n");
    // Each kind: frame i's texture block, and whether the script fails after its frames.
    const struct {
        const char* kind;
        std::function<std::string(int)> frame;
        bool fails;
    } kinds[] = {
        {"missing", [](int i) { return "FILE_NAME \"gone" + std::to_string(i) + ".tga\""; }, false},
        {"unnamed", [](int i) { return "FILE_NAME \"\" TEX_ENV_COLOR " + std::to_string(i + 1) + " 0 0 1"; }, false},
        {"nokind", [](int i) { return "FILE_NAME \"x" + std::to_string(i) + ".bmp\""; }, false},
        {"brokenraw", [&](int) { return "FILE_NAME \"r.tga\"" + raw("ff00"); }, false},
        {"warnimages", [&](int) { return "FILE_NAME \"f.tga\"" + warns; }, false},
        {"warnvideos", [&](int) { return "FILE_NAME \"v.video\"" + warns; }, false},
        {"warnraw", [&](int) { return "FILE_NAME \"f.tga\"" + raw("ff000080ff00ff80ffff00800000ff80") + warns; }, false},
        {"warnscripts", [&](int) { return "FILE_NAME \"warns.anim\"" + warns; }, false},
        {"videoscripts", [](int) { return std::string("FILE_NAME \"vsub.anim\""); }, false},
        {"failmissing", [](int i) { return "FILE_NAME \"gone" + std::to_string(i) + ".tga\""; }, true},
        {"failvideoscripts", [](int) { return std::string("FILE_NAME \"vsub.anim\""); }, true},
    };
    // The models of a kind, in the batch's order: one material, then many, each naming a script
    // of F frames, then of 2F. A first model of the kind prints the reports' call stacks.
    const struct {
        const char* name;
        int materials;
        int frames;
    } sizes[] = {{"first", 1, kFrames}, {"one", 1, kFrames}, {"one2", 1, 2 * kFrames},
                 {"many", kMaterials, kFrames}, {"many2", kMaterials, 2 * kFrames}};
    constexpr size_t kSizes = sizeof sizes / sizeof sizes[0];
    for (const auto& kind : kinds) {
        for (const auto& size : sizes) {
            const std::string script = std::string(kind.kind) + "-" + size.name + ".anim";
            std::string frames;
            for (int i = 0; i < size.frames; ++i) frames += "  FRAME TEXTURE " + kind.frame(i) + " END_OF_TEXTURE\n";
            WriteTestFile(script, "TEX_ANIMATION \"s\"\nBIND_TO_REAL_TIME\nTEX_ANIMATION_DATA\n" + frames +
                                      (kind.fails ? "  BAD\n" : "") + "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
            WriteTestFile(std::string(kind.kind) + "-" + size.name + ".txt", ManyMaterials(script, size.materials));
        }
    }
    const auto measure = [](const std::string& report) {
        return std::pair<size_t, size_t>(static_cast<size_t>(std::count(report.begin(), report.end(), '\n')),
                                         report.size());
    };
    for (const bool legacy : {false, true}) {
        const char* program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        converter_test::ConversionBatch batch;
        for (const auto& kind : kinds)
            for (const auto& size : sizes) {
                const std::string name = std::string(kind.kind) + "-" + size.name + ".txt";
                batch.Add("tt", name, name + ".out", name);
            }
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
            const auto at = [&](size_t size) { return measure(batch.Report(r, k * kSizes + size)); };
            const auto [oneLines, oneBytes] = at(1);
            const auto [one2Lines, one2Bytes] = at(2);
            const auto [manyLines, manyBytes] = at(3);
            const auto [many2Lines, many2Bytes] = at(4);
            // The frames print once for every material: F more frames add what they add to one
            // material's log (the model's own lines aside: a few more for a longer script name).
            ASSERT_LE(oneLines, one2Lines) << program << " " << kinds[k].kind;
            EXPECT_GT(one2Lines, oneLines + kFrames / 2) << program << " " << kinds[k].kind;
            EXPECT_LE(many2Lines - manyLines, one2Lines - oneLines + 4) << program << " " << kinds[k].kind;
            EXPECT_LE(many2Bytes - manyBytes, one2Bytes - oneBytes + 256) << program << " " << kinds[k].kind;
            // Each further material prints a few lines of its own at most: what it starts (the
            // reports of a video whose stream is not there), none of what the read printed.
            EXPECT_LE(manyLines, oneLines + 64 * (kMaterials - 1)) << program << " " << kinds[k].kind;
        }
    }
}

}  // namespace
