// The GUI text output on a real GL context with DejaVu fonts: the font table through the
// font manager, measuring, character positions, printed lines read back as pixels, and the GL
// state that printing gives back.

#include <GL/gl.h>

#include <memory>
#include <string>

#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/TextTestSupport.h"
#include "libkestle/gui/GUITextOut.h"

namespace {

class GUITextOutTest : public text_test::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        MakeGuiWindow(160, 96);
        InstallFont("interface/fonts/default.ttf", text_test::kSans);
        InstallFont("interface/fonts/mono.ttf", text_test::kMono);
        InstallFont("interface/fonts/serif.ttf", text_test::kSerif);
        WriteText(CGUITextOut::kFontTableFile,
                  "FONT_TABLE\n"
                  "FONT \"MONO_20\" FILE \"interface/fonts/mono.ttf\" CHAR_HEIGHT 20 CHAR_RANGE 32 126 "
                  "ANTIALIASING END_OF_FONT\n"
                  "FONT \"SERIF_16\" FILE \"interface/fonts/serif.ttf\" CHAR_HEIGHT 16 CHAR_RANGE 32 255 "
                  "ANTIALIASING END_OF_FONT\n"
                  "END_OF_FONT_TABLE\n");
        out_ = std::make_unique<CGUITextOut>();
        Fresh();
        loaded_ = out_->LoadFontTable();
        Fresh();
        mono_ = out_->GetFontId("MONO_20");
    }
    void TearDown() override {
        out_.reset();
        TextTest::TearDown();
    }

    std::unique_ptr<CGUITextOut> out_;
    bool loaded_ = false;
    int mono_ = 0;
};

TEST_F(GUITextOutTest, FontTableGivesNamedFonts) {
    EXPECT_TRUE(loaded_);
    EXPECT_EQ(1, mono_);
    EXPECT_EQ(2, out_->GetFontId("SERIF_16"));
    EXPECT_EQ(0, out_->GetFontId("TORLIVEX_8"));
    EXPECT_STREQ("SERIF_16", out_->GetFontName(2).GetText());
    nuk::CStr names("fonts:");
    out_->ListFontNames(names);
    EXPECT_STREQ("fonts:default MONO_20 SERIF_16", names.GetText());
}

TEST_F(GUITextOutTest, MeasuringTexts) {
    const int line = out_->GetFontHeight(mono_);
    ASSERT_GT(line, 0);
    struct SHeight {
        const char* text;
        int lines;
    };
    const SHeight kHeights[] = {{"", 0}, {"a", 1}, {"a\nb", 2}, {"a\n", 1}, {"\n\n", 2}, {"a\n\nb", 3}};
    for (const SHeight& h : kHeights) EXPECT_EQ(h.lines * line, out_->GetTextHeight(mono_, h.text)) << h.text;

    // A monospaced font: every character has the same advance.
    const int cell = out_->GetCharWidth(mono_, u'M');
    ASSERT_GT(cell, 0);
    EXPECT_EQ(cell, out_->GetCharWidth(mono_, u'i'));
    EXPECT_EQ(4 * cell, out_->GetTextWidth(mono_, "Mi\xE9x"));
    EXPECT_EQ(4 * cell, out_->GetTextWidthW(mono_, u"abcd"));
    EXPECT_EQ(2 * cell, out_->GetSubTextWidth(mono_, u"abcd", 1, 3));
    EXPECT_EQ(3 * cell, out_->GetSubTextWidth(mono_, u"abcd", 1, 0));

    struct SIndex {
        int x;
        int index;
        int boundary;  // in cells, times two (half cells)
    };
    const nuk::CWStr text(u"abcd");
    const SIndex kIndexes[] = {
        {0, 0, 0},  {-7, 0, 0},  {cell / 2 - 1, 0, 0}, {cell / 2 + 1, 1, 2}, {cell, 1, 2},
        {1000, 4, 8}, {4 * cell, 4, 8}, {4 * cell - 1, 4, 8},
    };
    for (const SIndex& c : kIndexes) {
        int x = c.x;
        EXPECT_EQ(c.index, out_->GetCharIndexAt(mono_, text, x)) << c.x;
        EXPECT_EQ(c.boundary * cell / 2, x) << c.x;
    }
    // Exactly halfway between two boundaries: the later one.
    if (cell % 2 == 0) {
        int x = cell + cell / 2;
        EXPECT_EQ(2, out_->GetCharIndexAt(mono_, text, x));
        EXPECT_EQ(2 * cell, x);
    }
    int x = 5;
    EXPECT_EQ(0, out_->GetCharIndexAt(mono_, nuk::CWStr(), x));
    EXPECT_EQ(0, x);
}

