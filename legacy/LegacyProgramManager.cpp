// The older program manager: shader and program records, the combining rule, the effect
// registry's older rules and the effect-combination tree.

#include "legacy/LegacyProgramManager.h"

#include <strings.h>

#include <algorithm>
#include <queue>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/shaders/ShaderStreams.h"
#include "libkestle/core/shaders/SlotIndex.h"

namespace {

// Removes one id from ids; false when it is not there.
bool RemoveId(std::vector<int>& ids, int id) {
    // Only the first match goes and the others keep their order, which the tree insert relies on
    // when it takes its next test from the back of the list.
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) return false;
    ids.erase(found);
    return true;
}

// Stores item in the lowest free slot (desiredId -1; emptySlots holds every empty slot, and
// maybe slots filled since, which are dropped here) or in place of the live item at
// desiredId, whose usage it takes over. A desired id outside the live slots is refused after
// its report: the new item is freed and -1 answered.
template <class T, class Free>
int StoreRecord(std::vector<T*>& slots, CLegacyProgramManager::SEmptySlots& emptySlots, T* item, int desiredId,
                Free free, const char* badIdMessage) {
    // Records are never shifted, so an id stays good while its record lives. With slots {A, null,
    // C, null} and 1 and 3 in the heap, the item goes to slot 1; with no empty slot it is
    // appended.
    if (desiredId == -1) {
        while (!emptySlots.empty() &&
               (size_t(emptySlots.top()) >= slots.size() || slots[size_t(emptySlots.top())] != nullptr)) {
            CountShaderRecordWork();
            emptySlots.pop();
        }
        if (!emptySlots.empty()) {
            const int slot = emptySlots.top();
            emptySlots.pop();
            slots[size_t(slot)] = item;
            return slot;
        }
        slots.push_back(item);
        return int(slots.size()) - 1;
    }
    if (desiredId < 0 || size_t(desiredId) >= slots.size() || slots[size_t(desiredId)] == nullptr) {
        NUK_ASSERT_RLS("%s", badIdMessage);
        free(item);
        return -1;
    }
    T* old = slots[size_t(desiredId)];
    // The holders of this id counted their usages on the old record, so the count moves over. The
    // new record is in its slot before the old one is freed.
    item->usage = old->usage;
    slots[size_t(desiredId)] = item;
    free(old);
    return desiredId;
}

// The hash ignores case because GetShader compares names with strcasecmp; a key that minded case
// would miss names that compare equal.
size_t ShaderKey(const char* fileName) { return HashSlotFieldsNoCase(kSlotHashSeed, fileName); }

}  // namespace

// =========================================================================================
// Construction
// =========================================================================================

CLegacyProgramManager::CLegacyProgramManager() = default;

CLegacyProgramManager::~CLegacyProgramManager() {
    // The tree holds a usage of each program in its leaves. These are given back first, so that
    // DeleteUnusedPrograms can free the programs nobody else holds and the report below names only
    // the others. Release leaves the root node itself to its caller.
    SEffectCombinationNode::Release(m_root, *this);
    delete m_root;
    m_root = nullptr;
    DeleteUnusedPrograms();

    IConsole* console = ShaderConsole();
    bool programsLeft = false;
    for (size_t i = 0; i < m_legacyPrograms.size(); ++i) {
        const SProgram* program = m_legacyPrograms[i];
        if (program == nullptr) continue;
        programsLeft = true;
        CConsole::Printf(console, MT_WARNING, 1, "program: %i still registered!\n", int(i));
        for (int shaderId : program->shaderIds) {
            const SShader* shader = GetLegacyShader(shaderId);
            CConsole::Printf(console, MT_WARNING, 1, "    shader:\"%s\"\n", shader != nullptr ? shader->name.GetText() : "");
        }
    }
    if (programsLeft) NUK_ASSERT_RLS("some programs are still used!\n");
    m_legacyProgramIndex.Clear();
    m_legacyShaderIndex.Clear();
    // Programs go before shaders: freeing one gives back its shader usages, so the next loop meets
    // only shaders that something other than a program still holds.
    for (SProgram*& program : m_legacyPrograms) {
        FreeProgram(program);
        program = nullptr;
    }
    bool shadersLeft = false;
    for (SShader*& shader : m_legacyShaders) {
        if (shader == nullptr) continue;
        shadersLeft = true;
        CConsole::Printf(console, MT_WARNING, 1, "shader: %s still registered!\n", shader->name.GetText());
        FreeShader(shader);
        shader = nullptr;
    }
    if (shadersLeft) NUK_ASSERT_RLS("some shaders are still used!\n");
}

