/*
 * Exercises how CModelManager loads, shares, clones, saves and releases models. Each test builds
 * its own manager on the stack over the fixture's material and mesh managers, which outlive it. A
 * shared load of a known file raises the usage of the one model, while exclusive loads hand out
 * separate ones. Models are expected back through ReleaseModel before the manager is destroyed,
 * since its destructor reports those left over.
 */
#include "libkestle/core/models/ModelManager.h"

#include <gtest/gtest.h>

#include <string>

#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/models/TestMaterialManager.h"
#include "libkestle/core/stats/MemUsage.h"

namespace {

using models_test::Contains;

// One material and one mesh of a single triangle. The model name "m" also appears in the bytes
// that the binary file test expects.
const char kModel[] =
    "MODEL \"m\" MATERIAL_LIST MATERIAL 0 \"a\" END_OF_MATERIAL END_OF_MATERIAL_LIST "
    "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE "
    "MESH \"t\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 3 0 0 0 1 0 0 0 1 0 "
    "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 END_OF_MESH \"t\" END_OF_MODEL";

class ModelManagerTest : public models_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        WriteTestFile("Ship.txt", kModel);
    }

    // Records what the tests ask about: how often materials were loaded and which animations were
    // played.
    models_test::TestMaterialManager materials_;
    CDummyMaterialManager dummyMaterials_{nullptr};
    CMeshManager meshes_;
};

TEST_F(ModelManagerTest, SharedLoadsOfOneFileGiveOneModelAndExclusiveLoadsTwo) {
    CModelManager models(&materials_, &dummyMaterials_, &meshes_);
    CBasicModelBase* a = models.Load("Ship.txt", true, false);
    // The name differs only in case and still finds the model already loaded.
    CBasicModelBase* b = models.Load("ship.TXT", true, false);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, a->GetUsage());
    // The second shared load read no materials, so the file was not loaded again.
    EXPECT_EQ(1, materials_.loads);
    CBasicModelBase* c = models.Load("Ship.txt", false, false);
    CBasicModelBase* d = models.Load("Ship.txt", false, false);
    EXPECT_NE(c, d);
    EXPECT_EQ(2u, models.GetExclusiveCount());
    bool exclusive = false;
    EXPECT_TRUE(models.IsRegistered(c, &exclusive));
    EXPECT_TRUE(exclusive);
    EXPECT_TRUE(Contains(MessagesOf(MT_INFO), "modelman: loading file \"Ship.txt\"\n"));
    // a and b are the same model with usage 2, so it has to be released twice. ReleaseModel clears
    // the pointer it is given, here just the loop's copy.
    for (CBasicModelBase* m : {a, b, c, d}) EXPECT_TRUE(models.ReleaseModel(m, true));
    EXPECT_EQ(0u, models.GetSharedCount());
    EXPECT_EQ(0u, models.GetExclusiveCount());
}

TEST_F(ModelManagerTest, SharedModelReleasedWithoutDeleteWaitsForTheSweep) {
    CModelManager models(&materials_, &dummyMaterials_, &meshes_);
    CBasicModelBase* model = models.Load("Ship.txt", true, false);
    // ReleaseModel sets its argument to null, so a second pointer is needed to look at the model
    // afterwards.
    CBasicModelBase* kept = model;
    EXPECT_TRUE(models.ReleaseModel(model, false));
    EXPECT_EQ(nullptr, model);
    EXPECT_TRUE(models.IsRegistered(kept, nullptr));
    EXPECT_EQ(0, kept->GetUsage());
    // Without the delete flag an unused shared model stays registered until this sweep, which also
    // lets go of its mesh records.
    models.DeleteUnusedModels();
    EXPECT_EQ(0u, models.GetSharedCount());
    EXPECT_EQ(0u, meshes_.GetRecordCount());
}

TEST_F(ModelManagerTest, ExclusiveModelStillHeldElsewhereIsNotDeletedUnderItsHolder) {
    CModelManager models(&materials_, &dummyMaterials_, &meshes_);
    CBasicModelBase* model = models.Load("Ship.txt", false, false);
    model->AddUsage(1);  // a second holder
    CBasicModelBase* first = model;
    // Usage falls from 2 to 1, so the model is reported as shared and stays alive; the checks
    // below still read through the other pointer.
    EXPECT_TRUE(models.ReleaseModel(first, false));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "ModelManager: nonsharable file Ship.txt shared!"));
    EXPECT_TRUE(models.IsRegistered(model, nullptr));
    EXPECT_EQ(1, model->GetMeshCount());
    // The last holder's release deletes an exclusive model even with the delete flag false, unlike
    // a shared one.
    EXPECT_TRUE(models.ReleaseModel(model, false));
    EXPECT_EQ(0u, models.GetExclusiveCount());
}

TEST_F(ModelManagerTest, UnregisteredModelIsNotReleased) {
    CModelManager models(&materials_, &dummyMaterials_, &meshes_);
    // Built directly and not by the manager, so the manager has no entry for it although it was
    // given the manager's address.
    CModel outsider(&models, &materials_, &meshes_);
    CBasicModelBase* pointer = &outsider;
    EXPECT_FALSE(models.ReleaseModel(pointer, true));
    EXPECT_EQ(&outsider, pointer);
    CBasicModelBase* none = nullptr;
    // A null pointer counts as released, whereas an unknown model gives false and its pointer is
    // left alone.
    EXPECT_TRUE(models.ReleaseModel(none, true));
    outsider.SetUsage(0);
}

