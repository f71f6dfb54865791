// The older build reads a model's meshes in a form of its own (no SIZE in a generic attribute,
// each attribute a slot of four floats, the data counted in attributes) and its material lists
// with its own material reader. A damage it refuses fails the load and notes the input lost at
// its word: its line in the text form, its byte in the binary form, and the word as written,
// which is what Morvane-legacy's failure names. Each damage is made to a model written in the
// older form.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MorvaneApp/SkinnedModelText.h"
#include "legacy/LegacyMaterialTestSupport.h"
#include "legacy/LegacyProfile.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/streams/DroppedInput.h"
#include "libkestle/core/streams/SaveStream.h"

namespace legacy_damaged_place {

// A model in the older build's text form, as its writer writes it: a material of one texture
// with the effect "diffuseMap", a helper on bone "hand", an animated mesh blending two bones
// with a tangent of four floats a vertex, an animated mesh of a single bone and a plain mesh
// with a tangent too.
const char kOlderModel[] =
    "#!TXT#MODEL#\r\n"
    "MODEL \"walker\"\r\n"
    "EXPORT_VERSION 5\r\n"
    "SOURCE_FILE \"#kstsave#\"\r\n"
    "MATERIAL_LIST\r\n"
    "  MATERIAL 0 \"skin\"\r\n"
    "    REQUIRED_TEXCOORDS 1 0\r\n"
    "    TEXTURE 0\r\n"
    "      FILE_NAME \"skin.tga\"\r\n"
    "      U_CLAMP V_CLAMP W_CLAMP\r\n"
    "      MAG_FILTER LINEAR\r\n"
    "      MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n"
    "      ANISO_LEVEL 0\r\n"
    "      MIPMAP_ON\r\n"
    "      IMMUTABLE\r\n"
    "      MODE MODULATE\r\n"
    "    END_OF_TEXTURE\r\n"
    "    BLENDMODE BM_NONE\r\n"
    "    ALPHATEST 0\r\n"
    "    PROGRAM\r\n"
    "    EFFECT \"diffuseMap\"\r\n"
    "    ENABLED\r\n"
    "    PARAMETERS_BEGIN\r\n"
    "      PARAMETER\r\n"
    "        NAME \"diffuseTex\"\r\n"
    "        SEMANTIC VALUE\r\n"
    "        TYPE SAMPLER_2D\r\n"
    "        SIZE 1\r\n"
    "        DATA 0\r\n"
    "      END_OF_PARAMETER\r\n"
    "    END_OF_PARAMETERS\r\n"
    "    END_OF_PROGRAM\r\n"
    "  END_OF_MATERIAL\r\n"
    "END_OF_MATERIAL_LIST\r\n"
    "MATERIAL_TABLE\r\n"
    "MESH 0 USES 0\r\n"
    "MESH 2 USES 0\r\n"
    "END_OF_MATERIAL_TABLE\r\n"
    "HELPER \"muzzle\"\r\n"
    "  TYPE 1\r\n"
    "  PIVOT 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1\r\n"
    "  LINKINFO LINK_TYPE NORMAL\r\n"
    "    PARENT \"hand\"\r\n"
    "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1\r\n"
    "    END_OF_PARENT\r\n"
    "  END_OF_LINKINFO\r\n"
    "END_OF_HELPER \"muzzle\"\r\n"
    "ANIMATED_MESH \"leg\"\r\n"
    "LINKINFO\r\n"
    "  LINK_TYPE SKIN\r\n"
    "  BONES 2\r\n"
    "    BONE \"hip\"\r\n"
    "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n"
    "    END_OF_BONE\r\n"
    "    BONE \"knee\"\r\n"
    "      PIVOT 1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1\r\n"
    "    END_OF_BONE\r\n"
    "  END_OF_BONES\r\n"
    "END_OF_LINKINFO\r\n"
    "FIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\n"
    "WVERTS 3\r\n"
    "0 0 0 0 0 0 0 1 1 1 \"hip\"\r\n"
    "1 0 0 1 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"\r\n"
    "0 1 0 0 1 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"\r\n"
    "GENERIC_ATTRIBS\r\n"
    "  GENERIC_ATTRIB\r\n"
    "    NAME \"tangent\"\r\n"
    "    SEMANTIC TANGENT\r\n"
    "    FULL_VERT_DATA\r\n"
    "  GENERIC_ATTRIB_END\r\n"
    "  GEN_ATTR_VERT_DATA 1 12\r\n"
    "  1 0 0 1 1 0 0 1 1 0 0 1 GENERIC_ATTRIBS_END\r\n"
    "PRIMITIVE_GEOMETRY_GROUPS 1\r\n"
    "GROUP 0 TYPE_LIST\r\n"
    "COUNT 3\r\n"
    "0 1 2\r\n"
    "END_OF_GROUP 0\r\n"
    "END_OF_MESH \"leg\"\r\n"
    "ANIMATED_MESH \"hat\"\r\n"
    "LINKINFO\r\n"
    "  LINK_TYPE NORMAL\r\n"
    "  PARENT \"head\"\r\n"
    "    PIVOT 1 0 0 0 0 1 0 2 0 0 1 0 0 0 0 1\r\n"
    "  END_OF_PARENT\r\n"
    "END_OF_LINKINFO\r\n"
    "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\n"
    "VERTS 3\r\n"
    "0 0 0\r\n"
    "1 0 0\r\n"
    "0 1 0\r\n"
    "GENERIC_ATTRIBS\r\n"
    "GENERIC_ATTRIBS_END\r\n"
    "PRIMITIVE_GEOMETRY_GROUPS 1\r\n"
    "GROUP 0 TYPE_FAN\r\n"
    "COUNT 3\r\n"
    "2 1 0\r\n"
    "END_OF_GROUP 0\r\n"
    "END_OF_MESH \"hat\"\r\n"
    "MESH \"deck\"\r\n"
    "FIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\n"
    "VERTS 4\r\n"
    "-2 0.5 -1 0 0 0 1 0\r\n"
    "2 0.5 -1 1 0 0 1 0\r\n"
    "-2 0.5 1 0 1 0 1 0\r\n"
    "2 0.5 1 1 1 0 1 0\r\n"
    "GENERIC_ATTRIBS\r\n"
    "  GENERIC_ATTRIB\r\n"
    "    NAME \"tangent\"\r\n"
    "    SEMANTIC TANGENT\r\n"
    "    FULL_VERT_DATA\r\n"
    "  GENERIC_ATTRIB_END\r\n"
    "  GEN_ATTR_VERT_DATA 1 16\r\n"
    "  1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 GENERIC_ATTRIBS_END\r\n"
    "PRIMITIVE_GEOMETRY_GROUPS 1\r\n"
    "GROUP 0 TYPE_STRIP\r\n"
    "COUNT 4\r\n"
    "0 1 2 3\r\n"
    "END_OF_GROUP 0\r\n"
    "END_OF_MESH \"deck\"\r\n"
    "END_OF_MODEL\r\n";

// A damage of the older model: anchor's lines replaced by replacement's (both without their
// CR LF), of which line damagedLine (from 0) holds the word a refusal names.
struct SDamage {
    const char* what;
    const char* anchor;       // lines of the model, found once in it
    const char* replacement;  // what takes their place
    int damagedLine;
    const char* word;
};

const SDamage kDamages[] = {
    // A bone of a LINKINFO takes one PIVOT: a helper's, a skin's.
    {"a second PIVOT of a helper's bone", "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1",
     "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1\n"
     "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1",
     1, "PIVOT"},
    {"a second PIVOT of a skin bone", "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
     "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 1, "PIVOT"},
    {"END_OF_HELPER inside a LINKINFO", "    END_OF_PARENT", "    END_OF_HELPER", 0, "END_OF_HELPER"},
    {"POINT in a helper", "  TYPE 1", "  TYPE 1\n  POINT", 1, "POINT"},
    // The groups of an animated mesh and of a plain one.
    {"a GROUP past the announced, animated", "GROUP 0 TYPE_FAN", "GROUP 1 TYPE_FAN", 0, "GROUP"},
    {"a GROUP past the announced, plain", "GROUP 0 TYPE_STRIP", "GROUP 1 TYPE_STRIP", 0, "GROUP"},
    {"COUNT for a group's type, animated", "GROUP 0 TYPE_LIST", "GROUP 0 COUNT", 0, "COUNT"},
    {"COUNT for a group's type, plain", "GROUP 0 TYPE_STRIP", "GROUP 0 COUNT", 0, "COUNT"},
    {"a group not given before a later one, animated", "PRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN",
     "PRIMITIVE_GEOMETRY_GROUPS 3\nGROUP 1 TYPE_FAN", 1, "GROUP"},
    {"a group not given before a later one, plain", "PRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_STRIP",
     "PRIMITIVE_GEOMETRY_GROUPS 3\nGROUP 1 TYPE_STRIP", 1, "GROUP"},
    {"BONES past a skeleton's bones", "  BONES 2", "  BONES 200", 0, "BONES"},
    {"FIXED_VERTEX_ATTRIBS of 6 attributes, animated", "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0",
     "FIXED_VERTEX_ATTRIBS 6 3 0 0 0 0 0 0 0", 0, "FIXED_VERTEX_ATTRIBS"},
    {"FIXED_VERTEX_ATTRIBS of 6 attributes, plain", "MESH \"deck\"\nFIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0",
     "MESH \"deck\"\nFIXED_VERTEX_ATTRIBS 6 3 2 3 0 0 0 0 0", 1, "FIXED_VERTEX_ATTRIBS"},
    // The table's second row of mesh 0.
    {"a mesh named twice in the table", "MESH 0 USES 0", "MESH 0 USES 0\nMESH 0 USES 0", 1, "MESH"},
    // A weighted vertex: its bone count above 4 named as written, a bone its LINKINFO lacks by
    // its name.
    {"a vertex blending 5 bones", "1 0 0 1 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"",
     "1 0 0 1 0 0 0 1 05 0.5 \"hip\" 0.5 \"knee\"", 0, "05"},
    {"a vertex naming a bone its link lacks", "1 0 0 1 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"",
     "1 0 0 1 0 0 0 1 2 0.5 \"hip\"\n0.5 \"ankle\"", 1, "ankle"},
    // Generic data of no attributes, in the older form: per-vertex data counted in
    // attributes of four floats each, state data likewise.
    {"GEN_ATTR_VERT_DATA of no attributes", "GENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN",
     "GENERIC_ATTRIBS\n  GEN_ATTR_VERT_DATA 1 12\n  1 0 0 1 1 0 0 1 1 0 0 1 GENERIC_ATTRIBS_END\n"
     "PRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN",
     1, "GEN_ATTR_VERT_DATA"},
    {"GEN_ATTR_STATE_DATA of no attributes", "GENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN",
     "GENERIC_ATTRIBS\n  GEN_ATTR_STATE_DATA 1\n  0 0 0 1 GENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN", 1,
     "GEN_ATTR_STATE_DATA"},
    // The data counted as the newer form counts it, in floats: the tangent's 3 floats read as
    // 3 attributes, where one is given.
    {"GEN_ATTR_VERT_DATA counted in floats, animated", "  GEN_ATTR_VERT_DATA 1 12\n  1 0 0 1 1 0 0 1 1 0 0 1 GENERIC_ATTRIBS_END",
     "  GEN_ATTR_VERT_DATA 3 9\n  1 0 0 1 0 0 1 0 0 GENERIC_ATTRIBS_END", 0, "GEN_ATTR_VERT_DATA"},
    {"GEN_ATTR_VERT_DATA counted in floats, plain",
     "  GEN_ATTR_VERT_DATA 1 16\n  1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 GENERIC_ATTRIBS_END",
     "  GEN_ATTR_VERT_DATA 3 12\n  1 0 0 1 0 0 1 0 0 1 0 0 GENERIC_ATTRIBS_END", 0, "GEN_ATTR_VERT_DATA"},
    // The older material reader: a texture unit given twice, named at the second by its unit
    // as written.
    {"a TEXTURE unit given twice", "    END_OF_TEXTURE\n    BLENDMODE BM_NONE",
     "    END_OF_TEXTURE\n    TEXTURE 00\n      FILE_NAME \"skin.tga\"\n    END_OF_TEXTURE\n    BLENDMODE BM_NONE", 1, "00"},
};

// The older model with d's anchor replaced; *line receives the line (from 1) of the
// replacement's damagedLine.
std::string Damaged(const SDamage& d, long long* line) {
    const auto crLf = [](const std::string& lines) {
        std::string text;
        for (const char c : lines) {
            if (c == '\n') text += '\r';
            text += c;
        }
        return text;
    };
    std::string text = kOlderModel;
    const std::string anchor = crLf(std::string(d.anchor) + "\n");
    const size_t at = text.find(anchor);
    EXPECT_NE(std::string::npos, at) << d.what;
    EXPECT_EQ(std::string::npos, text.find(anchor, at + 1)) << d.what;
    if (at == std::string::npos) return text;
    *line = std::count(text.begin(), text.begin() + long(at), '\n') + 1 + d.damagedLine;
    text.replace(at, anchor.size(), crLf(std::string(d.replacement) + "\n"));
    return text;
}

// The older build's readers and writers over its own material and program managers, with the
// effect and the vertex attribute its effect list declares for the model.
class LegacyDamagedModelPlaceTest : public legacy_material_test::LegacyMaterialTest {
protected:
    void SetUp() override {
        LegacyMaterialTest::SetUp();
        SetBuildProfile(LegacyBuildProfile());
        WriteTga("skin.tga");
        std::vector<SParamDesc> diffuse(1);
        const int unit = 0;
        diffuse[0].Set("diffuseTex", CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &unit);
        progMan_->RegisterEffect("diffuseMap", diffuse);
        std::vector<SParamDesc> bump(1);
        bump[0].Set("tangent", CProgramManager::PPS_vertexAttribTangent, CProgramManager::PPT_float, 1, nullptr);
        progMan_->RegisterEffect("bump", bump);
        SetMeshProgramManager(progMan_.get());
        models_ = std::make_unique<CModelManager>(manager_.get(), &dummyMaterials_, &meshes_);
    }
    void TearDown() override {
        models_.reset();
        SetMeshProgramManager(nullptr);
        SetBuildProfile(SBuildProfile());
        LegacyMaterialTest::TearDown();
    }

    // Loads the file name: its load result (-2 when no model was made), and in *lost the input
    // it lost.
    int Load(const std::string& name, SDroppedInput* lost) {
        CBasicModelBase* model = models_->Load(name.c_str(), false, false);
        EXPECT_NE(nullptr, model) << name;
        if (model == nullptr) return -2;
        const int result = model->GetLoadResult();
        *lost = model->GetDroppedInput();
        EXPECT_TRUE(models_->ReleaseModel(model, true)) << name;
        return result;
    }

    // Loads the file name, which loads whole, and writes it in the binary form (binary) or the
    // text form: the bytes written.
    std::string Rewrite(const std::string& name, bool binary) {
        const std::string out = binary ? "rewritten.bin" : "rewritten.txt";
        CBasicModelBase* model = models_->Load(name.c_str(), false, false);
        EXPECT_NE(nullptr, model) << name;
        if (model == nullptr) return "";
        EXPECT_EQ(0, model->GetLoadResult()) << name;
        EXPECT_FALSE(model->GetDroppedInput().dropped) << model->GetDroppedInput().word;
        EXPECT_TRUE(model->GetLeftOutInput().empty()) << model->GetLeftOutInput().front().word;
        std::unique_ptr<SaveStream> stream(CreateSaveStream(vfs_.get(), out.c_str(), binary, false));
        EXPECT_NE(nullptr, stream) << out;
        if (stream != nullptr) {
            models_->SaveModel(model, *stream);
            EXPECT_EQ(0, stream->Close()) << out;
        }
        EXPECT_TRUE(models_->ReleaseModel(model, true));
        return ReadTestFile(out);
    }

    // The file name lost word, as written, at offset in the binary form, or at line in the
    // text form (offset < 0), and failed to load when loadFails (a reader that reads on past a
    // word it does not know notes it all the same, and the note fails the conversion).
    void ExpectLostAt(const std::string& what, const std::string& name, const std::string& word, long long line,
                      long long offset, bool loadFails = true) {
        SDroppedInput lost;
        const int result = Load(name, &lost);
        if (loadFails) {
            EXPECT_NE(0, result) << what;
        }
        ASSERT_TRUE(lost.dropped) << what;
        EXPECT_EQ(di_lost, lost.kind) << what << ": " << lost.word;
        EXPECT_EQ(word, lost.word) << what;
        EXPECT_EQ(offset < 0, lost.text) << what;
        if (offset < 0) {
            EXPECT_EQ(line, LineOfText(vfs_.get(), name.c_str(), lost.offset)) << what;
        } else {
            EXPECT_EQ(offset, lost.offset) << what;
        }
    }

    CDummyMaterialManager dummyMaterials_{nullptr};
    CMeshManager meshes_;
    std::unique_ptr<CModelManager> models_;
};

TEST_F(LegacyDamagedModelPlaceTest, EveryDamageOfTheOlderTextIsLostAtItsLineAndWord) {
    // The model is the older writer's own form: it loads whole and is written as it was read.
    WriteTestFile("walker.txt", kOlderModel);
    ASSERT_EQ(kOlderModel, Rewrite("walker.txt", false));
    for (size_t k = 0; k < std::size(kDamages); ++k) {
        long long line = 0;
        const std::string in = "in" + std::to_string(k) + ".txt";
        WriteTestFile(in, Damaged(kDamages[k], &line));
        ExpectLostAt(kDamages[k].what, in, kDamages[k].word, line, -1);
        manager_->DeleteAllUnusedMaterials();
    }

    // A newer attribute's SIZE is a word the older block does not know: its reader reads on
    // past it, and the word's note fails the conversion.
    const SDamage size = {"SIZE in a generic attribute", "    FULL_VERT_DATA\n  GENERIC_ATTRIB_END\n  GEN_ATTR_VERT_DATA 1 12",
                          "    FULL_VERT_DATA\n    SIZE 3\n  GENERIC_ATTRIB_END\n  GEN_ATTR_VERT_DATA 1 12", 1, "SIZE"};
    long long line = 0;
    WriteTestFile("size.txt", Damaged(size, &line));
    ExpectLostAt(size.what, "size.txt", size.word, line, -1, false);
}

TEST_F(LegacyDamagedModelPlaceTest, DamagesOfTheOlderBinaryFormAreLostAtTheirByteAndWord) {
    WriteTestFile("walker.txt", kOlderModel);
    const std::string tb = Rewrite("walker.txt", true);
    WriteTestFile("walker.bin", tb);
    // The binary form loads whole too, and is written as it was read.
    ASSERT_EQ(tb, Rewrite("walker.bin", true));

    struct SByteDamage {
        const char* what;
        std::string bytes;
        size_t offset;  // where the word lost stands
        std::string word;
    };
    std::vector<SByteDamage> damages;

    // The helper's link pivot given twice: named at the second.
    const size_t pivotBytes = converter_test::kSkinnedPivotBytes;
    const size_t pivot = converter_test::SkinnedHelperPivot(tb);
    ASSERT_NE(std::string::npos, pivot);
    std::string pivots = tb;
    pivots.insert(pivot + pivotBytes, tb.substr(pivot, pivotBytes));
    damages.push_back({"a second PIVOT of a helper's bone", pivots, pivot + pivotBytes, "PIVOT"});

    // The second weighted vertex: its bone count (2, an int) before the weight 0.5 of "hip",
    // made 5; then its second bone, "knee", named otherwise.
    const std::string half("\x00\x00\x00\x3f", 4);
    const size_t count = tb.find(std::string("\x02\x00\x00\x00", 4) + half + std::string("hip\0", 4));
    ASSERT_NE(std::string::npos, count);
    std::string blends = tb;
    blends[count] = 5;
    damages.push_back({"a vertex blending 5 bones", blends, count, "5"});
    const size_t knee = tb.find(half + std::string("knee\0", 5), count);
    ASSERT_NE(std::string::npos, knee);
    std::string lacks = tb;
    lacks.replace(knee + 4, 4, "kned");
    damages.push_back({"a vertex naming a bone its link lacks", lacks, knee + 4, "kned"});

    // The leg's generic data: its keyword's id, then 1 attribute and 12 floats; the count of
    // attributes made 3, as the newer form counts the tangent's floats.
    const size_t leg = tb.find(std::string("leg\0", 4));
    ASSERT_NE(std::string::npos, leg);
    const size_t data = tb.find(std::string("\x01\x00\x00\x00\x0c\x00\x00\x00", 8), leg);
    ASSERT_NE(std::string::npos, data);
    std::string floats = tb;
    floats[data] = 3;
    damages.push_back({"GEN_ATTR_VERT_DATA counted in floats", floats, data - 2, "GEN_ATTR_VERT_DATA"});

    for (size_t k = 0; k < damages.size(); ++k) {
        const std::string in = "in" + std::to_string(k) + ".bin";
        WriteTestFile(in, damages[k].bytes);
        ExpectLostAt(damages[k].what, in, damages[k].word, 0, static_cast<long long>(damages[k].offset));
        manager_->DeleteAllUnusedMaterials();
    }
}

}  // namespace legacy_damaged_place
