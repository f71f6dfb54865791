#pragma once
// CSkeletonManager: the registry of skeletons. It recognises a skeleton file by its first
// keyword and makes the skeleton that then reads it, creates empty skeletons by type, hands
// out references to registered skeletons and deletes a skeleton when its last reference is
// released. Every skeleton it makes is registered and knows the manager as its owner. The
// OpenGL window owns one.

#include "NUK/Vector.h"

class CMemUsageList;
class CSkeleton;
class LoadStream;

class CSkeletonManager {
public:
    CSkeletonManager();
    // Reports every skeleton still registered ("non-dealocated skeleton:...", ERROR); those
    // are not deleted (their users may still hold them).
    virtual ~CSkeletonManager();
    CSkeletonManager(const CSkeletonManager&) = delete;
    CSkeletonManager& operator=(const CSkeletonManager&) = delete;

    // Reads the first keyword and puts it back. SKELETON: a new registered, empty skeleton
    // holding one reference for the caller, which then lets it read the stream (its
    // LoadFromStream starts at that keyword) and releases it when done. Anything else: null
    // after "Unknown skeleton type: %s in file %s\n".
    virtual CSkeleton* Load(LoadStream& s);
    // Type 1: a new registered, empty skeleton with one reference; any other type: null.
    virtual CSkeleton* Create(int type);

    // One more reference to skeleton; one that is not registered is reported first.
    CSkeleton* GetSkeleton(CSkeleton* skeleton);
    // One reference less. Null: true. With references left the caller's pointer is cleared
    // and the answer is true; at none a registered skeleton is deleted and unregistered
    // (pointer cleared, true), an unregistered one answers false and keeps the pointer.
    bool Release(CSkeleton*& skeleton);
    bool IsRegistered(const CSkeleton* skeleton) const;
    unsigned GetSkeletonCount() const { return m_skeletons.Size(); }

    // Each skeleton's report, then "SkeletonManager".
    CMemUsageList& GetMemUsage(CMemUsageList& list);

private:
    CSkeleton* MakeRegistered();

    nuk::CVector<CSkeleton*> m_skeletons;
};
