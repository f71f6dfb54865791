/*
 * Loads skeletons from a file or a text in memory, saves them and finds their bones by name. Both
 * loading routes meet in LoadReported, which calls the virtual LoadFromStream. The reader of
 * CSkeleton passes the stream to a new CBone at each BONE keyword and, once all are read, turns
 * parent names into pointers. Bones install keyword tables of their own, so the skeleton's table
 * goes back in after each one. The skeleton owns its bones, and only the first m_boneCount slots
 * of the table are in use.
 */
#include "libkestle/core/models/BasicSkeleton.h"

#include <cstring>
#include <memory>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/Bone.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// Names mode: the ids are the code's own and differ between reader and writer.
const char* const kReaderWords[] = {"SKELETON", "EXPORT_VERSION", "SOURCE_FILE", "BONE", "END_OF_SKELETON"};
const int kReaderIds[] = {1, 2, 3, 4, 5};
enum { IDX_R_SKELETON = 1, IDX_R_EXPORT_VERSION, IDX_R_SOURCE_FILE, IDX_R_BONE, IDX_R_END_OF_SKELETON };

// BONE is absent because each bone writes that keyword itself from its own table. SOURCE_FILE is
// id 2 here and 3 for the reader.
const char* const kWriterWords[] = {"SKELETON", "SOURCE_FILE", "END_OF_SKELETON"};
const int kWriterIds[] = {1, 2, 3};
enum { IDX_W_SKELETON = 1, IDX_W_SOURCE_FILE, IDX_W_END_OF_SKELETON };

// The count passed must match the length of the word and id arrays, here and in the writer's table
// below.
void InstallReaderTable(LoadStream& s) { s.SetKeywords(kReaderWords, kReaderIds, nullptr, 5); }
void InstallWriterTable(SaveStream& s) { s.SetKeywords(kWriterWords, kWriterIds, nullptr, 3); }

// What a saved skeleton carries as its name and source file.
const char kSavedName[] = "#KST Save";

}  // namespace

// ---- CBasicSkeleton --------------------------------------------------------------------------

CBasicSkeleton::CBasicSkeleton(CSkeletonManager* owner, int type) : m_type(type), m_owner(owner) {}

CBasicSkeleton::~CBasicSkeleton() {
    // Anything but zero is reported, so one Release too many, which leaves -1, shows up as well as
    // a missing one.
    if (m_usage != 0) NUK_ASSERT_FATAL("SkeletonManager: %s cannot be deleted, it's in use!", m_fileName.GetText());
}

// Adds a closing message under the file name to whatever the reader has reported itself.
int CBasicSkeleton::LoadReported(LoadStream& s) {
    const int result = LoadFromStream(s);
    if (result != 0) ModelPrintf(MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", m_fileName.GetText());
    return result;
}

int CBasicSkeleton::LoadFromFile(const char* name) {
    // Stored before opening, so that both error messages can name the file; it stays set when the
    // load fails.
    m_fileName = name;
    std::unique_ptr<LoadStream> s(OpenLoadStream(g_vfs, name));
    if (!s) {
        ModelPrintf(MT_LOAD_ERROR, 1, "Can't open \"%s\"\n", m_fileName.GetText());
        return -1;
    }
    return LoadReported(*s);
}

// Leaves m_fileName alone, so a caller who wants a useful name in the messages has to load under
// one set earlier.
int CBasicSkeleton::LoadFromString(const nuk::CStr& text) {
    std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text));
    if (!s) {
        ModelPrintf(MT_LOAD_ERROR, 1, "Can't open \"%s\"\n", m_fileName.GetText());
        return -1;
    }
    return LoadReported(*s);
}

int CBasicSkeleton::LoadFromStream(LoadStream&) { return -1; }

