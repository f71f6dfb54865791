#pragma once
// 2-, 3- and 4-component float vectors.
//
// Plain values: the default constructors leave the components unset, so arrays of vectors
// cost nothing to create. Arithmetic keeps single-precision storage with double
// intermediates.

// Every tolerance test of the maths kit compares against this (FLT_EPSILON).
constexpr float kMathEpsilon = 1.1920929e-7f;

struct CVec2 {
    float x, y;

    CVec2() = default;
    CVec2(float x_, float y_) : x(x_), y(y_) {}

    void Set(float x_, float y_) { x = x_; y = y_; }
};

struct CVec3 {
    float x, y, z;

    CVec3() = default;
    CVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    void Set(float x_, float y_, float z_) { x = x_; y = y_; z = z_; }

    // The Euclidean length. When two components are exactly 0 it is the absolute value of
    // the third, without a square root.
    float Length() const;

    // Solves x·a + y·b + z·c = *this for (x, y, z) and writes it to out; answers false and
    // leaves out untouched when |det(a, b, c)| <= kMathEpsilon.
    bool ExpressInBasis(const CVec3& a, const CVec3& b, const CVec3& c, CVec3& out) const;
};

struct CVec4 {
    float x, y, z, w;

    CVec4() = default;
    CVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    void Set(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
    void Assign(const CVec4& v) { *this = v; }

    // Divides x, y, z by w and sets w to 1; w is not tested (0 gives infinities).
    void Homogenize();

    // True when any component differs; a NaN differs from everything.
    bool operator!=(const CVec4& v) const { return !(x == v.x && y == v.y && z == v.z && w == v.w); }
};

inline CVec3 operator+(const CVec3& a, const CVec3& b) { return CVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline CVec3 operator-(const CVec3& a, const CVec3& b) { return CVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline CVec3 operator*(const CVec3& v, float s) { return CVec3(v.x * s, v.y * s, v.z * s); }

// Dot and cross products, computed in double.
double Dot(const CVec3& a, const CVec3& b);
CVec3 Cross(const CVec3& a, const CVec3& b);

// Normalises *v in place and answers its former length; a zero vector is left as it is and
// answers 0. v != 0. Goes through the routine that ChooseMathRoutines picked (the portable
// one until then).
float NormalizeVec3(CVec3* v);

// The vector-normalise routine in use.
extern float (*g_normalizeVec3)(CVec3* v);
