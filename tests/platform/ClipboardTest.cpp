// The in-process clipboard: one opener at a time, formats replaced and emptied, blocks handed
// out with their exact size, and opening that a test makes fail.

#include <gtest/gtest.h>

#include <string>

#include "platform/Clipboard.h"

namespace {

class ClipboardTest : public testing::Test {
protected:
    void SetUp() override { platform::ResetClipboard(); }
    void TearDown() override {
        platform::SetClipboardOpenFails(false);
        platform::ResetClipboard();
    }
};

std::string Block(int format) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!platform::GetClipboardData(format, &data, &size)) return "(none)";
    return std::string(reinterpret_cast<const char*>(data), size);
}

TEST_F(ClipboardTest, OneOpenerAtATimeSetsAndReadsBlocks) {
    ASSERT_TRUE(platform::OpenClipboard());
    EXPECT_FALSE(platform::OpenClipboard());
    EXPECT_TRUE(platform::EmptyClipboard());
    EXPECT_TRUE(platform::SetClipboardData(platform::kClipboardText, "abc", 4));
    EXPECT_TRUE(platform::SetClipboardData(platform::kClipboardText, "xy", 2));  // replaces, unterminated
    EXPECT_FALSE(platform::SetClipboardData(platform::kClipboardOemText, nullptr, 3));
    EXPECT_EQ(std::string("xy"), Block(platform::kClipboardText));
    EXPECT_EQ("(none)", Block(platform::kClipboardUnicodeText));
    EXPECT_TRUE(platform::CloseClipboard());
    EXPECT_FALSE(platform::CloseClipboard());

    // Formats are seen without opening; blocks only while open; emptying removes them all.
    EXPECT_TRUE(platform::IsClipboardFormatAvailable(platform::kClipboardText));
    EXPECT_EQ("(none)", Block(platform::kClipboardText));
    EXPECT_FALSE(platform::EmptyClipboard());
    ASSERT_TRUE(platform::OpenClipboard());
    EXPECT_TRUE(platform::EmptyClipboard());
    EXPECT_FALSE(platform::IsClipboardFormatAvailable(platform::kClipboardText));
    EXPECT_TRUE(platform::CloseClipboard());
}

TEST_F(ClipboardTest, OpeningCanBeMadeToFail) {
    platform::SetClipboardOpenFails(true);
    EXPECT_FALSE(platform::OpenClipboard());
    EXPECT_FALSE(platform::SetClipboardData(platform::kClipboardText, "a", 2));
    platform::SetClipboardOpenFails(false);
    EXPECT_TRUE(platform::OpenClipboard());
    EXPECT_TRUE(platform::CloseClipboard());
}

}  // namespace
