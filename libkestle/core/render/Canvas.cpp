/*
 * Collects flat shapes as triangles in main memory and draws them with OpenGL from memory held by
 * the vertex array manager. Shapes of one colour share a batch, which SetColor selects and Reserve
 * creates or enlarges; quads with a colour per corner go into one separate set of shared arrays.
 * Adding a shape frees the uploaded copy of the arrays it changes and sets its ids to -1, the mark
 * by which NeedsUpload and Upload find what has to be sent again. Draw uploads what is pending,
 * then draws the batches and after them the shared quads, whatever order they were added in.
 */
#include "libkestle/core/render/Canvas.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/stats/MemUsage.h"

namespace {

// Capacities are multiples of this. FirstCapacity(3) is 100 and FirstCapacity(100) is 200, because
// the extra step is added even at an exact multiple.
constexpr int kGrowthStep = 100;
constexpr int kStaticDraw = 3;
// Three tightly packed floats, 12 bytes. It serves as size and stride for colours as well, which
// also have three components.
constexpr int kVertexBytes = 3 * sizeof(float);

// Looked up on each use instead of being stored. The result is null without an application, a main
// window or a manager, so callers have to check it.
CVertexArrayManager* VertexArrays() {
    CBasicApp* app = GetThisApp();
    CBasicOglWnd* window = app != nullptr ? app->GetMainWnd() : nullptr;
    return window != nullptr ? window->GetVertexArrayManager() : nullptr;
}

// Can be called repeatedly, since -1 means there is nothing to free. The id is reset even when the
// manager is gone, so a stale id is never used again.
void FreeMemId(int* memId) {
    if (*memId == -1) return;
    CVertexArrayManager* manager = VertexArrays();
    if (manager != nullptr) manager->FreeMem(*memId);
    *memId = -1;
}

// First capacity for n elements.
int FirstCapacity(int n) { return (n / kGrowthStep + 1) * kGrowthStep; }
// Grown capacity: the old capacity plus the request rounded up past a step, and at least
// twice the old capacity, so that a canvas of n shapes is reallocated a logarithmic number
// of times rather than once every few steps. Doubling stops where three floats per vertex
// would no longer fit an int.
int GrownCapacity(int capacity, int needed) {
    // With capacity 200 and 6 more needed, this gives 300 and doubling wins with 400; with 100 and
    // 250 more it gives 400, which beats 200. Because the used count never exceeds the capacity,
    // the result has room for the request. Above INT_MAX / 6, doubling and then multiplying by 3
    // would overflow.
    const int stepped = ((capacity + needed) / kGrowthStep + 1) * kGrowthStep;
    if (capacity > INT_MAX / 6) return stepped;
    return std::max(stepped, 2 * capacity);
}

// Reallocates *array to capacity elements of size bytes; false (array kept) on failure.
template <class T>
bool Grow(T** array, int capacity) {
    // A null *array makes realloc act as malloc, so first allocations come through here too.
    // Callers record the new capacity only after success, which keeps it true for the old block.
    void* grown = std::realloc(*array, static_cast<size_t>(capacity) * sizeof(T));
    if (grown == nullptr) return false;
    *array = static_cast<T*>(grown);
    return true;
}

// The capacity counts elements of T, so vertex arrays need three times their vertex capacity. Null
// can mean an empty source or a failed allocation.
template <class T>
T* CopyArray(const T* source, int capacity) {
    if (source == nullptr || capacity <= 0) return nullptr;
    T* copy = static_cast<T*>(std::malloc(static_cast<size_t>(capacity) * sizeof(T)));
    if (copy != nullptr) std::memcpy(copy, source, static_cast<size_t>(capacity) * sizeof(T));
    return copy;
}

void PutPoint(float* at, float x, float y, float z) {
    at[0] = x;
    at[1] = y;
    at[2] = z;
}

}  // namespace

CCanvas::CCanvas() = default;

