// Plain texts as the graphics root draws them, read back by pixels: their ALPHA, and their
// place inside a component whose size or text position changes.

#include <algorithm>

#include "libkestle/gui/GUIText.h"
#include "support/GuiGraphicsHarness.h"

namespace {

using gui_test::PartWnd;

class GuiTextDrawTest : public gui_test::GraphicsTest {
protected:
    // A child of main showing "text" in white, left-aligned unless alignment says otherwise.
    PartWnd* Label(PartWnd* main, const char* name, int x, int width, const char* text, int alignment = 0) {
        auto* label = AddChild<PartWnd>(main, name, x, 10, width, 30);
        label->SetStateColor(0, 255, 255, 255, true);
        label->SetTextAlignment(alignment);
        label->SetCaptionText(text);
        return label;
    }
    // The largest red byte in the rectangle [x0, x1) x [10, 40) (the labels' rows).
    int Brightest(int x0, int x1) const {
        int brightest = 0;
        for (int y = 10; y < 40; ++y)
            for (int x = x0; x < x1; ++x) brightest = std::max(brightest, int(Pixel(x, y) & 0xFF));
        return brightest;
    }
    // The first column of [0, 300) with a lit pixel in the labels' rows; -1 when none is lit.
    int FirstLitColumn() const {
        for (int x = 0; x < 300; ++x)
            if (Brightest(x, x + 1) > 0) return x;
        return -1;
    }
};

TEST_F(GuiTextDrawTest, AlphaFadesAPlainText) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 300, 60);
    const float alphas[] = {1.0f, 0.5f, 0.0f};
    const char* names[] = {"opaque", "half", "clear"};
    for (int i = 0; i < 3; ++i) Label(main, names[i], 10 + 60 * i, 50, "HI")->GetTextPart()->SetAlpha(alphas[i]);
    Frame();
    EXPECT_GT(Brightest(10, 60), 240);
    EXPECT_NEAR(128, Brightest(70, 120), 24);
    EXPECT_EQ(0, Brightest(130, 180));
}

TEST_F(GuiTextDrawTest, AnAlignedTextFollowsTheWidthOfItsComponentAndItsOwnPosition) {
    struct SCase {
        int alignment;
        int shift;  // of the text when the label grows by 100
    };
    const SCase kCases[] = {{0, 0}, {1, 50}, {2, 100}};
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.alignment);
        auto* main = AddMainWnd<PartWnd>("main", 0, 0, 300, 60);
        PartWnd* label = Label(main, "label", 0, 100, "OK", c.alignment);
        Frame();
        const int x = label->GetTextPart()->GetX();
        const int column = FirstLitColumn();
        ASSERT_GE(column, 0);

        label->SetWidth(200, true);
        Frame();
        EXPECT_EQ(x + c.shift, label->GetTextPart()->GetX());
        EXPECT_EQ(column + c.shift, FirstLitColumn());

        // A new text position moves the aligned text by as much as the position moved.
        label->SetTextPosX(5);
        Frame();
        EXPECT_EQ(x + c.shift + 5, label->GetTextPart()->GetX());
        EXPECT_EQ(column + c.shift + 5, FirstLitColumn());
        delete Gui().RemoveWnd(main);
    }
}

}  // namespace
