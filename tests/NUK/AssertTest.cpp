/*
 * Checks how assert_fatal, assert_rls and log_printf turn a message into reports. An assert site
 * sets its file and line first, then makes the call; the registered LogFacility passes the text
 * with a level to its callback, and the two asserts also dump the stack and write a box to stderr,
 * answered through the MORVANE_ASSERT environment variable. ReportCapture provides a facility for
 * a test's scope and keeps what arrives. With no facility registered the calls answer -1 and print
 * nothing, so the order in which facilities come and go matters.
 */
#include "NUK/Assert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "NUK/LogFacility.h"
#include "ReportCapture.h"

using nuk_test::ReportCapture;
using nuk_test::ScopedEnv;

namespace {

// Searching backwards from position 0 can match at the start alone, so a long text is not scanned.
bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

}  // namespace

TEST(AssertWithoutFacility, ReportsAreSilent) {
    {
        ReportCapture capture;  // a facility that comes and goes leaves no trace
    }
    // Stops the test if a facility is still registered, since the silence checked below depends on
    // there being none.
    ASSERT_EQ(nullptr, nuk::LogFacility::Get());
    testing::internal::CaptureStderr();
    assert_set_location("x.cpp", 1);
    // -1 is distinct from the box's answers, 0 for Ignore and 1 for Retry.
    EXPECT_EQ(-1, assert_fatal("boom %d", 1));
    EXPECT_EQ(-1, assert_rls("boom"));
    EXPECT_EQ(-1, log_printf("text"));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(AssertFatal, ComposesTextDumpsStackAndShowsBox) {
    ReportCapture capture("1.2.3");
    assert_set_location("src/thing.cpp", 42);
    EXPECT_EQ(0, assert_fatal("bad count %d of %s", 7, "meshes"));  // headless Ignore

    // The message, the search path and at least one stack frame; it must be an ASSERT because the
    // checks below index all three.
    ASSERT_GE(capture.Reports().size(), 3u);
    const nuk_test::SReport& first = capture.Reports()[0];
    EXPECT_EQ(nuk::LOG_LEVEL_FATAL_ASSERT, first.level);
    EXPECT_EQ("ver: 1.2.3 file:src/thing.cpp line:42 bad count 7 of meshes\n", first.text);
    // Every dump line goes to the callback at the same level; the walk starts in the report.
    EXPECT_TRUE(StartsWith(capture.Reports()[1].text, "SymInit search path: /")) << capture.Reports()[1].text;
    EXPECT_TRUE(StartsWith(capture.Reports()[2].text, "assert_fatal(char const*, ...) at line ??? addr:0x"))
        << capture.Reports()[2].text;
    EXPECT_TRUE(StartsWith(capture.Reports().back().text, "StackWalk:"));
    for (const nuk_test::SReport& r : capture.Reports()) EXPECT_EQ(nuk::LOG_LEVEL_FATAL_ASSERT, r.level);

    // The box shows the report followed by the dump.
    const std::string box = capture.TakeStderr();
    EXPECT_TRUE(StartsWith(box, "[assert_fatal]\n" + first.text + "SymInit search path: ")) << box;
    EXPECT_NE(std::string::npos, box.find("StackWalk:"));
}

TEST(AssertFatal, AnswersFollowTheBox) {
    ReportCapture capture;
    const struct {
        const char* choice;
        int answer;
    } cases[] = {{"ignore", 0}, {"retry", 1}, {nullptr, 0}};
    for (const auto& c : cases) {
        ScopedEnv env("MORVANE_ASSERT", c.choice);
        assert_set_location("a.cpp", 1);
        // The site is the same in each round: repeating it limits the stack dump, not the box or
        // its answer.
        EXPECT_EQ(c.answer, assert_fatal("x")) << (c.choice ? c.choice : "default");
    }
    // The site pattern breaks into the debugger on Retry, which goes on when none is attached.
    ScopedEnv env("MORVANE_ASSERT", "retry");
    NUK_ASSERT_FATAL("ErrorArray");
    EXPECT_EQ(1, capture.CountFatal("ErrorArray"));
}

TEST(AssertFatalDeathTest, AbortEndsTheProcessWithCode66) {
    // The statement runs in a child process, so the changed environment and the exit stay out of
    // this one. If abort let the call return, the child would exit with 0 instead of 66 and the
    // test would fail.
    EXPECT_EXIT(
        {
            setenv("MORVANE_ASSERT", "abort", 1);
            nuk::LogFacility facility(nullptr, nullptr, "v", nullptr);
            assert_set_location("a.cpp", 1);
            assert_fatal("fatal");
            std::fprintf(stderr, "went on\n");
            std::exit(0);
        },
        testing::ExitedWithCode(66), "\\[assert_fatal\\]");
}

TEST(AssertFatal, LongMessageIsCutToTheBuffer) {
    ReportCapture capture;
    const std::string huge(100000, 'x');
    assert_set_location("a.cpp", 1);
    assert_fatal("%s", huge.c_str());
    const std::string text = capture.Texts(nuk::LOG_LEVEL_FATAL_ASSERT).at(0);
    // A 64 KiB buffer holds 65535 characters and the terminating null. The cut falls on the
    // message, so the newline still ends the text and an x stands before it.
    EXPECT_EQ(64u * 1024 - 1, text.size());
    EXPECT_EQ('\n', text.back());
    EXPECT_EQ('x', text[text.size() - 2]);
}

TEST(AssertRls, AbortSilencesTheSiteForTheRestOfTheRun) {
    ReportCapture capture;
    {
        ScopedEnv env("MORVANE_ASSERT", "abort");
        assert_set_location("dir/Load.cpp", 10);
        EXPECT_EQ(0, assert_rls("param %s", "tex"));  // the process goes on
    }
    const std::vector<std::string> shown = capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT);
    ASSERT_EQ(1u, shown.size());
    // A release report starts at the file, without the version that a fatal one puts first.
    EXPECT_EQ("file:dir/Load.cpp line:10 param tex\n", shown[0]);
    EXPECT_NE(std::string::npos, capture.TakeStderr().find("[assert_rls]\nfile:dir/Load.cpp line:10 param tex\n"));

    // Same site (file compared without regard to case): no callback, no dump, no box.
    capture.Clear();
    // MORVANE_ASSERT is no longer set to abort here, so the silence comes from what the facility
    // remembers of the site.
    assert_set_location("DIR/load.CPP", 10);
    EXPECT_EQ(0, assert_rls("again"));
    EXPECT_TRUE(capture.Reports().empty());
    EXPECT_EQ("", capture.TakeStderr());
    EXPECT_EQ(1u, capture.Facility().SiteCount());

    // Another line of the same file still reports.
    ScopedEnv env("MORVANE_ASSERT", "retry");
    assert_set_location("dir/Load.cpp", 11);
    EXPECT_EQ(1, assert_rls("other"));
    EXPECT_EQ(1u, capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT).size());
    EXPECT_EQ(2u, capture.Facility().SiteCount());
    assert_set_location("dir/Load.cpp", 11);
    EXPECT_EQ(1, assert_rls("other"));  // Retry does not silence
    EXPECT_EQ(2u, capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT).size());
    EXPECT_EQ(2u, capture.Facility().SiteCount());
}

