// The PARTICLE block: the file form of an emitter's parameters, read and written through a
// keyword token stream in names mode (the binary form stores every keyword as its word).

#include <cmath>
#include <cstring>
#include <string>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/particles/Particle.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/textures/TexParams.h"

namespace {

// The reader's words; a keyword's id is its position + 1.
enum {
    // The four start and end colour ids must stay consecutive and in this order, and so must the
    // four size ids: ReadColor and ReadSize subtract the first id of the group to get an array
    // index. A new word needs an entry here and at the same position in kReaderWords.
    K_PARTICLE = 1, K_PNAME, K_MAXIMAL_STEP, K_PART_MODELS, K_END_OF_PART_MODELS, K_PART_TEXTURES,
    K_END_OF_PART_TEXTURES, K_EXT_NAMES, K_END_OF_EXT_NAMES, K_END_TIME_MS, K_START_TIME_MS, K_START_TIME_DELTA,
    K_NUM_OF_PARTICLES, K_START_CREATION, K_END_CREATION, K_CYCLE, K_RESPAWN, K_CANT_SLOW_DOWN, K_CONTACT_COEF,
    K_HOME_INTENSITY, K_DAMPING, K_ANGULAR_DAMPING, K_DRIFT, K_CLIP, K_MASS, K_MASS_SIGMA, K_SHAPE, K_ASIZE,
    K_LENGTH, K_LIFE_TIME, K_LIFE_SIGMA, K_BLEND_TYPE, K_BILLBOARD_ANGLE, K_BILLBOARD_SIGMA,
    K_ALWAYS_RECOMPUTE_BBOX, K_GRAVITY, K_BOUNDBOX, K_GEN_MODEL, K_START_POSITION, K_START_VELOCITY,
    K_START_ANGVELOCITY, K_ATTRACTOR, K_START_TIME, K_END_TIME, K_START_POS, K_END_POS, K_START_INTENSITY,
    K_END_INTENSITY, K_END_OF_ATTRACTOR, K_FORCE, K_START_VECTOR, K_END_VECTOR, K_END_OF_FORCE, K_COLOR,
    K_MIN_START_COLORA, K_MIN_END_COLORA, K_MAX_START_COLORA, K_MAX_END_COLORA, K_END_OF_COLOR, K_SIZE,
    K_MIN_START_SIZE, K_MIN_END_SIZE, K_MAX_START_SIZE, K_MAX_END_SIZE, K_END_OF_SIZE, K_COLPLANE,
    K_END_OF_COLPLANE, K_NORMAL, K_DISTANCE, K_FRICTION, K_RESILIENCE, K_CUTOFF, K_COLSPHERE, K_POSITION,
    K_RADIUS, K_END_OF_COLSPHERE, K_END_OF_PARTICLE, K_COUNT = K_END_OF_PARTICLE
};

// The word at position i belongs to id i + 1; both the reader's ids and the writer's table rely on
// that.
const char* const kReaderWords[K_COUNT] = {
    "PARTICLE", "PNAME", "MAXIMAL_STEP", "PART_MODELS", "END_OF_PART_MODELS", "PART_TEXTURES",
    "END_OF_PART_TEXTURES", "EXT_NAMES", "END_OF_EXT_NAMES", "END_TIME_MS", "START_TIME_MS", "START_TIME_DELTA",
    "NUM_OF_PARTICLES", "START_CREATION", "END_CREATION", "CYCLE", "RESPAWN", "CANT_SLOW_DOWN", "CONTACT_COEF",
    "HOME_INTENSITY", "DAMPING", "ANGULAR_DAMPING", "DRIFT", "CLIP", "MASS", "MASS_SIGMA", "SHAPE", "ASIZE",
    "LENGTH", "LIFE_TIME", "LIFE_SIGMA", "BLEND_TYPE", "BILLBOARD_ANGLE", "BILLBOARD_SIGMA",
    "ALWAYS_RECOMPUTE_BBOX", "GRAVITY", "BOUNDBOX", "GEN_MODEL", "START_POSITION", "START_VELOCITY",
    "START_ANGVELOCITY", "ATTRACTOR", "START_TIME", "END_TIME", "START_POS", "END_POS", "START_INTENSITY",
    "END_INTENSITY", "END_OF_ATTRACTOR", "FORCE", "START_VECTOR", "END_VECTOR", "END_OF_FORCE", "COLOR",
    "MIN_START_COLORA", "MIN_END_COLORA", "MAX_START_COLORA", "MAX_END_COLORA", "END_OF_COLOR", "SIZE",
    "MIN_START_SIZE", "MIN_END_SIZE", "MAX_START_SIZE", "MAX_END_SIZE", "END_OF_SIZE", "COLPLANE",
    "END_OF_COLPLANE", "NORMAL", "DISTANCE", "FRICTION", "RESILIENCE", "CUTOFF", "COLSPHERE", "POSITION",
    "RADIUS", "END_OF_COLSPHERE", "END_OF_PARTICLE"};

// The writer's words: the reader's without ALWAYS_RECOMPUTE_BBOX, the life, mass, blend and
// shape words in the order the writer uses them.
constexpr int kWriterCount = K_COUNT - 1;

// Holds the writer's own numbering of the same words, with a map from the reader's ids.
// SaveToStream can thus use the K_ constants throughout while the stream sees the writer's ids.
struct SWriterTable {
    const char* words[kWriterCount];
    int ids[kWriterCount];
    int idOf[K_COUNT + 1];  // reader id -> writer id

