// A model that needs more memory than the converter is given ends its conversion with an error
// naming the input: nothing is written, an output it would replace stays as it was, and a batch
// stops there as at any failing command. Both converters.
//
// The heap is made small through the address sanitizer's allocator, which answers null to any
// single block above a size: one block of the model's is then refused, while the engine's
// start-up and a small model fit. Those blocks are all the reader's: the writers stream what
// was read, and need none the reading did not. Memory that runs out while the output is
// written is made by a library preloaded into the converter, which asks for a block no heap
// gives from within the write of the temporary output (support/ExhaustedWhileWriting.cpp); the
// same library ends the run there in the other ways a run can end. The report of a refused
// block at each allocator is checked with another one, which refuses the one block of a given
// size (support/RefusedBlock.cpp).

#include <gtest/gtest.h>
#include <sched.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "support/EmbeddedImageRows.h"
#include "support/ParameterText.h"

namespace {

using converter_test::Contains;
using converter_test::ConversionBatch;
using converter_test::EnvironmentScope;
using test_support::SProgramResult;

// The largest block the converters' heap gives in these runs.
constexpr const char* kLargestBlockMb = "1";

// The parts of a model of one textured mesh that a test sets; each part holds whole lines,
// ended by CR LF.
struct SOneMeshModel {
    int vertices = 3;  // each of a position and texture coordinates, 20 bytes in memory
    std::string beforeVerts;  // between the mesh's layout and its VERTS
    std::string afterVerts;   // after its vertices
    std::string generic = "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\n";
    std::string groups =
        "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n";
    std::string texture = "      FILE_NAME \"skin.tga\"\r\n";  // the body of the material's texture
    std::string material;  // the rest of the material, after its texture
};

std::string OneMeshModel(const SOneMeshModel& m) {
    std::string text =
        "#!TXT#MODEL#\r\nMODEL \"one\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n"
        "MATERIAL_LIST\r\n  MATERIAL 0 \"skin\"\r\n    REQUIRED_TEXCOORDS 1 0\r\n    TEXTURE 0\r\n" +
        m.texture + "    END_OF_TEXTURE\r\n" + m.material +
        "  END_OF_MATERIAL\r\nEND_OF_MATERIAL_LIST\r\nMATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\n"
        "MESH \"m\"\r\nFIXED_VERTEX_ATTRIBS 7 3 2 0 0 0 0 0\r\n" +
        m.beforeVerts + "VERTS " + std::to_string(m.vertices) + "\r\n";
    for (int i = 0; i < m.vertices; ++i) text += "0 0 0 0 0\r\n";
    return text + m.afterVerts + m.generic + m.groups + "END_OF_MESH \"m\"\r\nEND_OF_MODEL\r\n";
}

// A model whose mesh gives PRIMITIVE_GEOMETRY_GROUPS again and again before its group, each
// time with another value. The reader keeps each value until the mesh ends (the last one is
// written), so 40,000 places (1.3 MB of text) need a block of several megabytes; a handful of
// places converts anywhere.
std::string RepeatedCountModel(int places) {
    SOneMeshModel model;
    std::string repeated;
    for (int i = 0; i < places; ++i) repeated += "PRIMITIVE_GEOMETRY_GROUPS " + std::to_string(places + 1 - i) + "\r\n";
    model.groups = repeated + model.groups;
    return OneMeshModel(model);
}

// A model of one mesh of `vertices` vertices (position and texture coordinates), 11 bytes of
// text each and 20 in memory: 100,000 of them need a block of 2 MB. afterVerts follows them.
std::string ManyVerticesModel(int vertices, const std::string& afterVerts = "") {
    SOneMeshModel model;
    model.vertices = vertices;
    model.afterVerts = afterVerts;
    return OneMeshModel(model);
}

// A model of one skinned mesh of `vertices` vertices of a position alone (12 bytes each in
// memory) with one bone link each (40 bytes): 60,000 of them fit in 720 KB, their bone links
// need a block of 2.4 MB.
std::string ManyBoneLinksModel(int vertices) {
    std::string text =
        "#!TXT#MODEL#\r\nMODEL \"skinned\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n"
        "MATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\nMATERIAL_TABLE\r\nEND_OF_MATERIAL_TABLE\r\n"
        "ANIMATED_MESH \"leg\"\r\nLINKINFO\r\n  LINK_TYPE SKIN\r\n  BONES 1\r\n    BONE \"hip\"\r\n"
        "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n    END_OF_BONE\r\n  END_OF_BONES\r\n"
        "END_OF_LINKINFO\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nWVERTS " +
        std::to_string(vertices) + "\r\n";
    for (int i = 0; i < vertices; ++i) text += "0 0 0 1 1 \"hip\"\r\n";
    return text +
           "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\n"
           "COUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"leg\"\r\nEND_OF_MODEL\r\n";
}

// An uncompressed 32-bit TGA of width x height grey pixels.
std::string GreyTga(int width, int height) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(width & 0xFF);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF);
    bytes[15] = char(height >> 8);
    bytes[16] = 32;
    bytes[17] = 8;
    return bytes + std::string(size_t(width) * size_t(height) * 4, '\x7f');
}

struct SConverter {
    const char* name;
    const char* program;
};
const SConverter kConverters[] = {{"Morvane", MORVANE_PROGRAM}, {"Morvane-legacy", MORVANE_LEGACY_PROGRAM}};

// For its scope, the programs started get a heap that refuses any block above kLargestBlockMb
// (the sanitizer's other options kept), and answer their reports as assertAnswer says (null:
// as the suite's environment says).
class SmallHeapScope {
public:
    explicit SmallHeapScope(const char* assertAnswer = nullptr)
        : heap_("ASAN_OPTIONS", WithSmallHeap(std::getenv("ASAN_OPTIONS"))) {
        if (assertAnswer != nullptr) answer_.emplace("MORVANE_ASSERT", assertAnswer);
    }

private:
    static std::string WithSmallHeap(const char* options) {
        std::string all = options != nullptr ? options : "";
        if (!all.empty()) all += ':';
        return all + "allocator_may_return_null=1:max_allocation_size_mb=" + kLargestBlockMb;
    }
    EnvironmentScope heap_;
    std::optional<EnvironmentScope> answer_;
};

