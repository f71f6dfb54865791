// The OpenGL window owns both material managers: made with the other managers, handed to
// the model manager, destroyed in their place with their reports.

#include <GL/gl.h>

#include <memory>
#include <string>

#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/render/RenderTestSupport.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/ReportHelpers.h"
#include "tests/NUK/ReportCapture.h"

namespace {

class WindowMaterialsTest : public render_test::RenderTest {};

TEST_F(WindowMaterialsTest, TheWindowMakesUsesAndDestroysBothMaterialManagers) {
    nuk_test::ReportCapture capture;
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop());
    CMaterialManager* full = desktop_->GetMaterialManager();
    CDummyMaterialManager* dataOnly = desktop_->GetDummyMaterialManager();
    ASSERT_NE(nullptr, full);
    ASSERT_NE(nullptr, dataOnly);
    EXPECT_EQ(desktop_->GetTexAnimManager(), full->GetTexAnimManager());
    EXPECT_EQ(desktop_->GetProgramManager(), full->GetProgramManager());
    EXPECT_EQ(desktop_->GetTextureManager(), full->GetTextureManager());

    // A material drawn in the window's context: its state comes and goes.
    SMaterialDesc desc(full->GetTextureManager());
    desc.blendMode = BM_default;
    const int id = full->AddMaterial(desc);
    ASSERT_GT(id, 0);
    unsigned state = VAS_position;
    int sets[kMaterialTextureUnits];
    for (int& s : sets) s = -1;
    full->PrepareMaterial(id, 0, &state, sets, nullptr);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    full->UnPrepareMaterial(id, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    CMemUsageList report;
    desktop_->GetMemUsage(report);
    EXPECT_NE(nullptr, report.Find("MaterialManager"));

    // Unused materials go with the window's clean-up; a held one is reported at the end.
    desktop_->DeleteUnusedResources();
    EXPECT_EQ(nullptr, full->FindRecord(id));
    const int held = dataOnly->AddDummyMaterial("held", "");
    dataOnly->AddRefMaterial(held);
    capture.Clear();
    app_->RemoveWindow(desktop_);
    EXPECT_EQ(1, kestle_test::CountRls(capture, "some dummy materials are still used!\n"));
}

}  // namespace
