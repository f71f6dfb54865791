// Both converters under address-space limits: every run ends 0 with the output of a run
// without a limit, or 3 with an error that names memory and nothing written (the output there
// before kept); never by a signal. A start the limit cannot hold ends before the OpenGL driver
// is loaded: under some such limits the driver follows a null pointer.
//
// An address-space limit cannot apply to the sanitized programs, whose shadow memory takes
// terabytes of address space: there the start's check meets limits set for it alone, in this
// process, and the table of limits runs in a build without the sanitizers (bench/
// address_space_table.sh runs the whole table over the optimised programs).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "MorvaneApp/ConverterTestSupport.h"
#include "platform/GlStartRoom.h"

namespace {

using converter_test::Contains;

constexpr uint64_t kMegabyte = uint64_t(1) << 20;

// Sets LP_NUM_THREADS for a scope (null: unsets it); the programs started meanwhile inherit it.
class RenderingThreadsScope : public converter_test::EnvironmentScope {
public:
    explicit RenderingThreadsScope(const char* count) : EnvironmentScope("LP_NUM_THREADS", count) {}
};

// This process's address-space limit, for a scope.
class ProcessLimitScope {
public:
    explicit ProcessLimitScope(uint64_t bytes) {
        getrlimit(RLIMIT_AS, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~ProcessLimitScope() { setrlimit(RLIMIT_AS, &old_); }
    ProcessLimitScope(const ProcessLimitScope&) = delete;
    ProcessLimitScope& operator=(const ProcessLimitScope&) = delete;
    bool IsSet() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
};

TEST(AddressSpaceLimitTest, StartCheckMeetsLimitsSetForIt) {
    RenderingThreadsScope noThreads("0");
    platform::SGlStartRoom free;
    ASSERT_TRUE(platform::GlStartFits(&free));
    ASSERT_EQ(0u, free.limit) << "the tests run without an address-space limit";
    ASSERT_GT(free.mapped, 0u);
    // The start maps some 214 MB (Mesa's llvmpipe and LLVM) besides what is mapped before it.
    EXPECT_GE(free.needed, 214 * kMegabyte);

    // Limits 16 MB short of the room the start needs, and 16 MB beyond it.
    const uint64_t fitting = free.mapped + free.needed + 16 * kMegabyte;
    {
        ProcessLimitScope limit(fitting - 32 * kMegabyte);
        ASSERT_TRUE(limit.IsSet());
        platform::SGlStartRoom room;
        EXPECT_FALSE(platform::GlStartFits(&room));
        EXPECT_EQ(fitting - 32 * kMegabyte, room.limit);
        EXPECT_EQ(free.needed, room.needed);
    }
    {
        ProcessLimitScope limit(fitting);
        EXPECT_TRUE(platform::GlStartFits(nullptr));
    }
    // A limit below what is mapped already leaves nothing.
    {
        ProcessLimitScope limit(free.mapped / 2);
        EXPECT_FALSE(platform::GlStartFits(nullptr));
    }
    // Rendering threads asked for need room of their own: each comes with a thread of the
    // compute pool, and each of the two reserves a stack and a heap (64 MB).
    RenderingThreadsScope twoThreads("2");
    platform::SGlStartRoom withThreads;
    {
        ProcessLimitScope limit(fitting);
        EXPECT_FALSE(platform::GlStartFits(&withThreads));
    }
    EXPECT_GE(withThreads.needed, free.needed + 2 * 2 * 64 * kMegabyte);
}

// A textured model of one mesh whose arrays are long enough to be read and written in pieces
// on several threads (600 KB of text).
std::string PiecedModelText() {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-100.f, 100.f), coord(0.f, 1.f);
    constexpr int kVertices = 8000;
    std::string text =
        "#!TXT#MODEL#\r\nMODEL \"cloud\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n"
        "MATERIAL_LIST\r\n  MATERIAL 0 \"skin\"\r\n    REQUIRED_TEXCOORDS 1 0\r\n    TEXTURE 0\r\n"
        "      FILE_NAME \"skin.tga\"\r\n    END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\nEND_OF_MATERIAL_LIST\r\n"
        "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\n"
        "MESH \"cloud\"\r\nFIXED_VERTEX_ATTRIBS 7 3 2 0 0 0 0 0\r\nVERTS " +
        std::to_string(kVertices) + "\r\n";
    char row[128];
    for (int v = 0; v < kVertices; ++v) {
        std::snprintf(row, sizeof row, "%.7g %.7g %.7g %.7g %.7g\r\n", position(random), position(random),
                      position(random), coord(random), coord(random));
        text += row;
    }
    text += "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT " +
            std::to_string(3 * kVertices) + "\r\n";
    for (int i = 0; i < 3 * kVertices; ++i) text += std::to_string((i * 7919) % kVertices) + " ";
    return text + "\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"cloud\"\r\nEND_OF_MODEL\r\n";
}

class AddressSpaceLimitTableTest : public converter_test::ConverterTest {};

TEST_F(AddressSpaceLimitTableTest, EveryRunEndsZeroOrThreeNamingMemory) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "an address-space limit cannot apply to the sanitized programs";
#endif
    const char* const kPrlimit = "/usr/bin/prlimit";
    ASSERT_TRUE(Exists(kPrlimit));
    CopyBothExamples();
    WriteTestFile("skin.tga", converter_test::TinyTga());
    WriteTestFile("cloud.txt", PiecedModelText());
    const struct {
        const char* name;
        const char* program;
    } kConverters[] = {{"Morvane", MORVANE_PROGRAM}, {"Morvane-legacy", MORVANE_LEGACY_PROGRAM}};
    for (const auto& converter : kConverters) {
        converter_test::ConversionBatch batch;
        batch.Add("tt", "cloud.txt", std::string(converter.name) + ".tt");
        batch.Add("tb", "cloud.txt", std::string(converter.name) + ".tb");
        const test_support::SProgramResult r = batch.Run(converter.program, root_.string());
        ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    }

