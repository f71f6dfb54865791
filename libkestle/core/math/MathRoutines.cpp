#include "libkestle/core/math/MathRoutines.h"

#include "libkestle/core/math/Vector.h"
#include "platform/CpuFeatures.h"

#include <cmath>

float (*g_normalizeVec3)(CVec3* v) = &NormalizeVec3Portable;

bool HasSSE() { return platform::CpuHasSse(); }

bool Has3DNow() { return platform::CpuHas3DNow(); }

void ChooseMathRoutines(bool allow3DNow, bool allowSSE) {
    // An approximate reciprocal square root without a refinement step would cost precision
    // and turn a zero vector into NaNs; the portable routine is exact enough and fast.
    (void)allow3DNow;
    (void)allowSSE;
    g_normalizeVec3 = &NormalizeVec3Portable;
}

float NormalizeVec3Portable(CVec3* v) {
    const double length = std::sqrt(Dot(*v, *v));
    if (length == 0.0) return 0.0f;
    const double inverse = 1.0 / length;
    v->x = static_cast<float>(v->x * inverse);
    v->y = static_cast<float>(v->y * inverse);
    v->z = static_cast<float>(v->z * inverse);
    return static_cast<float>(length);
}
