// The PARTICLEGR block (a group's members by file name or inline), the PARTICLEGR_CURRENT
// block (the group's clock and its members' run-time state) and the copy of a group.

#include <string>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/particles/Particle.h"
#include "libkestle/core/particles/ParticleGr.h"
#include "libkestle/core/particles/ParticleManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

enum {
    // Ids run from 1 in the same order as kReaderWords and kReaderIds, which lets the last id
    // double as the table size. A new keyword has to go into all three at the same place.
    G_PARTICLEGR = 1, G_PARTICLE_GROUP, G_END_OF_PARTICLE_GROUP, G_PARTICLE, G_NAME, G_MAXIMAL_STEP, G_START_TIME,
    G_TRANSF_MATRIX, G_END_OF_PARTICLEGR, G_COUNT = G_END_OF_PARTICLEGR
};
const char* const kReaderWords[G_COUNT] = {"PARTICLEGR", "PARTICLE_GROUP", "END_OF_PARTICLE_GROUP",
                                           "PARTICLE",   "NAME",           "MAXIMAL_STEP",
                                           "START_TIME", "TRANSF_MATRIX",  "END_OF_PARTICLEGR"};
const int kReaderIds[G_COUNT] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// The writer has no PARTICLE: an inline member writes its own block with its own table.
enum {
    // The numbers differ from the reader's after the third word: NAME is 5 there and 4 here. Each
    // set of ids is valid only with its own table.
    W_PARTICLEGR = 1, W_PARTICLE_GROUP, W_END_OF_PARTICLE_GROUP, W_NAME, W_MAXIMAL_STEP, W_START_TIME,
    W_TRANSF_MATRIX, W_END_OF_PARTICLEGR, W_COUNT = W_END_OF_PARTICLEGR
};
const char* const kWriterWords[W_COUNT] = {"PARTICLEGR", "PARTICLE_GROUP", "END_OF_PARTICLE_GROUP",
                                           "NAME",       "MAXIMAL_STEP",   "START_TIME",
                                           "TRANSF_MATRIX", "END_OF_PARTICLEGR"};
const int kWriterIds[W_COUNT] = {1, 2, 3, 4, 5, 6, 7, 8};

enum { R_PARTICLEGR_CURRENT = 1, R_TIME, R_END_OF_PARTICLEGR_CURRENT, R_COUNT = R_END_OF_PARTICLEGR_CURRENT };
const char* const kCurrentWords[R_COUNT] = {"PARTICLEGR_CURRENT", "TIME", "END_OF_PARTICLEGR_CURRENT"};
const int kCurrentIds[R_COUNT] = {1, 2, 3};

// Reports the current token through the format's single %s and returns -1, so callers can report
// and leave in one statement.
int LoadError(LoadStream& s, const char* format) {
    ModelPrintf(MT_LOAD_ERROR, 1, format, s.GetTokenBuffer());
    return -1;
}

bool IsIdentity(const CMat4& m) {
    // In a 4x4 matrix stored as 16 floats, the indexes divisible by 5 (0, 5, 10, 15) form the
    // diagonal. The comparison is exact, so a nearly identical matrix does not count as identity.
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != (i % 5 == 0 ? 1.f : 0.f)) return false;
    return true;
}

}  // namespace

// ---- Reading -----------------------------------------------------------------------------------

int CParticleGr::LoadFromStream(LoadStream& s) {
    s.SetKeywords(kReaderWords, kReaderIds, nullptr, G_COUNT);
    if (s.GetKey() != G_PARTICLEGR) return LoadError(s, "incorrect opening keyword in particle group \"%s\"\n");
    // The string after the opening keyword is read to move past it, and its value is dropped.
    s.GetString();
    for (;;) {
        switch (s.GetKey()) {
        case G_MAXIMAL_STEP: MaxStep = s.GetInt(); break;
        case G_PARTICLE_GROUP:
            // Entries read before the failing one stay in Children, and the destructor releases
            // them.
            if (ReadEntry(s) != 0) return -1;
            break;
        case G_END_OF_PARTICLEGR: return 0;
        default: return LoadError(s, "unknown keyword in particle (group) \"%s\"\n");
        }
    }
}

