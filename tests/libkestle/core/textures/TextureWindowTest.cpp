// The texture manager as the OpenGL window makes, initialises and destroys it.

#include <GL/gl.h>

#include <string>
#include <vector>

#include "NUK/ReportCapture.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/render/RenderTestSupport.h"

namespace {

class TextureWindowTest : public render_test::RenderTest {};

TEST_F(TextureWindowTest, TheWindowMakesAndInitialisesItsTextureManager) {
    // The capture opens before the application is made, so the zero count at the end covers
    // start-up as well as the texture work.
    nuk_test::ReportCapture capture;
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop());
    CTextureManager* textures = desktop_->GetTextureManager();
    ASSERT_NE(nullptr, textures);
    EXPECT_EQ(1024, textures->GetListSize());
    EXPECT_EQ(1, textures->GetMaxAnisotropy());  // "system/anisotropic_filter" is 0

    const int id = textures->CreateDynamicTexture("w", 4, 4, 9, GL_RGBA8, TEX_MUTABLE, false, nullptr, false);
    ASSERT_GE(id, 0);
    textures->PrepareTexture(id);
    // GL keeps texture name 0 for itself, so a record's zero-based slot is one less than its GL
    // name: slot 0 is texture 1. glIsTexture is true only once a name has been bound, which is why
    // PrepareTexture has to run first.
    EXPECT_TRUE(glIsTexture(GLuint(textures->GetRecord(id)->glSlot + 1)));
    CMemUsageList list;
    desktop_->GetMemUsage(list);
    EXPECT_NE(nullptr, list.Find("TextureManager"));
    EXPECT_EQ(0, textures->ReleaseTexture(id, false));
    desktop_->DeleteUnusedResources();
    EXPECT_EQ(nullptr, textures->GetRecord(id));
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
}

TEST_F(TextureWindowTest, TheTextureManagerGoesLastAndReportsWhatIsLeft) {
    nuk_test::ReportCapture capture;
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop());
    CMesh* inUse = desktop_->GetMeshManager()->CreateMesh(CMeshManager::MT_plain, nullptr);
    ASSERT_NE(nullptr, inUse);
    ASSERT_GE(desktop_->GetTextureManager()->CreateDynamicTexture("left", 4, 4, 0, GL_ALPHA8, TEX_MUTABLE, false,
                                                                  nullptr, false),
              0);
    // Drops whatever start-up and creation reported, so that the first text below belongs to the
    // window's removal.
    capture.Clear();
    app_->RemoveWindow(desktop_);
    const std::vector<std::string> texts = capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT);
    // Two is a lower bound: other reports may stand between them. The mesh text coming first and
    // the texture text last is what proves the order of destruction.
    ASSERT_LE(2u, texts.size());
    EXPECT_NE(std::string::npos, texts.front().find("non-dealocated 1 mesh(es)!"));
    EXPECT_NE(std::string::npos, texts.back().find("some texs are still used!"));
    // Removing the window reports the mesh but does not delete it, so it is freed here, after it
    // has been counted as left over.
    delete inUse;
}

TEST_F(TextureWindowTest, RenderTextureHasItsPbufferWindowsSize) {
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop());
    CBasicOglWnd pbuffer(nullptr, 0, 0, 32, 16);
    CTextureManager* textures = desktop_->GetTextureManager();
    const int id = textures->CreateRenderTexture("target", &pbuffer, GL_RGBA8, 0);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(textures->GetRecord(id)->renderTexture);
    EXPECT_EQ(32, textures->GetRecord(id)->width);
    EXPECT_EQ(16, textures->GetRecord(id)->height);
    // The image object exists for a render texture but holds no pixels in memory.
    EXPECT_EQ(nullptr, textures->GetTextureImage(id)->GetImageData());
    textures->PrepareTexture(id);
    GLint width = 0;
    // The query reads whatever texture is bound, so it must stay between PrepareTexture and
    // UnPrepareTexture.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(32, width);
    textures->UnPrepareTexture(id);
    textures->ReleaseTexture(id, true);
}

}  // namespace
