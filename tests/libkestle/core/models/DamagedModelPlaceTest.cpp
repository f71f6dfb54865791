// A model that a reader refuses at a word (a keyword out of its place, a count, a group or a
// table row it cannot take) fails its load and notes the input lost at that word: its line in
// the text form, its byte in the binary form, and the word as written. The converter prints
// the note as it stands ("line 15, "PIVOT", is not read into the model"); its own tests
// (LoadFailureNamesItsWordTest) prove that wiring with a few conversions, these check the
// place and word of every damage, in the process.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "MorvaneApp/SkinnedModelText.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/LoadedModelSupport.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/streams/DroppedInput.h"
#include "libkestle/core/streams/SaveStream.h"

namespace damaged_model_place {

using SDamage = converter_test::SSkinnedDamage;

const SDamage kDamages[] = {
    // A helper's LINKINFO: its bone given a second PIVOT.
    {"a second PIVOT of a helper's bone", "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1",
     "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1\n"
     "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1",
     1, "PIVOT"},
    // An animated mesh's skin LINKINFO: a bone given a second PIVOT.
    {"a second PIVOT of a skin bone", "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
     "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 1, "PIVOT"},
    // A keyword of the helper where the link's END_OF_PARENT stands.
    {"END_OF_HELPER inside a LINKINFO", "    END_OF_PARENT", "    END_OF_HELPER", 0, "END_OF_HELPER"},
    // A keyword of the helper's table that a helper does not take.
    {"POINT in a helper", "  TYPE 1", "  TYPE 1\n  POINT", 1, "POINT"},
    // A group outside the announced groups.
    {"a GROUP past the announced", "GROUP 0 TYPE_FAN", "GROUP 1 TYPE_FAN", 0, "GROUP"},
    // A mesh keyword in the place of a group's primitive type.
    {"COUNT for a group's type", "GROUP 0 TYPE_LIST", "GROUP 0 COUNT", 0, "COUNT"},
    // A count that no skeleton or file holds, named at its keyword.
    {"BONES past a skeleton's bones", "  BONES 2", "  BONES 200", 0, "BONES"},
    {"FIXED_VERTEX_ATTRIBS of 6 attributes", "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0", "FIXED_VERTEX_ATTRIBS 6 3 0 0 0 0 0 0 0",
     0, "FIXED_VERTEX_ATTRIBS"},
    // A material table naming a mesh twice: named at the second row.
    {"a mesh named twice in the table", "END_OF_MATERIAL_TABLE", "MESH 0 USES 0\nMESH 0 USES 0\nEND_OF_MATERIAL_TABLE", 1,
     "MESH"},
    // A weighted vertex: its bone count above 4 named as written, a bone its LINKINFO lacks by
    // its name.
    {"a vertex blending 5 bones", "1 0 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"", "1 0 0 0 0 1 05 0.5 \"hip\" 0.5 \"knee\"", 0,
     "05"},
    {"a vertex naming a bone its link lacks", "1 0 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"",
     "1 0 0 0 0 1 2 0.5 \"hip\"\n0.5 \"ankle\"", 1, "ankle"},
    // Groups 0 and 2 of three not given while group 1 is: named at the GROUP given.
    {"a group not given before a later one", "PRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN",
     "PRIMITIVE_GEOMETRY_GROUPS 3\nGROUP 1 TYPE_FAN", 1, "GROUP"},
    // Generic data that does not match the (no) attributes before it.
    {"GEN_ATTR_VERT_DATA of no attributes", "GENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN",
     "GENERIC_ATTRIBS\nGEN_ATTR_VERT_DATA 1 3\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN", 1,
     "GEN_ATTR_VERT_DATA"},
    {"GEN_ATTR_STATE_DATA of no attributes", "GENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN",
     "GENERIC_ATTRIBS\nGEN_ATTR_STATE_DATA 2\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN", 1,
     "GEN_ATTR_STATE_DATA"},
    // A material's texture unit given twice: named at the second, by its unit as written.
    {"a TEXTURE unit given twice", "END_OF_MATERIAL_LIST",
     "  MATERIAL 0 \"skin\"\n    TEXTURE 0\n      FILE_NAME \"skin.tga\"\n    END_OF_TEXTURE\n    TEXTURE 00\n"
     "      FILE_NAME \"skin.tga\"\n    END_OF_TEXTURE\n  END_OF_MATERIAL\nEND_OF_MATERIAL_LIST",
     4, "00"},
};

class DamagedModelPlaceTest : public models_test::MaterialModelTest {
protected:
    // Loads the file name: its load result, and in *lost the input it lost.
    int Load(const std::string& name, SDroppedInput* lost) { return models_test::LoadDropped(models_, name, lost); }

    // The file name failed to load and lost word, as written, at offset in the binary form,
    // or at line in the text form (offset < 0).
    void ExpectRefusedAt(const std::string& what, const std::string& name, const std::string& word, long long line,
                         long long offset) {
        SDroppedInput lost;
        EXPECT_NE(0, Load(name, &lost)) << what;
        ASSERT_TRUE(lost.dropped) << what;
        EXPECT_EQ(di_lost, lost.kind) << what;
        EXPECT_EQ(word, lost.word) << what;
        EXPECT_EQ(offset < 0, lost.text) << what;
        if (offset < 0) {
            EXPECT_EQ(line, LineOfText(g_vfs, name.c_str(), lost.offset)) << what;
        } else {
            EXPECT_EQ(offset, lost.offset) << what;
        }
    }

    // Loads the text file name and writes its binary form as the converter's tb does: the
    // binary's bytes.
    std::string WriteBinary(const std::string& name, const std::string& binaryName) {
        CBasicModelBase* model = models_.Load(name.c_str(), false, false);
        EXPECT_NE(nullptr, model) << name;
        if (model == nullptr) return "";
        EXPECT_EQ(0, model->GetLoadResult()) << name;
        std::unique_ptr<SaveStream> out(CreateSaveStream(g_vfs, binaryName.c_str(), true, false));
        EXPECT_NE(nullptr, out) << binaryName;
        if (out != nullptr) {
            models_.SaveModel(model, *out);
            EXPECT_EQ(0, out->Close()) << binaryName;
        }
        EXPECT_TRUE(models_.ReleaseModel(model, true));
        return ReadTestFile(binaryName);
    }

    // The file name failed to load at its end, inside block.
    void ExpectEndInside(const std::string& name, const std::string& block, bool text, long long size) {
        SDroppedInput lost;
        EXPECT_NE(0, Load(name, &lost)) << name;
        ASSERT_TRUE(lost.dropped) << name;
        EXPECT_EQ(di_endOfInput, lost.kind) << name << " " << lost.word;
        EXPECT_EQ(block, lost.word) << name;
        EXPECT_EQ(text, lost.text) << name;
        if (!text) {
            EXPECT_EQ(size, lost.offset) << name;
        }
    }

    CMaterialManager materials_{nullptr, nullptr};
    CDummyMaterialManager dummyMaterials_{nullptr};
    CMeshManager meshes_;
    CModelManager models_{&materials_, &dummyMaterials_, &meshes_};
};

TEST_F(DamagedModelPlaceTest, EveryDamageOfTheTextIsLostAtItsLineAndWord) {
    // The model itself loads whole.
    WriteTestFile("walker.txt", converter_test::kSkinnedModelText);
    SDroppedInput lost;
    ASSERT_EQ(0, Load("walker.txt", &lost));
    ASSERT_FALSE(lost.dropped) << lost.word;
    for (size_t k = 0; k < std::size(kDamages); ++k) {
        long long line = 0;
        const std::string in = "in" + std::to_string(k) + ".txt";
        WriteTestFile(in, converter_test::DamagedSkinnedModel(kDamages[k], &line));
        ExpectRefusedAt(kDamages[k].what, in, kDamages[k].word, line, -1);
    }
}

TEST_F(DamagedModelPlaceTest, DamagesOfTheBinaryFormAreLostAtTheirByteAndWord) {
    WriteTestFile("walker.txt", converter_test::kSkinnedModelText);
    const std::string tb = WriteBinary("walker.txt", "walker.bin");
    SDroppedInput lost;
    ASSERT_EQ(0, Load("walker.bin", &lost));
    ASSERT_FALSE(lost.dropped) << lost.word;

    // The helper's link pivot: its id (6) and 16 floats, then END_OF_PARENT's id (5); given twice.
    const size_t pivotBytes = converter_test::kSkinnedPivotBytes;
    const size_t pivot = converter_test::SkinnedHelperPivot(tb);
    ASSERT_NE(std::string::npos, pivot);
    std::string pivots = tb;
    pivots.insert(pivot + pivotBytes, tb.substr(pivot, pivotBytes));
    WriteTestFile("pivots.bin", pivots);
    ExpectRefusedAt("a second PIVOT of a helper's bone", "pivots.bin", "PIVOT", 0, static_cast<long long>(pivot + pivotBytes));

    // The second weighted vertex: its bone count (2, an int) before the weight 0.5 of "hip",
    // made 5.
    const std::string half("\x00\x00\x00\x3f", 4);
    const size_t count = tb.find(std::string("\x02\x00\x00\x00", 4) + half + std::string("hip\0", 4));
    ASSERT_NE(std::string::npos, count);
    std::string blends = tb;
    blends[count] = 5;
    WriteTestFile("blends.bin", blends);
    ExpectRefusedAt("a vertex blending 5 bones", "blends.bin", "5", 0, static_cast<long long>(count));

    // Its second bone, "knee", named otherwise.
    const size_t knee = tb.find(half + std::string("knee\0", 5), count);
    ASSERT_NE(std::string::npos, knee);
    std::string lacks = tb;
    lacks.replace(knee + 4, 4, "kned");
    WriteTestFile("lacks.bin", lacks);
    ExpectRefusedAt("a vertex naming a bone its link lacks", "lacks.bin", "kned", 0, static_cast<long long>(knee + 4));
}

// A file cut before its model ends: inside a mesh's vertices, inside a material, after a
// mesh's end and before END_OF_MODEL; text and binary. A text cut inside vertices is named at
// their VERTS; every other cut notes the innermost block the reading was inside (the converter prints it at the file's last line, or its size in bytes).
TEST_F(DamagedModelPlaceTest, AFileCutBeforeItsModelEndsNotesTheBlockItEndsInside) {
    const std::string model = converter_test::kSkinnedModelText;
    // The skinned model with one material in its list, written whole, and cut after the
    // material's TEXTURE.
    const converter_test::SSkinnedWithMaterial withMaterial = converter_test::SkinnedModelWithMaterial();
    ASSERT_FALSE(withMaterial.whole.empty());
    // Inside the hat's third vertex, its "0 1" read and its last number not.
    const size_t third = model.find("0 1 0\r\nGENERIC_ATTRIBS", model.find("ANIMATED_MESH \"hat\""));
    ASSERT_NE(std::string::npos, third);

    WriteTestFile("walker.txt", model);
    WriteTestFile("skin.txt", withMaterial.whole);
    const std::string walker = WriteBinary("walker.txt", "walker.bin");
    const std::string skin = WriteBinary("skin.txt", "skin.bin");
    // Binary cuts: right after the hat's last vertex (0 1 0 as floats), inside the material
    // after its name, and before END_OF_MODEL's id.
    const std::string lastVertex("\x00\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x00", 12);
    const size_t vertex = walker.find(lastVertex, walker.find(std::string("hat\0", 4)));
    ASSERT_NE(std::string::npos, vertex);
    const size_t skinName = skin.find(std::string("skin\0", 5));
    ASSERT_NE(std::string::npos, skinName);

    struct SCut {
        const char* in;
        std::string text;
        const char* block;
    };
    // A text cut inside the vertices is named at the VERTS whose vertices it cuts short, as a
    // count the file cannot hold is.
    const size_t verts = model.find("VERTS 3\r\n", model.find("ANIMATED_MESH \"hat\""));
    ASSERT_NE(std::string::npos, verts);
    WriteTestFile("vertices.txt", model.substr(0, third + 3));
    ExpectRefusedAt("a text cut inside the hat's vertices", "vertices.txt", "VERTS",
                    static_cast<long long>(std::count(model.begin(), model.begin() + ptrdiff_t(verts), '\n') + 1), -1);
    const SCut kCuts[] = {
        {"material.txt", withMaterial.cutInMaterial, "MATERIAL \"skin\""},
        {"model.txt", model.substr(0, model.find("END_OF_MODEL")), "MODEL \"walker\""},
        {"vertices.bin", walker.substr(0, vertex + lastVertex.size()), "ANIMATED_MESH \"hat\""},
        {"material.bin", skin.substr(0, skinName + 5), "MATERIAL \"skin\""},
        {"model.bin", walker.substr(0, walker.size() - 2), "MODEL \"walker\""},
    };
    for (const SCut& cut : kCuts) {
        WriteTestFile(cut.in, cut.text);
        const bool text = std::string(cut.in).find(".txt") != std::string::npos;
        ExpectEndInside(cut.in, cut.block, text, static_cast<long long>(cut.text.size()));
    }
}

}  // namespace damaged_model_place
