/*
 * Generates random mesh data and carries it through a keyword token stream in both directions. The
 * writer and the reader register the same keyword table on their stream and must agree on the
 * order of sections: counts first, then vertex blocks, then one run of triangle indices. Each
 * vertex block states its own length, while the triangles rely on the count given at the start.
 */
#include "bench/MeshStream.h"

#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

#include <random>

namespace {

enum { kw_mesh = 1, kw_vertex_count, kw_triangle_count, kw_vertices, kw_triangles, kw_end_of_mesh };
// Entry i here pairs with entry i of kIds, so a new keyword goes into both arrays at the same
// position, and kWordCount grows with them.
const char* const kWords[] = {"MESH", "VERTEX_COUNT", "TRIANGLE_COUNT", "VERTICES", "TRIANGLES", "END_OF_MESH"};
const int kIds[] = {kw_mesh, kw_vertex_count, kw_triangle_count, kw_vertices, kw_triangles, kw_end_of_mesh};
constexpr int kWordCount = 6;

// Counts a reader accepts before it sizes its arrays from them.
constexpr int kMaxVertices = 1 << 26;
// At this limit the index count is 3 * 2^26 = 201,326,592, which still fits an int, as does the
// float count of 8 * 2^26 = 2^29.
constexpr int kMaxTriangles = 1 << 26;

}  // namespace

void MakeMeshData(SMeshData* mesh, int vertexCount, int triangleCount, uint32_t seed) {
    // One generator feeds every draw in sequence, so reordering the loops below changes the data a
    // seed gives.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> position(-100.f, 100.f), unit(-1.f, 1.f), texture(0.f, 1.f);
    mesh->vertices.resize(size_t(vertexCount) * kFloatsPerVertex);
    for (int v = 0; v < vertexCount; ++v) {
        float* out = &mesh->vertices[size_t(v) * kFloatsPerVertex];
        for (int i = 0; i < 3; ++i) out[i] = position(rng);
        for (int i = 3; i < 6; ++i) out[i] = unit(rng);
        for (int i = 6; i < 8; ++i) out[i] = texture(rng);
    }
    // Both bounds are inclusive, hence vertexCount - 1; with no vertices the range becomes 0 to 0,
    // since the upper bound may not lie below the lower.
    std::uniform_int_distribution<int> index(0, vertexCount > 0 ? vertexCount - 1 : 0);
    mesh->triangles.resize(size_t(triangleCount) * 3);
    for (int& i : mesh->triangles) i = index(rng);
}

int WriteMeshStream(SaveStream& out, const SMeshData& mesh) {
    int counts[kWordCount] = {};
    const int vertexCount = int(mesh.vertices.size() / kFloatsPerVertex);
    const int triangleCount = int(mesh.triangles.size() / 3);
    out.Begin("MESH");
    out.SetKeywordIds(kWords, kIds, counts, kWordCount);
    out.WriteKeyLine(kw_mesh);
    out.IncIndent();
    out.WriteKeyIntLine(kw_vertex_count, vertexCount);
    out.WriteKeyIntLine(kw_triangle_count, triangleCount);
    for (int first = 0; first < vertexCount; first += kVerticesPerBlock) {
        // The last block takes what is left: 600 vertices give blocks of 256, 256 and 88.
        const int n = vertexCount - first < kVerticesPerBlock ? vertexCount - first : kVerticesPerBlock;
        out.WriteKeyIntLine(kw_vertices, n);
        out.IncIndent();
        for (int v = first; v < first + n; ++v) {
            out.WriteFloats(&mesh.vertices[size_t(v) * kFloatsPerVertex], kFloatsPerVertex);
            out.EndLine();
        }
        out.DecIndent();
    }
    out.WriteKeyLine(kw_triangles);
    out.IncIndent();
    for (int t = 0; t < triangleCount; ++t) {
        out.WriteInts(&mesh.triangles[size_t(t) * 3], 3);
        out.EndLine();
    }
    out.DecIndent();
    out.DecIndent();
    out.WriteKeyLine(kw_end_of_mesh);
    return out.Close();
}

int ReadMeshStream(LoadStream& in, SMeshData* mesh) {
    int counts[kWordCount] = {};
    in.SetKeywordIds(kWords, kIds, counts, kWordCount);
    // The || evaluates left to right, so the two keywords are consumed in stream order.
    if (in.GetKey(nullptr) != kw_mesh || in.GetKey(nullptr) != kw_vertex_count) return -1;
    const int vertexCount = in.GetInt(nullptr, nullptr);
    if (in.GetKey(nullptr) != kw_triangle_count) return -1;
    const int triangleCount = in.GetInt(nullptr, nullptr);
    if (vertexCount < 0 || vertexCount > kMaxVertices || triangleCount < 0 || triangleCount > kMaxTriangles) return -1;
    // From here on a failure leaves mesh resized and perhaps partly filled.
    mesh->vertices.resize(size_t(vertexCount) * kFloatsPerVertex);
    mesh->triangles.resize(size_t(triangleCount) * 3);
    int done = 0;
    for (int key = in.GetKey(nullptr); key != kw_triangles; key = in.GetKey(nullptr)) {
        if (key != kw_vertices) return -1;
        const int n = in.GetInt(nullptr, nullptr);
        // Compared with the room left, so a block can't write past the array sized above.
        if (n < 0 || n > vertexCount - done) return -1;
        const int floats = n * kFloatsPerVertex;
        if (in.GetFloats(&mesh->vertices[size_t(done) * kFloatsPerVertex], floats) != floats) return -1;
        done += n;
    }
    // Blocks that end early would leave zeroed vertices at the tail.
    if (done != vertexCount) return -1;
    if (in.GetInts(mesh->triangles.data(), triangleCount * 3) != triangleCount * 3) return -1;
    return in.GetKey(nullptr) == kw_end_of_mesh ? 0 : -1;
}
