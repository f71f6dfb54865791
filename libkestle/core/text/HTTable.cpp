// Tables: the TABLE tag, the rows, their stacking and writing.

#include "libkestle/core/text/HTTable.h"

#include <memory>
#include <string>

#include "NUK/Assert.h"
#include "libkestle/core/text/HTParse.h"
#include "libkestle/core/text/HTTableRow.h"

CHTTable::CHTTable() { SetType(ht_table); }

int CHTTable::ReadTableTag(const nuk::CWStr& text, int position) {
    const nuk::WChar* units = text.GetText();
    const int length = m_length;
    if (position >= length || units[position] != '<') {
        NUK_ASSERT_RLS("can't find tag start bracket at position %i\n", position);
        return -1;
    }
    const int afterWord = position + 1 + ht::TagWordLength(units, length, position + 1);
    const int at = ht::SkipWhitespace(units, length, afterWord);
    if (at < length && units[at] == '>') return at + 1;
    // Only a width may follow the word; anything else, or the end of the text, is an error
    // at its position.
    if (!ht::MatchesAt(units, length, at, "WIDTH=")) {
        NUK_ASSERT_RLS("parse error in table tag, '%s' expected at position %i\n", "WIDTH=", at);
        return -1;
    }
    const int bracket = ht::FindClosingBracket(units, length, at + 6);
    if (bracket < 0) {
        NUK_ASSERT_RLS("parse error in table tag, '%s' expected at position %i\n", ">", length);
        return -1;
    }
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
    while (true) {
        position = SkipSeparators(text, position);
        if (position + 1 < length && units[position] == '<' && units[position + 1] == '/') {
            const int bracket = ht::FindClosingBracket(units, length, position);
            return bracket < 0 ? length : bracket + 1;
        }
        if (!ht::MatchesAt(units, length, position, "<TR>")) {
            NUK_ASSERT_RLS("parse error in table, row tag '%s' expected at position %i\n", "<TR>", position);
            return -1;
        }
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
        if (i > 0) m_height += m_children[i - 1].elem->GetEnd().y;
        SetChildOffset(i, 0.f, static_cast<float>(m_height));
        CHTBaseElem* row = m_children[i].elem;
        if (!row->Layout(raw)) {
            NUK_ASSERT_RLS("can't wrap element\n");
            return false;
        }
        m_height += row->GetHeight();
    }
    // What follows a table starts on a new line below it.
    m_end = SHTPoint();
    return true;
}

bool CHTTable::WriteSource(nuk::CWStr& out) const {
    std::u16string tag(u"<TABLE");
    if (m_fixedWidth) {
        tag.append(u" WIDTH=");
        for (char c : std::to_string(m_width)) tag.push_back(static_cast<char16_t>(c));
    }
    tag.push_back(u'>');
    out.Append(tag.data(), static_cast<unsigned>(tag.size()));
    if (!WriteChildren(out)) return false;
    out.Append(u"</TABLE>");
    return true;
}
