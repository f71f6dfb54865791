/*
 * Reads, hands out and frees models held in two slot lists, where a usage count tells how many
 * holders each model has. A load looks for a listed model first, then opens the file, picks the
 * class from the tag, reads the body and registers the result, even when the body failed. Shared
 * models are one object for all their holders, while an exclusive one is cloned for a second
 * holder. Whoever gets a model from a load, a creation or a duplication owes one ReleaseModel for
 * it.
 */
#include "libkestle/core/models/ModelManager.h"

#include <strings.h>

#include <memory>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/DummyModel.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimScriptReads.h"

namespace {

// The model tag table, in names mode: the binary form stores the tag as its word.
enum { IDX_MODEL = 1, IDX_DUMMY_MODEL = 2 };
// The two arrays run in parallel: a word and its id share an index, and kTagCount must match both
// lengths. The same table serves reading and writing, so a saved tag reads back to the same class.
const char* const kTagWords[] = {"MODEL", "DUMMY_MODEL"};
const int kTagIds[] = {IDX_MODEL, IDX_DUMMY_MODEL};
constexpr int kTagCount = 2;

// Starting sizes and growth steps of the two lists: the 1001st live shared model grows its list to
// 1100 slots, the 101st exclusive one to 110.
constexpr unsigned kSharedSlots = 1000;
constexpr unsigned kSharedGrowth = 100;
constexpr unsigned kExclusiveSlots = 100;
constexpr unsigned kExclusiveGrowth = 10;

// Never null, so the result can go straight to %s; a model made by CreateModel has no file name
// unless its holder sets one.
const char* NameOf(const CBasicModelBase* model) {
    return model->GetFileName() != nullptr ? model->GetFileName() : "";
}

// A model without a file name matches nothing, not even a null fileName.
bool SameFile(const CBasicModelBase* model, const char* fileName) {
    return model->GetFileName() != nullptr && fileName != nullptr && strcasecmp(model->GetFileName(), fileName) == 0;
}

// The body's result; a body read past a word that the stream refused for its length (and
// reported), or cut at a number it refused, is not the file's model, however it ended. Whatever the readers lost of the
// file, and anything after the body's end, is kept as the model's dropped input; what they
// left out on purpose, as its left-out input.
int ReadBody(CBasicModelBase* model, LoadStream& s) {
    // Zero means the reader accepted the body, which the checks below can still overrule.
    int result = model->LoadFromStream(s);
    // Input after the end is reported and noted, but this step leaves result alone: the model
    // still counts as read.
    if (result == 0 && !s.DroppedInput() && s.NoteInputAfterEnd()) {
        const SDroppedInput& after = s.GetDroppedInput();
        if (after.word[0] != 0)
            ModelPrintf(MT_LOAD_ERROR, 1, "Model \"%s\": \"%s\" follows END_OF_MODEL\n", s.GetFileName(), after.word);
        else ModelPrintf(MT_LOAD_ERROR, 1, "Model \"%s\": bytes follow END_OF_MODEL\n", s.GetFileName());
    }
    if (result == 0 && (s.RefusedInput() || s.RefusedNumber())) result = -1;
    // A body that failed where the file ended (with no word to name) is named by that end.
    if (result != 0) s.NoteEndOfInput();
    // Copied last, so that the notes added above reach the model; the stream is gone once the load
    // returns.
    model->SetDroppedInput(s.GetDroppedInput());
    model->SetLeftOutInput(s.GetLeftOutInput());
    return result;
}

}  // namespace

CModelManager::CModelManager(IMaterialManager* materialManager, IMaterialManager* dummyMaterialManager,
                             CMeshManager* meshManager)
    : m_materialManager(materialManager),
      m_dummyMaterialManager(dummyMaterialManager),
      m_meshManager(meshManager),
      m_shared(kSharedSlots),
      m_exclusive(kExclusiveSlots) {}

CModelManager::~CModelManager() {
    // Models at usage 0 go first, so that only those somebody still holds are reported below.
    DeleteUnusedModels();
    for (CBasicModelBase* model : m_shared) ModelPrintf(MT_ERROR, 1, "non-dealocated model:\"%s\"\n", NameOf(model));
    for (CBasicModelBase* model : m_exclusive)
        ModelPrintf(MT_ERROR, 1, "non-dealocated excl_model:\"%s\"\n", NameOf(model));
    if (m_exclusive.LiveCount() > 0) NUK_ASSERT_RLS("non-dealocated excl_model(s)!");
    if (m_shared.LiveCount() > 0) NUK_ASSERT_RLS("non-dealocated model(s)!");
    for (nuk::CIndexedArrayPtr<CBasicModelBase>* list : {&m_shared, &m_exclusive})
        for (unsigned i = 0; i < list->SlotCount(); ++i)
            if (list->IsSet(i)) delete list->Detach(i);
}