CCanvas::CCanvas(const CCanvas& other) {
    std::memcpy(m_color, other.m_color, sizeof m_color);
    m_currentBatch = other.m_currentBatch;
    if (other.m_sharedIndexCount > 0) {
        m_sharedVertices = CopyArray(other.m_sharedVertices, other.m_sharedVertexCapacity * 3);
        m_sharedColors = CopyArray(other.m_sharedColors, other.m_sharedVertexCapacity * 3);
        m_sharedIndices = CopyArray(other.m_sharedIndices, other.m_sharedIndexCapacity);
        // Counts and capacities are taken over only when all three copies exist, so they never
        // describe a missing array.
        if (m_sharedVertices != nullptr && m_sharedColors != nullptr && m_sharedIndices != nullptr) {
            m_sharedIndexCount = other.m_sharedIndexCount;
            m_sharedVertexCount = other.m_sharedVertexCount;
            m_sharedIndexCapacity = other.m_sharedIndexCapacity;
            m_sharedVertexCapacity = other.m_sharedVertexCapacity;
        }
    }
    for (const SCanvasBatch& source : other.m_batches) {
        SCanvasBatch batch = source;
        batch.vertices = CopyArray(source.vertices, source.vertexCapacity * 3);
        batch.indices = CopyArray(source.indices, source.indexCapacity);
        // The struct copy brought along ids that belong to the source canvas. Keeping them would
        // let two canvases free the same memory.
        batch.vertexMemId = -1;
        batch.indexMemId = -1;
        if (batch.vertices == nullptr || batch.indices == nullptr) {
            std::free(batch.vertices);
            std::free(batch.indices);
            // An empty batch with the same colour takes the place of one that could not be copied,
            // so the positions in the list, and with them m_currentBatch, still match the source.
            batch = SCanvasBatch{};
            batch.red = source.red;
            batch.green = source.green;
            batch.blue = source.blue;
        }
        m_batches.Insert(m_batches.end(), 1, batch);
    }
    // The result can be ignored, because Draw tries again for whatever is still pending.
    Upload();
}

CCanvas::~CCanvas() {
    // The batches hold raw malloc pointers that are freed by hand, so this must come before the
    // list itself is emptied.
    Clear();
    m_batches.Clear();
}

// ---- Shapes -------------------------------------------------------------------------------

void CCanvas::SetColor(float red, float green, float blue) {
    m_color[0] = red;
    m_color[1] = green;
    m_color[2] = blue;
    // Colours are compared exactly, so even a tiny difference leads to a batch of its own.
    for (unsigned i = 0; i < m_batches.Size(); ++i) {
        const SCanvasBatch& batch = m_batches[i];
        if (batch.red == red && batch.green == green && batch.blue == blue) {
            m_currentBatch = i;
            return;
        }
    }
    // One past the end means that no batch has this colour yet. Reserve creates it with the first
    // shape, so a colour that is set but never used costs nothing.
    m_currentBatch = m_batches.Size();
}

// Makes room in the current batch for v vertices and i indices, counted in whole vertices, not
// floats. The counts are left for the caller to advance, and null means the shape cannot be
// stored. The pointer leads into m_batches, so use it before another batch is added.
SCanvasBatch* CCanvas::Reserve(int v, int i) {
    if (m_currentBatch >= m_batches.Size()) {
        SCanvasBatch batch;
        batch.red = m_color[0];
        batch.green = m_color[1];
        batch.blue = m_color[2];
        batch.indexCapacity = FirstCapacity(i);
        batch.vertexCapacity = FirstCapacity(v);
        if (!Grow(&batch.indices, batch.indexCapacity) || !Grow(&batch.vertices, batch.vertexCapacity * 3)) {
            std::free(batch.indices);
            std::free(batch.vertices);
            return nullptr;
        }
        const unsigned before = m_batches.Size();
        m_batches.Insert(m_batches.end(), 1, batch);
        // An unchanged size shows that the insertion failed. The arrays then have no other owner
        // and must be freed here.
        if (m_batches.Size() == before) {
            std::free(batch.indices);
            std::free(batch.vertices);
            return nullptr;
        }
        m_currentBatch = m_batches.Size() - 1;
        return &m_batches[m_currentBatch];
    }
    SCanvasBatch& batch = m_batches[m_currentBatch];
    // Its contents change: the uploaded copy is out of date.
    FreeMemId(&batch.vertexMemId);
    FreeMemId(&batch.indexMemId);
    if (batch.indexCount + i > batch.indexCapacity) {
        const int capacity = GrownCapacity(batch.indexCapacity, i);
        if (!Grow(&batch.indices, capacity)) return nullptr;
        batch.indexCapacity = capacity;
    }
    // If this growth fails after the index array has grown, the batch stays consistent: the larger
    // index capacity is already recorded and the counts have not moved.
    if (batch.vertexCount + v > batch.vertexCapacity) {
        const int capacity = GrownCapacity(batch.vertexCapacity, v);
        if (!Grow(&batch.vertices, capacity * 3)) return nullptr;
        batch.vertexCapacity = capacity;
    }
    return &batch;
}

