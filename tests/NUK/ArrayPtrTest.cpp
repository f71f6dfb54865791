/*
 * Drives the engine's slot arrays of pointers through filling, emptying, resizing and misuse. A
 * slot holds a pointer or null; Add picks the slot itself while Set names one, and SetSlots walks
 * the iterators to show which are filled. The arrays leave their items alone until DeleteAll, so
 * the other tests can store pointers to items they own themselves. Where a test breaks a rule on
 * purpose, a ReportCapture opened first collects the fatal reports it counts.
 */
#include "NUK/array_ptr.h"

#include <gtest/gtest.h>

#include <vector>

#include "NUK/indexed_array_ptr.h"
#include "ReportCapture.h"

using nuk_test::ReportCapture;

namespace {

struct SItem {
    // Shared by the whole file, so a test that reads it sets it to 0 first.
    static int live;
    int id;
    explicit SItem(int i) : id(i) { ++live; }
    ~SItem() { --live; }
};
int SItem::live = 0;

// Iteration passes over empty slots, so slots 0 and 3 filled out of four give {0, 3}.
std::vector<unsigned> SetSlots(const nuk::CArrayPtr<SItem>& array) {
    std::vector<unsigned> slots;
    for (auto it = array.begin(); it != array.end(); ++it) slots.push_back(it.Index());
    return slots;
}

}  // namespace

TEST(ArrayPtr, AddFillsTheLowestEmptySlot) {
    SItem a(0), b(1), c(2), d(3);
    nuk::CArrayPtr<SItem> array(4);
    EXPECT_EQ(4u, array.SlotCount());
    EXPECT_EQ(0u, array.Add(&a).Index());
    EXPECT_EQ(1u, array.Add(&b).Index());
    EXPECT_EQ(2u, array.Add(&c).Index());
    EXPECT_EQ(&b, array.Detach(1));
    EXPECT_EQ(2u, array.LiveCount());
    EXPECT_FALSE(array.IsSet(1));
    auto it = array.Add(&d);
    EXPECT_EQ(1u, it.Index());
    EXPECT_EQ(&d, *it);
    EXPECT_EQ(&d, array[1]);
    EXPECT_EQ((std::vector<unsigned>{0, 1, 2}), SetSlots(array));
}

TEST(ArrayPtr, EmptiedSlotsAreReusedLowestFirstHoweverTheyWereEmptied) {
    std::vector<SItem> items;
    items.reserve(12);
    for (int i = 0; i < 12; ++i) items.emplace_back(i);
    nuk::CArrayPtr<SItem> array(8);
    for (int i = 0; i < 8; ++i) array.Add(&items[size_t(i)]);
    array.Detach(6);
    array.Set(2, nullptr);
    array.Detach(4);
    array.Set(4, &items[8]);  // filled again behind the free list's back
    array.Resize(10);         // 8 and 9 new
    // Slots 2 and 6 are empty among the old ones, 8 and 9 are new. Lowest first must give 2, 6, 8,
    // although 6 was emptied before 2.
    EXPECT_EQ(2u, array.Add(&items[9]).Index());
    EXPECT_EQ(6u, array.Add(&items[10]).Index());
    EXPECT_EQ(8u, array.Add(&items[11]).Index());
    array.Resize(7);  // cuts 7 .. 9
    // The cut left slots 0 to 6, all filled, so 5 is now the one empty slot; slot 9, empty when it
    // was cut, must not be handed out.
    array.Detach(5);
    EXPECT_EQ(5u, array.Add(&items[0]).Index());
    EXPECT_EQ(7u, array.LiveCount());
}

// Add, Detach, Set and Resize must each keep the reverse lookup in step with the slots. An element
// no longer held answers -1, as null does.
TEST(IndexedArrayPtr, KnowsTheSlotOfEachElement) {
    SItem a(0), b(1), c(2);
    nuk::CIndexedArrayPtr<SItem> array(4);
    array.Add(&a);
    array.Add(&b);
    EXPECT_EQ(1, array.SlotOf(&b));
    array.Detach(0);
    EXPECT_EQ(-1, array.SlotOf(&a));
    array.Set(3, &c);
    EXPECT_EQ(3, array.SlotOf(&c));
    EXPECT_EQ(0u, array.Add(&a).Index());
    EXPECT_EQ(0, array.SlotOf(&a));
    array.Resize(2);
    EXPECT_EQ(-1, array.SlotOf(&c));
    EXPECT_EQ(1, array.SlotOf(&b));
    EXPECT_EQ(-1, array.SlotOf(nullptr));
}

TEST(ArrayPtr, BrokenRulesReportAndTouchNothingOutside) {
    ReportCapture capture;
    SItem a(0), b(1);
    nuk::CArrayPtr<SItem> array(2);
    array.Set(0, &a);
    EXPECT_EQ(nullptr, array.At(1));  // empty slot: reported, its (null) content answered
    EXPECT_EQ(nullptr, array.At(2));  // outside: reported, nothing read
    EXPECT_FALSE(array.IsSet(7));
    array.Set(2, &b);  // outside: nothing written
    EXPECT_EQ(nullptr, array.Detach(5));
    // One report from each of the five calls above, IsSet(7) included: it answers false but
    // reports the bad index too.
    EXPECT_EQ(5, capture.CountFatal("ErrorArrayPtr"));
    EXPECT_NE(std::string::npos, capture.Texts(nuk::LOG_LEVEL_FATAL_ASSERT)[0].find("file:NUK/array_ptr.h line:"));
    EXPECT_EQ(2u, array.SlotCount());
    EXPECT_EQ(1u, array.LiveCount());

    array.Set(1, &b);
    EXPECT_EQ(array.end(), array.Add(&a));  // full: stores nothing
    EXPECT_EQ(6, capture.CountFatal("ErrorArrayPtr"));
    EXPECT_EQ(nullptr, *array.end());
    nuk::CArrayPtr<SItem> other(2);
    other.Set(0, &a);
    EXPECT_EQ(nullptr, array.Detach(other.begin()));  // an iterator of another array
    // Reading end() and detaching with the foreign iterator bring the count from 6 to 8, and both
    // arrays keep what they held.
    EXPECT_EQ(8, capture.CountFatal("ErrorArrayPtr"));
    EXPECT_EQ(2u, array.LiveCount());
    EXPECT_EQ(&a, other[0]);
}

