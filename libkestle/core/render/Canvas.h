#pragma once
// CCanvas: flat, untextured geometry of a GUI component (triangles, quads, one-pixel lines,
// two-colour frames and quads with a colour per vertex), kept in client memory in one
// batch per colour, uploaded into the main window's vertex-array memory and drawn as
// indexed triangles. A canvas is filled, uploaded, drawn any number of times and cleared
// before it is filled again; shapes added after an upload are uploaded by the next Draw.

#include <cstdint>

#include "NUK/Vector.h"

class CMemUsageList;
class CVertexArrayManager;

// The geometry of one colour.
struct SCanvasBatch {
    float* vertices = nullptr;    // 3 floats (x, y, z) per vertex
    uint32_t* indices = nullptr;
    int indexCount = 0;
    int vertexCount = 0;
    int indexCapacity = 0;
    int vertexCapacity = 0;
    int vertexMemId = -1;
    int indexMemId = -1;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
};

class CCanvas {
public:
    // White, no batches.
    CCanvas();
    // The shapes of other (colour, current batch, every batch), then Upload.
    CCanvas(const CCanvas& other);
    CCanvas& operator=(const CCanvas&) = delete;
    virtual ~CCanvas();

    // The colour of the shapes that follow: the first batch of exactly that colour, or a
    // new one made by the next shape.
    void SetColor(float red, float green, float blue);
    void AddTriangle(const float a[3], const float b[3], const float c[3]);
    void AddQuad(const float a[3], const float b[3], const float c[3], const float d[3]);
    // A line one pixel wide covering both end pixels, as a quad.
    void AddLine(const float a[3], const float b[3]);
    // Left and top edges in colourA, right and bottom in colourB (the colour afterwards).
    void AddFrame(float x1, float x2, float y1, float y2, float z, const float colourA[3], const float colourB[3]);
    // A quad with a colour per vertex.
    void AddColoredQuad(const float p1[3], const float c1[3], const float p2[3], const float c2[3],
                        const float p3[3], const float c3[3], const float p4[3], const float c4[3]);

    // Gives every batch without vertex-array memory its memory. Answers 0, or -1 when some
    // batch could not get it (reported by the vertex-array manager).
    int Upload();
    // Draws every batch (uploading first what is not uploaded; a batch that cannot be
    // uploaded is skipped and reported once). The vertex array stays enabled.
    void Draw();
    // Frees every batch with its memory.
    void Clear();

    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    // For tests and reports.
    unsigned GetBatchCount() const { return m_batches.Size(); }
    const SCanvasBatch& GetBatch(unsigned i) const { return m_batches[i]; }
    unsigned GetCurrentBatch() const { return m_currentBatch; }
    int GetSharedIndexCount() const { return m_sharedIndexCount; }
    int GetSharedVertexCount() const { return m_sharedVertexCount; }
    int GetSharedVertexCapacity() const { return m_sharedVertexCapacity; }
    int GetSharedIndexCapacity() const { return m_sharedIndexCapacity; }

private:
    // Makes room for v vertices and i indices in the current batch (creating it); answers
    // it, or null when its arrays cannot grow.
    SCanvasBatch* Reserve(int v, int i);
    bool ReserveShared(int v, int i);
    void AddToBatch(int count, const float* const* points, const int* order, int orderCount);
    bool NeedsUpload() const;
    void FreeSharedMemory();

    float m_color[3] = {1.0f, 1.0f, 1.0f};
    unsigned m_currentBatch = 0;
    nuk::CVector<SCanvasBatch> m_batches;

    float* m_sharedVertices = nullptr;
    float* m_sharedColors = nullptr;
    uint32_t* m_sharedIndices = nullptr;
    int m_sharedIndexCount = 0;
    int m_sharedVertexCount = 0;
    int m_sharedIndexCapacity = 0;
    int m_sharedVertexCapacity = 0;
    int m_sharedVertexMemId = -1;
    int m_sharedColorMemId = -1;
    int m_sharedIndexMemId = -1;
    bool m_uploadFailureReported = false;
};
