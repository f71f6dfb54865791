/*
 * Keeps a model as two parallel vectors, meshes and material ids, and reads and writes it as
 * keyword text. Loading collects material lists and table rows first, then gives each mesh the
 * next row in sorted order, looks up its material in the last list read and appends the pair with
 * a reference on the id. The closing keyword settles what was dropped or replaced and deletes
 * materials nobody took. Queries such as counts, area, bounds and line hits walk the mesh vector
 * and skip null entries. Mesh and material lifetimes stay with the two managers, so every entry
 * added here must be matched by a release.
 */
#include "libkestle/core/models/DummyModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/math/BBox.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// The DUMMY_MODEL body's keywords; ids 1 to 8 are shared with the MODEL body.
enum {
    // The ids run from 1 in step with kDummyWords and kDummyIds: a new keyword must be added at
    // the same position in all three, and counted in kDummyKeywordCount.
    IDX_EXPORT_VERSION = 1,
    IDX_TIMESTAMP,
    IDX_SOURCE_FILE,
    IDX_MATERIAL_LIST,
    IDX_MATERIAL_TABLE,
    IDX_USES,
    IDX_END_OF_MATERIAL_TABLE,
    IDX_MESH,
    IDX_HELPER,
    IDX_END_OF_MODEL
};
const char* const kDummyWords[] = {"EXPORT_VERSION", "TIMESTAMP", "SOURCE_FILE", "MATERIAL_LIST", "MATERIAL_TABLE",
                                   "USES", "END_OF_MATERIAL_TABLE", "MESH", "HELPER", "END_OF_MODEL"};
const int kDummyIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int kDummyKeywordCount = 10;

// Written to every saved model and expected of every loaded one. A different number is noted and
// reported, but the body is still read.
constexpr int kModelFormatVersion = 5;
// What the writer gives as the model's source file.
constexpr char kSavedSourceFile[] = "#kstsave#";

// The reader and the writer share one keyword table. It has to be installed again after a material
// list or a mesh has used the stream, because ids 1 to 10 have these meanings only while this
// table is in place.
void InstallDummyTable(LoadStream& s) { s.SetKeywordIds(kDummyWords, kDummyIds, nullptr, kDummyKeywordCount); }
void InstallDummyTable(SaveStream& s) { s.SetKeywordIds(kDummyWords, kDummyIds, nullptr, kDummyKeywordCount); }

}  // namespace

// Either manager may be null, as the methods test for it; neither is deleted here, so both must
// outlive the model, whose destructor still calls them.
CDummyModel::CDummyModel(CModelManager* owner, IMaterialManager* materialManager, CMeshManager* meshManager)
    : CBasicModelBase(owner), m_materialManager(materialManager), m_meshManager(meshManager) {
    m_kind = MK_dummyModel;
}

CDummyModel::CDummyModel(const CDummyModel& other, int cloneFlag)
    : CBasicModelBase(other), m_materialManager(other.m_materialManager), m_meshManager(other.m_meshManager) {
    for (CMesh* mesh : other.m_meshes) {
        // A null entry is still appended when there is no mesh manager, so that mesh i and
        // material id i keep the same index in the copy.
        CMesh* shared = m_meshManager != nullptr ? m_meshManager->Share(mesh, cloneFlag != 0) : nullptr;
        m_meshes.Insert(m_meshes.end(), 1, shared);
    }
    for (int id : other.m_materialIds) {
        m_materialIds.Insert(m_materialIds.end(), 1, id);
        // One reference per entry, not per distinct id: ids 7, 7, 9 take two references on 7, and
        // ReleaseContents gives back the same two.
        if (m_materialManager != nullptr) m_materialManager->AddRefMaterial(id);
    }
}

CDummyModel::~CDummyModel() { ReleaseContents(); }

void CDummyModel::ReleaseContents() {
    for (CMesh*& mesh : m_meshes)
        if (m_meshManager != nullptr) m_meshManager->ReleaseMesh(mesh, true);
    // Undoes the one reference each entry took when it was added; an id used by three meshes is
    // released three times.
    for (int id : m_materialIds)
        if (m_materialManager != nullptr) m_materialManager->ReleaseMaterial(id, false);
    // Emptying both vectors makes a second call harmless: LoadFromStream releases before it reads,
    // and the destructor releases again.
    m_meshes.Clear();
    m_materialIds.Clear();
}

