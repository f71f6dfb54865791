// Texture descriptors through a material list read and written again, as a conversion does:
// a texture whose image cannot be loaded, and an image embedded in its descriptor, come
// back as they were read.

#include <filesystem>
#include <memory>
#include <string>

#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/materials/MaterialTestSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"

namespace {

// Runs material lists through a load and a save and compares what comes out with what went in. The
// fixture's conversion loads text with new animation, program and material managers over the one
// texture manager the fixture keeps, then saves the loaded materials as text or binary. The tests
// pass that output back in to show that a second pass changes nothing, and use the same list with
// and without its image file, so the order of conversions and file creation matters.
class TextureConversionTest : public material_test::MaterialTest {
protected:
    // The list read by fresh managers and written again in the given form.
    std::string Convert(const std::string& list, bool binary) {
        CTexAnimManager anims(texMan_.get());
        CProgramManager programs;
        // The name matches the one the embedded image test registers; both lists are loaded with
        // only this effect added.
        programs.AddEffect("general", false, {});
        std::string written;
        {
            // The inner scope destroys the material manager before unused textures are deleted
            // below, so textures held only through its materials can go. The animation manager
            // outlives it.
            CMaterialManager materials(&anims, &programs);
            std::unique_ptr<LoadStream> ls = OpenText(list);
            EXPECT_EQ(0, materials.LoadMaterialList(ls.get()));
            nuk::CVector<int> ids = *materials.GetLoadedIds();
            written = binary ? Save(true, [&](SaveStream* ss) { materials.SaveMaterialList(ss, ids); })
                             : SaveText([&](SaveStream* ss) { materials.SaveMaterialList(ss, ids); });
        }
        texMan_->DeleteUnusedTextures();
        return written;
    }
};

// The descriptor's lines stand in the order the writer emits them, because the test searches for
// them as one contiguous block. Reordering a line here breaks that match.
const char kList[] =
    "MATERIAL 0 \"stone\"\r\n"
    "  TEXTURE 0\r\n"
    "    FILE_NAME \"textures/stone.tga\"\r\n"
    "    U_WRAP V_WRAP W_CLAMP\r\n"
    "    MAG_FILTER NEAREST\r\n"
    "    MIN_FILTER LINEAR\r\n"
    "    ANISO_LEVEL 0\r\n"
    "    TEX_ENV_COLOR 0.5 0.25 1 1\r\n"
    "    MIPMAP_OFF\r\n"
    "    MUTABLE\r\n"
    "    TEX_GEN_S EYE_LINEAR\r\n"
    "    TEX_GEN_S_KOEFS 1 2 3 4\r\n"
    "    MODE DECAL\r\n"
    "    DONT_SCALE\r\n"
    "  END_OF_TEXTURE\r\n"
    "END_OF_MATERIAL\r\n"
    "END_OF_MATERIAL_LIST\r\n";

TEST_F(TextureConversionTest, ATextureWhoseImageIsMissingIsWrittenBackAsWithItsImage) {
    const std::string missingText = Convert(kList, false);
    const std::string missingBinary = Convert(kList, true);
    EXPECT_NE(std::string::npos, Messages().find("Can't load file: \"textures/stone.tga\"")) << Messages();
    // The descriptor's lines as read, in the writer's order and indentation.
    std::string block = std::string(kList).substr(std::string(kList).find("  TEXTURE 0"));
    // The line ending in the search text keeps it from matching the list terminator, so the block
    // ends just after END_OF_TEXTURE.
    block = block.substr(0, block.find("END_OF_MATERIAL\r\n"));
    std::string indented;
    for (size_t at = 0; at < block.size();) {
        // Adding 2 takes in the line ending: the first line has 11 characters, so end is 13. Each
        // line must end in "\r\n", since a failed find plus 2 would wrap to 1.
        const size_t end = block.find("\r\n", at) + 2;
        indented += "  " + block.substr(at, end - at);
        at = end;
    }
    EXPECT_NE(std::string::npos, missingText.find(indented)) << missingText;
    EXPECT_EQ(missingText, Convert(missingText, false));

    // Created only now, because the conversions above need the image to be absent.
    std::filesystem::create_directory("textures");
    WriteTga("textures/stone.tga");
    EXPECT_EQ(missingText, Convert(kList, false));
    // Equal bytes show that loading the image adds nothing to the written descriptor.
    EXPECT_EQ(missingBinary, Convert(kList, true));
    EXPECT_EQ(std::string::npos, Messages().find("still")) << Messages();
    // The texture manager's own report of the missing file, and nothing else.
    for (const std::string& t : reports_.Texts(nuk::LOG_LEVEL_RLS_ASSERT))
        EXPECT_NE(std::string::npos, t.find("file not found textures/stone.tga")) << t;
}

TEST_F(TextureConversionTest, AnEmbeddedImageSurvivesAConversion) {
    const std::string list =
        "MATERIAL 0 \"decal\"\r\n"
        "  TEXTURE 0\r\n"
        "    RAW_IMAGE RAW_IMAGE\r\n"
        "      BITS_PER_PIXEL 32\r\n"
        "      COMPONENTS 4\r\n"
        "      PACKED FALSE\r\n"
        "      COMPRESSED FALSE\r\n"
        "      BLOCK_SIZE 0\r\n"
        "      TEX_INTERNAL_FORMAT 32856\r\n"
        "      WIDTH 1\r\n"
        "      HEIGHT 1\r\n"
        "      ALGN_BYTE_WIDTH 4\r\n"
        "      TEX_FORMAT 6408\r\n"
        "      TEX_TYPE 5121\r\n"
        "      MIPMAPPED FALSE\r\n"
        "      MAX_LEVEL 0\r\n"
        "      IMG_DATA 4\r\n"
        "      0a0b0c0d\r\n"
        "      IMG_DATA_END\r\n"
        "    RAW_IMAGE_END\r\n"
        "    U_CLAMP V_CLAMP W_CLAMP\r\n"
        "    MAG_FILTER LINEAR\r\n"
        "    MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n"
        "    ANISO_LEVEL 0\r\n"
        "    MIPMAP_ON\r\n"
        "    MODE MODULATE\r\n"
        "  END_OF_TEXTURE\r\n"
        "END_OF_MATERIAL\r\n"
        "END_OF_MATERIAL_LIST\r\n";
    const std::string text = Convert(list, false);
    // Six spaces against four in the input: the writer indents descriptors two deeper.
    EXPECT_NE(std::string::npos, text.find("      RAW_IMAGE RAW_IMAGE\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("0a0b0c0d")) << text;
    EXPECT_EQ(std::string::npos, text.find("IMMUTABLE")) << text;
    EXPECT_EQ(text, Convert(text, false));
    // Binary and back to text gives the same list.
    const std::string binary = Convert(list, true);
    // Loaded by hand because Convert reads only text.
    std::unique_ptr<LoadStream> ls = Open(binary, "list.bin");
    CTexAnimManager anims(texMan_.get());
    CProgramManager programs;
    programs.AddEffect("general", false, {});
    CMaterialManager materials(&anims, &programs);
    ASSERT_EQ(0, materials.LoadMaterialList(ls.get()));
    nuk::CVector<int> ids = *materials.GetLoadedIds();
    EXPECT_EQ(text, SaveText([&](SaveStream* ss) { materials.SaveMaterialList(ss, ids); }));
    EXPECT_EQ(0, AllRls());
}

}  // namespace