    SWriterTable() {
        // Each reader id must appear once, except the one left out. A missing entry would be
        // filled with 0 and index the words at -1 below.
        static const int kOrder[kWriterCount] = {
            K_PARTICLE, K_PNAME, K_MAXIMAL_STEP, K_PART_MODELS, K_END_OF_PART_MODELS, K_PART_TEXTURES,
            K_END_OF_PART_TEXTURES, K_EXT_NAMES, K_END_OF_EXT_NAMES, K_END_TIME_MS, K_START_TIME_MS,
            K_START_TIME_DELTA, K_NUM_OF_PARTICLES, K_START_CREATION, K_END_CREATION, K_CYCLE, K_RESPAWN,
            K_CANT_SLOW_DOWN, K_CONTACT_COEF, K_HOME_INTENSITY, K_DAMPING, K_ANGULAR_DAMPING, K_DRIFT, K_CLIP,
            K_LIFE_TIME, K_LIFE_SIGMA, K_MASS, K_MASS_SIGMA, K_BLEND_TYPE, K_BILLBOARD_ANGLE, K_BILLBOARD_SIGMA,
            K_SHAPE, K_ASIZE, K_LENGTH, K_GRAVITY, K_BOUNDBOX, K_GEN_MODEL, K_START_POSITION, K_START_VELOCITY,
            K_START_ANGVELOCITY, K_ATTRACTOR, K_START_TIME, K_END_TIME, K_START_POS, K_END_POS, K_START_INTENSITY,
            K_END_INTENSITY, K_END_OF_ATTRACTOR, K_FORCE, K_START_VECTOR, K_END_VECTOR, K_END_OF_FORCE, K_COLOR,
            K_MIN_START_COLORA, K_MIN_END_COLORA, K_MAX_START_COLORA, K_MAX_END_COLORA, K_END_OF_COLOR, K_SIZE,
            K_MIN_START_SIZE, K_MIN_END_SIZE, K_MAX_START_SIZE, K_MAX_END_SIZE, K_END_OF_SIZE, K_COLPLANE,
            K_END_OF_COLPLANE, K_NORMAL, K_DISTANCE, K_FRICTION, K_RESILIENCE, K_CUTOFF, K_COLSPHERE, K_POSITION,
            K_RADIUS, K_END_OF_COLSPHERE, K_END_OF_PARTICLE};
        // An id that stays 0 has no writer word, as for K_ALWAYS_RECOMPUTE_BBOX, and must not be
        // passed to a write call.
        for (int& id : idOf) id = 0;
        for (int i = 0; i < kWriterCount; ++i) {
            // K_LIFE_TIME is 30 for the reader and stands at position 24 here, so the writer's id
            // becomes 25 with the word taken from kReaderWords[29].
            words[i] = kReaderWords[kOrder[i] - 1];
            ids[i] = i + 1;
            idOf[kOrder[i]] = i + 1;
        }
    }
};

// Built on first use and kept until the program ends, so the word and id pointers given to a
// stream stay valid.
const SWriterTable& Writer() {
    static const SWriterTable table;
    return table;
}

struct SReaderTable {
    int ids[K_COUNT];
    SReaderTable() {
        for (int i = 0; i < K_COUNT; ++i) ids[i] = i + 1;
    }
};

// Gives the plain numbering 1 to K_COUNT that belongs to kReaderWords, also built on first use.
const int* ReaderIds() {
    static const SReaderTable table;
    return table.ids;
}

// Emitters hold at most this many particle slots: a count beyond it in a file is refused
// rather than allocated.
constexpr int kMaxParticles = 1 << 20;

// The floats that follow the base point of a distribution of kind.
int ExtraFloats(int kind) {
    // The result is added to the three floats of the base point: a box has 6 floats in the file, a
    // sphere 5 and a cone 8. An unknown kind has the base point alone. Reading and writing both
    // use this count, so a change here changes the file form, and P must have room for the largest
    // case, 9 floats.
    switch (kind) {
    case PDK_box:
    case PDK_segment:
        return 3;
    case PDK_parallelogram:
    case PDK_path:
        return 6;
    case PDK_sphere:
        return 2;
    case PDK_cylinder:
    case PDK_cone:
        return 5;
    case PDK_bell:
        return 1;
    default:
        return 0;
    }
}

// The file holds the kind minus 1; kept modulo 2^32 so that any value written comes back.
int KindFromFile(int value) { return int(unsigned(value) + 1u); }
// Kind 0 becomes -1 in the file, and KindFromFile turns -1 back into 0. The unsigned arithmetic
// wraps where signed arithmetic would overflow.
int KindToFile(int kind) { return int(unsigned(kind) - 1u); }

void ReadDistribution(LoadStream& s, SParticleDistribution& d, int& kind) {
    // The kind has to be read first, because it decides how many floats follow. Elements of P
    // beyond that number keep their earlier values.
    kind = KindFromFile(s.GetInt());
    s.GetFloats(d.P, 3 + ExtraFloats(kind));
}

void WriteDistribution(SaveStream& s, int key, const SParticleDistribution& d, int kind) {
    s.WriteKey(key);
    s.WriteInt(KindToFile(kind));
    s.WriteFloats(d.P, 3 + ExtraFloats(kind));
    s.EndLine();
}

// Callers return this result directly, so it has to be the same non-zero value their own callers
// test for.
int LoadError(LoadStream& s, const char* format) {
    ModelPrintf(MT_LOAD_ERROR, 1, format, s.GetTokenBuffer());
    return -1;
}

void Read3(LoadStream& s, float out[3]) { s.GetFloats(out, 3); }

// Collision radii and cutoffs are kept squared; the file holds them plain.
float ReadSquared(LoadStream& s) {
    // A cutoff of 2 is kept as 4, and the writer takes the square root. The sign is lost, so a
    // negative value comes back positive.
    const float value = s.GetFloat();
    return value * value;
}

}  // namespace

