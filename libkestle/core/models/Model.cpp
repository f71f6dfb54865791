/*
 * Reads, writes, copies and queries a model made of meshes, one material per mesh and a list of
 * helpers the model owns. Reading is a loop over keywords: the material list gives ids, the
 * material table maps mesh numbers to positions in that list, and each mesh looks up its material
 * as it arrives, so list and table have to precede the meshes. Writing keeps that order. Nested
 * readers and writers may install keywords of their own, so the model's table is installed again
 * after them.
 */
#include "libkestle/core/models/Model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/materials/MaterialDesc.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/BoneHelper.h"
#include "libkestle/core/models/Helper.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// The MODEL body's keywords; HELPER and END_OF_MODEL have other ids than in DUMMY_MODEL.
enum {
    IDX_EXPORT_VERSION = 1,
    IDX_TIMESTAMP,
    IDX_SOURCE_FILE,
    IDX_MATERIAL_LIST,
    IDX_MATERIAL_TABLE,
    IDX_USES,
    IDX_END_OF_MATERIAL_TABLE,
    IDX_MESH,
    IDX_ANIMATED_MESH,
    IDX_HELPER,
    IDX_BASIC_HELPER,
    IDX_END_OF_MODEL
};
// Word, id and enum constant go together by position: "USES" is entry 5 with id 6, which is
// IDX_USES. A new keyword needs a change in the enum, both arrays and the count.
const char* const kModelWords[] = {"EXPORT_VERSION", "TIMESTAMP", "SOURCE_FILE", "MATERIAL_LIST",
                                   "MATERIAL_TABLE", "USES", "END_OF_MATERIAL_TABLE", "MESH",
                                   "ANIMATED_MESH", "HELPER", "BASIC_HELPER", "END_OF_MODEL"};
const int kModelIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr int kModelKeywordCount = 12;

constexpr int kModelFormatVersion = 5;
// The full material manager's empty material.
constexpr int kEmptyMaterial = 0;

void InstallModelTable(LoadStream& s) { s.SetKeywordIds(kModelWords, kModelIds, nullptr, kModelKeywordCount); }
void InstallModelTable(SaveStream& s) { s.SetKeywordIds(kModelWords, kModelIds, nullptr, kModelKeywordCount); }

}  // namespace

CModel::CModel(CModelManager* owner, IMaterialManager* materialManager, CMeshManager* meshManager)
    : CDummyModel(owner, materialManager, meshManager) {
    m_kind = MK_model;
}

// Both models attach the same skeleton, but the helpers are cloned because each model deletes its
// own. Null entries are copied as null so that helper indices mean the same in both.
CModel::CModel(const CModel& other, int cloneFlag) : CDummyModel(other, cloneFlag) {
    if (other.m_skeleton != nullptr) AttachSkeleton(other.m_skeleton);
    for (CBasicHelper* helper : other.m_helpers)
        m_helpers.Insert(m_helpers.end(), 1, helper != nullptr ? helper->Clone() : nullptr);
}

CModel::~CModel() { DeleteHelpers(); }

// The list is emptied after the deletes because LoadFromStream calls this on a model that lives on
// and is filled again.
void CModel::DeleteHelpers() {
    for (CBasicHelper* helper : m_helpers) delete helper;
    m_helpers.Clear();
}

// The model takes ownership of helper and deletes it with the others.
void CModel::AddHelper(CBasicHelper* helper) { m_helpers.Insert(m_helpers.end(), 1, helper); }

// ---- Queries ---------------------------------------------------------------------------------

void CModel::SetHelpersTime(float time) {
    for (CBasicHelper* helper : m_helpers)
        if (helper != nullptr) helper->SetTime(time);
}

