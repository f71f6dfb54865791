// The diagnostics overlay on a real GL context with the default font: its texture, the lines
// rendered into it only when they change, the band and quad it draws, and every write kept
// inside its images whatever the GUI's width, the texts and the positions.

#include <GL/gl.h>

#include <cstring>
#include <memory>
#include <string>

#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/diag/DiagInfo.h"
#include "libkestle/core/text/Font.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/MLString.h"
#include "libkestle/core/text/TextTestSupport.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"

namespace {

class DiagInfoTest : public text_test::TextTest {
protected:
    void MakeOverlay(int guiWidth) {
        MakeGuiWindow(guiWidth, 96);
        InstallFont(CFontManager::kDefaultFontFile, text_test::kSans);
        fonts_ = std::make_unique<CFontManager>();
        fonts_->Init("interface/fonts/configs/none.txt");  // no table: font 0 alone
        overlay_ = std::make_unique<CDiagInfo>(desktop_, fonts_.get());
        Fresh();
    }
    void TearDown() override {
        overlay_.reset();
        fonts_.reset();
        TextTest::TearDown();
    }
    CTextureManager& Textures() { return *desktop_->GetTextureManager(); }
    const unsigned char* Image() { return Textures().GetTextureImage(overlay_->GetTexture())->GetImageData(); }
    // Inked texels of the overlay image in columns [x0, x1).
    int Ink(int x0, int x1) {
        int ink = 0;
        for (int y = 0; y < CDiagInfo::kTextureHeight; ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, CDiagInfo::kTextureWidth); ++x)
                if (Image()[y * CDiagInfo::kTextureWidth + x] != 0) ++ink;
        return ink;
    }
    // What RenderTextToImage answers for text in font 0: its extent + 1.
    int Width(const char* text) {
        nuk::CWStr wide;
        WidenText(text, wide);
        int width = 0;
        fonts_->FindFontObject(0)->GetTextExtent(wide, &width, nullptr);
        return width + 1;
    }

    std::unique_ptr<CFontManager> fonts_;
    std::unique_ptr<CDiagInfo> overlay_;
};

