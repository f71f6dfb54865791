#pragma once
// CMeshManager: creates every mesh and keeps the registry of them with a usage count per
// mesh, so that models can share meshes, copy them on request, release them and have the
// unused ones deleted in one sweep. The OpenGL window owns one.

#include <unordered_map>

#include "NUK/Str.h"
#include "NUK/array_ptr.h"

class CMemUsageList;
class CMesh;
class IMaterialManager;

// One registered mesh.
struct SMeshRecord {
    CMesh* mesh = nullptr;  // owned; null for a record made with an invalid type
    nuk::CStr name;         // the model file the mesh was read from, or empty
    int index = -1;         // the mesh's position in that model's body, or -1
};

class CMeshManager {
public:
    // Mesh types.
    enum { MT_plain = 0, MT_animated = 1 };

    CMeshManager();
    // Deletes the unused meshes, then reports every record left
    // ("non-dealocated meshes:...", "non-dealocated %i mesh(es)!") and frees the records
    // (meshes still in use are not deleted).
    virtual ~CMeshManager();
    CMeshManager(const CMeshManager&) = delete;
    CMeshManager& operator=(const CMeshManager&) = delete;

    // A new registered mesh of type (0 plain, 1 animated) with usage 1. Any other type
    // reports "invalid mesh type!\n", registers a record without mesh and answers null.
    // materialManager is not used.
    virtual CMesh* CreateMesh(int type, IMaterialManager* materialManager, const nuk::CStr& name, int index);
    // The same with an empty name and index -1.
    virtual CMesh* CreateMesh(int type, void* unused);
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    // Registers mesh (may be null) with usage 1. Answers true.
    bool Register(CMesh* mesh, const nuk::CStr& name, int index);
    bool IsRegistered(const CMesh* mesh) const;
    // copy: a new registered copy (usage 1); otherwise the same mesh with one more use.
    CMesh* Share(CMesh* mesh, bool copy);
    // One use less; see the registry rules in the source. False (pointer kept) for a mesh
    // that is not registered.
    bool ReleaseMesh(CMesh*& mesh, bool deleteIfUnused);
    // Every mesh frees its vertex, index and generic-attribute buffers.
    void DropVertexArrays();
    // Deletes every mesh whose usage is 0 and frees its record, and the records without mesh.
    void DeleteUnusedMeshes();

    // Records in use (for reports and tests).
    unsigned GetRecordCount() const { return m_records.LiveCount(); }

private:
    // The slot of mesh's record, or -1.
    int FindSlot(const CMesh* mesh) const;

    nuk::CArrayPtr<SMeshRecord> m_records;
    // The slot of every registered mesh's record: releases find it without a walk.
    std::unordered_map<const CMesh*, unsigned> m_slotOfMesh;
};