// The first argument carries an integer in a pointer's place and is turned back into one for
// DrawMeshes. A nonzero b leaves out the blended meshes, which the overload with two arguments
// draws alone, so the two calls can serve as separate passes. Unless the build profile lets models
// draw this way, nothing is drawn and the answer is 0.
int CModel::Show(void* a, int b, int, int) {
    if (!GetBuildProfile().modelsDrawThroughShow) {
        NUK_ASSERT_RLS("tohle se jeste pouziva?\n");
        return 0;
    }
    if (m_usage == 0) NUK_ASSERT_RLS("Aaaa! Do not call show for unused models!\n");
    DrawMeshes(int(reinterpret_cast<intptr_t>(a)), b != 0 ? SM_skipBlended : SM_all);
    return 0;
}

int CModel::Show(void* a, int) {
    if (!GetBuildProfile().modelsDrawThroughShow) {
        NUK_ASSERT_RLS("tohle se jeste pouziva?\n");
        return 0;
    }
    if (m_usage == 0) NUK_ASSERT_RLS("Aaaa! Do not call show for unused models!\n");
    DrawMeshes(int(reinterpret_cast<intptr_t>(a)), SM_onlyBlended);
    return 0;
}

int CModel::GetHelperCount() { return int(m_helpers.Size()); }

CBasicHelper* CModel::GetHelper(int index) {
    if (index < 0 || index >= int(m_helpers.Size())) return nullptr;
    return m_helpers[unsigned(index)];
}

// The first match wins when several helpers share a name. Null entries are skipped, and a null
// name gives -1.
int CModel::FindHelperIndex(const char* name) {
    for (unsigned i = 0; i < m_helpers.Size(); ++i)
        if (m_helpers[i] != nullptr && name != nullptr && m_helpers[i]->GetName().IsEqual(name)) return int(i);
    return -1;
}

CBasicHelper* CModel::FindHelper(const char* name) {
    const int index = FindHelperIndex(name);
    return index >= 0 ? m_helpers[unsigned(index)] : nullptr;
}

bool CModel::HasAnimatedMesh() {
    for (CMesh* mesh : m_meshes)
        if (mesh != nullptr && mesh->GetMeshType() == CMeshManager::MT_animated) return true;
    return false;
}

// Swaps each material for a variant in the given colour, changing the ids in place. Materials that
// already have exactly this colour, or that have no description to copy, keep their id.
void CModel::SetColor(float red, float green, float blue, float alpha) {
    // Only the full material manager makes coloured variants of its materials.
    auto* materials = dynamic_cast<CMaterialManager*>(m_materialManager);
    if (materials == nullptr) return;
    for (int& id : m_materialIds) {
        const float* colour = materials->GetColorPtr(id);
        if (colour != nullptr && colour[0] == red && colour[1] == green && colour[2] == blue && colour[3] == alpha)
            continue;
        SMaterialDesc desc(materials->GetTextureManager());
        if (!materials->GetMaterialDesc(desc, id)) continue;
        desc.color.Set(red, green, blue, alpha);
        const int coloured = materials->AddMaterial(desc);
        // The new material gains its reference before the old one is released, so the material
        // stays in use even if AddMaterial answers the id already held.
        materials->AddRefMaterial(coloured);
        materials->ReleaseMaterial(id, false);
        id = coloured;
    }
}

// The 2-D test asserts a mesh of one triangle-list group with 16-bit indices, so only meshes of
// that form suit this query.
bool CModel::IsPointInMesh(int x, int y, int meshIndex) {
    CMesh* mesh = GetMesh(meshIndex);
    return mesh != nullptr && mesh->IsPointInside2D(x, y);
}

void CModel::PlayTexAnims() {
    if (m_materialManager == nullptr) return;
    for (int id : m_materialIds) m_materialManager->PlayTexAnims(id);
}

void CModel::StopTexAnims() {
    if (m_materialManager == nullptr) return;
    for (int id : m_materialIds) m_materialManager->StopTexAnims(id);
}

void CModel::SetTexAnimsTime(float value) {
    if (m_materialManager == nullptr) return;
    for (int id : m_materialIds) m_materialManager->SetTexAnimTime(id, 0, value);
}

void CModel::SetTexAnimsLength(float value) {
    if (m_materialManager == nullptr) return;
    for (int id : m_materialIds) m_materialManager->SetTexAnimLength(id, 0, value);
}

