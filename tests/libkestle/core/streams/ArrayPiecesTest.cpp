// Large number arrays are formatted in pieces on worker threads: the text must be byte for
// byte what writing the numbers one at a time gives, wherever the pieces split, whatever the
// indentation and whatever came before on the line.
#include "libkestle/core/streams/InputWindow.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/OrderedPieces.h"
#include "libkestle/core/streams/TextSaveStream.h"
#include "tests/libkestle/core/streams/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

class ArrayPiecesTest : public streams_test::TempDirTest {
protected:
    std::string Written(const std::function<void(txtSaveStream&)>& write) {
        const std::string path = PathOf("out.txt");
        {
            txtSaveStream stream(nuk::CStr(path.c_str()), m_vfs.get());
            write(stream);
            EXPECT_EQ(0, stream.Close());
        }
        return ReadFile("out.txt");
    }

    // Floats of every kind the formatter meets: plain, tiny, huge, negative, zeros,
    // infinities and NaN.
    static std::vector<float> Floats(size_t count) {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> plain(-1000.f, 1000.f);
        std::uniform_int_distribution<uint32_t> bits;
        std::vector<float> values(count);
        for (size_t i = 0; i < count; ++i) {
            if (i % 97 == 0) values[i] = std::bit_cast<float>(bits(random));  // any bit pattern
            else values[i] = plain(random);
        }
        const float specials[] = {-0.f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
        for (size_t i = 0; i < 3 && i + 1 < count; ++i) values[i + 1] = specials[i];
        return values;
    }
};

// Numbers in the last array of each test: past the point where the pieces start by more
// pieces (of 16,384 numbers) than are under way at a time (at most 8), with a ragged last one.
constexpr int kNumbersWellPast = 135001;

// Rows of perRow numbers: a few, just below and at the point where the pieces start, and
// well past it.
std::vector<int> RowCounts(int perRow) {
    const int atStart = (kNumbersInPieces + perRow - 1) / perRow;
    return {3, atStart - 1, atStart, (kNumbersWellPast + perRow - 1) / perRow};
}

TEST_F(ArrayPiecesTest, FloatRowsMatchRowByRowWrites) {
    for (const int perRow : {1, 3, 8}) {
        for (const int rows : RowCounts(perRow)) {
            const std::vector<float> values = Floats(size_t(rows) * size_t(perRow));
            // Indentation of TABs and blanks, and a keyword that the first row continues.
            const auto lead = [](txtSaveStream& s) {
                s.AddIndent(19);
                s.WriteWord("VERTS");
            };
            const std::string inPieces = Written([&](txtSaveStream& s) {
                lead(s);
                s.WriteFloatRows(values.data(), rows, perRow);
                s.WriteWord("END");
            });
            const std::string oneByOne = Written([&](txtSaveStream& s) {
                lead(s);
                for (int row = 0; row < rows; ++row) {
                    for (int i = 0; i < perRow; ++i) s.WriteFloat(values[size_t(row * perRow + i)]);
                    s.EndLine();
                }
                s.WriteWord("END");
            });
            ASSERT_EQ(oneByOne, inPieces) << rows << " rows of " << perRow;
        }
    }
}

TEST_F(ArrayPiecesTest, NumberArraysMatchOneByOneWrites) {
    for (const int n : {1, 2, kNumbersInPieces - 1, kNumbersInPieces, kNumbersWellPast}) {
        const std::vector<float> floats = Floats(size_t(n));
        std::vector<int> ints(static_cast<size_t>(n));
        std::vector<short> shorts(static_cast<size_t>(n));
        std::mt19937 random(11);
        for (int i = 0; i < n; ++i) {
            ints[size_t(i)] = int(random());
            shorts[size_t(i)] = short(random());
        }
        const std::string inPieces = Written([&](txtSaveStream& s) {
            s.WriteWord("A");
            s.WriteFloats(floats.data(), n);
            s.WriteInts(ints.data(), n);
            s.WriteShorts(shorts.data(), n);
        });
        const std::string oneByOne = Written([&](txtSaveStream& s) {
            s.WriteWord("A");
            for (float f : floats) s.WriteFloat(f);
            for (int i : ints) s.WriteInt(i);
            for (short h : shorts) s.WriteShort(h);
        });
        ASSERT_EQ(oneByOne, inPieces) << n << " numbers";
    }
}

TEST(OrderedPieces, TakesEveryPieceInOrderAndNeverSharesASlotUnderWay) {
    for (const int pieces : {1, 2, 7, 100}) {
        const int slots = OrderedPieceSlots(pieces);
        ASSERT_GE(slots, 1);
        std::vector<int> slotOwner(size_t(slots), -1);
        std::mutex mutex;
        std::vector<int> takenOrder;
        std::atomic<int> clashes{0};
        const int taken = RunOrderedPieces(
            pieces,
            [&](int piece, int slot) {
                ASSERT_LT(slot, slots);
                std::lock_guard<std::mutex> lock(mutex);
                // A slot is free once the piece that had it was taken.
                if (slotOwner[size_t(slot)] != -1) ++clashes;
                slotOwner[size_t(slot)] = piece;
            },
            [&](int piece, int slot) {
                std::lock_guard<std::mutex> lock(mutex);
                if (slotOwner[size_t(slot)] != piece) ++clashes;
                slotOwner[size_t(slot)] = -1;
                takenOrder.push_back(piece);
                return true;
            });
        EXPECT_EQ(pieces, taken);
        EXPECT_EQ(0, clashes.load()) << pieces << " pieces";
        std::vector<int> expected(static_cast<size_t>(pieces));
        for (int i = 0; i < pieces; ++i) expected[size_t(i)] = i;
        EXPECT_EQ(expected, takenOrder);
    }
}

TEST(OrderedPieces, StopsWhereTheTakerSaysSo) {
    std::atomic<int> worked{0};
    std::vector<int> taken;
    const int count = RunOrderedPieces(
        1000, [&](int, int) { ++worked; },
        [&](int piece, int) {
            taken.push_back(piece);
            return piece < 4;
        });
    EXPECT_EQ(5, count);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), taken);
    // Pieces already under way may finish; no piece past the slots in use is begun.
    EXPECT_LE(worked.load(), 5 + OrderedPieceSlots(1000));
}

}  // namespace