// ---- Meshes ----------------------------------------------------------------------------------

void CDummyModel::AddMesh(CMesh* mesh, int materialId) {
    // A null mesh leaves the box alone but still takes a slot below, so the indices of meshes and
    // materials stay paired. The loops over m_meshes therefore test for null.
    if (mesh != nullptr) {
        float box[6];
        mesh->GetBoundingBox(box);
        ExtendBoundingBox(box);
    }
    m_meshes.Insert(m_meshes.end(), 1, mesh);
    m_materialIds.Insert(m_materialIds.end(), 1, materialId);
    // This reference keeps a material of a freshly read list from counting as unused when EndBody
    // has the manager delete the unused ones.
    if (m_materialManager != nullptr) m_materialManager->AddRefMaterial(materialId);
}

void CDummyModel::RemoveMesh(int index) {
    if (index < 0 || index >= int(m_meshes.Size())) {
        NUK_ASSERT_RLS("index>=0 && index<nmesh");
        return;
    }
    CMesh* mesh = m_meshes[unsigned(index)];
    if (m_meshManager != nullptr) m_meshManager->ReleaseMesh(mesh, true);
    // Both releases come before the erasures, while index still names the entry being removed.
    // Later entries then move down by one in both vectors: after removing 1 of 0 to 3, old mesh 2
    // and its material are both at 1. Indices held by a caller must be adjusted.
    if (index < int(m_materialIds.Size())) {
        if (m_materialManager != nullptr) m_materialManager->ReleaseMaterial(m_materialIds[unsigned(index)], false);
        m_materialIds.Erase(m_materialIds.begin() + index);
    }
    m_meshes.Erase(m_meshes.begin() + index);
}

int CDummyModel::GetMeshCount() { return int(m_meshes.Size()); }

// Null has two meanings for the caller: an index out of range, which is also reported, or a slot
// that holds no mesh.
CMesh* CDummyModel::GetMesh(int index) {
    if (index < 0 || index >= int(m_meshes.Size())) {
        NUK_ASSERT_RLS("index>=0 && index<nmesh");
        return nullptr;
    }
    return m_meshes[unsigned(index)];
}

const CMesh* CDummyModel::GetMesh(int index) const {
    if (index < 0 || index >= int(m_meshes.Size())) {
        NUK_ASSERT_RLS("index>=0 && index<nmesh");
        return nullptr;
    }
    return m_meshes[unsigned(index)];
}

// An out-of-range index and an empty slot both give an empty text, so the result can be printed
// without a null test.
const char* CDummyModel::GetMeshName(int index) {
    CMesh* mesh = GetMesh(index);
    return mesh != nullptr ? mesh->GetName().GetText() : "";
}

void CDummyModel::GetMeshExtent(int index, int& width, int& height) {
    // Both are zeroed first, so they are defined even when there is no mesh to ask.
    width = height = 0;
    if (CMesh* mesh = GetMesh(index)) mesh->GetExtent(width, height);
}

int CDummyModel::Show(void* a, int, int, int) {
    // Drawing through Show depends on the build profile; where it is off, the call is reported and
    // nothing is drawn.
    if (!GetBuildProfile().modelsDrawThroughShow) {
        NUK_ASSERT_RLS("tohle se jeste pouziva?\n");
        return 0;
    }
    if (m_usage == 0) NUK_ASSERT_RLS("Aaaa! Do not call show for unused models!\n");
    // The pointer argument carries the drawing flags as an integer, not an address; it goes
    // through intptr_t because a pointer may be wider than int.
    DrawMeshes(int(reinterpret_cast<intptr_t>(a)), SM_all);
    return 0;
}

void CDummyModel::DrawMeshes(int flags, EShownMeshes which) {
    for (unsigned i = 0; i < m_meshes.Size(); ++i) {
        CMesh* mesh = m_meshes[i];
        if (mesh == nullptr) continue;
        // Falls back to id 0 if the id vector is shorter than the mesh vector, instead of reading
        // past its end.
        const int materialId = i < m_materialIds.Size() ? m_materialIds[i] : 0;
        if (which != SM_all && m_materialManager != nullptr) {
            const bool blended = m_materialManager->GetTransparency(materialId) == 2;
            // Skips a mesh whose kind is not the one asked for. With SM_skipBlended the right side
            // is false, so a blended mesh (true) is skipped and an opaque one is drawn; with
            // SM_onlyBlended it is the reverse. Without a material manager the kind cannot be
            // told, and every mesh is drawn.
            if (blended != (which == SM_onlyBlended)) continue;
        }
        mesh->Show(m_materialManager, flags, materialId, nullptr, 0);
    }
}

