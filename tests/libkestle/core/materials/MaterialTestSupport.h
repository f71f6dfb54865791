#pragma once
// Test helpers of the material tests: the image tests' temporary directory, file system and
// recording console (which also takes the material code's messages), a texture manager
// without GL, and writing and reading material lists through real token streams.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/textures/TextureTestSupport.h"
#include "libkestle/ReportHelpers.h"
#include "support/InputNotes.h"

namespace material_test {

// The bytes of a literal that holds zero bytes.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

inline std::vector<int> Values(const nuk::CVector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

inline nuk::CVector<int> Ids(const std::vector<int>& values) {
    nuk::CVector<int> v;
    for (int value : values) v.Insert(v.end(), 1, value);
    return v;
}

class MaterialTest : public texture_test::ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        SetMaterialConsole(&console_);
        texMan_ = std::make_unique<CTextureManager>(false, false, 1);
        texMan_->Init(nullptr, 0);
    }
    void TearDown() override {
        texMan_.reset();
        SetMaterialConsole(nullptr);
        ImageTest::TearDown();
    }

    // A small 32-bit TGA texture called name.
    void WriteTga(const std::string& name) {
        texture_test::STgaSpec spec;
        Write(name, MakeTga(spec, texture_test::Ramp(2 * 2 * 4)));
    }

    // What write puts into a stream of the given form, header included.
    std::string Save(bool binary, const std::function<void(SaveStream*)>& write) {
        const char* name = binary ? "saved.bin" : "saved.txt";
        std::unique_ptr<SaveStream> ss(CreateSaveStream(vfs_.get(), name, binary, false));
        ss->Begin("LIST");
        write(ss.get());
        EXPECT_EQ(0, ss->Close());
        ss.reset();
        return ReadTestFile(name);
    }
    // The text form without its header line.
    std::string SaveText(const std::function<void(SaveStream*)>& write) {
        const std::string all = Save(false, write);
        const size_t body = all.find("\r\n");
        return body == std::string::npos ? all : all.substr(body + 2);
    }
    // A stream over a file holding bytes (either form, recognised by its header).
    std::unique_ptr<LoadStream> Open(const std::string& bytes, const char* name = "list.mdl") {
        WriteTestFile(name, bytes);
        return std::unique_ptr<LoadStream>(OpenLoadStream(vfs_.get(), name));
    }
    // A text stream over a list without header.
    std::unique_ptr<LoadStream> OpenText(const std::string& text, const char* name = "list.mdl") {
        return Open("#!TXT#LIST#\r\n" + text, name);
    }

    // Reads each case of kValuesWrittenOtherwise into manager: the notes are the case's, and
    // what manager writes of the material reads back, in both forms, with no note.
    void ExpectValuesWrittenOtherwiseNoted(CMaterialManager& manager);

    int RlsCount(const std::string& message) const { return kestle_test::CountRls(reports_, message); }
    int AllRls() const { return kestle_test::RlsCount(reports_); }

    std::unique_ptr<CTextureManager> texMan_;
};

// A material manager of a build over a texture-animation manager and that build's program
// manager, without GL.
template <class ProgramManager, class MaterialManager>
class MaterialManagerTest : public MaterialTest {
protected:
    void SetUp() override {
        MaterialTest::SetUp();
        texAnimMan_ = std::make_unique<CTexAnimManager>(texMan_.get());
        progMan_ = std::make_unique<ProgramManager>();
        manager_ = std::make_unique<MaterialManager>(texAnimMan_.get(), progMan_.get());
    }
    void TearDown() override {
        manager_.reset();
        progMan_.reset();
        texAnimMan_.reset();
        MaterialTest::TearDown();
    }

    std::unique_ptr<CTexAnimManager> texAnimMan_;
    std::unique_ptr<ProgramManager> progMan_;
    std::unique_ptr<MaterialManager> manager_;
};

// The full material manager.
class FullMaterialTest : public MaterialManagerTest<CProgramManager, CMaterialManager> {};

