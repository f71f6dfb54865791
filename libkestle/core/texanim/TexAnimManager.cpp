#include "libkestle/core/texanim/TexAnimManager.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimImage.h"
#include "libkestle/core/texanim/OggVideoManager.h"
#include "libkestle/core/texanim/TexAnimScript.h"
#include "libkestle/core/texanim/TexAnimVideoOgg.h"
#include "libkestle/core/textures/TextureManager.h"

#include <GL/gl.h>

#include <cstring>
#include <new>

namespace {

constexpr unsigned kUpdatePeriodMs = 10;

// Shared animations compared by this thread in Get (see SharedTexAnimCompareWork).
thread_local long long t_sharedCompared = 0;
// List slots and index entries looked at or moved by this thread's releases (see
// TexAnimListWork).
thread_local long long t_listWork = 0;

CConsole* Console() { return thisApp != nullptr ? thisApp->GetConsole() : nullptr; }

bool ExtensionIs(const char* extension, const char* wanted) {
    return nuk::CStr(extension).EqualsNoCase(nuk::CStr(wanted));
}

// What Create makes for a descriptor, or why it makes nothing.
enum EKind { kind_image, kind_script, kind_video, kind_none };

EKind KindOf(const TexAnimDesc& desc) {
    if (desc.rawImage != nullptr) return kind_image;
    const char* name = desc.fileName.GetText();
    if (name[0] == 0) {
        NUK_ASSERT_RLS("filename empty!\n");
        return kind_none;
    }
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) {
        NUK_ASSERT_RLS("can't extract extension from filename: \"%s\"\n", name);
        return kind_none;
    }
    if (ExtensionIs(dot, ".tga") || ExtensionIs(dot, ".dds") || ExtensionIs(dot, ".rawImage")) return kind_image;
    if (ExtensionIs(dot, ".anim")) return kind_script;
    if (ExtensionIs(dot, ".video")) return kind_video;
    NUK_ASSERT_RLS("unrecognized file ext: \"%s\"\n", name);
    return kind_none;
}

}  // namespace

long long SharedTexAnimCompareWork() { return t_sharedCompared; }

long long TexAnimListWork() { return t_listWork; }

CTexAnimManager::CTexAnimManager(CTextureManager* texMan)
    : m_texMan(texMan), m_oggVideoManager(new (std::nothrow) COggVideoManager) {
    if (thisApp != nullptr && thisApp->GetFrameTimer() != nullptr) {
        m_timer = thisApp->GetFrameTimer();
        m_timerId = m_timer->AddTimer(kUpdatePeriodMs, true, &CTexAnimManager::TimerCallback, this);
    }
}

CTexAnimManager::~CTexAnimManager() {
    if (m_timer != nullptr && m_timerId != -1) m_timer->RemoveTimer(m_timerId);
    // Reads of scripts kept for a load that goes on share frames of ours.
    ForgetTexAnimScriptReads(this);
    ReportStillUsed(m_shared, "some shared texAnims are still used:\n");
    ReportStillUsed(m_exclusive, "some exclusive texAnims are still used:\n");
    if (m_shared.live != 0 || m_exclusive.live != 0) NUK_ASSERT_RLS("some texAnims are still used!\n");
    // A script gives its frames back while it is deleted: take each animation out of its list
    // first, so that every one is deleted exactly once.
    for (SAnimList* list : {&m_exclusive, &m_shared}) {
        while (list->slots.Size() != 0) {
            CTexAnimBasic* anim = list->slots[list->slots.Size() - 1];
            list->slots.Erase(list->slots.end() - 1);
            if (anim == nullptr) continue;
            --list->live;
            anim->SetListSlot(-1);
            if (list == &m_shared) UnindexShared(anim);
            delete anim;
        }
    }
    // Videos unregister from it while they are deleted.
    delete m_oggVideoManager;
}

void CTexAnimManager::ReportStillUsed(const SAnimList& list, const char* heading) const {
    if (list.live == 0) return;
    CConsole::Printf(Console(), MT_WARNING, 1, "%s", heading);
    for (CTexAnimBasic* anim : list.slots)
        if (anim != nullptr)
            CConsole::Printf(Console(), MT_WARNING, 1, "%s still has usage: %i\n", anim->GetDesc()->fileName.GetText(),
                         anim->GetUsage());
}

int CTexAnimManager::GetMaxAnisotropy() const { return m_texMan != nullptr ? m_texMan->GetMaxAnisotropy() : 1; }