// ---- Reading ------------------------------------------------------------------------------

namespace {

// A text of number tokens of every form a file may hold, with assorted white space.
std::string NumberText(int count, unsigned seed, bool plainOnly) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> plain(-1000.f, 1000.f);
    std::uniform_int_distribution<int> pick(0, 999);
    static const char* const separators[] = {" ", "\r\n", "\t", "  ", " \r\n  "};
    static const char* const odd[] = {"1e5", "-2.5E-3", "123456789012345678901234", "+7", ".5", "-0", "12abc",
                                      "0x1p3", "\"42\"", "; a comment 1 2 3\r\n9", "3.", "-", "\"4 5\""};
    std::string text;
    char number[64];
    for (int i = 0; i < count; ++i) {
        const int kind = pick(random);
        if (!plainOnly && kind < 2) {
            text += odd[size_t(pick(random)) % (sizeof odd / sizeof odd[0])];
        } else if (kind < 500) {
            std::snprintf(number, sizeof number, "%.7g", double(plain(random)));
            text += number;
        } else {
            std::snprintf(number, sizeof number, "%d", int(random() % 2000001) - 1000000);
            text += number;
        }
        text += separators[size_t(pick(random)) % 5];
    }
    return text + "END\r\n";
}

// What a stream over text gives for an array read of n values, and what follows it: the
// current token after the read, and the next token.
template <typename Value>
struct SArrayRead {
    int count = 0;
    std::vector<Value> values;
    std::string current;
    std::string next;
};

template <typename Value, typename Read>
SArrayRead<Value> ReadArray(const std::string& text, int n, Read read) {
    txtLoadStream stream(text.c_str());
    SArrayRead<Value> result;
    result.values.assign(size_t(n), Value(-1));
    result.count = read(stream, result.values.data(), n);
    result.current = stream.GetTokenBuffer();
    const char* next = stream.GetToken(nullptr);
    result.next = next ? next : "(end)";
    return result;
}

template <typename Value>
void ExpectSame(const SArrayRead<Value>& expected, const SArrayRead<Value>& actual, const std::string& what) {
    ASSERT_EQ(expected.count, actual.count) << what;
    for (int i = 0; i < expected.count; ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(expected.values[size_t(i)]), std::bit_cast<uint32_t>(actual.values[size_t(i)]))
            << what << ", value " << i;
    EXPECT_EQ(expected.current, actual.current) << what;
    EXPECT_EQ(expected.next, actual.next) << what;
}

}  // namespace

// Arrays long enough to be parsed in pieces, over more than one wide read-ahead, read as
// one value at a time reads them: plain texts, texts with comments, quotes and odd numbers
// (the pieces stop there and the token path goes on), arrays ending before the text does or
// running past its end.
TEST(ArrayPiecesRead, ArraysReadAsOneValueAtATime) {
    struct SCase {
        int numbers;
        bool plainOnly;
        int wanted;  // values asked for
    } cases[] = {
        {250000, true, 250000},  {250000, true, 249000},  {250000, true, 300000},
        {250000, false, 250000}, {250000, false, 200000}, {100000, true, 65536},
    };
    // The cases of one text read the same one, made once.
    std::string text;
    const SCase* textOf = nullptr;
    unsigned seed = 1;
    for (const SCase& c : cases) {
        if (textOf == nullptr || textOf->numbers != c.numbers || textOf->plainOnly != c.plainOnly) {
            text = NumberText(c.numbers, seed++, c.plainOnly);
            textOf = &c;
        }
        // All but the last text run past what the window reads ahead at once.
        if (c.numbers > 100000) {
            ASSERT_GT(text.size(), size_t(kWideInputWindowSize)) << c.numbers;
        }
        const std::string what = std::to_string(c.numbers) + (c.plainOnly ? " plain" : " mixed") + " numbers, " +
                                 std::to_string(c.wanted) + " wanted";
        const auto oneByOne = [](auto get) {
            return [get](txtLoadStream& s, auto* out, int n) {
                int count = 0;
                for (; count < n; ++count) {
                    bool atEnd = false;
                    out[count] = get(s, &atEnd);
                    if (atEnd) break;
                }
                return count;
            };
        };
        ExpectSame(ReadArray<float>(text, c.wanted, oneByOne([](txtLoadStream& s, bool* atEnd) {
                       return s.GetFloat(nullptr, atEnd);
                   })),
                   ReadArray<float>(text, c.wanted, [](txtLoadStream& s, float* out, int n) { return s.GetFloats(out, n); }),
                   what + " (floats)");
        ExpectSame(ReadArray<int>(text, c.wanted, oneByOne([](txtLoadStream& s, bool* atEnd) {
                       return s.GetInt(nullptr, atEnd);
                   })),
                   ReadArray<int>(text, c.wanted, [](txtLoadStream& s, int* out, int n) { return s.GetInts(out, n); }),
                   what + " (ints)");
    }
}
