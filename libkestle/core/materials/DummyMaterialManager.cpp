/*
 * Keeps a slot table of materials shared by name and turns ids into slots at each entry point. A
 * name index stands beside the table and must change with it: the constructor and AddDummyMaterial
 * enter a name, Destroy takes it out. A new material starts with a use count of zero, so it
 * survives only until the next sweep unless AddRefMaterial is called first. ReleaseMaterial lowers
 * the count, and the sweeps delete what stands at zero. For drawing, PrepareMaterial adds to the
 * caller's vertex state and prepares the texture, if there is one.
 */
#include "libkestle/core/materials/DummyMaterialManager.h"

#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/textures/TextureManager.h"

namespace {

const char* TextOf(const nuk::CStr& text) { return text.GetText() != nullptr ? text.GetText() : ""; }

}  // namespace

thread_local long long CDummyMaterialManager::s_namesCompared = 0;

CDummyMaterialManager::CDummyMaterialManager(CTextureManager* texMan)
    : m_materials(kInitialSlots), m_texMan(texMan) {
    SDummyMaterial* empty = new SDummyMaterial;
    empty->name = "empty material";
    m_materials.Set(0, empty);
    if (m_materials.SlotCount() > 0) m_slotOfName.try_emplace(std::string(TextOf(empty->name)), 0u);
}

CDummyMaterialManager::~CDummyMaterialManager() {
    // The sweep must come first: after it only the empty material and those still in use remain,
    // so a live count above 1 means a reference was not released.
    DestroyUnused();
    SDummyMaterial* empty = m_materials.SlotCount() > 0 ? m_materials[0] : nullptr;
    if (empty != nullptr && empty->usage != 0) NUK_ASSERT_RLS("material 0 usage should be 0 now!\n");
    if (m_materials.LiveCount() > 1) NUK_ASSERT_RLS("some dummy materials are still used!\n");
    for (unsigned i = 0; i < m_materials.SlotCount(); ++i)
        if (m_materials.IsSet(i)) Destroy(i);
}

bool CDummyMaterialManager::IsMatIdValid(int id) const {
    const int index = IndexOf(id);
    // Ids from -1 up give a negative index (-1 gives -1, 0 gives -2) and fail the first test. Id
    // -5 gives slot 3, which must also lie in the table and be filled.
    return index >= 0 && static_cast<unsigned>(index) < m_materials.SlotCount() &&
           m_materials.IsSet(static_cast<unsigned>(index));
}

SDummyMaterial* CDummyMaterialManager::Find(int id) const {
    return IsMatIdValid(id) ? m_materials[static_cast<unsigned>(IndexOf(id))] : nullptr;
}

void CDummyMaterialManager::Destroy(unsigned index) {
    SDummyMaterial* material = m_materials.Detach(index);
    if (material == nullptr) return;
    // The entry is removed while the material still holds its name. If it stayed, FindByName would
    // answer the id of an emptied slot, and AddDummyMaterial would hand that out as a reused
    // material.
    const auto named = m_slotOfName.find(TextOf(material->name));
    if (named != m_slotOfName.end() && named->second == index) m_slotOfName.erase(named);
    if (material->textureId != -1 && m_texMan != nullptr) m_texMan->ReleaseTexture(material->textureId, false);
    delete material;
}

bool CDummyMaterialManager::DestroyUnused() {
    bool any = false;
    for (unsigned i = 1; i < m_materials.SlotCount(); ++i) {
        if (!m_materials.IsSet(i) || m_materials[i]->usage != 0) continue;
        Destroy(i);
        any = true;
    }
    return any;
}

void* CDummyMaterialManager::GetMaterial(int id) {
    if (!IsMatIdValid(id)) {
        NUK_ASSERT_RLS("IsMatIdValid(matid)");
        return nullptr;
    }
    return Find(id);
}

bool CDummyMaterialManager::ReleaseMaterial(int id, bool deleteAtZero) {
    const int index = IndexOf(id);
    if (index < 0 || static_cast<unsigned>(index) >= m_materials.SlotCount() ||
        !m_materials.IsSet(static_cast<unsigned>(index)))
        return false;
    SDummyMaterial* material = m_materials[static_cast<unsigned>(index)];
    --material->usage;
    // With deleteAtZero false the material stays at zero with a valid id, until a sweep deletes it
    // or AddRefMaterial takes it up again.
    if (material->usage == 0 && index != 0 && deleteAtZero) Destroy(static_cast<unsigned>(index));
    return true;
}

