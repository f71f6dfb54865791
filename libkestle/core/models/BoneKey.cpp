#include "libkestle/core/models/BoneKey.h"

#include <cmath>

namespace {

// The Newton iteration converges quadratically; a matrix that has not settled after this
// many steps is hostile (or rounding keeps it oscillating), and the last step is kept.
constexpr int kMaxPolarIterations = 64;
constexpr double kPolarTolerance = 1e-6;

// A 3x3 block held in single precision; e[r][c] is row r, column c.
struct SMat3 {
    float e[3][3];
};

struct SVec3d {
    double x, y, z;
};

SMat3 Transpose(const SMat3& a) {
    SMat3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.e[r][c] = a.e[c][r];
    return t;
}

SMat3 Identity3() {
    SMat3 i = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return i;
}

// Largest column sum of absolute values.
double Norm1(const SMat3& a) {
    double largest = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double sum = std::fabs(a.e[0][c]) + std::fabs(a.e[1][c]) + static_cast<double>(std::fabs(a.e[2][c]));
        if (sum > largest) largest = sum;
    }
    return largest;
}

// Largest row sum of absolute values.
double NormInf(const SMat3& a) {
    double largest = 0.0;
    for (int r = 0; r < 3; ++r) {
        const double sum = std::fabs(a.e[r][0]) + std::fabs(a.e[r][1]) + static_cast<double>(std::fabs(a.e[r][2]));
        if (sum > largest) largest = sum;
    }
    return largest;
}

SVec3d CrossRows(const float* a, const float* b) {
    return SVec3d{static_cast<double>(a[1]) * b[2] - static_cast<double>(a[2]) * b[1],
                  static_cast<double>(a[2]) * b[0] - static_cast<double>(a[0]) * b[2],
                  static_cast<double>(a[0]) * b[1] - static_cast<double>(a[1]) * b[0]};
}

void StoreRow(SMat3& a, int r, const SVec3d& v) {
    a.e[r][0] = static_cast<float>(v.x);
    a.e[r][1] = static_cast<float>(v.y);
    a.e[r][2] = static_cast<float>(v.z);
}

// The adjoint transpose: its rows are the cross products of the other two rows.
SMat3 AdjointTranspose(const SMat3& mk) {
    SMat3 a;
    StoreRow(a, 0, CrossRows(mk.e[1], mk.e[2]));
    StoreRow(a, 1, CrossRows(mk.e[2], mk.e[0]));
    StoreRow(a, 2, CrossRows(mk.e[0], mk.e[1]));
    return a;
}

// The Householder vector u that reflects v onto the third axis, scaled so that u·u = 2
// (reflection = I - u uᵀ). A zero v gives a zero u: the reflection then changes nothing.
void MakeReflector(const SVec3d& v, float u[3]) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const double c = v.z < 0.0 ? v.z - length : v.z + length;
    const double uu = v.x * v.x + v.y * v.y + c * c;
    const double scale = uu > 0.0 ? std::sqrt(2.0 / uu) : 0.0;
    u[0] = static_cast<float>(v.x * scale);
    u[1] = static_cast<float>(v.y * scale);
    u[2] = static_cast<float>(c * scale);
}

void ReflectColumns(SMat3& a, const float u[3]) {
    for (int c = 0; c < 3; ++c) {
        const double s = static_cast<double>(u[0]) * a.e[0][c] + static_cast<double>(u[1]) * a.e[1][c] +
                         static_cast<double>(u[2]) * a.e[2][c];
        for (int r = 0; r < 3; ++r) a.e[r][c] = static_cast<float>(a.e[r][c] - s * u[r]);
    }
}

void ReflectRows(SMat3& a, const float u[3]) {
    for (int r = 0; r < 3; ++r) {
        const double s = static_cast<double>(u[0]) * a.e[r][0] + static_cast<double>(u[1]) * a.e[r][1] +
                         static_cast<double>(u[2]) * a.e[r][2];
        for (int c = 0; c < 3; ++c) a.e[r][c] = static_cast<float>(a.e[r][c] - s * u[c]);
    }
}

