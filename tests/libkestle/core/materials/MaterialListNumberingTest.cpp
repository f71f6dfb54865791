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

}  // namespace
