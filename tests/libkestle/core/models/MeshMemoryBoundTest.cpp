// Counts a mesh block announces are checked against the smallest records the rest of the file
// can hold, so that a small file announcing huge counts is refused before the reader sizes
// anything from them: no single allocation may exceed twice the file.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/streams/Loader.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocation hooks (its runtime has them; the header may be missing).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#define MESH_MEMORY_HOOKS 1
#endif

namespace {

using models_test::Contains;

#ifdef MESH_MEMORY_HOOKS
// The largest allocation made while recording, seen through the sanitizer's allocation hook.
bool g_recording = false;
size_t g_largest = 0;
void OnMalloc(const volatile void*, size_t size) {
    if (g_recording && size > g_largest) g_largest = size;
}
void OnFree(const volatile void*) {}
#endif

class MeshMemoryBoundTest : public models_test::ModelTest {
protected:
    // Loads text into mesh and answers the largest single allocation the load made.
    template <typename Mesh>
    size_t LargestAllocationLoading(Mesh& mesh, const std::string& text, int& result) {
#ifdef MESH_MEMORY_HOOKS
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        EXPECT_TRUE(installed);
        g_largest = 0;
        g_recording = true;
        result = Load(mesh, text);
        g_recording = false;
        return g_largest;
#else
        result = Load(mesh, text);
        return 0;
#endif
    }
    // Reads text with the block reader of the mesh's own type.
    template <typename Mesh>
    static int Load(Mesh& mesh, const std::string& text) {
        std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
        return mesh.LoadFromStream(*s);
    }
};

TEST_F(MeshMemoryBoundTest, HugeCountsFollowedByBlanksAllocateLittle) {
    const std::string layout = "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 ";
    const std::string head = "\"big\" " + layout;
    const std::string link = "LINKINFO LINK_TYPE SKIN BONES 1 BONE \"a\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "
                             "END_OF_BONE END_OF_BONES END_OF_LINKINFO ";
    const std::string blanks(600000, ' ');
    struct SCase {
        bool animated;
        std::string text;
        const char* report;
    };
    const SCase kCases[] = {
        // Room is made for the groups the file can hold, each of at least
        // "GROUP 0 TYPE_FAN COUNT 0 END_OF_GROUP 0"; the block then ends without its end.
        {false, head + "VERTS 0 PRIMITIVE_GEOMETRY_GROUPS 200000" + blanks, "the file ends before END_OF_MESH"},
        // Each number takes a character and a blank.
        {false, head + "VERTS 150000" + blanks, "more vertices than the file holds"},
        {false, head + "VERTS 1 0 0 0 PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 450000" + blanks,
         "more indices than the file holds"},
        // Each weighted vertex takes its three floats and its bone count.
        {true, "\"big\" " + link + layout + "WVERTS 100000" + blanks, "more vertices than the file holds"},
    };
    for (const SCase& c : kCases) {
        console_.messages.clear();
        int result = 0;
        size_t largest = 0;
        if (c.animated) {
            CMeshAnim mesh;
            largest = LargestAllocationLoading(mesh, c.text, result);
            mesh.SetUsage(0);
        } else {
            CMesh mesh;
            largest = LargestAllocationLoading(mesh, c.text, result);
            mesh.SetUsage(0);
        }
        EXPECT_EQ(-1, result) << c.report;
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), c.report)) << MessagesOf(MT_LOAD_ERROR);
        EXPECT_LE(largest, 2 * c.text.size()) << c.report;
    }
}

// The bound on a group's number after a huge count is the groups the rest of the file can
// hold: a group at that bound, after groups not given, cannot follow all those before it, so
// it is refused at once, before any room is made for it; one below the bound gets room for
// what the file could still give, and is read. Neither takes a step per group announced.
TEST_F(MeshMemoryBoundTest, AGroupAtTheBoundAfterMissingOnesIsRefusedBeforeItsRoom) {
    const int bound = 60;
    for (const bool animated : {false, true}) {
        for (const int g : {bound - 1, bound}) {
            const std::string where = std::string(animated ? "animated" : "plain") + ", GROUP " + std::to_string(g);
            const std::string group = " GROUP " + std::to_string(g) + " TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP " +
                                      std::to_string(g);
            std::string rest = group + " " + group + " END_OF_MESH \"m\"";
            // The rest after the count holds bound groups of the smallest size (24 bytes) and
            // half of one more, whether the blank after the count is read with it or not.
            ASSERT_LT(rest.size(), size_t(24 * bound + 11)) << where;
            rest.insert(group.size(), size_t(24 * bound + 11) - rest.size(), ' ');
            const std::string text = "\"m\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 3 0 0 0 1 0 0 0 1 0 "
                                     "PRIMITIVE_GEOMETRY_GROUPS 2000000000" + rest;
            console_.messages.clear();
            const long long slotsBefore = GroupSlotWork();
            const long long stepsBefore = GroupStepWork();
            int result = 0;
            if (animated) {
                CMeshAnim mesh;
                result = Load(mesh, text);
                mesh.SetUsage(0);
            } else {
                CMesh mesh;
                result = Load(mesh, text);
                mesh.SetUsage(0);
            }
            const long long slots = GroupSlotWork() - slotsBefore;
            const long long steps = GroupStepWork() - stepsBefore;
            EXPECT_EQ(-1, result) << where;
            const std::string messages = MessagesOf(MT_LOAD_ERROR);
            if (g == bound) {
                EXPECT_TRUE(Contains(messages, "GROUP 0 of the 2000000000 announced groups is not given")) << where << messages;
                EXPECT_EQ(0, slots) << where;
            } else {
                EXPECT_TRUE(Contains(messages, "GROUP " + std::to_string(g) + " given twice")) << where << messages;
                EXPECT_EQ(bound, slots) << where;
            }
            // The steps over the groups (their room made and freed, their places) follow the
            // room, never the count announced.
            EXPECT_LE(steps, 3LL * bound) << where;
        }
    }
}

// Weighted vertices the file does hold: their bone links grow with the vertices read, so a
// file cut short after a few of many announced vertices never sizes links for all of them.
TEST_F(MeshMemoryBoundTest, BoneLinksGrowWithTheVerticesRead) {
    const std::string link = "LINKINFO LINK_TYPE SKIN BONES 1 BONE \"a\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "
                             "END_OF_BONE END_OF_BONES END_OF_LINKINFO ";
    const int announced = 60000;
    std::string text = "\"big\" " + link + "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 WVERTS " + std::to_string(announced);
    text += " 0 0 0 0";  // one whole vertex, then blanks enough to pass the count check
    text += std::string(size_t(announced) * 8, ' ');
    CMeshAnim mesh;
    int result = 0;
    const long long slotsBefore = BoneLinkSlotWork();
    const size_t largest = LargestAllocationLoading(mesh, text, result);
    const long long slots = BoneLinkSlotWork() - slotsBefore;
    mesh.SetUsage(0);
    EXPECT_EQ(-1, result);
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "the file ends inside its vertices")) << MessagesOf(MT_LOAD_ERROR);
    // The vertex floats are sized from the count (12 bytes each, under twice their 8 text
    // bytes); the links (40 bytes each) are not.
    EXPECT_LT(largest, size_t(announced) * sizeof(SVertexBoneLink)) << largest;
    // Nor are they made or moved one by one up to the count (which no byte count would see).
    EXPECT_LT(slots, announced / 16) << slots << " bone-link records made and moved";
}

}  // namespace
