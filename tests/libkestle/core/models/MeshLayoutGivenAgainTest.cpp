// Layouts given again after a block's vertices: the vertices end in the layout given last,
// with the floats every layout between kept, and are converted once however many layouts
// follow them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/ModelTestSupport.h"

namespace {

class MeshLayoutGivenAgainTest : public models_test::ModelTest {};

// Two vertices of position and colour, then the layouts.
std::string Block(const std::string& layouts) {
    return "\"c\" FIXED_VERTEX_ATTRIBS 7 3 0 0 4 0 0 0 VERTS 2 1 2 3 0.1 0.2 0.3 0.4 4 5 6 0.5 0.6 0.7 0.8 " + layouts +
           "END_OF_MESH \"c\"";
}

const std::string kRgb = "FIXED_VERTEX_ATTRIBS 7 3 0 0 3 0 0 0 ";
const std::string kRgba = "FIXED_VERTEX_ATTRIBS 7 3 0 0 4 0 0 0 ";
const std::string kUvRgba = "FIXED_VERTEX_ATTRIBS 7 3 2 0 4 0 0 0 ";

TEST_F(MeshLayoutGivenAgainTest, VerticesEndInTheLastLayoutWithWhatEveryLayoutKept) {
    const struct {
        std::string layouts;
        std::vector<float> vertices;
    } kCases[] = {
        {kRgb, {1, 2, 3, 0.1f, 0.2f, 0.3f, 4, 5, 6, 0.5f, 0.6f, 0.7f}},
        // Alpha lost on the way comes back as the default.
        {kRgb + kRgba, {1, 2, 3, 0.1f, 0.2f, 0.3f, 1, 4, 5, 6, 0.5f, 0.6f, 0.7f, 1}},
        {kRgb + kRgba + kRgb + kRgba, {1, 2, 3, 0.1f, 0.2f, 0.3f, 1, 4, 5, 6, 0.5f, 0.6f, 0.7f, 1}},
        // Texture coordinates come as zeros, and go again; the colour is never cut.
        {kUvRgba, {1, 2, 3, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f, 4, 5, 6, 0, 0, 0.5f, 0.6f, 0.7f, 0.8f}},
        {kUvRgba + kRgba, {1, 2, 3, 0.1f, 0.2f, 0.3f, 0.4f, 4, 5, 6, 0.5f, 0.6f, 0.7f, 0.8f}},
        {kRgba + kUvRgba + kRgba + kUvRgba, {1, 2, 3, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f, 4, 5, 6, 0, 0, 0.5f, 0.6f, 0.7f, 0.8f}},
        // The reader's VERTEX_TYPE 3 drops the colour and brings normals.
        {"VERTEX_TYPE 3 " + kRgba, {1, 2, 3, 0, 0, 0, 1, 4, 5, 6, 0, 0, 0, 1}},
    };
    for (const auto& c : kCases) {
        for (const bool animated : {false, true}) {
            CMesh plain;
            CMeshAnim skinned;
            CMesh& mesh = animated ? static_cast<CMesh&>(skinned) : plain;
            ASSERT_EQ(0, LoadMeshText(mesh, Block(c.layouts))) << c.layouts;
            ASSERT_EQ(2, mesh.GetVertexCount()) << c.layouts;
            const std::vector<float> got(mesh.GetVertices(), mesh.GetVertices() + 2 * mesh.GetFloatsPerVertex());
            EXPECT_EQ(c.vertices, got) << c.layouts;
            plain.SetUsage(0);
            skinned.SetUsage(0);
        }
    }
}

TEST_F(MeshLayoutGivenAgainTest, VerticesAreConvertedOnceHoweverManyLayoutsFollow) {
    std::string vertices;
    const int count = 200;
    for (int v = 0; v < count; ++v) vertices += "1 2 3 0.1 0.2 0.3 0.4 ";
    for (const int repeats : {1, 10, 100}) {
        std::string layouts;
        for (int r = 0; r < repeats; ++r) layouts += kRgb + kUvRgba;
        const std::string text = "\"c\" " + kRgba + "VERTS " + std::to_string(count) + " " + vertices + layouts +
                                 "END_OF_MESH \"c\"";
        CMesh mesh;
        const long long before = VertexConversionWork();
        ASSERT_EQ(0, LoadMeshText(mesh, text));
        EXPECT_EQ(count, VertexConversionWork() - before) << repeats << " pairs of layouts";
        EXPECT_EQ(9, mesh.GetFloatsPerVertex());
        mesh.SetUsage(0);
    }
}

}  // namespace
