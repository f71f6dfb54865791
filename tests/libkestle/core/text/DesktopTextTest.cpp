// The desktop's text output: made when the desktop is shown, with the font table loaded
// through it; a missing table is reported and the GUI goes on with the default font; the
// fonts give their materials and arrays back before the managers go.

#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/TextTestSupport.h"
#include "libkestle/gui/GUITextOut.h"

namespace {

using text_test::Contains;

class DesktopTextTest : public text_test::TextTest {};

TEST_F(DesktopTextTest, ShowingTheDesktopLoadsTheFontTable) {
    MakeGuiWindow();
    InstallFont(CFontManager::kDefaultFontFile, text_test::kSans);
    InstallFont("interface/fonts/mono.ttf", text_test::kMono);
    WriteText(CGUITextOut::kFontTableFile, "FONT_TABLE FONT \"TORLIVEX_8\" FILE \"interface/fonts/mono.ttf\" "
                                           "CHAR_HEIGHT 8 CHAR_RANGE 32 126 END_OF_FONT END_OF_FONT_TABLE");
    EXPECT_EQ(nullptr, desktop_->GetGUITextOut());
    desktop_->Show();
    CGUITextOut* out = desktop_->GetGUITextOut();
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1, out->GetFontId("TORLIVEX_8"));
    desktop_->Show();  // shown once: the same text output
    EXPECT_EQ(out, desktop_->GetGUITextOut());

    Fresh();
    app_->RemoveWindow(desktop_);
    const std::string closing = Fresh();
    EXPECT_FALSE(Contains(closing, "<RLS_ASSERT>")) << closing;  // nothing left in any manager
    EXPECT_FALSE(Contains(closing, "non-dealocated")) << closing;
}

TEST_F(DesktopTextTest, MissingFontTableLeavesTheDefaultFont) {
    MakeGuiWindow();
    InstallFont(CFontManager::kDefaultFontFile, text_test::kSans);
    desktop_->Show();
    CGUITextOut* out = desktop_->GetGUITextOut();
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1, text_test::RlsWith(Printed(), "interface/fonts/configs/fonttable.txt: can't open font table file"));
    EXPECT_EQ(0, text_test::ReportCount(Printed(), "<FATAL_ASSERT>"));
    EXPECT_EQ(1, out->GetFontManager()->GetFontCount());
    EXPECT_GT(out->GetFontHeight(0), 0);
    EXPECT_EQ(0, out->GetFontId("TORLIVEX_10"));
}

}  // namespace
