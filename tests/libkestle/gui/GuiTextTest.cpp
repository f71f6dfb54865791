// The GUI text on the real context with DejaVu fonts: alignment and what an aligned text
// writes back, colour derivation, the scrolling window of an edited text and its cursor,
// measuring, drawing read back as pixels, and copying.

#include "support/GuiTextSupport.h"
#include "libkestle/core/stats/MemUsage.h"
#include "platform/GuiSystem.h"

namespace {

using gui_text_test::GuiTextTest;
using gui_text_test::Tokens;

// Fixture that feeds blocks of text syntax to the text part a window already owns. A window made
// with MakeWnd and never added to a parent stays with the test, which deletes it; one that is
// added goes with its parent.
class GuiTextPartTest : public GuiTextTest {
protected:
    // A text of wnd showing its key.
    CGUIText& Shown(CGUIWnd* wnd, const std::string& body) {
        CGUIText& text = *wnd->GetTextPart();
        // This has to be an EXPECT, since ASSERT returns void and cannot be used in a function
        // returning a reference. After a failed read the test runs on, and the printed body tells
        // which block was at fault.
        EXPECT_EQ(0, ReadText(text, body)) << body;
        // The quoted word in the block is the key. Showing it makes GetText return that same word,
        // so the tests can count its characters.
        text.ShowKey();
        return text;
    }
    // The tokens of text's block as written.
    std::vector<std::string> Written(CGUIText& text) { return Tokens(WriteText(text, "w.txt", false)); }
    // Casts each wide character down to one byte and stops at the first zero, so it is right for
    // ASCII texts only.
    static std::string Narrow(const nuk::CWStr& text) {
        std::string out;
        for (const nuk::WChar* c = text.GetText(); *c != 0; ++c) out.push_back(static_cast<char>(*c));
        return out;
    }
};

// Looks for a keyword directly followed by its value. Whole tokens are compared, so POSX does not
// match a written POSX_RIGHT.
bool Has(const std::vector<std::string>& tokens, const std::string& a, const std::string& b) {
    // Adding to i instead of subtracting from size() keeps an empty list out of the loop; size() -
    // 1 would wrap round to a huge unsigned value.
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i] == a && tokens[i + 1] == b) return true;
    return false;
}

TEST_F(GuiTextPartTest, AlignedTextsDrawAtTheirPlaceAndWriteBackTheirOffset) {
    const int cell = Cell();
    // Stops here on a zero width, since the expected positions below would then no longer depend
    // on the length of the text.
    ASSERT_GT(cell, 0);
    struct SAlign {
        const char* keyword;
        int alignment;
    };
    const SAlign kCases[] = {
        {"POSX", CGUIText::ta_left}, {"POSX_RIGHT", CGUIText::ta_right}, {"POSX_CENTER", CGUIText::ta_centered}};
    // Where "abc" (3 cells) with offset 4 is drawn in an owner of width ownerWidth.
    auto drawnX = [cell](int alignment, int ownerWidth) {
        // The offset is added for right alignment too, not taken off. With cells of 10 pixels and
        // an owner of 100 the text starts at 4 + 100 - 30 = 74.
        if (alignment == CGUIText::ta_right) return 4 + ownerWidth - 3 * cell;
        // Owner and text are halved separately, and each division drops its remainder. With cells
        // of 9 pixels this gives 4 + 50 - 13 = 41, while halving the difference, (100 - 27) / 2,
        // would give 40.
        if (alignment == CGUIText::ta_centered) return 4 + ownerWidth / 2 - (3 * cell) / 2;
        return 4;
    };
    for (const SAlign& c : kCases) {
        auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 100, 20);
        CGUIText& text = Shown(wnd, std::string("\"abc\" ") + c.keyword + " 4 FONT \"MONO_16\" END_OF_TEXT");
        EXPECT_EQ(c.alignment, text.GetAlignment());
        // Before and after drawing, the block writes the offset that was read.
        EXPECT_TRUE(Has(Written(text), c.keyword, "4")) << c.keyword;
        text.PrepareForDrawing();
        // GetX now holds the place of drawing while the block still writes 4. If the computed
        // place were written instead, a text would move each time it was saved and loaded.
        EXPECT_EQ(drawnX(c.alignment, 100), text.GetX()) << c.keyword;
        EXPECT_TRUE(Has(Written(text), c.keyword, "4")) << c.keyword;
        // The owner grows: the aligned text follows it, the offset stays.
        wnd->SetWidth(140, false);
        // The position is worked out in PrepareForDrawing, so the text is marked dirty to have it
        // done again. From 100 to 140 the left text stays, the centred one moves by 20 and the
        // right one by 40.
        text.SetDirty();
        text.PrepareForDrawing();
        EXPECT_EQ(drawnX(c.alignment, 140), text.GetX()) << c.keyword;
        EXPECT_TRUE(Has(Written(text), c.keyword, "4")) << c.keyword;
        delete wnd;
    }
}