// ---- Reading -----------------------------------------------------------------------------------

int CParticle::LoadFromStream(LoadStream& s) {
    // Reads words in any order until END_OF_PARTICLE, calling a separate reader for each nested
    // block. Part models, keys, attractors, forces and collision shapes are appended to the
    // emitter's lists, so whatever those lists held before stays in front.
    s.SetKeywords(kReaderWords, ReaderIds(), nullptr, K_COUNT);
    if (s.GetKey() != K_PARTICLE) return LoadError(s, "incorrect opening keyword in particle \"%s\"\n");
    // The string after the opening word is read to move past it; its value is not used.
    s.GetString();

    // These values reach the members only at END_OF_PARTICLE, so a file without the word gives the
    // default here and a failed load leaves the members alone. The others, such as Mass or Shape,
    // are written at once and keep their present value when their word is absent.
    int numOfParticles = 0;
    float startCreation = 0.f;
    float endCreation = 0.f;
    bool cycle = true;
    bool respawn = true;
    float homeIntensity = 0.f;
    float damping = 0.f;
    float angularDamping = 0.f;
    float drift = 0.f;
    int lifeTime = 0;
    float lifeSigma = 0.f;

    for (;;) {
        const int key = s.GetKey();
        int result = 0;
        switch (key) {
        case K_MAXIMAL_STEP: MaxStep = s.GetInt(); break;
        case K_PART_MODELS:
        case K_PART_TEXTURES:
        case K_EXT_NAMES: result = ReadNames(s, key); break;
        case K_END_TIME_MS: EndTimeMs = s.GetInt(); break;
        case K_START_TIME_MS: StartTimeMs = s.GetInt(); break;
        case K_START_TIME_DELTA: StartTimeDelta = s.GetInt(); break;
        case K_NUM_OF_PARTICLES:
            numOfParticles = s.GetInt();
            // Tested before anything is sized by it; zero is allowed.
            if (numOfParticles < 0 || numOfParticles > kMaxParticles)
                return LoadError(s, "invalid number of particles in particle \"%s\"\n");
            break;
        case K_START_CREATION: startCreation = s.GetFloat(); break;
        case K_END_CREATION: endCreation = s.GetFloat(); break;
        case K_CYCLE: cycle = s.GetBool(); break;
        case K_RESPAWN: respawn = s.GetBool(); break;
        case K_CANT_SLOW_DOWN: CantSlowDownFlag = s.GetBool(); break;
        case K_CONTACT_COEF: ContactCoef = s.GetFloat(); break;
        case K_HOME_INTENSITY: homeIntensity = s.GetFloat(); break;
        case K_DAMPING: damping = s.GetFloat(); break;
        case K_ANGULAR_DAMPING: angularDamping = s.GetFloat(); break;
        case K_DRIFT: drift = s.GetFloat(); break;
        case K_CLIP: Clip = s.GetInt(); break;
        case K_MASS: Mass = s.GetFloat(); break;
        case K_MASS_SIGMA: MassSigma = s.GetFloat(); break;
        case K_SHAPE: Shape = s.GetInt(); break;
        case K_ASIZE: Read3(s, BoxSize); break;
        case K_LENGTH: Length = s.GetFloat(); break;
        // This is the radius of the particle's own shape and is kept plain, unlike the RADIUS
        // inside a COLSPHERE block, which ReadColSphere squares.
        case K_RADIUS: Radius = s.GetFloat(); break;
        case K_LIFE_TIME: lifeTime = s.GetInt(); break;
        case K_LIFE_SIGMA: lifeSigma = s.GetFloat(); break;
        case K_BLEND_TYPE: BlendType = s.GetInt(); break;
        case K_BILLBOARD_ANGLE: BillboardAngle = s.GetFloat(); break;
        case K_BILLBOARD_SIGMA: BillboardSigma = s.GetFloat(); break;
        case K_ALWAYS_RECOMPUTE_BBOX: AlwaysRecomputeBBox = s.GetBool(); break;
        case K_GRAVITY: Gravity = s.GetBool(); break;
        case K_BOUNDBOX: s.GetFloats(m_box, 6); break;
        case K_GEN_MODEL: {
            const char* text = s.GetString();
            // Copied before the load below, which may reuse the stream's text buffer.
            const std::string name = text != nullptr ? text : "";
            // Only a model this emitter owns is given back; one that was set from outside is
            // merely forgotten.
            if (GenModel != nullptr && GenModelOwned && m_owner != nullptr) m_owner->ReleaseModel(GenModel, false);
            GenModel = m_owner != nullptr ? m_owner->Load(name.c_str(), true, false) : nullptr;
            GenModelOwned = true;
            // The keyword table is set again after the load, so that the following words are
            // looked up among this block's words.
            s.SetKeywords(kReaderWords, ReaderIds(), nullptr, K_COUNT);
            break;
        }
        case K_START_POSITION: ReadDistribution(s, StartPosition, StartPositionKind); break;
        case K_START_VELOCITY: ReadDistribution(s, StartVelocity, StartVelocityKind); break;
        case K_START_ANGVELOCITY: ReadDistribution(s, StartAngVelocity, StartAngVelocityKind); break;
        case K_ATTRACTOR: result = ReadAttractor(s); break;
        case K_FORCE: result = ReadForce(s); break;
        case K_COLOR: result = ReadColor(s); break;
        case K_SIZE: result = ReadSize(s); break;
        case K_COLPLANE: result = ReadColPlane(s); break;
        case K_COLSPHERE: result = ReadColSphere(s); break;
        case K_END_OF_PARTICLE: {
            // The name list is examined once the block is complete. A match turns ExtCollision on,
            // and the absence of the name does not turn it off.
            for (const std::array<char, 8>& name : ExtNames)
                if (std::strcmp(name.data(), "EXTCOL") == 0) ExtCollision = true;
            ActiveAttractors.clear();
            StepForce[0] = StepForce[1] = StepForce[2] = 0.f;
            // Until here NumOfParticles held its earlier value, which is the one AddPartTexture
            // saw while the texture names were read.
            NumOfParticles = numOfParticles;
            StartCreation = startCreation;
            EndCreation = endCreation;
            Cycle = cycle;
            Respawn = respawn;
            HomeIntensity = homeIntensity;
            Damping = damping;
            AngularDamping = angularDamping;
            Drift = drift;
            LifeTime = lifeTime;
            LifeSigma = lifeSigma;
            // Comes last, after the particle count and the other values have reached the members.
            AllocateParticles();
            return 0;
        }
        default: return LoadError(s, "unknown keyword in particle \"%s\"\n");
        }
        // The nested reader has already printed its message, so only the failure is passed on.
        if (result != 0) return -1;
    }
}

