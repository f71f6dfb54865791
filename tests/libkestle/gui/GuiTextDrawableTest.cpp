// The text of a drawable: SetText with the three localization modes through the desktop's
// localization pack, caption texts, localizing a window tree, texts set again only when they
// change, fonts by name and id, and the text colour states.

#include "support/GuiTextSupport.h"

namespace {

using gui_text_test::GuiTextTest;

class GuiTextDrawableTest : public GuiTextTest {
protected:
    static std::u16string Shown(const CGUIDrawable* c) {
        const nuk::CWStr& text = c->GetText()->GetWText();
        return std::u16string(text.GetText());
    }
    static CMLString Key(const char* key) { return CMLString(key); }
};

TEST_F(GuiTextDrawableTest, SetTextLocalizesByMode) {
    auto* main = AddMainWnd<CGUIWnd>("Main", 0, 0, 200, 100);
    struct SMode {
        int mode;
        bool localize;
        const char16_t* shown;
    };
    const SMode kCases[] = {
        {0, true, u"Budi\u017E"},  // translated under the main window's name
        {1, true, u"OK"},          // keys shown as they are
        {2, true, u"OK"},
        {0, false, u""},           // used unchanged: no display text
    };
    for (const SMode& c : kCases) {
        auto* child = AddChild<CGUIWnd>(main, "c", 0, 0, 50, 20);
        child->SetLocalizationMode(c.mode);
        child->SetText(Key("OK"), c.localize);
        EXPECT_STREQ("OK", child->GetText()->GetText());
        EXPECT_EQ(std::u16string(c.shown), Shown(child)) << c.mode << c.localize;
        // The cursor stands at the end of the new text.
        EXPECT_EQ(static_cast<int>(std::u16string(c.shown).size()), child->GetTextPart()->GetCursorPos());
    }

    // A caption shows its letters and keeps them untranslated.
    auto* caption = AddChild<CGUIWnd>(main, "cap", 0, 0, 50, 20);
    caption->SetCaptionText("OK");
    EXPECT_EQ(u"OK", Shown(caption));
    EXPECT_EQ(1, caption->GetLocalizationMode());
    EXPECT_EQ(caption->GetText(), caption->GetCaption());
    main->Localize("", false);
    EXPECT_EQ(u"OK", Shown(caption));
}

TEST_F(GuiTextDrawableTest, LocalizingAWindowTree) {
    auto* main = AddMainWnd<CGUIWnd>("Main", 0, 0, 200, 100);
    auto* panel = AddChild<CGUIWnd>(main, "panel", 0, 0, 100, 50);
    auto* leaf = AddChild<CGUIWnd>(panel, "leaf", 0, 0, 50, 20);
    for (CGUIWnd* w : {main, panel, leaf}) w->SetText(Key("OK"), false);

    main->Localize("", false);
    for (CGUIWnd* w : {main, panel, leaf}) EXPECT_EQ(u"Budi\u017E", Shown(w)) << w->GetName().GetText();
    main->Localize("Other", false);
    for (CGUIWnd* w : {main, panel, leaf}) EXPECT_EQ(u"Jin\u00FD", Shown(w)) << w->GetName().GetText();
    // Mode 1 shows its own key only; mode 2 shows keys in its subtree too.
    panel->SetLocalizationMode(1);
    main->Localize("", false);
    EXPECT_EQ(u"OK", Shown(panel));
    EXPECT_EQ(u"Budi\u017E", Shown(leaf));
    panel->SetLocalizationMode(2);
    main->Localize("", false);
    EXPECT_EQ(u"Budi\u017E", Shown(main));
    EXPECT_EQ(u"OK", Shown(panel));
    EXPECT_EQ(u"OK", Shown(leaf));
    main->Localize("", true);
    EXPECT_EQ(u"OK", Shown(main));
}

TEST_F(GuiTextDrawableTest, TheReloadKeyReadsThePackFromItsFileAndLocalizesTheWindowsAgain) {
    auto* main = AddMainWnd<CGUIWnd>("Main", 0, 0, 200, 100);
    main->SetText(Key("OK"), true);
    EXPECT_EQ(u"Budi\u017E", Shown(main));
    // The pack is edited on disk while the GUI runs.
    std::filesystem::remove("lang.kvfs");
    localization_test::WritePack(
        "lang.kvfs",
        {{"LanguageIndex.txt",
          "LOCALIZATION_PACK LANGUAGE \"czech\" FILE \"cz.txt\" END_OF_LANGUAGE END_OF_LOCALIZATION_PACK\n"},
         {"cz.txt", localization_test::Utf16File(u"LIST_OF_STR_RES\r\n"
                                                 u"STR_RES ID \"Main/OK\" LOCALE \"Nov\u00E9\" END_OF_STR_RES\r\n"
                                                 u"END_OF_LIST_OF_STR_RES\r\n")}});
    KeyDown('R');  // without Alt and Ctrl an ordinary key
    EXPECT_EQ(u"Budi\u017E", Shown(main));
    KeyDown(platform::kVkMenu);
    KeyDown(platform::kVkControl);
    KeyDown('R');
    KeyUp(platform::kVkControl);
    KeyUp(platform::kVkMenu);
    EXPECT_EQ(u"Nov\u00E9", Shown(main));
}

TEST_F(GuiTextDrawableTest, UnchangedTextsAreNotSetAgain) {
    auto* main = AddMainWnd<CGUIWnd>("Main", 0, 0, 200, 100);
    auto* child = AddChild<CGUIWnd>(main, "c", 0, 0, 50, 20);
    CGUIText& text = *child->GetTextPart();
    child->SetText(Key("OK"), true);
    // A text that is set again puts its cursor at its end.
    struct SChange {
        const char* what;
        int cursor;  // after the cursor was put home
    };
    const SChange kChanges[] = {{"same text", 0}, {"refresh", 5}, {"other text", 6}, {"same again", 0}};
    for (const SChange& c : kChanges) {
        text.CursorToHome();
        const std::string what = c.what;
        if (what == "same text") child->SetText(Key("OK"), true);
        if (what == "refresh") child->RefreshText();
        if (what == "other text" || what == "same again") child->SetText(Key("Cancel"), true);
        EXPECT_EQ(c.cursor, text.GetCursorPos()) << what;
    }
    EXPECT_EQ(u"Cancel", Shown(child));

    child->SetTextPos(3, 4);
    EXPECT_EQ(3, child->GetTextPosX());
    EXPECT_EQ(4, child->GetTextPosY());
    child->SetTextPosY(9);
    EXPECT_EQ(3, child->GetTextPosX());
    EXPECT_EQ(9, child->GetTextPosY());
    child->SetTextAlignment(2);
    EXPECT_EQ(2, child->GetTextAlignment());
    child->SetHypertext(true);
    EXPECT_TRUE(child->IsHypertext());
}

TEST_F(GuiTextDrawableTest, FontsByNameAndId) {
    auto* main = AddMainWnd<CGUIWnd>("Main", 0, 0, 200, 100);
    auto* child = AddChild<CGUIWnd>(main, "c", 0, 0, 50, 20);
    main->SetTextFont("MONO_16");
    EXPECT_EQ(Mono(), main->GetTextFont());
    EXPECT_TRUE(main->IsFontChanged());
    child->UpdateTextColors();
    EXPECT_EQ(Mono(), child->GetTextFontId());
    EXPECT_FALSE(child->IsFontChanged());

    child->SetTextFont("TORLIVEX_8");
    EXPECT_TRUE(child->IsFontChanged());
    child->SetFontChanged(false);  // taken over from the parent again
    EXPECT_FALSE(child->IsFontChanged());
    EXPECT_EQ(Mono(), child->GetTextFontId());

    child->SetTextFont("NO_SUCH_FONT");
    EXPECT_EQ(0, child->GetTextFontId());
    child->SetTextFontId(99);
    EXPECT_EQ(99, child->GetTextFontId());
    EXPECT_EQ(0, child->GetTextFont()) << "an id the font manager does not know";

    // Widths and heights come from the text part, in its font.
    child->SetTextFontId(Mono());
    child->SetCaptionText("MMM");
    EXPECT_EQ(3 * Cell(), child->GetTextWidth());
    EXPECT_EQ(Fonts().GetLineHeight(Mono()), child->GetTextHeight());
}

TEST_F(GuiTextDrawableTest, TextColourStates) {
    auto* main = AddMainWnd<CGUIWnd>("Main", 0, 0, 200, 100);
    auto* child = AddChild<CGUIWnd>(main, "c", 0, 0, 50, 20);
    child->SetCaptionText("Hi");
    child->SetStateColor(0, 10, 20, 30, true);
    child->SetStateColor(1, 10, 20, 30, true);
    child->SetStateColor(2, 99, 20, 30, true);
    int r = 0, g = 0, b = 0;
    bool own = false;
    ASSERT_TRUE(child->GetStateColor(2, r, g, b, own));
    EXPECT_EQ(99, r);
    EXPECT_TRUE(own);
    EXPECT_FALSE(child->GetStateColor(12, r, g, b, own));

    // Every change of state redraws; the state is kept.
    struct SState {
        int asked;
        int taken;
    };
    const SState kEnabled[] = {{1, 1}, {2, 2}, {0, 0}, {12, 0}, {-1, 0}};
    for (const SState& s : kEnabled) {
        child->SetCanvasDirty(false);
        const int before = child->GetTextColorState();
        child->SetTextColorState(s.asked);
        EXPECT_EQ(s.taken, child->GetTextColorState()) << s.asked;
        EXPECT_EQ(s.taken != before, child->IsCanvasDirty()) << s.asked;
    }
    child->Disable(false);
    EXPECT_EQ(4, child->GetTextColorState());
    const SState kDisabled[] = {{2, 4}, {6, 6}, {0, 4}, {11, 4}};
    for (const SState& s : kDisabled) {
        child->SetTextColorState(s.asked);
        EXPECT_EQ(s.taken, child->GetTextColorState()) << s.asked;
    }
}

}  // namespace
