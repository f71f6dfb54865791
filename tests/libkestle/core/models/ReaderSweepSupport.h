#pragma once
// Test helpers of the reader sweeps: a model loaded from its text (or bytes) through the model
// manager, what its readers noted of the input, and the text it writes compared with that of
// the same model without the input left out.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/models/TestMaterialManager.h"
#include "support/InputNotes.h"

namespace sweep_test {

// A mesh block of one triangle named name (after the model's MESH keyword).
inline std::string Triangle(const std::string& name) {
    return "\"" + name +
           "\"\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nVERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n"
           "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n"
           "0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"" +
           name + "\"\r\n";
}

// A material list of materials named so (both material managers of these tests read it).
inline std::string List(std::initializer_list<const char*> names) {
    std::string text = "MATERIAL_LIST\r\n";
    int i = 0;
    for (const char* name : names) text += "MATERIAL " + std::to_string(i++) + " \"" + name + "\"\r\nEND_OF_MATERIAL\r\n";
    return text + "END_OF_MATERIAL_LIST\r\n";
}

// Binary tokens as the binary form stores them.
inline std::string BinId(int id) { return std::string{char(id & 0xFF), char((id >> 8) & 0xFF)}; }
inline std::string BinInt(int v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += char((unsigned(v) >> (8 * i)) & 0xFF);
    return bytes;
}
inline std::string BinStr(const std::string& s) { return s + std::string(1, '\0'); }
inline std::string BinMatrix(const float (&m)[16]) { return std::string(reinterpret_cast<const char*>(m), sizeof m); }

// The notes of with, loaded by load(name, text, &written); with must be written as without
// is, and without must load with no note.
template <class Load>
std::string SweepWith(Load&& load, const std::string& with, const std::string& without) {
    std::string written, expected;
    const std::string notes = load("with.txt", with, &written);
    EXPECT_EQ("", load("without.txt", without, &expected)) << without;
    EXPECT_EQ(expected, written) << with;
    return notes;
}

class ReaderSweepTest : public models_test::ModelTest {
protected:
    // Loads text as the file name; answers its notes (one line each, see InputNotes) and puts
    // the text the model writes into written.
    std::string Load(const std::string& name, const std::string& text, std::string* written) {
        WriteTestFile(name, text);
        CBasicModelBase* model = models_.Load(name.c_str(), false, false);
        EXPECT_NE(nullptr, model);
        if (model == nullptr) return "no model";
        EXPECT_EQ(0, model->GetLoadResult()) << text;
        const std::string notes =
            input_notes::InputNotes(model->GetDroppedInput(), model->GetLeftOutInput(), g_vfs, name.c_str());
        {
            txtSaveStream out("out.txt", g_vfs);
            models_.SaveModel(model, out);
            EXPECT_EQ(0, out.Close());
        }
        *written = ReadTestFile("out.txt");
        EXPECT_TRUE(models_.ReleaseModel(model, true));
        return notes;
    }
    // The notes of with; with is written as without is.
    std::string Sweep(const std::string& with, const std::string& without) {
        return SweepWith([this](auto&&... args) { return Load(args...); }, with, without);
    }

    models_test::TestMaterialManager materials_;
    CDummyMaterialManager dummyMaterials_{nullptr};
    CMeshManager meshes_;
    CModelManager models_{&materials_, &dummyMaterials_, &meshes_};
};

}  // namespace sweep_test
