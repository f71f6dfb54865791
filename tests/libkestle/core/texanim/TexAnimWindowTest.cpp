// The texture-animation manager as the OpenGL window makes and destroys it.

#include <memory>
#include <string>
#include <vector>

#include "NUK/ReportCapture.h"
#include "NUK/vfs_base.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/render/RenderTestSupport.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"
#include "tests/libkestle/core/texanim/TexAnimTestSupport.h"

namespace {

class TexAnimWindowTest : public render_test::RenderTestWithFiles {
protected:
    void WriteTga(const std::string& name) { WriteTestFile(name, texanim_test::SmallTga()); }
};

TEST_F(TexAnimWindowTest, TheWindowMakesItOverItsTextureManagerAndReportsWhatIsLeftAtTheEnd) {
    nuk_test::ReportCapture capture;
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop());
    CTexAnimManager* anims = desktop_->GetTexAnimManager();
    ASSERT_NE(nullptr, anims);
    EXPECT_EQ(desktop_->GetTextureManager(), anims->GetTextureManager());

    WriteTga("w.tga");
    TexAnimDesc desc(anims->GetTextureManager());
    desc.fileName = "w.tga";
    CTexAnimBasic* used = anims->Get(desc, true);
    ASSERT_NE(nullptr, used);
    EXPECT_NE(-1, used->GetTextureId());
    used->Start();
    app_->GetFrameTimer()->Update(25);  // advanced by the window's manager under the frame timer
    EXPECT_EQ(20.f, used->GetTime());

    CMemUsageList list;
    desktop_->GetMemUsage(list);
    EXPECT_NE(nullptr, list.Find("TexAnimManager"));
    EXPECT_NE(nullptr, list.Find("TexAnimImage"));

    // Left held: reported by the animation manager, whose animations give their texture back
    // before the texture manager goes.
    capture.Clear();
    app_->RemoveWindow(desktop_);
    EXPECT_EQ(1, kestle_test::CountRls(capture, "some texAnims are still used!\n"));
    for (const std::string& text : capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT))
        EXPECT_EQ(std::string::npos, text.find("some texs are still used!")) << text;
}

}  // namespace