CTexAnimBasic* CTexAnimManager::Get(const TexAnimDesc& desc, bool shared) {
    std::string key;
    // An embedded image is its own texture, whatever other descriptors say.
    if (shared && desc.rawImage == nullptr) {
        key = desc.EqualityBytes();
        const auto found = m_sharedIndex.find(key);
        if (found != m_sharedIndex.end()) {
            ++t_sharedCompared;
            if (found->second->IsEqual(desc)) {
                found->second->AddRef();
                return found->second;
            }
        }
    }
    bool loadFailed = false;
    CTexAnimBasic* anim = CreateAnim(desc, shared, &loadFailed);
    if (anim == nullptr && loadFailed) anim = KeepDescriptor(desc, shared);
    if (anim == nullptr) return nullptr;
    anim->InitUsage();
    if (!Append(shared ? m_shared : m_exclusive, anim)) {
        delete anim;
        return nullptr;
    }
    if (shared && desc.rawImage == nullptr) IndexShared(anim, desc, std::move(key));
    return anim;
}

bool CTexAnimManager::MayEqualLater(CTexAnimBasic* anim, const TexAnimDesc& desc) {
    // Scripts, videos and embedded images answer false to every descriptor; an image is equal
    // to a descriptor whose fields compare equal to its own, which a field holding a float that
    // is not a number never does. So an animation not equal to the descriptor it was made or
    // found for is equal to none.
    return anim->IsEqual(desc);
}

void CTexAnimManager::IndexShared(CTexAnimBasic* anim, const TexAnimDesc& desc, std::string key) {
    if (!MayEqualLater(anim, desc)) return;
    const auto [entry, added] = m_sharedIndex.try_emplace(std::move(key), anim);
    if (!added) {
        // The animation of the key no longer equals it (its descriptor was changed since it
        // was indexed): the new one is the first equal one now.
        m_sharedKeys.erase(entry->second);
        entry->second = anim;
    }
    // A node's key stays where it is until the node is erased.
    m_sharedKeys[anim] = &entry->first;
}

void CTexAnimManager::UnindexShared(CTexAnimBasic* anim) {
    const auto key = m_sharedKeys.find(anim);
    if (key == m_sharedKeys.end()) return;
    ++t_listWork;
    m_sharedIndex.erase(*key->second);
    m_sharedKeys.erase(key);
}

CTexAnimBasic* CTexAnimManager::Create(const TexAnimDesc& desc, bool shared) {
    bool loadFailed = false;
    return CreateAnim(desc, shared, &loadFailed);
}

CTexAnimBasic* CTexAnimManager::CreateAnim(const TexAnimDesc& desc, bool shared, bool* loadFailed) {
    CTexAnimBasic* anim = nullptr;
    switch (KindOf(desc)) {
    case kind_image: anim = new CTexAnimImage(this); break;
    case kind_script: anim = new CTexAnimScript(this); break;
    case kind_video: anim = new CTexAnimVideoOgg(this); break;
    case kind_none:
        // A name without a kind the engine knows (no name, no extension, another one) is an
        // image that cannot be loaded: its descriptor is kept all the same.
        *loadFailed = true;
        return nullptr;
    }
    if (anim == nullptr) return nullptr;
    anim->SetShared(shared);
    if (anim->Init(desc) != 0) {
        delete anim;
        *loadFailed = true;
        return nullptr;
    }
    return anim;
}

CTexAnimBasic* CTexAnimManager::KeepDescriptor(const TexAnimDesc& desc, bool shared) {
    if (!m_keptNamedByReader)
        CConsole::Printf(Console(), MT_WARNING, 1, "texture \"%s\" can't be loaded, its descriptor is kept as read\n",
                         desc.fileName.GetText());
    CTexAnimImage* anim = new CTexAnimImage(this);
    if (anim == nullptr) return nullptr;
    anim->SetShared(shared);
    anim->InitWithoutTexture(desc);
    return anim;
}

void CTexAnimManager::Release(CTexAnimBasic*& anim) {
    if (anim == nullptr) return;
    const bool exclusive = !anim->IsShared();
    if (FindIndex(anim, exclusive) < 0) {
        NUK_ASSERT_RLS("texAnim not found!\n");
        anim = nullptr;
        return;
    }
    anim->DecRef();
    if (anim->GetUsage() == 0) {
        RemoveFromList(anim, exclusive);
        delete anim;
    }
    anim = nullptr;
}

bool CTexAnimManager::Append(SAnimList& list, CTexAnimBasic* anim) {
    const unsigned before = list.slots.Size();
    list.slots.Insert(list.slots.end(), 1, anim);
    if (list.slots.Size() == before) return false;
    anim->SetListSlot(static_cast<int>(before));
    ++list.live;
    return true;
}

