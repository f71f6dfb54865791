// Font faces and their atlases on a real GL context with DejaVu Sans: atlas sizes, glyphs
// packed inside the atlas, the missing-glyph box, measuring ranges, and the pen movement of
// drawing. Metrics differ between FreeType versions, so structure is checked, not pixels.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <GL/gl.h>

#include <memory>

#include "libkestle/core/text/Font.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/TextTestSupport.h"

namespace {

using text_test::ReportCount;
using text_test::RlsWith;

TEST(FontSizesTest, PowersOfTwoAndAtlasSizes) {
    struct SPower {
        int n;
        bool up;
        int expected;
    };
    // The overlay's band heights come from the first three.
    const SPower kPowers[] = {{12, true, 16}, {16, true, 16}, {1, true, 2}, {0, true, 2}, {17, true, 32},
                              {12, false, 8}, {1, false, 1}};
    for (const SPower& p : kPowers) EXPECT_EQ(p.expected, NextPowerOfTwo(p.n, p.up)) << p.n << " " << p.up;

    struct SAtlas {
        unsigned area, width, height;
    };
    const SAtlas kAtlases[] = {{1000, 32, 32}, {0, 2, 1}, {1, 2, 1}, {4096, 64, 64}, {4097, 64, 128},
                               {5000, 128, 64}, {9000, 128, 128}, {300000, 1024, 512}};
    for (const SAtlas& a : kAtlases) {
        unsigned width = 0, height = 0;
        AtlasSizeForArea(a.area, &width, &height);
        EXPECT_EQ(a.width, width) << a.area;
        EXPECT_EQ(a.height, height) << a.area;
    }
}

class FontTest : public text_test::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        MakeGuiWindow();
        InstallFont("fonts/sans.ttf");
        library_ = nullptr;
        ASSERT_EQ(0, FT_Init_FreeType(&library_));
    }
    void TearDown() override {
        font_.reset();
        FT_Done_FreeType(library_);
        TextTest::TearDown();
    }
    // A font of DejaVu Sans at height pixels with the characters first..last.
    CFont& MakeFont(int height, int first, int last) {
        font_ = std::make_unique<CFont>();
        EXPECT_TRUE(font_->Init(library_, "fonts/sans.ttf"));
        EXPECT_TRUE(font_->SetCharSize(height, 0));
        font_->AddChars(first, last, false);
        return *font_;
    }

    FT_Library library_;
    std::unique_ptr<CFont> font_;
};

