// Time steps of an emitter: sub-steps, the clock, emission, timed keys and external forces,
// colour and size over a particle's life, death and respawn, the motion of point particles
// with their collisions, clipping and rest, the end of an emitter and its bounding box.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "libkestle/core/models/Model.h"
#include "libkestle/core/particles/Particle.h"
#include "libkestle/core/particles/ParticleRandom.h"

namespace {

// Longest sub-step in ms.
constexpr int kSubStep = 60;
// Gravity in units per second squared along -z.
constexpr float kGravity = 981.f;

// The sum is taken in 64 bits and clamped, so a clock or age near the top stays at the maximum
// instead of turning negative: 2147483640 + 60 gives 2147483647.
int SaturatedAdd(int a, int b) {
    const int64_t sum = int64_t(a) + int64_t(b);
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int(sum);
}

CVec3 Vec(const float v[3]) { return CVec3(v[0], v[1], v[2]); }
void Store(float out[3], const CVec3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
float Dot3(const CVec3& a, const CVec3& b) { return static_cast<float>(Dot(a, b)); }

// The response of a collision with a surface of normal n.
CVec3 Bounce(const CVec3& v, const CVec3& n, float contactCoef, float friction, float resilience, float cutoff) {
    // The velocity splits into a part along n, which must have unit length, and a part along the
    // surface. The first is reversed; the second is kept in full when its squared speed does not
    // exceed a non-zero cutoff. friction is the share that remains. With v (3, 0, -4), n (0, 0,
    // 1), friction and resilience 0.5, contactCoef 1 and cutoff 0, the result is (1.5, 0, 2).
    const CVec3 vn = n * Dot3(v, n);
    const CVec3 vt = v - vn;
    if (cutoff == 0.f || Dot3(vt, vt) > cutoff) return (vt * friction - vn * resilience) * contactCoef;
    return (vt - vn * resilience) * contactCoef;
}

}  // namespace

// ---- Sub-steps ---------------------------------------------------------------------------------

void CParticle::AdvanceTime(int milliseconds) {
    int ms = milliseconds;
    // Time beyond MaxStep is dropped, not carried over to the next call.
    if (MaxStep > 0 && ms > MaxStep) ms = MaxStep;
    if (ms <= kSubStep) {
        Step(ms, true);
        return;
    }
    const int n = ms / kSubStep;
    if (ms % kSubStep == 0) {
        for (int i = 0; i < n; ++i) Step(kSubStep, i == n - 1);
        return;
    }
    // Uneven times are spread over n + 1 nearly equal steps: 130 ms gives n = 2 and s = 43, so two
    // steps of 43 run here and the call below runs the last 44 as the final sub-step. A remainder
    // still above kSubStep is split again there.
    const int s = ms / (n + 1);
    for (int i = 0; i < n; ++i) {
        Step(s, false);
        ms -= s;
    }
    AdvanceTime(ms);
}

// ---- One step -----------------------------------------------------------------------------------

void CParticle::Step(int milliseconds, bool lastSubStep) {
    // Creation comes before the test for zero time, so even a call with 0 ms brings an unstarted
    // emitter into being.
    if (!Started) InitialCreate();
    if (milliseconds == 0 || IsFinished()) return;
    const int ms = milliseconds;

    // Clock.
    Time = SaturatedAdd(Time, ms);
    if (!Cycle) {
        if (Time > EndTimeMs) Time = EndTimeMs;
    } else {
        // -1 means no time limit. Any other value counts down to 0, and from then on particles
        // that reach the end of their life are not replaced.
        if (DurationTime != -1) {
            const int64_t left = int64_t(DurationTime) - ms;
            DurationTime = left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : int(left);
            if (DurationTime == 0) Respawn = false;
        }
        if (Time > EndTimeMs) {
            // Guards the modulo below against a zero divisor.
            if (EndTimeMs < 1) return;
            // The time limit has run out at the end of a cycle. With no particle left alive the
            // clock is set to the end, which makes IsFinished true; otherwise one more pass
            // without cycling lets the remaining particles age.
            if (DurationTime == 0) {
                Cycle = false;
                bool anyAlive = false;
                for (int i = 0; i < LiveCount && i < Capacity; ++i)
                    if (Particles[size_t(i)].Age <= Particles[size_t(i)].LifeTime) anyAlive = true;
                if (!anyAlive) {
                    Time = EndTimeMs;
                } else {
                    Time %= EndTimeMs;
                    SetCycle(false);
                }
            } else {
                // The overshoot is kept, so cycles do not drift: with EndTimeMs 1000, a clock of
                // 1030 goes on at 30.
                Time %= EndTimeMs;
                SetCycle(true);
            }
        }
    }

    // Emission, attractors and forces are timed by t, a fraction of the emitter's run. The shared
    // colour and size use te, a fraction of a particle's life.
    const float t = float(Time) / float(EndTimeMs);
    const float te = float(Time) / float(LifeTime);

    // Emission.
    if (Emitting && t >= StartCreation && DurationTime != 0) {
        // n is the number of slots that should have been filled by now, not the number to add.
        // With 100 particles, StartCreation 0 and EndCreation 0.5, t = 0.25 gives 50, so an
        // emitter with 40 slots in use creates slots 40 to 49. LiveCount does not shrink here.
        int n = NumOfParticles;
        if (t < EndCreation) {
            const float wanted = CeilF(float(NumOfParticles) * t / (EndCreation - StartCreation));
            // Compared as floats first: the quotient may be beyond any int, or not a number.
            n = wanted >= float(NumOfParticles) ? NumOfParticles : wanted > 0.f ? int(wanted) : 0;
        }
        for (int i = LiveCount; i < n; ++i) CreateParticle(i);
        if (n > LiveCount) LiveCount = n;
    }

    // Attractors and forces of this step.
    ActiveAttractors.clear();
    // ForceAndMove counts the particles it hides in this step, and IsFinished reads the total
    // before the next step.
    ClippedCount = 0;
    for (const SParticleAttractor& a : Attractors) {
        // The start is excluded and the end included, so two adjoining keys do not both act at
        // their common time. The negated form also skips a key when t is not a number.
        if (!(a.StartTime < t && t <= a.EndTime)) continue;
        const float dt = t - a.StartTime;
        SActiveAttractor active;
        for (int k = 0; k < 3; ++k) active.Position[k] = a.StartPos[k] + dt * a.PosRate[k];
        active.Intensity = a.StartIntensity + dt * a.IntensityRate;
        ActiveAttractors.push_back(active);
    }
    StepForce[0] = StepForce[1] = StepForce[2] = 0.f;
    for (const SParticleForce& f : Forces) {
        if (!(f.StartTime < t && t <= f.EndTime)) continue;
        const float dt = t - f.StartTime;
        // Keys that overlap in time add up.
        for (int k = 0; k < 3; ++k) StepForce[k] += f.StartVector[k] + dt * f.VectorRate[k];
    }
    if (ForceSource != nullptr) {
        // A name may fill all eight bytes without a terminator, hence the bounded comparison.
        for (const std::array<char, 8>& name : ExtNames) {
            for (const SParticleNamedForce& force : ForceSource->Forces) {
                if (std::strncmp(force.Name, name.data(), 8) != 0) continue;
                CVec3 f = Vec(force.Force);
                // The host's force is in world space, while particles move in the emitter's own
                // space.
                if (WorldMatrix) WorldInverseMatrix().RotateVector(f);
                StepForce[0] += f.x;
                StepForce[1] += f.y;
                StepForce[2] += f.z;
            }
            for (const SParticleNamedPointForce& point : ForceSource->PointForces) {
                if (std::strncmp(point.Name, name.data(), 8) != 0) continue;
                SActiveAttractor active;
                for (int k = 0; k < 3; ++k)
                    active.Position[k] = point.Position[k] - (WorldMatrix ? WorldMatrix->m[12 + k] : 0.f);
                active.Intensity = point.Strength;
                ActiveAttractors.push_back(active);
            }
        }
    }

    // Colour and size shared by the particles born at the emitter's time.
    float sharedColor[4] = {1.f, 1.f, 1.f, 1.f};
    float sharedSize = 1.f;
    // Colour and size follow from the age alone, so values from earlier sub-steps would only be
    // overwritten.
    if (lastSubStep) {
        if (ColorAnimated && !ColorRandom)
            for (const SParticleColorKey& key : ColorKeys) {
                if (!(key.StartTime < te && te <= key.EndTime)) continue;
                const float dt = te - key.StartTime;
                for (int k = 0; k < 3; ++k) sharedColor[k] = key.MinStartRGB[k] + dt * key.MinRGBRate[k];
                sharedColor[3] = key.MinStartAlpha + dt * key.MinAlphaRate;
                break;
            }
        if (SizeAnimated && !SizeRandom)
            for (const SParticleSizeKey& key : SizeKeys) {
                if (!(key.StartTime < te && te <= key.EndTime)) continue;
                sharedSize = key.MinStart + (te - key.StartTime) * key.MinRate;
                break;
            }
    }

    for (int i = 0; i < LiveCount && i < Capacity; ++i) {
        int d = ms;
        if (!Respawn || !Emitting) {
            SParticle& p = Particles[size_t(i)];
            // A dead slot keeps its place and its age above LifeTime, which is how later steps
            // recognise it.
            if (p.Age > p.LifeTime) continue;
            p.Age = SaturatedAdd(p.Age, ms);
            if (p.Age > p.LifeTime) {
                DestroyBody(i);
                ClearCorners(i);
                ColorsDirty = true;
                continue;
            }
        } else {
            SParticle& p = Particles[size_t(i)];
            p.Age = SaturatedAdd(p.Age, ms);
            if (p.Age >= p.LifeTime) {
                DestroyBody(i);
                // The time left over after death belongs to the successor. With LifeTime 1000 and
                // age 1040, the new particle starts at age 40 and moves for 40 ms only. The
                // remainder must be taken before CreateParticle refills the slot.
                const int rest = p.LifeTime < 1 ? 0 : (p.Age - p.LifeTime) % p.LifeTime;
                CreateParticle(i);
                Particles[size_t(i)].Age = rest;
                d = rest;
            }
        }
        // A particle reborn exactly at the end of this step stays in its initial state.
        if (d == 0) continue;
        SParticle& p = Particles[size_t(i)];
        if (lastSubStep) {
            // Without a spread of lifetimes, a particle as old as the clock is at the same point
            // of its life as te, so the values worked out before the loop fit it.
            const bool shared = p.Age == Time && LifeSigma == 0.f;
            const float f = float(p.Age) / float(p.LifeTime);
            if (ColorAnimated) {
                float rgba[4];
                bool found = false;
                if (shared && !ColorRandom) {
                    std::memcpy(rgba, sharedColor, sizeof rgba);
                    found = true;
                } else {
                    for (const SParticleColorKey& key : ColorKeys) {
                        if (!(key.StartTime < f && f <= key.EndTime)) continue;
                        const float dt = f - key.StartTime;
                        for (int k = 0; k < 3; ++k) {
                            const float lo = key.MinStartRGB[k] + dt * key.MinRGBRate[k];
                            const float hi = key.MaxStartRGB[k] + dt * key.MaxRGBRate[k];
                            // ColorDif belongs to the particle and serves all four channels, so
                            // its colour keeps the same relative place between the two tracks.
                            // With lo 0.2, hi 0.6 and ColorDif 0.25 the channel is 0.3.
                            rgba[k] = ColorRandom ? lo + (hi - lo) * p.ColorDif : lo;
                        }
                        const float lo = key.MinStartAlpha + dt * key.MinAlphaRate;
                        const float hi = key.MaxStartAlpha + dt * key.MaxAlphaRate;
                        rgba[3] = ColorRandom ? lo + (hi - lo) * p.ColorDif : lo;
                        found = true;
                        break;
                    }
                }
                // When no key covers this age, the corners keep the colour they had.
                if (found) {
                    if (Billboards) ApplyBlend(rgba);
                    SetCorners(i, rgba);
                    ColorsDirty = true;
                }
            }
            if (SizeAnimated) {
                if (shared && !SizeRandom) {
                    p.Size = sharedSize;
                } else {
                    for (const SParticleSizeKey& key : SizeKeys) {
                        if (!(key.StartTime < f && f <= key.EndTime)) continue;
                        const float dt = f - key.StartTime;
                        const float lo = key.MinStart + dt * key.MinRate;
                        const float hi = key.MaxStart + dt * key.MaxRate;
                        p.Size = SizeRandom ? lo + (hi - lo) * p.SizeDif : lo;
                        break;
                    }
                }
            }
        }
        // Moving comes after colouring, because clipping may clear the corners that SetCorners has
        // just written.
        ForceAndMove(i, d);
    }
}

// ---- Motion of one particle -------------------------------------------------------------------

void CParticle::ForceAndMove(int index, int milliseconds) {
    if (index < 0 || index >= Capacity) return;
    SParticle& particle = Particles[size_t(index)];
    // A particle at rest takes no more forces and makes no random draws.
    if (particle.Contact) return;
    const CVec3 p(particle.Matrix.m[12], particle.Matrix.m[13], particle.Matrix.m[14]);
    CVec3 v = Vec(particle.Velocity);
    CVec3 w = Vec(particle.AngularVelocity);
    const float h = float(milliseconds) * 0.001f;

    CVec3 force = Vec(StepForce);
    CVec3 torque(0.f, 0.f, 0.f);
    for (const SActiveAttractor& a : ActiveAttractors) {
        const CVec3 d = Vec(a.Position) - p;
        // The pull falls off roughly with distance, and the small constant avoids a division by
        // zero at the attractor itself. At distance 2 an intensity of 8 gives 8 × 2 / 4.001, about
        // 4; a negative intensity pushes away.
        force = force + d * (a.Intensity / (Dot3(d, d) + 0.001f));
    }
    if (HomeIntensity != 0.f) force = force + (Vec(particle.HomePosition) - p) * HomeIntensity;
    // Each axis gets a random push between -Drift/2 and Drift/2. No numbers are drawn for a Drift
    // of 0, so switching it on changes the random sequence for everything after it.
    if (Drift != 0.f) {
        force.x += Drift * (ParticleUniform() - 0.5f);
        force.y += Drift * (ParticleUniform() - 0.5f);
        force.z += Drift * (ParticleUniform() - 0.5f);
    }
    if (Damping != 0.f) force = force - v * Damping;
    if (!Billboards && AngularDamping != 0.f) torque = w * -AngularDamping;

    if (Shape != PSH_point) {
        // The world's step moves rigid bodies; without a world there is no body to push.
        PushToBody(index, force, torque);
        return;
    }

    if (Gravity) force.z -= kGravity;
    // The position moves with the velocity from the start of the step; the forces change the
    // velocity afterwards. A collision below replaces both.
    CVec3 next = p + v * h;
    if (!Billboards) {
        for (int c = 0; c < 3; ++c) {
            float* column = &particle.Matrix.m[4 * c];
            const CVec3 col(column[0], column[1], column[2]);
            // This turn is a linear approximation that slightly stretches the axes, so the matrix
            // is orthonormalised below whenever the particle spins.
            const CVec3 turned = col + Cross(w, col) * h;
            Store(column, turned);
        }
    } else {
        particle.Angle += (particle.AngleSpeed + BillboardAngle) * h;
    }
    v = v + force * (h * particle.InvMass);
    if (!Billboards) {
        w = w + torque * h;
        if (w.x != 0.f || w.y != 0.f || w.z != 0.f) particle.Matrix.Orthonormalize();
    }

    bool contact = false;
    // Shapes are tested in turn against the position as already corrected by earlier ones. A hit
    // restarts the move from the old position p with the new velocity, not from the point of
    // impact; with ContactCoef 0 the particle stays at p.
    for (const SParticleColPlane& plane : ColPlanes) {
        const CVec3 n = Vec(plane.Normal);
        if (Dot3(next, n) + plane.Distance >= 0.f) continue;
        contact = true;
        if (ContactCoef != 0.f) {
            v = Bounce(v, n, ContactCoef, plane.Friction, plane.Resilience, plane.Cutoff);
            next = p + v * h;
        } else {
            v.Set(0.f, 0.f, 0.f);
            next = p;
        }
    }
    for (const SParticleColSphere& sphere : ColSpheres) {
        const CVec3 c = Vec(sphere.Centre);
        const CVec3 toNext = next - c;
        // Radius already holds the square, so no root is needed.
        if (Dot3(toNext, toNext) > sphere.Radius) continue;
        contact = true;
        // The normal points from the centre to where the particle was before this step.
        CVec3 n = p - c;
        NormalizeVec3(&n);
        if (ContactCoef != 0.f) {
            v = Bounce(v, n, ContactCoef, sphere.Friction, sphere.Resilience, sphere.Cutoff);
            next = p + v * h;
        } else {
            v.Set(0.f, 0.f, 0.f);
            next = p;
        }
    }

    if (World != nullptr) {
        if (ExtCollision) {
            // The segment test works in world space. Copies are transformed so that p and next
            // stay in the emitter's space.
            CVec3 start = p;
            CVec3 end = next;
            if (WorldMatrix) {
                WorldMatrix->TransformPoint(start);
                WorldMatrix->TransformPoint(end);
            }
            CVec3 hit;
            CVec3 normal;
            if (World->CollideSegment(start, end, hit, normal)) {
                contact = true;
                if (ContactCoef == 0.f) {
                    v.Set(0.f, 0.f, 0.f);
                    next = p;
                } else {
                    if (WorldMatrix) WorldInverseMatrix().RotateVector(normal);
                    const CVec3 vn = normal * Dot3(v, normal);
                    const CVec3 vt = v - vn;
                    // A world hit uses the fixed factor 0.4 both along and across the surface, in
                    // place of the values a plane or sphere carries.
                    v = (vt * 0.4f - vn * 0.4f) * ContactCoef;
                    next = p + v * h;
                }
            }
        }
        if (Clip != PCM_none) {
            CVec3 q = next;
            if (WorldMatrix) WorldMatrix->TransformPoint(q);
            const float* box = World->Bounds;
            const float x1 = box[0], y1 = box[1], z1 = box[2], x0 = box[3], y0 = box[4], z0 = box[5];
            if (Clip == PCM_wrap) {
                // Wrapping shifts by the width of the box: with x from -100 to 100, a particle at
                // -103 comes back at 97. On z only the lower side wraps.
                if (q.x < x0)
                    next.x += x1 - x0;
                else if (q.x > x1)
                    next.x -= x1 - x0;
                if (q.y < y0)
                    next.y += y1 - y0;
                else if (q.y > y1)
                    next.y -= y1 - y0;
                if (q.z < z0) next.z += z1 - z0;
            } else if (Clip == PCM_hide && x0 != FLT_MAX && x1 != -FLT_MAX &&
                       (q.x < x0 || q.x > x1 || q.y < y0 || q.y > y1 || q.z < z0)) {
                // A hidden particle goes on moving; only its corners are cleared. Bounds whose x
                // values are still unset hide nothing.
                ClearCorners(index);
                ColorsDirty = true;
                ++ClippedCount;
            }
        }
    }

    // Rest needs a contact in this step and a speed below 1 unit per second. A ContactCoef of 0
    // has already zeroed the velocity, so such a particle stops at once; above 0.95 it does not
    // come to rest.
    if (contact && ContactCoef <= 0.95f && Dot3(v, v) < 1.f) particle.Contact = true;
    Store(particle.Velocity, v);
    Store(particle.AngularVelocity, w);
    particle.Matrix.m[12] = next.x;
    particle.Matrix.m[13] = next.y;
    particle.Matrix.m[14] = next.z;
}

// ---- End, restart, bounding box -----------------------------------------------------------------

bool CParticle::IsFinished() {
    // Step returns before it resets ClippedCount once this holds, so further steps do not wake an
    // emitter whose particles are all hidden.
    if (Clip == PCM_hide && ClippedCount == NumOfParticles) return true;
    if (Cycle) return false;
    return Time >= EndTimeMs;
}

void CParticle::Restart() {
    // Attractors and forces of the last step must not act on the new particles.
    ActiveAttractors.clear();
    StepForce[0] = StepForce[1] = StepForce[2] = 0.f;
    AllocateParticles();
    InitialCreate();
    PreRun();
}

// Only widens box, which holds the maxima in 0 to 2 and the minima in 3 to 5, so the caller has to
// start from an empty or meaningful one.
void CParticle::ExtendBoundingBox(float box[6]) {
    for (int i = 0; i < LiveCount && i < Capacity; ++i) {
        const SParticle& p = Particles[size_t(i)];
        float half[3];
        if (Billboards) {
            half[0] = half[1] = half[2] = p.Size;
        } else {
            const int num = p.ModelNum;
            if (num < 0 || num >= int(PartModels.size()) || PartModels[size_t(num)] == nullptr) continue;
            float modelBox[6];
            PartModels[size_t(num)]->GetBoundingBox(modelBox);
            // Half the model's extent, scaled and centred on the particle: a model from 1 to 3 at
            // Size 2 reaches 2 units to each side.
            for (int k = 0; k < 3; ++k) half[k] = (modelBox[k] - modelBox[3 + k]) * p.Size * 0.5f;
        }
        for (int k = 0; k < 3; ++k) {
            const float c = p.Matrix.m[12 + k];
            if (c + half[k] > box[k]) box[k] = c + half[k];
            if (c - half[k] < box[3 + k]) box[3 + k] = c - half[k];
        }
    }
}

bool CParticle::RecomputeBBoxIfAlways() {
    if (!AlwaysRecomputeBBox) return false;
    // Without emptying it first, the box would keep the extent of earlier positions.
    SetEmptyBoundingBox();
    ExtendBoundingBox(m_box);
    return true;
}

// Plays the emitter through in steps of 10 ms and gathers the box of each state, then restarts it
// so that the trial run leaves no particles behind. m_box is widened, not emptied, here. With
// Drift set, a later run draws other random numbers and may leave this box.
void CParticle::ComputeBoundingBox() {
    Restart();
    for (int t = 0; t < EndTimeMs; t += 10) {
        AdvanceTime(10);
        ExtendBoundingBox(m_box);
    }
    Restart();
}
