// Table cells: the cell's content, its stacking and writing.

#include "libkestle/core/text/HTTableCell.h"

#include <memory>

CHTTableCell::CHTTableCell() { SetType(ht_cell); }

int CHTTableCell::Parse(const nuk::CWStr& text, int position) {
    ClearChildren();
    auto content = std::make_unique<CHTElem>();
    content->InheritFrom(*this);
    content->SetPosition(0, 0);
    content->SetJustifyFlag(true);
    content->SetParent(this);
    const int next = content->ParseChildren(text, position, false, false);
    if (next < 0) return -1;
    AppendChild(content.release());
    return next;
}

bool CHTTableCell::Layout(bool raw) {
    m_height = 0;
    for (unsigned i = 0; i < m_children.Size(); ++i) {
        if (!LayoutChildAt(i, raw)) return false;
        // The content's last line counts whether or not it was left open.
        m_height += m_children[i].elem->GetEnd().y + m_children[i].elem->GetHeight();
    }
    return true;
}

bool CHTTableCell::AppendSource(std::u16string& out) const {
    const size_t tagAt = out.size();
    if (!WriteWidthTagged(out, "TD", m_cellFixed)) return false;
    // The row skips white space after a cell tag: content that begins with a space keeps
    // it behind a backslash. (Every other white space is written escaped already.)
    const size_t contentAt = out.find(u'>', tagAt) + 1;
    if (out[contentAt] == u' ') out.insert(contentAt, 1, u'\\');
    return true;
}
