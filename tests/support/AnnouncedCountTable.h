#pragma once
// The table of both builds' mesh readers over counts announced far above what a block gives:
// many one-triangle blocks read from one stream, each announcing a huge count, against the same
// blocks announcing their true counts. What the loaded meshes hold (the bytes still allocated
// after the load) and the group slots the readers made must stay within 1.5 times of the true
// counts': a reader that sized anything kept from such a count would hold, for every block, room
// in proportion to the rest of the file, the square of the file in all. The steps the readers
// take over the groups stay a few a group given, so that a pass that allocates nothing is seen.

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
    std::string groups;  // from PRIMITIVE_GEOMETRY_GROUPS on; each "%" is the count
    int trueCount;
    int groupsKept;
    // Slots a block of the huge count may make beyond 1.5 times the true count's: groups in
    // order double the room past the last of them, which is then given back, one more move of
    // the groups (the true count bounds the room, so its block never grows past its groups).
    int slotsToFit = 0;
};

// Groups in order, each room doubled: 1, 2, 4, ... 32 slots, then the 17 kept. Past 16 the
// room outgrows the groups, and growing it group by group would take 153 slots.
constexpr int kManyGroups = 17;

inline std::vector<SRow> Rows() {
    const std::string one = "GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 ";
    const std::string outOfOrder = "GROUP 1 TYPE_FAN COUNT 3 2 1 0 END_OF_GROUP 1 " + one;
    std::string many;
    for (int g = 0; g < kManyGroups; ++g)
        many += "GROUP " + std::to_string(g) + " TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP " + std::to_string(g) + " ";
    std::vector<SRow> rows;
    for (const bool animated : {false, true}) {
        rows.push_back({"one group", animated, "PRIMITIVE_GEOMETRY_GROUPS % " + one, 1, 1});
        rows.push_back({"two groups, the later first", animated, "PRIMITIVE_GEOMETRY_GROUPS % " + outOfOrder, 2, 2});
        rows.push_back({"no group", animated, "PRIMITIVE_GEOMETRY_GROUPS % ", 0, 0});
        rows.push_back({"many groups in order", animated, "PRIMITIVE_GEOMETRY_GROUPS % " + many, kManyGroups,
                        kManyGroups, kManyGroups});
        // Counts given again before the groups: each replaces the one before, and none of them
        // but the last makes room, so each must cost a few steps however large it is.
        rows.push_back({"counts given again, then one group", animated,
                        "PRIMITIVE_GEOMETRY_GROUPS % PRIMITIVE_GEOMETRY_GROUPS % "
                        "PRIMITIVE_GEOMETRY_GROUPS % " + one, 1, 1});
        rows.push_back({"counts given again, and no group", animated,
                        "PRIMITIVE_GEOMETRY_GROUPS % PRIMITIVE_GEOMETRY_GROUPS % ", 0, 0});
    }
    return rows;
}

// What a group slot costs at most on the way: the slot, and the place its reading keeps.
constexpr long long kSlotBytes = (long long)(sizeof(SGeometryGroup) + sizeof(long long));

// meshes blocks of row, one after another, each announcing count groups.
inline std::string Blocks(const SRow& row, const std::string& count, int meshes) {
    std::string groups = row.groups;
    for (size_t at = groups.find('%'); at != std::string::npos; at = groups.find('%', at + count.size()))
        groups.replace(at, 1, count);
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
    long long allocatedBytes = -1;  // asked for on the way, freed again or not (-1: not counted)
    long long groupSlots = 0;
    long long groupSteps = 0;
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
    const long long allocatedBefore = test_support::AllocatedBytes();
    const long long slotsBefore = GroupSlotWork();
    const long long stepsBefore = GroupStepWork();
    for (int i = 0; i < meshes; ++i) {
        std::unique_ptr<CMesh> mesh = animated ? std::make_unique<CMeshAnim>() : std::make_unique<CMesh>();
        load.allRead &= mesh->LoadFromStream(*s) == 0;
        load.roomIsTheGroups &= mesh->GetGroupCapacity() == mesh->GetGroupCount();
        load.groups = mesh->GetGroupCount();
        kept.push_back(std::move(mesh));
    }
    load.heldBytes = (long long)HeldBytes() - (long long)before;
    if (allocatedBefore >= 0) load.allocatedBytes = test_support::AllocatedBytes() - allocatedBefore;
    load.groupSlots = GroupSlotWork() - slotsBefore;
    load.groupSteps = GroupStepWork() - stepsBefore;
    for (std::unique_ptr<CMesh>& mesh : kept) mesh->SetUsage(0);
    return load;
}

// The steps over group slots and places (GroupStepWork) that meshes blocks of row may take: a
// few for each group a block gives (its room grown and fitted, its place, the group stored and
// checked), a few for a block of none. Byte counts miss a pass that allocates nothing; a pass
// over an announced count takes a step per group announced.
inline long long StepBound(const SRow& row, int meshes) {
    constexpr long long kStepsPerGroup = 10;
    return kStepsPerGroup * (row.groupsKept > 0 ? row.groupsKept : 1) * meshes;
}

// Each row, read as meshes blocks announcing 2000000000 groups and as the same blocks
// announcing their true counts.
inline void ExpectHugeCountsCostTheirGroups(int meshes) {
    // First a block of each row alone: a pass over its announced count fails here, before the
    // table would take one for every block.
    for (const SRow& row : Rows()) {
        const std::string where = std::string(row.what) + (row.animated ? ", animated" : ", plain") + ", alone";
        const SLoad huge = LoadBlocks(Blocks(row, "2000000000", 1), row.animated, 1);
        ASSERT_TRUE(huge.allRead) << where;
        ASSERT_LE(huge.groupSteps, StepBound(row, 1)) << where << ": steps over the groups";
    }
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
        EXPECT_LE(huge.groupSlots * 2, (truth.groupSlots + (long long)row.slotsToFit * meshes) * 3)
            << where << ": " << huge.groupSlots << " group slots, " << truth.groupSlots << " with the true counts";
        // Nor does a block of the huge count build anything on its way that it gives back:
        // a table sized from the count, even one freed at the block's end, would cost every
        // block the rest of the file, the square of the file in all.
        if (truth.allocatedBytes >= 0) {
            EXPECT_LE(huge.allocatedBytes * 2, (truth.allocatedBytes + row.slotsToFit * meshes * kSlotBytes) * 3)
                << where << ": " << huge.allocatedBytes << " bytes asked for, " << truth.allocatedBytes
                << " with the true counts";
        }
        // The room doubles as groups come: a block costs a few slots a group, never a move of
        // all the groups before each one.
        EXPECT_TRUE(truth.roomIsTheGroups) << where;
        for (const SLoad* load : {&truth, &huge}) {
            EXPECT_LE(load->groupSlots, 5LL * row.groupsKept * meshes)
                << where << ": " << load->groupSlots << " group slots for " << row.groupsKept << " groups a block";
            // Nor does a block pass over its groups more often, or over the groups the rest of
            // the file could hold.
            EXPECT_LE(load->groupSteps, StepBound(row, meshes))
                << where << ": " << load->groupSteps << " steps over the groups for " << row.groupsKept << " groups a block";
        }
    }
}

}  // namespace announced_counts