// A folder in which both converters run, with a small model that converts anywhere.
class ConverterRunsOutTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        // The older converter's effect list beside the current one's.
        std::filesystem::copy(std::filesystem::path(MORVANE_EXAMPLES) / "legacy", root_,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        WriteTestFile("skin.tga", converter_test::TinyTga());
        WriteTestFile("small.txt", RepeatedCountModel(3));
    }

    SProgramResult RunConverter(const char* program, const std::vector<std::string>& args) {
        SProgramResult r = test_support::RunProgram(program, args, root_.string());
        converter_test::DropStartUpReport(r.out);
        return r;
    }

    // The files a conversion left in the test's folder on its way to an output, which are
    // removed, so that the check of each run sees what that run left.
    std::vector<std::string> TakeTemporaryFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
        for (const std::string& name : names) std::filesystem::remove(root_ / name);
        return names;
    }

    // The run ran out of memory converting input and said so.
    static void ExpectOutOfMemory(const SProgramResult& r, const std::string& input = "big.txt") {
        EXPECT_TRUE(Contains(r.out, "<ERROR> Unable to convert \"" + input + "\": out of memory (")) << r.out;
        EXPECT_FALSE(Contains(r.err, "ERROR: AddressSanitizer")) << r.err;
    }
};

class MemoryRunsOutTest : public ConverterRunsOutTest {
protected:
    void SetUp() override {
        ConverterRunsOutTest::SetUp();
#ifndef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the heap is limited through the address sanitizer's allocator";
#endif
        WriteTestFile("big.txt", RepeatedCountModel(40000));
        WriteTestFile("verts.txt", ManyVerticesModel(100000));
        // 12,000 vertices fit in 240 KB; the layout given after them, of 26 floats a vertex,
        // needs 1.25 MB to convert them into (once refused, the vertices stayed in the layout
        // they came in and the run ended 0 without the layout given).
        WriteTestFile("layout.txt", ManyVerticesModel(12000, "FIXED_VERTEX_ATTRIBS 7 3 4 3 4 4 4 4\r\n"));
        WriteTestFile("links.txt", ManyBoneLinksModel(60000));
        // A texture file whose pixels need a block of 2 MB (its file holds them all).
        WriteTestFile("large.tga", GreyTga(1024, 512));
        std::string texture = RepeatedCountModel(3);
        texture.replace(texture.find("skin.tga"), 8, "large.tga");
        WriteTestFile("texture.txt", texture);
        // An image embedded in the material's texture whose 1.5 MB of pixels find no block
        // (once refused, the image was left out and the run ended 0 without it).
        const std::string small = RepeatedCountModel(3);
        const size_t imageAt = small.find("      FILE_NAME");
        const embedded_image::SImage image{embedded_image::TwoByTwo().lines, std::string(3 << 20, '0')};
        WriteTestFile("image.txt", small.substr(0, imageAt) + "      RAW_IMAGE " +
                                       converter_test::WithCrLf(embedded_image::Text(image, "      ")) +
                                       small.substr(imageAt));
    }
};

TEST_F(MemoryRunsOutTest, ConversionEndsWithAnErrorAndWritesNothing) {
    // A mesh's vertex array (an allocator of its own), the vertices converted to a layout
    // given after them (another), a skinned mesh's bone links, a texture file's pixels and an
    // image embedded in a texture: each ends the run, as memory that runs out anywhere does.
    // (A block of the repeat rule's bookkeeping runs out in the batch below.) The bone links
    // and the pixels are read by code both converters share, and each converter's handler is
    // proven by the other rows: each of them runs in one converter, to spare a start.
    const struct {
        const char* mode;
        const char* input;
        const char* onlyIn;  // null: both converters
    } kCases[] = {{"tb", "verts.txt", nullptr},
                  {"tt", "layout.txt", nullptr},
                  {"tt", "links.txt", "Morvane"},
                  {"tb", "texture.txt", "Morvane-legacy"},
                  {"tb", "image.txt", "Morvane"}};
    for (const SConverter& converter : kConverters) {
        for (const auto& c : kCases) {
            if (c.onlyIn != nullptr && std::string(c.onlyIn) != converter.name) continue;
            SCOPED_TRACE(std::string(converter.name) + " " + c.mode + " " + c.input);
            WriteTestFile("out", "an earlier output\n");
            SmallHeapScope smallHeap;
            const SProgramResult r = RunConverter(converter.program, {c.mode, c.input, "out"});
            EXPECT_EQ(3, r.exitCode) << r.out << r.err;
            ExpectOutOfMemory(r, c.input);
            // Memory that ran out is no fault of the model's or its files'.
            for (const char* blame : {"could not be read", "bad image data", "file not found", "no memory for"})
                EXPECT_FALSE(Contains(r.out, blame)) << r.out;
            // The error is the run's last word.
            const size_t error = r.out.find(std::string("Unable to convert \"") + c.input + "\"");
            if (error != std::string::npos) {
                EXPECT_EQ(std::string::npos, r.out.find('\n', r.out.find('\n', error) + 1)) << r.out;
            }
            EXPECT_EQ("an earlier output\n", ReadTestFile("out"));
            EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
        }
    }
}

TEST_F(MemoryRunsOutTest, BatchStopsThereWithItsError) {
    for (const SConverter& converter : kConverters) {
        SCOPED_TRACE(converter.name);
        for (const char* file : {"small.bin", "after.txt"}) std::filesystem::remove(file);
        WriteTestFile("big.bin", "an earlier output\n");
        ConversionBatch batch;
        batch.Add("tb", "small.txt", "small.bin");
        batch.Add("tb", "big.txt", "big.bin");
        batch.Add("tt", "small.txt", "after.txt");
        SmallHeapScope smallHeap;
        const SProgramResult r = batch.Run(converter.program, root_.string());
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        ExpectOutOfMemory(r);
        // The line before converted within the same limit; the one after never ran.
        EXPECT_FALSE(batch.Report(r, 0).empty()) << r.out;
        EXPECT_TRUE(Exists("small.bin"));
        EXPECT_TRUE(batch.Report(r, 2).empty()) << r.out;
        EXPECT_FALSE(Exists("after.txt"));
        EXPECT_EQ("an earlier output\n", ReadTestFile("big.bin"));
        EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
        // As after any failing command of a batch: its error, then the batch's.
        const std::string report = batch.Report(r, 1);
        const size_t error = report.find("<ERROR> Unable to convert \"big.txt\": out of memory (");
        const size_t batchError = report.find("<LOAD_ERROR> Parse error in \"list.txt\"");
        EXPECT_NE(std::string::npos, batchError) << report;
        if (error != std::string::npos && batchError != std::string::npos) {
            EXPECT_LT(error, batchError) << report;
            // Nothing between them, and nothing after.
            EXPECT_EQ(batchError, report.find('\n', error) + 1) << report;
            EXPECT_EQ(std::string::npos, report.find('\n', report.find('\n', batchError) + 1)) << report;
        }
    }
}