// The orthogonal factor of a singular mk (rank 2) from its adjoint transpose; rank 1 or 0
// (an all-zero adjoint) gives the identity.
SMat3 FitRank2(SMat3 mk, const SMat3& adjoint) {
    int column = -1;
    float largest = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(adjoint.e[r][c]) > largest) {
                largest = std::fabs(adjoint.e[r][c]);
                column = c;
            }
    if (column < 0) return Identity3();

    float u1[3], u2[3];
    MakeReflector(SVec3d{adjoint.e[0][column], adjoint.e[1][column], adjoint.e[2][column]}, u1);
    ReflectColumns(mk, u1);
    MakeReflector(CrossRows(mk.e[0], mk.e[1]), u2);
    ReflectRows(mk, u2);

    // What is left is a 2x2 block: fit the nearest rotation (or reflection) to it.
    const double w = mk.e[0][0], x = mk.e[0][1], y = mk.e[1][0], z = mk.e[1][1];
    const bool rotation = w * z > x * y;
    double c = rotation ? z + w : z - w;
    double s = rotation ? y - x : y + x;
    const double d = std::sqrt(c * c + s * s);
    if (d > 0.0) {
        c /= d;
        s /= d;
    } else {
        c = 1.0;  // a zero block: any rotation fits; take none
        s = 0.0;
    }
    SMat3 fit = Identity3();
    if (rotation) {
        fit.e[0][0] = fit.e[1][1] = static_cast<float>(c);
        fit.e[1][0] = static_cast<float>(s);
        fit.e[0][1] = static_cast<float>(-s);
    } else {
        fit.e[1][1] = static_cast<float>(c);
        fit.e[0][0] = static_cast<float>(-c);
        fit.e[0][1] = fit.e[1][0] = static_cast<float>(s);
    }
    ReflectColumns(fit, u1);
    ReflectRows(fit, u2);
    return fit;
}

// M = Q S: writes Q and S and answers det (0 when M was singular).
double PolarDecompose(const SMat3& m, SMat3* q, SMat3* s) {
    SMat3 mk = Transpose(m);
    double det = 0.0;
    for (int iteration = 0; iteration < kMaxPolarIterations; ++iteration) {
        const SMat3 adjoint = AdjointTranspose(mk);
        det = static_cast<double>(mk.e[0][0]) * adjoint.e[0][0] + static_cast<double>(mk.e[0][1]) * adjoint.e[0][1] +
              static_cast<double>(mk.e[0][2]) * adjoint.e[0][2];
        if (det == 0.0) {
            mk = FitRank2(mk, adjoint);
            break;
        }
        const double gamma =
            std::sqrt(std::sqrt(Norm1(adjoint) * NormInf(adjoint) / (NormInf(mk) * Norm1(mk))) / std::fabs(det));
        const double keep = gamma * 0.5;
        const double add = 0.5 / (gamma * det);
        SMat3 change = mk;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                mk.e[r][c] = static_cast<float>(keep * mk.e[r][c] + add * adjoint.e[r][c]);
                change.e[r][c] -= mk.e[r][c];
            }
        // A NaN makes the comparison false and ends the loop too.
        if (!(Norm1(change) > Norm1(mk) * kPolarTolerance)) break;
    }
    *q = Transpose(mk);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += static_cast<double>(mk.e[r][k]) * m.e[k][c];
            s->e[r][c] = static_cast<float>(sum);
        }
    for (int r = 0; r < 3; ++r)
        for (int c = r + 1; c < 3; ++c) {
            const float mean = static_cast<float>((static_cast<double>(s->e[r][c]) + s->e[c][r]) * 0.5);
            s->e[r][c] = s->e[c][r] = mean;
        }
    return det;
}

