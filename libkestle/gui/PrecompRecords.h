#pragma once
// The records of a graphics root's precompiled meshes: where each component's vertices and
// triangles lie in the root's meshes, and what each mesh is drawn with.

#include <vector>

#include "NUK/Str.h"

// Vertices of a component in mesh `mesh` of its root's models.
struct SVertexRange {
    int mesh = 0;
    int first = 0;
    int count = 0;
};

// Triangles of a component in mesh `mesh`: indices first .. first + indexCount - 1 of the
// mesh's one index group, drawn in every text colour state (always) or in the states whose
// letters the source mesh's name holds.
struct SPrecompRange {
    bool always = false;
    nuk::CStr letters;
    int indexCount = 0;
    int firstIndex = 0;
    int mesh = 0;
};

// How a mesh is drawn: its clip rectangle (absolute GUI units) and its sort key.
struct SMeshDrawInfo {
    bool clipped = false;
    int clipX = 0;
    int clipY = 0;
    int clipWidth = 0;
    int clipHeight = 0;
    int sortKey = 0;
};

// The indices of a mesh that are drawn this frame.
struct SMeshIndexBuffer {
    enum { kRefillIndices = 1, kUploadVertices = 4 };
    std::vector<unsigned char> data;  // capacity: the mesh's triangle count x 3 x width
    int count = 0;                    // indices filled
    int memId = -1;                   // index memory of the vertex-array manager
    unsigned flags = 0;
    int width = 2;
    int uploadedBytes = 0;            // size of memId's memory
};