// Keywords may come in any order, since they are collected in a local entry that joins Children
// only at END_OF_PARTICLE_GROUP. Until then the member belongs to this call, and an error has to
// release it.
int CParticleGr::ReadEntry(LoadStream& s) {
    SParticleGroupEntry entry;
    // An entry that fails gives its member back, so that nothing stays registered unowned.
    auto fail = [&](int result) {
        if (entry.Child != nullptr && m_particles != nullptr) m_particles->Release(entry.Child);
        return result;
    };
    for (;;) {
        switch (s.GetKey()) {
        case G_NAME: {
            const char* text = s.GetString();
            // A null text becomes an empty name, because a std::string cannot be built from a null
            // pointer.
            const std::string name = text != nullptr ? text : "";
            if (entry.Child != nullptr) return fail(LoadError(s, "second member in particle group \"%s\"\n"));
            // Asking for an exclusive particle bypasses the shared list, so two entries naming the
            // same file get separate objects. A group that names itself gets null here, because
            // the manager refuses a file that is still being loaded.
            entry.Child = m_particles != nullptr ? m_particles->GetParticle(name.c_str(), true, false) : nullptr;
            // Loading the member may involve other keyword tables, so the group's own is installed
            // again before the next key is read.
            s.SetKeywords(kReaderWords, kReaderIds, nullptr, G_COUNT);
            if (entry.Child == nullptr) {
                ModelPrintf(MT_LOAD_ERROR, 1, "particle %s not found!\n", name.c_str());
                return -1;
            }
            break;
        }
        case G_PARTICLE: {
            if (entry.Child != nullptr) return fail(LoadError(s, "second member in particle group \"%s\"\n"));
            if (m_particles == nullptr) return LoadError(s, "unknown keyword in particle group \"%s\"\n");
            // The keyword just read opens the member's own block, so it goes back to the stream
            // for the member's reader to find.
            s.PutBack();
            CParticle* member = new CParticle(m_owner, m_particles);
            member->LoadFromStream(s);
            // Release finds particles through the registry, so the member must be registered
            // before the entry can give it back.
            m_particles->RegisterExclusive(member);
            // SaveToStream looks at this mark and writes the member inline, even if it has a file
            // name.
            member->SetEmbedded(true);
            entry.Child = member;
            s.SetKeywords(kReaderWords, kReaderIds, nullptr, G_COUNT);
            break;
        }
        case G_TRANSF_MATRIX:
            entry.ChildMatrix = std::make_unique<CMat4>();
            s.GetMatrix(entry.ChildMatrix->m);
            // Set together with ChildMatrix, which is why the end of the entry can test this flag
            // alone before using the pointer.
            entry.HasMatrix = true;
            break;
        case G_START_TIME: entry.StartTime = s.GetInt(); break;
        case G_END_OF_PARTICLE_GROUP: {
            if (entry.Child == nullptr) return LoadError(s, "no member in particle group \"%s\"\n");
            float box[6];
            // The box is a copy. The member's matrix is applied to that copy before it extends the
            // group's box, and the member gets the same matrix as its world transform.
            entry.Child->GetBoundingBox(box);
            if (entry.HasMatrix) {
                TransformBox(box, *entry.ChildMatrix);
                entry.Child->SetWorldTransform(entry.ChildMatrix.get());
            }
            ExtendBoundingBox(box);
            // The entry owns its matrix through a unique_ptr and cannot be copied, so it is moved.
            // From here on the group's destructor is responsible for the member.
            Children.push_back(std::move(entry));
            return 0;
        }
        default: return fail(LoadError(s, "unknown keyword in particle group \"%s\"\n"));
        }
    }
}

// ---- Writing -----------------------------------------------------------------------------------

int CParticleGr::SaveToStream(SaveStream& s) {
    s.Begin("PARTICLEGR");
    s.SetKeywords(kWriterWords, kWriterIds, nullptr, W_COUNT);
    s.WriteKey(W_PARTICLEGR);
    s.WriteString("");
    s.EndLine();
    if (MaxStep > 0) s.WriteKeyIntLine(W_MAXIMAL_STEP, MaxStep);
    for (const SParticleGroupEntry& entry : Children) {
        if (entry.Child == nullptr) continue;
        s.WriteKeyLine(W_PARTICLE_GROUP);
        s.AddIndent(2);
        const char* name = entry.Child->GetFileName();
        // A member from a file is written as a reference to it, while an embedded or unnamed one
        // writes its whole block in place.
        if (name != nullptr && name[0] != '\0' && !entry.Child->IsEmbedded()) {
            s.WriteKeyStringLine(W_NAME, name);
        } else {
            entry.Child->SaveToStream(s);
            // The member may have switched to its own word table, and the ids below have meaning
            // only with the group's.
            s.SetKeywords(kWriterWords, kWriterIds, nullptr, W_COUNT);
        }
        // An identity matrix changes nothing and is left out, so the entry comes back without a
        // matrix when the block is read.
        if (entry.ChildMatrix && !IsIdentity(*entry.ChildMatrix)) {
            s.WriteKeyLine(W_TRANSF_MATRIX);
            s.WriteMatrixLine(entry.ChildMatrix->m);
        }
        // A new entry starts at 0, so a start time of zero needs no line.
        if (entry.StartTime > 0) s.WriteKeyIntLine(W_START_TIME, entry.StartTime);
        s.AddIndent(-2);
        s.WriteKeyLine(W_END_OF_PARTICLE_GROUP);
    }
    s.WriteKeyLine(W_END_OF_PARTICLEGR);
    return 0;
}

