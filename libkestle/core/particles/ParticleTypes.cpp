/*
 * Starts a particle world with inverted, empty bounds and defines the two host interfaces'
 * destructors.
 */
#include "libkestle/core/particles/ParticleTypes.h"

#include <cfloat>

IParticleWorld::IParticleWorld() {
    for (int i = 0; i < 3; ++i) {
        Bounds[i] = -FLT_MAX;
        Bounds[3 + i] = FLT_MAX;
    }
}

IParticleWorld::~IParticleWorld() = default;

IParticleForceSource::~IParticleForceSource() = default;
