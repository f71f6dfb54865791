/*
 * Checks a list of memory records keyed by label, each with an object count and a byte count.
 * Adding under a known label grows its record, and a new label is appended, so positions follow
 * the order of first use. Merging and the cutting of long labels are checked against the same
 * rule.
 */
#include "libkestle/core/stats/MemUsage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The ASSERT keeps the indexing below in range. It returns only from this helper, so the calling
// test goes on after a failure.
void ExpectRecord(const CMemUsageList& list, unsigned i, int objects, int bytes, const char* label) {
    ASSERT_LT(i, list.Size());
    EXPECT_EQ(objects, list[i].objectCount) << label;
    EXPECT_EQ(bytes, list[i].byteCount) << label;
    EXPECT_STREQ(label, list[i].className);
}

}  // namespace

TEST(MemUsageList, RepeatedLabelCountsObjectsUnlessBytesOnly) {
    CMemUsageList counted;
    counted.AddEntry(48, "Timer", false);
    counted.AddEntry(48, "Timer", false);
    ASSERT_EQ(1u, counted.Size());
    ExpectRecord(counted, 0, 2, 96, "Timer");

    CMemUsageList bytesOnly;
    bytesOnly.AddEntry(48, "Timer", false);
    bytesOnly.AddEntry(48, "Timer", true);
    ASSERT_EQ(1u, bytesOnly.Size());
    // The bytes still add up, 48 + 48 = 96, but the second call does not count as another object.
    ExpectRecord(bytesOnly, 0, 1, 96, "Timer");
}

TEST(MemUsageList, AnswersTheRecordsByteCountAndKeepsFirstAddedOrder) {
    CMemUsageList list;
    *list.AddEntry(10, "Console", false) += 5;  // owners add to the answered count
    list.AddEntry(1, "BasicApp", false);
    list.AddEntry(2, "Console", true);
    // 10 from the first call, 5 added through the returned pointer and 2 from the bytes-only call
    // make 17, still for one object.
    ExpectRecord(list, 0, 1, 17, "Console");
    ExpectRecord(list, 1, 1, 1, "BasicApp");
    EXPECT_EQ(nullptr, list.Find("console"));  // exact comparison
    ASSERT_NE(nullptr, list.Find("BasicApp"));

    // Many labels: growth keeps records and their order.
    for (int i = 0; i < 200; ++i) list.AddEntry(i, ("L" + std::to_string(i)).c_str(), false);
    ASSERT_EQ(202u, list.Size());
    ExpectRecord(list, 0, 1, 17, "Console");
    // Two records came before the loop, so L199 is at 2 + 199 = 201.
    ExpectRecord(list, 201, 1, 199, "L199");
}

TEST(MemUsageList, MergeAddsToMatchingLabelsAndAppendsTheRest) {
    CMemUsageList child;
    child.AddEntry(100, "A", false);
    child.AddEntry(20, "B", false);
    child.AddEntry(20, "B", false);
    CMemUsageList list;
    list.AddEntry(7, "B", false);

    EXPECT_EQ(&list, &list.Merge(child));
    ASSERT_EQ(2u, list.Size());
    // B had 1 object and 7 bytes here and 2 objects and 40 bytes in child. It keeps its place at
    // 0, and A is appended behind it.
    ExpectRecord(list, 0, 3, 47, "B");
    ExpectRecord(list, 1, 1, 100, "A");
    ASSERT_EQ(2u, child.Size());  // the merged list is left as it was
    ExpectRecord(child, 0, 1, 100, "A");

    list.Merge(list);  // into itself: every record doubles, nothing is appended
    ASSERT_EQ(2u, list.Size());
    ExpectRecord(list, 0, 6, 94, "B");
    ExpectRecord(list, 1, 2, 200, "A");
}

TEST(MemUsageList, LongLabelsAreCutToTheRecord) {
    const std::string label63(63, 'x');
    const std::string label70 = label63 + "1234567";
    CMemUsageList list;
    list.AddEntry(1, label70.c_str(), false);
    list.AddEntry(2, (label63 + "other").c_str(), false);  // same first 63 characters
    list.AddEntry(4, label63.c_str(), false);
    list.AddEntry(8, nullptr, false);
    // The first three labels become equal once cut to 63 characters and share one record of 1 + 2
    // + 4 = 7 bytes. The null label gets a record of its own with an empty name.
    ASSERT_EQ(2u, list.Size());
    ExpectRecord(list, 0, 3, 7, label63.c_str());
    ExpectRecord(list, 1, 1, 8, "");
}