// ---- Copy ----------------------------------------------------------------------------------------

void CParticleGr::CopyFrom(const CParticleGr& source) {
    // Copied members are appended to Children, and anything already there stays. Source entries
    // without a member are passed over, so positions in the two lists can differ.
    for (const SParticleGroupEntry& from : source.Children) {
        if (from.Child == nullptr) continue;
        CBasicParticle* member = nullptr;
        // The kind decides the cast: a group copies itself recursively, and any other kind is
        // taken to be a CParticle.
        if (from.Child->GetKind() == MK_particleGroup) {
            CParticleGr* group = new CParticleGr(m_owner, m_particles);
            group->SetFileName(from.Child->GetFileName());
            group->CopyFrom(*static_cast<const CParticleGr*>(from.Child));
            member = group;
        } else {
            CParticle* emitter = new CParticle(m_owner, m_particles);
            emitter->SetFileName(from.Child->GetFileName());
            emitter->CopyParameters(*static_cast<const CParticle*>(from.Child));
            member = emitter;
        }
        if (m_particles != nullptr) m_particles->RegisterExclusive(member);
        SParticleGroupEntry entry;
        entry.Child = member;
        entry.HasMatrix = from.HasMatrix;
        entry.StartTime = from.StartTime;
        if (from.ChildMatrix) {
            // Each copy gets a matrix of its own, so neither group depends on the other's
            // lifetime.
            entry.ChildMatrix = std::make_unique<CMat4>(*from.ChildMatrix);
            member->SetWorldTransform(entry.ChildMatrix.get());
        }
        Children.push_back(std::move(entry));
    }
    Time = source.Time;
    float box[6];
    source.GetBoundingBox(box);
    // The box is overwritten with the source's six values instead of being extended.
    std::copy(box, box + 6, m_box);
}

// ---- Run-time state --------------------------------------------------------------------------

int CParticleGr::SaveCurrent(SaveStream& s) {
    s.SetKeywords(kCurrentWords, kCurrentIds, nullptr, R_COUNT);
    s.WriteKeyLine(R_PARTICLEGR_CURRENT);
    s.WriteKeyIntLine(R_TIME, Time);
    for (const SParticleGroupEntry& entry : Children) {
        if (entry.Child == nullptr) continue;
        entry.Child->SaveCurrent(s);
        // Restored after each member, since a member writes with its own table; a nested group,
        // for example, installs this one with different surroundings.
        s.SetKeywords(kCurrentWords, kCurrentIds, nullptr, R_COUNT);
    }
    s.WriteKeyLine(R_END_OF_PARTICLEGR_CURRENT);
    return 0;
}

// The block carries no member names or count, so the group must already hold the same members in
// the same order as when it was saved. Time is replaced before the members are read, and a
// member's -1 ends the load at once.
int CParticleGr::LoadCurrent(LoadStream& s) {
    s.SetKeywords(kCurrentWords, kCurrentIds, nullptr, R_COUNT);
    // The || fixes the reading order: the second key is taken from the stream only if the first
    // one matched.
    if (s.GetKey() != R_PARTICLEGR_CURRENT || s.GetKey() != R_TIME)
        return LoadError(s, "incorrect opening keyword in particle \"%s\"\n");
    Time = s.GetInt();
    for (const SParticleGroupEntry& entry : Children) {
        if (entry.Child == nullptr) continue;
        if (entry.Child->LoadCurrent(s) == -1) return -1;
        s.SetKeywords(kCurrentWords, kCurrentIds, nullptr, R_COUNT);
    }
    if (s.GetKey() != R_END_OF_PARTICLEGR_CURRENT) return LoadError(s, "incorrect opening keyword in particle \"%s\"\n");
    return 0;
}