TEST_F(GuiTextPartTest, ColoursComeFromTheParentTheWindowOrTheText) {
    auto* main = AddMainWnd<CGUIWnd>("Main", 0, 0, 200, 100);
    CGUIText& parent = *main->GetTextPart();
    // DEFAULT is state 0 and PRESSED is state 5 in the checks below. The other states are left out
    // on purpose, so that they have to be derived.
    ASSERT_EQ(0, ReadText(parent, "\"p\" FONT \"MONO_16\" TEXT_COLOR TEXT_COLOR_DEFAULT 200 0 0 TEXT_COLOR_PRESSED "
                                  "0 200 0 TEXT_COLOR_SHADED 1 2 3 END_OF_TEXT_COLOR TEXT_SHADED DEFAULT "
                                  "END_OF_TEXT_SHADED END_OF_TEXT"));
    main->UpdateTextColors();

    // A child with nothing of its own takes over colours, font and shading.
    auto* plain = AddChild<CGUIWnd>(main, "plain", 0, 0, 50, 20);
    // The child has read no block, so whatever it reports came to it by joining main.
    const CGUIText& p = *plain->GetTextPart();
    EXPECT_EQ(Mono(), p.GetFont());
    EXPECT_EQ(CGUIText::cs_parent, p.GetFontSource());
    EXPECT_EQ(200, p.GetStateColor(0).r);
    EXPECT_EQ(CGUIText::cs_parent, p.GetStateColor(0).source);
    EXPECT_EQ(200, p.GetStateColor(5).g);
    EXPECT_EQ(CGUIText::cs_parent, p.GetStateColor(5).source);
    // The parent's derived colours are not inherited: the base colour (parent's DEFAULT) is.
    EXPECT_EQ(CGUIText::cs_derived, parent.GetStateColor(4).source);
    // The parent has no green in its DEFAULT colour and no red in PRESSED, so a red of 200 shows
    // that state 4 was built from DEFAULT.
    EXPECT_EQ(200, p.GetStateColor(4).r);
    EXPECT_EQ(CGUIText::cs_derived, p.GetStateColor(4).source);
    EXPECT_TRUE(p.IsShaded(0));
    EXPECT_EQ(3, p.GetShadowColor()[2]);

    // Own colours, font and shading stay.
    auto* own = MakeWnd<CGUIWnd>("own", 0, 0, 50, 20);
    // The block is read before the window joins main, so that joining finds values marked as the
    // text's own and has to leave them alone.
    ASSERT_EQ(0, ReadText(*own->GetTextPart(), "\"o\" FONT \"TORLIVEX_8\" TEXT_COLOR TEXT_COLOR_FOCUSED 1 2 3 "
                                               "TEXT_COLOR_SHADED 7 7 7 END_OF_TEXT_COLOR TEXT_SHADED PRESSED "
                                               "END_OF_TEXT_SHADED END_OF_TEXT"));
    main->AddControl(own, true);
    const CGUIText& o = *own->GetTextPart();
    EXPECT_EQ(Fonts().FindFont("TORLIVEX_8"), o.GetFont());
    EXPECT_EQ(1, o.GetStateColor(1).r);
    EXPECT_EQ(CGUIText::cs_own, o.GetStateColor(1).source);
    // Shading is taken over as a whole, not merged: the text names PRESSED, state 5, and therefore
    // does not also get the parent's shaded DEFAULT, state 0.
    EXPECT_TRUE(o.IsShaded(5));
    EXPECT_FALSE(o.IsShaded(0));
    EXPECT_EQ(7, o.GetShadowColor()[0]);
    EXPECT_TRUE(Has(Written(*own->GetTextPart()), "TEXT_SHADED", "PRESSED"));
    // Giving a colour back to the parent re-derives it.
    own->SetStateColor(1, 0, 0, 0, false);
    // The final false in the call above gives up ownership of the colour, and the zeros passed
    // with it are not used: red comes back as the parent's 200.
    EXPECT_EQ(CGUIText::cs_derived, o.GetStateColor(1).source);
    EXPECT_EQ(200, o.GetStateColor(1).r);

    // Colours from the window: the system colours by state.
    auto* system = MakeWnd<CGUIWnd>("system", 0, 0, 50, 20);
    ASSERT_EQ(0, ReadText(*system->GetTextPart(), "\"s\" INIT_COLORS_FROM_WIN END_OF_TEXT"));
    main->AddControl(system, true);
    struct SSys {
        int state;
        int color;
    };
    // Pairs a text state with the system colour it must take: 0 and 3 the window text, 4 and 6 the
    // grey text, 5 and 11 the highlighted text.
    const SSys kSystem[] = {{0, platform::kColorWindowText}, {3, platform::kColorWindowText},
                            {4, platform::kColorGrayText},   {5, platform::kColorHighlightText},
                            {6, platform::kColorGrayText},   {11, platform::kColorHighlightText}};
    for (const SSys& s : kSystem) {
        const uint32_t expected = platform::GetSysColor(s.color);
        const CGUIText::SStateColor& c = system->GetTextPart()->GetStateColor(s.state);
        // A system colour keeps red in its lowest byte, then green, then blue. For example
        // 0x00336699 splits into red 0x99, green 0x66 and blue 0x33.
        EXPECT_EQ(static_cast<int>(expected & 0xFF), c.r) << s.state;
        EXPECT_EQ(static_cast<int>((expected >> 8) & 0xFF), c.g) << s.state;
        EXPECT_EQ(static_cast<int>((expected >> 16) & 0xFF), c.b) << s.state;
        EXPECT_EQ(CGUIText::cs_derived, c.source) << s.state;
    }
    // The grey text and the highlighted text differ in the classic colours, so the test sees
    // which one each state took.
    EXPECT_NE(platform::GetSysColor(platform::kColorGrayText), platform::GetSysColor(platform::kColorHighlightText));
}

