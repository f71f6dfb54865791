// Table cells: the cell's content, its stacking and writing.

#include "libkestle/core/text/HTTableCell.h"

#include <memory>
#include <string>

#include "NUK/Assert.h"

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
        CHTBaseElem* child = m_children[i].elem;
        SetChildOffset(i, 0.f, static_cast<float>(m_height));
        if (!child->Layout(raw)) {
            NUK_ASSERT_RLS("can't wrap element\n");
            return false;
        }
        // The content's last line counts whether or not it was left open.
        m_height += child->GetEnd().y + child->GetHeight();
    }
    return true;
}

bool CHTTableCell::WriteSource(nuk::CWStr& out) const {
    std::u16string tag(u"<TD");
    if (m_cellFixed) {
        tag.append(u" WIDTH=");
        for (char c : std::to_string(m_width)) tag.push_back(static_cast<char16_t>(c));
    }
    tag.push_back(u'>');
    out.Append(tag.data(), static_cast<unsigned>(tag.size()));
    if (!WriteChildren(out)) return false;
    out.Append(u"</TD>");
    return true;
}
