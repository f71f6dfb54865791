#pragma once
// Drawing one geometry group of a mesh through the vertex-array manager, between
// PrepareMaterial and UnPrepareMaterial of a material manager (IMaterialManager::Show4MatMan
// for scene items).

#include "NUK/Vector.h"
#include "libkestle/core/materials/IMaterialManager.h"

class CMesh;

// A run of indices of a geometry group: the first index and the number of indices.
struct SIndexRange {
    int first = 0;
    int count = 0;
};

// What a scene draws of one mesh: per geometry group the index ranges to draw, and the
// material they are drawn with.
struct SUSceneItem {
    CMesh* mesh = nullptr;
    nuk::CVector<nuk::CVector<SIndexRange>> groupRanges;  // one vector per geometry group
    int materialId = 0;
};

// A batch of a sorted draw list: drawn together with the batches after it that carry the
// same key and the same item material.
struct SUSceneBatch {
    int key = 0;
    const SUSceneItem* item = nullptr;
    unsigned firstIndex = 0;  // the top bit is a flag of the list, not part of the index
    int indexCount = 0;
    SUSceneBatch* next = nullptr;
};

// The vertex arrays of a mesh set up for one draw from client memory, and taken down again
// when the object goes: positions always, normals, colours and texture-coordinate sets as the
// state mask and the sets ask and the mesh has them, and the generic attributes a program
// reads.
class CMeshArrays {
public:
    CMeshArrays(const CMesh& mesh, unsigned state, const int texcoordSets[kMaterialTextureUnits],
                const CGenericAttribList* attributes);
    ~CMeshArrays();
    CMeshArrays(const CMeshArrays&) = delete;
    CMeshArrays& operator=(const CMeshArrays&) = delete;

    // Draws count indices of group from index first on. Ranges outside the group draw
    // nothing and answer false.
    bool DrawRange(int group, int first, int count) const;

private:
    void EnableGenericAttribs(const CGenericAttribList& attributes);

    const CMesh& m_mesh;
    bool m_normals = false;
    bool m_colors = false;
    unsigned m_texcoordUnits = 0;         // bit per texture unit with a coordinate array
    std::vector<int> m_genericLocations;  // generic arrays enabled
};

class CUScene {
public:
    // Draws group of item's mesh with the array state, texture-coordinate sets and generic
    // attributes that PrepareMaterial produced: the batches from batches on when given, else
    // every index range of the group. Uploads the mesh's arrays first when they are missing,
    // and computes its tangents when the program reads them and the mesh has none.
    static void Show4MatMan(SUSceneItem* item, int group, unsigned state,
                            const int texcoordSets[kMaterialTextureUnits], SUSceneBatch* batches,
                            CGenericAttribList* attributes);
};
