/*
 * Drives CMesh through its text and binary forms and compares the result with known values. The
 * tests either load a mesh block from text or build a mesh by calls, then look at the getters, the
 * text written back, and the messages left in the log and on the console. kTriangleBlock is the
 * reference: once it is known to read and write back unchanged, the binary and copy tests can
 * compare whole meshes by their saved text. A mesh's usage is set to 0 before it goes out of
 * scope, except for a copy, which starts at 0.
 */
#include "libkestle/core/models/Mesh.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "libkestle/core/models/ModelTestSupport.h"

namespace {

using models_test::Contains;

// Spelled exactly as the writer spells it, CRLF line ends and keyword order included, because
// tests compare SaveMeshText output with it byte for byte. The layout 3 2 3 adds up to the 8
// floats on each vertex line.
const char kTriangleBlock[] =
    "\"tri\"\r\n"
    "FIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\n"
    "VERTS 3\r\n"
    "0 0 0 0 0 0 0 1\r\n"
    "1 0 0 1 0 0 0 1\r\n"
    "0 2 -1 0 1 0 0 1\r\n"
    "GENERIC_ATTRIBS\r\n"
    "GENERIC_ATTRIBS_END\r\n"
    "PRIMITIVE_GEOMETRY_GROUPS 2\r\n"
    "GROUP 0 TYPE_LIST\r\n"
    "COUNT 3\r\n"
    "0 1 2\r\n"
    "END_OF_GROUP 0\r\n"
    "GROUP 1 TYPE_STRIP\r\n"
    "COUNT 5\r\n"
    "0 1 2 1 0\r\n"
    "END_OF_GROUP 1\r\n"
    "END_OF_MESH \"tri\"\r\n";

class MeshTest : public models_test::ModelTest {
protected:
    // Saves mesh in binary with a header, then reads it back into copy.
    static int BinaryRoundTrip(CMesh& mesh, CMesh& copy) {
        {
            // The inner block destroys the output stream before the same file is opened for
            // reading.
            binSaveStream out("mesh.bin", g_vfs);
            out.Begin("MESH");
            mesh.SaveToStream(out);
            EXPECT_EQ(0, out.Close());
        }
        std::unique_ptr<LoadStream> in(OpenLoadStream(g_vfs, "mesh.bin"));
        // ASSERT macros only work in functions returning void, so a file that won't open is
        // recorded here and turned into -1, which stops the caller at its own ASSERT.
        EXPECT_NE(nullptr, in);
        return in ? copy.LoadFromStream(*in) : -1;
    }
    // A mesh of n vertices on a line and one list group over all of them.
    static void MakeLine(CMesh& mesh, int n) {
        // Three floats of position and nothing else, matching the three-float array handed to
        // AddVertex below. The layout is set before the vertices, since it decides how many floats
        // one vertex takes.
        static const int kLayout[vfa_Count] = {3, 0, 0, 0, 0, 0, 0};
        mesh.SetVertexType(kLayout, 1.f);
        mesh.ResetVertices(n);
        for (int i = 0; i < n; ++i) {
            const float v[3] = {float(i), 0.f, 0.f};
            mesh.AddVertex(v);
        }
        mesh.ResetGroups(1);
        std::vector<unsigned> indices(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) indices[size_t(i)] = unsigned(i);
        // With n = 65537 the last index, 65536, wraps to 0 in this array; that does no harm
        // because the group then points at the 32-bit indices instead.
        std::vector<unsigned short> shorts(indices.begin(), indices.end());
        SGeometryGroup g;
        g.type = PT_LIST;
        g.numIndices = n;
        g.sizeof_ind = n <= 65536 ? 2 : 4;
        // Both arrays are local and die on return, so the mesh has to hold its own copy of the
        // indices after SetGeometryGroup.
        g.indices = n <= 65536 ? static_cast<void*>(shorts.data()) : static_cast<void*>(indices.data());
        mesh.SetGeometryGroup(g, 0);
    }
};

TEST_F(MeshTest, NewMeshIsPositionOnlyEmptyAndCountsNoTriangles) {
    CMesh mesh;
    EXPECT_EQ(3, mesh.GetFloatsPerVertex());
    EXPECT_EQ(0, mesh.GetTriangleCount());
    float box[6];
    mesh.GetBoundingBox(box);
    // The box holds the three maxima first, then the three minima. Without vertices they stay
    // inverted, so the first point compared would replace both.
    EXPECT_EQ(-FLT_MAX, box[0]);
    EXPECT_EQ(FLT_MAX, box[3]);
    mesh.SetUsage(0);
}

TEST_F(MeshTest, TextBlockReadsAndWritesBackByteForByte) {
    CMesh mesh;
    ASSERT_EQ(0, LoadMeshText(mesh, kTriangleBlock));
    EXPECT_EQ("tri", std::string(mesh.GetName().GetText()));
    EXPECT_EQ(3, mesh.GetVertexCount());
    EXPECT_EQ(8, mesh.GetFloatsPerVertex());
    ASSERT_EQ(2, mesh.GetGroupCount());
    EXPECT_EQ(2, mesh.GetGroup(0).sizeof_ind);
    // The list of 3 indices gives 1 triangle and the strip of 5 gives 5 - 2 = 3. The strip's
    // middle triangle, 1 2 1, has no area but is still counted.
    EXPECT_EQ(1 + 3, mesh.GetTriangleCount());
    float box[6];
    mesh.GetBoundingBox(box);
    // Maxima 1 2 0, then minima 0 0 -1; the -1 comes from the third vertex.
    EXPECT_EQ((std::vector<float>{1, 2, 0, 0, 0, -1}), std::vector<float>(box, box + 6));
    EXPECT_EQ(kTriangleBlock, SaveMeshText(mesh));
    mesh.SetUsage(0);
}

TEST_F(MeshTest, BinaryBlockReadsBackTheSameMesh) {
    CMesh mesh, copy;
    ASSERT_EQ(0, LoadMeshText(mesh, kTriangleBlock));
    ASSERT_EQ(0, BinaryRoundTrip(mesh, copy));
    // Comparing the saved text covers name, layout, vertices and both groups in one check.
    EXPECT_EQ(kTriangleBlock, SaveMeshText(copy));
    mesh.SetUsage(0);
    copy.SetUsage(0);
}

TEST_F(MeshTest, IndexWidthFollowsTheVertexCountInBothDirections) {
    // The two sides of the limit: 65536 vertices end at index 65535, the largest 16-bit value,
    // while one vertex more needs index 65536 and so 4-byte indices.
    for (int n : {65536, 65537}) {
        CMesh mesh, copy;
        MakeLine(mesh, n);
        ASSERT_EQ(0, BinaryRoundTrip(mesh, copy)) << n;
        ASSERT_EQ(1, copy.GetGroupCount());
        EXPECT_EQ(n <= 65536 ? 2 : 4, copy.GetGroup(0).sizeof_ind) << n;
        const SGeometryGroup& g = copy.GetGroup(0);
        // indices is untyped, so sizeof_ind must choose the pointer type; the wrong one would read
        // a different element or run past the array.
        const unsigned last = g.sizeof_ind == 2 ? static_cast<unsigned short*>(g.indices)[n - 1]
                                                : static_cast<unsigned*>(g.indices)[n - 1];
        EXPECT_EQ(unsigned(n - 1), last);
        mesh.SetUsage(0);
        copy.SetUsage(0);
    }
}

TEST_F(MeshTest, OldVertexTypeReadsEightFloatVerticesAndWritesTheFixedLayout) {
    CMesh mesh;
    ASSERT_EQ(0, LoadMeshText(mesh, "\"old\" VERTEX_TYPE 3 VERTS 1 1 2 3 4 5 6 7 8 END_OF_MESH \"old\""));
    EXPECT_EQ(8, mesh.GetFloatsPerVertex());
    // The old keyword isn't written back. The layout 3 2 3 also takes 8 floats, so the values pass
    // through in the same order.
    EXPECT_TRUE(Contains(SaveMeshText(mesh), "FIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\nVERTS 1\r\n1 2 3 4 5 6 7 8\r\n"));
    mesh.SetUsage(0);
}

TEST_F(MeshTest, ColourLayoutReadsSevenFloatVertices) {
    CMesh mesh;
    ASSERT_EQ(0, LoadMeshText(mesh, "\"c\" FIXED_VERTEX_ATTRIBS 7 3 0 0 4 0 0 0 VERTS 1 1 2 3 .5 .5 .5 1 END_OF_MESH \"c\""));
    EXPECT_EQ(7, mesh.GetFloatsPerVertex());
    // The second and third attributes have size 0, so the colour starts straight after the
    // position, at float 3 of 3 + 4 = 7.
    EXPECT_EQ(0.5f, mesh.GetVertices()[3]);
    mesh.SetUsage(0);
}

TEST_F(MeshTest, SkippedKeywordsAndAnUnknownOneThatEndsTheBlock) {
    CMesh mesh;
    const std::string text =
        "\"m\" MATERIAL 3 \"x\" MATERIAL_REF 2 NO_MATERIAL_REF DEFAULT_COLOR 1 0 0 VERTS 3 "
        "0 0 0 0 0 0 0 1 1 0 0 1 0 0 0 1 0 1 0 0 1 0 0 1 PRIMITIVE_GEOMETRY_GROUPS 2 "
        "GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 GROUP_NEIGHBORS 1 2 3";
    // An unknown keyword stops the reading but is no failure: the result is still 0 and what was
    // read before it stays in the mesh.
    EXPECT_EQ(0, LoadMeshText(mesh, text));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "huh? tohle se snad uz nepouziva, ne? \n"));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "unknown keyword in Mesh \"GROUP_NEIGHBORS\"\n"));
    // Two groups were announced and one was given; the count is of groups stored, not announced.
    EXPECT_EQ(1, mesh.GetGroupCount());
    mesh.SetUsage(0);
}

