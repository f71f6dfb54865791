// Both converters under the process's memory limits (address space, data, stack): every run
// ends 0 with the output of a run without a limit, or 3 with an error that names memory and
// nothing written (the output there before kept); never by a signal. A start a limit cannot
// hold ends before the OpenGL driver is loaded (under some such limits the driver follows a
// null pointer), a stack limit before anything that goes deep.
//
// An address-space or data limit cannot apply to the sanitized programs, whose shadow memory
// takes terabytes of both: there the start's check meets limits answered to the converter by
// a preloaded module (support/StartConditions.cpp), and the tests under real limits run the
// converters built without the sanitizers (in a sanitized test build, the optimised ones beside
// it; bench/limit_table.sh runs a larger table over those). A stack limit holds a sanitized
// program too.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <list>
#include <optional>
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

// The stack a new thread of this process gets when its maker does not choose one, for a scope.
class DefaultThreadStackScope {
public:
    explicit DefaultThreadStackScope(uint64_t bytes) {
        pthread_attr_t attributes;
        if (pthread_getattr_default_np(&attributes) != 0) return;
        if (pthread_attr_getstacksize(&attributes, &old_) == 0 && pthread_attr_setstacksize(&attributes, bytes) == 0)
            set_ = pthread_setattr_default_np(&attributes) == 0;
        pthread_attr_destroy(&attributes);
    }
    ~DefaultThreadStackScope() {
        pthread_attr_t attributes;
        if (!set_ || pthread_getattr_default_np(&attributes) != 0) return;
        if (pthread_attr_setstacksize(&attributes, old_) == 0) pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
    DefaultThreadStackScope(const DefaultThreadStackScope&) = delete;
    DefaultThreadStackScope& operator=(const DefaultThreadStackScope&) = delete;
    bool IsSet() const { return set_; }

private:
    size_t old_ = 0;
    bool set_ = false;
};

TEST(MemoryLimitTest, StartRoomHoldsEveryThreadStackWhateverItsSize) {
    // A thread's stack is as large as the stack limit (glibc gives new threads stacks of its
    // size), which may be as large as a 64-bit figure holds: the room the start names holds
    // the stacks it counts (those of the two rendering threads asked for here and of their
    // compute threads), or is the largest figure, which no limit leaves; it never wraps around
    // to less. (4 stacks of 2^62 bytes are 2^64, 0 once wrapped.)
    RenderingThreadsScope two("2");
    uint64_t lastAddressSpace = 0, lastData = 0;
    for (const uint64_t stack : {8 * kMegabyte, uint64_t(1) << 40, uint64_t(1) << 61, (uint64_t(1) << 62) - 4096,
                                 uint64_t(1) << 62, uint64_t(1) << 63}) {
        SCOPED_TRACE("thread stacks of " + std::to_string(stack) + " bytes");
        platform::SGlStartRoom room;
        {
            DefaultThreadStackScope stacks(stack);
            ASSERT_TRUE(stacks.IsSet());
            platform::GlStartFits(&room);
        }
        const unsigned __int128 stacks = static_cast<unsigned __int128>(stack) * 4;
        const uint64_t least = stacks > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(stacks);
        EXPECT_LE(least, room.addressSpace.needed);
        EXPECT_LE(least, room.data.needed);
        EXPECT_LE(lastAddressSpace, room.addressSpace.needed);
        EXPECT_LE(lastData, room.data.needed);
        lastAddressSpace = room.addressSpace.needed;
        lastData = room.data.needed;
    }
    EXPECT_EQ(UINT64_MAX, lastAddressSpace);
    EXPECT_EQ(UINT64_MAX, lastData);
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

// The figure of a start's refusal line: "... limit of L MB leaves X MB, the start needs N MB)"
// gives leaves X and needs N; false when line is not such a line.
bool StartFigures(const std::string& line, uint64_t* leaves, uint64_t* needs) {
    const size_t left = line.find(" leaves "), needed = line.find(", the start needs ");
    if (left == std::string::npos || needed == std::string::npos) return false;
    *leaves = std::stoull(line.substr(left + 8));
    *needs = std::stoull(line.substr(needed + 18));
    return true;
}

// The processors this thread may run on, for a scope: the first count of those it could run
// on before (0: all of them). The programs started meanwhile inherit them.
class ProcessorsScope {
public:
    explicit ProcessorsScope(int count) {
        had_ = sched_getaffinity(0, sizeof old_, &old_) == 0;
        if (!had_ || count == 0) return;
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        int taken = 0;
        for (int processor = 0; processor < CPU_SETSIZE && taken < count; ++processor) {
            if (!CPU_ISSET(processor, &old_)) continue;
            CPU_SET(processor, &fewer);
            ++taken;
        }
        set_ = taken == count && sched_setaffinity(0, sizeof fewer, &fewer) == 0;
    }
    ~ProcessorsScope() {
        if (set_) sched_setaffinity(0, sizeof old_, &old_);
    }
    ProcessorsScope(const ProcessorsScope&) = delete;
    ProcessorsScope& operator=(const ProcessorsScope&) = delete;
    // False when the count asked for could not be set (fewer processors than that to run on).
    bool IsSet(int count) const { return count == 0 ? had_ : set_; }

private:
    cpu_set_t old_{};
    bool had_ = false;
    bool set_ = false;
};

TEST_F(StartCheckTest, StartEndsThreeShortOfTheRoomItNamesAndConvertsBeyond) {
    // For each way of writing LP_NUM_THREADS: under address-space and data limits that leave
    // nothing, the start ends 3 naming the room it needs; short of that room it ends 3 before
    // the engine starts, beyond it it converts. The limits are answered to the converter, as
    // what they leave beside what it holds (a sanitized converter holds terabytes). The
    // threads the converting run started tell how many the driver made: the start must ask
    // more room where the driver makes more threads, and as much where it makes as many. The
    // driver reads the number as C's strtol does, in C's notation (0x4 is 4, 010 is 8), and
    // keeps it in an unsigned 32-bit count, capped at 32: -1 makes the most, as do 32 and 33,
    // 99999999999 wraps to more than the cap, 4294967296 to none; a value that holds no number,
    // one per processor the process may run on, none on a single processor; unset, the
    // converter asks for none. Some rows run on fewer processors than the machine has.
    const struct {
        const char* form;
        int processors;  // the first this many of the test's processors; 0: all of them
    } kForms[] = {{nullptr, 0}, {"0", 0},   {"2", 0},     {"-1", 0},   {"99999999999", 0}, {"4294967296", 0},
                  {"", 0},      {"4", 0},   {"0x4", 0},   {"8", 0},    {"010", 0},         {"20", 0},
                  {"32", 0},    {"33", 0},  {"", 2},      {"many", 2}, {"", 1}};
    struct SRow {
        std::string form;
        uint64_t addressSpace = 0, data = 0;  // the room the start names, in MB
        unsigned long threadsMade = 0;
    };
    std::vector<SRow> rows;
    const std::string prefix = "<ERROR> Unable to start the engine: out of memory (";
    for (const auto& [form, processors] : kForms) {
        SRow row;
        row.form = form != nullptr ? std::string("\"") + form + "\"" : "not set";
        if (processors != 0) row.form += " on " + std::to_string(processors) + " processor" + (processors > 1 ? "s" : "");
        SCOPED_TRACE("LP_NUM_THREADS " + row.form);
        RenderingThreadsScope threads(form);
        ProcessorsScope fewer(processors);
        ASSERT_TRUE(fewer.IsSet(processors)) << "fewer processors to run on than that";
        {
            // Limits below what the converter holds leave nothing.
            StartConditionsScope answered({{"ANSWERED_RLIMIT_AS", std::to_string(1 * kMegabyte)},
                                           {"ANSWERED_RLIMIT_DATA", std::to_string(1 * kMegabyte)}});
            const test_support::SProgramResult r = test_support::RunProgram(MORVANE_PROGRAM, {"tt", "ship.txt", "out"}, root_.string());
            ASSERT_EQ(3, r.exitCode) << r.out << r.err;
            uint64_t leaves = 1;
            ASSERT_TRUE(StartFigures(LineBeginning(r.out, prefix + "an address-space limit of 1 MB leaves "), &leaves,
                                     &row.addressSpace)) << r.out;
            EXPECT_EQ(0u, leaves);
            leaves = 1;
            ASSERT_TRUE(StartFigures(LineBeginning(r.out, prefix + "a data limit of 1 MB leaves "), &leaves, &row.data)) << r.out;
            EXPECT_EQ(0u, leaves);
            EXPECT_FALSE(Contains(r.out, "GL_VENDOR")) << r.out;
        }
        {
            // 8 MB short of what it names, each limit: the start ends 3 before the engine
            // starts, each line saying what its limit leaves.
            StartConditionsScope answered({{"ANSWERED_RLIMIT_AS", "+" + std::to_string((row.addressSpace - 8) * kMegabyte)},
                                           {"ANSWERED_RLIMIT_DATA", "+" + std::to_string((row.data - 8) * kMegabyte)}});
            const test_support::SProgramResult r = test_support::RunProgram(MORVANE_PROGRAM, {"tt", "ship.txt", "out"}, root_.string());
            ASSERT_EQ(3, r.exitCode) << r.out << r.err;
            const struct {
                const char* name;
                uint64_t needs;
            } kLimits[] = {{"an address-space", row.addressSpace}, {"a data", row.data}};
            for (const auto& limit : kLimits) {
                uint64_t leaves = 0, needs = 0;
                ASSERT_TRUE(StartFigures(LineBeginning(r.out, prefix + limit.name + " limit of "), &leaves, &needs)) << r.out;
                EXPECT_EQ(limit.needs, needs) << r.out;
                // What the converter took between its limit's answer and its count of what it holds.
                EXPECT_LE(limit.needs - 9, leaves) << r.out;
                EXPECT_GE(limit.needs - 8, leaves) << r.out;
            }
            EXPECT_FALSE(Contains(r.out, "GL_VENDOR")) << r.out;
            EXPECT_FALSE(Exists("out"));
        }
        {
            // 8 MB beyond: it converts.
            StartConditionsScope answered({{"ANSWERED_RLIMIT_AS", "+" + std::to_string((row.addressSpace + 8) * kMegabyte)},
                                           {"ANSWERED_RLIMIT_DATA", "+" + std::to_string((row.data + 8) * kMegabyte)},
                                           {"THREADS_MADE_TO", (root_ / "threads").string()}});
            const test_support::SProgramResult r = test_support::RunProgram(MORVANE_PROGRAM, {"tt", "ship.txt", "out"}, root_.string());
            ASSERT_EQ(0, r.exitCode) << r.out << r.err;
            EXPECT_TRUE(Contains(r.out, "GL_VENDOR")) << r.out;
            EXPECT_TRUE(Exists("out"));
            std::filesystem::remove(root_ / "out");
            row.threadsMade = std::stoul("0" + ReadTestFile("threads"));
            EXPECT_GT(row.threadsMade, 0u);
        }
        rows.push_back(row);
    }
    for (const SRow& one : rows) {
        for (const SRow& other : rows) {
            SCOPED_TRACE("LP_NUM_THREADS " + one.form + ": " + std::to_string(one.threadsMade) + " threads made, " +
                         other.form + ": " + std::to_string(other.threadsMade));
            if (one.threadsMade == other.threadsMade) {
                EXPECT_EQ(one.addressSpace, other.addressSpace);
                EXPECT_EQ(one.data, other.data);
            } else if (one.threadsMade > other.threadsMade) {
                EXPECT_GT(one.addressSpace, other.addressSpace);
                EXPECT_GT(one.data, other.data);
            }
        }
    }
    // The forms make the threads the driver's reading gives, and the start names their room:
    // the table compares what it means to.
    const auto rowOf = [&rows](const std::string& form) {
        for (const SRow& row : rows)
            if (row.form == form) return row;
        ADD_FAILURE() << "no row " << form;
        return SRow();
    };
    const auto expectAsMany = [](const SRow& one, const SRow& other) {
        EXPECT_EQ(one.threadsMade, other.threadsMade) << one.form << " against " << other.form;
        EXPECT_EQ(one.addressSpace, other.addressSpace) << one.form << " against " << other.form;
        EXPECT_EQ(one.data, other.data) << one.form << " against " << other.form;
    };
    const auto expectMore = [](const SRow& one, const SRow& other) {
        EXPECT_GT(one.threadsMade, other.threadsMade) << one.form << " against " << other.form;
        EXPECT_GT(one.addressSpace, other.addressSpace) << one.form << " against " << other.form;
        EXPECT_GT(one.data, other.data) << one.form << " against " << other.form;
    };
    expectMore(rowOf("\"-1\""), rowOf("\"2\""));
    expectMore(rowOf("\"2\""), rowOf("\"0\""));
    expectAsMany(rowOf("\"0x4\""), rowOf("\"4\""));
    expectAsMany(rowOf("\"010\""), rowOf("\"8\""));
    expectMore(rowOf("\"8\""), rowOf("\"4\""));
    expectMore(rowOf("\"32\""), rowOf("\"20\""));
    expectMore(rowOf("\"20\""), rowOf("\"8\""));
    expectAsMany(rowOf("\"33\""), rowOf("\"32\""));
    expectAsMany(rowOf("\"-1\""), rowOf("\"32\""));
    expectAsMany(rowOf("\"\" on 2 processors"), rowOf("\"2\""));
    expectAsMany(rowOf("\"many\" on 2 processors"), rowOf("\"2\""));
    expectAsMany(rowOf("\"\" on 1 processor"), rowOf("\"0\""));
}

TEST_F(StartCheckTest, StackLimitsEndInTheCheckOrConvert) {
    // A stack limit holds a sanitized converter too. Under a limit that leaves the start what
    // it names, the run converts; under one that does not, it ends 3 at the start, before the
    // engine, with its line. Limits under the room the start names (112 KB besides what the
    // stack holds at main) are refused whatever the stack holds; from 128 KB, a run refused
    // says its limit leaves less than that room. The start grows the stack within what the
    // limit leaves: grown beyond it, the runs under limits to 256 KB would end short of
    // converting.
    const std::string prefix = "<ERROR> Unable to start the engine: out of memory (a stack limit of ";
    const struct {
        const char* name;
        const char* program;
        const char* model;
    } kConverters[] = {{"Morvane", MORVANE_PROGRAM, "ship.txt"}, {"Morvane-legacy", MORVANE_LEGACY_PROGRAM, "boat.txt"}};
    for (const auto& converter : kConverters) {
        const test_support::SProgramResult reference =
            test_support::RunProgram(converter.program, {"tt", converter.model, "reference"}, root_.string());
        ASSERT_EQ(0, reference.exitCode) << reference.out << reference.err;
        for (const uint64_t kilobytes : {64, 96, 104, 112, 120, 128, 160, 192, 224, 256}) {
            SCOPED_TRACE(std::string(converter.name) + " under a stack limit of " + std::to_string(kilobytes) + " KB");
            const test_support::SProgramResult r = test_support::RunProgram(
                kPrlimit, {"--stack=" + std::to_string(kilobytes * kKilobyte), converter.program, "tt", converter.model, "out"},
                root_.string());
            ASSERT_EQ(0, r.signal) << r.out << r.err;
            if (r.exitCode == 0) {
                EXPECT_LT(112u, kilobytes) << r.out;
                EXPECT_EQ(ReadTestFile("reference"), ReadTestFile("out"));
                std::filesystem::remove(root_ / "out");
                continue;
            }
            EXPECT_EQ(3, r.exitCode) << r.out << r.err;
            // The run's only line.
            uint64_t leaves = 0, needs = 0;
            EXPECT_EQ(0u, r.out.find(prefix + std::to_string(kilobytes) + " KB leaves ")) << r.out;
            ASSERT_TRUE(StartFigures(r.out, &leaves, &needs)) << r.out;
            EXPECT_EQ(r.out.size(), r.out.find(" KB)\n") + 5) << r.out;
            EXPECT_LT(leaves, needs);
            EXPECT_FALSE(Exists("out"));
        }
    }
}

TEST_F(StartCheckTest, HugeStackLimitEndsInTheCheckOrConverts) {
    // Each thread's stack is as large as the stack limit: under one of 2^62 bytes, the room the
    // start needs for two rendering threads (four stacks) is beyond any limit, and the start
    // ends 3 naming it under an address-space and a data limit of a terabyte beyond what the
    // converter holds (answered). Without such limits the run converts or ends 3 naming
    // memory, never by a signal.
    const std::string hugeStack = "--stack=" + std::to_string(uint64_t(1) << 62);
    const std::string prefix = "<ERROR> Unable to start the engine: out of memory (";
    RenderingThreadsScope two("2");
    const struct {
        const char* name;
        const char* program;
        const char* model;
    } kConverters[] = {{"Morvane", MORVANE_PROGRAM, "ship.txt"}, {"Morvane-legacy", MORVANE_LEGACY_PROGRAM, "boat.txt"}};
    for (const auto& converter : kConverters) {
        SCOPED_TRACE(converter.name);
        {
            StartConditionsScope answered({{"ANSWERED_RLIMIT_AS", "+" + std::to_string(uint64_t(1) << 40)},
                                           {"ANSWERED_RLIMIT_DATA", "+" + std::to_string(uint64_t(1) << 40)}});
            const test_support::SProgramResult r =
                test_support::RunProgram(kPrlimit, {hugeStack, converter.program, "tt", converter.model, "out"}, root_.string());
            ASSERT_EQ(0, r.signal) << r.out << r.err;
            EXPECT_EQ(3, r.exitCode) << r.out << r.err;
            for (const char* limit : {"an address-space", "a data"}) {
                uint64_t leaves = 0, needs = 0;
                ASSERT_TRUE(StartFigures(LineBeginning(r.out, prefix + limit + " limit of "), &leaves, &needs)) << r.out;
                EXPECT_LE((uint64_t(1) << 20) - 64, leaves) << r.out;
                EXPECT_LT(leaves, needs) << r.out;
            }
            EXPECT_FALSE(Contains(r.out, "GL_VENDOR")) << r.out;
            EXPECT_FALSE(Exists("out"));
        }
        const test_support::SProgramResult r =
            test_support::RunProgram(kPrlimit, {hugeStack, converter.program, "tt", converter.model, "out"}, root_.string());
        ASSERT_EQ(0, r.signal) << r.out << r.err;
        if (r.exitCode == 0) {
            EXPECT_TRUE(Exists("out"));
            std::filesystem::remove(root_ / "out");
        } else {
            EXPECT_EQ(3, r.exitCode) << r.out << r.err;
            EXPECT_TRUE(Contains(r.out, "<ERROR> Unable to start the engine: out of memory (")) << r.out;
            EXPECT_FALSE(Exists("out"));
        }
    }
}

// A converter without the sanitizers (in a sanitized test build, the optimised one that `make
// test-build` builds beside it) under real address-space limits, for no, two and four
// rendering threads: a limit that leaves the room the start names and a step more converts;
// one a few MB short ends 3 at the start, naming memory. The room named is the room the driver
// takes here and a fifth more for other versions: with the converter told that its limit
// leaves that room (answered) and the real limit anywhere between that room less its fifth and
// the room, the driver starts and the run converts. Short of what it takes, in narrow bands of
// limits, the driver follows a null pointer or makes no context; the highest band lies just
// under the room less its fifth. Under a stack limit of 2^62 bytes each thread's stack is as
// large: the start ends 3, whatever the address space.
class PlainConverterLimitTest : public StartCheckTest {
protected:
    void ExpectStartHeldByTheRoomItNames(const char* program, const char* model);
};

void PlainConverterLimitTest::ExpectStartHeldByTheRoomItNames(const char* program, const char* model) {
    const std::string prefix = "<ERROR> Unable to start the engine: out of memory (";
    const auto asLimit = [](uint64_t megabytes) { return "--as=" + std::to_string(megabytes * kMegabyte); };
    ASSERT_TRUE(Exists(program)) << program << ": build it with make test-build";
    const test_support::SProgramResult reference =
        test_support::RunProgram(program, {"tt", model, "reference"}, root_.string());
    ASSERT_EQ(0, reference.exitCode) << reference.out << reference.err;
    // Converts under limit (in MB; answered: the limit the converter is told leaves that
    // many MB beside what it holds, 0: the real one).
    const auto expectConverts = [&](uint64_t limit, uint64_t answered) {
        SCOPED_TRACE("under a limit of " + std::to_string(limit) + " MB" +
                     (answered != 0 ? ", told it leaves " + std::to_string(answered) + " MB" : ""));
        std::optional<StartConditionsScope> told;
        if (answered != 0) told.emplace(std::initializer_list<std::pair<const char*, std::string>>{
            {"ANSWERED_RLIMIT_AS", "+" + std::to_string(answered * kMegabyte)}});
        const test_support::SProgramResult r =
            test_support::RunProgram(kPrlimit, {asLimit(limit), program, "tt", model, "out"}, root_.string());
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_TRUE(ReadTestFile("reference") == ReadTestFile("out")) << "another output";
        std::filesystem::remove(root_ / "out");
    };
    for (const char* threads : {"0", "2", "4"}) {
        SCOPED_TRACE(std::string("LP_NUM_THREADS ") + threads);
        RenderingThreadsScope asked(threads);
        // What the converter holds (rounded up) and the room it names.
        uint64_t holds = 0, room = 0;
        {
            const test_support::SProgramResult r =
                test_support::RunProgram(kPrlimit, {asLimit(64), program, "tt", model, "out"}, root_.string());
            ASSERT_EQ(3, r.exitCode) << r.out << r.err;
            uint64_t leaves = 0;
            ASSERT_TRUE(StartFigures(LineBeginning(r.out, prefix + "an address-space limit of 64 MB leaves "), &leaves, &room))
                << r.out;
            ASSERT_LT(leaves, 64u);
            holds = 64 - leaves;
        }
        // The room and a step: it converts.
        expectConverts(holds + room + 2, 0);
        {
            // A few MB short: the start ends 3 naming it, before the driver, nothing written.
            const test_support::SProgramResult r = test_support::RunProgram(
                kPrlimit, {asLimit(holds + room - 4), program, "tt", model, "out"}, root_.string());
            EXPECT_EQ(0, r.signal) << r.out << r.err;
            EXPECT_EQ(3, r.exitCode) << r.out << r.err;
            EXPECT_TRUE(Contains(r.out, prefix + "an address-space limit of " + std::to_string(holds + room - 4) + " MB"))
                << r.out;
            EXPECT_FALSE(Contains(r.out, "GL_VENDOR")) << r.out;
            EXPECT_FALSE(Exists("out"));
        }
        // Between the room less its fifth (and a step) and the room, in steps narrower than
        // the bands where the driver fails.
        for (uint64_t limit = (room * 5 + 5) / 6 + 2; limit < room; limit += 3)
            expectConverts(holds + limit, room + 2);
    }
    {
        RenderingThreadsScope two("2");
        const test_support::SProgramResult r = test_support::RunProgram(
            kPrlimit, {"--stack=" + std::to_string(uint64_t(1) << 62), asLimit(2048), program, "tt", model, "out"},
            root_.string());
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, prefix + "an address-space limit of 2048 MB leaves ")) << r.out;
        EXPECT_FALSE(Exists("out"));
    }
}

