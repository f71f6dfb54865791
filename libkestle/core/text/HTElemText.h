#pragma once
// CHTTextElem: a run of hypertext between tags, laid out into lines of the run's width
// (wrapped at spaces, broken at line feeds) and built into one mesh of glyph quads.
//
// The layout works in the frame of the element that holds the run: x from the left edge of
// the width, y from the top of the line the run begins on. The start position tells whether
// the content before the run left a line open (start y at least the line height): the run
// then continues that line at start x.

#include "libkestle/core/text/HTElem.h"

class CFontManager;
class CMesh;

// One laid-out line of a run.
struct SHTLine {
    float x = 0.f;               // left edge in the run's frame
    float y = 0.f;               // top of the line in the run's frame
    unsigned first = 0;          // index of the line's first unit in the run
    unsigned count = 0;          // units in the line
    int gaps = -1;               // word gaps for justification
    unsigned budget = 0;         // width available; the used width for the last line and
                                 // lines ended by a line feed
    unsigned glyphWidth = 0;     // advances of the line's units that are not spaces
    bool afterLineFeed = false;  // the line begins after a line feed
};

class CHTTextElem : public CHTBaseElem {
public:
    CHTTextElem() = default;
    ~CHTTextElem() override = default;
    CHTTextElem(const CHTTextElem&) = delete;
    CHTTextElem& operator=(const CHTTextElem&) = delete;

    // The run; the text length follows it.
    void SetText(const nuk::CWStr& text) override;
    void SetWidth(int width) override { m_width = width; }
    const nuk::CWStr& GetText() const override { return m_text; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    void SetPosition(int x, int y) override;
    void SetLineFlag(bool on) override { m_lineFlag = on; }
    bool GetLineFlag() const override { return m_lineFlag; }
    void SetTextOut(CGUITextOut* textOut) override { m_textOut = textOut; }
    SHTPoint GetPosition() const override { return m_start; }
    SHTPoint GetEnd() const override { return m_end; }
    void SetFontState(const SHTFontState& state) override { m_fontState = state; }
    void SetParent(CHTBaseElem* parent) override { m_parent = parent; }
    // One mesh of the run's glyph quads in the font's material for the run's colour; nothing
    // when no line holds a unit.
    bool BuildModel(CBasicModelBase* model, float x, float y) override;
    SHTPoint GetPrevious(int) const override { return SHTPoint(); }
    void SetAlignment(int alignment) override { m_fontState.alignment = alignment; }
    // Wraps the run into lines (raw: one line of the whole run). Always true.
    bool Layout(bool raw) override;
    int GetType() const override { return ht_text; }
    // Never beyond the run's text.
    void SetLength(int length) override;
    void SetFixedWidth(bool on) override { m_fixedWidth = on; }
    void FinishParse() override {}
    CHTBaseElem* FindByProperties(const nuk::CWStr&) override { return nullptr; }
    // The run escaped so that it parses back to the same run.
    bool AppendSource(std::u16string& out) const override;
    void SetJustifyFlag(bool on) override { m_justify = on; }
    void SetStyle(int) override {}
    const SHTFontState& GetFontState() const override { return m_fontState; }

    bool GetJustifyFlag() const { return m_justify; }
    int GetLength() const { return m_length; }
    unsigned GetLineCount() const { return m_lines.Size(); }
    const SHTLine& GetLine(unsigned index) const { return m_lines[index]; }

    // The run's text written as hypertext: '<' and '\' escaped, line feeds as <BR>, white
    // space that a parse would collapse or drop escaped.
    static void AppendEscaped(const nuk::WChar* text, unsigned length, std::u16string& out);

private:
    // The wrapping state of one Layout.
    struct SWrap;

    CFontManager* GetFontManager() const;
    // The width lines wrap at: the element's, or unbounded for a negative width.
    unsigned LayoutWidth() const;
    void WrapRun(SWrap& wrap);
    void CloseWord(SWrap& wrap, unsigned end, bool runEnd);
    void NewLine(SWrap& wrap);
    void AppendLine(float x, float y, unsigned first, unsigned budget, bool afterLineFeed);
    void FinishLayout(SWrap& wrap);
    // The horizontal offset of line (centring).
    int LineOffset(const SHTLine& line) const;
    // The units of line that lie within the run.
    unsigned VisibleCount(const SHTLine& line) const;
    // The vertices and indices of the quads of every line, offset by (x, y).
    void AddQuads(CFontManager* fonts, float x, float y, CMesh* mesh, void* indices, bool wideIndices) const;

    nuk::CWStr m_text;
    int m_width = 0;
    int m_height = 0;
    SHTPoint m_start;
    SHTPoint m_end;
    bool m_lineFlag = false;
    bool m_fixedWidth = false;
    bool m_justify = false;
    int m_length = 0;      // units of the run laid out and written
    int m_textLength = 0;  // units of m_text
    CGUITextOut* m_textOut = nullptr;
    SHTFontState m_fontState;
    CHTBaseElem* m_parent = nullptr;
    int m_lastSpace = -1;
    nuk::CVector<SHTLine> m_lines;
};
