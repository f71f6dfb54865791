/*
 * Carries the state and defaults that the kinds of texture animation share: the descriptor, the
 * two time-binding flags, access to the manager's services and the plain way to hand out a copy.
 * The setters store a flag and then check the pair, while the getters settle the waiting script
 * frames first, because those can still change the flags. An animation without a manager works too
 * and gets neutral answers from the helpers.
 */
#include "libkestle/core/texanim/TexAnimBasic.h"

#include "NUK/Assert.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/texanim/TexAnimFrameLengths.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimScriptReads.h"

CTexAnimBasic::CTexAnimBasic(CTexAnimManager* manager, int kind)
    : m_kind(kind), m_manager(manager), m_desc(manager != nullptr ? manager->GetTextureManager() : nullptr) {}

CTexAnimBasic::~CTexAnimBasic() { ForgetTexAnimFrame(*this); }

void CTexAnimBasic::NoteLength(float length) { NoteTexAnimLength(*this, length); }

TexAnimDesc* CTexAnimBasic::GetDesc() { return &m_desc; }

TexAnimDesc* CTexAnimBasic::GetCurrentDesc() { return &m_desc; }

CMemUsageList& CTexAnimBasic::GetMemUsage(CMemUsageList& list) {
    list.AddEntry(static_cast<int>(sizeof(CTexAnimBasic)), "TexAnimBasic", false);
    return list;
}

void CTexAnimBasic::GetDescCopy(TexAnimDesc* descOut) {
    if (descOut == nullptr) {
        NUK_ASSERT_FATAL("descOut");
        return;
    }
    descOut->CopyWithCombine(*GetDesc());
}

// Both flags clear is allowed. As each setter checks right after storing, a switch from real time
// to game time has to clear the old flag before it sets the new one.
void CTexAnimBasic::CheckBoundFlags() const {
    if (m_boundToRealTime && m_boundToGameTime)
        NUK_ASSERT_RLS("(boundToRealTime && !boundToGameTime) || (!boundToRealTime && boundToGameTime) || "
                       "(!boundToRealTime && !boundToGameTime)");
}

void CTexAnimBasic::SetBoundToRealTime(bool value) {
    m_boundToRealTime = value;
    CheckBoundFlags();
}

void CTexAnimBasic::SetBoundToGameTime(bool value) {
    m_boundToGameTime = value;
    CheckBoundFlags();
}

bool CTexAnimBasic::IsBoundToRealTime() const {
    SettleTexAnimFrames();
    return m_boundToRealTime;
}

bool CTexAnimBasic::IsBoundToGameTime() const {
    SettleTexAnimFrames();
    return m_boundToGameTime;
}

CTextureManager* CTexAnimBasic::GetTextureManager() const {
    return m_manager != nullptr ? m_manager->GetTextureManager() : nullptr;
}

int CTexAnimBasic::GetMaxAnisotropy() const { return m_manager != nullptr ? m_manager->GetMaxAnisotropy() : 1; }

CTexAnimBasic* CTexAnimBasic::CopyNow(CTexAnimCopies& /*copies*/) {
    // An animation that no longer matches its own descriptor cannot stand in for a fresh read.
    if (!IsEqual(*GetDesc())) return nullptr;
    AddRef();
    return this;
}

bool CTexAnimBasic::AdoptCopy(CTexAnimBasic* copy) const { return m_manager != nullptr && m_manager->Adopt(copy); }
