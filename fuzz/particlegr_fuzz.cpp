// Fuzz target: the PARTICLEGR reader with its members, named (a member file the harness
// provides, or the input itself) or inline, the copy of a group and its run-time state.
//
// Invariants checked beyond crashes: the reader stops (a group that names itself is refused),
// a group that loads writes out in both forms and loads back with as many members, its copy
// writes the same text, its own PARTICLEGR_CURRENT block reads back, and releasing the group
// and its copy leaves no member registered.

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

// The member file every input may name.
const char kMember[] = "#!TXT#PARTICLE#\r\nPARTICLE \"\" NUM_OF_PARTICLES 4 END_TIME_MS 500 LIFE_TIME 300 "
                       "START_VELOCITY 7 0 0 0 20 END_OF_PARTICLE\r\n";
const char kSeedGroup[] =
    "#!TXT#PARTICLEGR#\r\nPARTICLEGR \"\" MAXIMAL_STEP 50\r\n"
    "PARTICLE_GROUP NAME \"member.ptc\" TRANSF_MATRIX 1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1 START_TIME 100 "
    "END_OF_PARTICLE_GROUP\r\n"
    "PARTICLE_GROUP PARTICLE \"\" NUM_OF_PARTICLES 2 END_TIME_MS 300 END_OF_PARTICLE END_OF_PARTICLE_GROUP\r\n"
    "PARTICLE_GROUP NAME \"nested.ptc\" END_OF_PARTICLE_GROUP\r\n"
    "END_OF_PARTICLEGR\r\n";
const char kNested[] = "#!TXT#PARTICLEGR#\r\nPARTICLEGR \"\" PARTICLE_GROUP NAME \"member.ptc\" "
                       "END_OF_PARTICLE_GROUP END_OF_PARTICLEGR\r\n";

using particle_fuzz::Enter;

void WriteMembers() {
    fuzz::WriteWholeFile("member.ptc", kMember, sizeof kMember - 1);
    fuzz::WriteWholeFile("nested.ptc", kNested, sizeof kNested - 1);
}

std::string Save(CBasicParticle* p, const char* name, bool binary) {
    particle_fuzz::WriteParticleFile(p, name, binary);
    return fuzz::ReadWholeFile(name);
}

// The particle slots of a group's emitters, nested groups included.
long Slots(const CParticleGr* g) {
    long slots = 0;
    for (const SParticleGroupEntry& entry : g->GetChildren()) {
        if (entry.Child == nullptr) continue;
        if (entry.Child->GetKind() == MK_particleGroup)
            slots += Slots(static_cast<const CParticleGr*>(entry.Child));
        else
            slots += static_cast<const CParticle*>(entry.Child)->NumOfParticles;
    }
    return slots;
}

void Exercise(CParticleManager& particles, CParticleGr* g) {
    if (g->GetLoadResult() != 0) return;
    for (bool binary : {false, true}) {
        Save(g, "out", binary);
        CBasicParticle* back = particles.GetParticle("out", true, false);
        FUZZ_CHECK(back != nullptr && back->GetLoadResult() == 0, "a written group loads back");
        FUZZ_CHECK(back->GetKind() == MK_particleGroup, "it loads as a group");
        FUZZ_CHECK(static_cast<CParticleGr*>(back)->GetChildren().size() == g->GetChildren().size(),
                   "with as many members");
        particles.Release(back);
    }
    CBasicParticle* copy = particles.Duplicate(g, true);
    FUZZ_CHECK(copy != nullptr && copy->GetKind() == MK_particleGroup, "a group copies as a group");
    copy->SetMaxStep(g->GetMaxStep());  // the one value a copy does not take
    FUZZ_CHECK(Save(copy, "copy", false) == Save(g, "out", false), "the copy writes the same text");
    particles.Release(copy);
    // Steps of a million particles (each perhaps reporting a bad distribution) take longer
    // than a fuzz run may; the loader is what this target is about.
    if (Slots(g) > 256) return;
    g->SetMaxStep(100);
    g->AdvanceTime(300);
    {
        std::unique_ptr<SaveStream> out(CreateSaveStream(nullptr, "state", true, false));
        out->Begin("STATE");  // a binary file is known by its header
        FUZZ_CHECK(g->SaveCurrent(*out) == 0, "the state writer answers 0");
    }
    std::unique_ptr<LoadStream> in(OpenLoadStream(nullptr, "state"));
    FUZZ_CHECK(in && g->LoadCurrent(*in) == 0, "the group's own state reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Enter();
    SeedParticleRandom(1);
    WriteMembers();
    fuzz::WriteWholeFile("input", data, size);
    CMeshManager meshes;
    {
        CModelManager models(nullptr, nullptr, &meshes);
        CParticleManager particles(&models);
        std::unique_ptr<LoadStream> in(OpenLoadStream(nullptr, "input"));
        if (in) {
            // Always read as a group, whatever the header says.
            CParticleGr* g = new CParticleGr(&models, &particles);
            g->SetFileName("input");
            g->SetLoadResult(g->LoadFromStream(*in));
            particles.Register(g, true);
            in.reset();
            Exercise(particles, g);
            CBasicParticle* held = g;
            particles.Release(held);
        }
        FUZZ_CHECK(particles.GetSharedCount() == 0 && particles.GetExclusiveCount() == 0,
                   "releasing the group leaves no member registered");
    }
    fuzz::ClearWork();
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    Enter();
    WriteMembers();
    CMeshManager meshes;
    CModelManager models(nullptr, nullptr, &meshes);
    CParticleManager particles(&models);
    fuzz::WriteWholeFile("seed", kSeedGroup, sizeof kSeedGroup - 1);
    CBasicParticle* g = particles.GetParticle("seed", true, false);
    if (g != nullptr) {
        for (bool binary : {false, true}) sink.Add(binary ? "group-binary" : "group-text", Save(g, "seed-out", binary));
        particles.Release(g);
    }
    fuzz::ClearWork();
}