// =========================================================================================
// Effects and parameters
// =========================================================================================

int CLegacyProgramManager::RegisterLegacyParam(SParamDesc& desc) {
    if (IsVertexAttribSemantic(desc.semantic)) {
        // Every vertex attribute of the older build is one float slot (four floats per vertex).
        if (desc.type != PPT_float) {
            NUK_ASSERT_RLS("type must be float\n");
            desc.type = PPT_float;
        }
        if (desc.size != 1) {
            NUK_ASSERT_RLS("size must be 1\n");
            desc.size = 1;
        }
    }
    // The id is written back even when it is -1, so desc.id tells of a failure too.
    desc.id = RegisterParam(desc);
    return desc.id;
}

bool CLegacyProgramManager::RegisterParamValue(SParamDesc& value) {
    if (value.id != -1) NUK_ASSERT_RLS("pp->id == -1");
    return RegisterLegacyParam(value) != -1;
}

int CLegacyProgramManager::RegisterEffect(const char* name, std::vector<SParamDesc>& values) {
    const int existing = FindEffect(name);
    if (existing != -1) return existing;
    // Vertex attributes take the older rules before the engine's registry sees them.
    for (SParamDesc& value : values)
        if (IsVertexAttribSemantic(value.semantic)) RegisterLegacyParam(value);
    return AddEffect(name, false, values);
}

// =========================================================================================
// Effect combinations
// =========================================================================================

void CLegacyProgramManager::SEffectCombinationNode::Release(SEffectCombinationNode* node,
                                                            CLegacyProgramManager& manager) {
    // Walks the subtree depth first. The node passed in is not deleted, only emptied of children,
    // so each level deletes the two nodes it has just released.
    if (node == nullptr) return;
    // A leaf with value -1 was never given a program and has no usage to return.
    if (node->IsLeaf() && node->value != -1) manager.ReleaseProgram(node->value);
    Release(node->absent, manager);
    Release(node->present, manager);
    delete node->absent;
    delete node->present;
    node->absent = node->present = nullptr;
}

// Ids index the marks unchecked, so callers must pass only registered ones. The ids are copied
// because a tree walk eats the caller's list, while the destructor has to clear the whole set. The
// marks are shared by the manager, so two of these objects must not live at once.
CLegacyProgramManager::CMarkedEffects::CMarkedEffects(CLegacyProgramManager& manager, const std::vector<int>& ids)
    : m_marks(manager.m_effectMarks), m_ids(ids) {
    if (m_marks.size() < size_t(manager.GetEffectCount())) m_marks.resize(size_t(manager.GetEffectCount()), 0);
    for (int id : m_ids) m_marks[size_t(id)] = 1;
}

CLegacyProgramManager::CMarkedEffects::~CMarkedEffects() {
    for (int id : m_ids) m_marks[size_t(id)] = 0;
}

bool CLegacyProgramManager::CombineEffects(const std::vector<std::string>& effectNames,
                                           const std::vector<int>& shaderIds) {
    // Two copies of the set: the tree insert consumes treeIds, while programIds is sorted so that
    // the same effects listed in another order give the same program key.
    std::vector<int> treeIds;
    std::vector<int> programIds;
    for (const std::string& name : effectNames) {
        const int id = FindEffect(name.c_str());
        if (id == -1) {
            NUK_ASSERT_RLS("unregistered effect requested: %s", name.c_str());
            continue;
        }
        treeIds.push_back(id);
        programIds.push_back(id);
    }
    const CMarkedEffects present(*this, treeIds);
    std::sort(programIds.begin(), programIds.end());
    // GetProgram has to run before the releases below: a shader with one usage goes to 2 when the
    // program takes it and back to 1 afterwards. Released first, it would drop to 0 and be freed.
    // A shader the program did not take is freed here if nobody else holds it.
    const int programId = GetProgram(shaderIds, programIds, -1, false);
    // The list held one usage of each shader while it was read; the program holds its own.
    for (int shaderId : shaderIds) ReleaseLegacyShader(shaderId);

    if (m_root == nullptr) m_root = new SEffectCombinationNode;
    if (m_root == nullptr) return true;
    // The usage that GetProgram answered with now belongs to the leaf.
    const int oldId = EffectCombinationTreeInsert(m_root, present.Marks(), treeIds, programId);
    if (oldId != -1) {
        IConsole* console = ShaderConsole();
        CConsole::Printf(console, MT_WARNING, 1, "overriding programId %i with %i\n", oldId, programId);
        CConsole::Printf(console, MT_WARNING, 1, "effect combination is:\n");
        for (const std::string& name : effectNames) CConsole::Printf(console, MT_WARNING, 1, "%s\n", name.c_str());
        // The replaced leaf gives up its usage. If the same block is read twice, GetProgram finds
        // the same program and raises it to 2, oldId equals programId, and this release brings it
        // back to 1.
        ReleaseProgram(oldId);
        DeleteUnusedPrograms();
    }
    return true;
}