TEST_F(GuiTextPartTest, ScrollingFollowsTheCursor) {
    const int cell = Cell();
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 200, 20);
    CGUIText& text = Shown(wnd, "\"abcdefghij\" FONT \"MONO_16\" SCROLLABLE WIDTH " + std::to_string(5 * cell) +
                                    " END_OF_TEXT");
    struct SStep {
        const char* move;
        int cursor;
        int firstVisible;
        const char* visible;
    };
    // Each step starts from the state the last one left. The window of 5 cells moves just far
    // enough to hold the cursor: "to 6" gives 6 - 5 = 1 as first character and "right" gives 7 - 5
    // = 2. "to 3" lies inside 2 to 7 and moves nothing, while "to 1" lies before 2 and becomes the
    // first character itself.
    const SStep kSteps[] = {
        {"end", 10, 5, "fghij"},  {"home", 0, 0, "abcde"}, {"left", 0, 0, "abcde"},
        {"to 6", 6, 1, "bcdef"},  {"right", 7, 2, "cdefg"}, {"to 3", 3, 2, "cdefg"},
        {"to 1", 1, 1, "bcdef"},  {"end", 10, 5, "fghij"}, {"right", 10, 5, "fghij"},
    };
    for (const SStep& s : kSteps) {
        const std::string move = s.move;
        if (move == "end") text.CursorToEnd();
        if (move == "home") text.CursorToHome();
        if (move == "left") text.CursorLeft();
        if (move == "right") text.CursorRight();
        // rfind with position 0 is a test for the prefix; the number follows its three characters,
        // so "to 6" gives 6.
        if (move.rfind("to ", 0) == 0) text.SetCursorPos(std::stoi(move.substr(3)));
        EXPECT_EQ(s.cursor, text.GetCursorPos()) << move;
        EXPECT_EQ(s.firstVisible, text.GetFirstVisible()) << move;
        EXPECT_EQ(s.visible, Narrow(text.GetVisibleText().GetWText())) << move;
        // The cursor's x counts from the first visible character, not from the start of the text.
        // It may equal the full width: cursor 7 with first character 2 stands at 5 cells.
        EXPECT_EQ((s.cursor - s.firstVisible) * cell, text.GetCursorX()) << move;
    }
    // Widths from the first visible character, never more than the max width.
    EXPECT_EQ(5 * cell, text.GetWidthTo(10));
    // Position 0 lies left of the first visible character, which is 5 here, and the width is then
    // 0, not negative.
    EXPECT_EQ(0, text.GetWidthTo(0));
    EXPECT_EQ(5 * cell, text.GetTextWidth());
    // Typing at the end of a scrollable text scrolls instead of refusing.
    EXPECT_TRUE(text.InsertChar(u'k'));
    // The text now has 11 characters with the cursor behind the last one, so the window starts at
    // 11 - 5 = 6.
    EXPECT_EQ(6, text.GetFirstVisible());
    EXPECT_EQ("ghijk", Narrow(text.GetVisibleText().GetWText()));
    // Moving left at 0 and right at the end is silent, unlike SetCursorPos with a position outside
    // the text, which reports.
    EXPECT_EQ(0, RlsTotal());
    delete wnd;
}