// ---- Registry --------------------------------------------------------------------------------

void CModelManager::AddTo(nuk::CIndexedArrayPtr<CBasicModelBase>& list, CBasicModelBase* model, unsigned grow) {
    // Slots can be empty between live ones, so the list is full only when both counts agree; until
    // then Add has room without growing.
    if (list.LiveCount() == list.SlotCount()) list.Resize(list.SlotCount() + grow);
    list.Add(model);
}

// The skeleton goes while the meshes and helpers still exist, since detaching walks both to unbind
// them. The callers take the model out of its list beforehand, so no slot keeps a dead pointer.
void CModelManager::DeleteModel(CBasicModelBase* model) {
    if (model->GetKind() == MK_model) model->ReleaseSkeleton();
    delete model;
}

// The model must not be in a list yet, as nothing here looks for it. Its count is set to 1, which
// is the caller's own use.
void CModelManager::Register(CBasicModelBase* model, bool shared) {
    if (model == nullptr) return;
    // A model has one skeleton and one animation time, so holders sharing it would move each
    // other's pose; an animated model therefore turns exclusive whatever was asked. The kind is
    // tested first because the cast holds only for a CModel.
    if (shared && model->GetKind() == MK_model && static_cast<CModel*>(model)->HasAnimatedMesh()) shared = false;
    if (shared) AddTo(m_shared, model, kSharedGrowth);
    else AddTo(m_exclusive, model, kExclusiveGrowth);
    model->SetUsage(1);
    ModelPrintf(MT_INFO, 0, shared ? "registered model: %p type %i %s\n" : "registered excl model: %p type %i %s\n",
                static_cast<void*>(model), model->GetKind(), NameOf(model));
}

// isExclusive may be null; otherwise it is written in every case, and is false for an unregistered
// model.
bool CModelManager::IsRegistered(const CBasicModelBase* model, bool* isExclusive) const {
    const bool shared = m_shared.SlotOf(model) >= 0;
    const bool exclusive = !shared && m_exclusive.SlotOf(model) >= 0;
    if (isExclusive != nullptr) *isExclusive = exclusive;
    return shared || exclusive;
}

// The use is counted here, so a caller that does not pass the model on must take it back, as
// LoadModel does.
CBasicModelBase* CModelManager::FindShared(const char* fileName) {
    for (CBasicModelBase* model : m_shared) {
        if (!SameFile(model, fileName)) continue;
        model->AddUsage(1);
        return model;
    }
    return nullptr;
}

// ---- Loading ---------------------------------------------------------------------------------

CBasicModelBase* CModelManager::NewModelOfTag(int key) {
    // The new model is in no list and has no use counted yet; the caller registers it. A key
    // outside the table, such as -1, gives null.
    if (key == IDX_MODEL) return new CModel(this, m_materialManager, m_meshManager);
    if (key == IDX_DUMMY_MODEL) return new CDummyModel(this, m_dummyMaterialManager, m_meshManager);
    return nullptr;
}

void CModelManager::ReadAndRegister(CBasicModelBase* model, LoadStream& s, const char* fileName, bool shared) {
    ModelPrintf(MT_INFO, 1, "modelman: loading file \"%s\"\n", fileName);
    // The name is set before the body is read, so it is there for the registration message.
    model->SetFileName(fileName);
    // A frame script that many of its materials name is read once for the model, and their
    // textures share its frames; the next model reads it afresh.
    const CTexAnimScriptReads scripts;
    model->SetLoadResult(ReadBody(model, s));
    // Registering must wait for the body: only the meshes just read show whether the model is
    // animated and has to be exclusive.
    Register(model, shared);
}

LoadStream* CModelManager::OpenModelFile(const char* fileName, int& key) {
    LoadStream* s = OpenLoadStream(g_vfs, fileName);
    if (s == nullptr) {
        ModelPrintf(MT_LOAD_ERROR, 1, "modelman: can't open \"%s\"\n", fileName != nullptr ? fileName : "");
        NUK_ASSERT_RLS("can't open file:\"%s\"\n", fileName != nullptr ? fileName : "");
        return nullptr;
    }
    // Whatever the model is read into, a whole number beyond an int has no place in it: it is
    // refused where it stands, and kept as the model's dropped input.
    s->RefuseNumbersBeyondInt();
    // GetKey answers from the installed table, so the table comes first: "MODEL" gives 1, a word
    // outside it -1. The caller owns the returned stream.
    s->SetKeywords(kTagWords, kTagIds, nullptr, kTagCount);
    key = s->GetKey();
    return s;
}

