#pragma once
// CHTTable: a hypertext table, <TABLE> or <TABLE WIDTH=n> ... </TABLE>, whose children are
// rows (CHTTableRow). A WIDTH fixes the table's width; otherwise it takes its parent's. Rows
// are stacked; what follows a table starts on a new line below it.

#include "libkestle/core/text/HTElem.h"

class CHTTable : public CHTElem {
public:
    CHTTable();

    // Reads the TABLE tag at position ('<'): the position after its closing bracket, or -1
    // after a report. Anything after TABLE but WIDTH=n or the bracket is an error.
    int ReadTableTag(const nuk::CWStr& text, int position);
    // Parses the rows up to the table's closing tag: the position after it, or -1.
    int Parse(const nuk::CWStr& text, int position) override;
    // Skips white space.
    int SkipSeparators(const nuk::CWStr& text, int position) const override;
    // Stacks the rows; the end position is (0, 0).
    bool Layout(bool raw) override;
    bool AppendSource(std::u16string& out) const override;
};
