// The GUI's share of the windowing system: system colours, the caret blink time, the posting
// of the GUI's own messages (and its failing on purpose) and dropping queued input.

#include "platform/GuiSystem.h"

#include <gtest/gtest.h>

namespace {

// The least a window needs to exist. The test using it queues and removes messages but dispatches
// none, so the answer 0 plays no part.
class NullProcedure : public platform::WindowProcedure {
public:
    intptr_t HandleMessage(platform::WindowHandle, unsigned, uintptr_t, intptr_t) override { return 0; }
};

TEST(GuiSystemTest, TheClassicColoursCanBeReplacedAndRestored) {
    EXPECT_EQ(0x00FFFFFFu, platform::GetSysColor(platform::kColorWindow));
    EXPECT_EQ(0x006A240Au, platform::GetSysColor(platform::kColorHighlight));
    EXPECT_EQ(0x00C8D0D4u, platform::GetSysColor(platform::kColorBtnFace));
    // Indexes just outside the table on either side answer 0; kSysColorCount is the first one past
    // the end.
    EXPECT_EQ(0u, platform::GetSysColor(-1));
    EXPECT_EQ(0u, platform::GetSysColor(platform::kSysColorCount));
    // Entries not set stay 0, which shows below that the whole table is replaced and not merged
    // with the classic one.
    uint32_t table[platform::kSysColorCount] = {};
    table[platform::kColorWindow] = 0x00123456;
    platform::SetSysColorTable(table);
    EXPECT_EQ(0x00123456u, platform::GetSysColor(platform::kColorWindow));
    EXPECT_EQ(0u, platform::GetSysColor(platform::kColorHighlight));
    // Null brings the classic colours back, which also keeps the change away from later tests.
    platform::SetSysColorTable(nullptr);
    EXPECT_EQ(0x00FFFFFFu, platform::GetSysColor(platform::kColorWindow));
    EXPECT_EQ(530u, platform::GetCaretBlinkTime());
}

TEST(GuiSystemTest, PostingCanBeMadeToFailAndPendingInputDropped) {
    NullProcedure procedure;
    const platform::WindowHandle window = platform::CreateWindowObject(&procedure);
    ASSERT_NE(0u, window);
    EXPECT_TRUE(platform::PostGuiMessage(window, platform::kMsgAppWake, 0, 0));
    // The switch outlasts the call, so it has to be turned off again before the posts below.
    platform::SetPostingFails(true);
    EXPECT_FALSE(platform::PostGuiMessage(window, platform::kMsgAppWake, 0, 0));
    platform::SetPostingFails(false);
    // The refused post left nothing behind, so only the first message counts.
    EXPECT_EQ(1u, platform::QueuedMessageCount());

    platform::PostToWindow(window, platform::kMsgKeyDown, 'A', 0);
    platform::PostToWindow(window, platform::kMsgChar, 'a', 0);
    platform::PostToWindow(window, platform::kMsgMouseMove, 0, 0);
    platform::PostToWindow(window, platform::kMsgMouseWheel, 0, 0);
    // The key, character, move and wheel messages go; the wake message, though queued before them,
    // is not input and stays.
    EXPECT_EQ(4, platform::RemovePendingInput(window));
    platform::Message message;
    ASSERT_TRUE(platform::PeekMessage(&message, 0, 0, 0, true));
    EXPECT_EQ(platform::kMsgAppWake, message.id);
    EXPECT_FALSE(platform::PeekMessage(&message, 0, 0, 0, false));
    platform::DestroyWindowObject(window);
}

}  // namespace
