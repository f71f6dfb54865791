// Float edits: the value shown with two decimals, the characters they take, the parsing and
// clamping when the focus leaves or a line feed is typed, Escape, and text that is no number.

#include "libkestle/gui/controls/FloatEdit.h"

#include <string>
#include <vector>

#include "EditTestSupport.h"

namespace {

using edit_test::ClipboardNarrow;

class FloatEditTest : public edit_test::EditTestBase {
protected:
    CGUIFloatEdit* AddNumber() { return AddEdit<CGUIFloatEdit>("F", nullptr); }
    void Focus() { ClickAt(Boundary(0), 15); }
    void Leave() { ClickAt(200, 80); }
};

TEST_F(FloatEditTest, TypedTextBecomesTheClampedValueWhenTheFocusLeaves) {
    CGUIFloatEdit* number = AddNumber();
    EXPECT_EQ("0.00", Text(number));
    const struct {
        const char* typed;
        const char* whileTyping;
        const char* shown;
        float value;
    } kCases[] = {
        {"1,5", "1.5", "1.50", 1.5f},
        {"-2000000", "-2000000", "-999999.00", -999999.0f},
        {"2000000", "2000000", "999999.00", 999999.0f},
        {"12.5.3", "12.5.3", "12.50", 12.5f},  // the longest number at the start counts
        {"", "", "12.50", 12.5f},              // nothing readable: the value stays
        {"-", "-", "12.50", 12.5f},
        {"0.125", "0.125", "0.12", 0.125f},
    };
    for (const auto& c : kCases) {
        Focus();
        KeyDown(platform::kVkBack, 8);  // the focus selected everything
        Type(c.typed);
        EXPECT_EQ(c.whileTyping, Text(number)) << c.typed;
        Leave();
        EXPECT_EQ(c.shown, Text(number)) << c.typed;
        EXPECT_FLOAT_EQ(c.value, number->GetValue()) << c.typed;
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(FloatEditTest, OnlyTheCharactersOfANumberAreTaken) {
    CGUIFloatEdit* number = AddNumber();
    Focus();
    KeyDown(platform::kVkEnd);
    ASSERT_TRUE(CopyTextToClipboard(nuk::CWStr(u"9")));
    for (int c : std::vector<int>{'a', 'E', '+', ' ', '/', ':', 3, 22, 24, 1, 7, 58, 200})
        EXPECT_EQ(1, number->OnKeyDownHigh(c, 0)) << c;
    EXPECT_EQ("0.00", Text(number));
    EXPECT_EQ("9", ClipboardNarrow());
    for (int c : std::vector<int>{'0', '9', '.', '-', ','}) EXPECT_EQ(0, number->OnKeyDownHigh(c, 0)) << c;
    EXPECT_EQ("0.0009.-.", Text(number));
    // The clipboard keys of OnKeyDown still work.
    KeyDown(platform::kVkHome);
    Hold(platform::kKeyShift);
    KeyDown(platform::kVkRight);
    Free(platform::kKeyShift);
    Hold(platform::kKeyControl);
    KeyDown(platform::kVkInsert);
    Free(platform::kKeyControl);
    EXPECT_EQ("0", ClipboardNarrow());
}

TEST_F(FloatEditTest, EscapeShowsTheValueAgainLineFeedParsesAndEnterOnlyTells) {
    CGUIFloatEdit* number = AddNumber();
    Focus();
    Type("7");
    Recorder().Clear();
    KeyDown(platform::kVkEscape, 27);
    EXPECT_EQ("0.00", Text(number));
    EXPECT_EQ((std::vector<int>{gui::kNotifyEscape, gui::kNotifyChanged}), EditCodes("F"));

    // Escape left the cursor at the start: the text is selected again and replaced.
    Hold(platform::kKeyShift);
    KeyDown(platform::kVkEnd);
    Free(platform::kKeyShift);
    Type("3");
    Recorder().Clear();
    KeyDown(platform::kVkReturn, 13);
    EXPECT_EQ("3", Text(number));
    EXPECT_FLOAT_EQ(0.0f, number->GetValue());
    EXPECT_EQ((std::vector<int>{gui::kNotifyEnter, gui::kNotifyChanged}), EditCodes("F"));

    KeyDown(0, 10);
    EXPECT_EQ("3.00", Text(number));
    EXPECT_FLOAT_EQ(3.0f, number->GetValue());
}

}  // namespace
