#include "libkestle/core/models/MaterialTableRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/HeldBytes.h"

namespace {

using SRow = CMaterialTableRows::SRow;

// The rows as the readers see them: every row read so far, sorted again after each table,
// rows of one index in the order read.
struct SResortedRows {
    std::vector<SRow> rows;
    void Add(const std::vector<SRow>& table) {
        rows.insert(rows.end(), table.begin(), table.end());
        std::stable_sort(rows.begin(), rows.end(), [](const SRow& a, const SRow& b) { return a.mesh < b.mesh; });
    }
};

// A table's rows, added as a reader adds them.
void AddRows(CMaterialTableRows& rows, const std::vector<SRow>& table) {
    for (const SRow& row : table) rows.AddRow(row);
}

std::string RowText(const SRow* row) {
    if (row == nullptr) return "none";
    return std::to_string(row->mesh) + " uses " + std::to_string(row->list) + " at " + std::to_string(row->place);
}

// A table of up to maxRows rows naming meshes in [low, high]; place counts the rows read.
std::vector<SRow> RandomTable(std::mt19937& random, int maxRows, int low, int high, long long& place) {
    std::vector<SRow> table(std::uniform_int_distribution<int>(0, maxRows)(random));
    for (SRow& row : table) {
        row.mesh = std::uniform_int_distribution<int>(low, high)(random);
        row.list = std::uniform_int_distribution<int>(0, 9)(random);
        row.place = place++;
    }
    return table;
}

// Tables and meshes in random order: mesh k takes the row at position k of the rows read so
// far, as if they were sorted again after every table; at the end, every row in that order.
TEST(MaterialTableRowsTest, ByPositionMeshesTakeTheRowsOfTheOrderSortedAgainAfterEachTable) {
    std::mt19937 random(7);
    for (int body = 0; body < 300; ++body) {
        CMaterialTableRows rows;
        SResortedRows expected;
        long long place = 0;
        size_t meshes = 0;
        const int steps = std::uniform_int_distribution<int>(1, 40)(random);
        for (int step = 0; step < steps; ++step) {
            if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
                std::vector<SRow> table = RandomTable(random, 6, -3, 12, place);
                // Half the bodies give their rows in rising order (as the writer does), until
                // now and then a table that is not.
                if (body % 2 == 0 && std::uniform_int_distribution<int>(0, 7)(random) != 0) {
                    int mesh = expected.rows.empty() ? 0 : expected.rows.back().mesh;
                    for (SRow& row : table) row.mesh = mesh += std::uniform_int_distribution<int>(0, 2)(random);
                }
                AddRows(rows, table);
                rows.EndTableByPosition();
                expected.Add(table);
                continue;
            }
            const SRow* want = meshes < expected.rows.size() ? &expected.rows[meshes] : nullptr;
            const SRow* got = rows.RowAtPosition(meshes);
            ASSERT_EQ(RowText(want), RowText(got)) << "body " << body << ", mesh " << meshes;
            ++meshes;
        }
        std::vector<SRow> sorted;
        rows.VisitSorted([&sorted](const SRow& row) { sorted.push_back(row); });
        ASSERT_EQ(expected.rows.size(), sorted.size()) << body;
        for (size_t i = 0; i < sorted.size(); ++i)
            ASSERT_EQ(RowText(&expected.rows[i]), RowText(&sorted[i])) << "body " << body << ", row " << i;
    }
}