// Reads the three name lists with one loop: listKey chooses the closing word, the error text and
// what is done with each name. Entries added before an error stay in their lists.
int CParticle::ReadNames(LoadStream& s, int listKey) {
    const int end = listKey == K_PART_MODELS     ? K_END_OF_PART_MODELS
                    : listKey == K_PART_TEXTURES ? K_END_OF_PART_TEXTURES
                                                 : K_END_OF_EXT_NAMES;
    const char* message = listKey == K_PART_MODELS     ? "unknown keyword in particle models \"%s\"\n"
                          : listKey == K_PART_TEXTURES ? "unknown keyword in particle textures \"%s\"\n"
                                                       : "unknown keyword in particle ext names \"%s\"\n";
    for (;;) {
        const int key = s.GetKey();
        if (key == end) return 0;
        if (key != K_PNAME) return LoadError(s, message);
        const char* text = s.GetString();
        // A PNAME without text fails the whole list.
        if (text == nullptr) return LoadError(s, message);
        // The name is copied: the loads below read other files through other streams.
        const std::string name = text;
        if (listKey == K_PART_MODELS) {
            AddPartModel(name.c_str());
        } else if (listKey == K_PART_TEXTURES) {
            AddPartTexture(name.c_str());
        } else {
            // The entry is zero filled and at most 7 characters are copied, so it is terminated
            // and longer names are cut. EXTCOL, the name LoadFromStream looks for, has 6 and fits.
            std::array<char, 8> entry{};
            std::strncpy(entry.data(), name.c_str(), 7);
            ExtNames.push_back(entry);
        }
        // Set again after each name, because loading a model or texture may have read with other
        // words.
        s.SetKeywords(kReaderWords, ReaderIds(), nullptr, K_COUNT);
    }
}

// Appends a default attractor and fills it in place. The end position and end intensity are held
// back, since the entry stores rates of change, which can be worked out only when both times are
// known.
int CParticle::ReadAttractor(LoadStream& s) {
    const float zero[3] = {0.f, 0.f, 0.f};
    // Index -1 appends a new entry. Its time runs from 0 to 1, so a block that names no times
    // covers that interval.
    SetAttractor(-1, zero, zero, 0.f, 0.f, 0.f, 1.f);
    float endPos[3] = {0.f, 0.f, 0.f};
    float endIntensity = 0.f;
    for (;;) {
        // Taken afresh on every turn; it is the entry appended above.
        SParticleAttractor& a = Attractors.back();
        switch (s.GetKey()) {
        case K_START_TIME: a.StartTime = s.GetFloat(); break;
        case K_END_TIME: a.EndTime = s.GetFloat(); break;
        case K_START_POS: Read3(s, a.StartPos); break;
        case K_END_POS: Read3(s, endPos); break;
        case K_START_INTENSITY: a.StartIntensity = s.GetFloat(); break;
        case K_END_INTENSITY: endIntensity = s.GetFloat(); break;
        case K_END_OF_ATTRACTOR: {
            // SetAttractor writes to the same entry it is given values from, so it gets them from
            // a copy. With an index instead of -1 it replaces the entry, now with the real end
            // values.
            const SParticleAttractor read = a;
            SetAttractor(int(Attractors.size()) - 1, read.StartPos, endPos, read.StartIntensity, endIntensity,
                         read.StartTime, read.EndTime);
            return 0;
        }
        default: return LoadError(s, "unknown keyword in particle attractor \"%s\"\n");
        }
    }
}

// Works as ReadAttractor does, with a vector in place of position and intensity. An unknown word
// fails the load and leaves the half-read force at the end of Forces.
int CParticle::ReadForce(LoadStream& s) {
    const float zero[3] = {0.f, 0.f, 0.f};
    SetForce(-1, zero, zero, 0.f, 1.f);
    float endVector[3] = {0.f, 0.f, 0.f};
    for (;;) {
        SParticleForce& f = Forces.back();
        switch (s.GetKey()) {
        case K_START_TIME: f.StartTime = s.GetFloat(); break;
        case K_END_TIME: f.EndTime = s.GetFloat(); break;
        case K_START_VECTOR: Read3(s, f.StartVector); break;
        case K_END_VECTOR: Read3(s, endVector); break;
        case K_END_OF_FORCE: {
            // The copy keeps the start vector unchanged while SetForce rewrites the entry it came
            // from.
            const SParticleForce read = f;
            SetForce(int(Forces.size()) - 1, read.StartVector, endVector, read.StartTime, read.EndTime);
            return 0;
        }
        default: return LoadError(s, "unknown keyword in particle force \"%s\"\n");
        }
    }
}

