/*
 * Creates plain and animated meshes and tracks each in a slot record, with a map from mesh to slot
 * so that sharing and releasing need no search. The usage count sits in the mesh itself:
 * registering sets it to 1, sharing adds one and releasing takes one off. A mesh that reaches 0 is
 * deleted at once if the caller asks, or waits for the sweep in DeleteUnusedMeshes. Map and
 * records have to change together, so both places that delete a mesh also erase its map entry and
 * detach its record.
 */
#include "libkestle/core/models/MeshManager.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/stats/MemUsage.h"

namespace {
constexpr unsigned kInitialSlots = 1000;
constexpr unsigned kGrowSlots = 100;
}  // namespace

CMeshManager::CMeshManager() : m_records(kInitialSlots) {}

CMeshManager::~CMeshManager() {
    // The sweep runs first so that the report below names only meshes somebody still holds.
    DeleteUnusedMeshes();
    int remaining = 0;
    for (SMeshRecord* record : m_records) {
        ModelPrintf(MT_ERROR, 1, "non-dealocated meshes:\"%s\" in \"%s\" (%i), usage: %i\n",
                    record->mesh != nullptr ? record->mesh->GetName().GetText() : "", record->name.GetText(),
                    record->index, record->mesh != nullptr ? record->mesh->GetUsage() : -1);
        ++remaining;
    }
    if (remaining > 0) NUK_ASSERT_RLS("non-dealocated %i mesh(es)!", remaining);
    // Meshes still in use belong to whoever holds them; only the records go.
    for (unsigned i = 0; i < m_records.SlotCount(); ++i)
        if (m_records.IsSet(i)) delete m_records.Detach(i);
}

CMesh* CMeshManager::CreateMesh(int type, IMaterialManager* materialManager, const nuk::CStr& name, int index) {
    (void)materialManager;
    CMesh* mesh = nullptr;
    if (type == MT_plain) mesh = new CMesh;
    else if (type == MT_animated) mesh = new CMeshAnim;
    else NUK_ASSERT_RLS("invalid mesh type!\n");
    Register(mesh, name, index);
    return mesh;
}

CMesh* CMeshManager::CreateMesh(int type, void* unused) {
    (void)unused;
    return CreateMesh(type, nullptr, nuk::CStr(), -1);
}

bool CMeshManager::Register(CMesh* mesh, const nuk::CStr& name, int index) {
    // Room is made before Add: when all 1000 slots are taken the array grows to 1100.
    if (m_records.LiveCount() == m_records.SlotCount()) m_records.Resize(m_records.SlotCount() + kGrowSlots);
    SMeshRecord* record = new SMeshRecord;
    if (record == nullptr) return true;
    record->mesh = mesh;
    record->name = name;
    record->index = index;
    // The count is set, not raised, so registering a mesh that is already shared would forget its
    // other users.
    if (mesh != nullptr) mesh->SetUsage(1);
    auto placed = m_records.Add(record);
    if (placed == m_records.end()) {
        delete record;
        return true;
    }
    // A mesh registered twice is found at its first record, as a walk over the slots would.
    if (mesh != nullptr) m_slotOfMesh.emplace(mesh, placed.Index());
    return true;
}

// Null answers -1 even though records without a mesh exist, so null never counts as registered.
int CMeshManager::FindSlot(const CMesh* mesh) const {
    if (mesh == nullptr) return -1;
    const auto found = m_slotOfMesh.find(mesh);
    return found != m_slotOfMesh.end() ? int(found->second) : -1;
}

bool CMeshManager::IsRegistered(const CMesh* mesh) const { return FindSlot(mesh) >= 0; }

// A copy gets its own record and a count of 1, and the count of the source stays as it was. The
// mesh type decides which class is copied, so an animated mesh keeps its animated part.
CMesh* CMeshManager::Share(CMesh* mesh, bool copy) {
    if (!IsRegistered(mesh)) NUK_ASSERT_RLS("what?! mesh which is not registered?!\n");
    if (mesh == nullptr) return nullptr;
    if (copy) {
        CMesh* duplicate = mesh->GetMeshType() == MT_animated ? new CMeshAnim(*static_cast<CMeshAnim*>(mesh))
                                                              : new CMesh(*mesh);
        Register(duplicate, nuk::CStr(), -1);
        return duplicate;
    }
    mesh->AddUsage(1);
    return mesh;
}

// On success the caller's pointer is set to null even when others still use the mesh, so it cannot
// be released twice through the same variable.
bool CMeshManager::ReleaseMesh(CMesh*& mesh, bool deleteIfUnused) {
    if (mesh == nullptr) return true;
    const int slot = FindSlot(mesh);
    if (slot < 0) return false;
    const int usage = mesh->AddUsage(-1);
    if (usage == 0 && deleteIfUnused) {
        m_slotOfMesh.erase(mesh);
        delete mesh;
        delete m_records.Detach(unsigned(slot));
    }
    mesh = nullptr;
    return true;
}

void CMeshManager::DropVertexArrays() {
    for (SMeshRecord* record : m_records) {
        if (record->mesh == nullptr) continue;
        record->mesh->FreeVertexBuffer();
        record->mesh->FreeIndexBuffer();
        record->mesh->FreeGenericAttribBuffer();
    }
}

void CMeshManager::DeleteUnusedMeshes() {
    // Goes by slot number because records are detached during the walk.
    for (unsigned i = 0; i < m_records.SlotCount(); ++i) {
        if (!m_records.IsSet(i)) continue;
        SMeshRecord* record = m_records[i];
        // A record made for an invalid type holds nothing anybody uses.
        if (record->mesh != nullptr && record->mesh->GetUsage() != 0) continue;
        if (record->mesh != nullptr) m_slotOfMesh.erase(record->mesh);
        delete record->mesh;
        delete m_records.Detach(i);
    }
}

CMemUsageList& CMeshManager::GetMemUsage(CMemUsageList& list) {
    for (SMeshRecord* record : m_records) {
        if (record->mesh == nullptr) continue;
        CMemUsageList own;
        list.Merge(record->mesh->GetMemUsage(own));
    }
    // Counts a record for each slot, free ones included.
    list.AddEntry(int(sizeof(CMeshManager) + m_records.SlotCount() * sizeof(SMeshRecord)), "MeshManager", false);
    return list;
}
