// Tables: the TABLE tag, the rows, their stacking and writing.

#include "libkestle/core/text/HTTable.h"

#include <memory>

#include "NUK/Assert.h"
#include "libkestle/core/text/HTParse.h"
#include "libkestle/core/text/HTTableRow.h"

CHTTable::CHTTable() { SetType(ht_table); }

int CHTTable::ReadTableTag(const nuk::CWStr& text, int position) {
    const nuk::WChar* units = text.GetText();
    const int length = m_length;
    // AfterTagWord answers a negative position when the tag word cannot be passed; the -1 goes
    // straight to the caller.
    const int afterWord = AfterTagWord(text, position);
    if (afterWord < 0) return -1;
    const int at = ht::SkipWhitespace(units, length, afterWord);
    // A bare <TABLE> returns here and leaves m_width and m_fixedWidth as they were.
    if (at < length && units[at] == '>') return at + 1;
    // Only a width may follow the word; anything else, or the end of the text, is an error
    // at its position.
    if (!ht::MatchesAt(units, length, at, "WIDTH=")) {
        NUK_ASSERT_RLS("parse error in table tag, '%s' expected at position %i\n", "WIDTH=", at);
        return -1;
    }
    // The search starts behind the six units of WIDTH=. With WIDTH=200> at position 7 it starts at
    // 13 and finds the bracket at 16.
    const int bracket = ht::FindClosingBracket(units, length, at + 6);
    if (bracket < 0) {
        NUK_ASSERT_RLS("parse error in table tag, '%s' expected at position %i\n", ">", length);
        return -1;
    }
    // The bracket bounds the number, which ends at its first non-digit and saturates at
    // ht::kMaxWidth.
    m_width = ht::ReadDecimal(units, at + 6, bracket);
    m_fixedWidth = true;
    return bracket + 1;
}

int CHTTable::SkipSeparators(const nuk::CWStr& text, int position) const {
    return ht::SkipWhitespace(text.GetText(), m_length, position);
}

int CHTTable::Parse(const nuk::CWStr& text, int position) {
    const nuk::WChar* units = text.GetText();
    const int length = m_length;
    ClearChildren();
    position = SkipSeparators(text, position);
    if (position >= length || units[position] != '<') {
        NUK_ASSERT_RLS("parse error in table elem, begin of tag expected at position %i\n", position);
        return -1;
    }
    // Each pass ends at a closing tag, fails, or appends one row and goes on behind it, so the
    // position grows with each row.
    while (true) {
        position = SkipSeparators(text, position);
        const int closed = ht::AfterClosingTag(units, length, position);
        if (closed >= 0) return closed;
        if (!ht::MatchesAt(units, length, position, "<TR>")) {
            NUK_ASSERT_RLS("parse error in table, row tag '%s' expected at position %i\n", "<TR>", position);
            return -1;
        }
        // The pointer owns the row until AppendChild takes it over; a row that fails to parse is
        // destroyed on return, while the rows before it stay children.
        auto row = std::make_unique<CHTTableRow>();
        row->InheritFrom(*this);
        row->SetParent(this);
        const int next = row->Parse(text, position + 4);
        if (next < 0) {
            NUK_ASSERT_RLS("can't parse row\n");
            return -1;
        }
        AppendChild(row.release());
        position = next;
    }
}

bool CHTTable::Layout(bool raw) {
    m_height = 0;
    for (unsigned i = 0; i < m_children.Size(); ++i) {
        // The end y of the row above is added before row i is laid out, and row i's own height
        // after, because its Layout computes it. The last row's end y is not added.
        if (i > 0) m_height += m_children[i - 1].elem->GetEnd().y;
        if (!LayoutChildAt(i, raw)) return false;
        m_height += m_children[i].elem->GetHeight();
    }
    // What follows a table starts on a new line below it.
    m_end = SHTPoint();
    return true;
}

bool CHTTable::AppendSource(std::u16string& out) const { return WriteWidthTagged(out, "TABLE", m_fixedWidth); }