bool CCanvas::ReserveShared(int v, int i) {
    FreeSharedMemory();
    if (m_sharedIndexCount + i > m_sharedIndexCapacity) {
        const int capacity = m_sharedIndexCapacity == 0 ? FirstCapacity(i) : GrownCapacity(m_sharedIndexCapacity, i);
        if (!Grow(&m_sharedIndices, capacity)) return false;
        m_sharedIndexCapacity = capacity;
    }
    if (m_sharedVertexCount + v > m_sharedVertexCapacity) {
        const int capacity =
            m_sharedVertexCapacity == 0 ? FirstCapacity(v) : GrownCapacity(m_sharedVertexCapacity, v);
        // Positions and colours share one capacity, which is raised only after both have grown. If
        // just the first succeeds, the old value still holds for both.
        if (!Grow(&m_sharedVertices, capacity * 3) || !Grow(&m_sharedColors, capacity * 3)) return false;
        m_sharedVertexCapacity = capacity;
    }
    return true;
}

void CCanvas::AddToBatch(int count, const float* const* points, const int* order, int orderCount) {
    SCanvasBatch* batch = Reserve(count, orderCount);
    if (batch == nullptr) return;
    // The order values are relative to the new shape. For a second quad in a batch the base is 4,
    // so 0, 1, 2, 0, 2, 3 is stored as 4, 5, 6, 4, 6, 7.
    const int base = batch->vertexCount;
    for (int k = 0; k < count; ++k)
        PutPoint(batch->vertices + (base + k) * 3, points[k][0], points[k][1], points[k][2]);
    for (int k = 0; k < orderCount; ++k)
        batch->indices[batch->indexCount + k] = static_cast<uint32_t>(base + order[k]);
    batch->vertexCount += count;
    batch->indexCount += orderCount;
}

void CCanvas::AddTriangle(const float a[3], const float b[3], const float c[3]) {
    const float* points[3] = {a, b, c};
    static const int kOrder[3] = {0, 1, 2};
    AddToBatch(3, points, kOrder, 3);
}

// Split along the diagonal from a to c, so the corners must be given in order around the outline.
void CCanvas::AddQuad(const float a[3], const float b[3], const float c[3], const float d[3]) {
    const float* points[4] = {a, b, c, d};
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    AddToBatch(4, points, kOrder, 6);
}

// Builds a quad one unit thick that includes both end points. From (10, 5) to (13, 5) it spans x
// 10 to 14 and y 5 to 6, so four units are covered. Equal differences take the vertical branch,
// where two identical points give a 1 by 1 square.
void CCanvas::AddLine(const float a[3], const float b[3]) {
    const float dx = std::fabs(b[0] - a[0]);
    const float dy = std::fabs(b[1] - a[1]);
    float p[4][3];
    if (dy < dx) {
        // Mostly horizontal: from the left end to one past the right end.
        const float* l = a[0] <= b[0] ? a : b;
        const float* r = l == a ? b : a;
        PutPoint(p[0], l[0], l[1], l[2]);
        PutPoint(p[1], l[0], l[1] + 1, l[2]);
        PutPoint(p[2], r[0] + 1, r[1] + 1, r[2]);
        PutPoint(p[3], r[0] + 1, r[1], r[2]);
    } else {
        // Mostly vertical: from the top end to one past the bottom end.
        const float* t = a[1] <= b[1] ? a : b;
        const float* u = t == a ? b : a;
        PutPoint(p[0], t[0], t[1], t[2]);
        PutPoint(p[1], u[0], u[1] + 1, u[2]);
        PutPoint(p[2], u[0] + 1, u[1] + 1, u[2]);
        PutPoint(p[3], t[0] + 1, t[1], t[2]);
    }
    AddQuad(p[0], p[1], p[2], p[3]);
}

