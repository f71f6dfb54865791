// The older material reader refuses a texture slot out of range at its TEXTURE, by the slot as
// written, in the text and the binary form: the note is what the converter's failure names.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "legacy/LegacyMaterialTestSupport.h"

namespace {

class LegacyRefusalPlaceTest : public legacy_material_test::LegacyMaterialTest {
protected:
    // Loads the list held by bytes (either form): refused, with the note of its input lost.
    SDroppedInput Refused(const std::string& bytes, const char* name) {
        std::unique_ptr<LoadStream> ls = Open(bytes, name);
        EXPECT_NE(nullptr, ls);
        if (ls == nullptr) return {};
        EXPECT_EQ(-1, manager_->LoadMaterialList(ls.get())) << name;
        return ls->GetDroppedInput();
    }
};

TEST_F(LegacyRefusalPlaceTest, TextureSlotOutOfRangeIsNamedAtItsTextureAsWritten) {
    const std::string list =
        "MATERIAL 0 \"a\"\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
    // The binary form of the list, whose slot is patched.
    std::unique_ptr<LoadStream> ls = OpenText(list);
    ASSERT_EQ(0, manager_->LoadMaterialList(ls.get())) << Messages();
    ls.reset();
    nuk::CVector<int> ids = *manager_->GetLoadedIds();
    const std::string binary = Save(true, [&](SaveStream* ss) { manager_->SaveMaterialList(ss, ids); });
    const size_t fileName = binary.find(std::string("a.tga\0", 6));
    ASSERT_NE(std::string::npos, fileName);
    // TEXTURE's id, the slot and FILE_NAME's id stand before the file name.
    const size_t slot = fileName - 6;
    ASSERT_EQ(std::string(4, '\0'), binary.substr(slot, 4));

    for (const int value : {16, -1, 40000}) {
        const std::string written = std::to_string(value);
        std::string text = list;
        text.replace(text.find("TEXTURE 0"), 9, "TEXTURE " + written);
        // The header line comes first: TEXTURE stands on line 3.
        const SDroppedInput inText = Refused("#!TXT#LIST#\r\n" + text, "list.mdl");
        EXPECT_TRUE(inText.dropped) << written;
        EXPECT_EQ(di_lost, inText.kind) << written;
        EXPECT_EQ(written, inText.word);
        EXPECT_EQ(3, LineOfText(vfs_.get(), "list.mdl", inText.offset)) << written;

        std::string bytes = binary;
        std::memcpy(&bytes[slot], &value, sizeof value);
        const SDroppedInput inBinary = Refused(bytes, "list.bin");
        EXPECT_TRUE(inBinary.dropped) << written;
        EXPECT_EQ(di_lost, inBinary.kind) << written;
        EXPECT_EQ(written, inBinary.word);
        EXPECT_EQ((long long)slot - 2, inBinary.offset) << written;
    }
    manager_->DeleteAllUnusedMaterials();
}

// A list of more distinct materials than the registry holds beside its empty material
// (9,999) is refused at the MATERIAL of the first that finds no room, in text; in binary, a
// material read into a registry already full is refused so.
TEST_F(LegacyRefusalPlaceTest, AMaterialPastTheRegistrysLimitIsNamedAtItsKeyword) {
    const std::string one = "MATERIAL 0 \"a\"\n  ALPHATEST 1\n  ALPHAREF 2\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
    std::unique_ptr<LoadStream> ls = OpenText(one);
    ASSERT_EQ(0, manager_->LoadMaterialList(ls.get())) << Messages();
    ls.reset();
    nuk::CVector<int> ids = *manager_->GetLoadedIds();
    const std::string binary = Save(true, [&](SaveStream* ss) { manager_->SaveMaterialList(ss, ids); });
    manager_->DeleteAllUnusedMaterials();
    const size_t name = binary.find(std::string("a\0", 2));
    ASSERT_NE(std::string::npos, name);

    // Material i on lines 2 + 4 i to 5 + 4 i, each of an alpha reference of its own.
    auto list = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "MATERIAL " + std::to_string(i) + " \"m" + std::to_string(i) + "\"\n  ALPHATEST 1\n  ALPHAREF " +
                    std::to_string(i) + "e-5\nEND_OF_MATERIAL\n";
        return text + "END_OF_MATERIAL_LIST\n";
    };
    const int room = int(CMaterialManager::kMaxMaterials) - 1;
    ls = OpenText(list(room));
    EXPECT_EQ(0, manager_->LoadMaterialList(ls.get()));
    EXPECT_FALSE(ls->GetDroppedInput().dropped) << ls->GetDroppedInput().word;
    ls.reset();
    manager_->DeleteAllUnusedMaterials();

    const SDroppedInput inText = Refused("#!TXT#LIST#\r\n" + list(room + 1), "list.mdl");
    EXPECT_TRUE(inText.dropped);
    EXPECT_EQ(di_lost, inText.kind);
    EXPECT_STREQ("MATERIAL", inText.word);
    EXPECT_EQ(2 + 4 * room, LineOfText(vfs_.get(), "list.mdl", inText.offset));
    // The registry stays full: the binary list's one material finds no room either.
    const SDroppedInput inBinary = Refused(binary, "list.bin");
    EXPECT_TRUE(inBinary.dropped);
    EXPECT_EQ(di_lost, inBinary.kind);
    EXPECT_STREQ("MATERIAL", inBinary.word);
    // MATERIAL's id and the material's number stand before its name.
    EXPECT_EQ((long long)name - 6, inBinary.offset);
    manager_->DeleteAllUnusedMaterials();
}

}  // namespace
