#pragma once
// CHTTableCell: one <TD> ... </TD> of a table row. Its one child is a plain element holding
// the cell's hypertext (laid out with the justify flag on). Its fixed-width flag only tells
// whether its width was requested; the row sets its width either way.

#include "libkestle/core/text/HTElem.h"

class CHTTableCell : public CHTElem {
public:
    CHTTableCell();

    void SetFixedWidth(bool on) override { m_cellFixed = on; }
    bool IsCellFixed() const { return m_cellFixed; }
    // Parses the cell's content up to its closing tag: the position after it, or -1.
    int Parse(const nuk::CWStr& text, int position) override;
    // Stacks the content: each child adds its height and its open last line.
    bool Layout(bool raw) override;
    bool AppendSource(std::u16string& out) const override;

private:
    bool m_cellFixed = false;
};
