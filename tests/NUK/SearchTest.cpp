/*
 * Checks the binary searches, the upper bound and the quicksort over contiguous records passed as
 * a begin and an end pointer. Payloads that hold a record's starting index tell which record came
 * back. The upper bound is checked against std::upper_bound on random lists, then on fixed cases
 * where swapping the two compared names would change the answer. The last test joins the parts:
 * InsertSorted builds a vector in name order, which BinarySearchByName then searches.
 */
#include "NUK/Search.h"
#include "NUK/Str.h"
#include "NUK/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TestRecords.h"

using nuk_test::SIdNamed;
using nuk_test::SNamed;

namespace {

struct SIded {
    int id;
    int payload;
};

// Each name is copied into its record's own string, so the records outlive the list. Nothing is
// sorted here: for a search, the names must arrive in order.
std::vector<SNamed> Named(const std::vector<std::string>& names) {
    std::vector<SNamed> records;
    for (size_t i = 0; i < names.size(); ++i) records.push_back({names[i].c_str(), static_cast<int>(i)});
    return records;
}

}  // namespace

TEST(Search, TestNameOrdersLikeTheLibraryStrings) {
    const nuk_test::TestName a("a"), ab("ab"), upperA("A"), accented("\xE9t\xE9");
    EXPECT_EQ(-1, upperA.Compare("B"));
    EXPECT_EQ(-1, a.Compare("abc"));
    EXPECT_EQ(1, nuk_test::TestName("abc").Compare("ab"));
    EXPECT_EQ(-1, accented.Compare("a"));  // bytes from 0x80 order before ASCII
    EXPECT_EQ(0, ab.Compare("ab"));
}

TEST(Search, BinarySearchByIdFindsExactIdsOnly) {
    const SIded records[] = {{2, 0}, {4, 1}, {6, 2}, {8, 3}, {10, 4}};
    const struct {
        int key;
        int payload;  // -1: not found
    } cases[] = {{2, 0}, {4, 1}, {6, 2}, {8, 3}, {10, 4}, {1, -1}, {5, -1}, {11, -1}};
    for (const auto& c : cases) {
        // Every prefix of the table is searched, from empty to full. Key 4 sits at index 1, so it
        // must be missing for counts 0 and 1 and found from count 2 on, which catches a search
        // that reads past its end pointer.
        for (size_t count = 0; count <= 5; ++count) {
            const SIded* found = nuk::BinarySearchById(records, records + count, c.key);
            const bool inRange = c.payload >= 0 && static_cast<size_t>(c.payload) < count;
            if (inRange) {
                ASSERT_NE(nullptr, found) << c.key << " in " << count;
                EXPECT_EQ(c.payload, found->payload);
            } else {
                EXPECT_EQ(nullptr, found) << c.key << " in " << count;
            }
        }
    }
    EXPECT_EQ(nullptr, nuk::BinarySearchById(records, records, 2));
}

TEST(Search, BinarySearchByNameAndByMemberName) {
    const std::vector<SNamed> records = Named({"alpha", "beta", "delta", "gamma", "omega"});
    for (const SNamed& r : records) {
        const SNamed* found = nuk::BinarySearchByName(records.data(), records.data() + records.size(), r.name);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(r.payload, found->payload);
    }
    // "betas" extends a stored name, "a" begins one and "Alpha" differs in case alone, so partial
    // or case-blind matches fail here. "" and "zeta" lie beyond the two ends.
    for (const char* missing : {"", "a", "betas", "zeta", "Alpha"})
        EXPECT_EQ(nullptr, nuk::BinarySearchByName(records.data(), records.data() + records.size(), missing)) << missing;

    // The ids run 9, 3, 7, so just the names are sorted, and the key's id of 0 matches no record:
    // finding id 3 shows that the name alone decides.
    const SIdNamed members[] = {{9, "light"}, {3, "normalMap"}, {7, "time"}};
    const SIdNamed key{0, "normalMap"};
    const SIdNamed* found = nuk::BinarySearchByMemberName(members, members + 3, key);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(3, found->id);
    EXPECT_EQ(nullptr, nuk::BinarySearchByMemberName(members, members + 3, SIdNamed{0, "fog"}));
}

TEST(Search, UpperBoundByNameIsTheStandardUpperBound) {
    std::mt19937 random(7);
    const char* alphabet[] = {"a", "b", "bb", "c", "d", "\xE9"};
    for (int round = 0; round < 400; ++round) {
        const size_t count = random() % 40;
        std::vector<std::string> names;
        // Up to 39 names drawn from six texts give runs of equal names, where the result must lie
        // behind the last of the run.
        for (size_t i = 0; i < count; ++i) names.push_back(alphabet[random() % 6]);
        // std::sort needs a strict weak ordering. Compare gives one here because no name in the
        // alphabet extends another by a byte from 0x80 on; adding "a\xE9" would break that.
        const auto less = [](const std::string& x, const std::string& y) {
            return nuk_test::TestName(x.c_str()).Compare(y.c_str()) < 0;
        };
        std::sort(names.begin(), names.end(), less);
        const std::vector<SNamed> records = Named(names);
        // (No empty key: the strings' order puts "" both before and after "\xE9".)
        for (const char* key : {"a", "b", "ba", "bb", "c", "z", "\xE9", "\xFF"}) {
            const size_t expected = std::upper_bound(names.begin(), names.end(), std::string(key), less) - names.begin();
            const SNamed* got = nuk::UpperBoundByName(records.data(), records.data() + records.size(), key);
            EXPECT_EQ(expected, static_cast<size_t>(got - records.data())) << count << " key " << key;
        }
    }
}