// The unit quaternion (x, y, z, w) of the rotation q.
void QuaternionOf(const SMat3& q, float out[4]) {
    const double q00 = q.e[0][0], q11 = q.e[1][1], q22 = q.e[2][2];
    const double trace = (q11 + q22) + q00;
    double x, y, z, w;
    if (trace > 0.0) {
        double s = std::sqrt(trace + 1.0);
        w = s * 0.5;
        s = 0.5 / s;
        x = (static_cast<double>(q.e[2][1]) - q.e[1][2]) * s;
        y = (static_cast<double>(q.e[0][2]) - q.e[2][0]) * s;
        z = (static_cast<double>(q.e[1][0]) - q.e[0][1]) * s;
    } else {
        // Work from the largest diagonal entry; ties go to the earlier axis.
        int h = 0;
        if (q11 > q00) h = 1;
        if (q22 > q.e[h][h]) h = 2;
        if (h == 0) {
            double s = std::sqrt((q00 - (q11 + q22)) + 1.0);
            x = s * 0.5;
            s = 0.5 / s;
            y = (static_cast<double>(q.e[0][1]) + q.e[1][0]) * s;
            z = (static_cast<double>(q.e[2][0]) + q.e[0][2]) * s;
            w = (static_cast<double>(q.e[2][1]) - q.e[1][2]) * s;
        } else if (h == 1) {
            double s = std::sqrt((q11 - (q22 + q00)) + 1.0);
            y = s * 0.5;
            s = 0.5 / s;
            z = (static_cast<double>(q.e[1][2]) + q.e[2][1]) * s;
            x = (static_cast<double>(q.e[0][1]) + q.e[1][0]) * s;
            w = (static_cast<double>(q.e[0][2]) - q.e[2][0]) * s;
        } else {
            double s = std::sqrt((q22 - (q00 + q11)) + 1.0);
            z = s * 0.5;
            s = 0.5 / s;
            x = (static_cast<double>(q.e[2][0]) + q.e[0][2]) * s;
            y = (static_cast<double>(q.e[2][1]) + q.e[1][2]) * s;
            w = (static_cast<double>(q.e[1][0]) - q.e[0][1]) * s;
        }
    }
    out[0] = static_cast<float>(x);
    out[1] = static_cast<float>(y);
    out[2] = static_cast<float>(z);
    out[3] = static_cast<float>(w);
}

}  // namespace

CBoneKey::CBoneKey() : translation_(0, 0, 0, 1), rotation_{0, 0, 0, 1}, sign_(1.0f) {
    stretch_.SetIdentity();
}

CBoneKey::~CBoneKey() = default;

void CBoneKey::SetFromMatrix(const CMat4& m) {
    translation_.Set(m.m[12], m.m[13], m.m[14], 1.0f);

    SMat3 upper;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) upper.e[r][c] = m.m[4 * c + r];
    SMat3 q, s;
    const double det = PolarDecompose(upper, &q, &s);

    sign_ = 1.0f;
    if (det < 0.0) {
        for (auto& row : q.e)
            for (float& entry : row) entry = -entry;
        sign_ = -1.0f;
    }
    QuaternionOf(q, rotation_);

    stretch_.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) stretch_.m[4 * c + r] = s.e[r][c];
}

void CBoneKey::GetAxisAngle(float out[4]) const {
    const double w = rotation_[3];
    // Rounding can carry w a hair past ±1: that is no rotation, not a NaN angle.
    if (w >= 1.0 || w <= -1.0) {
        out[0] = 1.0f;
        out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    const double sine = std::sqrt(1.0 - w * w);
    const double x = rotation_[0] * sine, y = rotation_[1] * sine, z = rotation_[2] * sine;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0) {  // no axis part: not a rotation one could turn about
        out[0] = 1.0f;
        out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    out[3] = static_cast<float>(2.0 * std::acos(w));
    out[0] = static_cast<float>(x / length);
    out[1] = static_cast<float>(y / length);
    out[2] = static_cast<float>(z / length);
}
