// GUI texts in hypertext mode: the text laid out to its max width and built into a model of
// the main window's model manager, measured by the model's box, aligned, drawn on the real
// context and read back, faded by its alpha, and the reports of widths too small and of
// texts that do not parse.

#include "support/GuiTextSupport.h"
#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/DesktopWnd.h"

namespace {

using gui_text_test::GuiTextTest;

class GuiTextHypertextTest : public GuiTextTest {
protected:
    // A hypertext of wnd showing key, in red MONO_16, with the given extra keywords.
    CGUIText& Hypertext(CGUIWnd* wnd, const std::string& key, const std::string& keywords) {
        CGUIText& text = *wnd->GetTextPart();
        const std::string body = "\"" + key + "\" FONT \"MONO_16\" HYPERTEXT TEXT_COLOR TEXT_COLOR_DEFAULT 255 0 0 "
                                 "END_OF_TEXT_COLOR " + keywords + " END_OF_TEXT";
        EXPECT_EQ(0, ReadText(text, body)) << body;
        text.ShowKey();
        return text;
    }
    CModelManager& Models() { return *Desktop()->GetModelManager(); }
};

TEST_F(GuiTextHypertextTest, LaidOutToItsWidthAndDrawn) {
    const int cell = Cell();
    const int line = Fonts().GetLineHeight(Mono());
    const unsigned modelsBefore = Models().GetExclusiveCount() + Models().GetSharedCount();
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 300, 200);
    CGUIText& text = Hypertext(wnd, "MM MM", "POSX 10 POSY 20 WIDTH 200");
    EXPECT_EQ(nullptr, text.GetHypertextModel()) << "built when first drawn";
    BeginDrawing();
    text.Render(0, 0.f);
    ASSERT_NE(nullptr, text.GetHypertextModel());
    EXPECT_EQ(modelsBefore + 1, Models().GetExclusiveCount() + Models().GetSharedCount());
    const int width = text.GetTextWidth();
    const int height = text.GetTextHeight();
    EXPECT_GT(width, 4 * cell);
    EXPECT_LE(width, 5 * cell + 2);
    EXPECT_EQ(line, height) << "one line";
    const int red = Lit(10, 20, 10 + width + 2, 20 + height + 2, 0);
    EXPECT_GT(red, 4 * 20);
    EXPECT_EQ(red, Lit(0, 0, kDesktopWidth, kDesktopHeight, 0)) << "nothing outside the model's box";
    EXPECT_EQ(0, Rls("error in hypertext parsing") + Rls("error in hypertext wrapping"));

    // Narrower than the text: wrapped onto two lines.
    auto* narrow = MakeWnd<CGUIWnd>("n", 0, 0, 300, 200);
    CGUIText& wrapped = Hypertext(narrow, "MM MM", "WIDTH " + std::to_string(3 * cell));
    wrapped.PrepareForDrawing();
    ASSERT_NE(nullptr, wrapped.GetHypertextModel());
    EXPECT_EQ(2 * line, wrapped.GetTextHeight());
    EXPECT_LE(wrapped.GetTextWidth(), 3 * cell);

    // A width below the wrapping minimum is reported, and the text is still laid out.
    auto* tiny = MakeWnd<CGUIWnd>("t", 0, 0, 300, 200);
    CGUIText& squeezed = Hypertext(tiny, "MM", "WIDTH 10");
    squeezed.PrepareForDrawing();
    EXPECT_EQ(1, Rls("Requested width 10 for HT wrapping is too small (< 10)"));
    EXPECT_NE(nullptr, squeezed.GetHypertextModel());

    delete wnd;
    delete narrow;
    delete tiny;
    EXPECT_EQ(modelsBefore, Models().GetExclusiveCount() + Models().GetSharedCount()) << "models released";
}

TEST_F(GuiTextHypertextTest, AlignmentUsesTheModelsWidth) {
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 100, 40);
    CGUIText& right = Hypertext(wnd, "MM", "POSX_RIGHT 4 WIDTH 90");
    right.PrepareForDrawing();
    const int width = right.GetTextWidth();
    ASSERT_GT(width, 0);
    EXPECT_EQ(4 + 100 - width, right.GetX());
    auto* other = MakeWnd<CGUIWnd>("c", 0, 0, 100, 40);
    CGUIText& centred = Hypertext(other, "MM", "POSX_CENTER 4 WIDTH 90");
    centred.PrepareForDrawing();
    EXPECT_EQ(4 + static_cast<int>((100 - width) * 0.5f), centred.GetX());
    delete wnd;
    delete other;
    // A window the GUI still holds at shutdown gives its text's model back before the model
    // manager goes.
    auto* kept = AddMainWnd<CGUIWnd>("kept", 0, 0, 100, 40);
    Hypertext(kept, "MM", "WIDTH 90").PrepareForDrawing();
    EXPECT_NE(nullptr, kept->GetTextPart()->GetHypertextModel());
}

TEST_F(GuiTextHypertextTest, AlphaFadesTheModelWhileItIsDrawn) {
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 300, 200);
    CGUIText& opaque = Hypertext(wnd, "MMMM", "WIDTH 200");
    BeginDrawing();
    opaque.Render(0, 0.f);
    const int full = Lit(0, 0, kDesktopWidth, kDesktopHeight, 0);
    ASSERT_GT(full, 0);

    auto* faded = MakeWnd<CGUIWnd>("f", 0, 0, 300, 200);
    CGUIText& half = Hypertext(faded, "MMMM", "WIDTH 200 ALPHA 0.2");
    BeginDrawing();
    half.Render(0, 0.f);
    EXPECT_LT(Lit(0, 0, kDesktopWidth, kDesktopHeight, 0), full) << "fewer pixels reach the threshold";
    // The materials are opaque again afterwards.
    CBasicModelBase* model = half.GetHypertextModel();
    ASSERT_NE(nullptr, model);
    ASSERT_GT(model->GetMeshCount(), 0);
    for (int i = 0; i < model->GetMeshCount(); ++i) {
        float colour[4] = {0, 0, 0, 0};
        model->GetMaterialManager()->GetColor(model->GetMaterialId(i), colour);
        EXPECT_EQ(1.0f, colour[3]);
    }
    EXPECT_EQ(0, Rls("No color or alpha not 1"));
    delete wnd;
    delete faded;
}

TEST_F(GuiTextHypertextTest, TextsThatDoNotParseDrawNothing) {
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 300, 200);
    CGUIText& text = Hypertext(wnd, "<TABLE junk>", "WIDTH 200");
    BeginDrawing();
    text.Render(0, 0.f);
    EXPECT_EQ(1, Rls("error in hypertext parsing"));
    EXPECT_EQ(nullptr, text.GetHypertextModel());
    EXPECT_EQ(0, Lit(0, 0, kDesktopWidth, kDesktopHeight, 0));

    // Switching a drawable's text to hypertext builds the model at the next drawing.
    auto* plain = MakeWnd<CGUIWnd>("p", 0, 0, 300, 200);
    plain->GetTextPart()->SetMaxWidth(200);
    plain->SetCaptionText("MM");
    plain->SetTextFontId(Mono());
    plain->SetHypertext(true);
    plain->GetTextPart()->PrepareForDrawing();
    EXPECT_NE(nullptr, plain->GetTextPart()->GetHypertextModel());
    EXPECT_EQ(plain->GetTextPart()->GetTextWidth(), plain->GetTextWidth());
    plain->SetHypertext(false);
    plain->GetTextPart()->PrepareForDrawing();
    delete wnd;
    delete plain;
}

}  // namespace