// The library's order is not symmetric where one name extends another by a byte from 0x80 on
// ("b" orders before "b\xE9" and "b\xE9" before "b"): the key is the string compared.
TEST(Search, UpperBoundComparesTheKeyWithTheNames) {
    // With "b" stored and "b\xE9" as the key, the key's byte, -23 when signed, meets the
    // terminator 0 and orders first, giving 0. Comparing the name with the key instead would also
    // answer "before" and give 1.
    const struct {
        std::vector<std::string> names;
        const char* key;
        size_t expected;
    } cases[] = {
        {{"b"}, "b\xE9", 0},
        {{"b\xE9"}, "b", 0},
        {{"a", "b", "c"}, "b\xE9", 1},
        {{"a", "b\xE9", "c"}, "b", 1},
        {{"a", "b", "c"}, "b", 2},
    };
    for (const auto& c : cases) {
        const std::vector<SNamed> records = Named(c.names);
        const SNamed* got = nuk::UpperBoundByName(records.data(), records.data() + records.size(), c.key);
        EXPECT_EQ(c.expected, static_cast<size_t>(got - records.data())) << c.key << " in " << c.names.size();
    }
    EXPECT_EQ(-1, nuk::CompareText("b", "b\xE9"));
    EXPECT_EQ(-1, nuk::CompareText("b\xE9", "b"));
}

TEST(Search, QuickSortByIdSortsAnyOrder) {
    std::mt19937 random(3);
    std::vector<std::vector<SIded>> inputs;
    for (int round = 0; round < 50; ++round) {
        std::vector<SIded> records(random() % 60);
        // Ids run from -5 to 14, so lists of more than 20 records must hold duplicates. The cast
        // comes before the subtraction because the generator's values are unsigned.
        for (size_t i = 0; i < records.size(); ++i) records[i] = {static_cast<int>(random() % 20) - 5, static_cast<int>(i)};
        inputs.push_back(records);
    }
    // Sorted, reversed and all-equal lists are the classic hard inputs for a quicksort: a poor
    // choice of pivot makes the work quadratic and the recursion up to 2000 levels deep.
    std::vector<SIded> ascending, descending, equal;
    for (int i = 0; i < 2000; ++i) {
        ascending.push_back({i, i});
        descending.push_back({2000 - i, i});
        equal.push_back({4, i});
    }
    inputs.push_back(ascending);
    inputs.push_back(descending);
    inputs.push_back(equal);
    for (std::vector<SIded>& records : inputs) {
        std::vector<int> payloads;
        for (const SIded& r : records) payloads.push_back(r.payload);
        nuk::QuickSortById(records.data(), records.data() + records.size());
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end(),
                                   [](const SIded& x, const SIded& y) { return x.id < y.id; }));
        std::vector<int> after;
        for (const SIded& r : records) after.push_back(r.payload);
        // Both payload lists are sorted before they are compared, so the order among equal ids is
        // left open, while a lost or doubled record still shows.
        std::sort(payloads.begin(), payloads.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(payloads, after);  // a permutation of the input
    }
}

namespace {
struct SStrNamed {
    nuk::CStr name;
    int value;
};
}  // namespace

TEST(SearchOverCStr, FindsAndInsertsByEngineStringNames) {
    nuk::CVector<SStrNamed> records;
    // The values number the insertions: delta 1, alpha 2, charlie 3, bravo 4 and 5. They are
    // written through the returned reference, which must therefore refer to the stored record.
    int order = 0;
    for (const char* n : {"delta", "alpha", "charlie", "bravo", "bravo"})
        records.InsertSorted(SStrNamed{n, 0}).value = ++order;
    ASSERT_EQ(5u, records.Size());
    const char* expected[] = {"alpha", "bravo", "bravo", "charlie", "delta"};
    for (unsigned i = 0; i < 5; ++i) EXPECT_STREQ(expected[i], records[i].name.GetText());
    EXPECT_EQ(5, records[2].value) << "an equal name goes after the existing one";
    SStrNamed* found = nuk::BinarySearchByName(records.begin(), records.end(), "charlie");
    ASSERT_NE(nullptr, found);
    EXPECT_STREQ("charlie", found->name.GetText());
    EXPECT_EQ(nullptr, nuk::BinarySearchByName(records.begin(), records.end(), "echo"));
}
