#pragma once
// The table of both builds' mesh readers over counts announced far above what a block gives:
// many one-triangle blocks read from one stream, each announcing a huge count, against the same
// blocks announcing their true counts. What the loaded meshes hold (the bytes still allocated
// after the load) and the group slots the readers made must stay within 1.5 times of the true
// counts': a reader that sized anything kept from such a count would hold, for every block, room
// in proportion to the rest of the file, the square of the file in all.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/streams/Loader.h"

#include "support/HeldBytes.h"

namespace announced_counts {

inline size_t HeldBytes() { return size_t(test_support::HeldBytes()); }

// A block's groups: its count as a word to be filled in ("%" stands for it) and the groups.
struct SRow {
    const char* what;
    bool animated;
    std::string groups;  // from PRIMITIVE_GEOMETRY_GROUPS on; "%" is the count
    int trueCount;
    int groupsKept;
};

inline std::vector<SRow> Rows() {
    const std::string one = "GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 ";
    const std::string outOfOrder = "GROUP 1 TYPE_FAN COUNT 3 2 1 0 END_OF_GROUP 1 " + one;
    std::vector<SRow> rows;
    for (const bool animated : {false, true}) {
        rows.push_back({"one group", animated, "PRIMITIVE_GEOMETRY_GROUPS % " + one, 1, 1});
        rows.push_back({"two groups, the later first", animated, "PRIMITIVE_GEOMETRY_GROUPS % " + outOfOrder, 2, 2});
        rows.push_back({"no group", animated, "PRIMITIVE_GEOMETRY_GROUPS % ", 0, 0});
    }
    return rows;
}

// meshes blocks of row, one after another, each announcing count groups.
inline std::string Blocks(const SRow& row, const std::string& count, int meshes) {
    std::string groups = row.groups;
    groups.replace(groups.find('%'), 1, count);
    std::string text;
    for (int i = 0; i < meshes; ++i) {
        const std::string name = "\"m" + std::to_string(i) + "\" ";
        text += name + "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 3 0 0 0 1 0 0 0 1 0 " + groups + "END_OF_MESH " +
                name + "\n";
    }
    return text;
}

struct SLoad {
    long long heldBytes = 0;
    long long groupSlots = 0;
    bool allRead = true;
    bool roomIsTheGroups = true;  // every mesh's room for groups is what its groups take
    int groups = -1;              // the groups of the last mesh
};

// Reads every block of text, keeping the meshes while what they hold is taken.
inline SLoad LoadBlocks(const std::string& text, bool animated, int meshes) {
    std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
    std::vector<std::unique_ptr<CMesh>> kept;
    kept.reserve(size_t(meshes));
    SLoad load;
    const size_t before = HeldBytes();
    const long long slotsBefore = GroupSlotWork();
    for (int i = 0; i < meshes; ++i) {
        std::unique_ptr<CMesh> mesh = animated ? std::make_unique<CMeshAnim>() : std::make_unique<CMesh>();
        load.allRead &= mesh->LoadFromStream(*s) == 0;
        load.roomIsTheGroups &= mesh->GetGroupCapacity() == mesh->GetGroupCount();
        load.groups = mesh->GetGroupCount();
        kept.push_back(std::move(mesh));
    }
    load.heldBytes = (long long)HeldBytes() - (long long)before;
    load.groupSlots = GroupSlotWork() - slotsBefore;
    for (std::unique_ptr<CMesh>& mesh : kept) mesh->SetUsage(0);
    return load;
}

// Each row, read as meshes blocks announcing 2000000000 groups and as the same blocks
// announcing their true counts.
inline void ExpectHugeCountsCostTheirGroups(int meshes) {
    for (const SRow& row : Rows()) {
        const std::string where = std::string(row.what) + (row.animated ? ", animated" : ", plain");
        const SLoad truth = LoadBlocks(Blocks(row, std::to_string(row.trueCount), meshes), row.animated, meshes);
        const SLoad huge = LoadBlocks(Blocks(row, "2000000000", meshes), row.animated, meshes);
        ASSERT_TRUE(truth.allRead) << where;
        ASSERT_TRUE(huge.allRead) << where;
        // A count above the groups given is written as theirs.
        EXPECT_EQ(row.groupsKept, huge.groups) << where;
        EXPECT_EQ(row.groupsKept, truth.groups) << where;
        EXPECT_TRUE(huge.roomIsTheGroups) << where;
        EXPECT_GT(truth.heldBytes, 0) << where;
        EXPECT_LE(huge.heldBytes * 2, truth.heldBytes * 3) << where << ": " << huge.heldBytes << " bytes held, "
                                                           << truth.heldBytes << " with the true counts";
        EXPECT_LE(huge.groupSlots * 2, truth.groupSlots * 3) << where << ": " << huge.groupSlots << " group slots, "
                                                             << truth.groupSlots << " with the true counts";
    }
}

}  // namespace announced_counts
