/*
 * Checks the text that DumpCallStackFrames puts in a buffer and the reports caught by
 * ReportCapture on the way. Most tests pass invented frame lists through Dump and compare the
 * result with lines rebuilt by SearchPathLine and FrameLine; the last one walks the real stack
 * with dump_call_stack. Buffer and reports are cut at different depths, so they are checked
 * separately.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "NUK/Assert.h"
#include "ReportCapture.h"
#include "platform/Process.h"

using nuk_test::ReportCapture;

namespace {

// A walk of count frames, all in a function with a known symbol.
std::vector<void*> KnownFrames(int count) {
    // The same address is repeated, so the frame lines are identical and can be counted or
    // measured by one sample.
    return std::vector<void*>(count, reinterpret_cast<void*>(&log_printf));
}

std::string FrameLine(void* pc) {
    char line[128];
    std::snprintf(line, sizeof line, "log_printf(char const*, ...) at line ??? addr:0x%016llx\n",
                  reinterpret_cast<unsigned long long>(pc));
    return line;
}

std::string SearchPathLine() {
    char path[4096];
    platform::ExecutablePath(path, sizeof path);
    std::string folder(path);
    return "SymInit search path: " + folder.substr(0, folder.rfind('/')) + "\n";
}

std::string Dump(const std::vector<void*>& frames, unsigned room) {
    // The extra byte lies outside the room passed on, so a write past the end changes its '#'.
    std::vector<char> out(room + 1, '#');
    nuk::DumpCallStackFrames(frames.data(), static_cast<int>(frames.size()), 1, out.data(), room);
    EXPECT_EQ('#', out[room]) << "wrote past room";
    // With no room there is not even a terminator, so the buffer cannot be read as a C string.
    return room > 0 ? std::string(out.data()) : std::string();
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST(CallStackDump, SixtyFramesShowFiftyThenTheRestCount) {
    ReportCapture capture;
    const std::vector<void*> frames = KnownFrames(60);
    const std::string out = Dump(frames, 64 * 1024);

    std::string expected = SearchPathLine();
    for (int i = 0; i < 50; ++i) expected += FrameLine(frames[i]);
    expected += "... not shown 10 lines\n";
    // rfind with position 0 tests for a prefix without searching the rest of the text.
    ASSERT_TRUE(out.rfind(expected, 0) == 0) << out;
    EXPECT_TRUE(out.compare(expected.size(), 10, "StackWalk:") == 0) << out.substr(expected.size());
    EXPECT_EQ('\n', out.back());

    // The callback sees every frame but not the count line.
    const std::vector<nuk_test::SReport>& lines = capture.Reports();
    // One search path line, 60 frames and the closing StackWalk line make 62.
    ASSERT_EQ(62u, lines.size());
    EXPECT_EQ(SearchPathLine(), lines[0].text);
    EXPECT_EQ(FrameLine(frames[59]), lines[60].text);
    EXPECT_EQ(0, lines[61].text.rfind("StackWalk:", 0));
    for (const nuk_test::SReport& r : lines) EXPECT_EQ(1, r.level);
}

TEST(CallStackDump, FewerThanFiftyFramesHaveNoCountLine) {
    ReportCapture capture;
    const std::string out = Dump(KnownFrames(49), 64 * 1024);
    EXPECT_EQ(49, CountOf(out, " at line ??? "));
    EXPECT_EQ(0, CountOf(out, "not shown"));
    const std::vector<void*> fifty = KnownFrames(50);
    // Exactly 50 frames already bring the count line, with 0 in it; 49 do not. Equal line lengths
    // let substr skip straight to it.
    const std::string afterFrames = Dump(fifty, 64 * 1024).substr(SearchPathLine().size() + 50 * FrameLine(fifty[0]).size());
    EXPECT_EQ(0u, afterFrames.rfind("... not shown 0 lines\nStackWalk:", 0)) << afterFrames;
}

TEST(CallStackDump, WalkPastAThousandFramesIsCut) {
    ReportCapture capture;
    const std::string out = Dump(KnownFrames(1500), 64 * 1024);
    EXPECT_EQ(50, CountOf(out, " at line ??? "));
    // The walk is cut after 1001 frames; 50 are shown, which leaves 951.
    EXPECT_EQ(1, CountOf(out, "... not shown 951 lines\n"));
    EXPECT_EQ(0, CountOf(out, "huh"));

    const std::vector<nuk_test::SReport>& lines = capture.Reports();
    // The search path, 1001 frames, then the warning and the StackWalk line. The warning reaches
    // the callback but not the buffer.
    ASSERT_EQ(1u + 1001u + 2u, lines.size());
    EXPECT_EQ("huh, stackDepth vic jak 1000? to asi cyklime\n", lines[1002].text);
    EXPECT_EQ(0, lines[1003].text.rfind("StackWalk:", 0));
}

TEST(CallStackDump, UnknownAddressIsNamedByItsNumber) {
    ReportCapture capture;
    const std::vector<void*> frames = {reinterpret_cast<void*>(0x10)};
    const std::string out = Dump(frames, 1024);
    const std::string line = out.substr(SearchPathLine().size());
    EXPECT_EQ(0, line.rfind("SymGetSymFromAddr:", 0)) << line;
    EXPECT_NE(std::string::npos, line.find(", addr:0x0000000000000010\n")) << line;
}

TEST(CallStackDump, StaysInsideItsRoomAndCopiesWholeLines) {
    ReportCapture capture;
    const std::vector<void*> frames = KnownFrames(60);
    const std::string full = Dump(frames, 64 * 1024);
    // The sizes sit on the edges: a room equal to a line's length has no byte for the terminator,
    // so that line is dropped, and one more byte lets it in.
    const unsigned rooms[] = {0, 1, 10, static_cast<unsigned>(SearchPathLine().size()),
                              static_cast<unsigned>(SearchPathLine().size()) + 1, 500, 3000,
                              static_cast<unsigned>(full.size()), static_cast<unsigned>(full.size()) + 1};
    for (unsigned room : rooms) {
        const std::string out = Dump(frames, room);
        EXPECT_LT(out.size(), room > 0 ? room : 1u) << room;
        // A short dump must be a prefix of the full one and end in a newline, so no line is cut in
        // the middle.
        EXPECT_EQ(0u, full.rfind(out, 0)) << room;
        if (!out.empty()) {
            EXPECT_EQ('\n', out.back()) << room;
        }
    }
    EXPECT_EQ(full, Dump(frames, static_cast<unsigned>(full.size()) + 1));
    EXPECT_NE(full, Dump(frames, static_cast<unsigned>(full.size())));
}

TEST(CallStackDump, WalksTheCallersStack) {
    ReportCapture capture;
    char out[16 * 1024];
    EXPECT_EQ(0, dump_call_stack(nullptr, nullptr, 3, out, sizeof out));
    const std::string text(out);
    EXPECT_EQ(0u, text.rfind(SearchPathLine(), 0)) << text;
    EXPECT_NE(std::string::npos, text.find("CallStackDump_WalksTheCallersStack_Test::TestBody() at line ??? addr:0x"))
        << text;
}
