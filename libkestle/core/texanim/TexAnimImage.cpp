/*
 * Gives one still image a texture id from the texture manager and a small play clock. Init copies
 * the descriptor and loads at once, while InitWithoutTexture only copies it and makes LoadTexture
 * refuse from then on. Start loads again after Unload has given the texture back, and Update moves
 * the clock until it reaches the length and stops. Calls that read or change the clock run
 * SettleTexAnimFrames first, so they work on settled values. CopyNow either leaves the work to the
 * base class or builds a second animation with its own texture.
 */
#include "libkestle/core/texanim/TexAnimImage.h"

#include "NUK/Assert.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/texanim/TexAnimScriptReads.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"

#include <GL/gl.h>

#include <cfloat>
#include <cmath>
#include <cstring>

CTexAnimImage::CTexAnimImage(CTexAnimManager* manager) : CTexAnimBasic(manager, TAK_IMAGE) { NoteLength(m_length); }

CTexAnimImage::~CTexAnimImage() { ReleaseTextureId(); }

void CTexAnimImage::ReleaseTextureId() {
    // An id of -1 means no texture is held, so an Unload followed by the destructor gives the
    // texture back only once.
    if (m_textureId == -1) return;
    if (CTextureManager* texMan = GetTextureManager()) texMan->ReleaseTexture(m_textureId, false);
    m_textureId = -1;
}

bool CTexAnimImage::IsEqual(const TexAnimDesc& desc) {
    // Two embedded images may differ in every pixel while their descriptors agree.
    if (m_desc.rawImage != nullptr || desc.rawImage != nullptr) return false;
    return m_desc.IsEqual(desc);
}

int CTexAnimImage::Init(const TexAnimDesc& desc) {
    m_desc.Copy(desc);
    // A result other than 0 makes the manager's CreateAnim delete this object; Get then keeps the
    // descriptor in a new image without a texture.
    return LoadTexture();
}

void CTexAnimImage::InitWithoutTexture(const TexAnimDesc& desc) {
    m_desc.Copy(desc);
    m_descriptorOnly = true;
}

// A start by another holder than the script frame list that gave the image its flags is noted
// for that list (see NoteTexAnimFrameStarted).
void CTexAnimImage::Resume() {
    SettleTexAnimFrames();
    NoteTexAnimFrameStarted(*this);
    // Unlike Start, this loads nothing: an image resumed after Unload runs its clock without a
    // texture.
    m_playing = true;
}

void CTexAnimImage::Start() {
    SettleTexAnimFrames();
    NoteTexAnimFrameStarted(*this);
    // The result is not looked at: the clock runs even when no texture could be had, and the next
    // Start tries again.
    if (m_textureId == -1 && !m_descriptorOnly) LoadTexture();
    m_playing = true;
}

void CTexAnimImage::Stop() {
    SettleTexAnimFrames();
    m_playing = false;
}

bool CTexAnimImage::IsPlaying() {
    SettleTexAnimFrames();
    return m_playing;
}

float CTexAnimImage::GetLength() {
    SettleTexAnimFrames();
    return m_length;
}

float CTexAnimImage::GetTime() {
    SettleTexAnimFrames();
    return m_time;
}

void CTexAnimImage::Unload() {
    SettleTexAnimFrames();
    if (m_playing) return;
    ReleaseTextureId();
}

void CTexAnimImage::SetLength(float length) {
    SettleTexAnimFrames();
    NoteTexAnimFrameLengthSet(*this);
    m_length = length;
    NoteLength(length);
    if (m_time >= length) m_time = length - FLT_MIN;
}

void CTexAnimImage::SetTime(float time) {
    SettleTexAnimFrames();
    if (m_boundToRealTime || m_boundToGameTime) return;
    m_time = time;
    NoteTexAnimTimeSet();
}

void CTexAnimImage::Update(float dt) {
    SettleTexAnimFrames();
    if (!m_playing) return;
    m_time += dt;
    if (m_time >= m_length) {
        // The overshoot is kept: with length 100, time 95 and dt 10, the sum 105 wraps to 5. Start
        // does not reset the time, so the next play goes on from 5.
        m_time = std::fmod(m_time, m_length);
        m_playing = false;
    }
}