TEST_F(GUITextOutTest, PrintedTextLandsInsideItsLine) {
    const int line = out_->GetFontHeight(mono_);
    const int cell = out_->GetCharWidth(mono_, u'M');
    out_->PrintW(mono_, 10, 20, 0, 1.f, 1.f, 1.f, 1.f, -1, nuk::CWStr(u"MMM"));
    const int inside = LitPixels(10, 20, 10 + 3 * cell + 2, 20 + line);
    EXPECT_GT(inside, 3 * 20);
    EXPECT_EQ(inside, LitPixels(0, 0, width_, height_));  // nothing outside its line

    // In red, through the narrow entry.
    glClear(GL_COLOR_BUFFER_BIT);
    out_->Print(mono_, 0, 0, 0, 1.f, 0.f, 0.f, 1.f, -1, "#");
    EXPECT_GT(LitPixels(0, 0, cell + 2, line), 10);
    unsigned char rgba[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);  // untouched corner
    EXPECT_EQ(0, rgba[1]);
}

TEST_F(GUITextOutTest, LinesStopAtTheHeightLimit) {
    const int line = out_->GetFontHeight(mono_);
    const nuk::CWStr text(u"#\r\n\n#");
    // Ink in lines 0 and 2 (line 1 is empty): the limit lets lines 0 and 1 be printed, and
    // line 2, ended by no line feed, is printed without the test.
    out_->PrintLines(mono_, 0, 0, 0, 1.f, 1.f, 1.f, 1.f, -1, line, text, 0);
    EXPECT_GT(LitPixels(0, 0, 40, line), 0);
    EXPECT_EQ(0, LitPixels(0, line, 40, 2 * line));
    EXPECT_GT(LitPixels(0, 2 * line, 40, 3 * line), 0);
    EXPECT_EQ(0, LitPixels(0, 3 * line, 40, height_));

    // A limit below the second line's offset stops before it.
    glClear(GL_COLOR_BUFFER_BIT);
    out_->PrintLines(mono_, 0, 0, 0, 1.f, 1.f, 1.f, 1.f, -1, line - 1, nuk::CWStr(u"#\n#\n#"), 0);
    EXPECT_GT(LitPixels(0, 0, 40, line), 0);
    EXPECT_EQ(0, LitPixels(0, line, 40, height_));
    // From a first character on; at the end nothing is printed.
    glClear(GL_COLOR_BUFFER_BIT);
    out_->PrintLines(mono_, 0, 0, 0, 1.f, 1.f, 1.f, 1.f, -1, 1000, nuk::CWStr(u"#\n"), 2);
    out_->PrintLines(mono_, 0, 0, 0, 1.f, 1.f, 1.f, 1.f, -1, 1000, nuk::CWStr(u"#\n"), 9);
    EXPECT_EQ(0, LitPixels(0, 0, width_, height_));
}

TEST_F(GUITextOutTest, TextAboveTheOriginDrawsAtItsSignedPosition) {
    const int ascender = out_->GetFontManager()->GetAscender(mono_);
    // The baseline two pixels below the top edge: only the descender of g shows.
    out_->PrintW(mono_, 0, -ascender + 2, 0, 1.f, 1.f, 1.f, 1.f, -1, nuk::CWStr(u"g"));
    EXPECT_GT(LitPixels(0, 0, 30, 12), 0);
    EXPECT_EQ(0, LitPixels(0, 12, width_, height_));
}

TEST_F(GUITextOutTest, PrintingGivesBackTheStateItChanges) {
    for (int mask = 0; mask < 8; ++mask) {
        const bool texture = (mask & 1) != 0, alpha = (mask & 2) != 0, blend = (mask & 4) != 0;
        texture ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
        alpha ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        out_->PrintW(mono_, 3, 4, 0, 1.f, 1.f, 1.f, 1.f, -1, nuk::CWStr(u"ab"));
        EXPECT_EQ(texture, glIsEnabled(GL_TEXTURE_2D) != 0) << mask;
        EXPECT_EQ(alpha, glIsEnabled(GL_ALPHA_TEST) != 0) << mask;
        EXPECT_EQ(blend, glIsEnabled(GL_BLEND) != 0) << mask;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << mask;
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << mask;
        float matrix[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
        EXPECT_EQ(0.f, matrix[12]) << mask;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << mask;
    }
}

}  // namespace
