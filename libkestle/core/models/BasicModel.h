#pragma once
// CBasicModelBase: the abstract base of everything the model manager registers. It holds
// what the registry needs (owner, file name, usage count, kind), a name and a bounding box,
// and the virtual interface through which the engine loads, saves, draws, queries and copies
// any model; most operations have a neutral default that the model classes replace.

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "libkestle/core/streams/DroppedInput.h"

class CBasicHelper;
class CMemUsageList;
class CMesh;
class CModelManager;
class CSkeleton;
class IMaterialManager;
class LoadStream;
class SaveStream;
struct CMat4;
struct CVec3;

// Model kinds.
enum {
    MK_base = 0,
    MK_particleSystem = 82,
    MK_particleGroup = 146,
    MK_dummyModel = 256,
    MK_model = 257
};

class CBasicModelBase {
public:
    // Kind 0, no name or file name, an empty box, usage -1.
    explicit CBasicModelBase(CModelManager* owner);
    // Owner, kind, box and usage copied; name and file name copied anew.
    CBasicModelBase(const CBasicModelBase& other);
    CBasicModelBase& operator=(const CBasicModelBase&) = delete;
    // Reports "ModelManager: %s is being deleted, but it's in use!" when the usage is not 0.
    virtual ~CBasicModelBase();

    // The owner's CModelManager::Duplicate with this model.
    virtual CBasicModelBase* Duplicate(bool exclusive, int cloneFlag);
    virtual void Translate(float dx, float dy, float dz);
    virtual int LoadFromStream(LoadStream& s);
    virtual void SetAnimationTime(float time);
    virtual void SetHelpersTime(float time);
    virtual void SetAuxValue(int value);
    virtual void AdvanceTime(int milliseconds);
    virtual int SetBindPose(CSkeleton* skeleton, float time);
    virtual int Show(void* a, int b, int c, int d);
    virtual int Show(void* a, int b);
    virtual int ShowAt(void* a, const float* position, int c);
    virtual int GetTriangleCount();
    virtual int GetVertexCount();
    virtual float GetSurfaceArea();
    // Writes the body to fileName (no model keyword; binary files get the stream header so
    // that they load back). -1 when the file cannot be created or written.
    virtual int SaveToFile(const char* fileName, bool binary);
    virtual int SaveToStream(SaveStream& s);
    virtual int GetAuxValue();
    virtual bool HitTest(const CVec3& origin, const CVec3& direction, CVec3& hitPoint, float nearLimit,
                         float farLimit, CVec3* hitNormal, const CVec3* facing, float facingLimit);
    virtual void SetColor(float red, float green, float blue, float alpha);
    virtual int GetMeshCount();
    virtual CMesh* GetMesh(int index);
    virtual const CMesh* GetMesh(int index) const;
    // Sets m to the identity and answers it.
    virtual CMat4& GetTransform(CMat4& m);
    virtual int GetHelperCount();
    virtual CBasicHelper* GetHelper(int index);
    virtual int FindHelperIndex(const char* name);
    virtual int AttachSkeleton(CSkeleton* skeleton);
    virtual int DetachSkeleton();
    virtual int ReleaseSkeleton();
    virtual CSkeleton* GetSkeleton();
    virtual void GetBoneNames(nuk::CVector<nuk::CStr>& names);
    virtual void FreeVertexBuffers();
    virtual void UpdateVertexArrays();
    virtual void RecomputeBoundingBox(bool meshesToo);
    virtual IMaterialManager* GetMaterialManager();
    virtual int GetMaterialId(int meshIndex);
    virtual bool SetMaterialId(int meshIndex, int materialId);
    virtual void* GetMaterial(int meshIndex);
    virtual int GetTransparency(int meshIndex);
    virtual int IsBlended(int meshIndex);
    // Adds "BasicModelBase" and answers list.
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);
    // Reads the body from fileName (no model keyword before it). -1 when it cannot be opened.
    virtual int LoadFromFile(const char* fileName);
    virtual CBasicModelBase* Clone(int cloneFlag) = 0;

    void SetFileName(const char* fileName);
    void SetName(const char* name);
    const char* GetFileName() const { return m_fileName; }
    const char* GetName() const { return m_name; }
    // The box as maximum x, y, z, minimum x, y, z.
    void GetBoundingBox(float out[6]) const;
    void ExtendBoundingBox(const float box[6]);
    void SetEmptyBoundingBox();

    int GetKind() const { return m_kind; }
    CModelManager* GetOwner() const { return m_owner; }
    int GetUsage() const { return m_usage; }
    void SetUsage(int usage) { m_usage = usage; }
    int AddUsage(int delta) { return m_usage += delta; }

    // What the last load through the model manager answered: 0, or non-zero when the body
    // was not read whole (the model classes reported why). The converter writes no model
    // whose load failed.
    int GetLoadResult() const { return m_loadResult; }
    void SetLoadResult(int result) { m_loadResult = result; }
    // Where that load left something of its file out of the model, when it did: a model can
    // load (result 0) and still not hold its whole file. The converter writes no such model.
    const SDroppedInput& GetDroppedInput() const { return m_droppedInput; }
    void SetDroppedInput(const SDroppedInput& dropped) { m_droppedInput = dropped; }
    // What that load left out on purpose (obsolete keywords, values the engine does not use,
    // unused or repeated materials): the model is whole without it.
    const SLeftOutInputs& GetLeftOutInput() const { return m_leftOutInput; }
    void SetLeftOutInput(const SLeftOutInputs& leftOut) { m_leftOutInput = leftOut; }

protected:
    CModelManager* m_owner;
    char* m_name = nullptr;      // owned
    char* m_fileName = nullptr;  // owned
    float m_box[6];              // maximum x, y, z, minimum x, y, z
    int m_usage = -1;
    int m_kind = MK_base;
    int m_loadResult = 0;
    SDroppedInput m_droppedInput;
    SLeftOutInputs m_leftOutInput;
};