// Walks down from node, removing from effectIds each effect tested as present, until a leaf is
// reached with nothing left. Example: {1} for program 11 makes a root testing 1 with leaf 11 under
// present. Adding {1, 2} for program 10 reaches leaf 11 with 2 left over; that leaf turns into a
// test of 2 with 11 under absent and 10 under present.
int CLegacyProgramManager::EffectCombinationTreeInsert(SEffectCombinationNode* node,
                                                       const std::vector<unsigned char>& present,
                                                       std::vector<int>& effectIds, int programId) {
    for (;;) {
        // A fresh node is still undecided: it becomes the leaf when no effects are left, else a
        // test of the last one left.
        if (node->value == -1) {
            if (effectIds.empty()) {
                node->value = programId;
                return -1;
            }
            node->value = effectIds.back();
        } else if (node->IsLeaf()) {
            // The path has used up the whole set, so this leaf stands for exactly the same set and
            // only its program changes.
            if (effectIds.empty()) {
                const int old = node->value;
                node->value = programId;
                return old;
            }
            // The set has effects this leaf's set lacks. The old program moves to the absent side,
            // because its set does not contain the effect now tested here.
            node->absent = new SEffectCombinationNode;
            if (node->absent == nullptr) return -1;
            node->absent->value = node->value;
            node->value = effectIds.back();
        }
        // A test node.
        const int effect = node->value;
        // A reference to the child pointer, so that assigning a new node below links it into the
        // tree.
        SEffectCombinationNode*& next =
            effect >= 0 && size_t(effect) < present.size() && present[size_t(effect)] ? node->present : node->absent;
        // A present effect leaves the list once tested, so that what remains is what no node on
        // the path has tested yet.
        if (&next == &node->present && !RemoveId(effectIds, effect)) NUK_ASSERT_RLS("found");
        if (next == nullptr) next = new SEffectCombinationNode;
        if (next == nullptr) return -1;
        node = next;
    }
}

// Follows the same tests as the insert but creates nothing; a missing child means the set was
// never combined.
int CLegacyProgramManager::EffectCombinationTreeFind(const SEffectCombinationNode* node,
                                                     const std::vector<unsigned char>& present,
                                                     std::vector<int>& effectIds) {
    while (node != nullptr) {
        if (node->value == -1) {
            NUK_ASSERT_RLS("effectId != -1");
            return -1;
        }
        // Leftover ids mean that the set is larger than the leaf's: with only {1} combined, {1, 2}
        // ends at the leaf of {1} with 2 left and gets -1.
        if (node->IsLeaf()) return effectIds.empty() ? node->value : -1;
        const int effect = node->value;
        if (effect >= 0 && size_t(effect) < present.size() && present[size_t(effect)]) {
            if (!RemoveId(effectIds, effect)) NUK_ASSERT_RLS("found");
            node = node->present;
        } else {
            node = node->absent;
        }
    }
    return -1;
}

int CLegacyProgramManager::RegisterEffectCombination(const std::vector<int>& effectIds) {
    // The root is first made by CombineEffects, so a null root means no combination has been read.
    if (m_root == nullptr) return -1;
    std::vector<int> ids;
    for (int id : effectIds) {
        if (id < 0 || id >= GetEffectCount()) {
            NUK_ASSERT_RLS("unregistered effect requested\n");
            continue;
        }
        ids.push_back(id);
    }
    const CMarkedEffects present(*this, ids);
    // The search removes ids as it goes, even when it fails, so it works on a copy and the full
    // set stays for the program and the insert.
    std::vector<int> consumed = ids;
    const int found = EffectCombinationTreeFind(m_root, present.Marks(), consumed);
    if (found != -1) return found;

    std::sort(ids.begin(), ids.end());
    // The usage from this call stays with the new leaf. The next request for the same set
    // therefore finds the program in the tree and does not build another.
    const int programId = GetProgram(std::vector<int>(), ids, -1, true);
    consumed = ids;
    const int oldId = EffectCombinationTreeInsert(m_root, present.Marks(), consumed, programId);
    if (oldId != -1) NUK_ASSERT_RLS("oldId == -1");
    return programId;
}

