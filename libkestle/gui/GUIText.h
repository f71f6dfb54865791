#pragma once
// CGUIText: the text part of a GUI component. It holds one localized string with its font,
// position and alignment inside the owner, twelve per-state colours and an optional drop
// shadow. In plain mode the text is drawn line by line through the desktop's GUI text output;
// a scrollable text (edit boxes) shows a window of characters that follows its cursor. In
// hypertext mode the display text is parsed as hypertext, laid out to the text's maximum
// width and built into a model, which is drawn instead.
//
// A window description stores the text as a TEXT block (LoadFromSream / SaveToStream). The
// owner is the component that holds the text; every owner-dependent answer (widths, fonts,
// localization) is neutral when the owner, its desktop or the desktop's text output is
// missing. GUI thread only.

#include "libkestle/core/text/MLString.h"

class CDesktopWnd;
class CFontManager;
class CGUIDrawable;
class CGUITextOut;
class CBasicModelBase;
class CMemUsageList;
class CModelManager;
class LoadStream;
class SaveStream;

class CGUIText {
public:
    static constexpr int kStateCount = 12;
    // Alignment of the text in its owner, from the alignment base.
    enum { ta_left = 0, ta_centered = 1, ta_right = 2 };
    // Where a state colour (or the font) came from.
    enum { cs_unset = 0, cs_own = 1, cs_parent = 2, cs_derived = 3 };
    // Drawing limits handed to the text output's multi-line printing.
    static constexpr int kPrintWidthLimit = 1024;
    static constexpr int kPrintHeightLimit = 768;
    // Iterations after which the loops of the visible substring give up (with a report).
    static constexpr int kLoopGuard = 20000;

    struct SStateColor {
        int r = 0, g = 0, b = 0;  // 0..255
        int source = cs_unset;
    };

    // owner: the component holding the text (required; may be null only in tools and tests,
    // where nothing is measured or drawn).
    explicit CGUIText(CGUIDrawable* owner);
    // Copies every setting and the text of source for owner; the copy builds its own
    // hypertext model and visible text when first used. A null owner is reported ("neni _wnd")
    // and nothing is copied.
    CGUIText(const CGUIText& source, CGUIDrawable* owner);
    // Releases the hypertext model.
    ~CGUIText();
    CGUIText(const CGUIText&) = delete;
    CGUIText& operator=(const CGUIText&) = delete;

    // ---- Text and localization ---------------------------------------------------------------
    void SetText(const CMLString& text);
    const CMLString& GetText() const { return m_text; }
    // With a key: translated under section through the desktop's localization pack.
    void Localize(const nuk::CStr& section);
    // With a key: the display text becomes the key.
    void ShowKey();
    // The text itself, or in scrollable mode the part that fits (recomputed when stale).
    const CMLString& GetVisibleText();
    // count units from pos into out (negative count: to the end). Out of range: reported and
    // clamped; pos at or past the end gives "".
    void GetSubstring(nuk::CWStr& out, int pos, int count) const;

    // ---- Font, size, alignment, colours ------------------------------------------------------
    void SetFont(int font);
    // Through the font manager: names it does not know give font 0.
    void SetFontByName(const char* name);
    int GetFont() const { return m_font; }
    int GetFontSource() const { return m_fontSource; }
    // Explicit (1) or taken over from the parent text (2).
    void SetFontSource(int source) { m_fontSource = source; }
    // Each takes effect only while unset (-1) and for a value other than -1.
    void SetMaxWidth(int width);
    void SetMaxHeight(int height);
    int GetMaxWidth() const { return m_maxWidth; }
    int GetMaxHeight() const { return m_maxHeight; }
    // Stored as given (the editor's "Text Width" / "Text Height").
    void StoreMaxWidth(int width) { m_maxWidth = width, m_dirty = true; }
    void StoreMaxHeight(int height) { m_maxHeight = height; }
    void SetCentered() { m_alignment = ta_centered, m_dirty = true; }
    void SetAlignment(int alignment) { m_alignment = alignment, m_dirty = true; }
    int GetAlignment() const { return m_alignment; }
    int GetAlignmentBase() const { return m_alignmentBase; }
    // own: the colour of state becomes the text's own. Otherwise the state takes its colour
    // from the parent text again: the owner refreshes its text colours.
    void SetColor(int state, int r, int g, int b, bool own);
    // The colour derivation from parent (null: none) and the window colours.
    void InitColorsFromWindow(const CGUIText* parent);
    const SStateColor& GetStateColor(int state) const;
    bool IsShaded(int state) const;
    void SetShaded(int state, bool shaded);
    const int* GetShadowColor() const { return m_shadowColor; }
    bool AreColorsGiven() const { return m_colorsGiven; }
    bool GetColorsFromWindow() const { return m_colorsFromWindow; }
    void SetColorsFromWindow(bool flag) { m_colorsFromWindow = flag; }
    float GetAlpha() const { return m_alpha; }
    void SetAlpha(float alpha) { m_alpha = alpha; }

