#pragma once
// Shared by the particle fuzz targets: the scratch folder made the current one (particle
// files name their members relative to it) with a file system as g_vfs, and a particle
// written to a file in either form with the header its kind is known by.

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/core/particles/BasicParticle.h"
#include "libkestle/core/streams/SaveStream.h"

namespace particle_fuzz {

// Made once per process.
inline void Enter() {
    static bool entered = false;
    if (entered) return;
    entered = true;
    if (chdir(fuzz::Work().c_str()) != 0) std::abort();
    g_vfs = new nuk::CVirtualFileSystem();
}

inline void WriteParticleFile(CBasicParticle* p, const char* name, bool binary) {
    std::unique_ptr<SaveStream> out(CreateSaveStream(nullptr, name, binary, false));
    out->Begin(p->GetKind() == MK_particleGroup ? "PARTICLEGR" : "PARTICLE");
    FUZZ_CHECK(p->SaveToStream(*out) == 0, "the writer answers 0");
    FUZZ_CHECK(out->Close() == 0, "the file is written");
}

}  // namespace particle_fuzz
