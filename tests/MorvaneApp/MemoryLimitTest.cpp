// Both converters under the process's memory limits (address space, data, stack): every run
// ends 0 with the output of a run without a limit, or 3 with an error that names memory and
// nothing written (the output there before kept); never by a signal. A start a limit cannot
// hold ends before the OpenGL driver is loaded (under some such limits the driver follows a
// null pointer), a stack limit before anything that goes deep.
//
// An address-space or data limit cannot apply to the sanitized programs, whose shadow memory
// takes terabytes of both: there the start's check meets limits set for it alone, in this
// process, or answered to the converter by a preloaded module (support/StartConditions.cpp),
// and the table of limits runs in a build without the sanitizers (bench/limit_table.sh runs
// the whole table over the optimised programs).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "platform/StartRoom.h"

namespace {

using converter_test::Contains;
using converter_test::EnvironmentScope;

const char* const kPrlimit = "/usr/bin/prlimit";

constexpr uint64_t kKilobyte = 1024;
constexpr uint64_t kMegabyte = kKilobyte * 1024;

// Sets LP_NUM_THREADS for a scope (null: unsets it); the programs started meanwhile inherit it.
class RenderingThreadsScope : public EnvironmentScope {
public:
    explicit RenderingThreadsScope(const char* count) : EnvironmentScope("LP_NUM_THREADS", count) {}
};

// This process's soft limit of resource, for a scope (RLIM_INFINITY: none).
class ProcessLimitScope {
public:
    ProcessLimitScope(int resource, uint64_t bytes) : resource_(resource) {
        getrlimit(resource_, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        set_ = setrlimit(resource_, &limit) == 0;
    }
    ~ProcessLimitScope() { setrlimit(resource_, &old_); }
    ProcessLimitScope(const ProcessLimitScope&) = delete;
    ProcessLimitScope& operator=(const ProcessLimitScope&) = delete;
    bool IsSet() const { return set_; }

private:
    int resource_;
    rlimit old_{};
    bool set_ = false;
};

TEST(MemoryLimitTest, StartCheckMeetsLimitsSetForIt) {
    RenderingThreadsScope noThreads("0");
    platform::SGlStartRoom free;
    ASSERT_TRUE(platform::GlStartFits(&free));
    ASSERT_EQ(0u, free.addressSpace.limit) << "the tests run without an address-space limit";
    ASSERT_EQ(0u, free.data.limit) << "the tests run without a data limit";
    // The start maps some 214 MB (Mesa's llvmpipe and LLVM) besides what is mapped before it,
    // and writes some 15 MB of heap.
    EXPECT_GE(free.addressSpace.needed, 214 * kMegabyte);
    EXPECT_GE(free.data.needed, 15 * kMegabyte);

    const struct {
        const char* name;
        int resource;
        platform::SStartRoom platform::SGlStartRoom::*room;
    } kLimits[] = {{"address space", RLIMIT_AS, &platform::SGlStartRoom::addressSpace},
                   {"data", RLIMIT_DATA, &platform::SGlStartRoom::data}};
    for (const auto& kind : kLimits) {
        SCOPED_TRACE(kind.name);
        const platform::SStartRoom& unlimited = free.*kind.room;
        ASSERT_GT(unlimited.used, 0u);
        // Limits 16 MB short of the room the start needs, and 16 MB beyond it.
        const uint64_t fitting = unlimited.used + unlimited.needed + 16 * kMegabyte;
        {
            ProcessLimitScope limit(kind.resource, fitting - 32 * kMegabyte);
            ASSERT_TRUE(limit.IsSet());
            platform::SGlStartRoom room;
            EXPECT_FALSE(platform::GlStartFits(&room));
            EXPECT_EQ(fitting - 32 * kMegabyte, (room.*kind.room).limit);
            EXPECT_EQ(unlimited.needed, (room.*kind.room).needed);
            EXPECT_FALSE((room.*kind.room).Fits());
        }
        {
            ProcessLimitScope limit(kind.resource, fitting);
            EXPECT_TRUE(platform::GlStartFits(nullptr));
        }
        // A limit below what is held already leaves nothing.
        {
            ProcessLimitScope limit(kind.resource, unlimited.used / 2);
            platform::SGlStartRoom room;
            EXPECT_FALSE(platform::GlStartFits(&room));
            EXPECT_EQ(0u, (room.*kind.room).Left());
        }
    }
    // Rendering threads asked for need room of their own: each comes with a thread of the
    // compute pool, and each of the two reserves a stack (data in full) and a heap (64 MB of
    // address space).
    RenderingThreadsScope twoThreads("2");
    platform::SGlStartRoom withThreads;
    EXPECT_TRUE(platform::GlStartFits(&withThreads));
    EXPECT_GE(withThreads.addressSpace.needed, free.addressSpace.needed + 2 * 2 * 64 * kMegabyte);
    rlimit stack{};
    ASSERT_EQ(0, getrlimit(RLIMIT_STACK, &stack));
    const uint64_t threadStack = stack.rlim_cur == RLIM_INFINITY ? 2 * kMegabyte : stack.rlim_cur;
    EXPECT_GE(withThreads.data.needed, free.data.needed + 2 * 2 * threadStack);
}

TEST(MemoryLimitTest, MainStackRoomIsSeenFromTheCaller) {
    {
        ProcessLimitScope limit(RLIMIT_STACK, 5 * kMegabyte);
        ASSERT_TRUE(limit.IsSet());
        const platform::SStartRoom room = platform::MainStackRoom();
        EXPECT_EQ(5 * kMegabyte, room.limit);
        // From the stack's top: the arguments, the environment and the test runner's frames.
        EXPECT_GT(room.used, 0u);
        EXPECT_LT(room.used, 1 * kMegabyte);
        EXPECT_EQ(0u, room.needed);
    }
    // Without a limit (where the hard limit lets this process lift it).
    ProcessLimitScope none(RLIMIT_STACK, RLIM_INFINITY);
    if (none.IsSet()) {
        EXPECT_EQ(0u, platform::MainStackRoom().limit);
    }
}

// For its scope, the converters started have support/StartConditions.cpp loaded, and the
// environment variables of answers set for it to read.
class StartConditionsScope : public converter_test::PreloadScope {
public:
    explicit StartConditionsScope(std::initializer_list<std::pair<const char*, std::string>> answers)
        : PreloadScope(START_CONDITIONS, "allocator_may_return_null=1:verify_asan_link_order=0") {
        for (const auto& [name, value] : answers) answers_.emplace_back(name, value);
    }

private:
    std::list<EnvironmentScope> answers_;
};

// The line of out that begins with prefix, without its line end; "" when there is none.
std::string LineBeginning(const std::string& out, const std::string& prefix) {
    const size_t start = out.find(prefix);
    if (start == std::string::npos || (start > 0 && out[start - 1] != '\n')) return "";
    return out.substr(start, out.find('\n', start) - start);
}

class StartCheckTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        CopyBothExamples();
    }
};

