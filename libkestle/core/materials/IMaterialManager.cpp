/*
 * Draws a scene item or a mesh between PrepareMaterial and UnPrepareMaterial, which the concrete
 * manager supplies. The vertex state, coordinate sets and attributes that PrepareMaterial fills in
 * are handed on to the draw call.
 */
#include "libkestle/core/materials/IMaterialManager.h"

#include "libkestle/core/materials/UScene.h"
#include "libkestle/core/models/Mesh.h"

IMaterialManager::~IMaterialManager() = default;

void IMaterialManager::Show4MatMan(SUSceneItem* item, int flags, int group, SUSceneBatch* batches) {
    if (item->materialId == 0) return;
    int texcoordSets[kMaterialTextureUnits];
    // -1 marks a unit without a coordinate set, since a manager may fill in only some entries.
    for (int& set : texcoordSets) set = -1;
    unsigned state = VAS_position;
    CGenericAttribList attributes;
    PrepareMaterial(item->materialId, flags, &state, texcoordSets, &attributes);
    CUScene::Show4MatMan(item, group, state, texcoordSets, batches, &attributes);
    UnPrepareMaterial(item->materialId, flags);
}

void IMaterialManager::Show4MatMan(CMesh* mesh, int flags, int materialId, nuk::CVector<int>* groupLengths, int) {
    int texcoordSets[kMaterialTextureUnits];
    for (int& set : texcoordSets) set = -1;
    unsigned state = VAS_position;
    CGenericAttribList attributes;
    if (mesh == nullptr) return;
    // Unlike an item, which is skipped for id 0, a mesh is still drawn, with VAS_position alone.
    if (materialId == 0) {
        mesh->Show4MatMan(flags, false, state, texcoordSets, &attributes, groupLengths);
        return;
    }
    PrepareMaterial(materialId, flags, &state, texcoordSets, &attributes);
    mesh->Show4MatMan(flags, true, state, texcoordSets, &attributes, groupLengths);
    UnPrepareMaterial(materialId, flags);
}