TEST_F(PlainConverterLimitTest, StartIsHeldByTheRoomItNames) {
    ExpectStartHeldByTheRoomItNames(MORVANE_PLAIN_PROGRAM, "ship.txt");
}

TEST_F(PlainConverterLimitTest, OlderConverterStartIsHeldByTheRoomItNames) {
    ExpectStartHeldByTheRoomItNames(MORVANE_PLAIN_LEGACY_PROGRAM, "boat.txt");
}

class MemoryLimitTableTest : public converter_test::ConverterTest {};

TEST_F(MemoryLimitTableTest, EveryRunEndsZeroOrThreeNamingMemory) {
    // The converters without the sanitizers, which the limits hold.
    ASSERT_TRUE(Exists(kPrlimit));
    CopyBothExamples();
    WriteTestFile("skin.tga", converter_test::TinyTga());
    // Arrays read and written in pieces on several threads (900 KB of text).
    WriteTestFile("cloud.txt", converter_test::CloudModelText(8000, 8000));
    const struct {
        const char* name;
        const char* program;
    } kConverters[] = {{"Morvane", MORVANE_PLAIN_PROGRAM}, {"Morvane-legacy", MORVANE_PLAIN_LEGACY_PROGRAM}};
    for (const auto& converter : kConverters) {
        ASSERT_TRUE(Exists(converter.program)) << converter.program << ": build it with make test-build";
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
    // for them (the driver faulted at 594 MB with two, at 882 MB with four, and a negative
    // number makes 32). Without threads, the start and this model fit in 370 MB (the start is
    // refused below some 367 MB; in a few runs the driver faulted at 306 MB). Data: the start
    // takes some 17 MB, each rendering thread two stacks (the driver faulted under 64 to 80 MB
    // with four, under 80 and 160 MB with -1 or -4). Stack: the main thread's stack was grown
    // past the limit at start (every run faulted under 256 KB); a run needs some 85 KB.
    const struct {
        const char* limit;
        uint64_t kilobytes;
        const char* threads;
        bool converts;
    } kRows[] = {{"as", 100 * 1024, nullptr, false},   {"as", 245 * 1024, nullptr, false},
                 {"as", 250 * 1024, nullptr, false},   {"as", 285 * 1024, nullptr, false},
                 {"as", 290 * 1024, nullptr, false},   {"as", 325 * 1024, nullptr, false},
                 {"as", 370 * 1024, nullptr, true},    {"as", 232 * 1024, "0", false},
                 {"as", 306 * 1024, nullptr, false},   {"as", 450 * 1024, "2", false},
                 {"as", 594 * 1024, "2", false},       {"as", 595 * 1024, "2", false},
                 {"as", 882 * 1024, "4", false},       {"as", 300 * 1024, "-1", false},
                 {"as", 1500 * 1024, "-4", false},     {"as", 1500 * 1024, nullptr, true},
                 {"data", 80 * 1024, "-1", false},     {"data", 160 * 1024, "-4", false},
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
            const std::vector<std::string> args = {
                std::string("--") + r.limit + "=" + std::to_string(r.kilobytes * kKilobyte), converter.program, mode,
                "cloud.txt", "out"};
            const std::string logPath = (root_ / "log").string();
            const pid_t pid = test_support::StartProgram(kPrlimit, args, root_.string(), "/dev/null", logPath, logPath);
            ASSERT_GT(pid, 0);
            int status = 0;
            if (!test_support::AwaitProgram(pid, test_support::CommandLine(kPrlimit, args), &status)) continue;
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
