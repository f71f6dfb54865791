#pragma once
// CAnimation: the animation track of one bone, a run of whole 4x4 matrices sampled evenly
// over the animation. A time is a fraction of the whole animation: 0 is the first frame, 1
// the last; there is no interpolation and no frame rate of its own.

#include "NUK/Vector.h"
#include "libkestle/core/math/Matrix.h"

class CMemUsageList;
class LoadStream;
class SaveStream;

class CAnimation {
public:
    CAnimation();
    virtual ~CAnimation();
    CAnimation(const CAnimation&) = delete;
    CAnimation& operator=(const CAnimation&) = delete;

    // Reads an ANIMATION body (after the ANIMATION keyword): the frame count, the frames and
    // END_OF_ANIMATION. 0, or -1 for a body that does not end so or whose count is negative or
    // larger than the file can hold (the latter two reported naming the file).
    int LoadFromStream(LoadStream& s);
    // Writes the ANIMATION block (with the stream's "ANIMATION" header when the stream is
    // new); 0.
    int SaveToStream(SaveStream& s);

    // The frame at time t: frame (n - 1) × t cut toward zero. Times below 0 (and NaN) give
    // the first frame, times above 1 the last; null for a track without frames.
    const CMat4* GetMatrixAt(float t) const;
    int GetFrameCount() const { return int(m_frames.Size()); }
    // Frame i (0 <= i < GetFrameCount()).
    const CMat4& GetFrame(int i) const { return m_frames[unsigned(i)]; }
    // Whether other holds the same frames, bit for bit.
    bool HoldsTheFramesOf(const CAnimation& other) const;
    // Appends a frame (for code that builds tracks).
    void AddFrame(const CMat4& frame);

    // Adds "Animation": the object and 64 bytes per frame.
    CMemUsageList& GetMemUsage(CMemUsageList& list) const;

private:
    nuk::CVector<CMat4> m_frames;
};
