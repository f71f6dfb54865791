/*
 * Loads, copies, registers and releases particle systems and groups. GetParticle either hands out
 * a shared particle with one more use or opens the file and lets Load build the right type, and a
 * group's reader calls GetParticle again for its named members. The m_loading stack follows that
 * recursion and stops files that include themselves. Registered particles sit in the shared or the
 * exclusive list with a use count of 1, and Release deletes them when the count reaches 0. Holders
 * must release everything before the manager is destroyed.
 */
#include "libkestle/core/particles/ParticleManager.h"

#include <cstring>
#include <memory>
#include <string>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/particles/Particle.h"
#include "libkestle/core/particles/ParticleGr.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"

namespace {

constexpr unsigned kInitialSlots = 100;
constexpr unsigned kGrowth = 10;
// Particle files loaded inside one another (groups naming groups) nest at most this deep.
constexpr size_t kMaxNesting = 16;

// The type table read when the header names no particle type.
const char* const kTypeWords[] = {"PARTICLE", "PARTICLEGR"};
const int kTypeIds[] = {1, 2};

// Gives the messages a printable string for a particle without a file name.
const char* NameOf(const CBasicParticle* particle) {
    return particle->GetFileName() != nullptr ? particle->GetFileName() : "";
}

// The tag of a stream header token such as "#!TXT#PARTICLE#": the text between the marker
// and the closing '#'; empty for a shorter token.
std::string TagOf(const char* header) {
    // Six characters precede the tag and one follows it. "#!TXT#PARTICLE#" has 15 characters, so 8
    // are taken from position 6, which gives PARTICLE. A null header counts as length 0.
    const size_t length = header != nullptr ? std::strlen(header) : 0;
    if (length <= 7) return std::string();
    return std::string(header + 6, length - 7);
}

void AddTo(nuk::CIndexedArrayPtr<CBasicParticle>& list, CBasicParticle* particle) {
    // A full list grows by ten slots before the insertion, for example from 100 to 110.
    if (list.LiveCount() == list.SlotCount()) list.Resize(list.SlotCount() + kGrowth);
    list.Add(particle);
}

}  // namespace

CParticleManager::CParticleManager(CModelManager* owner)
    : m_owner(owner), m_shared(kInitialSlots), m_exclusive(kInitialSlots) {}

// Particles still registered are reported by name but not deleted, since their holders may still
// point to them.
CParticleManager::~CParticleManager() {
    for (CBasicParticle* particle : m_shared)
        ModelPrintf(MT_ERROR, 1, "non-dealocated particles:\"%s\"\n", NameOf(particle));
    if (m_shared.LiveCount() != 0) NUK_ASSERT_RLS("non-dealocated particle(s)!\n");
    for (CBasicParticle* particle : m_exclusive)
        ModelPrintf(MT_ERROR, 1, "non-dealocated excl_particles:\"%s\"\n", NameOf(particle));
    if (m_exclusive.LiveCount() != 0) NUK_ASSERT_RLS("non-dealocated excl_particle(s)!\n");
}

void CParticleManager::SetServices(CMaterialManager* materials, CTextureManager* textures,
                                   CVertexArrayManager* vertexArrays) {
    // The pointers are just stored, and the destructor does not delete them, so the services stay
    // with their owner.
    m_materials = materials;
    m_textures = textures;
    m_vertexArrays = vertexArrays;
}

// ---- Loading ---------------------------------------------------------------------------------------

CBasicParticle* CParticleManager::Load(LoadStream& in, const char* fileName, bool exclusive, bool quiet) {
    std::string tag = TagOf(in.GetTokenBuffer());
    if (tag != "PARTICLE" && tag != "PARTICLEGR") {
        // If the header names neither type, the first keyword of the block decides. It is put back
        // because the particle's own LoadFromStream expects to read it as the opening word.
        in.SetKeywords(kTypeWords, kTypeIds, nullptr, 2);
        const int key = in.GetKey();
        in.PutBack();
        if (key == 1) tag = "PARTICLE";
        if (key == 2) tag = "PARTICLEGR";
    }
    CBasicParticle* particle = nullptr;
    if (tag == "PARTICLE") {
        particle = new CParticle(m_owner, this);
    } else if (tag == "PARTICLEGR") {
        particle = new CParticleGr(m_owner, this);
    } else {
        // The quiet flag silences this message alone; parse errors are still printed.
        if (!quiet) ModelPrintf(MT_LOAD_ERROR, 1, "ParticleManager: query type error \"%s\"\n", tag.c_str());
        return nullptr;
    }
    particle->SetFileName(fileName);
    const int result = particle->LoadFromStream(in);
    // A parse error does not discard the particle: it is registered and returned with the result
    // recorded in it. Null from Load means that the type was not recognised.
    particle->SetLoadResult(result);
    if (result == 0)
        ModelPrintf(MT_LOAD_OK, 1, "ParticleManager: %s \"%s\"\n", tag.c_str(), fileName != nullptr ? fileName : "");
    else
        ModelPrintf(MT_LOAD_ERROR, 1, "ParticleManager: parse error %s \"%s\"\n", tag.c_str(),
                    fileName != nullptr ? fileName : "");
    Register(particle, exclusive);
    return particle;
}