TEST_F(MeshTest, BlockWithoutVertsIsReadAndReported) {
    CMesh mesh;
    // The closing name differs from the opening one and the block is still accepted; only the lack
    // of vertices is reported, and the result stays 0.
    EXPECT_EQ(0, LoadMeshText(mesh, "\"empty\" END_OF_MESH \"other\""));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "There are no vertices in mesh empty\n"));
    mesh.SetUsage(0);
}

// Blocks that would need memory outside the mesh's arrays, or more than the file can hold,
// are refused with a load error naming the file.
TEST_F(MeshTest, MalformedBlocksAreRefusedNamingTheFile) {
    // No layout keyword precedes VERTS, so each vertex takes 8 floats and the three vertices need
    // these 24 numbers.
    const std::string head = "\"bad\" VERTS 3 0 0 0 0 0 0 0 1 1 0 0 1 0 0 0 1 0 1 0 0 1 0 0 1 ";
    // Some cases depend on details of their text. Index -1 is reported as 65535 because a mesh of
    // three vertices keeps 16-bit indices. The trailing spaces make the file long enough for the
    // announced count to pass the size check, so that the later failure, running out of data while
    // reading, is the one reached.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {head + "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 1 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 1 END_OF_MESH \"bad\"",
         "GROUP 1 outside the 1 announced groups"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP -1 TYPE_LIST COUNT 0 END_OF_GROUP 1 END_OF_MESH \"bad\"",
         "GROUP -1 outside"},
        {head + "GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0", "GROUP 0 outside the 0 announced groups"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 3 END_OF_GROUP 0", "holds index 3 past its 3 vertices"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 -1 END_OF_GROUP 0", "holds index 65535 past"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS 2 GROUP 0 TYPE_LIST COUNT 0 END_OF_GROUP 0 GROUP 0 TYPE_LIST COUNT 0 END_OF_GROUP 0",
         "GROUP 0 given twice"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 PRIMITIVE_GEOMETRY_GROUPS 1",
         "PRIMITIVE_GEOMETRY_GROUPS given again after its groups"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 999999 0 1", "more indices than the file holds"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1    ", "the file ends inside its indices"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS 2000000000", "the file ends before END_OF_MESH"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS -1", "PRIMITIVE_GEOMETRY_GROUPS -1 is no count of groups"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 COUNT 3 0 1 2 END_OF_GROUP 0", "GROUP 0 has no primitive type"},
        {head + "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIS COUNT 3 0 1 2 END_OF_GROUP 0", "GROUP 0 has no primitive type"},
        {"\"bad\" FIXED_VERTEX_ATTRIBS 8 3 2 3 0 0 0 0 0 VERTS 0", "announces 8 attributes, not 7"},
        {"\"bad\" FIXED_VERTEX_ATTRIBS 7 3 -5 3 0 0 0 0 VERTS 0", "attribute size out of range"},
        {"\"bad\" VERTS 100000000 1 2 3", "VERTS 100000000 announces more vertices than the file holds"},
        {"\"bad\" VERTS -1", "VERTS -1 announces"},
        {"\"bad\" VERTS 2 1 2 3 4 5 6 7 8 1 2" + std::string(14, ' '), "the file ends inside its vertices"},
        {head + "VERTS 0", "VERTS given twice"},
        {"\"bad\" GENERIC_ATTRIBS GENERIC_ATTRIB NAME \"noSuchParam\" FULL_VERT_DATA SIZE 3 GENERIC_ATTRIB_END "
         "GENERIC_ATTRIBS_END END_OF_MESH \"bad\"",
         "generic attribute NAME \"noSuchParam\" is no shader parameter"},
        {"\"bad\" GENERIC_ATTRIBS GENERIC_ATTRIB NAME", "the file ends inside a generic attribute"},
    };
    for (const auto& c : cases) {
        // Messages pile up on the fixture's console, so without this a case could pass on the text
        // of an earlier one.
        console_.messages.clear();
        CMesh mesh;
        EXPECT_EQ(-1, LoadMeshText(mesh, c.text)) << c.text;
        const std::string errors = MessagesOf(MT_LOAD_ERROR);
        EXPECT_TRUE(Contains(errors, "Mesh \"bad\" in \"\": ")) << errors;
        EXPECT_TRUE(Contains(errors, c.message)) << c.text << "\n" << errors;
        mesh.SetUsage(0);
    }
}