TEST_F(DiagInfoTest, OverlayOwnsItsTextureAndStartsWithEveryLineOff) {
    MakeOverlay(1024);
    const int texture = overlay_->GetTexture();
    ASSERT_NE(-1, texture);
    EXPECT_STREQ("diag msgs", Textures().GetTextureName(texture));
    const STextureRecord* record = Textures().GetRecord(texture);
    EXPECT_EQ(1024, record->width);
    EXPECT_EQ(64, record->height);
    EXPECT_EQ(8, record->bitsPerPixel);
    EXPECT_EQ(1, record->usage);
    EXPECT_EQ(11, overlay_->GetCharHeight());  // the default font's size
    EXPECT_EQ(16, overlay_->GetBandHeight());
    EXPECT_FALSE(overlay_->IsFpsShown() || overlay_->IsInfoShown() || overlay_->IsSecondShown() ||
                 overlay_->AreMessagesShown());

    // Nothing on: no quad at all.
    glClearColor(1.f, 1.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay_->Draw();
    EXPECT_EQ(0, overlay_->GetRenderCount());
    EXPECT_EQ(1024 * 96, LitPixels(0, 0, 1024, 96));

    overlay_.reset();
    EXPECT_EQ(0, Textures().GetRecord(texture) != nullptr ? Textures().GetRecord(texture)->usage : 0);
}

TEST_F(DiagInfoTest, LinesAreRenderedOnlyWhenTheyChange) {
    MakeOverlay(1024);
    overlay_->SetFps(59.5f);
    overlay_->ToggleFps();
    overlay_->Draw();
    EXPECT_EQ(1, overlay_->GetRenderCount());
    const int width = overlay_->GetFpsWidth();
    EXPECT_EQ(Width("FPS: 59.5"), width);
    EXPECT_EQ(1024 - 10 - width, overlay_->GetFpsX());
    // Right-aligned with a margin of 10.
    EXPECT_GT(Ink(1024 - 10 - width, 1014), 20);
    EXPECT_EQ(0, Ink(0, 1024 - 10 - width));
    overlay_->Draw();
    overlay_->Draw();
    EXPECT_EQ(1, overlay_->GetRenderCount());  // the same value: nothing rendered
    overlay_->SetFps(61.f);
    overlay_->Draw();
    EXPECT_EQ(2, overlay_->GetRenderCount());

    // Off: the next draw erases the line; on again: rendered at once with the same value.
    overlay_->ToggleFps();
    overlay_->Draw();
    EXPECT_EQ(0, Ink(0, 1024));
    overlay_->ToggleFps();
    overlay_->Draw();
    EXPECT_EQ(3, overlay_->GetRenderCount());
    EXPECT_GT(Ink(0, 1024), 20);
}

TEST_F(DiagInfoTest, InformationLineEndsWithThePatchNoteAndItsMarks) {
    MakeOverlay(1024);
    overlay_->SetInfoText(nuk::CWStr(u"build 7"));
    overlay_->ToggleInfoLine();
    overlay_->Draw();
    EXPECT_EQ(Width("build 7<RLU>"), overlay_->GetInfoWidth());
    EXPECT_GT(Ink(10, 10 + overlay_->GetInfoWidth()), 20);

    app_->GetConfig()->SetBool("ispatch", true);
    overlay_->SetInfoText(nuk::CWStr(u"build 7"));
    overlay_->Draw();
    EXPECT_EQ(Width("build 7 (with data patch)<RLU>"), overlay_->GetInfoWidth());

    overlay_->SetSecondText(nuk::CWStr(u"centre"));
    overlay_->ToggleSecondLine();
    overlay_->Draw();
    EXPECT_EQ(Width("centre"), overlay_->GetSecondWidth());
    EXPECT_GT(Ink(512 - Width("centre") / 2 - 2, 512 + Width("centre") / 2 + 2), 10);
}

TEST_F(DiagInfoTest, BandAndQuadAreDrawnOverTheGui) {
    MakeOverlay(1024);
    glClearColor(1.f, 1.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    overlay_->SetFps(30.f);
    overlay_->ToggleFps();
    overlay_->Draw();
    // The half-transparent band from y 6 to 24 darkens what is under it; below the quad
    // nothing changes.
    const int band = RedAt(200, 15);
    EXPECT_GT(band, 100);
    EXPECT_LT(band, 160);
    EXPECT_EQ(255, RedAt(200, 3));
    EXPECT_EQ(255, RedAt(200, 80));
    // The text is drawn white over the band at its place.
    EXPECT_GT(LitPixels(overlay_->GetFpsX(), 6, 1014, 24, 200), 10);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(DiagInfoTest, WritesStayInsideTheImagesWhateverTheWidthsAndPositions) {
    MakeOverlay(1500);  // wider than the overlay image
    std::string longText(400, 'W');
    nuk::CWStr wide;
    WidenText(longText.c_str(), wide);
    overlay_->SetInfoText(wide);
    overlay_->SetSecondText(wide);
    overlay_->SetFps(12345678.f);
    overlay_->ToggleInfoLine();
    overlay_->ToggleSecondLine();
    overlay_->ToggleFps();
    overlay_->Draw();
    EXPECT_GT(overlay_->GetFpsX(), 1024);  // its span lies past the image: clipped
    overlay_->SetFps(1.f);
    overlay_->Draw();
    overlay_->ToggleInfoLine();
    overlay_->ToggleSecondLine();
    overlay_->ToggleFps();
    overlay_->Draw();
    overlay_->ClearSpan(-50, 100);
    overlay_->ClearSpan(1000, 5000);
    overlay_->ClearSpan(2000, -7);
    EXPECT_EQ(0, Ink(0, 40));

    // Message lines: their own textures, clipped to them.
    overlay_->SetMessage(1, nuk::CWStr(u"hello"), 10, 40, 64);
    overlay_->SetMessage(2, wide, -30, 60, 5000);
    overlay_->ToggleMessages();
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay_->Draw();
    EXPECT_GT(LitPixels(12, 41, 76, 53), 5);
    overlay_->RemoveMessage(2);
    overlay_->Draw();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

}  // namespace