// Material bodies (from line 3 of a list read with OpenText, the last one of the list) whose
// values registration or the writer replaces with its own, and the notes of their reader.
struct SWrittenOtherwiseCase {
    const char* body;
    const char* notes;
};
inline const SWrittenOtherwiseCase kValuesWrittenOtherwise[] = {
    {"  ALPHATEST 5\n", "replaced ALPHATEST line 3\n"},
    {"  ALPHATEST 1\n  ALPHAFUNC LESS\n", ""},
    {"  BLENDMODE BM_SCREEN\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    MODE ADD\n  END_OF_TEXTURE\n",
     "replaced ADD line 6\n"},
    {"  BLENDMODE BM_SCREEN\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    MODE MODULATE\n  END_OF_TEXTURE\n", ""},
    {"  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    MODE DECAL\n    TEX_ENV_COLOR 0.5 0.5 0.5 1\n  END_OF_TEXTURE\n"
     "  BLENDMODE BM_MULTIPLY\n",
     "replaced DECAL line 5\nreplaced TEX_ENV_COLOR line 6\n"},
    {"  BLENDMODE BM_MULTIPLY\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\n", ""},
    {"  BLENDMODE BM_MULTIPLY\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    MODE BLEND\n    TEX_ENV_COLOR 1 1 1 1\n"
     "  END_OF_TEXTURE\n",
     ""},
    // Only the first texture takes the blend mode's environment.
    {"  BLENDMODE BM_SCREEN\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\n  TEXTURE 1\n"
     "    FILE_NAME \"a.tga\"\n    MODE ADD\n  END_OF_TEXTURE\n",
     ""},
    {"  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    MIN_FILTER NEAREST_MIPMAP_LINEAR\n    MIPMAP_OFF\n  END_OF_TEXTURE\n",
     "replaced NEAREST_MIPMAP_LINEAR line 5\n"},
    {"  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    ANISO_LEVEL 0.5\n  END_OF_TEXTURE\n", "replaced ANISO_LEVEL line 5\n"},
    // A texture equal to one registered before but for the case of its file name is that one.
    {"  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\nEND_OF_MATERIAL\nMATERIAL 1 \"n\"\n  TWO_SIDED\n"
     "  TEXTURE 0\n    FILE_NAME \"A.TGA\"\n  END_OF_TEXTURE\n",
     "replaced A.TGA line 10\n"},
    // Or but for the sign of a zero in a float, which equality takes as 0 and the text keeps.
    {"  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    TEX_ENV_COLOR 1 0 0 1\n  END_OF_TEXTURE\nEND_OF_MATERIAL\nMATERIAL 1 \"n\"\n"
     "  TWO_SIDED\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    TEX_ENV_COLOR 1 -0 0 1\n  END_OF_TEXTURE\n",
     "replaced TEX_ENV_COLOR line 12\n"},
    {"  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    TEX_GEN_Q EYE_LINEAR\n    TEX_GEN_Q_KOEFS 1 -0 0 0\n"
     "    TEX_MATRIX 1 0 0 0 0 1 0 0 0 0 1 0 0 0 -0 1\n    MODE COMBINE\n    COMBINE_PARAMS_BEGIN\n      SCALE_ALPHA -0\n"
     "    COMBINE_PARAMS_END\n  END_OF_TEXTURE\nEND_OF_MATERIAL\nMATERIAL 1 \"n\"\n  TWO_SIDED\n  TEXTURE 0\n"
     "    FILE_NAME \"a.tga\"\n    TEX_MATRIX 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n    TEX_GEN_Q_KOEFS 1 0 0 0\n"
     "    TEX_GEN_Q EYE_LINEAR\n    MODE COMBINE\n    COMBINE_PARAMS_BEGIN\n      SCALE_ALPHA 0\n      SCALE_RGB 1\n"
     "    COMBINE_PARAMS_END\n  END_OF_TEXTURE\n",
     "replaced TEX_GEN_Q_KOEFS line 19\nreplaced TEX_MATRIX line 18\nreplaced SCALE_ALPHA line 23\n"},
    // A colour of zeros is written as none, whatever their signs.
    {"  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\nEND_OF_MATERIAL\nMATERIAL 1 \"n\"\n  TWO_SIDED\n"
     "  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    TEX_ENV_COLOR -0 0 -0 0\n  END_OF_TEXTURE\n",
     ""},
};

inline void MaterialTest::ExpectValuesWrittenOtherwiseNoted(CMaterialManager& manager) {
    for (const SWrittenOtherwiseCase& c : kValuesWrittenOtherwise) {
        const std::string list = "MATERIAL 0 \"m\"\n" + std::string(c.body) + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
        std::unique_ptr<LoadStream> ls = OpenText(list);
        ASSERT_EQ(0, manager.LoadMaterialList(ls.get())) << list;
        EXPECT_EQ(c.notes, input_notes::InputNotes(*ls, vfs_.get(), "list.mdl")) << list;
        const std::vector<int> ids = Values(*manager.GetLoadedIds());
        for (bool binary : {false, true}) {
            nuk::CVector<int> positions = Ids(ids);
            const std::string written = Save(binary, [&](SaveStream* ss) { manager.SaveMaterialList(ss, positions); });
            std::unique_ptr<LoadStream> back = Open(written, "back.mdl");
            ASSERT_EQ(0, manager.LoadMaterialList(back.get())) << written;
            EXPECT_EQ("", input_notes::InputNotes(*back, vfs_.get(), "back.mdl")) << written;
            EXPECT_EQ(ids, Values(*manager.GetLoadedIds())) << written;
        }
        manager.DeleteAllUnusedMaterials();
    }
}

}  // namespace material_test
