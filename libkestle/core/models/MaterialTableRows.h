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

    // ---- By position (the data-only model) ----
    // Adds a table's rows, in the order read.
    void AddByPosition(const std::vector<SRow>& table);
    // The row at position k of the rows read so far in the sorted order, or null when there
    // are k or fewer. k grows by one from a mesh to the next (it never falls).
    const SRow* RowAtPosition(size_t k);

    // ---- By mesh index (the model) ----
    // Adds a table's rows, in the order read, while nextMesh is the index of the next mesh to
    // be read. A table that names a mesh below 0, or one named before (by it or by an earlier
    // table), is refused: the answer is then the row that the sorted order meets first doing
    // so (the one below 0 first; else the second row of the lowest index named twice), with
    // below0 telling which (the body is refused; the row stays readable until the next
    // call). Null when added.
    const SRow* AddByMesh(const std::vector<SRow>& table, int nextMesh, bool& below0);
    // The row that names mesh, or null. Meshes are asked in rising order.
    const SRow* RowOfMesh(int mesh);

    // Every row in the sorted order: for the checks at the end of the body.
    std::vector<SRow> Sorted() const;

private:
    // Whether the row read at a comes before the row read at b in the sorted order.
    bool Before(unsigned a, unsigned b) const {
        return m_rows[a].mesh != m_rows[b].mesh ? m_rows[a].mesh < m_rows[b].mesh : a < b;
    }
    // Sorts the positions (in m_rows) given in the sorted order.
    void SortPositions(std::vector<unsigned>& positions) const;
    // Appends row to m_rows, noting whether the rows are still in the sorted order.
    void Append(const SRow& row) {
        if (!m_rows.empty() && row.mesh < m_rows.back().mesh) m_inOrder = false;
        m_rows.push_back(row);
    }
    // By position: puts the row read at position on its side of the next position.
    void PlaceByPosition(unsigned position);

    std::vector<SRow> m_rows;  // every row, in the order read
    // Whether no row names a lower index than the row read before it: the order read is then
    // the sorted order (the writer's tables are so), and nothing needs sorting.
    bool m_inOrder = true;

    // By position, once the rows are out of order: the rows before position m_taken of the
    // sorted order (a max-heap on it) and the others (a min-heap), so that the row at the next
    // position is at hand and a row read later goes to its side in a step.
    std::vector<unsigned> m_low;
    std::vector<unsigned> m_high;
    size_t m_taken = 0;

    // By mesh index: the rows of a body's one table, sorted, with where the search for the
    // next mesh's row stands in them. A body of more tables than one indexes its rows by mesh
    // index from the second on.
    std::vector<unsigned> m_sorted;
    size_t m_cursor = 0;
    bool m_indexed = false;
    std::unordered_map<int, unsigned> m_rowOfMesh;  // position in m_rows, once indexed
};