void CModel::SetTexAnimsLoop(bool value) {
    if (m_materialManager == nullptr) return;
    for (int id : m_materialIds) m_materialManager->SetTexAnimLoop(id, 0, value);
}

// ---- Reading ---------------------------------------------------------------------------------

int CModel::LoadFromStream(LoadStream& s) {
    InstallModelTable(s);
    ReleaseContents();
    DeleteHelpers();
    CReadingBlock block(s, "MODEL");
    const char* name = s.GetString();
    SetName(name != nullptr ? name : "");
    block.Name(name);

    int version = kModelFormatVersion;
    m_timestamps = CGivenKeyword();
    CMaterialTableRows rows;  // each index once and not negative
    nuk::CVector<int> listIds;
    std::vector<SListMaterial> listMaterials;  // of every list read
    bool listRead = false;
    int meshCounter = 0;
    char what[256];

    for (;;) {
        const int key = s.GetKey();
        // Keywords shared with the base class are tried first, and the switch handles what is
        // left.
        if (ReadCommonKeyword(s, key, version)) continue;
        switch (key) {
            case IDX_MATERIAL_LIST:
                if (!ReadMaterialList(s, listIds, listMaterials)) {
                    NUK_ASSERT_RLS("Unable to load material list");
                    return RefuseBody(nullptr, "Unable to load material list");
                }
                listRead = true;
                // The list has its own reader, which may leave other keywords installed; the next
                // GetKey has to see the model's ids again.
                InstallModelTable(s);
                break;
            case IDX_MATERIAL_TABLE: {
                // The words inside the table, MESH, USES and END_OF_MATERIAL_TABLE, belong to the
                // model's own keywords, so nothing is installed again afterwards.
                if (!ReadMaterialTable(s, rows)) return -1;
                // The table is made dense on the mesh indices: that needs each index once and
                // none below 0.
                bool below0 = false;
                if (const STableRow* refused = rows.EndTableByMesh(meshCounter, below0)) {
                    std::snprintf(what, sizeof what, "MATERIAL_TABLE names mesh %i %s", refused->mesh,
                                  below0 ? "below 0" : "twice");
                    // Named at the row that names it below 0 or again.
                    s.NoteDroppedInput(di_lost, "MESH", refused->place);
                    return RefuseBody(nullptr, what);
                }
                break;
            }
            case IDX_MESH:
            case IDX_ANIMATED_MESH: {
                const int type = key == IDX_ANIMATED_MESH ? CMeshManager::MT_animated : CMeshManager::MT_plain;
                CMesh* mesh = m_meshManager != nullptr
                    ? m_meshManager->CreateMesh(type, m_materialManager, nuk::CStr(m_fileName), int(m_meshes.Size()))
                    : nullptr;
                // Until AddMesh below, the mesh is not in m_meshes, so the refusals pass it along
                // for RefuseBody to deal with.
                if (mesh == nullptr || mesh->LoadFromStream(s) != 0) {
                    NUK_ASSERT_RLS("Failed to load mesh \"%s\"", m_fileName != nullptr ? m_fileName : "");
                    std::snprintf(what, sizeof what, "Failed to load mesh %i", meshCounter);
                    return RefuseBody(mesh, what);
                }
                // A missing list is reported but does not stop the read by itself: meshes without
                // a row still load with the empty material.
                if (!listRead) NUK_ASSERT_RLS("matIds");
                // The row at position k of the dense table is the row of mesh index k, or
                // (k, -1) where the table skips k.
                const STableRow* meshRow = rows.RowOfMesh(meshCounter);
                // The row gives a position in the list, not a material id. With listIds {17, 23},
                // a row giving mesh 2 the position 1 leads to material 23, and position 2 is
                // refused. A mesh without a row, or with -1, gets the empty material.
                const int list = meshRow != nullptr ? meshRow->list : -1;
                int materialId = kEmptyMaterial;
                if (list != -1) {
                    if (list < 0 || list >= int(listIds.Size()))
                        return RefuseListPosition(s, *meshRow, mesh, meshCounter, listIds.Size());
                    materialId = listIds[unsigned(list)];
                }
                AddMesh(mesh, materialId);
                // Raised only after the mesh is stored, so error messages and row lookups use the
                // number of the mesh being read.
                ++meshCounter;
                InstallModelTable(s);
                break;
            }
            case IDX_BASIC_HELPER: {
                CBasicHelper* helper = new CBasicHelper;
                if (helper == nullptr || helper->LoadFromStream(s) != 0) {
                    // The helper joins the model only after a complete read, so until then a
                    // failure has to delete it here.
                    delete helper;
                    NUK_ASSERT_RLS("Failed to load helper");
                    return RefuseBody(nullptr, "Failed to load helper");
                }
                AddHelper(helper);
                InstallModelTable(s);
                break;
            }
            case IDX_HELPER: {
                // The helper reports why; the model names the file.
                CHelper* helper = new CHelper;
                if (helper == nullptr || helper->LoadFromStream(s) != 0) {
                    delete helper;
                    return RefuseBody(nullptr, "Failed to load helper");
                }
                AddHelper(helper);
                InstallModelTable(s);
                break;
            }
            case IDX_END_OF_MODEL:
                // Only at the end is the number of meshes final, so only now can rows be found
                // that name a mesh the model does not have.
                NoteRowsOfNoMesh(s, rows, meshCounter, false);
                return EndBody(s, version, listMaterials);
            default: return EndBodyAtUnknownKeyword(s);
        }
    }
}

