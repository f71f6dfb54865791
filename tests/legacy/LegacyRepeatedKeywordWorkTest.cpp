// The older build's readers take a keyword given again at a count a place too: its mesh blocks
// (no SIZE, four-float generic slots), its material manager's own material loop and its
// effect sections, with every row of the work-count table.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "legacy/LegacyMaterialTestSupport.h"
#include "support/RepeatedKeywordTable.h"

namespace {

using LegacyRepeatedKeywordWorkTest = repeat_rows::RepeatedKeywordTest<legacy_material_test::LegacyMaterialTest>;

TEST_F(LegacyRepeatedKeywordWorkTest, EveryKeywordGivenAgainCostsACountAPlace) {
    std::vector<repeat_rows::SRow> rows = repeat_rows::ModelRows(false);
    for (repeat_rows::SRow& row : repeat_rows::MaterialRows()) rows.push_back(std::move(row));
    ExpectEachRowFlat(rows, 250);
}

}  // namespace