// This overload draws nothing; it only reports a call on a model whose usage count is zero.
int CDummyModel::Show(void*, int) {
    if (m_usage == 0) NUK_ASSERT_RLS("Aaaa! Do not call show for unused models!\n");
    return 0;
}

// The total is computed on each call by asking every mesh, so it follows changes to the meshes; an
// empty model gives 0.
int CDummyModel::GetTriangleCount() {
    int count = 0;
    for (CMesh* mesh : m_meshes)
        if (mesh != nullptr) count += mesh->GetTriangleCount();
    return count;
}

int CDummyModel::GetVertexCount() {
    int count = 0;
    for (CMesh* mesh : m_meshes)
        if (mesh != nullptr) count += mesh->GetVertexCount();
    return count;
}

float CDummyModel::GetSurfaceArea() {
    float area = 0.f;
    for (CMesh* mesh : m_meshes)
        if (mesh != nullptr) area += mesh->GetSurfaceArea();
    return area;
}

bool CDummyModel::HitTest(const CVec3& origin, const CVec3& direction, CVec3& hitPoint, float nearLimit,
                          float farLimit, CVec3* hitNormal, const CVec3* facing, float facingLimit) {
    CBBox box;
    // m_box holds the maximum corner in its first three floats and the minimum corner in its last
    // three. A line that misses this box skips all the mesh tests, so the box must enclose every
    // mesh: AddMesh extends it and RecomputeBoundingBox rebuilds it.
    box.max.Set(m_box[0], m_box[1], m_box[2]);
    box.min.Set(m_box[3], m_box[4], m_box[5]);
    if (!box.IntersectsLine(origin, direction)) return false;
    bool hit = false;
    float nearest = 0.f;
    for (CMesh* mesh : m_meshes) {
        if (mesh == nullptr) continue;
        CVec3 point, normal;
        float distance = 0.f;
        if (!mesh->RayIntersect(origin, direction, point, distance, nearLimit, farLimit,
                                hitNormal != nullptr ? &normal : nullptr, facing, facingLimit))
            continue;
        // Distances are compared without their sign, so a hit may lie on either side of the
        // origin: after a hit at 5, one at -3 replaces it, and a later one at 3 does not. The hit
        // flag is needed because nearest starts at 0, which no distance could beat.
        if (hit && std::fabs(distance) >= std::fabs(nearest)) continue;
        hit = true;
        nearest = distance;
        // The outputs are written only for an accepted hit; when the result is false the caller's
        // hitPoint and hitNormal are unchanged.
        hitPoint = point;
        if (hitNormal != nullptr) *hitNormal = normal;
    }
    return hit;
}

void CDummyModel::UpdateVertexArrays() {
    for (CMesh* mesh : m_meshes)
        if (mesh != nullptr) mesh->UpdateVertexArray();
}

void CDummyModel::FreeVertexBuffers() {
    for (CMesh* mesh : m_meshes)
        if (mesh != nullptr) mesh->FreeVertexBuffer();
}

void CDummyModel::RecomputeBoundingBox(bool meshesToo) {
    // AddMesh can only enlarge the box. Starting again from an empty one is what lets it shrink
    // after a mesh was removed or changed.
    SetEmptyBoundingBox();
    for (CMesh* mesh : m_meshes) {
        if (mesh == nullptr) continue;
        // The mesh's own box must be renewed before it is read below, or the model would gather
        // the old bounds.
        if (meshesToo) mesh->RecomputeBoundingBox();
        float box[6];
        mesh->GetBoundingBox(box);
        ExtendBoundingBox(box);
    }
}

// ---- Materials -------------------------------------------------------------------------------

bool CDummyModel::IsMaterialIndex(int index) const {
    // The material accessors call this before they cast the index to unsigned, since a negative
    // index would become a huge one.
    if (index >= 0 && index < int(m_materialIds.Size())) return true;
    NUK_ASSERT_RLS("index>=0 && index<matIds.Size()");
    return false;
}