// Collects the whole block in local values and adds the key at END_OF_COLOR, so a failed block
// leaves ColorKeys as it was. Colours that are not named stay opaque white.
int CParticle::ReadColor(LoadStream& s) {
    float startTime = 0.f;
    float endTime = 1.f;
    // RGB and alpha of the minimum start, minimum end, maximum start and maximum end.
    float colors[4][4];
    for (auto& c : colors)
        for (float& v : c) v = 1.f;
    bool maxSeen = false;
    for (;;) {
        const int key = s.GetKey();
        switch (key) {
        case K_START_TIME: startTime = s.GetFloat(); break;
        case K_END_TIME: endTime = s.GetFloat(); break;
        case K_MIN_START_COLORA:
        case K_MIN_END_COLORA:
        case K_MAX_START_COLORA:
        case K_MAX_END_COLORA:
            // The distance from the first id is the row: MAX_START_COLORA is two further on and
            // fills colors[2].
            s.GetFloats(colors[key - K_MIN_START_COLORA], 4);
            if (key == K_MAX_START_COLORA || key == K_MAX_END_COLORA) maxSeen = true;
            break;
        case K_END_OF_COLOR:
            // Only a block that names a maximum colour passes four colours; otherwise the key is
            // made from the minimum pair alone. A block written by SaveToStream names all four and
            // takes the first path.
            if (maxSeen)
                SetColorKey(-1, colors[0], colors[1], colors[2], colors[3], colors[0][3], colors[1][3], colors[2][3],
                            colors[3][3], startTime, endTime);
            else
                AddColorKey(colors[0], colors[1], colors[0][3], colors[1][3], startTime, endTime);
            return 0;
        default: return LoadError(s, "unknown keyword in particle color \"%s\"\n");
        }
    }
}

// Follows ReadColor with single numbers: sizes default to 1, and the key is added only when the
// block is complete.
int CParticle::ReadSize(LoadStream& s) {
    float startTime = 0.f;
    float endTime = 1.f;
    float sizes[4] = {1.f, 1.f, 1.f, 1.f};  // minimum start, minimum end, maximum start, maximum end
    bool maxSeen = false;
    for (;;) {
        const int key = s.GetKey();
        switch (key) {
        case K_START_TIME: startTime = s.GetFloat(); break;
        case K_END_TIME: endTime = s.GetFloat(); break;
        case K_MIN_START_SIZE:
        case K_MIN_END_SIZE:
        case K_MAX_START_SIZE:
        case K_MAX_END_SIZE:
            // MIN_END_SIZE is one further than the first id and fills sizes[1], so the size ids
            // must stay consecutive.
            sizes[key - K_MIN_START_SIZE] = s.GetFloat();
            if (key == K_MAX_START_SIZE || key == K_MAX_END_SIZE) maxSeen = true;
            break;
        case K_END_OF_SIZE:
            // If just one of the two maximum words is present, the other maximum keeps its default
            // of 1 rather than following the minimum.
            if (maxSeen)
                SetSizeKey(-1, sizes[0], sizes[1], sizes[2], sizes[3], startTime, endTime);
            else
                AddSizeKey(sizes[0], sizes[1], startTime, endTime);
            return 0;
        default: return LoadError(s, "unknown keyword in particle size \"%s\"\n");
        }
    }
}

// Appends a plane and fills it in place. Unlike attractors and forces it has no values that depend
// on each other, so nothing is left to do at the closing word.
int CParticle::ReadColPlane(LoadStream& s) {
    const float zero[3] = {0.f, 0.f, 0.f};
    AddColPlane(zero, 0.f, 0.f, 1.f, 0.f);
    for (;;) {
        SParticleColPlane& plane = ColPlanes.back();
        switch (s.GetKey()) {
        case K_NORMAL: Read3(s, plane.Normal); break;
        case K_DISTANCE: plane.Distance = s.GetFloat(); break;
        // The file holds the complement of the stored value: FRICTION 0.25 is kept as 0.75, and
        // the writer subtracts from 1 again.
        case K_FRICTION: plane.Friction = 1.f - s.GetFloat(); break;
        case K_RESILIENCE: plane.Resilience = s.GetFloat(); break;
        // Kept squared, so a CUTOFF of 2 is stored as 4.
        case K_CUTOFF: plane.Cutoff = ReadSquared(s); break;
        case K_END_OF_COLPLANE: return 0;
        default: return LoadError(s, "unknown keyword in particle collision plane \"%s\"\n");
        }
    }
}

// Works as ReadColPlane does, for spheres. The entry is appended first, so it stays in ColSpheres
// even if a later word is unknown.
int CParticle::ReadColSphere(LoadStream& s) {
    const float zero[3] = {0.f, 0.f, 0.f};
    AddColSphere(zero, 0.f, 0.f, 1.f, 0.f);
    for (;;) {
        SParticleColSphere& sphere = ColSpheres.back();
        switch (s.GetKey()) {
        case K_POSITION: Read3(s, sphere.Centre); break;
        // RADIUS 10 is stored as 100. Code that sets or compares this field has to use squared
        // lengths.
        case K_RADIUS: sphere.Radius = ReadSquared(s); break;
        case K_FRICTION: sphere.Friction = 1.f - s.GetFloat(); break;
        case K_RESILIENCE: sphere.Resilience = s.GetFloat(); break;
        case K_CUTOFF: sphere.Cutoff = ReadSquared(s); break;
        case K_END_OF_COLSPHERE: return 0;
        default: return LoadError(s, "unknown keyword in particle collision sphere \"%s\"\n");
        }
    }
}

