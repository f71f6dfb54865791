#include "libkestle/core/models/MaterialTableRows.h"

#include <algorithm>

namespace {

// Steps of this thread's tables (see MaterialTableRowWork).
thread_local long long t_tableRowWork = 0;

}  // namespace

long long MaterialTableRowWork() { return t_tableRowWork; }

void CMaterialTableRows::SortPositions(std::vector<unsigned>& positions) const {
    t_tableRowWork += static_cast<long long>(positions.size());
    std::sort(positions.begin(), positions.end(), [this](unsigned a, unsigned b) { return Before(a, b); });
}

std::vector<unsigned> CMaterialTableRows::SortedPositions() const {
    std::vector<unsigned> positions(m_tableStart);
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<unsigned>(i);
    SortPositions(positions);
    return positions;
}

void CMaterialTableRows::AddRow(const SRow& row) {
    if (!m_rows.empty() && row.mesh < m_rows.back().mesh) {
        m_rowsInOrder = false;
        if (m_rows.size() > m_tableStart) m_tableInOrder = false;
    }
    m_rows.push_back(row);
}

void CMaterialTableRows::StartNextTable() {
    m_tableStart = m_rows.size();
    m_inOrder = m_rowsInOrder;
    m_tableInOrder = true;
}

// ---- By position ------------------------------------------------------------------------------

void CMaterialTableRows::EndTableByPosition() {
    const bool wasInOrder = m_inOrder;
    const size_t before = m_tableStart;
    StartNextTable();
    if (m_inOrder) return;  // the row at position k is the k-th read
    size_t first = before;  // of the rows not yet on their side
    if (wasInOrder) {
        // The rows read before this table were in order: the first m_taken of them are below
        // the next position.
        const size_t below = m_taken < before ? m_taken : before;
        t_tableRowWork += static_cast<long long>(before);
        m_low.resize(below);
        m_high.resize(before - below);
        for (size_t i = 0; i < below; ++i) m_low[i] = static_cast<unsigned>(i);
        for (size_t i = below; i < before; ++i) m_high[i - below] = static_cast<unsigned>(i);
        std::make_heap(m_low.begin(), m_low.end(), [this](unsigned a, unsigned b) { return Before(a, b); });
        std::make_heap(m_high.begin(), m_high.end(), [this](unsigned a, unsigned b) { return Before(b, a); });
    }
    for (; first < m_tableStart; ++first) PlaceByPosition(static_cast<unsigned>(first));
}

void CMaterialTableRows::PlaceByPosition(unsigned position) {
    const auto lowOrder = [this](unsigned a, unsigned b) { return Before(a, b); };   // max-heap
    const auto highOrder = [this](unsigned a, unsigned b) { return Before(b, a); };  // min-heap
    ++t_tableRowWork;
    if (m_low.size() < m_taken) {
        // Fewer rows than meshes so far: every row is below the next position.
        m_low.push_back(position);
        std::push_heap(m_low.begin(), m_low.end(), lowOrder);
    } else if (!m_low.empty() && Before(position, m_low.front())) {
        // It goes below the next position and pushes the last row there above it.
        m_low.push_back(position);
        std::push_heap(m_low.begin(), m_low.end(), lowOrder);
        std::pop_heap(m_low.begin(), m_low.end(), lowOrder);
        m_high.push_back(m_low.back());
        m_low.pop_back();
        std::push_heap(m_high.begin(), m_high.end(), highOrder);
    } else {
        m_high.push_back(position);
        std::push_heap(m_high.begin(), m_high.end(), highOrder);
    }
}