int CLegacyProgramManager::FindCombinationProgram(const std::vector<int>& enabledIds) {
    const int programId = RegisterEffectCombination(enabledIds);
    if (programId == -1) {
        IConsole* console = ShaderConsole();
        CConsole::Printf(console, MT_ERROR, 1, "could not find effect combination:\n");
        for (int id : enabledIds) {
            const char* name = GetEffectName(id);
            CConsole::Printf(console, MT_ERROR, 1, "%s\n", name != nullptr ? name : "");
        }
        NUK_ASSERT_RLS("could not find effect combination!\n");
        // The material keeps its effects all the same (a converted file would lose them
        // otherwise): it gets a program of the bad-combination kind, held by it alone.
        std::vector<int> ids = enabledIds;
        std::sort(ids.begin(), ids.end());
        return GetProgram(std::vector<int>(), ids, -1, true);
    }
    SProgram* program = m_legacyPrograms[size_t(programId)];
    // With delayed loading the program may so far be only a record. Its pending shaders are loaded
    // into their own slots first, then the program is rebuilt under its own id, so ids already in
    // the tree stay good.
    if (IsDelayedLoading() && program->linkPending) {
        const std::vector<int> shaderIds = program->shaderIds;
        for (int shaderId : shaderIds) {
            const SShader* shader = GetLegacyShader(shaderId);
            if (shader == nullptr || !shader->loadPending) continue;
            // The name is copied because refilling the slot frees the record that holds it.
            const nuk::CStr name = shader->name;
            LoadShader(shader->kind, name.GetText(), shaderId);
        }
        const std::vector<int> effectIds = program->effectIds;
        // The rebuilt program takes its shader usages before the old one gives its own back, so a
        // shared shader goes from 1 to 2 and back to 1 and is never freed between. The old record
        // is gone afterwards, which is why program is fetched again.
        GetProgram(shaderIds, effectIds, programId, program->kind == PT_badEffectCombination);
        program = m_legacyPrograms[size_t(programId)];
    }
    // This usage is the caller's, beside the one the tree holds; the caller returns it through
    // ReleaseProgram.
    ++program->usage;
    return programId;
}

// =========================================================================================
// Shader and program records
// =========================================================================================

int CLegacyProgramManager::GetShader(int kind, const char* fileName) {
    if (fileName != nullptr) {
        // Different names may share a hash, so the name itself is compared as well. A hit adds a
        // usage for the caller.
        const int found = m_legacyShaderIndex.FindLowest(ShaderKey(fileName), [&](int id) {
            const SShader* shader = GetLegacyShader(id);
            return shader != nullptr && shader->usage >= 1 && strcasecmp(shader->name.GetText(), fileName) == 0;
        });
        if (found >= 0) {
            ++m_legacyShaders[size_t(found)]->usage;
            return found;
        }
    }
    return LoadShader(kind, fileName, -1);
}