// Answers a model of either class. An animated file asked for as shared lands in the exclusive
// list, so FindShared misses it and the next Load reads the file again. quiet silences only the
// unknown format assertion, not the reports of a failed open.
CBasicModelBase* CModelManager::Load(const char* fileName, bool shared, bool quiet) {
    if (shared) {
        if (CBasicModelBase* found = FindShared(fileName)) return found;
    }
    int key = -1;
    std::unique_ptr<LoadStream> s(OpenModelFile(fileName, key));
    if (!s) return nullptr;
    CBasicModelBase* model = NewModelOfTag(key);
    if (model == nullptr) {
        if (!quiet) NUK_ASSERT_RLS("modelman: unknown model format \"%s\"\n", fileName);
        return nullptr;
    }
    ReadAndRegister(model, *s, fileName, shared);
    return model;
}

// Without shared, the exclusive list is searched before the file is opened, which Load does not
// do.
CModel* CModelManager::LoadModel(const char* fileName, bool shared) {
    if (!shared) {
        for (CBasicModelBase* model : m_exclusive) {
            if (!SameFile(model, fileName) || model->GetKind() != MK_model) continue;
            if (model->GetUsage() == 0) {
                model->SetUsage(1);
                return static_cast<CModel*>(model);
            }
            // With one copy in use, a second call clones it instead of reading the file: the
            // source keeps usage 1 and the clone starts with its own 1.
            CBasicModelBase* clone = model->Clone(1);
            if (clone == nullptr) return nullptr;
            Register(clone, false);
            return static_cast<CModel*>(clone);
        }
    } else if (CBasicModelBase* found = FindShared(fileName)) {
        if (found->GetKind() == MK_model) return static_cast<CModel*>(found);
        // FindShared already counted a use. The caller gets null and could never release it, so it
        // is given back: 1, 2, then 1 again.
        found->AddUsage(-1);
        return nullptr;
    }
    int key = -1;
    std::unique_ptr<LoadStream> s(OpenModelFile(fileName, key));
    if (!s) return nullptr;
    // Any other tag ends here without an assertion and with nothing registered.
    if (key != IDX_MODEL) return nullptr;
    CModel* model = new CModel(this, m_materialManager, m_meshManager);
    if (model == nullptr) return nullptr;
    ReadAndRegister(model, *s, fileName, shared);
    return model;
}

// On a shared model the animations start for every holder, as it is the same object.
CModel* CModelManager::LoadModelAndPlayTexAnims(const char* fileName, bool shared) {
    CModel* model = LoadModel(fileName, shared);
    if (model != nullptr) model->PlayTexAnims();
    return model;
}

// kind is the model kind, not a tag id, and is mapped to one here. No file name is set, so
// searches by file do not find the model until it gets one.
CBasicModelBase* CModelManager::CreateModel(int kind, bool shared, bool quiet) {
    CBasicModelBase* model = nullptr;
    if (kind == MK_model) model = NewModelOfTag(IDX_MODEL);
    else if (kind == MK_dummyModel) model = NewModelOfTag(IDX_DUMMY_MODEL);
    if (model == nullptr) {
        if (!quiet) NUK_ASSERT_RLS("modelman: unknown model format \"%i\"\n", kind);
        return nullptr;
    }
    Register(model, shared);
    return model;
}

// ---- Saving ----------------------------------------------------------------------------------

int CModelManager::SaveModel(CBasicModelBase* model, SaveStream& s) {
    if (model == nullptr) return -1;
    // The table must be installed before WriteKey, which is given only the id.
    s.SetKeywords(kTagWords, kTagIds, nullptr, kTagCount);
    if (model->GetKind() == MK_dummyModel) {
        s.Begin("DUMMY_MODEL");
        s.WriteKey(IDX_DUMMY_MODEL);
    } else if (model->GetKind() == MK_model) {
        s.Begin("MODEL");
        s.WriteKey(IDX_MODEL);
    }
    return model->SaveToStream(s);
}

// ---- Release ---------------------------------------------------------------------------------

