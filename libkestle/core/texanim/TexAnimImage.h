#pragma once
// CTexAnimImage: the texture animation of one still image, named by the descriptor (".tga",
// ".dds", ".rawImage") or embedded in it (RAW_IMAGE). It holds one texture of the texture
// manager and a small play clock, so that a script can show it as a frame for a given
// length. The embedded image stays in the descriptor, so that the descriptor is written back
// as it was read; an animation made from an embedded image is never shared by equality.

#include "libkestle/core/texanim/TexAnimBasic.h"

// An image may be a frame that scripts made from kept reads share: what it holds and does is
// what those gave it (each call below first has SettleTexAnimFrames give back what they put
// off).
class CTexAnimImage : public CTexAnimBasic {
public:
    explicit CTexAnimImage(CTexAnimManager* manager);
    // Gives the texture back to the texture manager (not deleted at once).
    ~CTexAnimImage() override;

    bool IsEqual(const TexAnimDesc& desc) override;
    // Copies desc and loads its texture: 0, or -1 when no texture could be had.
    int Init(const TexAnimDesc& desc) override;
    // Copies desc and keeps it without loading anything: the animation shows no texture and
    // never loads, and only carries the descriptor.
    void InitWithoutTexture(const TexAnimDesc& desc);
    int Save(bool) override { return 0; }
    void Resume() override;
    // Loads the texture again after an Unload, then plays.
    void Start() override;
    void Stop() override;
    bool IsPlaying() override;
    // Gives the texture back while not playing.
    void Unload() override;
    void Play() override { Start(); }
    float GetLength() override;
    float GetTime() override;
    // A time at or past the new length becomes just below it.
    void SetLength(float length) override;
    void SetLoop(bool) override {}
    void Pause() override {}
    // Only for an animation bound to neither real nor game time.
    void SetTime(float time) override;
    // While playing: the time advances; reaching the length wraps it and stops playing.
    void Update(float dt) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    // An image that equals its descriptor is shared by every read; another one (embedded, or
    // with a float that is not a number) is copied with its texture made again from the
    // descriptor (none while this one is unloaded) and its clock.
    CTexAnimBasic* CopyNow(CTexAnimCopies& copies) override;

    // Gets the texture of the descriptor: 0 when a texture id was obtained, else -1.
    int LoadTexture();
    // True when the animation only carries its descriptor (InitWithoutTexture).
    bool IsDescriptorOnly() const { return m_descriptorOnly; }

private:
    void ReleaseTextureId();

    bool m_playing = false;
    float m_length = 100.f;
    float m_time = 0.f;
    bool m_descriptorOnly = false;
};