// With desiredId -1, a live program with the same shaders and effects is shared and gains a usage:
// two equal requests give one id with usage 2. Any other desiredId skips the search and builds a
// new record to replace the one at that id.
int CLegacyProgramManager::GetProgram(const std::vector<int>& shaderIds, const std::vector<int>& effectIds,
                                      int desiredId, bool badCombination) {
    if (desiredId == -1) {
        const int found = m_legacyProgramIndex.FindLowest(HashProgramFields(shaderIds, effectIds), [&](int id) {
            const SProgram* program = GetLegacyProgram(id);
            return program != nullptr && program->usage >= 1 && program->shaderIds == shaderIds &&
                   program->effectIds == effectIds;
        });
        if (found >= 0) {
            ++m_legacyPrograms[size_t(found)]->usage;
            return found;
        }
    }
    SProgram* program = new SProgram;
    if (program == nullptr) return -1;
    program->linkPending = IsDelayedLoading();
    // A bad-combination program holds no shaders, whatever shaderIds says, and is never linked.
    if (badCombination) {
        program->kind = PT_badEffectCombination;
    } else {
        bool assembly = false;
        bool glsl = false;
        bool refused = false;
        for (int shaderId : shaderIds) {
            const SShader* shader = GetLegacyShader(shaderId);
            if (shader == nullptr) continue;
            assembly = assembly || shader->kind == SK_vertexProgram || shader->kind == SK_fragmentProgram;
            glsl = glsl || shader->kind == SK_vertexShader || shader->kind == SK_fragmentShader;
            refused = refused || shader->refused;
        }
        if (assembly && glsl) {
            NUK_ASSERT_RLS("combining asm and GLSL shaders not allowed!\n");
            program->kind = PT_none;
        } else if (assembly || glsl) {
            // A program string the driver refused leaves the program not working.
            program->kind = refused ? int(PT_none) : assembly ? int(PT_asm) : m_glslUsableHere ? int(PT_GLSL) : int(PT_none);
            for (int shaderId : shaderIds) {
                // Ids without a live shader are dropped, so the stored list can be shorter than
                // the one asked for. Each shader kept gains a usage, which FreeProgram returns.
                if (!IsLegacyShaderValid(shaderId)) continue;
                ++m_legacyShaders[size_t(shaderId)]->usage;
                program->shaderIds.push_back(shaderId);
            }
            // A new program waits for its link while delayed loading is on. A rebuild under an
            // existing id, as FindCombinationProgram asks for, links at once.
            if (program->kind == PT_GLSL && !(IsDelayedLoading() && desiredId == -1)) {
                LinkGLSLProgram(*program);
                program->linkPending = false;
            }
        }
    }
    program->effectIds = effectIds;
    // Counts for the caller of a new program; when a record is replaced, StoreRecord overwrites it
    // with the old count.
    program->usage = 1;
    return StoreProgram(program, desiredId);
}

// The old key must leave the index before StoreRecord runs, since that frees the old record along
// with its name. For a new shader desiredId is -1, no old record is found and nothing is removed.
int CLegacyProgramManager::StoreShader(SShader* shader, int desiredId) {
    // Found by name: the index follows the records stored.
    if (const SShader* old = GetLegacyShader(desiredId))
        m_legacyShaderIndex.Remove(ShaderKey(old->name.GetText()), desiredId);
    const int id = StoreRecord(m_legacyShaders, m_emptyShaderSlots, shader, desiredId,
                               [this](SShader* s) { FreeShader(s); },
                               "desiredId >= 0 && desiredId < shaders.Size()");
    // Read from the slot, and only when an id came back: a refused shader has already been freed.
    if (id >= 0) m_legacyShaderIndex.Add(ShaderKey(m_legacyShaders[size_t(id)]->name.GetText()), id);
    return id;
}

// Takes over program: it is either stored or, when desiredId names no live slot, freed with -1 as
// the answer. The index entry of a replaced program is dropped while its lists can still be read.
int CLegacyProgramManager::StoreProgram(SProgram* program, int desiredId) {
    // Found by what it holds, which may be less than it was asked for with.
    if (const SProgram* old = GetLegacyProgram(desiredId))
        m_legacyProgramIndex.Remove(HashProgramFields(old->shaderIds, old->effectIds), desiredId);
    const int id = StoreRecord(m_legacyPrograms, m_emptyProgramSlots, program, desiredId,
                               [this](SProgram* p) { FreeProgram(p); },
                               "desiredId >= 0 && desiredId < programs.Size()");
    if (id >= 0) {
        const SProgram& stored = *m_legacyPrograms[size_t(id)];
        m_legacyProgramIndex.Add(HashProgramFields(stored.shaderIds, stored.effectIds), id);
    }
    return id;
}

// Touches neither the slot nor the index; whoever calls it must clear both.
void CLegacyProgramManager::FreeShader(SShader* shader) {
    if (shader == nullptr) return;
    DeleteShaderObject(*shader);
    delete shader->locations;
    delete shader;
}

// Returns one usage for each shader in the list, which may free shaders in turn. As with
// FreeShader, slot and index are the caller's task.
void CLegacyProgramManager::FreeProgram(SProgram* program) {
    if (program == nullptr) return;
    DeleteProgramObject(*program);
    for (int shaderId : program->shaderIds) ReleaseLegacyShader(shaderId);
    delete program;
}

