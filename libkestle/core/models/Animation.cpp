/*
 * Keeps a list of 4x4 matrix frames and reads, writes, samples and compares it. Loading and saving
 * agree on one order: the count, the matrices, then the closing keyword. Both put their own
 * keyword table into the stream, so a caller with words of its own still to handle must install
 * its table again afterwards. Sampling hands out pointers into the list, which adding or loading
 * frames can invalidate.
 */
#include "libkestle/core/models/Animation.h"

#include <cmath>
#include <cstring>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/models/SkeletalStreams.h"
#include "libkestle/core/models/StreamBounds.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// Names mode: the binary form stores the words, so the ids are the code's own.
const char* const kReaderWords[] = {"END_OF_ANIMATION"};
const int kReaderIds[] = {1};
enum { IDX_R_END_OF_ANIMATION = 1 };

// END_OF_ANIMATION is id 2 here but 1 for the reader, so the two sets of ids must not be mixed.
const char* const kWriterWords[] = {"ANIMATION", "END_OF_ANIMATION"};
const int kWriterIds[] = {1, 2};
enum { IDX_W_ANIMATION = 1, IDX_W_END_OF_ANIMATION = 2 };

constexpr int kMatrixFloats = 16;

}  // namespace

CAnimation::CAnimation() = default;
CAnimation::~CAnimation() = default;

void CAnimation::AddFrame(const CMat4& frame) { m_frames.Insert(m_frames.end(), 1, frame); }

int CAnimation::LoadFromStream(LoadStream& s) {
    s.SetKeywords(kReaderWords, kReaderIds, nullptr, 1);
    // A count refused is named as written where it stands.
    const long long countPlace = s.NextReadStart();
    const int n = s.GetInt();
    // The product is taken in long long: 200,000,000 frames would need 3,200,000,000 floats, more
    // than a 32-bit int holds.
    if (n < 0 || !StreamCanHoldNumbers(s, (long long)n * kMatrixFloats, 4)) {
        NoteNumberRefused(s, countPlace, 0, n);
        ModelPrintf(MT_LOAD_ERROR, 1, "ANIMATION in \"%s\": %i frames announced, the file holds fewer\n",
                    s.GetFileName(), n);
        return -1;
    }
    CMat4 identity;
    identity.SetIdentity();
    const unsigned before = m_frames.Size();
    m_frames.Insert(m_frames.begin(), unsigned(n), identity);
    // The size shows whether the insertion took place; reading on without it would write past the
    // list.
    if (m_frames.Size() != before + unsigned(n)) {
        ModelPrintf(MT_LOAD_ERROR, 1, "ANIMATION in \"%s\": no memory for %i frames\n", s.GetFileName(), n);
        return -1;
    }
    for (int i = 0; i < n; ++i) s.GetMatrix(m_frames[unsigned(i)].m);
    const int key = s.GetKey();
    if (key == IDX_R_END_OF_ANIMATION) return 0;
    NoteKeywordOutOfPlace(s, key);
    return -1;
}

int CAnimation::SaveToStream(SaveStream& s) {
    s.Begin("ANIMATION");
    s.SetKeywords(kWriterWords, kWriterIds, nullptr, 2);
    s.WriteKeyIntLine(IDX_W_ANIMATION, int(m_frames.Size()));
    for (const CMat4& frame : m_frames) s.WriteMatrixLine(frame.m);
    s.WriteKeyLine(IDX_W_END_OF_ANIMATION);
    return 0;
}

const CMat4* CAnimation::GetMatrixAt(float t) const {
    const unsigned n = m_frames.Size();
    // Comes first because n is unsigned: for an empty track n - 1 would wrap to a huge index.
    if (n == 0) return nullptr;
    // Outside [0, 1] the frame index would leave the track: clamp to its ends.
    if (!(t > 0.0f)) return &m_frames[0];
    if (t >= 1.0f) return &m_frames[n - 1];
    // With 5 frames, t = 0.6 gives 4 × 0.6 = 2.4 and so frame 2; t = 0.99 still gives frame 3.
    unsigned index = unsigned(float(n - 1) * t);
    if (index >= n) index = n - 1;
    return &m_frames[index];
}

CMemUsageList& CAnimation::GetMemUsage(CMemUsageList& list) const {
    list.AddEntry(int(sizeof(CAnimation) + 64 * m_frames.Size()), "Animation", false);
    return list;
}

// Bits are compared, not values, so 0.0 and -0.0 count as different.
bool CAnimation::HoldsTheFramesOf(const CAnimation& other) const {
    if (m_frames.Size() != other.m_frames.Size()) return false;
    for (unsigned i = 0; i < m_frames.Size(); ++i)
        if (std::memcmp(m_frames[i].m, other.m_frames[i].m, sizeof m_frames[i].m) != 0) return false;
    return true;
}
