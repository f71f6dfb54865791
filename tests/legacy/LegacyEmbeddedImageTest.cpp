// An image embedded in a material's texture, read by the older build's material manager: every
// header of the table is kept, or refused at the keyword it is refused for
// (EmbeddedImageReading.h).

#include "legacy/LegacyMaterialTestSupport.h"
#include "libkestle/core/materials/EmbeddedImageReading.h"

namespace {

class LegacyEmbeddedImageTest
    : public embedded_image_test::EmbeddedImageReadingTest<legacy_material_test::LegacyMaterialTest> {};

TEST_F(LegacyEmbeddedImageTest, EveryHeaderIsKeptOrRefusedAtItsKeywordInBothForms) { ExpectEveryRowRead(); }

}  // namespace
