#pragma once
// CParticleManager: the registry and loader of particle systems, emitters (CParticle) and
// groups (CParticleGr). It picks the class of a particle file from its header tag or its
// first keyword, lets the object read itself, and keeps every object it made in one of two
// lists: shared objects, found again by file name and counted by use, and exclusive ones,
// which belong to one user (group members live there). It duplicates and releases them,
// reports their memory, and at its destruction reports what was never released.
//
// The OpenGL window creates it right after the model manager and gives it that manager and
// the material, texture and vertex-array managers that its particles use; every particle it
// builds takes them from here.

#include <vector>

#include "NUK/Str.h"
#include "NUK/indexed_array_ptr.h"

class CBasicParticle;
class CMaterialManager;
class CMemUsageList;
class CModelManager;
class CTextureManager;
class CVertexArrayManager;
class LoadStream;

class CParticleManager {
public:
    // owner loads the particles' part models and generator models; it stays the caller's.
    explicit CParticleManager(CModelManager* owner);
    // Reports every object still registered ("non-dealocated particles:..."). It deletes no
    // particle: the managers a particle would give its resources back to are gone by then.
    virtual ~CParticleManager();
    CParticleManager(const CParticleManager&) = delete;
    CParticleManager& operator=(const CParticleManager&) = delete;

    // Creates the particle system of the stream's tag (or first keyword), lets it read
    // itself and registers it. Null for a stream of neither kind (reported unless quiet). An
    // object whose reading failed is reported ("parse error"), registered and returned as
    // read; its load result (GetLoadResult) is the reader's. The stream stays the caller's.
    virtual CBasicParticle* Load(LoadStream& in, const char* fileName, bool exclusive, bool quiet);
    // A new registered copy of source: null for a null source or another kind of model.
    virtual CBasicParticle* Duplicate(CBasicParticle* source, bool exclusive);
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    // The shared object of fileName with one more use (a shared copy with duplicate), or
    // the file loaded anew. Null when the file cannot be opened, is no particle file, or is
    // a group that is already being loaded (a group that names itself).
    CBasicParticle* GetParticle(const char* fileName, bool exclusive, bool duplicate);
    // The first shared object of that file name (exact comparison), or null.
    CBasicParticle* FindShared(const char* fileName);
    // Adds particle to the exclusive or the shared list with usage 1.
    void Register(CBasicParticle* particle, bool exclusive);
    void RegisterExclusive(CBasicParticle* particle) { Register(particle, true); }
    // Gives one use back. An object at usage 0 is deleted and p set to null; an exclusive
    // object is deleted at once, unless it is still held by another user (reported, kept).
    // True, or false (p unchanged) for an object this manager does not hold.
    bool Release(CBasicParticle*& p);
    bool IsRegistered(const CBasicParticle* particle, bool* exclusive) const;

    // The managers the particles use; any may be null (no materials, or no drawing memory).
    void SetServices(CMaterialManager* materials, CTextureManager* textures, CVertexArrayManager* vertexArrays);
    CModelManager* GetOwner() const { return m_owner; }
    CMaterialManager* GetMaterialManager() const { return m_materials; }
    CTextureManager* GetTextureManager() const { return m_textures; }
    CVertexArrayManager* GetVertexArrayManager() const { return m_vertexArrays; }
    unsigned GetSharedCount() const { return m_shared.LiveCount(); }
    unsigned GetExclusiveCount() const { return m_exclusive.LiveCount(); }

private:
    // True (after a load error) when fileName is being loaded already or the files being
    // loaded nest too deep.
    bool RefuseNestedLoad(const char* fileName);

    CModelManager* m_owner;
    CMaterialManager* m_materials = nullptr;
    CTextureManager* m_textures = nullptr;
    CVertexArrayManager* m_vertexArrays = nullptr;
    nuk::CIndexedArrayPtr<CBasicParticle> m_shared;
    nuk::CIndexedArrayPtr<CBasicParticle> m_exclusive;
    std::vector<nuk::CStr> m_loading;  // files being read, outermost first
};
