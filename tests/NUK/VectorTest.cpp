/*
 * Checks CVector's growth, element lifetimes, copying and its answers to misuse. SProbe counts
 * constructions, assignments and destructions in static members, so tests that check exact counts
 * reset or sample them after the setup, since Fill moves them too. For misuse, a ReportCapture is
 * created first, the bad call is made, and then the fatal reports are counted and the contents
 * checked for damage.
 */
#include "NUK/Vector.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ReportCapture.h"
#include "TestRecords.h"

using nuk_test::ReportCapture;
using nuk_test::SNamed;
using nuk_test::SProbe;

namespace nuk_test {
// TestRecords.h only declares these counters. A program needs exactly one definition of each, so a
// second test file must not repeat these lines.
int SProbe::constructed = 0;
int SProbe::assigned = 0;
int SProbe::destroyed = 0;
}  // namespace nuk_test

namespace {

std::vector<int> Values(const nuk::CVector<SProbe>& v) {
    std::vector<int> values;
    // Looping by reference leaves the probe counters alone; copies here would spoil the counts
    // checked afterwards.
    for (const SProbe& p : v) values.push_back(p.value);
    return values;
}

// A vector of the values 0..size-1 with room for exactly `capacity` elements.
void Fill(nuk::CVector<SProbe>& v, unsigned size, unsigned capacity) {
    // Expects an empty vector, where the first insert reserves exactly its count. Resize then
    // drops the surplus elements but keeps the storage.
    v.Insert(v.end(), capacity, SProbe(0));
    v.Resize(size, SProbe(0));
    for (unsigned i = 0; i < size; ++i) v[i].value = static_cast<int>(i);
}

}  // namespace

TEST(Vector, GrowthMakesRoomForTheLargerOfSizeAndCount) {
    const struct {
        // The new capacity is size + max(size, n): adding 1 to 4 doubles it to 8, while adding 10
        // to 4 needs 14.
        unsigned size, n, capacity;
    } cases[] = {{0, 1, 1}, {0, 5, 5}, {1, 1, 2}, {4, 1, 8}, {4, 10, 14}, {3, 2, 6}, {7, 7, 14}};
    for (const auto& c : cases) {
        nuk::CVector<int> v;
        if (c.size > 0) v.Insert(v.end(), c.size, 1);
        // The vector is exactly full here, so the next insert has to grow.
        ASSERT_EQ(c.size, v.Capacity());
        v.Insert(v.end(), c.n, 2);
        EXPECT_EQ(c.capacity, v.Capacity()) << c.size << " + " << c.n;
        EXPECT_EQ(c.size + c.n, v.Size());
    }
}

