// An image embedded in a texture descriptor, read by the full material manager: in a material's
// texture, every header of the table is kept, or refused at the keyword it is refused for
// (EmbeddedImageReading.h); in a sampler parameter's DATA, the same.

#include "libkestle/core/materials/EmbeddedImageReading.h"

namespace {

class EmbeddedImageTest : public embedded_image_test::EmbeddedImageReadingTest<material_test::FullMaterialTest> {};

TEST_F(EmbeddedImageTest, EveryHeaderIsKeptOrRefusedAtItsKeywordInBothForms) { ExpectEveryRowRead(); }

// A sampler's DATA holds a descriptor of its own, whose embedded image is read the same way:
// refused at its keyword, or kept with the value it replaces noted.
TEST_F(EmbeddedImageTest, AnImageInASamplersDataIsRefusedOrKeptAlike) {
    WriteTga("a.tga");
    std::vector<SParamDesc> stone(1);
    const int unit = 0;
    stone[0].Set("stoneMap", CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &unit);
    progMan_->AddEffect("stone", false, stone);
    // The block's first line is line 12.
    const auto list = [](const std::string& block) {
        return "MATERIAL 0 \"m\"\n  PROGRAM\n    EFFECT \"stone\"\n    ENABLED\n    PARAMETERS_BEGIN\n"
               "      PARAMETER\n        NAME \"stoneMap\"\n        SEMANTIC VALUE\n        TYPE SAMPLER_2D\n"
               "        SIZE 1\n        DATA -1 FILE_NAME \"a.tga\" RAW_IMAGE " +
               block + "        END_OF_TEXTURE\n      END_OF_PARAMETER\n    END_OF_PARAMETERS\n  END_OF_PROGRAM\n"
               "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
    };
    const std::vector<embedded_image::SRow> rows = embedded_image::Rows();
    for (const char* what : {"ALGN_BYTE_WIDTH 4", "HEIGHT 3", "MAX_LEVEL 5"}) {
        const embedded_image::SRow& row = embedded_image::Row(rows, what);
        embedded_image::SPlaces places;
        std::string written;
        SDroppedInput lost;
        const std::string notes =
            Load("#!TXT#LIST#\r\n" + list(embedded_image::Text(row.image, "        ", &places)), "list.mdl", &written, &lost);
        if (row.refusedAt != nullptr) {
            EXPECT_TRUE(lost.dropped) << what;
            EXPECT_STREQ(row.refusedAt, lost.word) << what;
            EXPECT_EQ(12 + (long long)places.Last(row.refusedAt), LineOfText(vfs_.get(), "list.mdl", lost.offset)) << what;
        } else {
            EXPECT_FALSE(lost.dropped) << what << " " << lost.word;
            EXPECT_EQ("replaced MAX_LEVEL line " + std::to_string(12 + places.Of("MAX_LEVEL")) + "\n", notes) << what;
            EXPECT_NE(std::string::npos, written.find("MAX_LEVEL 0")) << written;
        }
    }
}

}  // namespace
