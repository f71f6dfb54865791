#pragma once
// CModelManager: the registry and loader of every model. It reads a model file, picks the
// model class from its first keyword (MODEL or DUMMY_MODEL), lets the model read its body,
// keeps it in the shared or the exclusive list with a usage count, hands it out again for the
// same file, writes a model back with its leading keyword, and reports at its destruction
// what was never released. The OpenGL window owns one.

#include "NUK/indexed_array_ptr.h"

class CBasicModelBase;
class CMemUsageList;
class CMeshManager;
class CModel;
class IMaterialManager;
class LoadStream;
class SaveStream;

class CModelManager {
public:
    // materialManager serves CModel, dummyMaterialManager CDummyModel; both and meshManager
    // stay owned by the caller.
    CModelManager(IMaterialManager* materialManager, IMaterialManager* dummyMaterialManager, CMeshManager* meshManager);
    // Deletes the unused models, reports and deletes what is left ("non-dealocated ...").
    virtual ~CModelManager();
    CModelManager(const CModelManager&) = delete;
    CModelManager& operator=(const CModelManager&) = delete;

    // Reads any model file through the global file system and registers the model (shared
    // or exclusive). Null when the file cannot be opened or its first keyword is no model's.
    // A model whose body ended in an error is registered and returned as read; its load
    // result (CBasicModelBase::GetLoadResult) tells.
    virtual CBasicModelBase* Load(const char* fileName, bool shared, bool quiet);
    // An empty registered model of kind (257 CModel, 256 CDummyModel), or null.
    virtual CBasicModelBase* CreateModel(int kind, bool shared, bool quiet);
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    // MODEL files only; without shared an unused exclusive copy of the file is reused and a
    // used one cloned.
    CModel* LoadModel(const char* fileName, bool shared);
    CModel* LoadModelAndPlayTexAnims(const char* fileName, bool shared);
    // Writes the tag (stream header and model keyword) and the body; the body writer's result.
    int SaveModel(CBasicModelBase* model, SaveStream& s);
    // One use less; see the source for the rules. False (pointer kept) for an unregistered
    // model.
    bool ReleaseModel(CBasicModelBase*& model, bool deleteIfUnused);
    CBasicModelBase* Duplicate(CBasicModelBase* model, bool exclusive, int cloneFlag);
    bool IsRegistered(const CBasicModelBase* model, bool* isExclusive) const;
    // The shared model of fileName (case-insensitive) with one more use, or null.
    CBasicModelBase* FindShared(const char* fileName);
    void Register(CBasicModelBase* model, bool shared);
    void DeleteUnusedModels();
    void PrintModels();

    unsigned GetSharedCount() const { return m_shared.LiveCount(); }
    unsigned GetExclusiveCount() const { return m_exclusive.LiveCount(); }

private:
    // A new model of the class of tag keyword key (1 MODEL, 2 DUMMY_MODEL), or null.
    CBasicModelBase* NewModelOfTag(int key);
    // Opens fileName as a load stream and reads its tag keyword; null after the open reports.
    LoadStream* OpenModelFile(const char* fileName, int& key);
    // Reads model's body from s (its tag already read) and registers the model, also when the
    // body was refused: its load result tells.
    void ReadAndRegister(CBasicModelBase* model, LoadStream& s, const char* fileName, bool shared);
    // Adds model to list, growing a full list by grow slots.
    static void AddTo(nuk::CIndexedArrayPtr<CBasicModelBase>& list, CBasicModelBase* model, unsigned grow);
    // Deletes model, releasing its skeleton first.
    static void DeleteModel(CBasicModelBase* model);

    IMaterialManager* m_materialManager;
    IMaterialManager* m_dummyMaterialManager;
    CMeshManager* m_meshManager;
    nuk::CIndexedArrayPtr<CBasicModelBase> m_shared;
    nuk::CIndexedArrayPtr<CBasicModelBase> m_exclusive;
};