TEST_F(FontTest, AtlasHoldsEveryGlyphInsideItsOwnRectangle) {
    CFont& font = MakeFont(16, 32, 126);
    ASSERT_EQ(96u, font.GetGlyphCount());
    Fresh();
    font.CreateMaterial(1);
    EXPECT_TRUE(text_test::Contains(Fresh(), "<INFO> texture creation took "));
    ASSERT_NE(-1, font.GetMaterial());
    unsigned width = 0, height = 0;
    AtlasSizeForArea(font.GetAtlasArea(), &width, &height);
    EXPECT_EQ(width, font.GetAtlasWidth());
    EXPECT_EQ(height, font.GetAtlasHeight());

    for (unsigned i = 0; i < font.GetGlyphCount(); ++i) {
        const SGlyph* a = font.GetGlyph(static_cast<int>(i));
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(static_cast<int>(i), a->slot);
        EXPECT_LE(0, a->x0);
        EXPECT_LE(a->x0, a->x1);
        EXPECT_LE(a->y0, a->y1);
        EXPECT_GT(static_cast<int>(font.GetAtlasWidth()), a->x1) << i;
        EXPECT_GT(static_cast<int>(font.GetAtlasHeight()), a->y1) << i;
        for (unsigned j = i + 1; j < font.GetGlyphCount(); ++j) {
            const SGlyph* b = font.GetGlyph(static_cast<int>(j));
            const bool apart = a->x1 <= b->x0 || b->x1 <= a->x0 || a->y1 <= b->y0 || b->y1 <= a->y0;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
    // Letters have ink; the texture coordinates are the rectangle over the atlas.
    EXPECT_GT(font.GetCharWidth('H'), 0);
    EXPECT_GT(font.GetCharHeight('H'), 0);
    float st[8];
    ASSERT_TRUE(font.GetCharTexCoords('H', st));
    const SGlyph* h = font.GetGlyph(font.GetGlyphSlot('H'));
    EXPECT_FLOAT_EQ(static_cast<float>(h->x0) / static_cast<float>(font.GetAtlasWidth()), st[0]);
    EXPECT_FLOAT_EQ(static_cast<float>(h->y1) / static_cast<float>(font.GetAtlasHeight()), st[3]);
    EXPECT_FLOAT_EQ(static_cast<float>(h->x1) / static_cast<float>(font.GetAtlasWidth()), st[4]);
    // The quad of slot i: (0, 0), (0, h), (w, h), (w, 0).
    const float* quad = font.GetVertexData() + 8 * font.GetGlyphSlot('H');
    EXPECT_EQ(0.f, quad[0]);
    EXPECT_EQ(static_cast<float>(font.GetCharHeight('H')), quad[3]);
    EXPECT_EQ(static_cast<float>(font.GetCharWidth('H')), quad[4]);
}

TEST_F(FontTest, CharactersOutsideTheRangesShowTheMissingGlyphBox) {
    CFont& font = MakeFont(12, 65, 90);
    EXPECT_EQ(27u, font.GetGlyphCount());
    EXPECT_EQ(0, font.GetGlyphSlot('a'));
    EXPECT_EQ(font.GetCharAdvance(0xFFFF), font.GetCharAdvance('a'));  // both the box
    // A character DejaVu Sans lacks stays on the box, without a report.
    font.AddChars(0xE000, 0xE002, false);
    EXPECT_EQ(0, font.GetGlyphSlot(0xE001));
    EXPECT_EQ(27u, font.GetGlyphCount());
    EXPECT_EQ(0, ReportCount(Printed(), "<RLS_ASSERT>"));
    // Codes outside the table are reported and answer 0.
    EXPECT_EQ(0, font.GetGlyphSlot(0x10000));
    EXPECT_EQ(0, font.GetCharAdvance(-1));
    EXPECT_EQ(1, RlsWith(Printed(), "65536: invalid character index"));
    EXPECT_EQ(1, RlsWith(Printed(), "-1: invalid character index"));
    // A size change reloads every loaded character at the new size.
    const int before = font.GetCharAdvance('W');
    ASSERT_TRUE(font.SetCharSize(24, 0));
    EXPECT_EQ(27u, font.GetGlyphCount());
    EXPECT_GT(font.GetCharAdvance('W'), before);
    EXPECT_NE(0, font.GetGlyphSlot('W'));
}

TEST_F(FontTest, MeasuringRangesAndDrawingMoveThePenByTheWidth) {
    CFont& font = MakeFont(20, 32, 255);
    font.CreateMaterial(1);
    const nuk::CWStr text(u"Wave");
    const int w = font.MeasureText(text, 0, 1), a = font.MeasureText(text, 1, 2);
    const int v = font.MeasureText(text, 2, 3), e = font.MeasureText(text, 3, 4);
    EXPECT_EQ(w + a + v + e, font.MeasureText(text, 0, -1));
    EXPECT_EQ(v + e, font.MeasureText(text, 2, 1));   // to below from: to the end
    EXPECT_EQ(w + a + v, font.MeasureText(text, -5, 3));
    EXPECT_EQ(0, font.MeasureText(text, 2, 2));
    EXPECT_EQ(0, font.MeasureText(nuk::CWStr(), 0, -1));

    // Drawing one character moves the pen by its left bearing plus its advance, and the
    // baseline stays where it was.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const int drawn = font.DrawText(nuk::CWStr(u"W"));
    EXPECT_EQ(font.GetCharAdvance('W'), drawn);
    float matrix[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    EXPECT_FLOAT_EQ(static_cast<float>(drawn), matrix[12]);
    EXPECT_FLOAT_EQ(0.f, matrix[13]);
    glLoadIdentity();
    // A narrow text takes its bytes as codes 0..255.
    EXPECT_EQ(font.DrawText(nuk::CWStr(u"\u00E9t\u00E9")), font.DrawText(nuk::CStr("\xE9t\xE9")));
    glLoadIdentity();
    EXPECT_EQ(0, font.DrawText(nuk::CStr("")));
    int width = 0, top = 0;
    EXPECT_GT(font.GetTextExtent(nuk::CWStr(u"Hg"), &width, &top), font.GetCharHeight('H'));
    EXPECT_EQ(font.GetCharAdvance('H') + font.GetCharAdvance('g'), width);
    EXPECT_EQ(font.GetCharTop('H'), top);
}

TEST_F(FontTest, FaceOperationsWithoutAFaceAreReported) {
    CFont& font = MakeFont(12, 65, 70);
    font.SetKerning(true);
    font.ReleaseFace();
    EXPECT_FALSE(font.LoadGlyph('B'));
    EXPECT_FALSE(font.SetCharSize(14, 0));
    font.AddChars(71, 72, false);
    EXPECT_EQ(3, RlsWith(Printed(), "no face opened"));
    Fresh();
    font.AddKerningPair('A', 'V');
    EXPECT_EQ(0, font.GetKerning('A', 'V', true));
    EXPECT_TRUE(text_test::Contains(Fresh(),
                                    "<WARNING> no font face opened; kerning unusable\n"));
    // Metrics and drawing go on from what was loaded.
    EXPECT_GT(font.GetCharAdvance('A'), 0);
    // Sizes a font table could ask for beyond reason are refused.
    CFont& other = MakeFont(12, 65, 66);
    EXPECT_FALSE(other.SetCharSize(100000, 0));
    EXPECT_FALSE(other.SetCharSize(-3, 0));
    EXPECT_EQ(1, RlsWith(Printed(), "can't set font pixel size 100000, 0"));
    EXPECT_EQ(12, other.GetCharSize());
    EXPECT_FALSE(other.HasVariant(2));
    EXPECT_EQ(1, RlsWith(Printed(), "invalid font variant"));
}

}  // namespace