int CDummyModel::GetMaterialId(int meshIndex) {
    // -1 marks a bad index, while GetTransparency and IsBlended answer 0 for one, the same as they
    // may for a valid material.
    return IsMaterialIndex(meshIndex) ? m_materialIds[unsigned(meshIndex)] : -1;
}

bool CDummyModel::SetMaterialId(int meshIndex, int materialId) {
    if (!IsMaterialIndex(meshIndex)) return false;
    int& stored = m_materialIds[unsigned(meshIndex)];
    // Setting the id already stored changes no reference count. For a new id the new reference is
    // taken before the old one is given back.
    if (stored != materialId && m_materialManager != nullptr) {
        m_materialManager->AddRefMaterial(materialId);
        m_materialManager->ReleaseMaterial(stored, false);
        stored = materialId;
    }
    return true;
}

void* CDummyModel::GetMaterial(int meshIndex) {
    if (!IsMaterialIndex(meshIndex) || m_materialManager == nullptr) return nullptr;
    return m_materialManager->GetMaterial(m_materialIds[unsigned(meshIndex)]);
}

int CDummyModel::GetTransparency(int meshIndex) {
    if (!IsMaterialIndex(meshIndex) || m_materialManager == nullptr) return 0;
    return m_materialManager->GetTransparency(m_materialIds[unsigned(meshIndex)]);
}

int CDummyModel::IsBlended(int meshIndex) {
    if (!IsMaterialIndex(meshIndex) || m_materialManager == nullptr) return 0;
    return m_materialManager->IsBlended(m_materialIds[unsigned(meshIndex)]);
}

int CDummyModel::GetMaterialIdCount() { return int(m_materialIds.Size()); }

// ---- Reading ---------------------------------------------------------------------------------

int CDummyModel::RefuseBody(CMesh* mesh, const char* what) {
    // Answers -1 so that a caller can report and leave in one statement. The mesh passed in has
    // not been added to m_meshes yet, so neither ReleaseContents nor the destructor would reach
    // it; meshes added earlier stay in the model until one of those runs.
    ModelPrintf(MT_LOAD_ERROR, 1, "Model \"%s\": %s\n", m_fileName != nullptr ? m_fileName : "", what);
    if (mesh != nullptr && m_meshManager != nullptr) m_meshManager->ReleaseMesh(mesh, true);
    return -1;
}

int CDummyModel::RefuseListPosition(LoadStream& s, const STableRow& row, CMesh* mesh, int meshIndex, unsigned listSize) {
    // The row is what names the position: the failure names its line and its MESH keyword.
    s.NoteDroppedInput(di_lost, "MESH", row.place);
    const int list = row.list;
    char what[96];
    std::snprintf(what, sizeof what, "mesh %i uses material %i of a list of %u", meshIndex, list, listSize);
    return RefuseBody(mesh, what);
}

bool CDummyModel::ReadCommonKeyword(LoadStream& s, int key, int& version) {
    switch (key) {
        case IDX_EXPORT_VERSION: {
            // The writer writes the format version it writes, whatever the file said.
            const long long place = s.LastReadStart();
            bool atEnd = false;
            version = s.GetInt(nullptr, &atEnd);
            // Nothing is noted when the input ended before a number was read, since then no value
            // of the file was replaced.
            if (!atEnd && version != kModelFormatVersion) s.NoteDroppedInput(di_replacedValue, "EXPORT_VERSION", place);
            return true;
        }
        case IDX_TIMESTAMP: {
            // A later timestamp replaces an earlier one.
            m_timestamps.Given(&s, "TIMESTAMP");
            const char* text = s.GetString();
            m_timestamp = text != nullptr ? text : "";
            m_timestamps.Read(&s, ValueBytes(m_timestamp.GetText()));
            return true;
        }
        case IDX_SOURCE_FILE: {
            // The writer names itself as the source: another name given is not written.
            const long long place = s.LastReadStart();
            const char* text = s.GetString();
            // A file written by SaveHead carries this same name and is not noted, so loading and
            // saving it again reports no replaced source.
            if (text != nullptr && std::strcmp(text, kSavedSourceFile) != 0)
                s.NoteDroppedInput(di_replacedValue, "SOURCE_FILE", place);
            return true;
        }
        default: return false;
    }
}

