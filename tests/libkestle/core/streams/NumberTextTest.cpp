#include "libkestle/core/streams/NumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// What the writer answers: printf's "%.7g", with every NaN spelt "nan" whatever its sign.
std::string PrintfG7(float value) {
    if (std::isnan(value)) return "nan";
    char text[64];
    std::snprintf(text, sizeof text, "%.7g", double(value));
    return text;
}

std::string Formatted(float value) {
    char text[kNumberTextCapacity];
    const int length = FormatTokenFloat(text, value);
    EXPECT_EQ(int(std::strlen(text)), length);
    return text;
}

// Compares the bits, so that -0 and NaN payloads count.
void ExpectSameFloat(float expected, float actual, const std::string& text) {
    EXPECT_EQ(std::bit_cast<uint32_t>(expected), std::bit_cast<uint32_t>(actual))
        << "text \"" << text << "\": " << expected << " vs " << actual;
}

// Random number-like texts: signs, digit runs, points, exponents of any length, and junk.
std::string RandomNumberText(std::mt19937& rng) {
    static const char* const kPieces[] = {"-", "+", "0", "00", ".", "e", "E", "e-", "e+",
                                          "x", "0x", "ab", " ", "\t", "inf", "nan", "1"};
    std::uniform_int_distribution<int> pick(0, 16), digitCount(0, 25), digit(0, 9), kind(0, 9);
    std::string text;
    const int parts = 1 + int(rng() % 5);
    for (int i = 0; i < parts; ++i) {
        if (kind(rng) < 6) {
            const int n = digitCount(rng);
            for (int d = 0; d < n; ++d) text += char('0' + digit(rng));
        } else {
            text += kPieces[pick(rng)];
        }
    }
    return text;
}

// Typical mesh values: a few digits either side of the point, sometimes an exponent.
std::string RandomDecimalText(std::mt19937& rng) {
    char text[64];
    std::uniform_real_distribution<float> value(-2000.f, 2000.f);
    std::uniform_int_distribution<int> scale(-40, 40);
    const float v = value(rng) * std::pow(10.f, float(scale(rng)) / 4);
    std::snprintf(text, sizeof text, (rng() & 1) ? "%.7g" : "%.9g", double(v));
    return text;
}

}  // namespace

TEST(ParseTokenInt, AnswersWhatAtoiAnswers) {
    const struct {
        const char* text;
        int value;
    } kCases[] = {
        {"0", 0},           {"12", 12},           {"-12", -12},
        {"+7", 7},          {"12ab", 12},         {"ab", 0},
        {"", 0},            {"-", 0},             {" \t\n\v\f\r42", 42},
        {"0x1A", 0},        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},         {"2147483648", -2147483647 - 1},
        {"4294967297", 1},  {"99999999999999999999", -1},
        {"-99999999999999999999", 0},             {"007", 7},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.value, ParseTokenInt(c.text)) << c.text;
        EXPECT_EQ(std::atoi(c.text), ParseTokenInt(c.text)) << c.text;
    }
}

TEST(ParseTokenInt, AgreesWithAtoiOnGeneratedTexts) {
    std::mt19937 rng(1234);
    for (int i = 0; i < 200000; ++i) {
        const std::string text = RandomNumberText(rng);
        ASSERT_EQ(std::atoi(text.c_str()), ParseTokenInt(text.c_str())) << text;
    }
}

TEST(ParseTokenFloat, AnswersAtofConvertedToFloat) {
    const char* const kTexts[] = {
        "0",        "-0",         "1",          "0.5",        "-.5",         ".5e1",
        "12ab",     "1e",         "1e+",        "1.e5",       "1e-5x",       "abc",
        "",         "-",          ".",          "+.e1",       "0x1A",        "-0x1p3",
        "inf",      "-Infinity",  "nan",        " 3.25",      "3.4028235e38", "3.5e38",
        "1e-46",    "1.4e-45",    "1e400",      "-1e400",     "0e999999",    "-0e5",
        "1e0000000000000000005",  "123456789012345678901234567890",
        "0.000000000000000000000000000000000000000000001", "9007199254740993",
        "1.00000005960464477539062", "1.0000000596046447753906249",  // float halfway cases
        "0.1234567", "-12.34567", "1.234567e-05", "4.2949673e+09",
    };
    for (const char* text : kTexts) ExpectSameFloat(float(std::atof(text)), ParseTokenFloat(text), text);
}

TEST(ParseTokenFloat, AgreesWithAtofOnGeneratedTexts) {
    std::mt19937 rng(99);
    for (int i = 0; i < 200000; ++i) {
        const std::string junk = RandomNumberText(rng);
        const std::string decimal = RandomDecimalText(rng);
        ExpectSameFloat(float(std::atof(junk.c_str())), ParseTokenFloat(junk.c_str()), junk);
        ExpectSameFloat(float(std::atof(decimal.c_str())), ParseTokenFloat(decimal.c_str()), decimal);
        if (HasFailure()) return;
    }
}