TEST_F(MemoryRunsOutTest, AbortAnsweredEndsWithItsOwnCode) {
    // A block of operator new's, in both converters; and a mesh's vertex array (an allocator
    // of its own, which makes the same report before the program's handler may end the run),
    // shared code run in one of them.
    for (const SConverter& converter : kConverters) {
        for (const char* input : {"big.txt", "verts.txt"}) {
            if (std::string(input) == "verts.txt" && std::string(converter.name) != "Morvane-legacy") continue;
            SCOPED_TRACE(std::string(converter.name) + " " + input);
            SmallHeapScope smallHeap("abort");
            const SProgramResult r = RunConverter(converter.program, {"tb", input, "out.bin"});
            EXPECT_EQ(66, r.exitCode) << r.out << r.err;
            EXPECT_TRUE(Contains(r.out, "<FATAL_ASSERT> ver: 1.2 file:")) << r.out;
            EXPECT_TRUE(Contains(r.out, "ErrorMemoryAlloc")) << r.out;
            EXPECT_FALSE(Contains(r.out, "out of memory")) << r.out;
            EXPECT_FALSE(Exists("out.bin"));
            EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
        }
    }
}

// For its scope, the converters started have a library of the tests loaded in front of their
// own, and the variable that tells it what to do set to value. The sanitizer's other options
// are kept; its check that its runtime comes first is off, and a block that its allocator cannot
// give is answered null, as a plain program's malloc answers. moreOptions: the sanitizer's, to
// add.
class PreloadWithSetting {
public:
    PreloadWithSetting(const char* library, const char* variable, const std::string& value, const char* moreOptions = "")
        : preload_(library, SanitizerOptions(moreOptions).c_str()), setting_(variable, value) {}

private:
    static std::string SanitizerOptions(const char* moreOptions) {
        std::string options = "allocator_may_return_null=1:verify_asan_link_order=0";
        if (moreOptions != nullptr && *moreOptions != '\0') options += std::string(":") + moreOptions;
        return options;
    }
    converter_test::PreloadScope preload_;
    EnvironmentScope setting_;
};

// support/ExhaustedWhileWriting.cpp: right after the first write to the temporary output, the
// run meets what `end` names (memory, stack, fault, terminate or abort).
class WhileWritingScope : public PreloadWithSetting {
public:
    explicit WhileWritingScope(const char* end) : PreloadWithSetting(EXHAUSTED_WHILE_WRITING, "WHILE_WRITING", end) {}
};

// A row of a table of signals that come again while the first is handled: what the preloaded
// library does (WHILE_WRITING), in which converter, and how the run ends.
struct SSignalAgain {
    std::string end;
    const char* program;
    int first;           // the signal the run ends by (a fault: as a fault ends it)
    bool outputInPlace;  // the rename under way went through: the output is the new one
};

// How a run ended: "signal N", "exit N", or, in the test build, "the address sanitizer's report
// of F" (exit 1 after it), for the faults it reports (SIGSEGV, SIGBUS and SIGFPE).
std::string HowItEnded(const SProgramResult& r) {
    if (r.signal != 0) return "signal " + std::to_string(r.signal);
    for (const char* fault : {"SEGV", "BUS", "FPE"})
        if (r.exitCode == 1 && Contains(r.err, std::string("ERROR: AddressSanitizer: ") + fault + " on unknown address"))
            return std::string("the address sanitizer's report of ") + fault;
    return "exit " + std::to_string(r.exitCode);
}

// The converter built without the sanitizers that stands for program (program itself in a
// plain test build): a fault there meets no sanitizer's handler, and takes the way a user's
// run takes, the fault's default action given back by the converter's own handler.
const char* PlainTwin(const char* program) {
    return std::string(program) == MORVANE_LEGACY_PROGRAM ? MORVANE_PLAIN_LEGACY_PROGRAM : MORVANE_PLAIN_PROGRAM;
}

// Whether program is one of the test build's sanitized converters.
bool Sanitized(const char* program) {
#ifdef __SANITIZE_ADDRESS__
    const std::string name = program;
    return name == MORVANE_PROGRAM || name == MORVANE_LEGACY_PROGRAM;
#else
    (void)program;
    return false;
#endif
}

// How a run of program that signal ends ends, as the README says: a fault, in a sanitized
// converter, with the address sanitizer's report of it (the sanitizer leaves SIGILL to end the
// run by itself).
std::string EndBy(int signal, const char* program) {
    const char* reported = signal == SIGSEGV ? "SEGV" : signal == SIGBUS ? "BUS" : signal == SIGFPE ? "FPE" : nullptr;
    if (reported != nullptr && Sanitized(program)) return std::string("the address sanitizer's report of ") + reported;
    return "signal " + std::to_string(signal);
}

// Memory that runs out while the output is written: the writers need no block of their own
// beyond what the reading needed, so no real model makes this happen; the preloaded library
// makes it happen from within the write. No sanitizer option is needed in a plain build:
// there the block is refused by malloc itself.
class MemoryRunsOutWhileWritingTest : public ConverterRunsOutTest {
protected:
    void SetUp() override {
        ConverterRunsOutTest::SetUp();
        // Its output, in either form, is more than the writers stage before it goes to the
        // file (64 KB the binary one, 16 KB the text one): memory runs out in the midst of the
        // model's writing, its first part in the file. (A smaller model's output would go to
        // the file whole as the writer is closed, after the model.)
        WriteTestFile("many.txt", ManyVerticesModel(8000));
    }

    // Runs each row, in its converter and in the plain build of it, and checks that it ends by
    // its first signal with the temporary output gone. In a sanitized converter the sanitizer's
    // handler ends a run that a fault came first in; only the plain one takes the fault's own
    // end, with the end signals held back as it comes again.
    void CheckSignalsAgain(const std::vector<SSignalAgain>& rows) {
        for (const SSignalAgain& row : rows) {
            for (const char* program : {row.program, PlainTwin(row.program)}) {
                if (program != row.program && std::string(program) == row.program) continue;
                SCOPED_TRACE(row.end + " " + program);
                WriteTestFile("out.bin", "an earlier output\n");
                SProgramResult r;
                {
                    WhileWritingScope whileWriting(row.end.c_str());
                    r = RunConverter(program, {"tb", "many.txt", "out.bin"});
                }
                EXPECT_EQ(EndBy(row.first, program), HowItEnded(r)) << r.out << r.err;
                EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
                const std::string output = ReadTestFile("out.bin");
                if (row.outputInPlace) {
                    EXPECT_EQ("#!BIN#MODEL#", output.substr(0, 12)) << output.substr(0, 32);
                } else {
                    EXPECT_TRUE(output == "an earlier output\n") << output.substr(0, 32);
                }
            }
        }
    }
};