TEST_F(GuiTextPartTest, EditingAtTheCursor) {
    const int cell = Cell();
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 200, 20);
    // A full text refuses characters and stays as it was.
    CGUIText& full = Shown(wnd, "\"ab\" FONT \"MONO_16\" WIDTH " + std::to_string(3 * cell) + " END_OF_TEXT");
    full.CursorToEnd();
    // A third character would make the text exactly 3 cells wide, and that is already refused: the
    // width has to stay below the maximum.
    EXPECT_FALSE(full.InsertChar(u'c'));
    EXPECT_EQ("ab", Narrow(full.GetText().GetWText()));
    EXPECT_EQ(2, full.GetCursorPos());
    delete wnd;

    wnd = MakeWnd<CGUIWnd>("w", 0, 0, 200, 20);
    CGUIText& some = Shown(wnd, "\"ab\" FONT \"MONO_16\" WIDTH " + std::to_string(4 * cell) + " END_OF_TEXT");
    some.CursorToEnd();
    // The characters go in one by one until one is refused, and the result is the number taken.
    // Below 4 cells there is room for x alone, which stays in the text.
    EXPECT_EQ(1, some.InsertText(nuk::CWStr(u"xyz")));
    EXPECT_EQ("abx", Narrow(some.GetText().GetWText()));
    delete wnd;

    // Without a max width nothing is refused.
    wnd = MakeWnd<CGUIWnd>("w", 0, 0, 200, 20);
    CGUIText& text = Shown(wnd, "\"hello\" FONT \"MONO_16\" END_OF_TEXT");
    struct SEdit {
        const char* op;
        // Operands of the operation, left at 0 where it takes none. Insert passes its character in
        // a; erase passes both ends of the range.
        int a, b;
        const char* result;
        int cursor;
    };
    // The steps build on one another. Erase takes its ends in either order: 3 and 1 on "hell"
    // remove characters 1 and 2 and leave "hl" with the cursor at 1. An end of -1 means the end of
    // the text, so 1 and -1 cut "h!l" down to "h". Backspace at the start and delete at the end
    // change nothing.
    const SEdit kEdits[] = {
        {"end", 0, 0, "hello", 5},     {"backspace", 0, 0, "hell", 4}, {"to", 1, 0, "hell", 1},
        {"delete", 0, 0, "hll", 1},    {"insert", 'e', 0, "hell", 2},  {"erase", 3, 1, "hl", 1},
        {"insert", '!', 0, "h!l", 2},  {"erase", 1, -1, "h", 1},       {"home", 0, 0, "h", 0},
        {"backspace", 0, 0, "h", 0},   {"end", 0, 0, "h", 1},          {"delete", 0, 0, "h", 1},
        {"text", 0, 0, "hAB", 3},
    };
    for (const SEdit& e : kEdits) {
        const std::string op = e.op;
        if (op == "end") text.CursorToEnd();
        if (op == "home") text.CursorToHome();
        if (op == "backspace") text.Backspace();
        if (op == "delete") text.DeleteChar();
        if (op == "to") text.SetCursorPos(e.a);
        if (op == "insert") {
            EXPECT_TRUE(text.InsertChar(static_cast<nuk::WChar>(e.a)));
        }
        if (op == "erase") text.EraseRange(e.a, e.b);
        if (op == "text") {
            EXPECT_EQ(2, text.InsertText(nuk::CWStr(u"AB")));
        }
        EXPECT_EQ(e.result, Narrow(text.GetText().GetWText())) << op << " " << e.a;
        EXPECT_EQ(e.cursor, text.GetCursorPos()) << op << " " << e.a;
    }
    EXPECT_EQ(0, RlsTotal());

    // Positions outside the text are reported and clamped.
    text.SetCursorPos(7);
    EXPECT_EQ(3, text.GetCursorPos());
    text.SetCursorPos(-2);
    EXPECT_EQ(0, text.GetCursorPos());
    EXPECT_EQ(2, Rls("cursorPos out of Range of localized string\n"));
    nuk::CWStr part;
    text.GetSubstring(part, 1, 5);
    EXPECT_EQ("AB", Narrow(part));
    // Start 3 is the end of this three-character text, so nothing can be copied, and part must
    // lose the "AB" it still holds from the call before.
    text.GetSubstring(part, 3, 1);
    EXPECT_EQ("", Narrow(part));
    // As in EraseRange, -1 stands for the end of the text, so characters 1 and 2 are returned.
    text.GetSubstring(part, 1, -1);
    EXPECT_EQ("AB", Narrow(part));
    EXPECT_EQ(2, Rls("Attempt to get substring from localized string out of range.\n"));
    delete wnd;
}