TEST_F(MeshTest, RefusalNamesTheFileItCameFrom) {
    // Five vertices would need 40 floats and only three follow, so the block is refused at VERTS.
    WriteTestFile("broken.txt", "\"m\" VERTS 5 1 2 3");
    std::unique_ptr<LoadStream> s = Open("broken.txt");
    ASSERT_NE(nullptr, s);
    CMesh mesh;
    EXPECT_EQ(-1, mesh.LoadFromStream(*s));
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "Mesh \"m\" in \"broken.txt\": VERTS 5")) << MessagesOf(MT_LOAD_ERROR);
    mesh.SetUsage(0);
}

TEST_F(MeshTest, SetVertexTypeConvertsStoredVertices) {
    CMesh mesh;
    ASSERT_EQ(0, LoadMeshText(mesh, "\"m\" VERTS 2 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 END_OF_MESH \"m\""));
    const int withColour[vfa_Count] = {3, 3, 3, 4, 0, 0, 0};
    mesh.SetVertexType(withColour, 1.f);
    ASSERT_EQ(13, mesh.GetFloatsPerVertex());
    const std::vector<float> first(mesh.GetVertices(), mesh.GetVertices() + 13);
    // The layout grows from 3 2 3 to 3 3 3 4, or 8 to 13 floats. Each attribute keeps its values
    // at its new place: 4 5 is padded with a 0, 6 7 8 moves up by one, and the added colour is
    // filled with 0 0 0 1.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 0, 6, 7, 8, 0, 0, 0, 1}), first);
    mesh.SetUsage(0);
}

