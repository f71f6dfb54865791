// The run-time state of an emitter (the PARTICLE_CURRENT block): its clock and its created
// particles, each written with the values that differ from what the reader resets; and the
// texture query over the same state.

#include <algorithm>
#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/particles/Particle.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimBasic.h"

namespace {

// Writes and reads back the running state of an emitter through keyword streams, and gathers the
// ids of the textures its live particles use. Saving leaves out a particle's value, the matrix
// excepted, when it equals the default that ReadCurrentParticle sets first, so both sides must
// agree on the defaults. Some defaults come from the emitter's Time, LifeTime and Mass, so its
// parameters must be in place before LoadCurrent runs, and TIME must precede the particles in the
// stream.
enum {
    C_PARTICLE_CURRENT = 1, C_TIME, C_NPARTICLES, C_PARTICLE, C_END_OF_PARTICLE, C_VELOCITY, C_ANGULAR_VELOCITY,
    C_MATRIX, C_ANGLE, C_ANGLE_D, C_PARTICLE_TIME, C_COLOR, C_SIZE, C_COLOR_DIF, C_SIZE_DIF, C_HOME_POSITION,
    C_LIFE_TIME, C_MASS, C_MODEL_NUM, C_CONTACT, C_DURATION_TIME, C_END_OF_PARTICLE_CURRENT,
    C_COUNT = C_END_OF_PARTICLE_CURRENT
};

// The order must follow the enum, because kIds pairs the word at position i with id i + 1.
const char* const kWords[C_COUNT] = {
    "PARTICLE_CURRENT", "TIME", "NPARTICLES", "PARTICLE", "END_OF_PARTICLE", "VELOCITY", "ANGULAR_VELOCITY",
    "MATRIX", "ANGLE", "ANGLE_D", "PARTICLE_TIME", "COLOR", "SIZE", "COLOR_DIF", "SIZE_DIF", "HOME_POSITION",
    "LIFE_TIME", "MASS", "MODEL_NUM", "CONTACT", "DURATION_TIME", "END_OF_PARTICLE_CURRENT"};
const int kIds[C_COUNT] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};

// Negative zero also counts as zero here and is left out of the file; a NaN compares unequal and
// is written.
bool IsZero3(const float v[3]) { return v[0] == 0.f && v[1] == 0.f && v[2] == 0.f; }

// Compared bit by bit, as the reader's reset value 1.0 is.
bool IsOneBits(float v) {
    const float one = 1.f;
    return std::memcmp(&v, &one, sizeof v) == 0;
}

// The format needs exactly one string placeholder, filled with the stream's token text. Returning
// -1 lets a reader report and fail in one statement.
int LoadError(LoadStream& s, const char* format) {
    ModelPrintf(MT_LOAD_ERROR, 1, format, s.GetTokenBuffer());
    return -1;
}

// A negative id stands for no texture and is skipped. The count rises only for ids that were not
// in the list, including those the caller had put there.
void AddOnce(std::vector<int>& ids, int id, int& added) {
    if (id < 0 || std::find(ids.begin(), ids.end(), id) != ids.end()) return;
    ids.push_back(id);
    ++added;
}

}  // namespace