TEST(ArrayPtr, SetKeepsTheLiveCountTrue) {
    SItem a(0), b(1);
    nuk::CArrayPtr<SItem> array(3);
    array.Set(1, &a);
    array.Set(1, &b);  // replacing: still one
    EXPECT_EQ(1u, array.LiveCount());
    array.Set(1, nullptr);
    EXPECT_EQ(0u, array.LiveCount());
    EXPECT_EQ(array.begin(), array.end());
}

TEST(ArrayPtr, ResizeGrowsEmptyAndCutsWithoutDeleting) {
    SItem::live = 0;
    {
        SItem a(0), b(1), c(2);
        nuk::CArrayPtr<SItem> array(2);
        array.Add(&a);
        array.Add(&b);
        array.Resize(5);
        EXPECT_EQ(5u, array.SlotCount());
        // Doubling 2 would give 4, less than the 5 asked for, so the capacity is 5.
        EXPECT_EQ(5u, array.Capacity());
        EXPECT_EQ(&b, array[1]);
        for (unsigned i = 2; i < 5; ++i) EXPECT_FALSE(array.IsSet(i));
        array.Set(4, &c);
        array.Resize(1);  // cuts b and c
        EXPECT_EQ(1u, array.SlotCount());
        EXPECT_EQ(1u, array.LiveCount());
        // The cut pointers are dropped, not deleted; these items live on the stack and are
        // destroyed at the end of the block.
        EXPECT_EQ(3, SItem::live);
        array.Resize(0);
        EXPECT_EQ(0u, array.SlotCount());
        EXPECT_EQ(0u, array.LiveCount());
        array.Resize(2);
        EXPECT_EQ(0u, array.Add(&c).Index());
    }
    EXPECT_EQ(0, SItem::live);
}

TEST(ArrayPtr, GrowingByAFewSlotsAtATimeReallocatesRarely) {
    // Owners grow a full array by a fixed step; the slots follow the step exactly, while the
    // block behind them at least doubles.
    const unsigned kStep = 3;
    const unsigned kItems = 30000;
    // One item fills every slot: the array accepts the same pointer many times.
    SItem item(0);
    nuk::CArrayPtr<SItem> array(kStep);
    unsigned lastCapacity = array.Capacity();
    int reallocations = 0;
    for (unsigned i = 0; i < kItems; ++i) {
        if (array.LiveCount() == array.SlotCount()) {
            array.Resize(array.SlotCount() + kStep);
            EXPECT_EQ(i + kStep, array.SlotCount());
        }
        ASSERT_EQ(i, array.Add(&item).Index());
        EXPECT_GE(array.Capacity(), array.SlotCount());
        if (array.Capacity() != lastCapacity) ++reallocations;
        lastCapacity = array.Capacity();
    }
    // Doubling from 3 reaches 3 * 2^13 = 24576 after 13 steps and passes 30000 on the 14th.
    // Reallocating at each Resize would take 9999.
    EXPECT_LE(reallocations, 14);  // log2(30000 / 3) is about 13.3
    array.Resize(kStep);           // cutting gives the room back
    EXPECT_EQ(kStep, array.Capacity());
    array.Resize(2 * kStep);       // and slots grown again start empty
    // Slots 3 to 5 held the item before the cut, so a stale pointer would show here.
    for (unsigned i = kStep; i < 2 * kStep; ++i) EXPECT_FALSE(array.IsSet(i));
}

TEST(ArrayPtr, DeleteAllDeletesTheElements) {
    SItem::live = 0;
    nuk::CArrayPtr<SItem> array(4);
    array.Set(0, new SItem(0));
    array.Set(3, new SItem(3));
    EXPECT_EQ((std::vector<unsigned>{0, 3}), SetSlots(array));
    // Slots 1 and 2 are null, so this also covers gaps between elements.
    array.DeleteAll();
    EXPECT_EQ(0, SItem::live);
    EXPECT_EQ(0u, array.LiveCount());
    EXPECT_EQ(4u, array.SlotCount());
}

TEST(Array, IndexOfChecksTheIterator) {
    ReportCapture capture;
    SItem a(0);
    nuk::CArray<SItem> array(3), other(3);
    array.Set(2, &a);
    other.Set(0, &a);
    EXPECT_EQ(2u, array.IndexOf(array.begin()));
    EXPECT_EQ(0, capture.FatalCount());
    // The answer for an iterator that names no element here is the slot count, 3, which is no
    // valid index; end() is reported as well.
    EXPECT_EQ(3u, array.IndexOf(other.begin()));
    EXPECT_EQ(3u, array.IndexOf(array.end()));
    EXPECT_EQ(2, capture.CountFatal("ErrorArray"));
}
