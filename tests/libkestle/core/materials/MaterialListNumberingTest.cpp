#include "libkestle/core/materials/MaterialListFormat.h"

#include <gtest/gtest.h>

#include <vector>

#include "libkestle/core/materials/MaterialTestSupport.h"

namespace {

using material_test::Ids;
using material_test::Values;

struct SNumberingCase {
    std::vector<int> ids;
    bool skipEmpty;
    std::vector<int> positions;
    std::vector<int> written;
};

TEST(MaterialListNumbering, PositionsCountWrittenMaterialsInOrderOfFirstUse) {
    const SNumberingCase kCases[] = {
        {{5, 7, 5, 0, 7}, true, {0, 1, 0, -1, 1}, {5, 7}},
        {{0, 0, 0}, true, {-1, -1, -1}, {}},
        {{}, true, {}, {}},
        // The data-only list writes its empty material like any other.
        {{-2, -3, -2, -4}, false, {0, 1, 0, 2}, {-2, -3, -4}},
        {{0, 3}, false, {0, 1}, {0, 3}},
        // No material at all stays without one and is not written.
        {{-1, 4, -1}, true, {-1, 0, -1}, {4}},
    };
    for (const SNumberingCase& c : kCases) {
        nuk::CVector<int> ids = Ids(c.ids);
        nuk::CVector<int> written = Ids({99});
        NumberMaterialList(ids, c.skipEmpty, written);
        EXPECT_EQ(c.positions, Values(ids));
        EXPECT_EQ(c.written, Values(written));
    }
}

// A list of the most materials a model holds, each used by several meshes: every entry finds
// its material's position in a few looks, not by a pass over those written before it.
TEST(MaterialListNumbering, EachEntryFindsItsPositionInFewLooks) {
    constexpr int kMaterials = 9999;
    nuk::CVector<int> ids;
    for (int use = 0; use < 3; ++use)
        for (int id = 1; id <= kMaterials; ++id) ids.Insert(ids.end(), 1, use == 1 ? kMaterials + 1 - id : id);
    nuk::CVector<int> written;
    const long long before = MaterialNumberingWork();
    NumberMaterialList(ids, true, written);
    EXPECT_LE(MaterialNumberingWork() - before, 2 * 3 * kMaterials);
    ASSERT_EQ(unsigned(kMaterials), written.Size());
    for (int id = 1; id <= kMaterials; ++id) {
        EXPECT_EQ(id - 1, ids[unsigned(id - 1)]);
        EXPECT_EQ(kMaterials - id, ids[unsigned(kMaterials + id - 1)]);
        EXPECT_EQ(id - 1, ids[unsigned(2 * kMaterials + id - 1)]);
    }
}

}  // namespace