// Tables and meshes in random order, meshes asked in rising order: mesh k takes the row that
// names k; a table that names an index below 0 or again is refused at the row the sorted
// order meets first doing so.
TEST(MaterialTableRowsTest, ByMeshIndexRowsAreFoundAndRepeatsRefusedWhereTheSortedOrderMeetsThem) {
    std::mt19937 random(11);
    int refusedBelow0 = 0, refusedTwice = 0;
    for (int body = 0; body < 400; ++body) {
        CMaterialTableRows rows;
        SResortedRows expected;
        long long place = 0;
        int mesh = 0;
        const int steps = std::uniform_int_distribution<int>(1, 40)(random);
        for (int step = 0; step < steps; ++step) {
            if (std::uniform_int_distribution<int>(0, 2)(random) != 0) {
                const SRow* want = nullptr;
                for (const SRow& row : expected.rows)
                    if (row.mesh == mesh) want = &row;
                ASSERT_EQ(RowText(want), RowText(rows.RowOfMesh(mesh))) << "body " << body << ", mesh " << mesh;
                ++mesh;
                continue;
            }
            // Mostly tables of indices not named before, sometimes any index from -2 up.
            const bool any = std::uniform_int_distribution<int>(0, 9)(random) == 0;
            std::vector<SRow> table = RandomTable(random, 5, any ? -2 : 0, 50, place);
            if (!any) {
                std::vector<int> fresh;
                for (int i = 0; i <= 50; ++i)
                    if (std::none_of(expected.rows.begin(), expected.rows.end(), [i](const SRow& r) { return r.mesh == i; }))
                        fresh.push_back(i);
                std::shuffle(fresh.begin(), fresh.end(), random);
                if (table.size() > fresh.size()) table.resize(fresh.size());
                for (size_t i = 0; i < table.size(); ++i) table[i].mesh = fresh[i];
            }
            // Half the bodies give each table's rows in rising order, as the writer does.
            if (body % 2 == 0)
                std::sort(table.begin(), table.end(), [](const SRow& a, const SRow& b) { return a.mesh < b.mesh; });
            SResortedRows after = expected;
            after.Add(table);
            const SRow* wantRefused = nullptr;
            bool wantBelow0 = false;
            for (size_t i = 0; i < after.rows.size() && wantRefused == nullptr; ++i) {
                if (after.rows[i].mesh < 0 || (i > 0 && after.rows[i].mesh == after.rows[i - 1].mesh)) {
                    wantRefused = &after.rows[i];
                    wantBelow0 = after.rows[i].mesh < 0;
                }
            }
            bool below0 = false;
            AddRows(rows, table);
            const SRow* refused = rows.EndTableByMesh(mesh, below0);
            ASSERT_EQ(RowText(wantRefused), RowText(refused)) << "body " << body << ", step " << step;
            if (refused != nullptr) {
                EXPECT_EQ(wantBelow0, below0) << "body " << body;
                ++(below0 ? refusedBelow0 : refusedTwice);
                break;  // the body is refused
            }
            expected = after;
        }
    }
    // Both refusals were met.
    EXPECT_GT(refusedBelow0, 10);
    EXPECT_GT(refusedTwice, 10);
}

// The checks at the end of a body visit the rows where they stand: rows read in rising order
// take nothing more, rows out of order their positions (4 bytes a row), never a copy of the rows.
TEST(MaterialTableRowsTest, VisitingTheRowsInOrderHoldsNoCopyOfThem) {
    constexpr int kRows = 1 << 15;
    for (const bool byMesh : {false, true}) {
        for (const bool rising : {true, false}) {
            const std::string what = std::string(byMesh ? "by mesh index" : "by position") + (rising ? ", rising" : ", falling");
            CMaterialTableRows rows;
            for (int i = 0; i < kRows; ++i) rows.AddRow({rising ? i : kRows - 1 - i, 0, i});
            bool below0 = false;
            if (byMesh) EXPECT_EQ(nullptr, rows.EndTableByMesh(0, below0)) << what;
            else rows.EndTableByPosition();
            const long long before = test_support::HeldBytes();
            long long visiting = -1;
            int visited = 0, last = -1;
            bool sorted = true;
            rows.VisitSorted([&](const SRow& row) {
                if (visiting < 0) visiting = test_support::HeldBytes() - before;
                sorted &= row.mesh > last;
                last = row.mesh;
                ++visited;
            });
            EXPECT_EQ(kRows, visited) << what;
            EXPECT_TRUE(sorted) << what;
            // Falling rows take one block of an index each; the heap's own count (a build
            // without the sanitizer) holds that block's header besides.
            constexpr long long kBlockHeader = 64;
            const long long allowed = rising ? 0 : kRows * (long long)sizeof(unsigned) + kBlockHeader;
            EXPECT_LE(visiting, allowed) << what << ": " << visiting << " bytes taken to visit " << kRows << " rows";
        }
    }
}

}  // namespace