bool CLegacyProgramManager::IsLegacyShaderValid(int id) const {
    return id >= 0 && size_t(id) < m_legacyShaders.size() && m_legacyShaders[size_t(id)] != nullptr;
}

bool CLegacyProgramManager::IsProgramIdValid(int id) const {
    return id >= 0 && size_t(id) < m_legacyPrograms.size() && m_legacyPrograms[size_t(id)] != nullptr;
}

// Null for -1 as well as for an empty or out-of-range slot; the store methods rely on this to tell
// a new record from a replacement.
const CLegacyProgramManager::SProgram* CLegacyProgramManager::GetLegacyProgram(int id) const {
    return IsProgramIdValid(id) ? m_legacyPrograms[size_t(id)] : nullptr;
}

const CLegacyProgramManager::SShader* CLegacyProgramManager::GetLegacyShader(int id) const {
    return IsLegacyShaderValid(id) ? m_legacyShaders[size_t(id)] : nullptr;
}

// Counts the slots in use, not the highest id: {A, null, C} gives 2 although C has id 2.
int CLegacyProgramManager::GetLegacyProgramCount() const {
    return int(std::count_if(m_legacyPrograms.begin(), m_legacyPrograms.end(), [](const SProgram* p) { return p; }));
}

int CLegacyProgramManager::GetLegacyShaderCount() const {
    return int(std::count_if(m_legacyShaders.begin(), m_legacyShaders.end(), [](const SShader* s) { return s; }));
}

// False for PT_none and for bad combinations, so a valid id alone does not mean that the program
// can draw.
bool CLegacyProgramManager::IsProgramWorking(int id) const {
    if (!IsProgramIdValid(id)) {
        NUK_ASSERT_RLS("invalid id:%i\n", id);
        return false;
    }
    const int kind = m_legacyPrograms[size_t(id)]->kind;
    return kind == PT_GLSL || kind == PT_asm;
}

bool CLegacyProgramManager::IsBadEffectCombination(int id) const {
    if (!IsProgramIdValid(id)) {
        NUK_ASSERT_RLS("invalid id:%i\n", id);
        return false;
    }
    return m_legacyPrograms[size_t(id)]->kind == PT_badEffectCombination;
}

const std::vector<int>* CLegacyProgramManager::GetProgramEffects(int id) const {
    return IsProgramIdValid(id) ? &m_legacyPrograms[size_t(id)]->effectIds : nullptr;
}

// Only lowers the count, never below 0. The record keeps its slot until DeleteUnusedPrograms, but
// GetProgram no longer shares it, as its search wants a usage of at least 1.
bool CLegacyProgramManager::ReleaseProgram(int progId) {
    if (!IsProgramIdValid(progId)) return false;
    SProgram* program = m_legacyPrograms[size_t(progId)];
    if (program->usage > 0) --program->usage;
    return true;
}

// Unlike a program, a shader is freed as soon as its last usage goes.
bool CLegacyProgramManager::ReleaseLegacyShader(int shaderId) {
    if (!IsLegacyShaderValid(shaderId)) return false;
    SShader* shader = m_legacyShaders[size_t(shaderId)];
    if (--shader->usage > 0) return true;
    // The index entry goes first because its key is made from the name, which dies with the
    // record. The slot is emptied and offered for reuse before the shader is freed.
    m_legacyShaderIndex.Remove(ShaderKey(shader->name.GetText()), shaderId);
    m_legacyShaders[size_t(shaderId)] = nullptr;
    m_emptyShaderSlots.push(shaderId);
    if (shader->kind < SK_vertexProgram || shader->kind > SK_fragmentShader) NUK_ASSERT_RLS("wrong shader type!\n");
    FreeShader(shader);
    return true;
}

// Frees the programs whose usage has fallen to 0 and, through them, shaders that no one else
// holds. The array keeps its length, so the ids of the remaining programs do not change.
void CLegacyProgramManager::DeleteUnusedPrograms() {
    for (size_t i = 0; i < m_legacyPrograms.size(); ++i) {
        SProgram* unused = m_legacyPrograms[i];
        if (unused == nullptr || unused->usage > 0) continue;
        // The key is built from the record's lists, so this has to come before FreeProgram.
        m_legacyProgramIndex.Remove(HashProgramFields(unused->shaderIds, unused->effectIds), int(i));
        m_legacyPrograms[i] = nullptr;
        m_emptyProgramSlots.push(int(i));
        FreeProgram(unused);
    }
}