// Refuses a file that is already being loaded further up, such as a.x naming b.x naming a.x, and
// also a 17th level when 16 loads are open. Both cases print the same message.
bool CParticleManager::RefuseNestedLoad(const char* fileName) {
    bool refused = m_loading.size() >= kMaxNesting;
    for (const nuk::CStr& loading : m_loading)
        if (std::strcmp(loading.GetText(), fileName) == 0) refused = true;
    if (refused) ModelPrintf(MT_LOAD_ERROR, 1, "ParticleManager: \"%s\" includes itself\n", fileName);
    return refused;
}

// The shared list is searched only for non-exclusive requests. A hit gains a use or, with
// duplicate set, is copied into a new shared particle; without a hit the flag has no effect and
// the file is loaded.
CBasicParticle* CParticleManager::GetParticle(const char* fileName, bool exclusive, bool duplicate) {
    if (fileName == nullptr) return nullptr;
    if (!exclusive) {
        CBasicParticle* found = FindShared(fileName);
        if (found != nullptr) {
            if (duplicate) return Duplicate(found, false);
            found->AddUsage(1);
            return found;
        }
    }
    if (RefuseNestedLoad(fileName)) return nullptr;
    std::unique_ptr<LoadStream> in(OpenLoadStream(nullptr, fileName));
    if (!in) {
        NUK_ASSERT_RLS("ParticleManager: Can't open \"%s\"\n", fileName);
        return nullptr;
    }
    nuk::CStr name;
    name.Assign(fileName, unsigned(std::strlen(fileName)));
    // The name stays on the stack exactly as long as Load runs, so that nested GetParticle calls
    // can see it. Without the pop, a later load of the same file would be refused.
    m_loading.push_back(name);
    CBasicParticle* particle = Load(*in, fileName, exclusive, false);
    m_loading.pop_back();
    return particle;
}

// The copy takes the source's file name and starts with a use count of its own, leaving the
// source's count alone. A null source or an unknown kind gives null.
CBasicParticle* CParticleManager::Duplicate(CBasicParticle* source, bool exclusive) {
    if (source == nullptr) return nullptr;
    CBasicParticle* copy = nullptr;
    if (source->GetKind() == MK_particleSystem) {
        CParticle* emitter = new CParticle(m_owner, this);
        emitter->SetFileName(source->GetFileName());
        emitter->CopyParameters(*static_cast<CParticle*>(source));
        copy = emitter;
    } else if (source->GetKind() == MK_particleGroup) {
        CParticleGr* group = new CParticleGr(m_owner, this);
        group->SetFileName(source->GetFileName());
        group->CopyFrom(*static_cast<CParticleGr*>(source));
        copy = group;
    } else {
        return nullptr;
    }
    Register(copy, exclusive);
    return copy;
}

// ---- Registry --------------------------------------------------------------------------------------

CBasicParticle* CParticleManager::FindShared(const char* fileName) {
    if (fileName == nullptr) return nullptr;
    // Names must match exactly, including case. Duplicates share a file name, so the first match
    // in list order is returned.
    for (CBasicParticle* particle : m_shared)
        if (particle->GetFileName() != nullptr && std::strcmp(particle->GetFileName(), fileName) == 0) return particle;
    return nullptr;
}

void CParticleManager::Register(CBasicParticle* particle, bool exclusive) {
    if (particle == nullptr) return;
    AddTo(exclusive ? m_exclusive : m_shared, particle);
    // The creator's hold is the first use, so a single Release without further AddUsage calls
    // deletes the particle.
    particle->SetUsage(1);
}

// The optional exclusive flag is also written when the particle is in neither list, where it
// becomes false.
bool CParticleManager::IsRegistered(const CBasicParticle* particle, bool* exclusive) const {
    const bool inExclusive = m_exclusive.SlotOf(particle) >= 0;
    if (exclusive != nullptr) *exclusive = inExclusive;
    return inExclusive || m_shared.SlotOf(particle) >= 0;
}

// Returns false only for a pointer found in neither list, which is then left unchanged; null
// counts as released. The caller's pointer is cleared when the particle is deleted, but stays set
// when a shared one has other holders.
bool CParticleManager::Release(CBasicParticle*& p) {
    if (p == nullptr) return true;
    int slot = m_exclusive.SlotOf(p);
    if (slot >= 0) {
        if (p->AddUsage(-1) != 0) {
            // Another holder still uses it: it stays theirs.
            NUK_ASSERT_FATAL("ParticleManager: nonsharable file %s shared!", NameOf(p));
            p = nullptr;
            return true;
        }
        // The slot is emptied before the delete runs, because a dying group calls Release again
        // for its members and works on this same list.
        delete m_exclusive.Detach(unsigned(slot));
        p = nullptr;
        return true;
    }
    slot = m_shared.SlotOf(p);
    if (slot < 0) return false;
    if (p->AddUsage(-1) != 0) return true;
    delete m_shared.Detach(unsigned(slot));
    p = nullptr;
    return true;
}

CMemUsageList& CParticleManager::GetMemUsage(CMemUsageList& list) {
    list.AddEntry(int(sizeof(CParticleManager)), "ParticleManager", false);
    for (nuk::CIndexedArrayPtr<CBasicParticle>* registry : {&m_shared, &m_exclusive})
        for (CBasicParticle* particle : *registry) {
            // Each particle fills a fresh list, which is then merged into the total. Group members
            // are reached through the exclusive list, so groups do not report them again.
            CMemUsageList own;
            list.Merge(particle->GetMemUsage(own));
        }
    return list;
}