TEST(AssertRls, IgnoreAnswersZeroAndDumpsAtLevel1) {
    ReportCapture capture;
    assert_set_location("a.cpp", 3);
    EXPECT_EQ(0, assert_rls("x"));
    ASSERT_GE(capture.Reports().size(), 3u);
    for (const nuk_test::SReport& r : capture.Reports()) EXPECT_EQ(nuk::LOG_LEVEL_RLS_ASSERT, r.level);
    // Reports 0 and 1 are the message and the search path, so 2 is the first frame: the walk
    // starts in assert_rls itself.
    EXPECT_TRUE(StartsWith(capture.Reports()[2].text, "assert_rls(char const*, ...) at line ???"));
}

TEST(LogPrintf, HandsTheTextOnAsItIs) {
    ReportCapture capture;
    EXPECT_EQ(1, log_printf("opened %s (%d)", "a.fat", 3));
    const std::string huge(70000, 'y');
    EXPECT_EQ(1, log_printf("%s", huge.c_str()));
    ASSERT_EQ(2u, capture.Reports().size());
    EXPECT_EQ(nuk::LOG_LEVEL_LOG, capture.Reports()[0].level);
    EXPECT_EQ("opened a.fat (3)", capture.Reports()[0].text);
    // Cut to the same 65535 characters as an assert, but all of them are text, because no newline
    // is added.
    EXPECT_EQ(std::string(64 * 1024 - 1, 'y'), capture.Reports()[1].text);
    EXPECT_EQ("", capture.TakeStderr());  // no box
}

TEST(LogFacility, SecondInstanceIsReportedThroughTheFirst) {
    ReportCapture capture("1.0", nullptr);
    EXPECT_EQ(0, capture.Facility().ExtraTextCount());
    {
        nuk::LogFacility second(nullptr, nullptr, "2.0", "someone");
        // The second instance still keeps its own texts, though it is not the registered one.
        EXPECT_EQ(1, second.ExtraTextCount());
        EXPECT_STREQ("someone", second.ExtraText(0));
        EXPECT_EQ(&capture.Facility(), nuk::LogFacility::Get());
        EXPECT_EQ(1, capture.CountFatal("multiple instances of nuk::LogFacility not allowed!"));
        // Version 1.0, not 2.0, shows that the first facility carried the report.
        EXPECT_TRUE(StartsWith(capture.Texts(nuk::LOG_LEVEL_FATAL_ASSERT)[0], "ver: 1.0 file:NUK/LogFacility.cpp line:"));
    }
    // Destroying the unregistered one leaves the first in place.
    EXPECT_EQ(&capture.Facility(), nuk::LogFacility::Get());
}