TEST_F(StartCheckTest, ConverterEndsAtTheLimitsItReads) {
    // Each limit the start reads: it ends 3 before the OpenGL driver is loaded, its line
    // naming the limit and the figures. The address-space and data limits are answered to the
    // converter, the stack limit is the system's. The user has not set
    // LP_NUM_THREADS, and four processors are answered: the start then needs what it needs
    // without rendering threads only when the converter leaves them out, as it does unless
    // asked for them.
    RenderingThreadsScope unset(nullptr);
    const std::string prefix = "<ERROR> Unable to start the engine: out of memory (";
    platform::SGlStartRoom withoutThreads;
    {
        RenderingThreadsScope none("0");
        platform::GlStartFits(&withoutThreads);
    }
    const auto needs = [](const platform::SStartRoom& room) {
        return ", the start needs " + std::to_string((room.needed + kMegabyte - 1) / kMegabyte) + " MB)";
    };
    {
        SCOPED_TRACE("Morvane, address space and data");
        StartConditionsScope answered({{"ANSWERED_PROCESSORS", "4"},
                                       {"ANSWERED_RLIMIT_AS", std::to_string(200 * kMegabyte)},
                                       {"ANSWERED_RLIMIT_DATA", std::to_string(16 * kMegabyte)}});
        const test_support::SProgramResult r = test_support::RunProgram(MORVANE_PROGRAM, {}, root_.string());
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        const std::string addressSpace = LineBeginning(r.out, prefix + "an address-space limit of 200 MB leaves ");
        const std::string data = LineBeginning(r.out, prefix + "a data limit of 16 MB leaves ");
        EXPECT_TRUE(addressSpace.ends_with(needs(withoutThreads.addressSpace))) << r.out;
        EXPECT_TRUE(data.ends_with(needs(withoutThreads.data))) << r.out;
        EXPECT_FALSE(Contains(r.out, "GL_VENDOR")) << r.out;
    }
    {
        // A stack limit holds a sanitized program too. Checked before anything that goes deep,
        // and so before the console exists: the line as the console would write it, the
        // run's only one.
        SCOPED_TRACE("Morvane-legacy, stack");
        const test_support::SProgramResult r = test_support::RunProgram(
            kPrlimit, {"--stack=" + std::to_string(64 * kKilobyte), MORVANE_LEGACY_PROGRAM}, root_.string());
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        EXPECT_EQ(0u, r.out.find(prefix + "a stack limit of 64 KB leaves ")) << r.out;
        EXPECT_TRUE(Contains(r.out, " KB, the start needs ")) << r.out;
        EXPECT_EQ(r.out.size(), r.out.find(" KB)\n") + 5) << r.out;
    }
}

