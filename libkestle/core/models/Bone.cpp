/*
 * Gives a bone its names, its matrix and, in CBone, an optional animation track that it owns.
 * Loading takes the name, then PARENT, PIVOT and ANIMATION in any order, until END_OF_BONE repeats
 * the name. PIVOT fills m_matrix, the last resort of GetMatrix when neither a track frame nor an
 * override applies. The parent is loaded as a name only; GetLocalMatrix works relative to it once
 * SetParent has supplied the pointer.
 */
#include "libkestle/core/models/Bone.h"

#include <cstring>
#include <span>
#include <string>

#include "libkestle/core/models/Animation.h"
#include "libkestle/core/models/SkeletalStreams.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/KeywordPlaces.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// Names mode: the ids are the code's own.
const char* const kReaderWords[] = {"PARENT", "PIVOT", "ANIMATION", "END_OF_BONE"};
// BONE is missing because the skeleton's reader has already consumed it when a bone starts
// loading.
const int kReaderIds[] = {1, 2, 3, 4};
enum { IDX_R_PARENT = 1, IDX_R_PIVOT, IDX_R_ANIMATION, IDX_R_END_OF_BONE };

// ANIMATION is missing because the track writes that keyword itself.
const char* const kWriterWords[] = {"BONE", "PIVOT", "PARENT", "END_OF_BONE"};
const int kWriterIds[] = {1, 2, 3, 4};
enum { IDX_W_BONE = 1, IDX_W_PIVOT, IDX_W_PARENT, IDX_W_END_OF_BONE };

void InstallReaderTable(LoadStream& s) { s.SetKeywords(kReaderWords, kReaderIds, nullptr, 4); }
void InstallWriterTable(SaveStream& s) { s.SetKeywords(kWriterWords, kWriterIds, nullptr, 4); }

// The caller frees the copy with delete[]. Null stays null, which keeps "no parent" apart from an
// empty parent name.
char* CopyOf(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// The frames of a track, bit for bit: the value of an ANIMATION.
std::string FrameBytes(const CAnimation& track) {
    std::string bytes = ValueBytes(track.GetFrameCount());
    for (int i = 0; i < track.GetFrameCount(); ++i) AppendValueBytes(bytes, std::span<const float>(track.GetFrame(i).m));
    return bytes;
}

}  // namespace

// ---- CBasicBone ------------------------------------------------------------------------------

CBasicBone::CBasicBone() {
    m_matrix.SetIdentity();
    m_localMatrix.SetIdentity();
}

CBasicBone::~CBasicBone() {
    delete[] m_name;
    delete[] m_parentName;
}

int CBasicBone::LoadFromStream(LoadStream&) { return -1; }

const CMat4* CBasicBone::GetMatrix(float) { return &m_matrix; }

// Multiplies the bone's matrix by the inverse of its parent's at the same time. With pure
// translations, a bone at x = 5 under a parent at x = 2 gives x = 3. The result sits in
// m_localMatrix, so the next call overwrites it; without a parent the pointer from GetMatrix is
// passed on instead.
const CMat4* CBasicBone::GetLocalMatrix(float time) {
    const CMat4* own = GetMatrix(time);
    if (m_parent == nullptr) return own;
    CMat4 parentInverse;
    m_parent->GetMatrix(time)->GetInverse(&parentInverse);
    // Copied first, because own may point at a frame of the track, which must not be changed.
    m_localMatrix = *own;
    m_localMatrix *= parentInverse;
    return &m_localMatrix;
}

void CBasicBone::SetMatrixOverride(const CMat4*) {}

void CBasicBone::SetMatrix(const CMat4& m, float) { m_matrix = m; }

CMemUsageList& CBasicBone::GetMemUsage(CMemUsageList& list) {
    int bytes = int(sizeof(CBasicBone));
    if (m_name != nullptr) bytes += int(std::strlen(m_name));
    if (m_parentName != nullptr) bytes += int(std::strlen(m_parentName));
    list.AddEntry(bytes, "BasicBone", false);
    return list;
}

void CBasicBone::SetName(const char* name) {
    // Copying before freeing lets name be the bone's current text.
    char* copy = CopyOf(name);
    delete[] m_name;
    m_name = copy;
}

void CBasicBone::SetParentName(const char* name) {
    char* copy = CopyOf(name);
    delete[] m_parentName;
    m_parentName = copy;
}

// ---- CBone -----------------------------------------------------------------------------------