int CTexAnimManager::FindIndex(CTexAnimBasic* anim, bool exclusive) const {
    if (anim == nullptr) return -1;
    const SAnimList& list = exclusive ? m_exclusive : m_shared;
    // The slot the animation keeps, checked: one of another manager or of no list is not
    // found, whatever slot it names.
    ++t_listWork;
    const int slot = anim->GetListSlot();
    if (slot < 0 || static_cast<unsigned>(slot) >= list.slots.Size() || list.slots[static_cast<unsigned>(slot)] != anim)
        return -1;
    return slot;
}

void CTexAnimManager::RemoveFromList(CTexAnimBasic* anim, bool exclusive) {
    SAnimList& list = exclusive ? m_exclusive : m_shared;
    const int slot = FindIndex(anim, exclusive);
    if (slot < 0) return;
    list.slots[static_cast<unsigned>(slot)] = nullptr;
    --list.live;
    anim->SetListSlot(-1);
    if (!exclusive) UnindexShared(anim);
    CloseUp(list);
}

bool CTexAnimManager::Adopt(CTexAnimBasic* anim) {
    anim->InitUsage();
    return Append(anim->IsShared() ? m_shared : m_exclusive, anim);
}

void CTexAnimManager::MoveToEnd(CTexAnimBasic* anim) {
    const bool exclusive = !anim->IsShared();
    SAnimList& list = exclusive ? m_exclusive : m_shared;
    const int slot = FindIndex(anim, exclusive);
    if (slot < 0 || static_cast<unsigned>(slot) + 1 == list.slots.Size()) return;
    // Appended first: a list that cannot grow leaves it where it was.
    if (!Append(list, anim)) return;
    list.slots[static_cast<unsigned>(slot)] = nullptr;
    --list.live;
    CloseUp(list);
}

void CTexAnimManager::CloseUp(SAnimList& list) {
    // A few empty slots are left be: a list of a handful of animations is not moved at every
    // release.
    constexpr unsigned kEmptyKept = 16;
    const unsigned empty = list.slots.Size() - list.live;
    if (empty <= list.live || empty <= kEmptyKept) return;
    unsigned kept = 0;
    for (unsigned i = 0; i < list.slots.Size(); ++i) {
        CTexAnimBasic* anim = list.slots[i];
        if (anim == nullptr) continue;
        ++t_listWork;
        anim->SetListSlot(static_cast<int>(kept));
        list.slots[kept++] = anim;
    }
    list.slots.Erase(list.slots.begin() + kept, list.slots.end());
}

void CTexAnimManager::TimerCallback(int timerId, void* manager) {
    static_cast<CTexAnimManager*>(manager)->UpdateAll(timerId, static_cast<float>(kUpdatePeriodMs));
}

void CTexAnimManager::UpdateAll(int /*timerId*/, float dt) {
    NoteTexAnimsUpdated();
    // By index: an update never changes the lists, but the lists are read afresh each step.
    for (const SAnimList* list : {&m_exclusive, &m_shared}) {
        for (unsigned i = 0; i < list->slots.Size(); ++i) {
            CTexAnimBasic* anim = list->slots[i];
            if (anim != nullptr && anim->IsBoundToRealTime()) anim->Update(dt);
        }
    }
}

CMemUsageList& CTexAnimManager::GetMemUsage(CMemUsageList& list) {
    const int bytes = static_cast<int>(sizeof(CTexAnimManager) +
                                       sizeof(CTexAnimBasic*) * (m_shared.live + m_exclusive.live));
    list.AddEntry(bytes, "TexAnimManager", false);
    for (const SAnimList* animList : {&m_shared, &m_exclusive}) {
        for (CTexAnimBasic* anim : animList->slots) {
            if (anim == nullptr) continue;
            CMemUsageList own;
            anim->GetMemUsage(own);
            list.Merge(own);
        }
    }
    return list;
}

// ---- Texture-unit state -----------------------------------------------------------------------

