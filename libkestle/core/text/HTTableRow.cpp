// Table rows: the cell tags, the cells' widths, the row's height and writing.

#include "libkestle/core/text/HTTableRow.h"

#include <memory>

#include "NUK/Assert.h"
#include "libkestle/core/text/HTParse.h"
#include "libkestle/core/text/HTTableCell.h"

CHTTableRow::CHTTableRow() { SetType(ht_row); }

// The new width has to be stored first, since DistributeWidths divides m_width. Each cell then
// gets its width through its own SetWidth.
void CHTTableRow::SetWidth(int width) {
    m_width = width;
    DistributeWidths();
}

// The cells get their widths before the base class finishes its part.
void CHTTableRow::FinishParse() {
    DistributeWidths();
    CHTElem::FinishParse();
}

void CHTTableRow::DistributeWidths() {
    // The loops below index both vectors with one counter, so their sizes must agree. While Parse
    // is working on a cell they differ by one, because ReadCellTag records the width before the
    // cell is appended.
    if (m_requestedWidths.Size() != m_children.Size()) {
        NUK_ASSERT_RLS("bad vectors size\n");
        return;
    }
    // For a row of 300 with requests 100, 0 and 0, requested is 100 and sharing is 2, so share is
    // 100 and the cells start at x 0, 100 and 200. The division drops its remainder: a row of 301
    // gives the same widths.
    long long requested = 0;
    int sharing = 0;
    for (int width : m_requestedWidths) {
        requested += width;
        if (width == 0) ++sharing;
    }
    // Too large a sum is reported but not scaled down: requests of 200 and 200 in a row of 300
    // stay, and the second cell ends at 400.
    if (requested > m_width) NUK_ASSERT_RLS("cell widths bigger then row width\n");
    // Cells that share what the requested widths leave get nothing when nothing is left.
    long long share = sharing > 0 ? (m_width - requested) / sharing : 0;
    if (share < 0) share = 0;
    int x = 0;
    for (unsigned i = 0; i < m_children.Size(); ++i) {
        // An explicit WIDTH=0 is stored as 0 too, so it shares the rest like a cell without a
        // width.
        const int width = m_requestedWidths[i] != 0 ? m_requestedWidths[i] : static_cast<int>(share);
        CHTBaseElem* cell = m_children[i].elem;
        cell->SetFixedWidth(m_requestedWidths[i] != 0);
        cell->SetWidth(width);
        SetChildOffset(i, static_cast<float>(x), m_children[i].y);
        x += width;
    }
}

int CHTTableRow::SkipSeparators(const nuk::CWStr& text, int position) const {
    return ht::SkipWhitespace(text.GetText(), m_length, position);
}

int CHTTableRow::ReadCellTag(const nuk::CWStr& text, int position) {
    const nuk::WChar* units = text.GetText();
    const int length = m_length;
    if (position >= length || units[position] != '<') {
        NUK_ASSERT_RLS("parse error in table row, tag expected at position %i\n", position);
        return -1;
    }
    if (!ht::MatchesAt(units, length, position + 1, "TD")) {
        NUK_ASSERT_RLS("parse error in table row, cell tag '%s' expected at position %i\n", "TD", position + 1);
        return -1;
    }
    // Three units are passed, the '<' and the TD.
    int at = position + 3;
    if (at < length && units[at] == '>') {
        m_requestedWidths.Insert(m_requestedWidths.end(), 1, 0);
        return at + 1;
    }
    at = ht::SkipWhitespace(units, length, at);
    if (!ht::MatchesAt(units, length, at, "WIDTH=")) {
        NUK_ASSERT_RLS("parse error in table cell tag, '%s' expected at position %i\n", "WIDTH=", at);
        return -1;
    }
    at += 6;
    const int bracket = ht::FindClosingBracket(units, length, at);
    // A bracket directly behind WIDTH= means an empty value, which is reported but accepted; a tag
    // with no bracket at all fails.
    if (bracket == at || bracket < 0) {
        NUK_ASSERT_RLS("parse error in table cell tag, cell width expected at position %i\n", at);
        if (bracket < 0) return -1;
        // A cell with no width value shares the row like a cell without WIDTH=, so that the
        // widths stay one per cell and the row writes back as it reads.
        m_requestedWidths.Insert(m_requestedWidths.end(), 1, 0);
        return bracket + 1;
    }
    m_requestedWidths.Insert(m_requestedWidths.end(), 1, ht::ReadDecimal(units, at, bracket));
    return bracket + 1;
}

int CHTTableRow::Parse(const nuk::CWStr& text, int position) {
    const nuk::WChar* units = text.GetText();
    const int length = m_length;
    ClearChildren();
    // The widths are cleared together with the children, so that parsing again starts with both
    // vectors empty.
    m_requestedWidths.Clear();
    while (true) {
        position = SkipSeparators(text, position);
        const int closed = ht::AfterClosingTag(units, length, position);
        if (closed >= 0) return closed;
        const int tagAt = position;
        // On success this has already added the cell's entry to m_requestedWidths. If the cell's
        // content then fails, the row holds one width too many; CHTTable::Parse drops a row that
        // fails.
        int next = ReadCellTag(text, position);
        if (next < 0) {
            NUK_ASSERT_RLS("parse error in table cell tag at position %i\n", tagAt);
            NUK_ASSERT_RLS("parse error in table row preparation\n");
            return -1;
        }
        // White space between the cell tag and its content is not part of the content, which is
        // why CHTTableCell::AppendSource puts a backslash before a leading space.
        next = SkipSeparators(text, next);
        auto cell = std::make_unique<CHTTableCell>();
        cell->InheritFrom(*this);
        cell->SetParent(this);
        const int after = cell->Parse(text, next);
        if (after < 0) {
            NUK_ASSERT_RLS("can't parse row at position %i\n", next);
            NUK_ASSERT_RLS("parse error in table row preparation\n");
            return -1;
        }
        AppendChild(cell.release());
        position = after;
    }
}

bool CHTTableRow::Layout(bool raw) {
    m_height = 0;
    // Cells stand side by side at the x offsets set by DistributeWidths, so their heights are
    // compared and not summed: 20, 35 and 10 give a row of 35.
    for (const SHTChild& child : m_children) {
        if (!child.elem->Layout(raw)) {
            NUK_ASSERT_RLS("can't wrap element\n");
            return false;
        }
        if (child.elem->GetHeight() > m_height) m_height = child.elem->GetHeight();
    }
    return true;
}

bool CHTTableRow::AppendSource(std::u16string& out) const { return WriteWidthTagged(out, "TR", false); }