bool CDummyModel::ReadMaterialList(LoadStream& s, nuk::CVector<int>& listIds, std::vector<SListMaterial>& read) {
    // A failed list leaves listIds and read as they were; the caller refuses the body.
    if (m_materialManager == nullptr || m_materialManager->LoadMaterialList(&s) != 0) return false;
    const nuk::CVector<int>* loaded = m_materialManager->GetLoadedIds();
    // listIds is replaced while read grows. After lists of 3 and 2 materials, listIds has the 2
    // ids of the second and read has 5 entries, at positions 0, 1, 2, 0, 1.
    if (loaded != nullptr) listIds = *loaded;
    else listIds.Clear();
    // Meshes take their materials from the last list read, but what every list gave stays
    // for the check at the end of the body.
    const std::vector<SLoadedMaterialPlace>& places = m_materialManager->GetLoadedPlaces();
    for (unsigned position = 0; position < listIds.Size(); ++position) {
        SListMaterial material;
        material.id = listIds[position];
        material.position = position;
        // A material without a recorded place keeps the default one, so the two lists need not be
        // equally long.
        if (position < places.size()) material.place = places[position];
        read.push_back(material);
    }
    return true;
}

bool CDummyModel::ReadMaterialTable(LoadStream& s, CMaterialTableRows& rows) {
    // Each row has the form MESH n USES m, with m a position in the material list, not a material
    // id. Rows added before a misplaced keyword remain in rows, but the caller gives up the body.
    CReadingBlock table(s, "MATERIAL_TABLE");
    for (;;) {
        const int key = s.GetKey();
        if (key == IDX_END_OF_MATERIAL_TABLE) break;
        if (key != IDX_MESH) {
            NoteKeywordOutOfPlace(s, key);
            NUK_ASSERT_RLS("unexpected key near \"%s\"\n", s.GetTokenBuffer());
            return false;
        }
        STableRow row;
        // Taken before the next read, while the stream's last read is still the MESH keyword;
        // later notes about this row point there.
        row.place = s.LastReadStart();
        row.mesh = s.GetInt();
        const int uses = s.GetKey();
        if (uses != IDX_USES) {
            NoteKeywordOutOfPlace(s, uses);
            NUK_ASSERT_RLS("unexpected key near \"%s\"\n", s.GetTokenBuffer());
            return false;
        }
        row.list = s.GetInt();
        rows.AddRow(row);
    }
    return true;
}

void CDummyModel::NoteRowsOfNoMesh(LoadStream& s, const CMaterialTableRows& table, int meshCount, bool byPosition) {
    size_t i = 0;  // the row's position in the sorted order
    table.VisitSorted([&](const STableRow& row) {
        // With 2 meshes and sorted rows for meshes 0, 5 and 7, going by position accepts the
        // first, notes the second as restated (5 where the writer would put 1) and the third as
        // unused, as there is no third mesh. Going by mesh index, 5 and 7 are both unused.
        if (byPosition ? i >= size_t(meshCount) : row.mesh >= meshCount)
            s.NoteDroppedInput(di_unusedValue, "MESH", row.place);
        else if (byPosition && row.mesh != int(i))
            s.NoteDroppedInput(di_restatedValue, "MESH", row.place);
        ++i;
    });
}

int CDummyModel::EndBody(LoadStream& s, int version, const std::vector<SListMaterial>& listMaterials) {
    // Another version is reported but does not refuse the model.
    if (version != kModelFormatVersion) NUK_ASSERT_RLS("version == MODEL_FORMAT_VERSION");
    m_timestamps.Settle(&s);
    // The writer writes the materials the meshes use: a material of a list that no mesh
    // uses (nor one equal to it) is left out, noted at its own MATERIAL keyword. One equal to
    // the engine's empty material that a mesh takes is written without a row of the table.
    // The meshes' materials in order, so that each list material costs a search of them, not
    // a pass: a model of many meshes and many materials stays in the time of its size.
    std::vector<int> usedIds(m_materialIds.begin(), m_materialIds.end());
    // Only the copy is sorted: m_materialIds must keep its order, since its index is the mesh's.
    // The binary search below depends on this sort.
    std::sort(usedIds.begin(), usedIds.end());
    for (const SListMaterial& material : listMaterials) {
        const bool used = std::binary_search(usedIds.begin(), usedIds.end(), material.id);
        // Three outcomes follow: a used ordinary material needs no note, a used empty one is noted
        // as such, and an unused one gets a warning and a note.
        if (used && !material.place.emptyMaterial) continue;
        const char* name = material.place.name.GetText() != nullptr ? material.place.name.GetText() : "";
        char word[kDroppedWordSize];
        // An unnamed material is called by its position in its list, for example MATERIAL 3.
        if (name[0] != 0) std::snprintf(word, sizeof word, "%s", name);
        else std::snprintf(word, sizeof word, "MATERIAL %u", material.position);
        if (used) {
            s.NoteDroppedInput(di_emptyMaterial, word, material.place.offset);
            continue;
        }
        ModelPrintf(MT_WARNING, 1, "Model \"%s\": material %u of its list is used by no mesh\n",
                    m_fileName != nullptr ? m_fileName : "", material.position);
        s.NoteDroppedInput(di_unusedMaterial, word, material.place.offset);
    }
    // Must come after the last mesh has taken its reference; earlier, materials still waiting for
    // their mesh would be deleted.
    if (m_materialManager != nullptr) m_materialManager->DeleteUnusedMaterials();
    return 0;
}