// Makes a material for one billboard texture and appends it to PartMaterials, whose positions are
// what a particle's ModelNum selects. The result is 0 even when no material could be added.
int CParticle::AddPartTexture(const char* fileName) {
    if (m_materials != nullptr) {
        SMaterialDesc desc(m_textures);
        // The length is given by hand and must match the text, which has 12 characters.
        desc.name.Assign("ParticleMat1", 12);
        desc.ntex = 1;
        TexAnimDesc& tex = desc.texDescs[0];
        tex.fileName.Assign(fileName, unsigned(std::strlen(fileName)));
        tex.texParams.u_wrap = 1;
        tex.texParams.v_wrap = 1;
        tex.SetMut(TEX_MUTABLE);
        tex.mipmaps = true;
        tex.texEnvMode = TEM_MODULATE;
        // The blend mode is fixed from BlendType as it is at this moment, so BLEND_TYPE has to be
        // known before the texture is added; changing BlendType later does not reach this
        // material.
        desc.blendMode = BlendType == PBT_alpha      ? BM_default
                         : BlendType == PBT_screen   ? BM_screen
                         : BlendType == PBT_multiply ? BM_multiply
                                                     : BM_none;
        m_materials->AddParticleEffects(desc);
        const int id = m_materials->AddMaterial(desc);
        // A material that was refused takes no place in the list, so the positions count only
        // those that were added. The reference taken below is the emitter's own hold on the
        // material.
        if (id >= 0) {
            PartMaterials.push_back(id);
            m_materials->AddRefMaterial(id);
        }
    }
    // AllocateBillboardBuffers makes no texture coordinates while there are no materials. This
    // supplies them when the first texture is added to an emitter that already has its particle
    // count, with the same corners in the same order.
    if (TexCoordBuffer.empty() && NumOfParticles > 0) {
        static const float kCorners[8] = {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f};
        TexCoordBuffer.resize(size_t(NumOfParticles) * 8);
        for (size_t i = 0; i < size_t(NumOfParticles); ++i) std::memcpy(&TexCoordBuffer[i * 8], kCorners, sizeof kCorners);
        if (m_vertexArrays != nullptr)
            TexCoordMem = m_vertexArrays->AllocMem(int(TexCoordBuffer.size() * sizeof(float)), TexCoordBuffer.data(), 3);
    }
    return 0;
}

// ---- Writing -----------------------------------------------------------------------------------