int CBasicSkeleton::SaveToFile(const nuk::CStr& name, bool binary) {
    std::unique_ptr<SaveStream> s(CreateSaveStream(g_vfs, name, binary, false));
    if (!s || s->HasFailed()) return -1;
    const int result = SaveToStream(*s);
    // Close is called whatever the body answered, and its failure takes precedence over that
    // result.
    if (s->Close() != 0) return -1;
    return result;
}

int CBasicSkeleton::SaveToStream(SaveStream&) { return -1; }
void* CBasicSkeleton::GetAuxInfo() { return nullptr; }
void* CBasicSkeleton::GetAuxInfoAt(int) { return nullptr; }
// CSkeleton counts its bones in this same member and so needs no version of its own.
int CBasicSkeleton::GetBoneCount() { return m_boneCount; }
CBasicBone* CBasicSkeleton::FindBone(const char*) { return nullptr; }
CBasicBone* CBasicSkeleton::GetBone(int) { return nullptr; }
int CBasicSkeleton::FindBoneIndex(const char*) { return -1; }
void CBasicSkeleton::DeleteBones() {}
int CBasicSkeleton::AddBone(const nuk::CStr&) { return -1; }

// Each text that is not empty counts with its terminator: the name "arm" adds 4 bytes.
CMemUsageList& CBasicSkeleton::GetMemUsage(CMemUsageList& list) {
    int bytes = int(sizeof(CBasicSkeleton));
    if (!m_name.IsEmpty()) bytes += int(m_name.Length()) + 1;
    if (!m_fileName.IsEmpty()) bytes += int(m_fileName.Length()) + 1;
    list.AddEntry(bytes, "BasicSkeleton", false);
    return list;
}

// Runs over the finished table because a bone may name a parent that comes after it. Where names
// repeat, CSkeleton's search picks the first. AddBone does not link, so bones added later get
// their parents only from another call.
void CBasicSkeleton::LinkBones() {
    const int count = GetBoneCount();
    for (int i = 0; i < count; ++i) {
        CBasicBone* bone = GetBone(i);
        if (bone == nullptr) continue;
        const char* parent = bone->GetParentName();
        bone->SetParent(parent != nullptr ? FindBone(parent) : nullptr);
    }
}

// ---- CSkeleton -------------------------------------------------------------------------------

CSkeleton::CSkeleton(CSkeletonManager* owner) : CBasicSkeleton(owner, ST_skeleton) {}

// The bones must be freed here: by the time the base destructor runs, a virtual DeleteBones would
// reach the base's empty one.
CSkeleton::~CSkeleton() { DeleteBones(); }

int CSkeleton::LoadFromStream(LoadStream& s) {
    InstallReaderTable(s);
    if (s.GetKey() != IDX_R_SKELETON) return -1;
    // Taken before the name is read, so that the note below can point at the SKELETON keyword.
    const long long namePlace = s.LastReadStart();
    const char* name = ReadSkeletalName(s, "SKELETON");
    if (name == nullptr) return -1;
    m_name = name;
    // The writer names the skeleton and its source itself and writes no version.
    if (std::strcmp(name, kSavedName) != 0) s.NoteDroppedInput(di_replacedValue, "SKELETON", namePlace);
    for (bool reading = true; reading;) {
        const int key = s.GetKey();
        const long long place = s.LastReadStart();
        switch (key) {
            case IDX_R_EXPORT_VERSION:
                // The number is read and discarded so that the next GetKey starts at a keyword.
                s.GetFloat();
                s.NoteDroppedInput(di_unusedValue, "EXPORT_VERSION", place);
                break;
            case IDX_R_SOURCE_FILE: {
                const char* source = s.GetString();
                // The text itself is not kept. Only one that saving would change is noted, so a
                // file written by SaveToStream loads without this note.
                if (source != nullptr && std::strcmp(source, kSavedName) != 0)
                    s.NoteDroppedInput(di_replacedValue, "SOURCE_FILE", place);
                break;
            }
            case IDX_R_BONE: {
                // Checked before the bone is created, since the table has a fixed size. The bones
                // read so far stay in the skeleton, without parent pointers.
                if (m_boneCount >= kMaxSkeletonBones) {
                    ModelPrintf(MT_LOAD_ERROR, 1, "SKELETON in \"%s\": more than %i bones\n", s.GetFileName(),
                                kMaxSkeletonBones);
                    return -1;
                }
                CBone* bone = new CBone;
                if (bone->LoadFromStream(s) != 0) {
                    // The table has not taken the bone yet, so this is the only place that can
                    // free it.
                    delete bone;
                    return -1;
                }
                // The bone left its own words in the stream; without this, the next BONE or
                // END_OF_SKELETON would not be recognised.
                InstallReaderTable(s);
                m_bones[m_boneCount++] = bone;
                break;
            }
            case IDX_R_END_OF_SKELETON: reading = false; break;
            default:
                ModelPrintf(MT_LOAD_ERROR, 1, "unknow keyword in CSkeleton::LoadFromStream \"%s\"\n",
                            s.GetTokenBuffer());
                // Leaves the loop the same way as END_OF_SKELETON, so the bones already read are
                // still linked.
                reading = false;
                break;
        }
    }
    LinkBones();
    return 0;
}

