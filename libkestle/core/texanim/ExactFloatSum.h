#pragma once
// CExactFloatSum: the exact sum of any floats, any number of times each, rounded once to the
// nearest float when asked. The same floats give the same sum in whatever order and grouping
// they are added, so a sum kept by parts (the lengths of frames grouped as scripts share them)
// equals the sum of the same lengths taken one by one.
//
// The finite part is a two's-complement fixed-point number whose unit is the smallest float
// (2^-149), wide enough for any float times any 64-bit count; the values that are not finite
// are counted apart. Both are made only for a sum that needs them: most sums are a double (the
// many kept of frames' lengths, one a group of frames or a list, cost two words).

#include <cmath>
#include <cstdint>
#include <memory>

class CExactFloatSum {
public:
    CExactFloatSum() = default;
    CExactFloatSum(const CExactFloatSum& other)
        : m_exact(other.m_exact), m_wide(other.m_wide != nullptr ? std::make_unique<SWide>(*other.m_wide) : nullptr) {}
    CExactFloatSum(CExactFloatSum&&) noexcept = default;
    CExactFloatSum& operator=(const CExactFloatSum& other) {
        if (this == &other) return *this;
        m_exact = other.m_exact;
        if (other.m_wide == nullptr)
            m_wide.reset();
        else if (m_wide != nullptr)
            *m_wide = *other.m_wide;
        else
            m_wide = std::make_unique<SWide>(*other.m_wide);
        return *this;
    }
    CExactFloatSum& operator=(CExactFloatSum&&) noexcept = default;

    // Adds value times times (times < 0 takes it away).
    void Add(float value, long long times = 1) {
        // A finite float added once to a sum still exact in the double, where it stays exact:
        // the common case, without a call.
        if (times == 1 && !InLimbs() && std::isfinite(value) && AddExactly(static_cast<double>(value))) return;
        AddAny(value, times);
    }
    // Adds other times times (times >= 0).
    void AddSum(const CExactFloatSum& other, unsigned long long times = 1);
    // The nearest float, ties to even: +0 for an exact zero, +-infinity past the largest float;
    // NaN when a NaN was added (and not taken away) or both infinities were.
    float Rounded() const;
    // Whether a double holds the sum exactly (the common case: no limbs, nothing not finite),
    // and that double; OfDouble gives the sum back from it.

private:
    static constexpr int kLimbs = 6;  // 384 bits: 2^-149 to past 2^234
    // The limbs and the counts of values that are not finite, made at the first of either.
    struct SWide {
        bool inLimbs = false;
        uint64_t limbs[kLimbs] = {};  // least significant first
        long long nans = 0;
        long long positiveInfinities = 0;
        long long negativeInfinities = 0;
    };
    bool InLimbs() const { return m_wide != nullptr && m_wide->inLimbs; }
    SWide& Wide() {
        if (m_wide == nullptr) m_wide = std::make_unique<SWide>();
        return *m_wide;
    }
    // Adds (or, negative, subtracts) magnitude shifted left by shift bits.
    void AddShifted(unsigned __int128 magnitude, int shift, bool negative);
    void AddAny(float value, long long times);
    // Adds value to the double that holds the sum while it is exact there: false when the
    // result would not be exact (or the sum is in the limbs already).
    bool AddExactly(double value) {
        if (InLimbs()) return false;
        // Knuth's two-sum: the rounding error of sum, exactly; none, and the sum is exact. Kept
        // well inside the limbs' range, so that moving it there later is exact too.
        const double sum = m_exact + value;
        const double back = sum - m_exact;
        const double error = (m_exact - (sum - back)) + (value - back);
        if (error != 0.0 || !(std::fabs(sum) < 0x1p160)) return false;
        m_exact = sum;
        return true;
    }
    // From now on the limbs hold the whole sum.
    void MoveToLimbs();
    // Adds other's limbs times times to the limbs (both hold their sums there).
    void AddLimbs(const CExactFloatSum& other, unsigned long long times);

    // Most sums (lengths of a few magnitudes, counted) are exact in a double: while every
    // addition so far was (an error-free sum says so), the double holds the finite part, and
    // the limbs nothing; the first that is not moves it to the limbs for good.
    double m_exact = 0.0;
    std::unique_ptr<SWide> m_wide;
};