const CMaterialTableRows::SRow* CMaterialTableRows::RowAtPosition(size_t k) {
    ++t_tableRowWork;
    if (m_inOrder) {
        if (k > m_taken) m_taken = k;
        return k < m_tableStart ? &m_rows[k] : nullptr;
    }
    const auto lowOrder = [this](unsigned a, unsigned b) { return Before(a, b); };
    const auto highOrder = [this](unsigned a, unsigned b) { return Before(b, a); };
    for (; m_taken < k; ++m_taken) {
        if (m_high.empty()) continue;
        ++t_tableRowWork;
        std::pop_heap(m_high.begin(), m_high.end(), highOrder);
        m_low.push_back(m_high.back());
        m_high.pop_back();
        std::push_heap(m_low.begin(), m_low.end(), lowOrder);
    }
    // With fewer rows below position k than k, every row is there and none is at k.
    if (m_low.size() < k || m_high.empty()) return nullptr;
    return &m_rows[m_high.front()];
}

// ---- By mesh index ----------------------------------------------------------------------------

const CMaterialTableRows::SRow* CMaterialTableRows::EndTableByMesh(int nextMesh, bool& below0) {
    below0 = false;
    const size_t start = m_tableStart;
    const size_t end = m_rows.size();
    if (start == end) return nullptr;
    const bool tableInOrder = m_tableInOrder;
    StartNextTable();
    // The table's rows in the sorted order: as read when they came so, else their positions
    // sorted.
    std::vector<unsigned> added;
    if (!tableInOrder) {
        added.resize(end - start);
        for (size_t i = 0; i < added.size(); ++i) added[i] = static_cast<unsigned>(start + i);
        SortPositions(added);
    }
    const auto addedRow = [&](size_t i) { return tableInOrder ? static_cast<unsigned>(start + i) : added[i]; };
    if (m_sortedCount > 0 && !m_indexed) {
        // A second table: from now on rows are found by their index.
        t_tableRowWork += static_cast<long long>(m_sortedCount);
        m_rowOfMesh.reserve(m_sortedCount + (end - start));
        for (size_t i = 0; i < m_sortedCount; ++i) m_rowOfMesh.emplace(m_rows[SortedRow(i)].mesh, SortedRow(i));
        m_indexed = true;
        std::vector<unsigned>().swap(m_sorted);
        m_sortedCount = 0;
    }
    // The rows before this table name each index once and none below 0: a refused row is one
    // of this table, the first that the sorted order meets.
    if (m_rows[addedRow(0)].mesh < 0) {
        below0 = true;
        return &m_rows[addedRow(0)];
    }
    for (size_t i = 0; i < end - start; ++i) {
        const int mesh = m_rows[addedRow(i)].mesh;
        ++t_tableRowWork;
        if ((i > 0 && mesh == m_rows[addedRow(i - 1)].mesh) || (m_indexed && m_rowOfMesh.count(mesh) != 0))
            return &m_rows[addedRow(i)];
    }
    if (m_indexed) {
        for (size_t i = 0; i < end - start; ++i) m_rowOfMesh.emplace(m_rows[addedRow(i)].mesh, addedRow(i));
        return nullptr;
    }
    // The body's first table: its rows stand at the start of m_rows.
    m_sortedAsRead = tableInOrder;
    m_sorted.swap(added);
    m_sortedCount = end - start;
    size_t low = 0, high = m_sortedCount;  // the first row not below nextMesh
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (m_rows[SortedRow(middle)].mesh < nextMesh) low = middle + 1;
        else high = middle;
    }
    m_cursor = low;
    return nullptr;
}

const CMaterialTableRows::SRow* CMaterialTableRows::RowOfMesh(int mesh) {
    if (m_indexed) {
        ++t_tableRowWork;
        const auto found = m_rowOfMesh.find(mesh);
        return found != m_rowOfMesh.end() ? &m_rows[found->second] : nullptr;
    }
    // Meshes come in rising order: the rows below mesh are passed once for the whole body.
    for (; m_cursor < m_sortedCount; ++m_cursor) {
        ++t_tableRowWork;
        if (m_rows[SortedRow(m_cursor)].mesh >= mesh) break;
    }
    if (m_cursor < m_sortedCount && m_rows[SortedRow(m_cursor)].mesh == mesh) return &m_rows[SortedRow(m_cursor)];
    return nullptr;
}