void CCanvas::AddFrame(float x1, float x2, float y1, float y2, float z, const float colourA[3],
                       const float colourB[3]) {
    const float topLeft[3] = {x1, y1, z};
    const float bottomLeft[3] = {x1, y2, z};
    const float topRight[3] = {x2, y1, z};
    const float bottomRight[3] = {x2, y2, z};
    // The first colour goes to the x1 and y1 sides, the second to the other two. The second stays
    // the current colour afterwards, so callers must set their own again.
    SetColor(colourA[0], colourA[1], colourA[2]);
    AddLine(bottomLeft, topLeft);
    AddLine(topLeft, topRight);
    SetColor(colourB[0], colourB[1], colourB[2]);
    AddLine(topRight, bottomRight);
    AddLine(bottomRight, bottomLeft);
}

void CCanvas::AddColoredQuad(const float p1[3], const float c1[3], const float p2[3], const float c2[3],
                             const float p3[3], const float c3[3], const float p4[3], const float c4[3]) {
    // Neither the current colour nor the batches are touched, so this can be mixed freely with the
    // other shapes.
    if (!ReserveShared(4, 6)) return;
    const float* points[4] = {p1, p2, p3, p4};
    const float* colours[4] = {c1, c2, c3, c4};
    const int base = m_sharedVertexCount;
    for (int k = 0; k < 4; ++k) {
        PutPoint(m_sharedVertices + (base + k) * 3, points[k][0], points[k][1], points[k][2]);
        PutPoint(m_sharedColors + (base + k) * 3, colours[k][0], colours[k][1], colours[k][2]);
    }
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k) m_sharedIndices[m_sharedIndexCount + k] = static_cast<uint32_t>(base + kOrder[k]);
    m_sharedVertexCount += 4;
    m_sharedIndexCount += 6;
}

// ---- Memory and drawing ---------------------------------------------------------------------

int CCanvas::Upload() {
    CVertexArrayManager* manager = VertexArrays();
    // Having no manager is a failure only if something is waiting to be uploaded.
    if (manager == nullptr) return NeedsUpload() ? -1 : 0;
    int result = 0;
    for (SCanvasBatch& batch : m_batches) {
        if (batch.vertexMemId != -1 && batch.indexMemId != -1) continue;
        if (batch.vertexCount == 0 || batch.indexCount == 0) continue;
        // Only the missing half is allocated, so a retry after a partial failure keeps what
        // already succeeded. One failure does not stop the remaining batches; it only turns the
        // result into -1.
        if (batch.vertexMemId == -1)
            batch.vertexMemId = manager->AllocMem(batch.vertexCount * kVertexBytes, batch.vertices, kStaticDraw);
        if (batch.indexMemId == -1)
            batch.indexMemId = manager->AllocIndexMem(batch.indexCount * 4, batch.indices, kStaticDraw);
        if (batch.vertexMemId == -1 || batch.indexMemId == -1) result = -1;
    }
    if (m_sharedIndexCount > 0) {
        if (m_sharedVertexMemId == -1)
            m_sharedVertexMemId = manager->AllocMem(m_sharedVertexCount * kVertexBytes, m_sharedVertices, kStaticDraw);
        if (m_sharedColorMemId == -1)
            m_sharedColorMemId = manager->AllocMem(m_sharedVertexCount * kVertexBytes, m_sharedColors, kStaticDraw);
        if (m_sharedIndexMemId == -1)
            m_sharedIndexMemId = manager->AllocIndexMem(m_sharedIndexCount * 4, m_sharedIndices, kStaticDraw);
        if (m_sharedVertexMemId == -1 || m_sharedColorMemId == -1 || m_sharedIndexMemId == -1) result = -1;
    }
    return result;
}

bool CCanvas::NeedsUpload() const {
    for (const SCanvasBatch& batch : m_batches)
        if (batch.indexCount > 0 && (batch.vertexMemId == -1 || batch.indexMemId == -1)) return true;
    return m_sharedIndexCount > 0 &&
           (m_sharedVertexMemId == -1 || m_sharedColorMemId == -1 || m_sharedIndexMemId == -1);
}