namespace {

const GLenum kCoordinates[] = {GL_S, GL_T, GL_R, GL_Q};
const GLenum kGenEnables[] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
const GLint kGenModes[] = {0, GL_OBJECT_LINEAR, GL_EYE_LINEAR, GL_SPHERE_MAP, GL_REFLECTION_MAP, GL_NORMAL_MAP};
const char* const kMissingKoefs[] = {
    "texAnimDesc->GetTexGenModeSKoefs()->vector", "texAnimDesc->GetTexGenModeTKoefs()->vector",
    "texAnimDesc->GetTexGenModeRKoefs()->vector", "texAnimDesc->GetTexGenModeQKoefs()->vector"};

bool HasColour(const TexAnimDesc& d) {
    return d.texEnvColor.x != 0.f || d.texEnvColor.y != 0.f || d.texEnvColor.z != 0.f || d.texEnvColor.w != 0.f;
}

// The planes of every coordinate generated in mode; plane is GL_EYE_PLANE or GL_OBJECT_PLANE.
void SetPlanes(const TexAnimDesc& d, int mode, GLenum plane) {
    bool any = false;
    for (int c = 0; c < 4; ++c) any = any || d.GetTexGenMode(c) == mode;
    if (!any) return;
    for (int c = 0; c < 4; ++c) {
        if (d.GetTexGenMode(c) != mode) continue;
        const CVec4* koefs = d.GetTexGenKoefs(c);
        if (koefs == nullptr) {
            NUK_ASSERT_RLS("%s", kMissingKoefs[c]);
            continue;
        }
        glTexGenfv(kCoordinates[c], plane, &koefs->x);
        KGL_CHECK();
    }
}

}  // namespace

void CTexAnimManager::PrepareTexAnim(CTexAnimBasic* anim) {
    if (anim == nullptr) return;
    const TexAnimDesc& d = *anim->GetCurrentDesc();
    if (HasColour(d)) glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, &d.texEnvColor.x);
    if (d.texMat != nullptr) {
        glMatrixMode(GL_TEXTURE);
        KGL_CHECK();
        glLoadMatrixf(d.texMat->m);
        glMatrixMode(GL_MODELVIEW);
    }
    for (int c = 0; c < 4; ++c) {
        const int mode = d.GetTexGenMode(c);
        if (mode == TGM_OFF) continue;
        if (mode < 0 || mode > TGM_NORMAL_MAP) {
            NUK_ASSERT_RLS("Unsupported TexGen mode: %i\n", mode);
            continue;
        }
        glTexGeni(kCoordinates[c], GL_TEXTURE_GEN_MODE, kGenModes[mode]);
        KGL_CHECK();
        glEnable(kGenEnables[c]);
        KGL_CHECK();
    }
    SetPlanes(d, TGM_EYE_LINEAR, GL_EYE_PLANE);
    SetPlanes(d, TGM_OBJECT_LINEAR, GL_OBJECT_PLANE);
    if (m_texMan != nullptr) m_texMan->PrepareTexture(anim->GetTextureId());
}

void CTexAnimManager::PrepareTexAnimEnv(CTexAnimBasic* anim) {
    if (anim == nullptr) return;
    const TexAnimDesc& d = *anim->GetCurrentDesc();
    static const GLint kEnvModes[] = {GL_REPLACE, GL_MODULATE, GL_DECAL, GL_BLEND, GL_ADD};
    KGL_CHECK();
    if (d.texEnvMode >= TEM_REPLACE && d.texEnvMode <= TEM_ADD) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kEnvModes[d.texEnvMode]);
    } else if (d.texEnvMode == TEM_COMBINE) {
        const SCombineParams* cp = d.combineParams;
        if (cp == nullptr) {
            NUK_ASSERT_RLS("cp");
        } else {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, cp->combineRGB);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, cp->src0RGB);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, cp->op0RGB);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, cp->src1RGB);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, cp->op1RGB);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, cp->src2RGB);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, cp->op2RGB);
            glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, static_cast<GLint>(cp->scaleRGB));
            KGL_CHECK();
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, cp->combineAlpha);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, cp->src0Alpha);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, cp->op0Alpha);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, cp->src1Alpha);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, cp->op1Alpha);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA, cp->src2Alpha);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, cp->op2Alpha);
            glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, cp->scaleAlpha);
        }
    } else {
        NUK_ASSERT_RLS("false");
    }
    KGL_CHECK();
    PrepareTexAnim(anim);
}

void CTexAnimManager::UnPrepareTexAnim(CTexAnimBasic* anim) {
    if (anim == nullptr) return;
    const TexAnimDesc& d = *anim->GetCurrentDesc();
    if (HasColour(d)) {
        static const GLfloat kNoColour[4] = {0.f, 0.f, 0.f, 0.f};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kNoColour);
    }
    if (d.texMat != nullptr) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        KGL_CHECK();
    }
    for (int c = 0; c < 4; ++c) {
        if (d.GetTexGenMode(c) == TGM_OFF) continue;
        glDisable(kGenEnables[c]);
        KGL_CHECK();
    }
    if (m_texMan != nullptr) m_texMan->UnPrepareTexture(anim->GetTextureId());
}