TEST(FormatTokenFloat, WritesWhatPrintfWrites) {
    const float kValues[] = {0.f, -0.f, 1.f, 0.5f, -0.5f, 0.1f, 1234567.f, 12345678.f,
                             12345675.f, 12345685.f,  // ties round to even
                             9999999.f, 99999995.f, 1e7f, 1e-4f, 9.9999999e-5f, 1e-5f, 0.0001234567f,
                             3.4028235e38f, -3.4028235e38f, 1.17549435e-38f, 1.4e-45f, 1e-40f,
                             INFINITY, -INFINITY, NAN, -NAN, 100.f, 1e6f, 123.456f, 8388608.f,
                             16777215.f, 1e38f, 1e-38f, 2.5f, 0.000125f};
    for (float v : kValues) EXPECT_EQ(PrintfG7(v), Formatted(v)) << std::bit_cast<uint32_t>(v);
    EXPECT_EQ("1", Formatted(1.f));
    EXPECT_EQ("1e-05", Formatted(1e-5f));
    EXPECT_EQ("1.234568e+07", Formatted(12345675.f));
}

// printf spells a NaN with its sign bit set "-nan"; the sign depends on how the NaN was made,
// which differs between optimised and unoptimised builds, so the text must not show it.
TEST(FormatTokenFloat, WritesEveryNaNTheSameWay) {
    const uint32_t kNaNs[] = {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFFFFFFFu, 0x7FBFFFFFu};
    for (uint32_t bits : kNaNs) EXPECT_EQ("nan", Formatted(std::bit_cast<float>(bits))) << bits;
    EXPECT_EQ("inf", Formatted(INFINITY));
    EXPECT_EQ("-inf", Formatted(-INFINITY));
    volatile float zero = 0.f;
    EXPECT_EQ("nan", Formatted(zero / zero));
}

TEST(FormatTokenFloat, AgreesWithPrintfOnSeededSample) {
    std::mt19937 rng(7);
    for (int i = 0; i < 1000000; ++i) {
        const float v = std::bit_cast<float>(uint32_t(rng()));
        ASSERT_EQ(PrintfG7(v), Formatted(v)) << std::bit_cast<uint32_t>(v);
    }
    // Around every power of ten, where the exponent and the rounding carry change.
    for (int e = -45; e <= 38; ++e) {
        const float p = float(std::pow(10.0, e));
        uint32_t bits = std::bit_cast<uint32_t>(p);
        for (uint32_t b = bits - 64; b != bits + 64; ++b) {
            const float v = std::bit_cast<float>(b);
            ASSERT_EQ(PrintfG7(v), Formatted(v)) << b;
        }
    }
}

// Every float, compared once by hand: --gtest_also_run_disabled_tests (minutes).
TEST(FormatTokenFloat, DISABLED_AgreesWithPrintfOnEveryFloat) {
    uint64_t mismatches = 0;
    for (uint64_t b = 0; b <= 0xFFFFFFFFu; ++b) {
        const float v = std::bit_cast<float>(uint32_t(b));
        char mine[kNumberTextCapacity];
        FormatTokenFloat(mine, v);
        if (PrintfG7(v) != mine && ++mismatches < 10) ADD_FAILURE() << b;
    }
    EXPECT_EQ(0u, mismatches);
}

TEST(FormatTokenInt, WritesDecimal) {
    const int kValues[] = {0, 5, -5, 200, 2147483647, -2147483647 - 1};
    for (int v : kValues) {
        char text[kNumberTextCapacity];
        const int length = FormatTokenInt(text, v);
        EXPECT_EQ(std::to_string(v), text);
        EXPECT_EQ(int(std::to_string(v).size()), length);
    }
}

TEST(FormatTokenInt, AgreesWithPrintfAtEveryLength) {
    std::mt19937 rng(11);
    char mine[kNumberTextCapacity], theirs[32];
    for (int i = 0; i < 200000; ++i) {
        // Every digit count from 1 to 10, both signs, and the powers of ten and their neighbours.
        const int digits = 1 + i % 10;
        int64_t limit = 1;
        for (int d = 0; d < digits; ++d) limit *= 10;
        int64_t value = int64_t(rng() % uint64_t(limit));
        if (i % 4 == 0) value = limit - 1;
        if (i % 4 == 2) value = limit / 10;
        if (value > INT32_MAX) value = INT32_MAX;
        if (i & 1) value = (value == INT32_MAX && i % 8 == 1) ? INT32_MIN : -value;
        const int length = FormatTokenInt(mine, int(value));
        std::snprintf(theirs, sizeof theirs, "%d", int(value));
        ASSERT_STREQ(theirs, mine);
        ASSERT_EQ(int(std::strlen(theirs)), length);
    }
}