    // ---- Position and mode -------------------------------------------------------------------
    // The drawing position; x follows the alignment once the position is brought up to date.
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    // x becomes the alignment base too, so that an aligned text keeps its offset.
    void SetPos(int x, int y);
    bool IsHypertext() const { return m_hypertext; }
    void SetHypertext(bool flag);
    bool IsScrollable() const { return m_scrollable; }
    void SetScrollable(bool flag) { m_scrollable = flag, m_visibleDirty = true, m_dirty = true; }
    // The position (and in hypertext mode the model) must be rebuilt before drawing.
    bool IsDirty() const { return m_dirty; }
    void SetDirty() { m_dirty = true; }
    // Brings x (and in hypertext mode the model) up to date when dirty; what the drawing and
    // the graphics compilation do before they read the position or the model.
    void PrepareForDrawing();
    // x from the alignment base, the alignment and the owner's width (the text's layout
    // stays).
    void UpdatePosition();
    // Null in plain mode, without a display text or after a failed build.
    CBasicModelBase* GetHypertextModel() const { return m_model; }

    // ---- Measuring ---------------------------------------------------------------------------
    // Of the display text from the first visible character; in hypertext mode with a model,
    // the model's bounding box (truncated).
    int GetTextWidth() const;
    int GetTextHeight() const;
    int GetCursorX() const;
    // From the first visible character to pos, never more than a set max width.
    int GetWidthTo(int pos) const;

    // ---- Cursor and editing (absolute positions) ---------------------------------------------
    int GetCursorPos() const { return m_firstVisible + m_cursor; }
    int GetFirstVisible() const { return m_firstVisible; }
    void SetCursorPos(int pos);
    // False when a non-scrollable text would reach its max width.
    bool InsertChar(nuk::WChar c);
    // The number of characters inserted, up to the first refused one.
    int InsertText(const nuk::CWStr& text);
    void Backspace();
    void DeleteChar();
    // [min(a, b), max(a, b)), or from a to the end for a negative b; the cursor goes to the
    // start of the erased range.
    void EraseRange(int a, int b);
    void CursorToEnd();
    void CursorToHome();
    void CursorRight();
    void CursorLeft();

    // ---- Drawing, files, memory --------------------------------------------------------------
    // Draws the text at the current GL matrix in the colours of state, at depth z.
    void Render(int state, float z);
    // Reads a TEXT block after its keyword: 0, or -1 after the console message.
    int LoadFromSream(LoadStream* stream);
    // Writes the TEXT block's body (the key and the keywords around it are the window's).
    int SaveToStream(SaveStream* stream);
    CMemUsageList& GetMemUsage(CMemUsageList& list) const;

    CGUIDrawable* GetOwner() const { return m_owner; }
    bool GetParseFlag() const { return m_parseFlag; }
    bool GetLayoutFlag() const { return m_layoutFlag; }

private:
    CDesktopWnd* Desktop() const;
    CGUITextOut* TextOut() const;
    CFontManager* Fonts() const;
    // Width of units from..to-1 of the display text in the text's font (to < from: the end).
    int Measure(int from, int to) const;
    int OwnerWidth() const;
    // Tells the owner that the laid-out text changed.
    void InvalidateOwnerText();
    void GetVisibleSubstring();
    void UpdateVisibleRange();
    bool BuildHypertextModel();
    void ReleaseModel();
    int Length() const { return static_cast<int>(m_text.GetWText().Length()); }
    // A cursor position outside 0..length is reported and clamped.
    int CheckedCursor(int pos) const;
    void RenderPlain(int state, float z);
    void RenderHypertext(float z);
    // The TEXT block's parts.
    int ReadBlock(LoadStream* stream, nuk::CStr& key);
    void WritePosition(SaveStream* stream) const;
    void WriteShadowBlock(SaveStream* stream) const;
    void WriteColorBlock(SaveStream* stream) const;

    int m_x = 0, m_y = 0;
    CMLString m_text;
    CMLString m_visibleText;       // scrollable mode: the part that fits
    int m_firstVisible = 0;
    bool m_visibleDirty = true;
    int m_lastLength = 0;          // display-text length at the last visible-range update
    int m_maxWidth = -1;           // -1: not set
    int m_maxHeight = -1;          // -1: not set
    bool m_hypertext = false;
    bool m_dirty = true;
    bool m_parseFlag = false;
    bool m_layoutFlag = false;
    float m_alpha = 1.0f;
    bool m_scrollable = false;
    CBasicModelBase* m_model = nullptr;  // through the main window's model manager
    CModelManager* m_modelManager = nullptr;  // the manager m_model came from
    int m_font = 0;
    int m_fontSource = cs_unset;
    nuk::CStr m_fontName;          // as last named (FONT or SetFontByName)
    int m_alignmentBase = 0;
    CGUIDrawable* m_owner;
    int m_cursor = 0;              // relative to m_firstVisible
    int m_alignment = ta_left;
    bool m_colorsFromWindow = false;
    SStateColor m_colors[kStateCount];
    bool m_colorsGiven = false;
    bool m_shaded[kStateCount] = {};
    int m_shadowColor[3] = {255, 255, 255};
    bool m_shadowGiven = false;    // own shadow flags or shadow colour: kept from the parent's
};