TEST(LogFacility, ReportsFromThreadsAreSerialisedAndKeepTheirLocation) {
    constexpr int kThreads = 4;
    constexpr int kReportsEach = 20;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    struct SState {
        // Pointers, because the callback is a lambda without captures and reaches the counters
        // through userData.
        std::atomic<int>* inside;
        std::atomic<int>* overlaps;
        std::vector<std::string> firstLines;
    } state{&inside, &overlaps, {}};
    // A callback that notices when two reports run through it at once.
    const nuk::LogCallback callback = [](int level, const char* text, void* userData) {
        SState* s = static_cast<SState*>(userData);
        // fetch_add answers the value before the addition, so anything but 0 means another thread
        // is still inside. The yield below keeps a report inside longer, which makes an overlap
        // easier to catch.
        if (s->inside->fetch_add(1) != 0) s->overlaps->fetch_add(1);
        // Stack dump lines arrive at this level too; the "file:" prefix picks out the messages.
        // The push_back takes no lock and relies on the facility running one callback at a time.
        if (level == nuk::LOG_LEVEL_RLS_ASSERT && std::strncmp(text, "file:", 5) == 0) s->firstLines.push_back(text);
        std::this_thread::yield();
        s->inside->fetch_sub(1);
        return 0;
    };
    testing::internal::CaptureStderr();  // the boxes
    {
        nuk::LogFacility facility(&state, callback, "v", nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                char file[32];
                std::snprintf(file, sizeof file, "thread%d.cpp", t);
                for (int i = 0; i < kReportsEach; ++i) {
                    assert_set_location(file, 100 + t);
                    // Lets another thread set its location between this thread's two calls; a
                    // location shared by the threads would then show up as a mismatch below.
                    std::this_thread::yield();
                    assert_rls("from %d", t);
                    log_printf("log %d", t);
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        // Each thread reports from one file and line of its own, so 80 reports make 4 sites.
        EXPECT_EQ(static_cast<unsigned>(kThreads), facility.SiteCount());
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, overlaps.load());
    // Repeats lose their stack walk but not their message, so all 4 * 20 first lines arrive.
    ASSERT_EQ(static_cast<size_t>(kThreads * kReportsEach), state.firstLines.size());
    for (const std::string& line : state.firstLines) {
        int fileThread = -1, line_ = -1, fromThread = -2;
        ASSERT_EQ(3, std::sscanf(line.c_str(), "file:thread%d.cpp line:%d from %d", &fileThread, &line_, &fromThread))
            << line;
        // The file name comes from the stored location and the other number from the message, so
        // they agree only if the location stayed with its thread.
        EXPECT_EQ(fileThread, fromThread) << line;
        EXPECT_EQ(100 + fileThread, line_) << line;
    }
}

// An input that trips one check thousands of times must not print thousands of stack walks:
// each site walks the stack the first time it reports, later reports show their message only.
TEST(AssertReports, EachSiteWalksTheStackOnce) {
    ReportCapture capture;
    const auto report = [](const char* file, int line, bool fatal) {
        assert_set_location(file, line);
        if (fatal) assert_fatal("fatal here");
        else assert_rls("release here");
    };
    // The two kinds use different file names, so the sites of the first round cannot silence the
    // walks of the second.
    for (const bool fatal : {false, true}) {
        const char* file = fatal ? "Fatal.cpp" : "Release.cpp";
        report(file, 5, fatal);
        EXPECT_GE(capture.Reports().size(), 3u);
        EXPECT_NE(std::string::npos, capture.TakeStderr().find("StackWalk:"));
        for (int i = 0; i < 3; ++i) {
            // Drops the earlier reports, so the single one expected below is this repeat's message
            // with no dump lines after it.
            capture.Clear();
            report(file, 5, fatal);
            ASSERT_EQ(1u, capture.Reports().size()) << file << " " << i;
            EXPECT_TRUE(StartsWith(capture.Reports()[0].text, fatal ? "ver:" : "file:Release.cpp line:5 "));
            const std::string box = capture.TakeStderr();
            EXPECT_EQ(std::string::npos, box.find("StackWalk:")) << box;
            EXPECT_NE(std::string::npos, box.find("here\n")) << box;
        }
        capture.Clear();
        // Same file, other line: the line is part of what makes a site.
        report(file, 6, fatal);  // another site walks again
        EXPECT_GE(capture.Reports().size(), 3u);
        capture.Clear();
        // Empties the captured stderr so that the next round's box is read on its own.
        capture.TakeStderr();
    }
}