int CParticle::SaveCurrent(SaveStream& s) {
    s.SetKeywords(kWords, kIds, nullptr, C_COUNT);
    s.WriteKeyLine(C_PARTICLE_CURRENT);
    s.AddIndent(2);
    s.WriteKeyIntLine(C_TIME, Time);
    // When the duration is -1 no word is written, and a reader then leaves its DurationTime
    // unchanged.
    if (DurationTime != -1) s.WriteKeyIntLine(C_DURATION_TIME, DurationTime);
    // The count has to come before the first PARTICLE, since LoadCurrent checks each index against
    // it.
    s.WriteKeyIntLine(C_NPARTICLES, LiveCount);
    // This is the same expression the reader uses for its default, so the exact comparison below
    // holds for an unchanged mass.
    const float resetInvMass = 1.f / Mass;
    for (int i = 0; i < LiveCount && i < Capacity; ++i) {
        const SParticle& p = Particles[size_t(i)];
        s.WriteKeyIntLine(C_PARTICLE, i);
        s.AddIndent(2);
        if (!IsZero3(p.Velocity)) s.WriteKeyFloat3Line(C_VELOCITY, p.Velocity[0], p.Velocity[1], p.Velocity[2]);
        if (!IsZero3(p.AngularVelocity))
            s.WriteKeyFloat3Line(C_ANGULAR_VELOCITY, p.AngularVelocity[0], p.AngularVelocity[1], p.AngularVelocity[2]);
        s.WriteKey(C_MATRIX);
        s.WriteMatrix(p.Matrix.m);
        s.EndLine();
        if (p.Angle != 0.f) s.WriteKeyFloatLine(C_ANGLE, p.Angle);
        if (p.AngleSpeed != 0.f) s.WriteKeyFloatLine(C_ANGLE_D, p.AngleSpeed);
        // With Time 500, an age of 500 is left out and read back from TIME, while an age of 120 is
        // written.
        if (p.Age != Time) s.WriteKeyIntLine(C_PARTICLE_TIME, p.Age);
        // A particle owns sixteen floats, RGBA for each of four corners. The first corner is
        // written for all of them, and the reader hands it to SetCorners. An emitter whose buffer
        // is too short for this particle writes no colour, as the reader would refuse it.
        if (size_t(i) * 16 + 16 <= ColorBuffer.size()) {
            const float* c = &ColorBuffer[size_t(i) * 16];
            if (!IsOneBits(c[0]) || !IsOneBits(c[1]) || !IsOneBits(c[2]) || !IsOneBits(c[3]))
                s.WriteKeyFloat4Line(C_COLOR, c[0], c[1], c[2], c[3]);
        }
        if (!IsOneBits(p.Size)) s.WriteKeyFloatLine(C_SIZE, p.Size);
        if (p.ColorDif != 0.f) s.WriteKeyFloatLine(C_COLOR_DIF, p.ColorDif);
        if (p.SizeDif != 0.f) s.WriteKeyFloatLine(C_SIZE_DIF, p.SizeDif);
        if (!IsZero3(p.HomePosition))
            s.WriteKeyFloat3Line(C_HOME_POSITION, p.HomePosition[0], p.HomePosition[1], p.HomePosition[2]);
        if (p.LifeTime != LifeTime) s.WriteKeyIntLine(C_LIFE_TIME, p.LifeTime);
        // The file holds the mass itself and the particle its inverse: an InvMass of 0.25 is
        // written as 4, and the reader inverts it again.
        if (p.InvMass != resetInvMass) s.WriteKeyFloatLine(C_MASS, 1.f / p.InvMass);
        if (p.ModelNum != 0) s.WriteKeyIntLine(C_MODEL_NUM, p.ModelNum);
        if (p.Contact) s.WriteKeyBoolLine(C_CONTACT, true);
        s.AddIndent(-2);
        s.WriteKeyLine(C_END_OF_PARTICLE);
    }
    s.AddIndent(-2);
    s.WriteKeyLine(C_END_OF_PARTICLE_CURRENT);
    return 0;
}

int CParticle::LoadCurrent(LoadStream& s) {
    s.SetKeywords(kWords, kIds, nullptr, C_COUNT);
    if (s.GetKey() != C_PARTICLE_CURRENT) return LoadError(s, "incorrect opening keyword in particle \"%s\"\n");
    for (;;) {
        switch (s.GetKey()) {
        case C_TIME: Time = s.GetInt(); break;
        case C_DURATION_TIME:
            DurationTime = s.GetInt();
            // A duration of zero also turns respawning off, so DURATION_TIME overrides the Respawn
            // flag of the emitter's parameters.
            if (DurationTime == 0) Respawn = false;
            break;
        case C_NPARTICLES:
            LiveCount = s.GetInt();
            // The count may not exceed NumOfParticles. It is set to zero before failing, so that
            // later loops over live particles visit no slots.
            if (LiveCount > NumOfParticles || LiveCount < 0) {
                LiveCount = 0;
                NUK_ASSERT_RLS("nparticles > n_create_particles");
                return -1;
            }
            // The slots of a restored emitter exist whatever it did before (its colours only
            // when it has them).
            if (Capacity < LiveCount) {
                // The slots grow to NumOfParticles, not merely to the restored count: with 10 live
                // of 100 possible, all 100 exist afterwards. Slots that were already there keep
                // their contents, and new ones start zeroed with an identity matrix.
                SParticle empty{};
                empty.Matrix.SetIdentity();
                Particles.resize(size_t(NumOfParticles), empty);
                Capacity = NumOfParticles;
            }
            break;
        case C_PARTICLE: {
            const int i = s.GetInt();
            if (i < 0 || i >= LiveCount || i >= Capacity) {
                NUK_ASSERT_RLS("i < 0 || i >= nparticles");
                return -1;
            }
            // A failed particle ends the whole load; the particles read before it keep their
            // restored values.
            if (ReadCurrentParticle(s, i) != 0) return -1;
            break;
        }
        case C_END_OF_PARTICLE_CURRENT: return 0;
        default: return LoadError(s, "unknown keyword in particle \"%s\"\n");
        }
    }
}