bool CModelManager::ReleaseModel(CBasicModelBase*& model, bool deleteIfUnused) {
    // Null counts as released. On every true return the caller's pointer is null, even if the
    // model lives on for others.
    if (model == nullptr) return true;
    const int sharedSlot = m_shared.SlotOf(model);
    const int exclusiveSlot = sharedSlot < 0 ? m_exclusive.SlotOf(model) : -1;
    if (sharedSlot < 0 && exclusiveSlot < 0) return false;
    if (model->GetKind() == MK_model) model->ReleaseSkeleton();
    if (sharedSlot >= 0) {
        // Without deleteIfUnused a model at 0 stays listed, and FindShared can hand it out again
        // without reading the file, until DeleteUnusedModels removes it.
        if (model->AddUsage(-1) == 0 && deleteIfUnused) {
            m_shared.Detach(unsigned(sharedSlot));
            DeleteModel(model);
        }
        model = nullptr;
        return true;
    }
    // deleteIfUnused plays no part for exclusive models. Usage 1 drops to 0 and the model is
    // deleted; 2 drops to 1, which asserts and keeps it; 0 drops to -1, which asserts, is set back
    // to 0 and deletes it.
    const int usage = model->AddUsage(-1);
    if (usage + 1 != 1) NUK_ASSERT_RLS("ModelManager: nonsharable file %s shared!", NameOf(model));
    // A model another holder still uses stays for that holder; only its last release deletes.
    if (usage <= 0) {
        model->SetUsage(0);
        m_exclusive.Detach(unsigned(exclusiveSlot));
        DeleteModel(model);
    }
    model = nullptr;
    return true;
}

CBasicModelBase* CModelManager::Duplicate(CBasicModelBase* model, bool exclusive, int cloneFlag) {
    bool isExclusive = false;
    const bool registered = IsRegistered(model, &isExclusive);
    if (!registered) NUK_ASSERT_RLS("what?! model which is not registered?!\n");
    if (model == nullptr) return nullptr;
    // An exclusive duplicate is a clone with its own count, and the source's count does not
    // change. cloneFlag matters only on this path.
    if (exclusive) {
        CBasicModelBase* clone = model->Clone(cloneFlag);
        if (clone == nullptr) return nullptr;
        AddTo(m_exclusive, clone, kExclusiveGrowth);
        clone->SetUsage(1);
        ModelPrintf(MT_INFO, 0, "registered excl model: %p type %i %s\n", static_cast<void*>(clone), clone->GetKind(),
                    NameOf(clone));
        return clone;
    }
    // An unregistered model is not handed out as shared: nobody would release it.
    if (!registered) return nullptr;
    if (isExclusive) {
        NUK_ASSERT_RLS("can't duplicate excl model as shared!");
        return nullptr;
    }
    // The shared duplicate is the same pointer with one more use: from 1 to 2, so two releases are
    // due.
    model->AddUsage(1);
    return model;
}

// Goes by slot index because Detach empties slots during the walk.
void CModelManager::DeleteUnusedModels() {
    for (nuk::CIndexedArrayPtr<CBasicModelBase>* list : {&m_exclusive, &m_shared})
        for (unsigned i = 0; i < list->SlotCount(); ++i)
            if (list->IsSet(i) && (*list)[i]->GetUsage() == 0) DeleteModel(list->Detach(i));
}

// A usage of 0 in this listing marks a model that DeleteUnusedModels would delete.
void CModelManager::PrintModels() {
    ModelPrintf(MT_INFO, 1, "shared models:\n");
    for (CBasicModelBase* model : m_shared) ModelPrintf(MT_INFO, 1, "\"%s\" usage:%i\n", NameOf(model), model->GetUsage());
    ModelPrintf(MT_INFO, 1, "exclusive models:\n");
    for (CBasicModelBase* model : m_exclusive)
        ModelPrintf(MT_INFO, 1, "\"%s\" usage:%i\n", NameOf(model), model->GetUsage());
}

CMemUsageList& CModelManager::GetMemUsage(CMemUsageList& list) {
    for (nuk::CIndexedArrayPtr<CBasicModelBase>* models : {&m_shared, &m_exclusive}) {
        for (CBasicModelBase* model : *models) {
            CMemUsageList own;
            list.Merge(model->GetMemUsage(own));
        }
    }
    // Empty slots count too: the starting lists add 4 * (1000 + 100) = 4400 bytes to the object's
    // size.
    list.AddEntry(int(sizeof(CModelManager) + 4 * (m_shared.SlotCount() + m_exclusive.SlotCount())), "ModelManager", false);
    return list;
}