bool CDummyMaterialManager::AddRefMaterial(int id) {
    if (!IsMatIdValid(id)) NUK_ASSERT_RLS("IsMatIdValid(matId)");
    // A reference to the empty material is reported but still counted, so it needs its release:
    // the destructor expects that count to be zero.
    if (id == -2) NUK_ASSERT_RLS("huh? dummy material 0!?! - ze by NO_MATERIAL_REF?\n");
    SDummyMaterial* material = Find(id);
    if (material == nullptr) return false;
    ++material->usage;
    return true;
}

bool CDummyMaterialManager::DeleteUnusedMaterials() {
    bool any = false;
    // Visits just the ids recorded by the last list load, which can include materials reused from
    // an earlier list. The record is emptied afterwards, so a second call without a load deletes
    // nothing.
    for (int id : m_loadedIds) {
        // A material listed twice is gone after its first visit.
        SDummyMaterial* material = id != -2 ? Find(id) : nullptr;
        if (material == nullptr || material->usage != 0) continue;
        Destroy(static_cast<unsigned>(IndexOf(id)));
        any = true;
    }
    m_loadedIds.Clear();
    m_loadedPlaces.clear();
    return any;
}

void CDummyMaterialManager::DeleteAllUnusedMaterials() { DestroyUnused(); }

int CDummyMaterialManager::PrepareMaterial(int id, int, unsigned* state, int texcoordSets[kMaterialTextureUnits],
                                           CGenericAttribList*) {
    // An unknown id is reported and still gets VAS_normal, but no texture. Entries of texcoordSets
    // other than the first stay as the caller set them.
    SDummyMaterial* material = Find(id);
    if (material == nullptr) NUK_ASSERT_RLS("IsMatIdValid(id)");
    *state |= VAS_normal;
    if (material != nullptr && material->textureId != -1 && m_texMan != nullptr) {
        m_texMan->PrepareTexture(material->textureId);
        texcoordSets[0] = 0;
        *state |= VAS_texcoord0;
    }
    return 0;
}

void CDummyMaterialManager::SetColor(int, float, float, float, float) { NUK_ASSERT_RLS("this is dummy material!\n"); }

float* CDummyMaterialManager::GetColorPtr(int) {
    NUK_ASSERT_RLS("this is dummy material!\n");
    return nullptr;
}

void CDummyMaterialManager::GetColor(int, float*) { NUK_ASSERT_RLS("this is dummy material!\n"); }

int CDummyMaterialManager::FindByName(const char* name) const {
    ++s_namesCompared;
    const auto named = m_slotOfName.find(name != nullptr ? name : "");
    // The answer -1 cannot be mistaken for a material, as slot ids start at -2 and go down.
    return named != m_slotOfName.end() ? IdOf(named->second) : -1;
}

int CDummyMaterialManager::AddDummyMaterial(const char* name, const char* textureFileName) {
    const char* wanted = name != nullptr ? name : "";
    const int held = FindByName(wanted);
    // The first material of a name wins: textureFileName is ignored here, and the use count is not
    // raised.
    if (held != -1) {
        CConsole::Printf(MaterialConsole(), MT_DEBUG, 0, "reusing dummy material %s\n", wanted);
        return held;
    }
    if (m_materials.LiveCount() == m_materials.SlotCount()) {
        if (m_materials.SlotCount() >= kMaxMaterials) {
            // The list cannot grow further: the material is refused rather than stored
            // outside the slots.
            NUK_ASSERT_RLS("too many dummy materials!");
            return -1;
        }
        // Reached only when no slot is free: 200 filled slots become 210, and the size is capped
        // at kMaxMaterials.
        const unsigned grown = m_materials.SlotCount() + kGrowthSlots;
        m_materials.Resize(grown < kMaxMaterials ? grown : kMaxMaterials);
        if (m_materials.LiveCount() == m_materials.SlotCount()) return -1;  // growth failed, reported
    }
    CConsole::Printf(MaterialConsole(), MT_DEBUG, 0, "adding dummy material %s\n", wanted);
    SDummyMaterial* material = new SDummyMaterial;
    material->name = wanted;
    material->textureFile = textureFileName;
    if (!material->textureFile.IsEmpty() && m_texMan != nullptr)
        material->textureId = m_texMan->AddTextureWithDefaults(textureFileName);
    const unsigned slot = m_materials.Add(material).Index();
    if (slot < m_materials.SlotCount()) m_slotOfName.try_emplace(std::string(TextOf(material->name)), slot);
    return IdOf(slot);
}
