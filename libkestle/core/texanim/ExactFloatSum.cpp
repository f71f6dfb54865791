/*
 * Adds floats with no rounding until the result is asked for. A sum starts in a double, and AddAny
 * and AddSum leave it there while AddExactly finds each result exact. The first one that is not
 * sends the sum through MoveToLimbs into a 384-bit integer counting units of 2^-149, where it
 * stays. Infinities and NaNs enter neither form: they are only counted, and Rounded looks at those
 * counts before it turns the finite part into a float.
 */
#include "libkestle/core/texanim/ExactFloatSum.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kUnitExponent = -149;  // the smallest float's

uint32_t BitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

void CExactFloatSum::AddAny(float value, long long times) {
    if (times == 0) return;
    const uint32_t bits = BitsOf(value);
    const bool negativeValue = (bits >> 31) != 0;
    const uint32_t exponent = (bits >> 23) & 0xffu;
    const uint32_t fraction = bits & 0x7fffffu;
    if (exponent == 0xffu) {
        // Making the wide part here does not set inLimbs, so the finite part goes on living in the
        // double. A negative times lowers the count again, which is how a NaN is taken away.
        SWide& wide = Wide();
        if (fraction != 0) wide.nans += times;
        else if (negativeValue) wide.negativeInfinities += times;
        else wide.positiveInfinities += times;
        return;
    }
    // value = significand x 2^(shift - 149): subnormals have the unit's exponent.
    const uint32_t significand = exponent == 0 ? fraction : fraction | 0x800000u;
    if (significand == 0) return;
    // For 1.0f the exponent field is 127, so shift is 126 and the significand 2^23: 2^23 x 2^(126
    // - 149) = 1.
    const int shift = exponent == 0 ? 0 : static_cast<int>(exponent) - 1;
    // A 24-bit significand times a count below 2^29 is exact in a double.
    if (times < (1ll << 29) && times > -(1ll << 29) && AddExactly(static_cast<double>(value) * static_cast<double>(times)))
        return;
    MoveToLimbs();
    // Negated as unsigned, because the lowest long long has no positive counterpart and negating
    // it signed would overflow.
    const unsigned long long count = times < 0 ? 0ull - static_cast<unsigned long long>(times)
                                               : static_cast<unsigned long long>(times);
    // Taking away a negative value adds: the two signs cancel when both are negative.
    AddShifted(static_cast<unsigned __int128>(significand) * count, shift, negativeValue != (times < 0));
}

void CExactFloatSum::MoveToLimbs() {
    if (InLimbs()) return;
    // Set before the test for zero, so that the limbs exist and count as the sum's home even when
    // there is nothing to move.
    Wide().inLimbs = true;
    if (m_exact == 0.0) return;
    uint64_t bits;
    std::memcpy(&bits, &m_exact, sizeof bits);
    m_exact = 0.0;
    // An exact sum of floats is a whole number of units (2^-149): a double's significand times
    // 2^(exponent - 1075), the significand's low bits zero below the unit.
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
    // The implied leading bit can be set without a test: a nonzero multiple of 2^-149 is far above
    // the double's subnormals.
    uint64_t significand = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    // For 1.0 the exponent field is 1023, so shift is 97 and 2^52 shifted by 97 gives 2^149 units.
    // For a single unit the field is 874, shift is -52, and 2^52 moved right by 52 gives 1.
    int shift = exponent - 1075 - kUnitExponent;
    if (shift < 0) {
        significand >>= -shift;
        shift = 0;
    }
    AddShifted(significand, shift, (bits >> 63) != 0);
}

void CExactFloatSum::AddShifted(unsigned __int128 magnitude, int shift, bool negative) {
    // magnitude < 2^88 and shift <= 253: three limbs from limb shift / 64 on hold it.
    const int first = shift / 64;
    const int bit = shift % 64;
    const uint64_t low = static_cast<uint64_t>(magnitude);
    const uint64_t high = static_cast<uint64_t>(magnitude >> 64);
    uint64_t* const limbs = m_wide->limbs;
    uint64_t parts[3];
    parts[0] = low << bit;
    // A shift of a 64-bit value by 64 is undefined, so bit == 0 is handled apart. With 2^52 and
    // shift 97, first is 1 and bit is 33: parts[0] is 0 and parts[1] is 2^21, which is bit 149 of
    // the whole number.
    parts[1] = bit == 0 ? high : (low >> (64 - bit)) | (high << bit);
    parts[2] = bit == 0 ? 0 : high >> (64 - bit);
    unsigned __int128 carry = 0;
    if (!negative) {
        for (int i = first; i < kLimbs; ++i) {
            const int part = i - first;
            const unsigned __int128 sum = static_cast<unsigned __int128>(limbs[i]) + (part < 3 ? parts[part] : 0) + carry;
            limbs[i] = static_cast<uint64_t>(sum);
            carry = sum >> 64;
            // Once the three parts are in, only a carry can change higher limbs, so the loop ends
            // when there is none.
            if (part >= 2 && carry == 0) break;
        }
        return;
    }
    // A borrow that runs out of the top limb is dropped, which leaves the two's complement of a
    // negative sum.
    uint64_t borrow = 0;
    for (int i = first; i < kLimbs; ++i) {
        const int part = i - first;
        const uint64_t subtrahend = part < 3 ? parts[part] : 0;
        const uint64_t before = limbs[i];
        const uint64_t after = before - subtrahend - borrow;
        // Equal limbs borrow only when the limb below already did, since the subtraction then goes
        // one under zero.
        borrow = (before < subtrahend || (before == subtrahend && borrow != 0)) ? 1 : 0;
        limbs[i] = after;
        if (part >= 2 && borrow == 0) break;
    }
}

