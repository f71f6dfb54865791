#pragma once
// Whole numbers of window descriptions, and the int arithmetic of the GUI that combines them.
//
// A description is outside input: any of its numbers may be an int's extreme. The places and
// sizes it gives (and the counts and indices layout turns into places and sizes) lie in
// -kDescribedNumberLimit .. kDescribedNumberLimit; the reader clamps a number beyond to the
// nearest end and reports it, naming the file, the key and the number. The numbers that are
// no place or size (a timer's period, a menu item's check group, a track bar's values, a
// scroll bar's track length, a layer) keep whatever int the description gives and are written
// back as given. Layout multiplies, scales and sums both kinds with lengths from window models
// (whose meshes may be of any extent) and with places the user drags to: where it does, it
// goes through the saturating helpers below, which answer the nearest int instead of
// overflowing.

#include <cstdint>
#include <limits>

class LoadStream;

namespace gui_numbers {

constexpr int kDescribedNumberLimit = 1000000;

// Reads the whole number that follows key from stream; one beyond the limit is reported and
// clamped. atEnd as LoadStream::GetInt (the end answers 0, unreported). key != 0.
int ReadDescribedInt(LoadStream& stream, const char* key, bool* atEnd = nullptr);
// Reads the whole number that follows a key whose value may be any int: taken as it is,
// unreported. atEnd as LoadStream::GetInt; a word where the number stands is noted by the
// stream as for every number it reads.
int ReadWholeInt(LoadStream& stream, bool* atEnd = nullptr);
// The same for a number read as a float (scales): a value beyond the limit is clamped, one that
// is not a number gives fallback, both reported.
float ReadDescribedFloat(LoadStream& stream, const char* key, float fallback);

// value brought into an int: the nearest int to it.
constexpr int SaturateInt(int64_t value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}
// value as a description holds it: the nearest number of the described range. The writers
// write places and sizes that layout formed through it, so that what they write reads back as
// written.
constexpr int ToDescribedRange(int64_t value) {
    if (value > kDescribedNumberLimit) return kDescribedNumberLimit;
    if (value < -kDescribedNumberLimit) return -kDescribedNumberLimit;
    return static_cast<int>(value);
}
constexpr int SaturatingAdd(int a, int b) { return SaturateInt(int64_t{a} + b); }
constexpr int SaturatingSub(int a, int b) { return SaturateInt(int64_t{a} - b); }
// Products of two ints fit in 64 bits.
constexpr int SaturatingMul(int a, int b) { return SaturateInt(int64_t{a} * b); }

// value truncated toward zero into an int, as a cast does within range; beyond it the nearest
// end, and 0 for what is not a number.
constexpr int FloatToInt(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace gui_numbers
