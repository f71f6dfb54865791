/*
 * Colours a loaded model and follows the material ids of its meshes. The fixture writes a model
 * whose two meshes use the same material and loads it through a model manager placed on top of the
 * real material manager.
 */
#include <gtest/gtest.h>

#include <memory>

#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/materials/MaterialTestSupport.h"

namespace {

// A model's colour through the full material manager (without GL).
class ModelColourTest : public material_test::FullMaterialTest {
protected:
    void SetUp() override {
        FullMaterialTest::SetUp();
        // The base SetUp has to run first, because manager_ belongs to the base fixture and its
        // pointer is handed over here.
        models_ = std::make_unique<CModelManager>(manager_.get(), nullptr, &meshes_);
        WriteTestFile("m.txt",
                      "MODEL \"m\" MATERIAL_LIST MATERIAL 0 \"paint\" BLENDMODE BM_NONE ALPHATEST 0 END_OF_MATERIAL "
                      "END_OF_MATERIAL_LIST MATERIAL_TABLE MESH 0 USES 0 MESH 1 USES 0 END_OF_MATERIAL_TABLE "
                      "MESH \"a\" VERTS 0 END_OF_MESH \"a\" MESH \"b\" VERTS 0 END_OF_MESH \"b\" END_OF_MODEL");
    }
    void TearDown() override {
        // The model manager holds a pointer to manager_, so it goes before the base fixture is
        // torn down.
        models_.reset();
        FullMaterialTest::TearDown();
    }

    CMeshManager meshes_;
    std::unique_ptr<CModelManager> models_;
};

TEST_F(ModelColourTest, ColourMakesOneSharedVariantAndTheSameColourChangesNothing) {
    CBasicModelBase* model = models_->Load("m.txt", false, false);
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(0, model->GetLoadResult());
    const int plain = model->GetMaterialId(0);
    ASSERT_EQ(plain, model->GetMaterialId(1));
    model->SetColor(1.f, 0.f, 0.f, 1.f);
    const int red = model->GetMaterialId(0);
    EXPECT_NE(plain, red);
    // Both meshes started with one id and must end with one id; a variant per mesh would fail
    // here.
    EXPECT_EQ(red, model->GetMaterialId(1));
    const float* colour = manager_->GetColorPtr(red);
    ASSERT_NE(nullptr, colour);
    EXPECT_EQ(0.f, colour[1]);
    // Setting the colour already in place must keep the id, not make a further variant.
    model->SetColor(1.f, 0.f, 0.f, 1.f);
    EXPECT_EQ(red, model->GetMaterialId(0));
    EXPECT_TRUE(models_->ReleaseModel(model, true));
}

}  // namespace