void CCanvas::Draw() {
    if (m_batches.Size() == 0 && m_sharedIndexCount == 0) return;
    // Shapes added since the last upload, or an upload that failed, are uploaded now; what
    // still has no memory is left out of the frame.
    if (NeedsUpload() && Upload() != 0 && !m_uploadFailureReported) {
        // Logged once and then held back until Clear resets the flag, since the same failure could
        // otherwise be reported every frame.
        CConsole::Printf(AppConsole(), MT_ERROR, 1, "canvas geometry could not be uploaded: not drawn\n");
        m_uploadFailureReported = true;
    }
    CVertexArrayManager* manager = VertexArrays();
    if (manager == nullptr) return;

    const GLboolean textured = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_2D);
    // Canvas shapes are flat and wound either way; the desktop culls back faces for models.
    const GLboolean culled = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    if (m_batches.Size() != 0) {
        for (const SCanvasBatch& batch : m_batches) {
            if (batch.vertexMemId == -1 || batch.indexMemId == -1) continue;
            glColor4f(batch.red, batch.green, batch.blue, 1.0f);
            // In OpenGL an array pointer refers to the buffer bound when it is set, so each bind
            // has to come before its SetUpArray.
            manager->BindArrayBuffer(batch.vertexMemId);
            manager->SetUpArray(GL_VERTEX_ARRAY, 3, GL_FLOAT, kVertexBytes, batch.vertexMemId, 0, -1);
            manager->DrawIndexed(GL_TRIANGLES, batch.indexCount, GL_UNSIGNED_INT, batch.indexMemId, 0);
        }
        // The current colour persists in OpenGL, so without this reset the last batch's colour
        // could tint what is drawn next.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (m_sharedIndexCount > 0 && m_sharedVertexMemId != -1 && m_sharedColorMemId != -1 &&
        m_sharedIndexMemId != -1) {
        manager->BindArrayBuffer(m_sharedColorMemId);
        manager->SetUpArray(GL_COLOR_ARRAY, 3, GL_FLOAT, kVertexBytes, m_sharedColorMemId, 0, -1);
        manager->BindArrayBuffer(m_sharedVertexMemId);
        manager->SetUpArray(GL_VERTEX_ARRAY, 3, GL_FLOAT, kVertexBytes, m_sharedVertexMemId, 0, -1);
        manager->DrawIndexed(GL_TRIANGLES, m_sharedIndexCount, GL_UNSIGNED_INT, m_sharedIndexMemId, 0);
        // Left enabled, the colour array would override glColor4f when the batches are drawn in
        // the next frame.
        manager->DisableArray(GL_COLOR_ARRAY, 0);
    }
    if (textured) glEnable(GL_TEXTURE_2D);
    if (culled) glEnable(GL_CULL_FACE);
}

// Frees just the uploaded copies. The arrays in main memory stay, so Upload can send them again.
void CCanvas::FreeSharedMemory() {
    FreeMemId(&m_sharedVertexMemId);
    FreeMemId(&m_sharedColorMemId);
    FreeMemId(&m_sharedIndexMemId);
}

void CCanvas::Clear() {
    for (SCanvasBatch& batch : m_batches) {
        FreeMemId(&batch.vertexMemId);
        FreeMemId(&batch.indexMemId);
        std::free(batch.vertices);
        std::free(batch.indices);
    }
    m_batches.Resize(0, SCanvasBatch{});
    // With the list empty, 0 is again one past the end, so the next shape starts a new batch in
    // the colour last set.
    m_currentBatch = 0;
    FreeSharedMemory();
    std::free(m_sharedVertices);
    std::free(m_sharedColors);
    std::free(m_sharedIndices);
    // Null pointers let Grow allocate from scratch and make a second Clear harmless.
    m_sharedVertices = m_sharedColors = nullptr;
    m_sharedIndices = nullptr;
    m_sharedIndexCount = m_sharedVertexCount = m_sharedIndexCapacity = m_sharedVertexCapacity = 0;
    m_uploadFailureReported = false;
}

CMemUsageList& CCanvas::GetMemUsage(CMemUsageList& list) {
    // Counts allocated capacity rather than used elements, and main memory only. A batch with room
    // for 100 vertices and 100 indices adds 1200 + 400 = 1600 bytes; the shared vertices count
    // twice because of their colours.
    size_t bytes = sizeof(CCanvas) + sizeof(SCanvasBatch) * m_batches.Capacity();
    for (const SCanvasBatch& batch : m_batches)
        bytes += static_cast<size_t>(batch.vertexCapacity) * kVertexBytes + static_cast<size_t>(batch.indexCapacity) * 4;
    bytes += static_cast<size_t>(m_sharedVertexCapacity) * kVertexBytes * 2 +
             static_cast<size_t>(m_sharedIndexCapacity) * 4;
    list.AddEntry(static_cast<int>(bytes), "Canvas", false);
    return list;
}