TEST_F(GuiTextPartTest, HeightCountsLines) {
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 200, 20);
    CGUIText& text = *wnd->GetTextPart();
    text.SetFont(Mono());
    const int line = Fonts().GetLineHeight(Mono());
    ASSERT_GT(line, 0);
    struct SLines {
        const char16_t* text;
        int lines;
    };
    // A newline closes a line and does not open another: "ab\n" counts 1, two bare newlines count
    // 2, and a text without characters has no line and so no height.
    const SLines kCases[] = {{u"", 0}, {u"ab", 1}, {u"ab\ncd", 2}, {u"ab\n", 1}, {u"\n\n", 2}};
    for (const SLines& c : kCases) {
        CMLString string("k");
        // The text is set apart from the key "k", which must not stand in for it: the empty case
        // expects height 0.
        string.SetText(nuk::CWStr(c.text));
        text.SetText(string);
        EXPECT_EQ(c.lines * line, text.GetTextHeight());
        EXPECT_EQ(c.lines * line, wnd->GetTextHeight());
    }
    delete wnd;
}

TEST_F(GuiTextPartTest, PlainTextIsDrawnInTheStateColourWithItsShadow) {
    const int cell = Cell();
    const int line = Fonts().GetLineHeight(Mono());
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 200, 100);
    CGUIText& text = Shown(wnd, "\"MM\" POSX 20 POSY 30 FONT \"MONO_16\" TEXT_COLOR TEXT_COLOR_DEFAULT 255 0 0 "
                                "TEXT_COLOR_FOCUSED 0 255 0 TEXT_COLOR_SHADED 0 0 255 END_OF_TEXT_COLOR "
                                "TEXT_SHADED FOCUSED END_OF_TEXT_SHADED END_OF_TEXT");
    // Each case starts with a fresh picture. Otherwise the red pixels of state 0 would still be
    // counted when state 1 expects none.
    BeginDrawing();
    text.Render(0, 0.f);
    // Lit counts the lit pixels of one colour channel in a rectangle: 0 is red, 1 green, 2 blue.
    // The same count over the whole desktop then proves that nothing was drawn elsewhere.
    const int red = Lit(20, 30, 20 + 2 * cell + 2, 30 + line, 0);
    EXPECT_GT(red, 20);
    EXPECT_EQ(red, Lit(0, 0, kDesktopWidth, kDesktopHeight, 0)) << "nothing outside the text's line";
    EXPECT_EQ(0, Lit(0, 0, kDesktopWidth, kDesktopHeight, 1));
    EXPECT_EQ(0, Lit(0, 0, kDesktopWidth, kDesktopHeight, 2)) << "state 0 has no shadow";

    // State 1: green text over a blue shadow one pixel down and right.
    BeginDrawing();
    text.Render(1, 0.f);
    EXPECT_EQ(0, Lit(0, 0, kDesktopWidth, kDesktopHeight, 0));
    EXPECT_GT(Lit(20, 30, 20 + 2 * cell + 2, 30 + line, 1), 20);
    EXPECT_GT(Lit(21, 31, 21 + 2 * cell + 2, 31 + line, 2), 0);
    // The right bound is not included, so this covers columns 0 to 20, among them column 20, where
    // the text itself begins.
    EXPECT_EQ(0, Lit(0, 0, 21, kDesktopHeight, 2)) << "the shadow starts one pixel right";

    // An empty text draws nothing.
    BeginDrawing();
    // This string has a key but no text. ShowKey is not called again, so the key "MM" must not
    // appear in place of the missing text.
    CMLString empty("MM");
    text.SetText(empty);
    text.Render(0, 0.f);
    EXPECT_EQ(0, Lit(0, 0, kDesktopWidth, kDesktopHeight, 0));
    delete wnd;
}