CMemUsageList& CTexAnimImage::GetMemUsage(CMemUsageList& list) {
    CTexAnimBasic::GetMemUsage(list);
    list.AddEntry(static_cast<int>(m_desc.fileName.Length()) + 13, "TexAnimImage", false);
    return list;
}

int CTexAnimImage::LoadTexture() {
    CTextureManager* texMan = GetTextureManager();
    // The callers here come with m_textureId at -1. An id still held would be overwritten below
    // without being given back.
    if (texMan == nullptr || m_descriptorOnly) return -1;
    TexAnimDesc& d = m_desc;
    const char* name = d.fileName.GetText();
    if (const CRawImage* image = d.rawImage) {
        const bool bgr = image->GetFormat() == GL_BGRA || image->GetFormat() == GL_BGR;
        if (image->GetImageData() != nullptr) {
            // An immutable dynamic texture gets no pixel memory and cannot be marked modified:
            // it is made immutable after its first upload instead.
            const int mutability = d.GetMut();
            if (mutability == TEX_IMMUTABLE) d.SetMut(TEX_IMMUTABLE_AFTER_UPLOAD);
            m_textureId = texMan->CreateDynamicTexture(name, image->GetWidth(), image->GetHeight(), 0,
                                                       image->GetInternalFormat(), d.GetMut(), bgr,
                                                       &d.texParams, d.mipmaps);
            if (m_textureId != -1) {
                CRawImage* pixels = texMan->GetTextureImage(m_textureId);
                if (pixels != nullptr && pixels->GetImageData() != nullptr) {
                    // Never more than either block holds.
                    const int bytes = image->GetDataSize() < pixels->GetDataSize() ? image->GetDataSize()
                                                                                   : pixels->GetDataSize();
                    if (bytes > 0) std::memcpy(pixels->GetImageData(), image->GetImageData(), bytes);
                }
                texMan->SetTextureModified(m_textureId);
            }
            // The mutability was changed only for the creation call. Putting it back keeps the
            // descriptor as it was read, for writing back and for CopyNow.
            d.SetMut(mutability);
        } else {
            if (d.GetMut() != TEX_IMMUTABLE) NUK_ASSERT_RLS("desc.GetMut() == TEX_IMMUTABLE");
            m_textureId = texMan->CreateDynamicTexture(name, image->GetWidth(), image->GetHeight(), 0,
                                                       image->GetInternalFormat(), d.GetMut(), false,
                                                       &d.texParams, d.mipmaps);
        }
    } else {
        m_textureId = texMan->AddTexture(name, d.GetMut(), d.mipmaps, d.texFormat, &d.texParams, false,
                                         d.cubeMap, d.dont_scale);
    }
    return m_textureId != -1 ? 0 : -1;
}

CTexAnimBasic* CTexAnimImage::CopyNow(CTexAnimCopies& copies) {
    SettleTexAnimFrames();
    if (IsEqual(m_desc) || m_manager == nullptr) return CTexAnimBasic::CopyNow(copies);
    auto* copy = new CTexAnimImage(m_manager);
    if (copy == nullptr) return nullptr;
    // Set before AdoptCopy, because the manager picks the shared or the exclusive list by this
    // flag.
    copy->SetShared(m_shared);
    copy->m_desc.Copy(m_desc);
    copy->m_descriptorOnly = m_descriptorOnly;
    // Its own texture, as its own read made it; an unloaded one loads at its next start.
    if ((m_textureId != -1 && copy->LoadTexture() != 0) || !AdoptCopy(copy)) {
        // The destructor also gives back a texture the copy had already loaded.
        delete copy;
        return nullptr;
    }
    copy->m_boundToRealTime = m_boundToRealTime;
    copy->m_boundToGameTime = m_boundToGameTime;
    copy->m_playing = m_playing;
    copy->m_length = m_length;
    copy->NoteLength(m_length);
    // Written directly, since SetTime ignores the call on an animation bound to real or game time,
    // and those flags are already copied.
    copy->m_time = m_time;
    return copy;
}