    // Limits in MB, the rendering threads asked for (null: the user asks for none) and whether
    // the run must convert. Without a setting, llvmpipe would make a rendering thread per
    // processor: the driver then faulted at every other 20 MB of limits up to 1.5 GB. With
    // threads asked for, the start needs room for them. Without threads, the start and this
    // model fit in 330 MB (the start is refused below some 290 MB).
    const struct {
        int limitMb;
        const char* threads;
        bool converts;
    } kRows[] = {{100, nullptr, false}, {245, nullptr, false}, {250, nullptr, false}, {285, nullptr, false},
                 {290, nullptr, false}, {325, nullptr, false}, {330, nullptr, true},  {232, "0", false},
                 {450, "2", false},     {1500, nullptr, true}};
    int row = 0;
    for (const auto& r : kRows) {
        RenderingThreadsScope threads(r.threads);
        for (const auto& converter : kConverters) {
            // Each converter and row in one of the two forms, the forms in turn.
            const std::string mode = (row++ % 2) == 0 ? "tt" : "tb";
            SCOPED_TRACE(std::string(converter.name) + " " + mode + " under " + std::to_string(r.limitMb) +
                         " MB, LP_NUM_THREADS " + (r.threads != nullptr ? r.threads : "not set"));
            WriteTestFile("out", "an earlier output\n");
            const pid_t pid = test_support::StartProgram(
                kPrlimit, {"--as=" + std::to_string(uint64_t(r.limitMb) * kMegabyte), converter.program, mode,
                           "cloud.txt", "out"},
                root_.string(), "/dev/null", (root_ / "log").string(), (root_ / "log").string());
            ASSERT_GT(pid, 0);
            int status = 0;
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            const std::string log = ReadTestFile("log");
            if (WIFSIGNALED(status)) {
                ADD_FAILURE() << "ended by signal " << WTERMSIG(status) << "\n" << log;
                continue;
            }
            ASSERT_TRUE(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            if (r.converts) {
                EXPECT_EQ(0, code) << log;
            }
            if (code == 0) {
                EXPECT_EQ(ReadTestFile(std::string(converter.name) + "." + mode), ReadTestFile("out"));
                continue;
            }
            EXPECT_EQ(3, code) << log;
            EXPECT_TRUE(Contains(log, "<ERROR> Unable to start the engine: out of memory (") ||
                        Contains(log, "<ERROR> Unable to convert \"cloud.txt\": out of memory ("))
                << log;
            EXPECT_EQ("an earlier output\n", ReadTestFile("out"));
            for (const auto& entry : std::filesystem::directory_iterator(root_))
                EXPECT_NE(".tmp", entry.path().extension()) << entry.path();
        }
    }
}

}  // namespace
