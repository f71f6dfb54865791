#pragma once
// CMaterialTableRows: the rows of the MATERIAL_TABLEs of one model body, in the order read,
// and the two ways the model readers find a mesh's row in them while meshes and tables come
// in any order. A mesh takes its row from the rows read before it, sorted by mesh index (rows
// of one index in the order read), as if they were sorted again after every table:
// - by position (the data-only model): mesh k takes the row at position k of that order;
// - by mesh index (the model): mesh k takes the row that names k, each index named once.
// Each row costs a bounded number of steps (heap or hash operations) besides the sort of its
// own table, however many tables the rows come in: a table is never sorted again with all
// the rows before it.
//
// The readers add each row here as they read it: the rows are held once, and rows read in
// rising order (as the writer writes them) take nothing besides themselves.

#include <cstddef>
#include <unordered_map>
#include <vector>

// The steps the material tables of the calling thread took: rows looked at to find a mesh's
// row, rows sorted, moved or compared to keep the orders. Tests count it.
long long MaterialTableRowWork();

class CMaterialTableRows {
public:
    // One row of a MATERIAL_TABLE: a mesh index and a position in the material list.
    struct SRow {
        int mesh = 0;
        int list = 0;
        long long place = -1;  // of the row's MESH keyword (LoadStream::LastReadStart)
    };

    size_t Size() const { return m_rows.size(); }
    bool Empty() const { return m_rows.empty(); }

    // Adds a row of the table being read, in the order read. The table is taken in by
    // EndTableByPosition or EndTableByMesh once its last row is added.
    void AddRow(const SRow& row);

    // ---- By position (the data-only model) ----
    // Takes in the rows added since the last table ended.
    void EndTableByPosition();
    // The row at position k of the rows of the tables ended so far in the sorted order, or
    // null when there are k or fewer. k grows by one from a mesh to the next (it never falls).
    const SRow* RowAtPosition(size_t k);

    // ---- By mesh index (the model) ----
    // Takes in the rows added since the last table ended, while nextMesh is the index of the
    // next mesh to be read. A table that names a mesh below 0, or one named before (by it or
    // by an earlier table), is refused: the answer is then the row that the sorted order
    // meets first doing so (the one below 0 first; else the second row of the lowest index
    // named twice), with below0 telling which (the body is refused; the row stays readable
    // until the next call). Null when taken in.
    const SRow* EndTableByMesh(int nextMesh, bool& below0);
    // The row that names mesh, or null. Meshes are asked in rising order.
    const SRow* RowOfMesh(int mesh);

    // Calls visit(row) for every row of the tables ended, in the sorted order: for the checks
    // at the end of the body. Rows read in order are visited where they stand; others take
    // their positions sorted, never a copy of the rows.
    template <class Visit>
    void VisitSorted(Visit&& visit) const {
        if (m_inOrder) {
            for (size_t i = 0; i < m_tableStart; ++i) visit(m_rows[i]);
            return;
        }
        for (const unsigned position : SortedPositions()) visit(m_rows[position]);
    }

private:
    // Whether the row read at a comes before the row read at b in the sorted order.
    bool Before(unsigned a, unsigned b) const {
        return m_rows[a].mesh != m_rows[b].mesh ? m_rows[a].mesh < m_rows[b].mesh : a < b;
    }
    // Sorts the positions (in m_rows) given in the sorted order.
    void SortPositions(std::vector<unsigned>& positions) const;
    // The positions of the rows of the tables ended, in the sorted order.
    std::vector<unsigned> SortedPositions() const;
    // Once a table is taken in: the next rows added are the next table's.
    void StartNextTable();
    // By position: puts the row read at position on its side of the next position.
    void PlaceByPosition(unsigned position);
    // By mesh index: the i-th row of the body's one table in the sorted order.
    unsigned SortedRow(size_t i) const { return m_sortedAsRead ? unsigned(i) : m_sorted[i]; }

    std::vector<SRow> m_rows;  // every row, in the order read
    // Where the rows of the table being read start in m_rows: the rows before are those of
    // the tables ended.
    size_t m_tableStart = 0;
    // Whether no row of the tables ended names a lower index than the row read before it:
    // the order read is then the sorted order (the writer's tables are so), and nothing needs
    // sorting. m_rowsInOrder says the same of every row added, m_tableInOrder of the rows of
    // the table being read.
    bool m_inOrder = true;
    bool m_rowsInOrder = true;
    bool m_tableInOrder = true;

    // By position, once the rows are out of order: the rows before position m_taken of the
    // sorted order (a max-heap on it) and the others (a min-heap), so that the row at the next
    // position is at hand and a row read later goes to its side in a step.
    std::vector<unsigned> m_low;
    std::vector<unsigned> m_high;
    size_t m_taken = 0;

    // By mesh index: the rows of a body's one table in the sorted order (its positions, or,
    // when the table came in order, the rows as read: m_sortedAsRead), with where the search
    // for the next mesh's row stands in them. A body of more tables than one indexes its rows
    // by mesh index from the second on.
    std::vector<unsigned> m_sorted;
    bool m_sortedAsRead = false;
    size_t m_sortedCount = 0;
    size_t m_cursor = 0;
    bool m_indexed = false;
    std::unordered_map<int, unsigned> m_rowOfMesh;  // position in m_rows, once indexed
};