void CExactFloatSum::AddSum(const CExactFloatSum& other, unsigned long long times) {
    if (times == 0) return;
    // Multiplied as unsigned to avoid signed overflow; a negative count still scales properly, -2
    // times 3 giving -6 modulo 2^64.
    const auto scaled = [times](long long count) { return static_cast<long long>(static_cast<unsigned long long>(count) * times); };
    if (other.m_wide != nullptr &&
        (other.m_wide->nans != 0 || other.m_wide->positiveInfinities != 0 || other.m_wide->negativeInfinities != 0)) {
        SWide& wide = Wide();
        wide.nans += scaled(other.m_wide->nans);
        wide.positiveInfinities += scaled(other.m_wide->positiveInfinities);
        wide.negativeInfinities += scaled(other.m_wide->negativeInfinities);
    }
    if (!other.InLimbs()) {
        if (other.m_exact == 0.0) return;
        // The product, when a fused multiply-add finds it exact, then the sum.
        if (times < (1ull << 53)) {
            const double count = static_cast<double>(times);
            const double product = other.m_exact * count;
            if (std::fma(other.m_exact, count, -product) == 0.0 && AddExactly(product)) return;
        }
        // other is const, so a copy is moved to limbs; AddLimbs needs both sums there.
        CExactFloatSum inLimbs = other;
        inLimbs.MoveToLimbs();
        MoveToLimbs();
        AddLimbs(inLimbs, times);
        return;
    }
    MoveToLimbs();
    AddLimbs(other, times);
}

void CExactFloatSum::AddLimbs(const CExactFloatSum& other, unsigned long long times) {
    // Two's complement times an unsigned count, modulo 2^384, then added.
    uint64_t product[kLimbs];
    unsigned __int128 carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        // A product of two 64-bit numbers plus a 64-bit carry always fits in 128 bits. Dropping
        // the last carry is what makes negative sums work: all ones (-1) times 3 becomes -3.
        const unsigned __int128 part = static_cast<unsigned __int128>(other.m_wide->limbs[i]) * times + carry;
        product[i] = static_cast<uint64_t>(part);
        carry = part >> 64;
    }
    // The product is complete before any limb changes here, so other may be this very sum.
    carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        const unsigned __int128 sum = static_cast<unsigned __int128>(m_wide->limbs[i]) + product[i] + carry;
        m_wide->limbs[i] = static_cast<uint64_t>(sum);
        carry = sum >> 64;
    }
}

float CExactFloatSum::Rounded() const {
    if (m_wide == nullptr) return static_cast<float>(m_exact);
    const SWide& wide = *m_wide;
    if (wide.nans != 0 || (wide.positiveInfinities != 0 && wide.negativeInfinities != 0))
        return std::numeric_limits<float>::quiet_NaN();
    if (wide.positiveInfinities != 0) return std::numeric_limits<float>::infinity();
    if (wide.negativeInfinities != 0) return -std::numeric_limits<float>::infinity();
    // The conversion rounds to nearest, ties to even, past the largest float to infinity.
    if (!wide.inLimbs) return static_cast<float>(m_exact);
    const uint64_t* const limbs = wide.limbs;
    const bool negative = (limbs[kLimbs - 1] >> 63) != 0;
    uint64_t magnitude[kLimbs];
    uint64_t borrow = 1;  // the two's complement: invert and add one
    for (int i = 0; i < kLimbs; ++i) {
        if (!negative) {
            magnitude[i] = limbs[i];
            continue;
        }
        const uint64_t inverted = ~limbs[i];
        magnitude[i] = inverted + borrow;
        // The added one travels on only while the limbs below were all zero, as their inverse then
        // wraps to zero.
        borrow = borrow != 0 && magnitude[i] == 0 ? 1 : 0;
    }
    int top = -1;
    for (int i = kLimbs - 1; i >= 0 && top < 0; --i)
        if (magnitude[i] != 0) top = i * 64 + 63 - __builtin_clzll(magnitude[i]);
    if (top < 0) return 0.f;
    const auto bitAt = [&](int at) { return (magnitude[at / 64] >> (at % 64)) & 1u; };
    float value;
    // The magnitude is then below 2^24 and wholly in the first limb, so the conversion to float
    // loses nothing.
    if (top < 24) {
        // Below 2^-125 every multiple of the unit is a float.
        value = std::ldexp(static_cast<float>(magnitude[0]), kUnitExponent);
    } else {
        // The 24 bits from the top, rounded to nearest, ties to even, by what lies below them.
        const int low = top - 23;
        uint64_t significand = 0;
        for (int at = top; at >= low; --at) significand = significand << 1 | bitAt(at);
        // top is at least 24 here, so low - 1 is never negative.
        const bool half = bitAt(low - 1) != 0;
        bool below = false;
        for (int i = 0; i < kLimbs && !below; ++i) {
            const int from = i * 64;
            if (from >= low - 1) break;
            // Takes only the bits under the half bit; a full limb gets its own mask because
            // shifting by 64 is undefined.
            const int bits = low - 1 - from < 64 ? low - 1 - from : 64;
            const uint64_t mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
            below = (magnitude[i] & mask) != 0;
        }
        int exponent = low + kUnitExponent;
        // A tie goes to the even neighbour: 2^24 + 1 units keep significand 2^23, while 2^24 + 3
        // units go from 2^23 + 1 up to 2^23 + 2.
        if (half && (below || (significand & 1) != 0)) {
            // Rounding up 24 one bits gives 2^24, a bit too long, so it is halved and the exponent
            // raised.
            if (++significand == (1ull << 24)) {
                significand >>= 1;
                ++exponent;
            }
        }
        // Past the largest float: infinity.
        value = std::ldexp(static_cast<float>(significand), exponent);
    }
    return negative ? -value : value;
}
