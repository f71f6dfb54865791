#pragma once
// CHTTableRow: one <TR> ... </TR> of a hypertext table; its children are cells. Each cell
// has a requested width (<TD WIDTH=n>, 0 when not given); the cells without one share what
// the requested widths leave of the row's width.

#include "libkestle/core/text/HTElem.h"

class CHTTableRow : public CHTElem {
public:
    CHTTableRow();

    // Stores width and gives the cells their widths again.
    void SetWidth(int width) override;
    // Gives the cells their widths.
    void FinishParse() override;
    // Parses the cells after <TR> up to the row's closing tag: the position after it, or -1.
    int Parse(const nuk::CWStr& text, int position) override;
    int SkipSeparators(const nuk::CWStr& text, int position) const override;
    // Lays out every cell; the row is as high as its highest cell.
    bool Layout(bool raw) override;
    bool AppendSource(std::u16string& out) const override;

    const nuk::CVector<int>& GetRequestedWidths() const { return m_requestedWidths; }

private:
    // Reads one cell tag at position and records its width: the position after it, or -1.
    int ReadCellTag(const nuk::CWStr& text, int position);
    // Each cell's width and x offset from the requested widths.
    void DistributeWidths();

    nuk::CVector<int> m_requestedWidths;  // one per cell; 0 = shares the rest
};
