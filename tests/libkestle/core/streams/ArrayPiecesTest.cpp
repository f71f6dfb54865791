// Large number arrays are formatted in pieces on worker threads: the text must be byte for
// byte what writing the numbers one at a time gives, wherever the pieces split, whatever the
// indentation and whatever came before on the line.
#include "libkestle/core/streams/OrderedPieces.h"
#include "libkestle/core/streams/TextSaveStream.h"
#include "tests/libkestle/core/streams/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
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

// Sizes below, at and well past the point where the pieces start, with a ragged last piece.
constexpr int kRowCounts[] = {3, 8191, 8192, 40000, 70001};

TEST_F(ArrayPiecesTest, FloatRowsMatchRowByRowWrites) {
    for (const int perRow : {1, 3, 8}) {
        for (const int rows : kRowCounts) {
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
    for (const int n : {1, 2, 65535, 65536, 200003}) {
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
