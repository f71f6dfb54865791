#pragma once
// CHelper: a model helper that follows bones (HELPER block). Besides its pivot it keeps the
// pivot as read and link information that ties it to bones of the model's skeleton; when the
// model's animation time changes, its pivot follows the first linked bone.

#include "libkestle/core/models/Helper.h"
#include "libkestle/core/models/LinkInfo.h"

class CHelper : public CBasicHelper {
public:
    // Type 1, identity pivots, empty link information.
    CHelper();
    // The basic copy, then the base pivot and the link information; type 1.
    CHelper(const CHelper& other);
    ~CHelper() override;

    // The link information takes the time; the pivot becomes base pivot × the first bone
    // link's matrix (the identity when there is none).
    void SetTime(float time) override;
    // The link information's BindBones: 0 when every bone was found, else -1.
    int BindSkeleton(CSkeleton* skeleton) override;
    void UnbindSkeleton() override;
    void GetBoneNames(nuk::CVector<nuk::CStr>& names) override;
    CBasicHelper* Clone() override;
    // Reads a HELPER body: 0, or -1 after "Unknown keyword in CHelper::LoadFromStream - ..."
    // (POINT included) or a failed link information.
    int LoadFromStream(LoadStream& s) override;
    // Writes a HELPER body with the current pivot and the link information; 0.
    int SaveToStream(SaveStream& s) override;
    // "Helper" for the basic part, then "Helper" for what a bone-following helper adds.
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;

    const CMat4& GetBasePivot() const { return m_basePivot; }
    CLinkInfo& GetLinkInfo() { return m_linkInfo; }

private:
    CMat4 m_basePivot;
    CLinkInfo m_linkInfo;
};
