#include "libkestle/core/particles/ParticleRandom.h"

#include <cmath>

namespace {

CParticleRandom g_ownGenerator;
IParticleRandom* g_generator = &g_ownGenerator;

constexpr float kUniformScale = 3.051851e-5f;
// Scales the mean of |E| (E drawn from the exponential envelope below) to 1.
constexpr float kGaussScale = 1.2539185f;
constexpr int kMaxGaussRounds = 10000;

}  // namespace

IParticleRandom::~IParticleRandom() = default;

int CParticleRandom::Next() {
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7FFFu);
}

IParticleRandom& ParticleRandom() { return *g_generator; }

void SetParticleRandom(IParticleRandom* generator) { g_generator = generator != nullptr ? generator : &g_ownGenerator; }

void SeedParticleRandom(unsigned seed) { g_ownGenerator.Seed(seed); }

float ParticleUniform() { return static_cast<float>(ParticleRand()) * kUniformScale; }

// Rejection sampling of |x| under a half bell from an exponential envelope; one more draw
// picks the sign.
float GaussRandom(float sigma) {
    if (sigma == 0.f) return 0.f;
    float e = 0.f;
    // A generator that never accepts (one answering 32767 for ever) must not hang the caller.
    for (int round = 0; round < kMaxGaussRounds; ++round) {
        float u1 = ParticleUniform();
        if (u1 == 0.f) u1 = 1.f;
        e = -std::log(u1);
        const float u2 = ParticleUniform();
        if (std::exp(-(e - 1.f) * (e - 1.f) * 0.5f) >= u2) break;
    }
    const float value = e * sigma * kGaussScale;
    return (ParticleRand() & 1) != 0 ? value : -value;
}

float CeilF(float value) { return std::ceil(value); }
