// The older material reader's whole-number places, on a stream that refuses numbers beyond an
// int as a model's stream does: each refuses such a number at it, before the reader judges it
// (a texture slot, a pass, a count, a parameter's size and values), and the reader reports
// nothing of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "legacy/LegacyMaterialTestSupport.h"
#include "libkestle/ReportHelpers.h"

namespace {

// Material lists (after the header line) with "@" where the number stands; nothing after the
// number is read.
const char* const kPlaces[] = {
    "MATERIAL @ \"a\"\n",
    "MATERIAL 0 \"a\"\n  REQUIRED_TEXCOORDS @ 0\n",
    "MATERIAL 0 \"a\"\n  REQUIRED_TEXCOORDS 1 @\n",
    "MATERIAL 0 \"a\"\n  TEXTURE @\n    FILE_NAME \"a.tga\"\n",
    "MATERIAL 0 \"a\"\n  ALPHATEST @\n",
    "MATERIAL 0 \"a\"\n  FIXED_PASS @\n  STARTS_AT 0\n",
    "MATERIAL 0 \"a\"\n  FIXED_PASS 0\n  STARTS_AT @\n",
    "MATERIAL 0 \"a\"\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\n  PROGRAM\n  EFFECT \"fx\"\n  ENABLED\n"
    "  PARAMETERS_BEGIN\n    PARAMETER\n      NAME \"tex\"\n      SEMANTIC VALUE\n      TYPE SAMPLER_2D\n"
    "      SIZE @\n",
    "MATERIAL 0 \"a\"\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\n  PROGRAM\n  EFFECT \"fx\"\n  ENABLED\n"
    "  PARAMETERS_BEGIN\n    PARAMETER\n      NAME \"tex\"\n      SEMANTIC VALUE\n      TYPE SAMPLER_2D\n"
    "      SIZE 1\n      DATA @\n",
};

const char* const kNumbers[] = {"2147483648", "-2147483649", "4294967301", "-4294967299"};

class LegacyWholeNumberPlacesTest : public legacy_material_test::LegacyMaterialTest {};

TEST_F(LegacyWholeNumberPlacesTest, EveryPlaceRefusesANumberBeyondAnIntAtIt) {
    std::vector<SParamDesc> values(1);
    const int unit = 0;
    values[0].Set("tex", CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &unit);
    progMan_->RegisterEffect("fx", values);
    for (const char* place : kPlaces) {
        for (const char* number : kNumbers) {
            std::string text = place;
            const size_t at = text.find('@');
            // The header line comes first.
            const long long line = 2 + std::count(text.begin(), text.begin() + long(at), '\n');
            text.replace(at, 1, number);
            const std::string context = text + number;
            console_.messages.clear();
            reports_.Clear();
            {
                std::unique_ptr<LoadStream> ls = OpenText(text);
                ASSERT_TRUE(ls);
                ls->RefuseNumbersBeyondInt();
                manager_->LoadMaterialList(ls.get());
                ASSERT_TRUE(ls->DroppedInput()) << context;
                const SDroppedInput& dropped = ls->GetDroppedInput();
                EXPECT_EQ(di_outOfRange, dropped.kind) << context;
                EXPECT_STREQ(number, dropped.word) << context;
                EXPECT_EQ(line, LineOfText(vfs_.get(), "list.mdl", dropped.offset)) << context;
            }
            EXPECT_EQ("", Messages()) << context;
            EXPECT_EQ(0, kestle_test::RlsCount(reports_)) << context;
            manager_->DeleteAllUnusedMaterials();
        }
    }
}

}  // namespace