int CParticle::SaveToStream(SaveStream& s) {
    // Writes the emitter's parameters in the form LoadFromStream reads. Values held as rates,
    // squares or complements are turned back into their file form, and some values are left out
    // when they are at their usual setting.
    const SWriterTable& w = Writer();
    s.SetKeywords(w.words, w.ids, nullptr, kWriterCount);
    // Translates a reader id to the writer's numbering, which the stream was just given; passing a
    // K_ constant directly would select the wrong word from LIFE_TIME onwards.
    auto id = [&w](int readerId) { return w.idOf[readerId]; };

    s.WriteKey(id(K_PARTICLE));
    s.WriteString("");
    s.EndLine();
    if (!PartModels.empty()) {
        s.WriteKeyLine(id(K_PART_MODELS));
        s.AddIndent(2);
        for (size_t i = 0; i < PartModels.size(); ++i) {
            const CModel* model = PartModels[i];
            // An entry whose model failed to load keeps the name it was asked for.
            const char* name = model != nullptr && model->GetFileName() != nullptr ? model->GetFileName()
                               : i < PartModelNames.size()                          ? PartModelNames[i].c_str()
                                                                                    : "";
            s.WriteKeyStringLine(id(K_PNAME), name);
        }
        s.AddIndent(-2);
        s.WriteKeyLine(id(K_END_OF_PART_MODELS));
    }
    if (!ExtNames.empty()) {
        s.WriteKeyLine(id(K_EXT_NAMES));
        s.AddIndent(2);
        // The names are at most 7 characters and zero terminated when ReadNames made them, so they
        // can be written as plain strings.
        for (const std::array<char, 8>& name : ExtNames) s.WriteKeyStringLine(id(K_PNAME), name.data());
        s.AddIndent(-2);
        s.WriteKeyLine(id(K_END_OF_EXT_NAMES));
    }
    s.WriteKeyIntLine(id(K_END_TIME_MS), EndTimeMs);
    s.WriteKeyIntLine(id(K_START_TIME_MS), StartTimeMs);
    // Left out at 0. The reader assigns StartTimeDelta only when the word is present, so a fresh
    // emitter is expected to hold 0 already.
    if (StartTimeDelta != 0) s.WriteKeyIntLine(id(K_START_TIME_DELTA), StartTimeDelta);
    s.WriteKeyIntLine(id(K_NUM_OF_PARTICLES), NumOfParticles);
    s.WriteKeyFloatLine(id(K_START_CREATION), StartCreation);
    s.WriteKeyFloatLine(id(K_END_CREATION), EndCreation);
    s.WriteKeyBoolLine(id(K_CYCLE), Cycle);
    s.WriteKeyBoolLine(id(K_RESPAWN), Respawn);
    if (CantSlowDownFlag) s.WriteKeyBoolLine(id(K_CANT_SLOW_DOWN), true);
    s.WriteKeyFloatLine(id(K_CONTACT_COEF), ContactCoef);
    s.WriteKeyFloatLine(id(K_HOME_INTENSITY), HomeIntensity);
    s.WriteKeyFloatLine(id(K_DAMPING), Damping);
    // May be left out at 0 because the reader starts its local value at 0.
    if (AngularDamping != 0.f) s.WriteKeyFloatLine(id(K_ANGULAR_DAMPING), AngularDamping);
    s.WriteKeyFloatLine(id(K_DRIFT), Drift);
    s.WriteKeyIntLine(id(K_CLIP), Clip);
    // A step limit of zero or less is not written, and reading then leaves MaxStep as it was.
    if (MaxStep > 0) s.WriteKeyIntLine(id(K_MAXIMAL_STEP), MaxStep);
    s.WriteKeyIntLine(id(K_LIFE_TIME), LifeTime);
    s.WriteKeyFloatLine(id(K_LIFE_SIGMA), LifeSigma);
    s.WriteKeyFloatLine(id(K_MASS), Mass);
    s.WriteKeyFloatLine(id(K_MASS_SIGMA), MassSigma);
    s.WriteKeyIntLine(id(K_BLEND_TYPE), BlendType);
    s.WriteKeyFloatLine(id(K_BILLBOARD_ANGLE), BillboardAngle);
    s.WriteKeyFloatLine(id(K_BILLBOARD_SIGMA), BillboardSigma);
    // Only the measurements the shape uses are written: a box loses its Radius and Length in the
    // file. Any other shape value writes nothing, SHAPE included, and the reader keeps the Shape
    // it has.
    switch (Shape) {
    case PSH_sphere:
        s.WriteKeyIntLine(id(K_SHAPE), Shape);
        s.WriteKeyFloatLine(id(K_RADIUS), Radius);
        break;
    case PSH_box:
        s.WriteKeyIntLine(id(K_SHAPE), Shape);
        s.WriteKeyFloat3Line(id(K_ASIZE), BoxSize[0], BoxSize[1], BoxSize[2]);
        break;
    case PSH_cylinder:
        s.WriteKeyIntLine(id(K_SHAPE), Shape);
        s.WriteKeyFloatLine(id(K_RADIUS), Radius);
        s.WriteKeyFloatLine(id(K_LENGTH), Length);
        break;
    default: break;
    }
    if (Gravity) s.WriteKeyBoolLine(id(K_GRAVITY), true);
    // Each distribution is one line with the kind, the base point and as many further floats as
    // the kind calls for.
    WriteDistribution(s, id(K_START_POSITION), StartPosition, StartPositionKind);
    WriteDistribution(s, id(K_START_VELOCITY), StartVelocity, StartVelocityKind);
    WriteDistribution(s, id(K_START_ANGVELOCITY), StartAngVelocity, StartAngVelocityKind);
    if (GenModel != nullptr)
        s.WriteKeyStringLine(id(K_GEN_MODEL), GenModel->GetFileName() != nullptr ? GenModel->GetFileName() : "");
    s.WriteKey(id(K_BOUNDBOX));
    s.WriteFloats(m_box, 6);
    s.EndLine();
    // Written after BLEND_TYPE on purpose: AddPartTexture picks the material's blend mode from
    // BlendType while this block is read.
    if (!PartMaterials.empty()) {
        s.WriteKeyLine(id(K_PART_TEXTURES));
        s.AddIndent(2);
        for (int material : PartMaterials) {
            const SMaterialRecord* record = m_materials != nullptr ? m_materials->FindRecord(material) : nullptr;
            const char* name = "";
            // The name comes from the material's first texture. If that cannot be found, a line is
            // still written, so there is one PNAME for each material.
            if (record != nullptr && !record->texs.empty() && record->texs[0] != nullptr)
                name = record->texs[0]->GetDesc()->fileName.GetText();
            s.WriteKeyStringLine(id(K_PNAME), name);
        }
        s.AddIndent(-2);
        s.WriteKeyLine(id(K_END_OF_PART_TEXTURES));
    }
    for (const SParticleAttractor& a : Attractors) {
        // The entry holds a start value and a rate, the file a start and an end, so end = start +
        // length * rate. From 0.25 to 0.75 with intensity 2 and rate 4, the end intensity is 2 +
        // 0.5 * 4 = 4.
        const float d = a.EndTime - a.StartTime;
        s.WriteKeyLine(id(K_ATTRACTOR));
        s.AddIndent(2);
        s.WriteKeyFloatLine(id(K_START_TIME), a.StartTime);
        s.WriteKeyFloatLine(id(K_END_TIME), a.EndTime);
        s.WriteKeyFloat3Line(id(K_START_POS), a.StartPos[0], a.StartPos[1], a.StartPos[2]);
        s.WriteKeyFloat3Line(id(K_END_POS), a.StartPos[0] + d * a.PosRate[0], a.StartPos[1] + d * a.PosRate[1],
                             a.StartPos[2] + d * a.PosRate[2]);
        s.WriteKeyFloatLine(id(K_START_INTENSITY), a.StartIntensity);
        s.WriteKeyFloatLine(id(K_END_INTENSITY), a.StartIntensity + d * a.IntensityRate);
        s.AddIndent(-2);
        s.WriteKeyLine(id(K_END_OF_ATTRACTOR));
    }
    for (const SParticleForce& f : Forces) {
        // Rebuilds the end vector in the same way. An interval of length zero writes an end equal
        // to the start.
        const float d = f.EndTime - f.StartTime;
        s.WriteKeyLine(id(K_FORCE));
        s.AddIndent(2);
        s.WriteKeyFloatLine(id(K_START_TIME), f.StartTime);
        s.WriteKeyFloatLine(id(K_END_TIME), f.EndTime);
        s.WriteKeyFloat3Line(id(K_START_VECTOR), f.StartVector[0], f.StartVector[1], f.StartVector[2]);
        s.WriteKeyFloat3Line(id(K_END_VECTOR), f.StartVector[0] + d * f.VectorRate[0],
                             f.StartVector[1] + d * f.VectorRate[1], f.StartVector[2] + d * f.VectorRate[2]);
        s.AddIndent(-2);
        s.WriteKeyLine(id(K_END_OF_FORCE));
    }
    for (const SParticleColorKey& k : ColorKeys) {
        // Both the minimum and the maximum colour are written as start and end pairs, each with
        // its alpha as the fourth number.
        const float d = k.EndTime - k.StartTime;
        s.WriteKeyLine(id(K_COLOR));
        s.AddIndent(2);
        s.WriteKeyFloatLine(id(K_START_TIME), k.StartTime);
        s.WriteKeyFloatLine(id(K_END_TIME), k.EndTime);
        s.WriteKeyFloat4Line(id(K_MIN_START_COLORA), k.MinStartRGB[0], k.MinStartRGB[1], k.MinStartRGB[2],
                             k.MinStartAlpha);
        // A red of 1 with rate -2 over an interval of 0.5 ends at 0.
        s.WriteKeyFloat4Line(id(K_MIN_END_COLORA), k.MinStartRGB[0] + d * k.MinRGBRate[0],
                             k.MinStartRGB[1] + d * k.MinRGBRate[1], k.MinStartRGB[2] + d * k.MinRGBRate[2],
                             k.MinStartAlpha + d * k.MinAlphaRate);
        s.WriteKeyFloat4Line(id(K_MAX_START_COLORA), k.MaxStartRGB[0], k.MaxStartRGB[1], k.MaxStartRGB[2],
                             k.MaxStartAlpha);
        s.WriteKeyFloat4Line(id(K_MAX_END_COLORA), k.MaxStartRGB[0] + d * k.MaxRGBRate[0],
                             k.MaxStartRGB[1] + d * k.MaxRGBRate[1], k.MaxStartRGB[2] + d * k.MaxRGBRate[2],
                             k.MaxStartAlpha + d * k.MaxAlphaRate);
        s.AddIndent(-2);
        s.WriteKeyLine(id(K_END_OF_COLOR));
    }
    for (const SParticleSizeKey& k : SizeKeys) {
        // Sizes follow the colours: a minimum start of 1 with rate 6 over 0.5 is written with the
        // end 4.
        const float d = k.EndTime - k.StartTime;
        s.WriteKeyLine(id(K_SIZE));
        s.AddIndent(2);
        s.WriteKeyFloatLine(id(K_START_TIME), k.StartTime);
        s.WriteKeyFloatLine(id(K_END_TIME), k.EndTime);
        s.WriteKeyFloatLine(id(K_MIN_START_SIZE), k.MinStart);
        s.WriteKeyFloatLine(id(K_MIN_END_SIZE), k.MinStart + d * k.MinRate);
        s.WriteKeyFloatLine(id(K_MAX_START_SIZE), k.MaxStart);
        s.WriteKeyFloatLine(id(K_MAX_END_SIZE), k.MaxStart + d * k.MaxRate);
        s.AddIndent(-2);
        s.WriteKeyLine(id(K_END_OF_SIZE));
    }
    for (const SParticleColPlane& p : ColPlanes) {
        s.WriteKeyLine(id(K_COLPLANE));
        s.AddIndent(2);
        s.WriteKeyFloat3Line(id(K_NORMAL), p.Normal[0], p.Normal[1], p.Normal[2]);
        s.WriteKeyFloatLine(id(K_DISTANCE), p.Distance);
        s.WriteKeyFloatLine(id(K_FRICTION), 1.f - p.Friction);
        s.WriteKeyFloatLine(id(K_RESILIENCE), p.Resilience);
        // The square root undoes ReadSquared: a stored 4 is written as 2.
        s.WriteKeyFloatLine(id(K_CUTOFF), std::sqrt(p.Cutoff));
        s.AddIndent(-2);
        s.WriteKeyLine(id(K_END_OF_COLPLANE));
    }
    for (const SParticleColSphere& p : ColSpheres) {
        s.WriteKeyLine(id(K_COLSPHERE));
        s.AddIndent(2);
        s.WriteKeyFloat3Line(id(K_POSITION), p.Centre[0], p.Centre[1], p.Centre[2]);
        // The radius is stored squared as well, so a stored 100 is written as 10.
        s.WriteKeyFloatLine(id(K_RADIUS), std::sqrt(p.Radius));
        s.WriteKeyFloatLine(id(K_FRICTION), 1.f - p.Friction);
        s.WriteKeyFloatLine(id(K_RESILIENCE), p.Resilience);
        s.WriteKeyFloatLine(id(K_CUTOFF), std::sqrt(p.Cutoff));
        s.AddIndent(-2);
        s.WriteKeyLine(id(K_END_OF_COLSPHERE));
    }
    // LoadFromStream takes over its held-back values and allocates the particles only when it
    // meets this word, so it must close the block.
    s.WriteKeyLine(id(K_END_OF_PARTICLE));
    return 0;
}
