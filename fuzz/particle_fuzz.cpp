// Fuzz target: the particle file loader (the particle manager's typing by header or first
// keyword, the PARTICLE and PARTICLEGR readers) over a file in either stream form, then a few
// steps of the emitter and its run-time state written and read back.
//
// Invariants checked beyond crashes: every reader stops, a particle file that loads writes
// out in both forms and loads back with the same lists, a few steps never create more
// particles than the emitter has slots, the emitter's own PARTICLE_CURRENT block reads back,
// and releasing everything leaves the manager empty.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ParticleFuzzSupport.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/particles/Particle.h"
#include "libkestle/core/particles/ParticleGr.h"
#include "libkestle/core/particles/ParticleManager.h"
#include "libkestle/core/particles/ParticleRandom.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// An emitter with something in every list; the seeds are what the engine writes of it.
const char kSeedBody[] =
    "#!TXT#PARTICLE#\r\nPARTICLE \"\" EXT_NAMES PNAME \"EXTCOL\" END_OF_EXT_NAMES MAXIMAL_STEP 40 "
    "END_TIME_MS 1000 START_TIME_MS 100 NUM_OF_PARTICLES 8 START_CREATION 0 END_CREATION 0.5 CYCLE TRUE "
    "RESPAWN TRUE CONTACT_COEF 0.8 DAMPING 0.1 DRIFT 2 CLIP 1 LIFE_TIME 300 LIFE_SIGMA 20 MASS 2 "
    "MASS_SIGMA 0.5 BLEND_TYPE 1 BILLBOARD_SIGMA 0.2 SHAPE 1 RADIUS 3 GRAVITY TRUE "
    "START_POSITION 8 0 0 0 1 1 1000 0 0 1 2 3 START_VELOCITY 6 0 0 0 0 0 1 1 2 "
    "START_ANGVELOCITY 4 0 0 1 0 0 0 0 0 "
    "ATTRACTOR START_TIME 0 END_TIME 1 START_POS 1 2 3 END_POS 4 5 6 END_INTENSITY 5 END_OF_ATTRACTOR "
    "FORCE END_VECTOR 0 0 -9 END_OF_FORCE "
    "COLOR MIN_END_COLORA 0 0 0 0 MAX_START_COLORA 1 0 0 1 END_OF_COLOR "
    "SIZE MIN_END_SIZE 3 END_OF_SIZE COLPLANE NORMAL 0 0 1 CUTOFF 1 END_OF_COLPLANE "
    "COLSPHERE POSITION 0 0 5 RADIUS 2 END_OF_COLSPHERE END_OF_PARTICLE\r\n";
const char kSeedGroup[] =
    "#!TXT#PARTICLEGR#\r\nPARTICLEGR \"\" MAXIMAL_STEP 50 PARTICLE_GROUP PARTICLE \"\" NUM_OF_PARTICLES 3 "
    "END_TIME_MS 400 LIFE_TIME 200 END_OF_PARTICLE TRANSF_MATRIX 1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1 "
    "START_TIME 100 END_OF_PARTICLE_GROUP END_OF_PARTICLEGR\r\n";

using particle_fuzz::Enter;

size_t ListSizes(CBasicParticle* p) {
    if (p->GetKind() == MK_particleGroup) return static_cast<CParticleGr*>(p)->GetChildren().size();
    CParticle* e = static_cast<CParticle*>(p);
    return e->Attractors.size() + 10 * e->Forces.size() + 100 * e->ColorKeys.size() + 1000 * e->SizeKeys.size() +
           10000 * e->ColPlanes.size() + 100000 * e->ColSpheres.size() + 1000000 * e->ExtNames.size() +
           10000000 * e->PartModels.size();
}

void Exercise(CParticleManager& particles, CBasicParticle* p) {
    if (p->GetLoadResult() != 0) return;
    for (bool binary : {false, true}) {
        particle_fuzz::WriteParticleFile(p, "out", binary);
        CBasicParticle* back = particles.GetParticle("out", true, false);
        FUZZ_CHECK(back != nullptr && back->GetLoadResult() == 0, "a written particle file loads back");
        FUZZ_CHECK(back->GetKind() == p->GetKind(), "it loads as the same kind");
        FUZZ_CHECK(ListSizes(back) == ListSizes(p), "it loads back with the same lists");
        particles.Release(back);
    }
    if (p->GetKind() != MK_particleSystem) return;
    CParticle* e = static_cast<CParticle*>(p);
    if (e->NumOfParticles > 256) return;
    e->AdvanceTime(250);
    FUZZ_CHECK(e->LiveCount >= 0 && e->LiveCount <= e->NumOfParticles, "no more particles than slots");
    {
        std::unique_ptr<SaveStream> out(CreateSaveStream(nullptr, "state", false, false));
        FUZZ_CHECK(e->SaveCurrent(*out) == 0, "the state writer answers 0");
    }
    std::unique_ptr<LoadStream> in(OpenLoadStream(nullptr, "state"));
    FUZZ_CHECK(in && e->LoadCurrent(*in) == 0, "the emitter's own state reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Enter();
    SeedParticleRandom(1);
    fuzz::WriteWholeFile("input", data, size);
    CMeshManager meshes;
    {
        CModelManager models(nullptr, nullptr, &meshes);
        {
            CParticleManager particles(&models);
            CBasicParticle* p = particles.GetParticle("input", true, false);
            if (p != nullptr) {
                Exercise(particles, p);
                particles.Release(p);
            }
            FUZZ_CHECK(particles.GetSharedCount() == 0 && particles.GetExclusiveCount() == 0,
                       "releasing what was loaded leaves nothing registered");
        }
    }
    fuzz::ClearWork();
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    Enter();
    CMeshManager meshes;
    CModelManager models(nullptr, nullptr, &meshes);
    CParticleManager particles(&models);
    for (const char* text : {kSeedBody, kSeedGroup}) {
        fuzz::WriteWholeFile("seed", text, std::string(text).size());
        CBasicParticle* p = particles.GetParticle("seed", true, false);
        if (p == nullptr) continue;
        const std::string base = p->GetKind() == MK_particleGroup ? "group" : "emitter";
        for (bool binary : {false, true}) {
            particle_fuzz::WriteParticleFile(p, "seed-out", binary);
            sink.Add(base + (binary ? "-binary" : "-text"), fuzz::ReadWholeFile("seed-out"));
        }
        particles.Release(p);
    }
    fuzz::ClearWork();
}