CBone::CBone() = default;

CBone::~CBone() { delete m_animation; }

// Takes ownership of animation and frees the previous track; null just removes it. The check for
// the same pointer keeps the bone from deleting the track it is about to hold.
void CBone::SetAnimation(CAnimation* animation) {
    if (animation == m_animation) return;
    delete m_animation;
    m_animation = animation;
}

int CBone::LoadFromStream(LoadStream& s) {
    InstallReaderTable(s);
    // A body without PIVOT thus ends with the identity, not with a matrix set earlier.
    m_matrix.SetIdentity();
    const char* name = ReadSkeletalName(s, "BONE");
    if (name == nullptr) return -1;
    SetName(name);
    // Each keyword given again replaces the earlier value.
    CGivenKeyword parents, pivots, animations;
    for (;;) {
        const int key = s.GetKey();
        switch (key) {
            case IDX_R_PARENT: {
                // All three keywords follow one order: Given before the value is read, Read with
                // its bytes afterwards, and Settle when the bone ends.
                parents.Given(&s, "PARENT");
                const char* parent = ReadSkeletalName(s, "BONE PARENT");
                if (parent == nullptr) return -1;
                parents.Read(&s, ValueBytes(parent));
                SetParentName(parent);
                break;
            }
            case IDX_R_PIVOT:
                pivots.Given(&s, "PIVOT");
                s.GetMatrix(m_matrix.m);
                pivots.Read(&s, ValueBytes(std::span<const float>(m_matrix.m)));
                break;
            case IDX_R_ANIMATION: {
                animations.Given(&s, "ANIMATION");
                CAnimation* track = new CAnimation;
                if (track->LoadFromStream(s) != 0) {
                    // The bone takes even a track that failed to load, so that its destructor
                    // frees it.
                    SetAnimation(track);
                    return -1;
                }
                animations.Read(&s, FrameBytes(*track));
                SetAnimation(track);
                // The track replaced the keyword table; PARENT, PIVOT and END_OF_BONE need this
                // one back.
                InstallReaderTable(s);
                break;
            }
            case IDX_R_END_OF_BONE: {
                parents.Settle(&s);
                pivots.Settle(&s);
                animations.Settle(&s);
                const char* closing = s.GetString();
                // The closing name must match exactly: a bone opened as "arm" and closed as "leg"
                // fails.
                return closing != nullptr && std::strcmp(closing, m_name) == 0 ? 0 : -1;
            }
            // An unknown keyword fails the bone, and with it the skeleton's load, whereas one
            // between bones only ends the reading.
            default: return -1;
        }
    }
}

// A track with frames comes before the override, which comes before m_matrix. An empty track
// answers null and falls through to the other two. The caller gets a pointer to stored data, not a
// copy.
const CMat4* CBone::GetMatrix(float time) {
    if (m_animation != nullptr) {
        const CMat4* frame = m_animation->GetMatrixAt(time);
        if (frame != nullptr) return frame;
    }
    if (m_override != nullptr) return m_override;
    return &m_matrix;
}

CMemUsageList& CBone::GetMemUsage(CMemUsageList& list) {
    CBasicBone::GetMemUsage(list);
    if (m_animation != nullptr) m_animation->GetMemUsage(list);
    // Only what CBone adds to its base is counted, since the base has entered its own size above.
    list.AddEntry(int(sizeof(CBone) - sizeof(CBasicBone)), "Bone", false);
    return list;
}

int CBone::SaveToStream(SaveStream& s) {
    InstallWriterTable(s);
    // Used for both the opening and the closing line, so a nameless bone is still written with
    // matching names.
    const char* name = m_name != nullptr ? m_name : "";
    s.WriteKeyStringLine(IDX_W_BONE, name);
    s.AddIndent(2);
    // Left out for a bone without a parent, so that its parent name is not set on loading.
    if (m_parentName != nullptr) s.WriteKeyStringLine(IDX_W_PARENT, m_parentName);
    s.WriteKeyLine(IDX_W_PIVOT);
    // This is the stored matrix, even while a track or an override decides what GetMatrix answers;
    // the override itself is not written.
    s.WriteMatrixLine(m_matrix.m);
    if (m_animation != nullptr) {
        m_animation->SaveToStream(s);
        InstallWriterTable(s);
    }
    s.AddIndent(-2);
    s.WriteKeyStringLine(IDX_W_END_OF_BONE, name);
    return 0;
}