int CDummyModel::EndBodyAtUnknownKeyword(LoadStream& s) {
    // The end of the input arrives here as an unknown keyword too, so it is told apart first: a
    // cut-off file is refused, a strange word only ends the reading.
    if (ReachedEndOfInput(s)) return RefuseBody(nullptr, "the file ends before END_OF_MODEL");
    // The model keeps what it read so far; the rest of the file is left out.
    s.NoteDroppedInput(di_lost);
    ModelPrintf(MT_LOAD_ERROR, 1, "unknown keyword in model \"%s\"\n", s.GetTokenBuffer());
    if (m_materialManager != nullptr) m_materialManager->DeleteUnusedMaterials();
    return 0;
}

int CDummyModel::LoadFromStream(LoadStream& s) {
    InstallDummyTable(s);
    // A model loaded a second time replaces its meshes and materials instead of adding to them.
    ReleaseContents();
    CReadingBlock block(s, "DUMMY_MODEL");
    const char* name = s.GetString();
    SetName(name != nullptr ? name : "");
    block.Name(name);

    // Starts at the current version, so a file without EXPORT_VERSION passes the check in EndBody.
    int version = kModelFormatVersion;
    m_timestamps = CGivenKeyword();
    CMaterialTableRows rows;
    // Holds the ids of the last list read only; table rows are resolved against it when a mesh
    // arrives, so the list and the table must come before the meshes that use them.
    nuk::CVector<int> listIds;
    std::vector<SListMaterial> listMaterials;  // of every list read
    bool listRead = false;
    // Counts the meshes read, including those left out for want of a row, so it can run ahead of
    // m_meshes.Size().
    int meshCounter = 0;
    char what[256];

    for (;;) {
        const int key = s.GetKey();
        // Shared keywords are handled before the switch, which therefore needs no cases for them.
        if (ReadCommonKeyword(s, key, version)) continue;
        switch (key) {
            case IDX_MATERIAL_LIST:
                if (!ReadMaterialList(s, listIds, listMaterials)) return RefuseBody(nullptr, "its material list was refused");
                listRead = true;
                // Reading the list may have left other keywords on the stream, and the next GetKey
                // must answer this body's ids.
                InstallDummyTable(s);
                break;
            case IDX_MATERIAL_TABLE:
                if (!ReadMaterialTable(s, rows)) return -1;
                rows.EndTableByPosition();
                break;
            case IDX_MESH: {
                CMesh* mesh = m_meshManager != nullptr
                    ? m_meshManager->CreateMesh(CMeshManager::MT_plain, m_materialManager, nuk::CStr(m_fileName), int(m_meshes.Size()))
                    : nullptr;
                if (mesh == nullptr) return RefuseBody(nullptr, "no mesh could be made");
                // Until AddMesh below takes it, the mesh belongs to this case: every way out
                // before that has to release it.
                if (mesh->LoadFromStream(s) != 0) {
                    std::snprintf(what, sizeof what, "mesh %i was refused", meshCounter);
                    return RefuseBody(mesh, what);
                }
                if (rows.Empty()) NUK_ASSERT_RLS("missing material table!\n");
                if (!listRead) NUK_ASSERT_RLS("matIds");
                // Mesh k takes the row at position k of the rows read so far, sorted by mesh index.
                const STableRow* meshRow = rows.RowAtPosition(size_t(meshCounter));
                if (meshRow == nullptr) {
                    s.NoteDroppedInput(di_lost);
                    NUK_ASSERT_RLS("problem with material table! (NO_MATERIAL_REF?)\n");
                    // The mesh stays out of the model, so nothing would ever release it.
                    m_meshManager->ReleaseMesh(mesh, true);
                } else {
                    const STableRow& row = *meshRow;
                    const int list = row.list;
                    // With listIds 40, 41 a row naming position 1 gives material 41, while
                    // position 2 or -1 refuses the whole body.
                    if (list < 0 || list >= int(listIds.Size()))
                        return RefuseListPosition(s, row, mesh, meshCounter, listIds.Size());
                    AddMesh(mesh, listIds[unsigned(list)]);
                }
                // Advances even when the mesh was left out, so that each mesh read is matched with
                // its own row position.
                ++meshCounter;
                InstallDummyTable(s);
                break;
            }
            case IDX_END_OF_MODEL:
                // Compares with the number of meshes read, not kept, because rows were handed out
                // by that count.
                NoteRowsOfNoMesh(s, rows, meshCounter, true);
                return EndBody(s, version, listMaterials);
            default: return EndBodyAtUnknownKeyword(s);
        }
    }
}

