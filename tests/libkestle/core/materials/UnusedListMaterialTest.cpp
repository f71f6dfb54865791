// A material of a model's list that no mesh uses is not written back: the model is whole
// without it. Each such material is left out on purpose, noted at its own MATERIAL keyword
// under its name, in both model kinds.

#include <gtest/gtest.h>

#include <string>

#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "support/InputNotes.h"

namespace {

using models_test::Contains;

// A mesh block of one triangle (after the model's MESH keyword), 14 lines.
std::string TriangleMesh(const std::string& name) {
    return "\"" + name +
           "\"\n"
           "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 3\n0 0 0\n1 0 0\n0 1 0\nGENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\n"
           "PRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_LIST\nCOUNT 3\n0 1 2\nEND_OF_GROUP 0\nEND_OF_MESH \"" +
           name + "\"\n";
}

class UnusedListMaterialTest : public models_test::ModelTest {
protected:
    void TearDown() override {
        if (model_ != nullptr) {
            EXPECT_TRUE(models_.ReleaseModel(model_, true));
        }
        ModelTest::TearDown();
    }
    // Loads text as name; answers the notes of the load.
    std::string Load(const std::string& name, const std::string& text) {
        WriteTestFile(name, text);
        model_ = models_.Load(name.c_str(), false, false);
        if (model_ == nullptr) return "no model";
        EXPECT_EQ(0, model_->GetLoadResult());
        return input_notes::InputNotes(model_->GetDroppedInput(), model_->GetLeftOutInput(), g_vfs, name.c_str());
    }
    std::string SaveText() {
        {
            txtSaveStream out("out.txt", g_vfs);
            models_.SaveModel(model_, out);
            EXPECT_EQ(0, out.Close());
        }
        return ReadTestFile("out.txt");
    }

    CMaterialManager materials_{nullptr, nullptr};
    CDummyMaterialManager dummyMaterials_{nullptr};
    CMeshManager meshes_;
    CModelManager models_{&materials_, &dummyMaterials_, &meshes_};
    CBasicModelBase* model_ = nullptr;
};

TEST_F(UnusedListMaterialTest, EveryUnusedMaterialOfADataOnlyListIsNotedAtItsOwnEntry) {
    const std::string text =
        "#!TXT#DUMMY_MODEL#\nDUMMY_MODEL \"box\"\nEXPORT_VERSION 5\nMATERIAL_LIST\n"
        "  MATERIAL 0 \"stone\"\n  END_OF_MATERIAL\n"  // line 5
        "  MATERIAL 1 \"wood\"\n  END_OF_MATERIAL\n"   // line 7
        "  MATERIAL 2 \"clay\"\n  END_OF_MATERIAL\n"   // line 9
        "END_OF_MATERIAL_LIST\nMATERIAL_TABLE\nMESH 0 USES 1\nEND_OF_MATERIAL_TABLE\nMESH " +
        TriangleMesh("a") + "END_OF_MODEL\n";
    EXPECT_EQ("unused material stone line 5\nunused material clay line 9\n", Load("box.txt", text));
    EXPECT_TRUE(Contains(MessagesOf(MT_WARNING), "Model \"box.txt\": material 0 of its list is used by no mesh\n"))
        << MessagesOf(MT_WARNING);
    EXPECT_TRUE(Contains(MessagesOf(MT_WARNING), "Model \"box.txt\": material 2 of its list is used by no mesh\n"));
    EXPECT_EQ("", MessagesOf(MT_LOAD_ERROR));
    const std::string written = SaveText();
    EXPECT_TRUE(Contains(written, "MATERIAL_LIST\r\n  MATERIAL 0 \"wood\"\r\n  END_OF_MATERIAL\r\nEND_OF_MATERIAL_LIST\r\n"))
        << written;
}

TEST_F(UnusedListMaterialTest, UnusedMaterialOfAFullListIsNotedAtItsOwnEntry) {
    const std::string text =
        "#!TXT#MODEL#\nMODEL \"ship\"\nEXPORT_VERSION 5\nMATERIAL_LIST\n"
        "  MATERIAL 0 \"hull\"\n    TWO_SIDED\n  END_OF_MATERIAL\n"             // line 5
        "  MATERIAL 1 \"glass\"\n    BLENDMODE BM_DEFAULT\n  END_OF_MATERIAL\n"  // line 8
        "  MATERIAL 2 \"\"\n    ALPHATEST 1\n  END_OF_MATERIAL\n"               // line 11
        "END_OF_MATERIAL_LIST\nMATERIAL_TABLE\nMESH 0 USES 1\nEND_OF_MATERIAL_TABLE\nMESH " +
        TriangleMesh("a") + "END_OF_MODEL\n";
    EXPECT_EQ("unused material hull line 5\nunused material MATERIAL 2 line 11\n", Load("ship.txt", text));
    const std::string written = SaveText();
    EXPECT_TRUE(Contains(written, "  MATERIAL 0 \"glass\"\r\n")) << written;
    EXPECT_FALSE(Contains(written, "hull")) << written;
}

// A material equal to a used one is written as that one: it is no unused material.
TEST_F(UnusedListMaterialTest, MaterialEqualToAUsedOneIsNoUnusedMaterial) {
    const std::string text =
        "#!TXT#MODEL#\nMODEL \"ship\"\nEXPORT_VERSION 5\nMATERIAL_LIST\n"
        "  MATERIAL 0 \"hull\"\n    TWO_SIDED\n  END_OF_MATERIAL\n"  // line 5
        "  MATERIAL 1 \"deck\"\n    TWO_SIDED\n  END_OF_MATERIAL\n"  // line 8
        "END_OF_MATERIAL_LIST\nMATERIAL_TABLE\nMESH 0 USES 1\nEND_OF_MATERIAL_TABLE\nMESH " +
        TriangleMesh("a") + "END_OF_MODEL\n";
    EXPECT_EQ("equal material deck line 8\n", Load("ship.txt", text));
    EXPECT_TRUE(Contains(SaveText(), "  MATERIAL 0 \"hull\"\r\n"));
}

}  // namespace