TEST_F(GuiTextPartTest, CopiesNeedAnOwner) {
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 200, 100);
    CGUIText& source = Shown(wnd, "\"copy me\" POSX_RIGHT 3 POSY 2 WIDTH 50 HEIGHT 9 ALPHA 0.5 FONT \"MONO_16\" "
                                  "TEXT_COLOR TEXT_COLOR_ACTIVE 1 2 3 END_OF_TEXT_COLOR SCROLLABLE END_OF_TEXT");
    const std::vector<std::string> written = Written(source);

    CGUIText copy(source, wnd);
    EXPECT_STREQ("copy me", copy.GetText().GetText());
    EXPECT_EQ("copy me", Narrow(copy.GetText().GetWText()));
    EXPECT_TRUE(copy.IsDirty());
    // Comparing all tokens covers offset, size, alpha, font, colour and scrolling at once, so a
    // field forgotten in the copy shows up if the block writes it.
    EXPECT_EQ(written, Written(copy));

    CGUIText orphan(source, nullptr);
    EXPECT_EQ(1, Rls("neni _wnd\n"));
    // Nothing of the source was taken, and nothing reaches through the missing owner.
    EXPECT_TRUE(orphan.GetText().IsEmpty());
    EXPECT_EQ(0, orphan.GetTextWidth());
    EXPECT_EQ(0, orphan.GetTextHeight());
    orphan.SetColor(0, 1, 2, 3, false);
    orphan.Localize(nuk::CStr("Main"));
    orphan.SetFontByName("MONO_16");
    EXPECT_EQ(0, orphan.GetFont());
    // The character is accepted because the source's width of 50 was not taken over, and without a
    // maximum width nothing is refused.
    EXPECT_TRUE(orphan.InsertChar(u'a'));
    orphan.SetScrollable(true);
    orphan.CursorToEnd();
    EXPECT_EQ("a", Narrow(orphan.GetVisibleText().GetWText()));
    orphan.Render(0, 0.f);
    // The one report came from the constructor. The calls since then have to cope with the missing
    // owner silently.
    EXPECT_EQ(1, RlsTotal());

    CMemUsageList list;
    wnd->GetMemUsage(list);
    ASSERT_NE(nullptr, list.Find("GUIText"));
    // The count is the size of the object itself; memory that its strings hold elsewhere is not
    // part of this entry.
    EXPECT_EQ(static_cast<int>(sizeof(CGUIText)), list.Find("GUIText")->byteCount);
    // copy and orphan are locals and are destroyed after this, so the destructor of CGUIText has
    // to manage without its owner.
    delete wnd;
}

}  // namespace