TEST_F(MeshTest, TriangleCountsPerGroupType) {
    const struct {
        int type, indices, triangles;
    } cases[] = {{PT_STRIP, 2, 0}, {PT_STRIP, 5, 3}, {PT_FAN, 4, 2}, {PT_LIST, 7, 2}, {PT_QUADS, 8, 4}, {0, 9, 0}};
    for (const auto& c : cases) {
        SGeometryGroup g;
        g.type = c.type;
        g.numIndices = c.indices;
        EXPECT_EQ(c.triangles, g.GetTriangleCount()) << c.type << " " << c.indices;
    }
}

TEST_F(MeshTest, SetGeometryGroupOutsideTheGroupsStoresNothing) {
    CMesh mesh;
    mesh.ResetGroups(1);
    unsigned short indices[3] = {0, 1, 2};
    SGeometryGroup g;
    g.type = PT_LIST;
    g.numIndices = 3;
    g.indices = indices;
    // With one group reset, 0 is the only valid position; this call and the next try one step past
    // either end.
    mesh.SetGeometryGroup(g, 1);
    mesh.SetGeometryGroup(g, -1);
    EXPECT_EQ(0, mesh.GetGroupCount());
    // One log message for each of the two refused calls.
    EXPECT_EQ(2, kestle_test::RlsCount(capture_));
    mesh.SetUsage(0);
}

TEST_F(MeshTest, CopyHasItsOwnDataAndUsageZero) {
    CMesh mesh;
    ASSERT_EQ(0, LoadMeshText(mesh, kTriangleBlock));
    CMesh copy(mesh);
    EXPECT_EQ(0, copy.GetUsage());
    // Different addresses show a deep copy, so destroying one mesh leaves the other's arrays
    // intact.
    EXPECT_NE(mesh.GetVertices(), copy.GetVertices());
    EXPECT_NE(mesh.GetGroup(0).indices, copy.GetGroup(0).indices);
    EXPECT_EQ(kTriangleBlock, SaveMeshText(copy));
    mesh.SetUsage(0);
}

TEST_F(MeshTest, ExtentRoundsTheBoxSize) {
    CMesh mesh;
    // The two sizes tell rounding to the nearest whole number from the alternatives: truncation
    // would make 2.6 into 2, and rounding up would make 10.4 into 11.
    ASSERT_EQ(0, LoadMeshText(mesh, "\"m\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 2 0 0 0 10.4 2.6 0 END_OF_MESH \"m\""));
    int width = 0, height = 0;
    mesh.GetExtent(width, height);
    EXPECT_EQ(10, width);
    EXPECT_EQ(3, height);
    mesh.SetUsage(0);
}

}  // namespace
