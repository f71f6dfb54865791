#pragma once
// CDummyModel: a model that holds meshes and their materials but never draws: the model of
// DUMMY_MODEL files, and the base of the renderable CModel. Materials come from the material
// manager it was given (the data-only one for DUMMY_MODEL files), meshes from the mesh
// manager; mesh i is drawn with material id i.

#include <vector>

#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/MaterialTableRows.h"
#include "libkestle/core/streams/KeywordPlaces.h"

class CMeshManager;

class CDummyModel : public CBasicModelBase {
public:
    CDummyModel(CModelManager* owner, IMaterialManager* materialManager, CMeshManager* meshManager);
    // The base copy; every mesh shared through the mesh manager (a copy of it when cloneFlag
    // is set) and every material id referenced once more. The timestamp is not copied.
    CDummyModel(const CDummyModel& other, int cloneFlag);
    // Releases every mesh (deleting unused ones) and every material id.
    ~CDummyModel() override;

    // Reads a DUMMY_MODEL body: 0 when read (an unknown keyword or the end of the stream ends
    // the body with a report and still counts as read), -1 when a part was refused.
    int LoadFromStream(LoadStream& s) override;
    int Show(void* a, int b, int c, int d) override;
    int Show(void* a, int b) override;
    int GetTriangleCount() override;
    int GetVertexCount() override;
    // Sum of the meshes' surface areas.
    float GetSurfaceArea() override;
    int SaveToStream(SaveStream& s) override;
    // The nearest hit of the meshes (smallest absolute distance, the first on a tie) when the
    // line meets the model's box.
    bool HitTest(const CVec3& origin, const CVec3& direction, CVec3& hitPoint, float nearLimit, float farLimit,
                 CVec3* hitNormal, const CVec3* facing, float facingLimit) override;
    int GetMeshCount() override;
    CMesh* GetMesh(int index) override;
    const CMesh* GetMesh(int index) const override;
    void FreeVertexBuffers() override;
    void UpdateVertexArrays() override;
    void RecomputeBoundingBox(bool meshesToo) override;
    IMaterialManager* GetMaterialManager() override { return m_materialManager; }
    int GetMaterialId(int meshIndex) override;
    bool SetMaterialId(int meshIndex, int materialId) override;
    void* GetMaterial(int meshIndex) override;
    int GetTransparency(int meshIndex) override;
    int IsBlended(int meshIndex) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CBasicModelBase* Clone(int cloneFlag) override;
    virtual int GetMaterialIdCount();

    // Appends mesh (its box extends the model's) with materialId, referencing the id.
    void AddMesh(CMesh* mesh, int materialId);
    // Releases mesh index and its material id and removes both, keeping the others' order.
    void RemoveMesh(int index);
    const char* GetMeshName(int index);
    void GetMeshExtent(int index, int& width, int& height);

    // Which meshes DrawMeshes draws, by whether their material is blended (transparency 2).
    enum EShownMeshes { SM_all, SM_skipBlended, SM_onlyBlended };
    // The older build's drawing through Show: every mesh (of the kind asked) draws itself
    // through its Show with the material manager, flags and its material id.
    void DrawMeshes(int flags, EShownMeshes which);

    CMeshManager* GetMeshManager() const { return m_meshManager; }
    const nuk::CStr& GetTimestamp() const { return m_timestamp; }

protected:
    using STableRow = CMaterialTableRows::SRow;
    // A material a MATERIAL_LIST of the body gave: its id, its position in that list and
    // where it stood.
    struct SListMaterial {
        int id = 0;
        unsigned position = 0;
        SLoadedMaterialPlace place;
    };

    // Releases every mesh and material id and empties both vectors.
    void ReleaseContents();
    // Reads the rows of a MATERIAL_TABLE up to its end keyword, adding each to rows as read
    // (the caller ends the table). False after "unexpected key near ..." for a misplaced
    // keyword.
    bool ReadMaterialTable(LoadStream& s, CMaterialTableRows& rows);
    // At the end of the body, with meshCount meshes read: notes the rows that name no mesh as
    // left out. Rows go with the meshes by position when byPosition (the data-only model, whose
    // writer numbers its rows 0, 1, ...: another number given is noted too), else by mesh index.
    static void NoteRowsOfNoMesh(LoadStream& s, const CMaterialTableRows& rows, int meshCount, bool byPosition);
    // A load error about this model naming its file; the mesh (may be null) is released.
    int RefuseBody(CMesh* mesh, const char* what);
    // RefuseBody for mesh meshIndex, whose MATERIAL_TABLE row names position list of a
    // material list of listSize entries.
    int RefuseListPosition(LoadStream& s, const STableRow& row, CMesh* mesh, int meshIndex, unsigned listSize);
    // Writes name, version, timestamp, source and the material list; positions receives the
    // list position of each mesh's material.
    void SaveHead(SaveStream& s, nuk::CVector<int>& positions);
    // Reads the keywords the two bodies share (EXPORT_VERSION, TIMESTAMP, SOURCE_FILE); true
    // when key was one of them.
    bool ReadCommonKeyword(LoadStream& s, int key, int& version);
    // END_OF_MODEL: the body is read; a material of listMaterials (every list read) that no
    // mesh uses is noted on s as input left out, since the writer writes only the materials
    // of meshes; materials no mesh took are deleted. 0.
    int EndBody(LoadStream& s, int version, const std::vector<SListMaterial>& listMaterials);
    // A keyword no case of the body took: at the end of the input the body is refused (-1);
    // otherwise it ends, read, after "unknown keyword in model ..." (0).
    int EndBodyAtUnknownKeyword(LoadStream& s);
    // The ids of the material list read into listIds, its materials appended to read, or
    // false when its read failed.
    bool ReadMaterialList(LoadStream& s, nuk::CVector<int>& listIds, std::vector<SListMaterial>& read);
    // Index checks of the material-id accessors ("index>=0 && index<matIds.Size()").
    bool IsMaterialIndex(int index) const;

    IMaterialManager* m_materialManager;
    CMeshManager* m_meshManager;
    nuk::CVector<CMesh*> m_meshes;
    nuk::CVector<int> m_materialIds;
    nuk::CStr m_timestamp;
    CGivenKeyword m_timestamps;  // the TIMESTAMP keywords of the body being read
};