// ---- Writing ---------------------------------------------------------------------------------

void CDummyModel::SaveHead(SaveStream& s, nuk::CVector<int>& positions) {
    // The name comes first and without a keyword, as LoadFromStream reads a string before its
    // first key.
    s.WriteStringLine(m_name != nullptr ? m_name : "noname model");
    s.WriteKeyIntLine(IDX_EXPORT_VERSION, kModelFormatVersion);
    // An empty timestamp is left out, keyword and all.
    if (!m_timestamp.IsEmpty()) s.WriteKeyStringLine(IDX_TIMESTAMP, m_timestamp);
    s.WriteKeyStringLine(IDX_SOURCE_FILE, kSavedSourceFile);
    s.WriteKeyLine(IDX_MATERIAL_LIST);
    // Starts as the material id of each mesh; saving the list turns the entries into positions in
    // the list written, which the table's USES values need.
    positions = m_materialIds;
    if (m_materialManager != nullptr) m_materialManager->SaveMaterialList(&s, positions);
}

int CDummyModel::SaveToStream(SaveStream& s) {
    InstallDummyTable(s);
    nuk::CVector<int> positions;
    SaveHead(s, positions);
    // Installed again because the material list was written to the same stream in between.
    InstallDummyTable(s);
    s.WriteKeyLine(IDX_MATERIAL_TABLE);
    for (unsigned i = 0; i < m_meshes.Size(); ++i) {
        // Rows are numbered 0, 1, 2 in mesh order. The reader pairs by sorted position, so meshes
        // must be written below in this same order.
        s.WriteKeyInt(IDX_MESH, int(i));
        s.WriteKeyIntLine(IDX_USES, i < positions.Size() ? positions[i] : -1);
    }
    s.WriteKeyLine(IDX_END_OF_MATERIAL_TABLE);
    for (CMesh* mesh : m_meshes) {
        s.WriteKey(IDX_MESH);
        if (mesh != nullptr) mesh->SaveToStream(s);
        // A mesh writes its own body to the stream, so the table is put back before the next MESH
        // or END_OF_MODEL keyword.
        InstallDummyTable(s);
    }
    s.WriteKeyLine(IDX_END_OF_MODEL);
    return 0;
}

// ---- Misc ------------------------------------------------------------------------------------

CMemUsageList& CDummyModel::GetMemUsage(CMemUsageList& list) {
    CMemUsageList base;
    list.Merge(CBasicModelBase::GetMemUsage(base));
    // Counts only what this class adds: the base reported its own part above, and its size is
    // subtracted here.
    list.AddEntry(int(sizeof(CDummyModel) - sizeof(CBasicModelBase) + 4 * m_meshes.Size()), "DummyModel", false);
    for (CMesh* mesh : m_meshes) {
        if (mesh == nullptr) continue;
        // A fresh list for each mesh keeps earlier entries from being merged twice.
        CMemUsageList own;
        list.Merge(mesh->GetMemUsage(own));
    }
    return list;
}

// The caller receives a new model that holds its own references on meshes and materials, so either
// one can be deleted first.
CBasicModelBase* CDummyModel::Clone(int cloneFlag) { return new CDummyModel(*this, cloneFlag); }
