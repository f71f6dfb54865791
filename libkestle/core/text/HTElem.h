#pragma once
// Hypertext: the small tagged text that GUI texts in hypertext mode hold, as a tree of
// elements. A CHTRootElem parses the text (16-bit units) into the tree, lays it out to a
// width (words wrapped into lines, blocks stacked, tables), builds it into meshes of glyph
// quads added to a model, and writes it back as tagged text.
//
//   <FONT name> <COLOR #rrggbb> <B> <I> <U> <CENTRE> <LEFT> <RIGHT> <PROPERTIES text>
//   <LOC ...>   each closed by </word>;   <BR> a line break;   <TABLE [WIDTH=n]> with
//   <TR> rows and <TD [WIDTH=n]> cells;   \c takes c literally;   white space collapses.
//
// Tag words match without regard to case (by the low byte of each unit). Format errors raise
// a release assertion naming the position and make Parse answer a negative number.
//
// Use: construct a root, SetWidth, SetTextOut, SetText, SetFontState, Parse, Layout,
// BuildModel(model, 0, 0); WriteSource gives the tagged text back.
//
// Main (GUI and GL) thread only.

#include <string>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/WStr.h"

class CBasicModelBase;
class CFontManager;
class CGUITextOut;

// Element types (the code of the tag that made the element).
enum EHTElemType {
    ht_none = 0,        // not a tag (an unknown word)
    ht_break = 1,       // <BR>: text, never an element
    ht_plain = 2,       // an element without a tag of its own
    ht_text = 3,        // a run of text
    ht_font = 4,
    ht_color = 5,
    ht_style = 6,       // B, I or U, told apart by the element's tag style bit
    ht_table = 7,
    ht_row = 8,
    ht_cell = 9,
    ht_centre = 10,
    ht_left = 11,
    ht_right = 12,
    ht_properties = 13,
    ht_loc = 14,
};

// Style bits of the font state; 1 is the plain style every text starts with.
enum { hts_plain = 1, hts_bold = 2, hts_italic = 4, hts_underline = 8 };

// Alignments of the font state. Right alignment is kept but laid out as left.
enum { hta_left = 0, hta_centre = 1, hta_right = 2, hta_justify = 3 };

// The font state an element hands on to its children.
struct SHTFontState {
    int font = 0;                         // font id of the font manager
    float red = 0.f, green = 0.f, blue = 0.f;  // 0..1
    int alignment = hta_left;
    nuk::CWStr properties;                // text of the nearest PROPERTIES tag
    int style = hts_plain;                // hts_* bits
};

// A point of the layout: x from the left edge of the element's width, y from its top.
struct SHTPoint {
    int x = 0;
    int y = 0;
};

class CHTBaseElem {
public:
    virtual ~CHTBaseElem() = default;

    virtual void SetText(const nuk::CWStr& text) = 0;
    virtual void SetWidth(int width) = 0;
    virtual const nuk::CWStr& GetText() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SetPosition(int x, int y) = 0;
    virtual void SetLineFlag(bool on) = 0;
    virtual bool GetLineFlag() const = 0;
    virtual void SetTextOut(CGUITextOut* textOut) = 0;
    virtual SHTPoint GetPosition() const = 0;
    // Where the content stopped: x on the last line, y = the line height while that line is
    // still open (what follows continues it), 0 when what follows starts a new line.
    virtual SHTPoint GetEnd() const = 0;
    virtual void SetFontState(const SHTFontState& state) = 0;
    virtual void SetParent(CHTBaseElem* parent) = 0;
    // Adds the element's glyph quads, offset by (x, y), to model (a CDummyModel or CModel).
    // False after a report when a mesh could not be made.
    virtual bool BuildModel(CBasicModelBase* model, float x, float y) = 0;
    // The position child index starts from (the previous sibling's end; the element's own
    // start for the first child). (0, 0) for elements without children.
    virtual SHTPoint GetPrevious(int index) const = 0;
    virtual void SetAlignment(int alignment) = 0;
    // Lays the element out at its width and start position; raw: runs are not wrapped.
    // False after "can't wrap element\n".
    virtual bool Layout(bool raw) = 0;
    virtual int GetType() const = 0;
    virtual void SetLength(int length) = 0;
    virtual void SetFixedWidth(bool on) = 0;
    // Runs once over the parsed tree (tables distribute their cell widths).
    virtual void FinishParse() = 0;
    // The PROPERTIES element whose text equals properties, depth first; null when none.
    virtual CHTBaseElem* FindByProperties(const nuk::CWStr& properties) = 0;
    // Appends the element as tagged text that parses back to the same tree. False when a
    // child could not be written.
    virtual bool WriteSource(nuk::CWStr& out) const;
    virtual void SetJustifyFlag(bool on) = 0;
    virtual void SetStyle(int style) = 0;

    // The font state the element lays out and draws with.
    virtual const SHTFontState& GetFontState() const = 0;
    // What WriteSource appends, appended to a buffer that grows without copying the text
    // written so far.
    virtual bool AppendSource(std::u16string& out) const = 0;
};

// One child of an element, placed at an offset in the element's frame.
struct SHTChild {
    float x = 0.f;
    float y = 0.f;
    CHTBaseElem* elem = nullptr;  // owned by the element holding the record
};

class CHTElem : public CHTBaseElem {
public:
    CHTElem();
    ~CHTElem() override;  // deletes the children
    CHTElem(const CHTElem&) = delete;
    CHTElem& operator=(const CHTElem&) = delete;

