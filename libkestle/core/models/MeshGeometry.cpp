// Geometric questions asked of a mesh on the processor (its triangles, ray hits, 2-D point
// tests, surface area) and the tangents that shader programs read.

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/math/BBox.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/ModelConsole.h"

namespace {

// Hits just outside a triangle's edges still count.
constexpr float kEdgeTolerance = 0.001f;

// The index width is chosen per group: 4 bytes reads as unsigned, any other size as 16-bit.
// Nothing is checked here, so callers keep i below numIndices and rule out null indices first.
unsigned IndexAt(const SGeometryGroup& g, int i) {
    return g.sizeof_ind == 4 ? static_cast<const unsigned*>(g.indices)[i] : static_cast<const unsigned short*>(g.indices)[i];
}

void Append(nuk::CVector<STriangle>& out, unsigned a, unsigned b, unsigned c) {
    const STriangle t = {{a, b, c}};
    out.Insert(out.end(), 1, t);
}

bool IsFinite(const CVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A unit vector at right angles to the normal n, for vertices whose texture coordinates give
// no tangent. Normals with no x part (where the plane through the x axis would divide by 0)
// and broken normals take the x axis.
CVec3 ReplacementTangent(const CVec3& n) {
    CVec3 t(1.f, 0.f, 0.f);
    if (n.x == 0.0f) return t;
    // Solves for t in the xz plane when n points almost along z, otherwise in the xy plane. The
    // factor c makes the result one unit long: n = (0.6, 0.8, 0) gives c = 0.6 and t = (-0.8, 0.6,
    // 0), whose dot product with n is -0.48 + 0.48 = 0.
    if (n.z >= 0.99f) {
        const float c = std::sqrt(n.x * n.x / (n.x * n.x + n.z * n.z));
        t = CVec3(-(n.z / n.x) * c, 0.f, c);
    } else {
        const float c = std::sqrt(n.x * n.x / (n.x * n.x + n.y * n.y));
        t = CVec3(-(n.y / n.x) * c, c, 0.f);
    }
    // A NaN in n fails both comparisons above and ends up in t, so broken normals are caught here.
    return IsFinite(t) ? t : CVec3(1.f, 0.f, 0.f);
}

}  // namespace

// Flattens the groups into separate triangles and appends them to out, which is not cleared first.
// Vertex indices are copied without a range check, so each user of the list has to compare them
// with m_vertexCount before touching vertex data. A group without indices adds nothing.
void CMesh::BuildTriangleList(nuk::CVector<STriangle>& out) const {
    const int groups = m_groupCount < m_groupCapacity ? m_groupCount : m_groupCapacity;
    for (int gi = 0; gi < groups; ++gi) {
        const SGeometryGroup& g = m_groups[gi];
        const int n = g.indices != nullptr ? g.numIndices : 0;
        switch (g.type) {
            case PT_LIST:
                // The bound k + 2 < n drops an incomplete last triangle: 7 indices give 2
                // triangles.
                for (int k = 0; k + 2 < n; k += 3) Append(out, IndexAt(g, k), IndexAt(g, k + 1), IndexAt(g, k + 2));
                break;
            case PT_STRIP:
                for (int k = 0; k + 2 < n; ++k) {
                    // Neighbouring triangles of a strip wind in opposite directions, so the odd
                    // ones are written backwards to keep one facing. Indices 0 1 2 3 give (0, 1,
                    // 2) and (3, 2, 1).
                    if (k % 2 == 0) Append(out, IndexAt(g, k), IndexAt(g, k + 1), IndexAt(g, k + 2));
                    else Append(out, IndexAt(g, k + 2), IndexAt(g, k + 1), IndexAt(g, k));
                }
                break;
            case PT_FAN:
                // The first index is the hub shared by the whole fan: 0 1 2 3 4 gives (0, 1, 2),
                // (0, 2, 3) and (0, 3, 4).
                for (int k = 0; k + 2 < n; ++k) Append(out, IndexAt(g, 0), IndexAt(g, k + 1), IndexAt(g, k + 2));
                break;
            case PT_QUADS:
                // Each quad is cut along the diagonal from its first to its third corner, and both
                // halves keep the quad's winding.
                for (int k = 0; k + 3 < n; k += 4) {
                    Append(out, IndexAt(g, k), IndexAt(g, k + 1), IndexAt(g, k + 2));
                    Append(out, IndexAt(g, k), IndexAt(g, k + 2), IndexAt(g, k + 3));
                }
                break;
            default: NUK_ASSERT_RLS("invalid group type!\n"); break;
        }
    }
}

// The result is not a unit vector: its length is twice the triangle's area and its direction
// follows the index order. RayIntersect normalizes it itself. An index out of range gives the zero
// vector.
void CMesh::GetTriangleNormal(const unsigned indices[3], CVec3& out) const {
    for (int i = 0; i < 3; ++i)
        if (indices[i] >= unsigned(m_vertexCount)) {
            out = CVec3(0.f, 0.f, 0.f);
            return;
        }
    const CVec3 p0 = PositionOf(indices[0]);
    out = Cross(PositionOf(indices[1]) - p0, PositionOf(indices[2]) - p0);
}

// Writes origin - p0 as u * edge1 + v * edge2 + w * dir, so the point origin - w * dir lies in the
// triangle's plane at (u, v), and t is -w. For the corners (0,0,0), (1,0,0), (0,1,0), origin
// (0.25, 0.25, 5) and dir (0, 0, -1), w is -5, t is 5 and the hit is (0.25, 0.25, 0). t counts in
// lengths of dir, and so do both limits. On a miss t may already be overwritten, but hitPoint is
// not.
bool CMesh::IntersectTriangle(const unsigned indices[3], const CVec3& origin, const CVec3& dir, CVec3& hitPoint,
                              float& t, float nearLimit, float farLimit) const {
    for (int i = 0; i < 3; ++i)
        if (indices[i] >= unsigned(m_vertexCount)) return false;
    const CVec3 p0 = PositionOf(indices[0]);
    CVec3 uvs;
    if (!(origin - p0).ExpressInBasis(PositionOf(indices[1]) - p0, PositionOf(indices[2]) - p0, dir, uvs)) return false;
    if (uvs.x < -kEdgeTolerance || uvs.y < -kEdgeTolerance || uvs.x + uvs.y > 1.0f + kEdgeTolerance) return false;
    t = -uvs.z;
    if (t < nearLimit || t > farLimit) return false;
    hitPoint = origin + dir * t;
    return true;
}

// Finds the nearest accepted triangle by testing the whole list, which is rebuilt on each call.
// The outputs are written only when a triangle is accepted, so they keep their old values when the
// answer is false.
bool CMesh::RayIntersect(const CVec3& origin, const CVec3& dir, CVec3& hitPoint, float& hitDistance, float nearLimit,
                         float farLimit, CVec3* hitNormal, const CVec3* facing, float facingLimit) const {
    // The cheap box test comes first, so a line that misses the mesh costs no triangle list.
    if (!m_box.IntersectsLine(origin, dir)) return false;
    nuk::CVector<STriangle> triangles;
    BuildTriangleList(triangles);
    float best = FLT_MAX;
    bool taken = false;
    for (const STriangle& triangle : triangles) {
        CVec3 point;
        float t = 0.f;
        // Of two hits at the same distance the earlier triangle wins. The test is written as !(t <
        // best) so that a NaN distance, which passes both limit checks, is dropped too.
        if (!IntersectTriangle(triangle.index, origin, dir, point, t, nearLimit, farLimit) || !(t < best)) continue;
        CVec3 normal(0.f, 0.f, 0.f);
        if (hitNormal != nullptr || facing != nullptr) {
            GetTriangleNormal(triangle.index, normal);
            NormalizeVec3(&normal);
        }
        // This has to come before best is updated: a triangle turned the wrong way must not hide
        // an accepted one behind it. With a facingLimit of 0, normals up to 90 degrees away from
        // facing pass.
        if (facing != nullptr && Dot(normal, *facing) < facingLimit) continue;
        if (hitNormal != nullptr) *hitNormal = normal;
        hitDistance = t;
        best = t;
        hitPoint = point;
        taken = true;
    }
    return taken;
}

// Tests the pixel as a point at z 0 with a ray along z, against the triangles of the first group
// only. Triangles with an index out of range are skipped and the others still count.
bool CMesh::IsPointInside2D(int x, int y) const {
    if (m_groupCount != 1) NUK_ASSERT_RLS("ngroups == 1");
    if (m_groupCount < 1 || m_groups == nullptr) return false;
    const SGeometryGroup& g = m_groups[0];
    if (g.type != PT_LIST) NUK_ASSERT_RLS("groups[0].type == SGeometryGroup::PT_LIST");
    if (g.sizeof_ind != 2) NUK_ASSERT_RLS("groups[0].sizeof_ind == 2");
    if (g.indices == nullptr || g.numIndices == 0) return false;
    const CVec3 point(float(x), float(y), 0.f);
    const CVec3 up(0.f, 0.f, 1.f);
    for (int k = 0; k + 2 < g.numIndices; k += 3) {
        const unsigned i0 = IndexAt(g, k), i1 = IndexAt(g, k + 1), i2 = IndexAt(g, k + 2);
        if (i0 >= unsigned(m_vertexCount) || i1 >= unsigned(m_vertexCount) || i2 >= unsigned(m_vertexCount)) continue;
        const CVec3 p0 = PositionOf(i0), p1 = PositionOf(i1), p2 = PositionOf(i2);
        // d is the z part of the cross product of the two edges, so its sign tells the winding.
        // The corners (0,0), (0,1), (1,0) give -1 and are tested; with the last two swapped d is 1
        // and the triangle is passed over, as is one without area, where d is 0.
        const float d = (p2.y - p0.y) * (p1.x - p0.x) - (p1.y - p0.y) * (p2.x - p0.x);
        if (d < 0.f && RayTriangleIntersect(point, up, p0, p1, p2)) return true;
    }
    return false;
}

// Adds half the length of the edges' cross product for each list triangle: legs of 3 and 4 at a
// right angle give 12 and so 6. The sum is kept in double so that small triangles are not lost
// against a large total. A group of unknown type discards the sum and returns -1.
float CMesh::GetSurfaceArea() const {
    const int groups = m_groupCount < m_groupCapacity ? m_groupCount : m_groupCapacity;
    double area = 0.0;
    for (int gi = 0; gi < groups; ++gi) {
        const SGeometryGroup& g = m_groups[gi];
        switch (g.type) {
            case PT_LIST: {
                const int n = g.indices != nullptr ? g.numIndices : 0;
                for (int k = 0; k + 2 < n; k += 3) {
                    const unsigned i0 = IndexAt(g, k), i1 = IndexAt(g, k + 1), i2 = IndexAt(g, k + 2);
                    if (i0 >= unsigned(m_vertexCount) || i1 >= unsigned(m_vertexCount) || i2 >= unsigned(m_vertexCount))
                        continue;
                    const CVec3 p0 = PositionOf(i0);
                    area += 0.5 * Cross(PositionOf(i2) - p0, PositionOf(i1) - p0).Length();
                }
                break;
            }
            case PT_STRIP:
            case PT_FAN:
            case PT_QUADS: NUK_ASSERT_RLS("not implemented yet!\n"); break;
            default: NUK_ASSERT_RLS("invalid group type!\n"); return -1.0f;
        }
    }
    return float(area);
}

// Sums the texture directions of the triangles around each vertex, then makes the summed direction
// perpendicular to the normal and stores it with a sign as four floats in the generic attribute
// paramId.
void CMesh::ComputeTangents(int paramId, int uvAttribute) {
    // The attribute is added before the search below, which needs its entry to find the offset.
    AddVertexGenericAttrib(paramId, false, nullptr);
    SGenericAttrib* attrib = nullptr;
    for (SGenericAttrib& a : m_genericAttribs)
        if (a.paramId == paramId) attrib = &a;
    if (attrib == nullptr || attrib->stateOnly || m_genAttribsData == nullptr) return;
    // Four floats are written per vertex, so they must fit in its share of the generic data: with
    // 8 floats per vertex the last allowed offset is 4.
    if (attrib->size != 4 || attrib->offset < 0 || attrib->offset + 4 > m_genAttribsFloatSize) {
        NUK_ASSERT_RLS("tangent parameter of size %i, not 4", attrib->size);
        return;
    }
    // uvAttribute is used as an array index just below, so it is limited to the four texture
    // coordinate sets first.
    if (uvAttribute != vfa_TexCoord0 && uvAttribute != vfa_TexCoord1 && uvAttribute != vfa_TexCoord2 &&
        uvAttribute != vfa_TexCoord3)
        return;
    if (m_attribSizes[uvAttribute] < 2 || m_attribSizes[vfa_Normal] != 3) {
        // Tangents follow the texture coordinates around the normal: without either they
        // stay zero.
        ModelPrintf(MT_ERROR, 0, "mesh \"%s\" has no %s for tangents\n", m_name.GetText(),
                    m_attribSizes[uvAttribute] < 2 ? "texture coordinates" : "normals");
        return;
    }
    const int offset = attrib->offset;
    const int uvAt = AttribOffset(uvAttribute);
    const int normalAt = AttribOffset(vfa_Normal);
    const unsigned vertices = unsigned(m_vertexCount);
    // Six floats per vertex, zeroed: 0 to 2 sum the direction of growing u, 3 to 5 that of growing
    // v. calloc may answer null for a size of 0, so null counts as failure only when there are
    // vertices. Once allocated, the buffer is released at the end, so a new early return would
    // leak it.
    float* sums = static_cast<float*>(std::calloc(size_t(vertices) * 6, sizeof(float)));
    if (sums == nullptr && vertices > 0) return;

    nuk::CVector<STriangle> triangles;
    BuildTriangleList(triangles);
    for (const STriangle& tri : triangles) {
        if (tri.index[0] >= vertices || tri.index[1] >= vertices || tri.index[2] >= vertices) continue;
        const float* v0 = m_vertices + size_t(tri.index[0]) * m_floatsPerVertex;
        const float* v1 = m_vertices + size_t(tri.index[1]) * m_floatsPerVertex;
        const float* v2 = m_vertices + size_t(tri.index[2]) * m_floatsPerVertex;
        const CVec3 e1(v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]);
        const CVec3 e2(v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]);
        const float du1 = v1[uvAt] - v0[uvAt], dv1 = v1[uvAt + 1] - v0[uvAt + 1];
        const float du2 = v2[uvAt] - v0[uvAt], dv2 = v2[uvAt + 1] - v0[uvAt + 1];
        // The divisor is twice the signed area in texture space. Edges (1,0,0) and (0,1,0) with uv
        // steps (1,0) and (0,1) give r = 1, sdir (1,0,0) and tdir (0,1,0). A triangle without
        // texture area divides by 0, and the non-finite sums that follow show up in the length
        // test below.
        const float r = 1.0f / (du1 * dv2 - du2 * dv1);
        const CVec3 sdir = (e1 * dv2 - e2 * dv1) * r;
        const CVec3 tdir = (e2 * du1 - e1 * du2) * r;
        for (unsigned index : tri.index) {
            float* acc = sums + size_t(index) * 6;
            acc[0] += sdir.x, acc[1] += sdir.y, acc[2] += sdir.z;
            acc[3] += tdir.x, acc[4] += tdir.y, acc[5] += tdir.z;
        }
    }

    int bad = 0;
    for (unsigned v = 0; v < vertices; ++v) {
        const float* vertex = m_vertices + size_t(v) * m_floatsPerVertex;
        const CVec3 n(vertex[normalAt], vertex[normalAt + 1], vertex[normalAt + 2]);
        const float* acc = sums + size_t(v) * 6;
        const CVec3 s(acc[0], acc[1], acc[2]);
        const CVec3 t(acc[3], acc[4], acc[5]);
        // Takes out the part of s along the normal, which relies on n having unit length: s = (1,
        // 0, 1) with n = (0, 0, 1) leaves (1, 0, 0).
        CVec3 tangent = s - n * float(Dot(n, s));
        NormalizeVec3(&tangent);
        const double squared = Dot(tangent, tangent);
        // A usable tangent has length 1 after normalizing. Sums that are zero, not finite or
        // parallel to the normal give no direction, so the vertex is reported and gets a
        // replacement.
        if (!std::isfinite(squared) || squared < 0.99 || squared > 1.01) {
            ModelPrintf(MT_TEXT, 0, "[%g, %g, %g],", double(vertex[0]), double(vertex[1]), double(vertex[2]));
            ++bad;
            tangent = ReplacementTangent(n);
        }
        // The sign tells whether the texture is mirrored, so the third axis can be rebuilt from
        // normal and tangent. With n = (0,0,1) and t = (0,1,0), s = (1,0,0) gives 1 and s =
        // (-1,0,0) gives -1. NaN sums compare false and give -1.
        const float handedness = Dot(Cross(n, s), t) >= 0.0 ? 1.0f : -1.0f;
        float* out = m_genAttribsData + size_t(v) * m_genAttribsFloatSize + offset;
        out[0] = tangent.x;
        out[1] = tangent.y;
        out[2] = tangent.z;
        out[3] = handedness;
    }
    std::free(sums);
    if (bad > 0)
        ModelPrintf(MT_ERROR, 0, "\nthere were bad tangets in mesh \"%s\", count: %i\n", m_name.GetText(), bad);
}
