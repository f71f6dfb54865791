/*
 * Checks the geometry side of CMesh on small hand-made meshes: triangle lists, appending and
 * cutting indices, ray hits, point tests, surface area and computed tangents. Make builds a mesh
 * from vertices and one index group and keeps it in the fixture, so tests work on references that
 * stay good until TearDown. The tangent tests also need the program manager that SetUp hands to
 * the mesh code, and read the results back through Tangent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"

namespace {

using models_test::Contains;

// The order of the members is the vertex layout: Make passes the address of x as eight floats in a
// row, so position, texture coordinates and normal must match its sizes 3, 2 and 3.
struct SVertex {
    float x, y, z, u, v, nx, ny, nz;
};

class MeshGeometryTest : public models_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        SParamDesc tangent;
        // The tangent has four floats here, the number that Tangent reads back for a vertex.
        tangent.Set("tangent", CProgramManager::PPS_vertexAttribTangent, CProgramManager::PPT_float, 4, nullptr);
        tangent_ = programs_.RegisterParam(tangent);
        SetMeshProgramManager(&programs_);
    }
    void TearDown() override {
        // The meshes are released and destroyed while the program manager is still set, and only
        // then is it taken away.
        for (auto& mesh : meshes_) mesh->SetUsage(0);
        meshes_.clear();
        SetMeshProgramManager(nullptr);
        ModelTest::TearDown();
    }

    // A mesh of position, one texture-coordinate pair and a normal, with one group of type
    // and indices in width bytes.
    CMesh& Make(const std::vector<SVertex>& vertices, int type, const std::vector<unsigned>& indices, int width = 2) {
        // The vector holds pointers, so a reference returned earlier stays good when a later call
        // makes the vector grow.
        meshes_.push_back(std::make_unique<CMesh>());
        CMesh& mesh = *meshes_.back();
        const int layout[vfa_Count] = {3, 2, 3, 0, 0, 0, 0};
        mesh.SetVertexType(layout, 1.0f);
        mesh.ResetVertices(int(vertices.size()));
        for (const SVertex& v : vertices) mesh.AddVertex(&v.x);
        AddGroup(mesh, type, indices, width);
        return mesh;
    }
    static void AddGroup(CMesh& mesh, int type, const std::vector<unsigned>& indices, int width) {
        // The two-byte copy is made for either width, but used only when width is not 4. The group
        // set up below just borrows its index memory, from this copy or from the caller's vector.
        std::vector<unsigned short> narrow(indices.begin(), indices.end());
        SGeometryGroup g;
        g.type = type;
        g.numIndices = int(indices.size());
        g.sizeof_ind = width;
        g.indices = width == 4 ? static_cast<void*>(const_cast<unsigned*>(indices.data())) : static_cast<void*>(narrow.data());
        const int index = mesh.GetGroupCount();
        if (mesh.GetGroupCapacity() <= index) {
            // Keep the groups set so far.
            std::vector<SGeometryGroup> kept;
            for (int i = 0; i < index; ++i) kept.push_back(mesh.GetGroup(i));
            std::vector<std::vector<char>> data;
            // The kept groups still point at index memory of the mesh, so the bytes are copied out
            // before ResetGroups. With room for one group and a second one coming, group 0 is
            // saved, the room set to two, and group 0 put back before the new one is set.
            for (const SGeometryGroup& k : kept)
                data.emplace_back(static_cast<const char*>(k.indices), static_cast<const char*>(k.indices) + k.numIndices * k.sizeof_ind);
            mesh.ResetGroups(index + 1);
            for (size_t i = 0; i < kept.size(); ++i) {
                kept[i].indices = data[i].data();
                mesh.SetGeometryGroup(kept[i], int(i));
            }
        }
        mesh.SetGeometryGroup(g, index);
        // The memory belongs to narrow or to the caller, so g gives up the pointer before it goes
        // out of scope.
        g.indices = nullptr;
    }
    // The four tangent floats of vertex v.
    static std::vector<float> Tangent(const CMesh& mesh, int paramId, int v) {
        // The lookup is not a const method, hence the cast. The attribute must have been added to
        // the mesh already, as the result is used without a check for null.
        const SGenericAttrib* a = const_cast<CMesh&>(mesh).FindGenericAttrib(paramId);
        // With the tangent as the only generic attribute, a vertex has four floats and the offset
        // is 0, so vertex 2 starts at float 8.
        const float* p = mesh.GetGenericVertexData() + v * mesh.GetGenericFloatsPerVertex() + a->offset;
        return std::vector<float>(p, p + 4);
    }

    static std::vector<SVertex> FlatQuad() {
        // The texture coordinates equal x and y, so u grows along the x axis, which is why the
        // tangent is expected there. All normals point to +z.
        return {{0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 0, 0, 1}, {1, 1, 0, 1, 1, 0, 0, 1}, {0, 1, 0, 0, 1, 0, 0, 1}};
    }

    CProgramManager programs_;
    int tangent_ = -1;
    std::vector<std::unique_ptr<CMesh>> meshes_;
};

// Plain nested vectors can be compared and printed by EXPECT_EQ.
std::vector<std::vector<unsigned>> Triangles(const CMesh& mesh) {
    nuk::CVector<STriangle> list;
    mesh.BuildTriangleList(list);
    std::vector<std::vector<unsigned>> out;
    for (const STriangle& t : list) out.push_back({t.index[0], t.index[1], t.index[2]});
    return out;
}

TEST_F(MeshGeometryTest, TriangleListsKeepTheWindingOfEachGroupType) {
    // The vertices are all the same, since only the order of the indices is compared.
    const std::vector<SVertex> five(5, SVertex{0, 0, 0, 0, 0, 0, 0, 1});
    using T = std::vector<std::vector<unsigned>>;
    // A strip of five indices gives three triangles. The second would be 1 2 3, wound the other
    // way, so its ends are swapped to 3 2 1.
    EXPECT_EQ((T{{0, 1, 2}, {3, 2, 1}, {2, 3, 4}}), Triangles(Make(five, PT_STRIP, {0, 1, 2, 3, 4})));
    EXPECT_EQ((T{{0, 1, 2}, {0, 2, 3}}), Triangles(Make(five, PT_QUADS, {0, 1, 2, 3})));
    EXPECT_EQ((T{{0, 1, 2}, {0, 2, 3}}), Triangles(Make(five, PT_FAN, {0, 1, 2, 3})));
    // The fourth index does not make up a whole triangle and is left out.
    EXPECT_EQ((T{{4, 3, 2}}), Triangles(Make(five, PT_LIST, {4, 3, 2, 1})));
    // Four-byte indices are read as such.
    EXPECT_EQ((T{{0, 1, 4}}), Triangles(Make(five, PT_LIST, {0, 1, 4}, 4)));
}

TEST_F(MeshGeometryTest, AppendedIndexBlocksGrowTheGroupGeometrically) {
    // The GUI appends one small block per component: 10,000 blocks of six indices must not
    // reallocate the group once per block.
    CMesh& mesh = Make(FlatQuad(), PT_LIST, {0, 1, 2});
    const unsigned block[6] = {0, 1, 2, 0, 2, 3};
    int steps = 0;
    int capacity = mesh.GetGroup(0).indexCapacity;
    for (int i = 0; i < 10000; ++i) {
        // The last argument is added to each index, so block 1 is stored as 1 2 3 1 3 4. The block
        // comes in four-byte indices while the group, made with the default width, holds two-byte
        // ones.
        ASSERT_TRUE(mesh.AppendGroupIndices(0, block, 6, 4, unsigned(i % 16)));
        const SGeometryGroup& group = mesh.GetGroup(0);
        ASSERT_GE(group.indexCapacity, group.numIndices);  // the room appending keeps
        if (group.indexCapacity != capacity) ++steps;
        capacity = group.indexCapacity;
    }
    ASSERT_EQ(3 + 60000, mesh.GetGroup(0).numIndices);
    // Plain doubling from 3 would take 15 steps, as 3 x 2^15 = 98304 is the first size to hold
    // 60003.
    EXPECT_LE(steps, 16);  // log2(60003 / 3) is about 14.3
    // The pointer is fetched on every call, because appending can move the indices to new memory.
    auto index = [&mesh](int i) { return unsigned(static_cast<const uint16_t*>(mesh.GetGroup(0).indices)[i]); };
    for (int k : {0, 1, 4321, 9999})
        for (int j = 0; j < 6; ++j) EXPECT_EQ(block[j] + unsigned(k % 16), index(3 + 6 * k + j)) << k;
    // Cutting keeps the room; what is appended after lands behind what is left.
    mesh.RemoveGroupIndices(0, 3, 59994);
    // Cutting 59994 of 60003 indices from place 3 on leaves nine: the first triangle and block
    // 9999, whose base is 9999 % 16 = 15. The new block with base 100 brings them to 15.
    ASSERT_TRUE(mesh.AppendGroupIndices(0, block, 6, 4, 100));
    ASSERT_EQ(15, mesh.GetGroup(0).numIndices);
    EXPECT_EQ(capacity, mesh.GetGroup(0).indexCapacity);
    std::vector<unsigned> all;
    for (int i = 0; i < 15; ++i) all.push_back(index(i));
    EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 15, 16, 17, 15, 17, 18, 100, 101, 102, 100, 102, 103}), all);
}

TEST_F(MeshGeometryTest, RaysHitTheNearestTriangleWithinTheirLimits) {
    // Two unit triangles facing +z, at z = 0 and z = -2.
    CMesh& mesh = Make({{0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 0, 0, 1},
                        {0, 0, -2, 0, 0, 0, 0, 1}, {0, 1, -2, 0, 0, 0, 0, 1}, {1, 0, -2, 0, 0, 0, 0, 1}},
                       PT_LIST, {0, 1, 2, 3, 4, 5});
    CVec3 hit, normal;
    float distance = 0;
    // The ray starts at z = 5 and looks down, so the triangles lie at distances 5 and 7 and the
    // nearer one is taken. A null facing vector leaves out the test of direction.
    ASSERT_TRUE(mesh.RayIntersect(CVec3(0.25f, 0.25f, 5), CVec3(0, 0, -1), hit, distance, 0, 100, &normal, nullptr, 0));
    EXPECT_FLOAT_EQ(5.0f, distance);
    EXPECT_FLOAT_EQ(0.0f, hit.z);
    EXPECT_FLOAT_EQ(1.0f, normal.z);
    // Facing: only triangles turned towards -z count, so the one behind is taken.
    const CVec3 facing(0, 0, -1);
    // The second triangle lists its corners the other way round, so its normal is -z. Against
    // facing the first normal gives -1 and the second 1; with the limit of 0.5 only the second
    // counts, at distance 5 + 2 = 7.
    ASSERT_TRUE(mesh.RayIntersect(CVec3(0.25f, 0.25f, 5), CVec3(0, 0, -1), hit, distance, 0, 100, &normal, &facing, 0.5f));
    EXPECT_FLOAT_EQ(7.0f, distance);
    EXPECT_FLOAT_EQ(-1.0f, normal.z);
    // Limits and misses.
    EXPECT_FALSE(mesh.RayIntersect(CVec3(0.25f, 0.25f, 5), CVec3(0, 0, -1), hit, distance, 0, 4, nullptr, nullptr, 0));
    EXPECT_FALSE(mesh.RayIntersect(CVec3(5, 5, 5), CVec3(0, 0, -1), hit, distance, 0, 100, nullptr, nullptr, 0));
    // Just past an edge still hits.
    const unsigned first[3] = {0, 1, 2};
    float t = 0;
    // The edge is at x = 0: a point 0.0005 outside still counts, one 0.01 outside does not, so the
    // tolerance lies between the two.
    EXPECT_TRUE(mesh.IntersectTriangle(first, CVec3(-0.0005f, 0.5f, 1), CVec3(0, 0, -1), hit, t, 0, 10));
    EXPECT_FALSE(mesh.IntersectTriangle(first, CVec3(-0.01f, 0.5f, 1), CVec3(0, 0, -1), hit, t, 0, 10));
    CVec3 n;
    mesh.GetTriangleNormal(first, n);
    EXPECT_FLOAT_EQ(1.0f, n.z);
}

TEST_F(MeshGeometryTest, PointsInsideFrontFacingTriangles) {
    // Counter-clockwise in screen terms (y down) is d < 0.
    CMesh& mesh = Make({{0, 0, 0, 0, 0, 0, 0, 1}, {0, 10, 0, 0, 0, 0, 0, 1}, {10, 0, 0, 0, 0, 0, 0, 1}}, PT_LIST, {0, 1, 2});
    // For these corners d is 0 x 0 - 10 x 10 = -100, so the triangle faces front. The point (9, 9)
    // is past the long edge, where x + y = 10.
    EXPECT_TRUE(mesh.IsPointInside2D(2, 2));
    EXPECT_FALSE(mesh.IsPointInside2D(9, 9));
    CMesh& flipped = Make({{0, 0, 0, 0, 0, 0, 0, 1}, {10, 0, 0, 0, 0, 0, 0, 1}, {0, 10, 0, 0, 0, 0, 0, 1}}, PT_LIST, {0, 1, 2});
    // The last two corners are swapped, which turns d to +100: the same point lies within the
    // outline but is not counted.
    EXPECT_FALSE(flipped.IsPointInside2D(2, 2));
    CMesh& empty = Make({{0, 0, 0, 0, 0, 0, 0, 1}}, PT_LIST, {});
    EXPECT_FALSE(empty.IsPointInside2D(0, 0));
}

TEST_F(MeshGeometryTest, SurfaceAreaCountsListGroupsOnly) {
    const std::vector<SVertex> triangle = {{0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 0, 0, 1}};
    CMesh& mesh = Make(triangle, PT_LIST, {0, 1, 2});
    EXPECT_FLOAT_EQ(0.5f, mesh.GetSurfaceArea());
    AddGroup(mesh, PT_STRIP, {0, 1, 2}, 2);
    // The strip has the same three corners, yet the area stays at 0.5: such a group adds nothing
    // and is reported instead, once, by this call.
    EXPECT_FLOAT_EQ(0.5f, mesh.GetSurfaceArea());
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "not implemented yet!\n"));
    EXPECT_FLOAT_EQ(0.5f, Make(triangle, PT_LIST, {0, 1, 2}, 4).GetSurfaceArea());
    CMesh none;
    EXPECT_EQ(0.0f, none.GetSurfaceArea());
    // This mesh was not made by Make, so TearDown does not know it and the test releases it
    // itself.
    none.SetUsage(0);
}

TEST_F(MeshGeometryTest, FlatQuadGetsTheXAxisAsTangent) {
    for (int width : {2, 4}) {
        SCOPED_TRACE(width);
        CMesh& quad = Make(FlatQuad(), PT_LIST, {0, 1, 2, 0, 2, 3}, width);
        quad.ComputeTangents(tangent_, vfa_TexCoord0);
        // Compared exactly, without a tolerance. Both index widths must give the same result.
        for (int v = 0; v < 4; ++v) EXPECT_EQ((std::vector<float>{1, 0, 0, 1}), Tangent(quad, tangent_, v)) << v;
    }
    EXPECT_EQ("", MessagesOf(MT_ERROR));
}

TEST_F(MeshGeometryTest, DegenerateTextureCoordinatesGetAReplacementTangent) {
    struct Case {
        const char* what;
        float nx, ny, nz;
    };
    // Texture coordinates all equal: no tangent from them. The replacement must be a unit
    // vector at right angles to the normal, also where the normal has no x part.
    for (const Case& c : {Case{"up", 0, 0, 1}, Case{"side", 0, 1, 0}, Case{"slanted", 0.6f, 0, 0.8f}, Case{"other", 0.6f, 0.8f, 0}}) {
        SCOPED_TRACE(c.what);
        console_.messages.clear();
        std::vector<SVertex> vertices = FlatQuad();
        // Equal coordinates in all vertices leave no direction in which u grows. The normals of
        // the cases all have length 1, as in 0.6 x 0.6 + 0.8 x 0.8.
        for (SVertex& v : vertices) v.u = v.v = 0.5f, v.nx = c.nx, v.ny = c.ny, v.nz = c.nz;
        CMesh& mesh = Make(vertices, PT_LIST, {0, 1, 2});
        mesh.ComputeTangents(tangent_, vfa_TexCoord0);
        for (int v = 0; v < 3; ++v) {
            const std::vector<float> t = Tangent(mesh, tangent_, v);
            for (float f : t) EXPECT_TRUE(std::isfinite(f));
            EXPECT_NEAR(1.0, std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]), 1e-5);
            EXPECT_NEAR(0.0, t[0] * c.nx + t[1] * c.ny + t[2] * c.nz, 1e-5);
        }
        // The count is 4, one for each vertex of the quad, though the single triangle uses only
        // three of them.
        EXPECT_TRUE(Contains(MessagesOf(MT_ERROR), "there were bad tangets in mesh \"\", count: 4\n"));
    }
}

TEST_F(MeshGeometryTest, MeshWithoutTextureCoordinatesGetsNoTangents) {
    CMesh& mesh = Make(FlatQuad(), PT_LIST, {0, 1, 2});
    const int noUv[vfa_Count] = {3, 0, 3, 0, 0, 0, 0};
    // Make always gives texture coordinates, so the layout is changed afterwards to one with none.
    mesh.SetVertexType(noUv, 1.0f);
    mesh.SetName("bare");
    mesh.ComputeTangents(tangent_, vfa_TexCoord0);
    EXPECT_EQ("mesh \"bare\" has no texture coordinates for tangents\n", MessagesOf(MT_ERROR));
    // The attribute is there even though nothing was computed, filled with zeros, so looking it up
    // still works.
    for (int v = 0; v < 3; ++v) EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), Tangent(mesh, tangent_, v));
}

}  // namespace
