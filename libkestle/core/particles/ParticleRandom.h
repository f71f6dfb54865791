#pragma once
// The random numbers of the particle systems: uniform integers 0 to 32767 from one generator
// of the engine's own, so that a run with the same seed makes the same particles on every
// platform. Tests put a generator of their own in its place.

class IParticleRandom {
public:
    virtual ~IParticleRandom();
    // The next uniform integer, 0 to 32767.
    virtual int Next() = 0;
};

// A linear congruential generator: state = state × 214013 + 2531011, result the state's bits
// 16 to 30.
class CParticleRandom : public IParticleRandom {
public:
    explicit CParticleRandom(unsigned seed = 1) : m_state(seed) {}
    void Seed(unsigned seed) { m_state = seed; }
    int Next() override;

private:
    unsigned m_state;
};

// The generator every particle system draws from: the engine's own unless one was set.
IParticleRandom& ParticleRandom();
// Puts generator in place of the engine's own (null: the engine's own again). The caller
// keeps it alive while it is set.
void SetParticleRandom(IParticleRandom* generator);
// Seeds the engine's own generator.
void SeedParticleRandom(unsigned seed);

// One draw r, 0 to 32767.
inline int ParticleRand() { return ParticleRandom().Next(); }
// One draw scaled to [0, 1]: r × 3.051851e-5, exactly 1 for 32767.
float ParticleUniform();
// A bell-shaped value around 0 whose mean absolute value is close to sigma; 0 for sigma 0
// (no draw then).
float GaussRandom(float sigma);
// The ceiling of value.
float CeilF(float value);