int CSkeleton::SaveToStream(SaveStream& s) {
    s.Begin("SKELETON");
    InstallWriterTable(s);
    s.WriteKeyStringLine(IDX_W_SKELETON, kSavedName);
    s.AddIndent(2);
    s.WriteKeyStringLine(IDX_W_SOURCE_FILE, kSavedName);
    for (int i = 0; i < m_boneCount; ++i) {
        m_bones[i]->SaveToStream(s);
        // Needed after each bone, as END_OF_SKELETON has to be written from this table.
        InstallWriterTable(s);
    }
    s.AddIndent(-2);
    s.WriteKeyLine(IDX_W_END_OF_SKELETON);
    return 0;
}

// A bone without a name is found by "", but a null name finds nothing. The first match wins.
int CSkeleton::FindBoneIndex(const char* name) {
    if (name == nullptr) return -1;
    for (int i = 0; i < m_boneCount; ++i) {
        const char* own = m_bones[i]->GetName();
        if (std::strcmp(own != nullptr ? own : "", name) == 0) return i;
    }
    return -1;
}

CBasicBone* CSkeleton::FindBone(const char* name) {
    const int index = FindBoneIndex(name);
    return index >= 0 ? m_bones[index] : nullptr;
}

CBasicBone* CSkeleton::GetBone(int index) {
    return index >= 0 && index < m_boneCount ? m_bones[index] : nullptr;
}

// Clears the slots and the count, so the skeleton can be filled again and a second call does
// nothing.
void CSkeleton::DeleteBones() {
    for (int i = 0; i < m_boneCount; ++i) {
        delete m_bones[i];
        m_bones[i] = nullptr;
    }
    m_boneCount = 0;
}

int CSkeleton::AddBone(const nuk::CStr& name) {
    if (m_boneCount >= kMaxSkeletonBones) {
        NUK_ASSERT_RLS("skeleton \"%s\" holds %i bones already", m_fileName.GetText(), kMaxSkeletonBones);
        return -1;
    }
    CBone* bone = new CBone;
    bone->SetName(name.GetText());
    m_bones[m_boneCount++] = bone;
    // The answer is a count, not an index: the first bone gives 1 and stands at index 0.
    return m_boneCount;
}

CMemUsageList& CSkeleton::GetMemUsage(CMemUsageList& list) {
    CBasicSkeleton::GetMemUsage(list);
    // The whole pointer table is counted, however few bones it holds.
    list.AddEntry(int(sizeof(m_bones)), "Skeleton", false);
    for (int i = 0; i < m_boneCount; ++i) {
        CMemUsageList own;
        list.Merge(m_bones[i]->GetMemUsage(own));
    }
    return list;
}