TEST_F(StartCheckTest, MemoryRunOutWhileStartingIsToldOnTheConsole) {
    // Past the start's check, memory runs out as the effect list is loaded: the console
    // exists, and the error goes there, as every other one.
    StartConditionsScope answered({{"EXHAUSTED_AT_OPEN", ".list"}});
    const test_support::SProgramResult r = test_support::RunProgram(MORVANE_PROGRAM, {}, root_.string());
    EXPECT_EQ(3, r.exitCode) << r.out << r.err;
    const std::string asked = std::to_string(SIZE_MAX / 4);
    const std::string errorLine = "<ERROR> Unable to start the engine: out of memory (" + asked + " bytes asked)\n";
    const size_t report = r.out.find("ErrorMemoryAlloc: " + asked);
    const size_t error = r.out.find(errorLine);
    EXPECT_NE(std::string::npos, report) << r.out;
    ASSERT_NE(std::string::npos, error) << r.out;
    EXPECT_LT(report, error) << r.out;
    // The run's last word.
    EXPECT_EQ(r.out.size(), error + errorLine.size()) << r.out;
    EXPECT_FALSE(Contains(r.err, "Unable to")) << r.err;
}

class MemoryLimitTableTest : public converter_test::ConverterTest {};

TEST_F(MemoryLimitTableTest, EveryRunEndsZeroOrThreeNamingMemory) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "an address-space or data limit cannot apply to the sanitized programs";
#endif
    ASSERT_TRUE(Exists(kPrlimit));
    CopyBothExamples();
    WriteTestFile("skin.tga", converter_test::TinyTga());
    // Arrays read and written in pieces on several threads (900 KB of text).
    WriteTestFile("cloud.txt", converter_test::CloudModelText(8000, 8000));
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

    // The limit (prlimit's option and its value in KB), the rendering threads asked for (null:
    // the user asks for none) and whether the run must convert. Address space: without a
    // setting, llvmpipe would make a rendering thread per processor: the driver then faulted at
    // every other 20 MB of limits up to 1.5 GB. With threads asked for, the start needs room
    // for them. Without threads, the start and this model fit in 330 MB (the start is refused
    // below some 290 MB). Data: the start takes some 17 MB, each rendering thread two stacks
    // (the driver faulted under 64 to 80 MB with four). Stack: the main thread's stack was grown
    // past the limit at start (every run faulted under 256 KB); a run needs some 85 KB.
    const struct {
        const char* limit;
        uint64_t kilobytes;
        const char* threads;
        bool converts;
    } kRows[] = {{"as", 100 * 1024, nullptr, false},   {"as", 245 * 1024, nullptr, false},
                 {"as", 250 * 1024, nullptr, false},   {"as", 285 * 1024, nullptr, false},
                 {"as", 290 * 1024, nullptr, false},   {"as", 325 * 1024, nullptr, false},
                 {"as", 330 * 1024, nullptr, true},    {"as", 232 * 1024, "0", false},
                 {"as", 450 * 1024, "2", false},       {"as", 1500 * 1024, nullptr, true},
                 {"data", 16 * 1024, nullptr, false},  {"data", 64 * 1024, "4", false},
                 {"data", 80 * 1024, "4", false},      {"data", 256 * 1024, "4", true},
                 {"data", 64 * 1024, nullptr, true},   {"stack", 64, nullptr, false},
                 {"stack", 128, "4", false},           {"stack", 8192, nullptr, true}};
    int row = 0;
    for (const auto& r : kRows) {
        RenderingThreadsScope threads(r.threads);
        for (const auto& converter : kConverters) {
            // Each converter and row in one of the two forms, the forms in turn.
            const std::string mode = (row++ % 2) == 0 ? "tt" : "tb";
            SCOPED_TRACE(std::string(converter.name) + " " + mode + " under --" + r.limit + " of " +
                         std::to_string(r.kilobytes) + " KB, LP_NUM_THREADS " + (r.threads != nullptr ? r.threads : "not set"));
            WriteTestFile("out", "an earlier output\n");
            const pid_t pid = test_support::StartProgram(
                kPrlimit, {std::string("--") + r.limit + "=" + std::to_string(r.kilobytes * kKilobyte), converter.program, mode,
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