    void SetText(const nuk::CWStr& text) override { m_text = text; }
    // Keeps width unless the width is fixed, then hands the element's width to every child.
    void SetWidth(int width) override;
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
    bool BuildModel(CBasicModelBase* model, float x, float y) override;
    SHTPoint GetPrevious(int index) const override;
    void SetAlignment(int alignment) override { m_fontState.alignment = alignment; }
    bool Layout(bool raw) override;
    int GetType() const override { return m_type; }
    void SetLength(int length) override { m_length = length; }
    void SetFixedWidth(bool on) override { m_fixedWidth = on; }
    void FinishParse() override;
    CHTBaseElem* FindByProperties(const nuk::CWStr& properties) override;
    bool AppendSource(std::u16string& out) const override;
    void SetJustifyFlag(bool on) override;
    // Stores the bits; bold and italic switch the font to its variant when it has one,
    // underline makes the colour red.
    void SetStyle(int style) override;
    const SHTFontState& GetFontState() const override { return m_fontState; }

    // Parses children from position up to the text length: the position after what was
    // taken (after the element's closing tag), or -1 after a report. raw: one text element
    // of every unit but line feeds and carriage returns; strip: tags dropped, the runs
    // joined into one text element.
    virtual int ParseChildren(const nuk::CWStr& text, int position, bool raw, bool strip);
    // The position after the separators at position (line feeds and carriage returns here).
    virtual int SkipSeparators(const nuk::CWStr& text, int position) const;
    // The parse of an element whose tag was read by its parent (table, row, cell): the
    // position after its end, or -1 after a report. A plain element parses its children.
    virtual int Parse(const nuk::CWStr& text, int position);

    void SetType(int type) { m_type = type; }
    void SetTagStyle(int bit) { m_tagStyle = bit; }
    int GetTagStyle() const { return m_tagStyle; }
    bool IsFixedWidth() const { return m_fixedWidth; }
    bool GetJustifyFlag() const { return m_justify; }
    int GetLength() const { return m_length; }
    CGUITextOut* GetTextOut() const { return m_textOut; }
    CHTBaseElem* GetParent() const { return m_parent; }
    unsigned GetChildCount() const { return m_children.Size(); }
    const SHTChild& GetChild(unsigned index) const { return m_children[index]; }

    // The font manager of the text output, or null.
    CFontManager* GetFontManager() const;
    // Takes text output, font state, width, text length and justify flag of parent, and is
    // one level deeper than it.
    void InheritFrom(const CHTElem& parent);

    // Elements nest at most this deep: deeper tags are a format error, so that parsing,
    // layout and writing never recurse without bound.
    static constexpr int kMaxDepth = 256;
    // Appends child (owned from now on) at offset (0, 0).
    void AppendChild(CHTBaseElem* child);
    void ClearChildren();

protected:
    // Writes the opening tag of the element's type (nothing for plain elements).
    void WriteOpeningTag(std::u16string& out) const;
    void WriteClosingTag(std::u16string& out) const;
    bool WriteChildren(std::u16string& out) const;
    // Makes the child of a tag of type with tag style bit at position ('<'), reads its tag
    // and parses its children: the position after it, or -1 after a report.
    int ParseSubElement(const nuk::CWStr& text, int position, int type, int tagStyle);
    // Reads the tag of this freshly made element at position: the position after its
    // closing bracket, or -1 after a report.
    int ReadTag(const nuk::CWStr& text, int position);
    void SetChildOffset(unsigned index, float x, float y);
    // Lays out child index at the element's height so far (its y offset); false after
    // "can't wrap element\n".
    bool LayoutChildAt(unsigned index, bool raw);
    // The position after the tag word of the tag at position, or -1 after "can't find tag
    // start bracket" when no tag starts there.
    int AfterTagWord(const nuk::CWStr& text, int position) const;
    // <word> or <word WIDTH=n> (withWidth: n the element's width), the children, </word>.
    bool WriteWidthTagged(std::u16string& out, const char* word, bool withWidth) const;
    void SetHeight(int height) { m_height = height; }
    void SetEnd(SHTPoint end) { m_end = end; }

    nuk::CWStr m_text;
    int m_width = 0;
    int m_height = 0;
    SHTPoint m_start;
    SHTPoint m_end;
    bool m_lineFlag = false;
    bool m_fixedWidth = false;
    bool m_justify = false;
    int m_length = 0;
    CGUITextOut* m_textOut = nullptr;
    int m_type = ht_plain;
    SHTFontState m_fontState;
    CHTBaseElem* m_parent = nullptr;
    int m_tagStyle = hts_plain;  // the B, I or U bit of its own tag
    int m_depth = 0;             // levels of elements above it
    nuk::CVector<SHTChild> m_children;
};

class CHTRootElem : public CHTElem {
public:
    CHTRootElem() = default;

    // The text to parse; the text length follows it.
    void SetText(const nuk::CWStr& text) override;
    // Parses the text into one plain element, the root's only child: the number of units
    // taken, or a negative number after a report (-1 also when there is no text).
    int Parse(bool raw, bool strip);
    using CHTElem::Parse;
    // Stacks the children by height; false after "can't wrap element\n".
    bool Layout(bool raw) override;
    // Empties out and writes every child.
    bool WriteSource(nuk::CWStr& out) const override;
    bool AppendSource(std::u16string& out) const override;
};