// Resets the slot to the defaults, then overwrites whatever the stream names until
// END_OF_PARTICLE. The index must have been checked by the caller. The Body and Geom handles are
// not touched.
int CParticle::ReadCurrentParticle(LoadStream& s, int i) {
    SParticle& p = Particles[size_t(i)];
    p.Velocity[0] = p.Velocity[1] = p.Velocity[2] = 0.f;
    p.AngularVelocity[0] = p.AngularVelocity[1] = p.AngularVelocity[2] = 0.f;
    p.Matrix.SetIdentity();
    p.Angle = p.AngleSpeed = 0.f;
    // TIME must have been read by now, because a particle without PARTICLE_TIME takes the
    // emitter's clock as its age.
    p.Age = Time;
    p.Size = 1.f;
    p.ColorDif = p.SizeDif = 0.f;
    p.HomePosition[0] = p.HomePosition[1] = p.HomePosition[2] = 0.f;
    p.LifeTime = LifeTime;
    p.InvMass = 1.f / Mass;
    p.ModelNum = 0;
    p.Contact = false;
    // Makes the next ShowBillboards copy the colour buffer to the drawing memory.
    ColorsDirty = true;
    const bool hasColors = size_t(i) * 16 + 16 <= ColorBuffer.size();
    static const float kWhite[4] = {1.f, 1.f, 1.f, 1.f};
    // White is the colour the writer leaves out, so the corners must be white before any COLOR
    // word is read.
    if (hasColors) SetCorners(i, kWhite);
    for (;;) {
        switch (s.GetKey()) {
        case C_VELOCITY: s.GetFloats(p.Velocity, 3); break;
        case C_ANGULAR_VELOCITY: s.GetFloats(p.AngularVelocity, 3); break;
        case C_MATRIX: s.GetMatrix(p.Matrix.m); break;
        case C_ANGLE: p.Angle = s.GetFloat(); break;
        case C_ANGLE_D: p.AngleSpeed = s.GetFloat(); break;
        case C_PARTICLE_TIME: p.Age = s.GetInt(); break;
        case C_COLOR: {
            float rgba[4] = {0.f, 0.f, 0.f, 0.f};
            s.GetFloats(rgba, 4);
            // An emitter without a colour buffer has nowhere to keep the colour.
            if (!hasColors) {
                ModelPrintf(MT_LOAD_ERROR, 1, "COLOR of a particle without colors in \"%s\"\n", s.GetFileName());
                return -1;
            }
            SetCorners(i, rgba);
            break;
        }
        case C_SIZE: p.Size = s.GetFloat(); break;
        case C_COLOR_DIF: p.ColorDif = s.GetFloat(); break;
        case C_SIZE_DIF: p.SizeDif = s.GetFloat(); break;
        case C_HOME_POSITION: s.GetFloats(p.HomePosition, 3); break;
        case C_LIFE_TIME: p.LifeTime = s.GetInt(); break;
        case C_MASS: p.InvMass = 1.f / s.GetFloat(); break;
        case C_MODEL_NUM: p.ModelNum = s.GetInt(); break;
        case C_CONTACT: p.Contact = s.GetBool(); break;
        case C_END_OF_PARTICLE: return 0;
        default: return LoadError(s, "unknown keyword in particle \"%s\"\n");
        }
    }
}

// Returns how many ids were newly added, not the length of the list. As a side effect it moves the
// texture animations to the age of each particle visited, which leaves them at the last particle's
// position.
int CParticle::CollectTextures(std::vector<int>& ids) {
    if ((Billboards && PartMaterials.empty()) || (!Billboards && PartModels.empty())) return 0;
    int added = 0;
    for (int i = 0; i < LiveCount && i < Capacity; ++i) {
        const SParticle& p = Particles[size_t(i)];
        // An age of 250 in a life of 1000 gives 0.25. The order of the arguments matters for a
        // zero life: when 0 / 0 yields a NaN, the comparison fails and min returns its first
        // argument, 1.
        const float fraction = std::min(1.f, float(p.Age) / float(p.LifeTime));
        if (Billboards) {
            if (p.ModelNum < 0 || p.ModelNum >= int(PartMaterials.size()) || m_materials == nullptr) continue;
            const int material = PartMaterials[size_t(p.ModelNum)];
            const SMaterialRecord* record = m_materials->FindRecord(material);
            // The script is moved to this particle's age before its texture id is asked for below.
            if (record != nullptr && !record->texs.empty() && record->texs[0] != nullptr &&
                record->texs[0]->GetKind() == TAK_SCRIPT)
                record->texs[0]->SetTime(fraction);
            AddOnce(ids, m_materials->GetTextureId(material, 0), added);
        } else {
            if (p.ModelNum < 0 || p.ModelNum >= int(PartModels.size())) continue;
            CModel* model = PartModels[size_t(p.ModelNum)];
            if (model == nullptr) continue;
            model->SetTexAnimsTime(fraction);
            IMaterialManager* materials = model->GetMaterialManager();
            if (materials == nullptr) continue;
            // The ids of all meshes are taken, with texture 0 of each mesh's material.
            for (int k = 0; k < model->GetMeshCount(); ++k)
                AddOnce(ids, materials->GetTextureId(model->GetMaterialId(k), 0), added);
        }
    }
    return added;
}