TEST_F(MemoryRunsOutWhileWritingTest, TemporaryOutputRemovedAndOutputKept) {
    // The block the library asks for, which the report and the error name.
    const std::string asked = std::to_string(SIZE_MAX / 4);
    // The current converter converts the model named on its command line, the older one a
    // batch's line: the handler's two ends, each in one start.
    for (const SConverter& converter : kConverters) {
        const bool inBatch = std::string(converter.name) == "Morvane-legacy";
        const char* mode = inBatch ? "tt" : "tb";
        const char* output = inBatch ? "out.txt" : "out.bin";
        SCOPED_TRACE(std::string(converter.name) + " " + mode + (inBatch ? " in a batch" : ""));
        WriteTestFile(output, "an earlier output\n");
        ConversionBatch batch;
        batch.Add(mode, "many.txt", output);
        SProgramResult r;
        {
            WhileWritingScope exhausted("memory");
            r = inBatch ? batch.Run(converter.program, root_.string())
                        : RunConverter(converter.program, {mode, "many.txt", output});
        }
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        // The engine's report of the refused block, then the conversion's error.
        const size_t report = r.out.find("ErrorMemoryAlloc: " + asked);
        const std::string errorLine =
            "<ERROR> Unable to convert \"many.txt\": out of memory (" + asked + " bytes asked)\n";
        const size_t error = r.out.find(errorLine);
        EXPECT_NE(std::string::npos, report) << r.out;
        EXPECT_NE(std::string::npos, error) << r.out;
        if (report != std::string::npos && error != std::string::npos) {
            EXPECT_LT(report, error) << r.out;
        }
        EXPECT_FALSE(Contains(r.err, "ERROR: AddressSanitizer")) << r.err;
        if (error != std::string::npos) {
            // The run's last word; in a batch, the batch's error comes right after it.
            const std::string after = r.out.substr(error + errorLine.size());
            EXPECT_EQ(inBatch ? "<LOAD_ERROR> Parse error in \"list.txt\"\n" : "", after) << r.out;
        }
        // The temporary output, which held part of the output, is gone; the output the user
        // named is as it was.
        EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
        EXPECT_EQ("an earlier output\n", ReadTestFile(output));
    }
}

TEST_F(MemoryRunsOutWhileWritingTest, AbortAnsweredRemovesTheTemporaryOutput) {
    // The report answered Abort ends the run from within the writer, with the temporary output
    // holding part of the output: on the writer's thread, or on another one while the writer
    // waits for it (as for a worker thread of the writer's).
    const std::string report = "ErrorMemoryAlloc: " + std::to_string(SIZE_MAX / 4);
    for (const SConverter& converter : kConverters) {
        for (const char* where : {"memory", "memory-in-a-thread"}) {
            SCOPED_TRACE(std::string(converter.name) + " " + where);
            WriteTestFile("out.bin", "an earlier output\n");
            SProgramResult r;
            {
                WhileWritingScope exhausted(where);
                EnvironmentScope abort("MORVANE_ASSERT", "abort");
                r = RunConverter(converter.program, {"tb", "many.txt", "out.bin"});
            }
            EXPECT_EQ(66, r.exitCode) << r.out << r.err;
            EXPECT_TRUE(Contains(r.out, report)) << r.out;
            EXPECT_FALSE(Contains(r.out, "out of memory")) << r.out;
            EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
            EXPECT_EQ("an earlier output\n", ReadTestFile("out.bin"));
        }
    }
}

TEST_F(MemoryRunsOutWhileWritingTest, EveryEndRemovesTheTemporaryOutput) {
    // The other ways a run ends while its output is written: memory runs out on another thread
    // than the writer's, its stack runs out (the converter ends it with 3 and a line that names
    // the stack), a fault (the sanitizer's report in the test build, the signal in a plain one),
    // a signal that ends the process, abort. Each end is shared code; the stack runs out in
    // both converters, once in a batch.
    const struct {
        const char* end;
        const char* program;
        bool inBatch;
    } kEnds[] = {{"memory-in-a-thread", MORVANE_LEGACY_PROGRAM, false},
                 {"stack", MORVANE_PROGRAM, false},
                 {"stack", MORVANE_LEGACY_PROGRAM, true},
                 {"fault", MORVANE_LEGACY_PROGRAM, false},
                 {"terminate", MORVANE_PROGRAM, false},
                 {"abort", MORVANE_LEGACY_PROGRAM, false}};
    for (const auto& e : kEnds) {
        const std::string end = e.end;
        SCOPED_TRACE(end + " " + e.program + (e.inBatch ? " in a batch" : ""));
        WriteTestFile("out.bin", "an earlier output\n");
        ConversionBatch batch;
        batch.Add("tb", "many.txt", "out.bin");
        SProgramResult r;
        {
            WhileWritingScope whileWriting(e.end);
            r = e.inBatch ? batch.Run(e.program, root_.string()) : RunConverter(e.program, {"tb", "many.txt", "out.bin"});
        }
        if (end == "memory-in-a-thread") {
            EXPECT_EQ(3, r.exitCode) << r.out << r.err;
            EXPECT_TRUE(Contains(r.out, "ErrorMemoryAlloc: " + std::to_string(SIZE_MAX / 4))) << r.out;
            EXPECT_TRUE(Contains(r.out, "<ERROR> Unable to convert \"many.txt\": out of memory (")) << r.out;
        } else if (end == "stack") {
            EXPECT_EQ(3, r.exitCode) << r.out << r.err;
            // The stack's limit (8 MB at most, see the library) is named; in a batch the batch's
            // error follows, and nothing else.
            const std::string error =
                "<ERROR> Unable to convert \"many.txt\": out of memory (the stack reached its limit of ";
            const size_t at = r.out.find(error);
            EXPECT_NE(std::string::npos, at) << r.out << r.err;
            if (at != std::string::npos) {
                const size_t lineEnd = r.out.find('\n', at);
                EXPECT_EQ(e.inBatch ? "<LOAD_ERROR> Parse error in \"list.txt\"\n" : "", r.out.substr(lineEnd + 1))
                    << r.out;
            }
            EXPECT_FALSE(Contains(r.err, "ERROR: AddressSanitizer")) << r.err;
        } else if (end == "fault") {
#ifdef __SANITIZE_ADDRESS__
            EXPECT_EQ(1, r.exitCode) << r.out << r.err;
            EXPECT_TRUE(Contains(r.err, "ERROR: AddressSanitizer: SEGV on unknown address")) << r.err;
#else
            EXPECT_EQ(SIGSEGV, r.signal) << r.out << r.err;
#endif
        } else {
            EXPECT_EQ(end == "terminate" ? SIGTERM : SIGABRT, r.signal) << r.exitCode << r.out << r.err;
        }
        EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
        EXPECT_EQ("an earlier output\n", ReadTestFile("out.bin"));
    }
}