TEST_F(ModelManagerTest, LoadModelReusesAnUnusedExclusiveCopyAndClonesAUsedOne) {
    CModelManager models(&materials_, &dummyMaterials_, &meshes_);
    CModel* first = models.LoadModel("Ship.txt", false);
    ASSERT_NE(nullptr, first);
    CModel* second = models.LoadModel("Ship.txt", false);
    EXPECT_NE(first, second);
    // The first copy is still in use, so the second is cloned from it and no materials are loaded
    // again.
    EXPECT_EQ(1, materials_.loads);
    // Usage 0 marks the copy as free, and the next exclusive request gets this same model back.
    first->SetUsage(0);
    EXPECT_EQ(first, models.LoadModel("Ship.txt", false));
    CModel* played = models.LoadModelAndPlayTexAnims("Ship.txt", true);
    EXPECT_EQ(1u, materials_.played.size());
    // The casts give the list a single element type, as the loop variable is a base pointer.
    for (CBasicModelBase* m : {static_cast<CBasicModelBase*>(first), static_cast<CBasicModelBase*>(second),
                               static_cast<CBasicModelBase*>(played)})
        models.ReleaseModel(m, true);
    EXPECT_EQ(0u, models.GetExclusiveCount() + models.GetSharedCount());
}

TEST_F(ModelManagerTest, MissingOrForeignFilesGiveNull) {
    CModelManager models(&materials_, &dummyMaterials_, &meshes_);
    EXPECT_EQ(nullptr, models.Load("missing.txt", false, false));
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "modelman: can't open \"missing.txt\"\n"));
    // The failure is reported twice, once on the console and once in the log, with different
    // wording.
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "can't open file:\"missing.txt\"\n"));
    WriteTestFile("skeleton.txt", "SKELETON \"s\"");
    EXPECT_EQ(nullptr, models.Load("skeleton.txt", false, false));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "modelman: unknown model format \"skeleton.txt\"\n"));
    EXPECT_EQ(nullptr, models.Load("skeleton.txt", false, true));
    // The count stays at 1, so the load with the last argument true failed without logging this
    // message again.
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "modelman: unknown model format \"skeleton.txt\"\n"));
    EXPECT_EQ(nullptr, models.CreateModel(82, false, false));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "modelman: unknown model format \"82\"\n"));
}

TEST_F(ModelManagerTest, BinaryModelFileStartsWithTheTagTwice) {
    CModelManager models(&materials_, &dummyMaterials_, &meshes_);
    CBasicModelBase* model = models.Load("Ship.txt", false, false);
    {
        // The block ends the stream's life before the file's bytes are read.
        binSaveStream out("ship.bin", g_vfs);
        models.SaveModel(model, out);
    }
    const std::string bytes = ReadTestFile("ship.bin");
    // The length is passed explicitly because the text holds zero bytes and would otherwise stop
    // at the first: 12 characters and a zero, then "MODEL" and "m" with a zero each, 13 + 6 + 2 =
    // 21.
    EXPECT_EQ(std::string("#!BIN#MODEL#\0MODEL\0m\0", 21), bytes.substr(0, 21));
    CBasicModelBase* again = models.Load("ship.bin", false, false);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(0, again->GetLoadResult());
    EXPECT_EQ(1, again->GetMeshCount());
    models.ReleaseModel(model, false);
    models.ReleaseModel(again, false);
}

TEST_F(ModelManagerTest, SaveToFileInBinaryLoadsBackThroughLoadFromFile) {
    CModelManager models(&materials_, &dummyMaterials_, &meshes_);
    CBasicModelBase* model = models.Load("Ship.txt", false, false);
    EXPECT_EQ(0, model->SaveToFile("body.bin", true));
    // LoadFromFile fills an existing model, so an empty one is made first.
    CBasicModelBase* empty = models.CreateModel(MK_model, false, false);
    EXPECT_EQ(0, empty->LoadFromFile("body.bin"));
    EXPECT_EQ(1, empty->GetMeshCount());
    EXPECT_EQ(-1, empty->LoadFromFile("missing.bin"));
    models.ReleaseModel(model, false);
    models.ReleaseModel(empty, false);
}

TEST_F(ModelManagerTest, LeftoverModelsAreReportedAtDestruction) {
    {
        CModelManager models(&materials_, &dummyMaterials_, &meshes_);
        // Neither returned pointer is released, so one shared and one exclusive model are still
        // registered when the block ends and the manager is destroyed.
        models.Load("Ship.txt", true, false);
        models.Load("Ship.txt", false, false);
        CMemUsageList list;
        models.GetMemUsage(list);
        EXPECT_NE(nullptr, list.Find("ModelManager"));
        EXPECT_NE(nullptr, list.Find("Model"));
    }
    // The shared model is listed before the exclusive one; each kind also gets its own log
    // message.
    EXPECT_EQ("non-dealocated model:\"Ship.txt\"\nnon-dealocated excl_model:\"Ship.txt\"\n", MessagesOf(MT_ERROR));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "non-dealocated excl_model(s)!"));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "non-dealocated model(s)!"));
    // Leftover models are reported and still freed, as their mesh records are gone too.
    EXPECT_EQ(0u, meshes_.GetRecordCount());
}

}  // namespace
