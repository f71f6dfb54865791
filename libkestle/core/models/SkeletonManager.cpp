/*
 * Keeps a list of raw skeleton pointers beside the reference count each skeleton holds itself.
 * Load and Create both go through MakeRegistered, which takes the caller's reference and enters
 * the skeleton in the list. GetSkeleton adds references and Release drops them; the drop to zero
 * takes the skeleton off the list and deletes it. The list holds no reference of its own, so an
 * entry lasts only as long as its users' references.
 */
#include "libkestle/core/models/SkeletonManager.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"

namespace {

const char* const kTagWords[] = {"SKELETON"};
const int kTagIds[] = {1};
enum { IDX_SKELETON = 1 };

}  // namespace

CSkeletonManager::CSkeletonManager() = default;

CSkeletonManager::~CSkeletonManager() {
    for (CSkeleton* skeleton : m_skeletons)
        ModelPrintf(MT_ERROR, 1, "non-dealocated skeleton:\"%s\"\n", skeleton->GetFileName());
    m_skeletons.Clear();
}

CSkeleton* CSkeletonManager::MakeRegistered() {
    CSkeleton* skeleton = new CSkeleton(this);
    if (skeleton == nullptr) return nullptr;
    skeleton->AddRef();
    m_skeletons.Insert(m_skeletons.end(), 1, skeleton);
    return skeleton;
}

CSkeleton* CSkeletonManager::Load(LoadStream& s) {
    s.SetKeywords(kTagWords, kTagIds, nullptr, 1);
    CSkeleton* result = nullptr;
    if (s.GetKey() == IDX_SKELETON)
        result = MakeRegistered();
    else
        ModelPrintf(MT_LOAD_OK, 1, "Unknown skeleton type: %s in file %s\n", s.GetTokenBuffer(), s.GetFileName());
    // Done on both paths, and after the message above, which still needs the keyword in the token
    // buffer.
    s.PutBack();
    return result;
}

CSkeleton* CSkeletonManager::Create(int type) { return type == CSkeleton::ST_skeleton ? MakeRegistered() : nullptr; }

// Compares addresses only and never looks into the skeleton, so the cost is linear in the number
// registered.
bool CSkeletonManager::IsRegistered(const CSkeleton* skeleton) const {
    for (const CSkeleton* registered : m_skeletons)
        if (registered == skeleton) return true;
    return false;
}

CSkeleton* CSkeletonManager::GetSkeleton(CSkeleton* skeleton) {
    if (skeleton == nullptr) return nullptr;
    // The report does not end the call: an unregistered skeleton still gains a reference and is
    // returned.
    if (!IsRegistered(skeleton)) NUK_ASSERT_RLS("Invalid pointer passed to CSkeletonManager::GetSkeleton");
    skeleton->AddRef();
    return skeleton;
}

bool CSkeletonManager::Release(CSkeleton*& skeleton) {
    if (skeleton == nullptr) return true;
    const int left = skeleton->Release();
    // The cast makes a negative count large: -1 becomes 4294967295 and takes this branch, so only
    // a count of exactly 0 leads to deletion.
    if (unsigned(left) > 0) {
        skeleton = nullptr;
        return true;
    }
    for (CSkeleton** it = m_skeletons.begin(); it != m_skeletons.end(); ++it) {
        if (*it != skeleton) continue;
        // Erase invalidates the iterator, which is harmless because the loop is left right after
        // the deletion.
        m_skeletons.Erase(it);
        delete skeleton;
        skeleton = nullptr;
        return true;
    }
    return false;
}

CMemUsageList& CSkeletonManager::GetMemUsage(CMemUsageList& list) {
    for (CSkeleton* skeleton : m_skeletons) {
        CMemUsageList own;
        list.Merge(skeleton->GetMemUsage(own));
    }
    list.AddEntry(int(sizeof(CSkeletonManager) + 4 * m_skeletons.Size()), "SkeletonManager", false);
    return list;
}