// ---- Writing ---------------------------------------------------------------------------------

int CModel::SaveToStream(SaveStream& s) {
    InstallModelTable(s);
    nuk::CVector<int> positions;
    SaveHead(s, positions);
    InstallModelTable(s);
    s.WriteKeyLine(IDX_MATERIAL_TABLE);
    for (unsigned i = 0; i < m_meshes.Size(); ++i) {
        // SaveHead fills positions with the place of each mesh's material in the list. Positions
        // {0, -1, 1} write a row for mesh 0 using 0 and one for mesh 2 using 1, and mesh 1 gets
        // none.
        const int position = i < positions.Size() ? positions[i] : -1;
        if (position == -1) continue;  // the empty material: the reader gives it back
        s.WriteKeyInt(IDX_MESH, int(i));
        s.WriteKeyIntLine(IDX_USES, position);
    }
    s.WriteKeyLine(IDX_END_OF_MATERIAL_TABLE);
    for (CBasicHelper* helper : m_helpers) {
        if (helper == nullptr) continue;
        // The keyword decides which class the reader creates, CHelper for HELPER and CBasicHelper
        // for BASIC_HELPER, so it has to match the helper's type.
        s.WriteKey(helper->GetType() == CBasicHelper::HT_bones ? IDX_HELPER : IDX_BASIC_HELPER);
        helper->SaveToStream(s);
        InstallModelTable(s);
    }
    for (CMesh* mesh : m_meshes) {
        s.WriteKey(mesh != nullptr && mesh->GetMeshType() == CMeshManager::MT_animated ? IDX_ANIMATED_MESH : IDX_MESH);
        if (mesh != nullptr) mesh->SaveToStream(s);
        InstallModelTable(s);
    }
    s.WriteKeyLine(IDX_END_OF_MODEL);
    return 0;
}

// ---- Misc ------------------------------------------------------------------------------------

CMemUsageList& CModel::GetMemUsage(CMemUsageList& list) {
    CMemUsageList base;
    list.Merge(CDummyModel::GetMemUsage(base));
    // The base class has already reported its own size, so only the part CModel adds is counted
    // here, plus the helper array at its full capacity. The helpers report themselves below.
    list.AddEntry(int(sizeof(CModel) - sizeof(CDummyModel) + 4 * m_helpers.Capacity()), "Model", false);
    for (CBasicHelper* helper : m_helpers) {
        if (helper == nullptr) continue;
        CMemUsageList own;
        list.Merge(helper->GetMemUsage(own));
    }
    return list;
}

CBasicModelBase* CModel::Clone(int cloneFlag) { return new CModel(*this, cloneFlag); }
