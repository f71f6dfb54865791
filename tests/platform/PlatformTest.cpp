/*
 * Tests small platform services that are independent of one another: the message box, the debugger
 * break, stack walking, process information, the clock and the recursive lock. The message box
 * test chooses its answers through an environment variable and reads the shown text from stderr,
 * so it runs without a user.
 */
#include "platform/Clock.h"
#include "platform/Debugger.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/RecursiveLock.h"
#include "platform/StackWalk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sets a variable, or removes it when the value is null, and puts the former state back at the end
// of its scope. Only the pointer to the name is kept, so the name must outlive the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv may invalidate what getenv
        // returned. hadOld_ separates a variable that was set but empty from one that was not set.
        const char* old = std::getenv(name);
        if (old) saved_ = old, hadOld_ = true;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() {
        if (hadOld_) setenv(name_, saved_.c_str(), 1); else unsetenv(name_);
    }
private:
    const char* name_;
    std::string saved_;
    bool hadOld_ = false;
};

}  // namespace

TEST(MessageBox, AnswersDefaultButtonOrEnvironmentChoice) {
    const unsigned fatalStyle = platform::kBoxAbortRetryIgnore | platform::kBoxIconStop |
                                platform::kBoxDefButton3 | platform::kBoxTaskModal | platform::kBoxTopMost;
    // Pins the combined bits, so a changed style constant fails here before any answer is judged.
    ASSERT_EQ(0x42212u, fatalStyle);
    struct SCase { const char* env; unsigned style; int answer; };
    // The default button decides when the variable is missing, unknown or names a button the box
    // lacks. Thus "bogus" on the three-button box gives its third button, Ignore, and "abort" on a
    // Yes/No box gives Yes.
    const SCase cases[] = {
        {nullptr, fatalStyle, platform::kAnswerIgnore},
        {"abort", fatalStyle, platform::kAnswerAbort},
        {"retry", fatalStyle, platform::kAnswerRetry},
        {"ignore", fatalStyle, platform::kAnswerIgnore},
        {"bogus", fatalStyle, platform::kAnswerIgnore},
        {nullptr, platform::kBoxOk, platform::kAnswerOk},
        {"abort", platform::kBoxYesNo, platform::kAnswerYes},  // abort is not offered: default
        {nullptr, platform::kBoxYesNo | platform::kBoxDefButton2, platform::kAnswerNo},
    };
    for (const SCase& c : cases) {
        // The null cases remove the variable, so a value set outside the test run cannot change
        // their answers.
        ScopedEnv env("MORVANE_ASSERT", c.env);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.answer, platform::ShowMessageBox("the text\n", "caption", c.style)) << (c.env ? c.env : "-");
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, shown.find("the text")) << shown;
        EXPECT_NE(std::string::npos, shown.find("caption")) << shown;
    }
}

TEST(Debugger, BreakWithoutDebuggerGoesOn) {
    if (platform::IsDebuggerAttached()) GTEST_SKIP() << "running under a debugger";
    // The call has to return: an unhandled break signal would end the whole test program here.
    platform::BreakIntoDebugger();
    SUCCEED();
}

TEST(StackWalk, NamesTheCallingFunction) {
    void* frames[16];
    const int count = platform::CaptureCallStack(frames, 16, 0);
    ASSERT_GT(count, 1);
    char name[1024];
    // Starts at -1, so the 0 expected below shows that FindSymbol wrote it; 0 means that no line
    // is known.
    int line = -1;
    ASSERT_TRUE(platform::FindSymbol(frames[0], name, sizeof name, &line));
    // With 0 frames skipped, the first one lies in this test's body. gtest builds the class name
    // from suite and test name, so the symbol contains both.
    EXPECT_NE(nullptr, std::strstr(name, "StackWalk_NamesTheCallingFunction")) << name;
    EXPECT_EQ(0, line);
    EXPECT_FALSE(platform::FindSymbol(nullptr, name, sizeof name, &line));
}

TEST(Process, ExecutablePathAndUser) {
    char path[4096];
    ASSERT_GT(platform::ExecutablePath(path, sizeof path), 0u);
    EXPECT_NE(nullptr, std::strstr(path, "platform_tests"));
    char small[4];
    platform::ExecutablePath(small, sizeof small);
    // Four bytes hold three characters and the terminator, so a longer path is cut but still ends
    // properly.
    EXPECT_EQ(3u, std::strlen(small));
    char user[256];
    EXPECT_TRUE(platform::UserName(user, sizeof user));
    EXPECT_GT(std::strlen(user), 0u);
}

TEST(Clock, CounterIsMonotonic) {
    const int64_t a = platform::PerformanceCounter();
    const int64_t b = platform::PerformanceCounter();
    // Two quick readings may be equal, so only going backwards is an error.
    EXPECT_LE(a, b);
    EXPECT_EQ(1000000000, platform::PerformanceFrequency());
}

TEST(RecursiveLock, OwnerMayEnterAgain) {
    platform::RecursiveLock lock;
    lock.Enter();
    // The owner's second entry counts as well, so two Leave calls are needed to free the lock.
    EXPECT_TRUE(lock.TryEnter());
    lock.Leave();
    lock.Leave();
}