TEST(Vector, InsertWithRoomConstructsOnlyWhatLandsInRawStorage) {
    const struct {
        unsigned pos, n;
        std::vector<int> expected;
    } cases[] = {
        {1, 2, {0, 9, 9, 1, 2, 3, 4}},  // fewer new than following: tail shifted
        {3, 3, {0, 1, 2, 9, 9, 9, 3, 4}},  // more new than following
        {5, 2, {0, 1, 2, 3, 4, 9, 9}},  // at the end
        {0, 1, {9, 0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        nuk::CVector<SProbe> v;
        Fill(v, 5, 8);
        const SProbe nine(9);
        SProbe::ResetCounts();
        v.Insert(v.begin() + c.pos, c.n, nine);
        EXPECT_EQ(c.expected, Values(v)) << c.pos;
        // Going from 5 to 5 + n elements fills n raw slots, and there alone is anything
        // constructed. For position 3 and n = 3 these are slots 5 to 7, which receive 9, 3 and 4.
        // A temporary copy of the value would raise the count.
        EXPECT_EQ(static_cast<int>(c.n), SProbe::constructed) << c.pos;
        EXPECT_EQ(0, SProbe::destroyed) << c.pos;
        EXPECT_EQ(8u, v.Capacity());
    }
}

TEST(Vector, InsertOfItsOwnElementCopiesTheValueFirst) {
    nuk::CVector<SProbe> v;
    Fill(v, 4, 10);
    v.Insert(v.begin(), 3, v[2]);  // room left: shifting would overwrite the source
    EXPECT_EQ((std::vector<int>{2, 2, 2, 0, 1, 2, 3}), Values(v));
    // Seven elements plus 8 exceed the capacity of 10, so the source v[6], a 3, lies in the block
    // being replaced.
    v.Insert(v.begin() + 1, 8, v[6]);  // growth: the old block goes away
    EXPECT_EQ((std::vector<int>{2, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 0, 1, 2, 3}), Values(v));
}

TEST(Vector, EraseResizeAndClearDestroyWhatTheyRemove) {
    SProbe::ResetCounts();
    {
        nuk::CVector<SProbe> v;
        Fill(v, 6, 6);
        // Fill has already destroyed temporaries and surplus elements, so the differences below
        // are measured from here.
        const int destroyedBefore = SProbe::destroyed;
        v.Erase(v.begin() + 1);
        EXPECT_EQ((std::vector<int>{0, 2, 3, 4, 5}), Values(v));
        EXPECT_EQ(1, SProbe::destroyed - destroyedBefore);
        v.Erase(v.begin() + 1, v.begin() + 3);
        EXPECT_EQ((std::vector<int>{0, 4, 5}), Values(v));
        // The difference is cumulative: 1 from the single erase and 2 from the range.
        EXPECT_EQ(3, SProbe::destroyed - destroyedBefore);
        v.Resize(5, SProbe(7));
        EXPECT_EQ((std::vector<int>{0, 4, 5, 7, 7}), Values(v));
        v.Resize(2, SProbe(7));
        EXPECT_EQ((std::vector<int>{0, 4}), Values(v));
        EXPECT_EQ(6u, v.Capacity());
        v.Clear();
        EXPECT_EQ(0u, v.Size());
        EXPECT_EQ(0u, v.Capacity());
        EXPECT_EQ(nullptr, v.begin());
        v.Insert(v.end(), 1, SProbe(3));  // usable again
        // A capacity of 1, not 6, shows that after Clear growth starts again from nothing.
        EXPECT_EQ(1u, v.Capacity());
    }
    // This is checked after the inner block so that the vector's destructor has run. A leaked or
    // twice destroyed element would unbalance the totals.
    EXPECT_EQ(SProbe::constructed, SProbe::destroyed);
}

TEST(Vector, CopyAndAssignment) {
    nuk::CVector<SProbe> source;
    Fill(source, 3, 8);
    nuk::CVector<SProbe> copy(source);
    EXPECT_EQ(Values(source), Values(copy));
    // A copy reserves the source's size of 3, not its capacity of 8.
    EXPECT_EQ(3u, copy.Capacity());

    // Smaller than this: assigned, surplus destroyed, storage kept.
    nuk::CVector<SProbe> larger;
    Fill(larger, 6, 6);
    larger = source;
    EXPECT_EQ(Values(source), Values(larger));
    EXPECT_EQ(6u, larger.Capacity());
    // Fits the capacity: common part assigned, rest constructed.
    nuk::CVector<SProbe> roomy;
    Fill(roomy, 1, 5);
    SProbe::ResetCounts();
    roomy = source;
    EXPECT_EQ(Values(source), Values(roomy));
    EXPECT_EQ(1, SProbe::assigned);
    EXPECT_EQ(2, SProbe::constructed);
    EXPECT_EQ(5u, roomy.Capacity());
    // Too small: a block of exactly the other's size.
    nuk::CVector<SProbe> small;
    Fill(small, 1, 1);
    small = source;
    EXPECT_EQ(Values(source), Values(small));
    EXPECT_EQ(3u, small.Capacity());
    // Self-assignment must leave the elements alone; releasing the old block first would destroy
    // the source.
    small = small;
    EXPECT_EQ(Values(source), Values(small));
}

TEST(Vector, OutOfRangeAccessTouchesNothingOutside) {
    ReportCapture capture;
    nuk::CVector<SProbe> v;
    Fill(v, 2, 2);
    v[2].value = 77;  // after Ignore: a scratch element, not the memory behind the vector
    // This reads 0, not the 77 just written, so one stray write does not show up in the next bad
    // access.
    EXPECT_EQ(0, v[5].value);
    EXPECT_EQ(2, capture.CountFatal("ErrorArray"));
    EXPECT_EQ((std::vector<int>{0, 1}), Values(v));
    const nuk::CVector<SProbe>& constView = v;
    EXPECT_EQ(0, constView[9].value);

    nuk::CVector<SProbe> other;
    Fill(other, 2, 2);
    v.Insert(other.begin(), 1, SProbe(5));  // a position in another vector
    v.Erase(v.end());
    v.Erase(v.begin() + 1, v.begin());
    // Two indexed accesses, the const one and three refused calls make six. The calls are refused
    // for a foreign position, end() as the element to erase, and a range whose end precedes its
    // start.
    EXPECT_EQ(6, capture.CountFatal("ErrorArray"));
    EXPECT_EQ((std::vector<int>{0, 1}), Values(v));
    EXPECT_TRUE(capture.Texts(nuk::LOG_LEVEL_FATAL_ASSERT)[0].find("file:NUK/Vector.h line:") != std::string::npos);
}

TEST(Vector, FailedGrowthKeepsTheElements) {
    ReportCapture capture;
    struct SBig {
        char bytes[4096];
    };
    nuk::CVector<SBig> big;
    big.Insert(big.end(), 1, SBig{});
    big.Insert(big.end(), 1u << 30, SBig{});  // 4 TB: the heap refuses
    EXPECT_EQ(1u, big.Size());
    EXPECT_EQ(1u, big.Capacity());
    EXPECT_EQ(1, capture.FatalCount());

    nuk::CVector<char> bytes;
    bytes.Insert(bytes.end(), 1, 'a');
    // 1 + UINT_MAX wraps to 0 in unsigned arithmetic, so a check on the sum alone would see no
    // need for more room.
    bytes.Insert(bytes.end(), UINT_MAX, 'b');  // more than a vector can count
    EXPECT_EQ(1u, bytes.Size());
    EXPECT_EQ(1, capture.CountFatal("ErrorMemoryAlloc"));
}

TEST(Vector, InsertSortedGoesAfterEqualNames) {
    nuk::CVector<SNamed> v;
    SNamed& first = v.InsertSorted({"B", 1});
    EXPECT_EQ(1, first.payload);
    // The address is compared at once, because the next insertion can move the elements and leave
    // this reference dangling.
    EXPECT_EQ(&v[0], &first);
    v.InsertSorted({"A", 2});
    v.InsertSorted({"C", 3});
    // The names are A, B, C at this point, so the new B lands at index 2, behind payload 1, and
    // pushes C to index 3.
    SNamed& second = v.InsertSorted({"B", 4});
    EXPECT_EQ(4, second.payload);
    EXPECT_EQ(&v[2], &second);
    const char* order[] = {"A", "B", "B", "C"};
    const int payloads[] = {2, 1, 4, 3};
    ASSERT_EQ(4u, v.Size());
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_STREQ(order[i], v[i].name) << i;
        EXPECT_EQ(payloads[i], v[i].payload) << i;
    }
}