// A run ends by a signal sent while its output is written, however the signal is sent. One
// row per signal whose default action ends a process (with a core or without; the faults end
// through the sanitizer's report, above; SIGKILL meets no handler; the C library keeps the
// real-time signals below SIGRTMIN for itself): the run ends by that very signal, the temporary
// output is gone and the earlier output kept. The rows take turns between the converters, and
// between the writing thread and a thread of another library's (the preloaded one's), which
// holds no signal back and takes the signal while the writer waits. A row costs a converter's
// start, and the table holds some fifty: each slice of rows runs as a test of its own, so that
// no ctest entry carries the whole table's cost, and the slices run side by side. The rows of
// slice n are those whose place in the table leaves n over kSignalSlices.
constexpr int kSignalSlices = 7;

std::vector<int> EveryEndSignal() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                SIGXCPU, SIGXFSZ, SIGABRT, SIGTRAP, SIGSYS,  SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
                                SIGPWR,
#endif
#ifdef SIGSTKFLT
                                SIGSTKFLT,
#endif
    };
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

class EverySignalTest : public MemoryRunsOutWhileWritingTest, public testing::WithParamInterface<int> {};

TEST_P(EverySignalTest, EndsTheRunAndRemovesTheTemporaryOutput) {
    const std::vector<int> signals = EveryEndSignal();
    for (size_t row = size_t(GetParam()); row < signals.size(); row += kSignalSlices) {
        const int signal = signals[row];
        const SConverter& converter = kConverters[row % 2];
        const bool inAThread = (row / 2) % 2 == 1;
        const std::string end = "signal " + std::to_string(signal) + (inAThread ? " in a thread" : "");
        SCOPED_TRACE(std::string(converter.name) + " " + end + " (" + strsignal(signal) + ")");
        WriteTestFile("out.bin", "an earlier output\n");
        SProgramResult r;
        {
            WhileWritingScope whileWriting(end.c_str());
            r = RunConverter(converter.program, {"tb", "many.txt", "out.bin"});
        }
        EXPECT_EQ(signal, r.signal) << r.exitCode << r.out << r.err;
        EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
        EXPECT_EQ("an earlier output\n", ReadTestFile("out.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Slice, EverySignalTest, testing::Range(0, kSignalSlices));

// The same signal, or another, taken while the first one's handler removes the temporary
// output: on the thread that handles the first (where it waits until the handler is done), or
// on another thread (whose handler waits for the removal); a real-time signal sent twice back
// to back, which comes twice. Each leaves no temporary output, and the run ends by the first
// signal. (Once, a handler that gave the signal its default action back as it began met the
// same signal again with that action, which ended the run at once with the temporary output
// left; another signal taken in the handler ended the run by itself.)
TEST_F(MemoryRunsOutWhileWritingTest, SignalTakenAgainWhileTheFirstIsHandledLeavesNoFile) {
    const std::string rtMin = std::to_string(SIGRTMIN + 2), rtMax = std::to_string(SIGRTMAX);
    CheckSignalsAgain({{"signal 15, again 15", MORVANE_PROGRAM, SIGTERM, false},
                              {"signal 2 in a thread, again 2", MORVANE_LEGACY_PROGRAM, SIGINT, false},
                              {"signal 1, again 1 in a thread", MORVANE_LEGACY_PROGRAM, SIGHUP, false},
                              {"signal 10 in a thread, again 10 in a thread", MORVANE_PROGRAM, SIGUSR1, false},
                              {"signal 15, again 2", MORVANE_LEGACY_PROGRAM, SIGTERM, false},
                              {"signal 10 in a thread, again 12", MORVANE_PROGRAM, SIGUSR1, false},
                              {"signal " + rtMin + " twice", MORVANE_PROGRAM, SIGRTMIN + 2, false},
                              {"signal " + rtMax + " twice in a thread", MORVANE_LEGACY_PROGRAM, SIGRTMAX, false}});
}

// An end taken on another thread while the conversion renames its output into place waits for
// the rename; an end signal taken meanwhile, the same or another, on the renaming thread (which
// then ends the run itself), on the waiting one, or on a third, leaves no temporary output, and
// the run ends by the first signal. The rename, once under way, goes through unless the
// renaming thread ends the run first: taken there after the output's name and the temporary
// one were exchanged, and before what came back was settled, the names go back, and the earlier
// output stays (once, it stayed at the temporary name, the new output in place).
TEST_F(MemoryRunsOutWhileWritingTest, SignalTakenWhileAnEndWaitsForTheRenameLeavesNoFile) {
    CheckSignalsAgain({{"signal 15 at rename in a thread, again 10 on the renaming thread", MORVANE_PROGRAM, SIGTERM,
                        false},
                       {"signal 15 at rename in a thread, again 12 on the renaming thread after the exchange",
                        MORVANE_LEGACY_PROGRAM, SIGTERM, false},
                       {"signal 15 at rename in a thread, again 15 on the renaming thread", MORVANE_LEGACY_PROGRAM,
                        SIGTERM, false},
                       {"signal 1 at rename in a thread, again 2", MORVANE_PROGRAM, SIGHUP, true},
                       {"signal 1 at rename in a thread, again 1 in a thread", MORVANE_LEGACY_PROGRAM, SIGHUP, true}});
}

// A fault sent by another program (kill -SEGV) while an end signal is handled, or an end signal
// while a fault is handled, on the thread that handles the first (where the second waits until
// the end) or on another one (whose handler waits for the first one's end): the first decides.
// A fault first ends the run as a fault does, be it sent or met by the code (a write through a
// null pointer); an end signal first ends it by that signal. Either way no temporary output is
// left. (Once, the second of them ended the run by itself.) A fault of the handler's own code,
// as it removes the temporary output, ends the run as that fault: the handling cannot go on.
TEST_F(MemoryRunsOutWhileWritingTest, FaultAndEndSignalTogetherEndByTheFirst) {
    const std::string rtMin = std::to_string(SIGRTMIN + 2), rtMax = std::to_string(SIGRTMAX);
    CheckSignalsAgain({{"signal 11, again 15", MORVANE_PROGRAM, SIGSEGV, false},
                       {"signal 7, again 2 in a thread", MORVANE_LEGACY_PROGRAM, SIGBUS, false},
                       {"signal 8 in a thread, again 1", MORVANE_LEGACY_PROGRAM, SIGFPE, false},
                       {"signal 4 in a thread, again " + rtMin + " in a thread", MORVANE_PROGRAM, SIGILL, false},
                       {"fault, again 15", MORVANE_LEGACY_PROGRAM, SIGSEGV, false},
                       {"fault, again 10 in a thread", MORVANE_PROGRAM, SIGSEGV, false},
                       {"signal 11 at rename in a thread, again 15 on the renaming thread", MORVANE_LEGACY_PROGRAM,
                        SIGSEGV, false}});
}

TEST_F(MemoryRunsOutWhileWritingTest, EndSignalAndFaultTogetherEndByTheFirst) {
    const std::string rtMax = std::to_string(SIGRTMAX);
    CheckSignalsAgain({{"signal 15, again 11", MORVANE_LEGACY_PROGRAM, SIGTERM, false},
                       {"signal 2, again 7 in a thread", MORVANE_PROGRAM, SIGINT, false},
                       {"signal 1 in a thread, again 8", MORVANE_PROGRAM, SIGHUP, false},
                       {"signal " + rtMax + " in a thread, again 4 in a thread", MORVANE_LEGACY_PROGRAM, SIGRTMAX,
                        false},
                       {"signal 15 at rename in a thread, again 11 on the renaming thread", MORVANE_PROGRAM, SIGTERM,
                        false},
                       {"signal 15, again fault", MORVANE_PROGRAM, SIGSEGV, false},
                       {"signal 10 in a thread, again fault", MORVANE_LEGACY_PROGRAM, SIGSEGV, false}});
}

// A pipe at the temporary output's name (another program's, made there as the run creates the
// file) is passed over as any name another program holds: the open waits for no reader, so
// that neither the run nor an end on another thread (which waits for the creation) is held by
// it, and the output is written under the next name.
TEST_F(MemoryRunsOutWhileWritingTest, PipeAtTheTemporaryNameHoldsNothing) {
    for (const SConverter& converter : kConverters) {
        SCOPED_TRACE(converter.name);
        WriteTestFile("out.bin", "an earlier output\n");
        SProgramResult r;
        {
            WhileWritingScope whileWriting("fifo");
            r = RunConverter(converter.program, {"tb", "many.txt", "out.bin"});
        }
        EXPECT_FALSE(Contains(r.err, "waited for a reader")) << r.err;
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        const std::string output = ReadTestFile("out.bin");
        EXPECT_EQ("#!BIN#MODEL#", output.substr(0, 12));
        // The pipe is not the run's to remove: it stands at its name, and no file of the run's
        // beside it.
        std::vector<std::string> pipes;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            if (entry.path().extension() == ".tmp" && entry.is_fifo()) pipes.push_back(entry.path().filename().string());
        EXPECT_EQ(1u, pipes.size());
        EXPECT_EQ(pipes, TakeTemporaryFiles());
    }
}

TEST_F(MemoryRunsOutWhileWritingTest, FileSizeLimitMetWhileWritingEndsTheRunBySignal) {
    // Under a file-size limit (prlimit --fsize) above what the run prints and below its output
    // (160 KB), the system refuses the write that passes the limit and sends SIGXFSZ: the run
    // ends by it, as any program does, with the temporary output removed and the earlier output
    // kept.
    constexpr const char* kPrlimit = "/usr/bin/prlimit";
    for (const SConverter& converter : kConverters) {
        SCOPED_TRACE(converter.name);
        WriteTestFile("out.bin", "an earlier output\n");
        const SProgramResult r =
            RunConverter(kPrlimit, {"--fsize=65536", converter.program, "tb", "many.txt", "out.bin"});
        EXPECT_EQ(SIGXFSZ, r.signal) << r.exitCode << r.out << r.err;
        EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
        EXPECT_EQ("an earlier output\n", ReadTestFile("out.bin"));
    }
}

TEST_F(MemoryRunsOutWhileWritingTest, SignalAsTheTemporaryOutputIsCreatedLeavesNoFile) {
    // A signal right after the system created the temporary output, before the open returns:
    // on the opening thread (which holds the end signals back until the file is recorded, but
    // not the faults), or on a thread of another library's, which takes it while the opening
    // thread is still in its open. Either way the file is removed: the record came into being
    // with it (a handler that ran before the record left the file behind).
    const struct {
        const char* end;
        const char* program;
        int signal;
    } kRows[] = {{"signal 15 at creation", MORVANE_PROGRAM, SIGTERM},
                 {"signal 11 at creation", MORVANE_LEGACY_PROGRAM, SIGSEGV},
                 {"signal 15 at creation in a thread", MORVANE_LEGACY_PROGRAM, SIGTERM},
                 {"signal 11 at creation in a thread", MORVANE_PROGRAM, SIGSEGV}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.end) + " " + row.program);
        WriteTestFile("out.bin", "an earlier output\n");
        SProgramResult r;
        {
            WhileWritingScope whileWriting(row.end);
            r = RunConverter(row.program, {"tb", "many.txt", "out.bin"});
        }
#ifdef __SANITIZE_ADDRESS__
        if (row.signal == SIGSEGV) {
            // The sanitizer's handler reports the fault and ends the run.
            EXPECT_EQ(1, r.exitCode) << r.out << r.err;
            EXPECT_TRUE(Contains(r.err, "ERROR: AddressSanitizer: SEGV")) << r.err;
        } else
#endif
        {
            EXPECT_EQ(row.signal, r.signal) << r.exitCode << r.out << r.err;
        }
        EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
        EXPECT_EQ("an earlier output\n", ReadTestFile("out.bin"));
    }
}

// ---- The report before the handler, at every allocation site ---------------------------------
// Every allocator of the conversion path that the heap can refuse a block makes the engine's
// report "ErrorMemoryAlloc" before the converter's handler ends the run: so a user who answers
// the report Abort ends the run with 66, and one who answers Ignore reads which block the
// heap refused before the converter's error. support/RefusedBlock.cpp refuses the one block of
// each row: the n-th request for exactly its size. The fixtures give each block a size that
// nothing else of the run asks for.

// An uncompressed 32-bit DDS of width x height grey pixels, without mip levels; a volume of
// depth slices when depth > 1.
std::string GreyDds(int width, int height, int depth = 1) {
    const auto word = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    const bool volume = depth > 1;
    std::string header = "DDS " + word(124) + word(volume ? 0x80100F : 0x100F) + word(uint32_t(height)) +
                         word(uint32_t(width)) + word(uint32_t(width) * 4) + word(volume ? uint32_t(depth) : 0) +
                         word(0) + std::string(44, '\0');
    // The pixel format: RGB with alpha, 32 bits, its masks.
    header += word(32) + word(0x41) + word(0) + word(32) + word(0xFF0000) + word(0xFF00) + word(0xFF) + word(0xFF000000);
    header += word(volume ? 0x1008 : 0x1000) + word(volume ? 0x200000 : 0) + word(0) + word(0) + word(0);
    return header + std::string(size_t(width) * size_t(height) * size_t(depth) * 4, '\x7f');
}

struct SAllocationSite {
    const char* what;
    const char* mode;
    const char* input;
    std::string refused;   // REFUSED_BLOCK: the block's size, and which request of it
    size_t bytes;          // the block's size
    const char* reporter;  // the source file whose report names the block
    bool bothConverters;   // false: Morvane alone (its effect list holds what the input names)
    bool inPieces = false;  // asked for by the writers' worker threads, which one processor lacks
};

std::vector<SAllocationSite> AllocationSites() {
    const auto bytes = [](size_t n) { return std::to_string(n); };
    return {
        {"operator new: the places of a count given again (3,002 of 24 bytes)", "tb", "repeat.txt", bytes(72048),
         72048, "NUK/alloc.cpp", true},
        {"operator new[]: the room of 3,001 groups (24 bytes each)", "tt", "groups.txt", bytes(72024), 72024,
         "NUK/alloc.cpp", true},
        {"operator new[]: the bone links of 1,001 WVERTS (40 bytes each)", "tb", "links.txt", bytes(40040), 40040,
         "NUK/alloc.cpp", true},
        {"a stream array: 7,001 vertices", "tt", "verts.txt", bytes(140020), 140020,
         "libkestle/core/streams/Prefault.cpp", true},
        {"a stream array on huge pages: 110,001 vertices", "tb", "huge.txt", bytes(2200020), 2200020,
         "libkestle/core/streams/Prefault.cpp", true},
        {"1,001 vertices converted to the 26 floats of a layout given after them", "tt", "layout.txt",
         bytes(104104), 104104, "libkestle/core/models/Mesh.cpp", true},
        {"the generic data of 1,005 vertices whose attribute comes before them", "tb", "before.txt", bytes(16080),
         16080, "libkestle/core/models/Mesh.cpp", false},
        {"GEN_ATTR_VERT_DATA of 1,003 vertices", "tt", "generic.txt", bytes(16048), 16048,
         "libkestle/core/models/MeshBlock.cpp", false},
        {"a PARAMETER's DATA of 1,001 FLOAT_VEC4 as read", "tb", "param.txt", bytes(16016) + ":1", 16016,
         "libkestle/core/shaders/ParamDescStream.cpp", false},
        {"the material's copy of that DATA", "tt", "param.txt", bytes(16016) + ":2", 16016,
         "libkestle/core/shaders/ProgramParam.cpp", false},
        {"the value the material holds for that parameter", "tb", "param.txt", bytes(16016) + ":3", 16016,
         "libkestle/core/shaders/ProgramParam.cpp", false},
        {"a TGA file's pixels (64 x 512)", "tt", "tga.txt", bytes(131072), 131072,
         "libkestle/core/textures/TgaImage.cpp", true},
        {"a DDS file's pixels (67 x 33)", "tb", "dds.txt", bytes(8844), 8844, "libkestle/core/textures/DdsImage.cpp",
         true},
        {"the table of a DDS volume's 1,000 slices (16 bytes each)", "tt", "volume.txt", bytes(16000), 16000,
         "libkestle/core/textures/DdsImage.cpp", true},
        {"an embedded image's pixels (7 x 1,111)", "tt", "image.txt", bytes(31108), 31108,
         "libkestle/core/textures/RawImage.cpp", true},
        {"a piece of a text array that the writers format (16,384 numbers, 33 bytes each)", "tt", "pieces.txt",
         bytes(540672), 540672, "NUK/alloc.cpp", true, true},
    };
}

class AllocationSiteTest : public ConverterRunsOutTest {
protected:
    void SetUp() override {
        ConverterRunsOutTest::SetUp();
        // A parameter of 1,001 four-float values beside the effect's others.
        WriteTestFile("shaders/configs/general.list",
                      "EFFECT_LIST\r\nEFFECT\r\n  NAME \"general\"\r\n  PARAMETERS_BEGIN\r\n" +
                          converter_test::GeneralParameters("    ") +
                          test_support::ParameterText("    ", "colors", "VALUE", "FLOAT_VEC4", 1001) +
                          "  END_OF_PARAMETERS\r\nEFFECT_DESC_END\r\nEFFECT_LIST_END\r\n"
                          "EFFECT_COMBINATIONS\r\nEFFECT_COMBINATIONS_END\r\n");
        WriteTestFile("repeat.txt", RepeatedCountModel(3001));
        SOneMeshModel groups;
        groups.groups = "PRIMITIVE_GEOMETRY_GROUPS 3001\r\n";
        for (int g = 0; g < 3001; ++g)
            groups.groups += "GROUP " + std::to_string(g) + " TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP " +
                             std::to_string(g) + "\r\n";
        WriteTestFile("groups.txt", OneMeshModel(groups));
        WriteTestFile("links.txt", ManyBoneLinksModel(1001));
        WriteTestFile("verts.txt", ManyVerticesModel(7001));
        WriteTestFile("huge.txt", ManyVerticesModel(110001));
        WriteTestFile("layout.txt", ManyVerticesModel(1001, "FIXED_VERTEX_ATTRIBS 7 3 4 3 4 4 4 4\r\n"));
        const std::string wind =
            "  GENERIC_ATTRIB\r\n    NAME \"wind\"\r\n    SEMANTIC GENERIC\r\n    SIZE 4\r\n  GENERIC_ATTRIB_END\r\n";
        SOneMeshModel before;
        before.vertices = 1005;
        before.beforeVerts = "GENERIC_ATTRIBS\r\n" + wind + "GENERIC_ATTRIBS_END\r\n";
        before.generic = "";
        WriteTestFile("before.txt", OneMeshModel(before));
        SOneMeshModel generic;
        generic.vertices = 1003;
        generic.generic = "GENERIC_ATTRIBS\r\n" + wind + "  GEN_ATTR_VERT_DATA 4 4012\r\n";
        for (int v = 0; v < 1003; ++v) generic.generic += "0 0 0 0\r\n";
        generic.generic += "GENERIC_ATTRIBS_END\r\n";
        WriteTestFile("generic.txt", OneMeshModel(generic));
        SOneMeshModel param;
        std::string values = "1";
        for (int i = 1; i < 4004; ++i) values += " 1";
        param.material = "    PROGRAM\r\n    EFFECT \"general\"\r\n    ENABLED\r\n    PARAMETERS_BEGIN\r\n" +
                         test_support::ParameterText("      ", "colors", "VALUE", "FLOAT_VEC4", 1001, values) +
                         "    END_OF_PARAMETERS\r\n    END_OF_PROGRAM\r\n";
        WriteTestFile("param.txt", OneMeshModel(param));
        WriteTestFile("wide.tga", GreyTga(64, 512));
        SOneMeshModel tga;
        tga.texture = "      FILE_NAME \"wide.tga\"\r\n";
        WriteTestFile("tga.txt", OneMeshModel(tga));
        WriteTestFile("wide.dds", GreyDds(67, 33));
        SOneMeshModel dds;
        dds.texture = "      FILE_NAME \"wide.dds\"\r\n";
        WriteTestFile("dds.txt", OneMeshModel(dds));
        WriteTestFile("volume.dds", GreyDds(1, 1, 1000));
        SOneMeshModel volume;
        volume.texture = "      FILE_NAME \"volume.dds\"\r\n";
        WriteTestFile("volume.txt", OneMeshModel(volume));
        using embedded_image::With;
        const embedded_image::SImage image{
            With(With(With(embedded_image::TwoByTwo(), "WIDTH", "7"), "HEIGHT", "1111"), "ALGN_BYTE_WIDTH", "28").lines,
            std::string(2 * 31108, '7')};
        SOneMeshModel embedded;
        embedded.texture = "      RAW_IMAGE " + converter_test::WithCrLf(embedded_image::Text(image, "      ")) +
                           embedded.texture;
        WriteTestFile("image.txt", OneMeshModel(embedded));
        // A group of 65,538 indices: an array written in pieces, on worker threads too.
        SOneMeshModel pieces;
        pieces.groups = "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT 65538\r\n";
        for (int i = 0; i < 65538 / 3; ++i) pieces.groups += "0 1 2 ";
        pieces.groups += "\r\nEND_OF_GROUP 0\r\n";
        WriteTestFile("pieces.txt", OneMeshModel(pieces));
    }

    // Runs each row through a converter, the rows of both converters alternating between them,
    // with the report answered as answer says; check(row, result) checks each.
    template <class Check>
    void RunRows(const char* answer, size_t firstConverter, Check check) {
        cpu_set_t allowed;
        const bool oneProcessor = sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) == 1;
        size_t turn = firstConverter;
        for (const SAllocationSite& site : AllocationSites()) {
            if (site.inPieces && oneProcessor) continue;
            const SConverter& converter = kConverters[site.bothConverters ? turn++ % 2 : 0];
            SCOPED_TRACE(std::string(converter.name) + " " + site.mode + " " + site.input + ": " + site.what);
            const char* output = std::string(site.mode) == "tb" ? "out.bin" : "out.txt";
            WriteTestFile(output, "an earlier output\n");
            SProgramResult r;
            {
                // A run that Abort ends holds the engine's blocks as it ends: the leak check at
                // its exit would cost more than the run and tell nothing.
                PreloadWithSetting refused(REFUSED_BLOCK, "REFUSED_BLOCK", site.refused,
                                           std::string(answer) == "abort" ? "detect_leaks=0" : "");
                EnvironmentScope answered("MORVANE_ASSERT", answer);
                r = RunConverter(converter.program, {site.mode, site.input, output});
            }
            // A row that converts had its block refused unnoticed, or never asked for (its
            // fixture no longer makes it).
            EXPECT_NE(0, r.exitCode) << "no block of " << site.bytes << " bytes refused, or refused unnoticed\n"
                                     << r.out;
            check(site, r);
            EXPECT_FALSE(Contains(r.err, "ERROR: AddressSanitizer")) << r.err;
            EXPECT_EQ(std::vector<std::string>(), TakeTemporaryFiles());
            EXPECT_EQ("an earlier output\n", ReadTestFile(output));
        }
    }

    // Where the report of the row's block stands in out (npos when it is missing).
    static size_t ReportAt(const SAllocationSite& site, const std::string& out) {
        const size_t at = out.find(std::string("<FATAL_ASSERT> ver: 1.2 file:") + site.reporter + " line:");
        if (at == std::string::npos) return at;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        return Contains(line, " ErrorMemoryAlloc") ? at : std::string::npos;
    }
};

TEST_F(AllocationSiteTest, EachReportsTheBlockBeforeTheConverterEndsTheRun) {
    RunRows("ignore", 0, [](const SAllocationSite& site, const SProgramResult& r) {
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        const size_t report = ReportAt(site, r.out);
        const size_t error = r.out.find(std::string("<ERROR> Unable to convert \"") + site.input +
                                        "\": out of memory (" + std::to_string(site.bytes) + " bytes asked)\n");
        EXPECT_NE(std::string::npos, report) << r.out;
        EXPECT_NE(std::string::npos, error) << r.out;
        if (report != std::string::npos && error != std::string::npos) {
            EXPECT_LT(report, error) << r.out;
        }
    });
}

TEST_F(AllocationSiteTest, EachReportAnsweredAbortEndsWithItsOwnCode) {
    RunRows("abort", 1, [](const SAllocationSite& site, const SProgramResult& r) {
        EXPECT_EQ(66, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, ReportAt(site, r.out)) << r.out;
        EXPECT_FALSE(Contains(r.out, "out of memory")) << r.out;
    });
}

}  // namespace
