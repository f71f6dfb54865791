#pragma once
// CGUITextOut: the one object through which the GUI draws and measures text. It owns the
// font manager and wraps each drawing with the GL state that text needs: texturing on and
// alpha testing off, the font's material, the colour, a translation to the text position and
// the font's vertex and texture-coordinate arrays; what it changes it gives back afterwards.
//
// The GUI's coordinates grow downwards: a text printed at (x, y) has the top of its line at
// y and its baseline at y + the font's ascender. Font ids are those of CFontManager; an id
// that names no font is reported there.

#include "NUK/Str.h"
#include "NUK/WStr.h"

class CFontManager;
class CMaterialManager;

class CGUITextOut {
public:
    static constexpr const char* kFontTableFile = "interface/fonts/configs/fonttable.txt";

    // Takes the main window's material manager and creates the font manager.
    CGUITextOut();
    // Deletes the font manager (and so every font).
    virtual ~CGUITextOut();
    CGUITextOut(const CGUITextOut&) = delete;
    CGUITextOut& operator=(const CGUITextOut&) = delete;

    // The font table this build reads.
    virtual const char* GetFontTableFile() const { return kFontTableFile; }
    // Initialises the font manager with the font table: the default font, the kerning pairs
    // and the table's fonts. False when the table could not be read (reported; the default
    // font serves).
    bool LoadFontTable();

    // Draws text with its line's top at (x, y) and depth z in the colour; ignored is not read.
    void Print(int font, int x, int y, int z, float r, float g, float b, float a, int ignored, const char* text);
    void PrintW(int font, int x, int y, int z, float r, float g, float b, float a, int ignored,
                const nuk::CWStr& text);
    // From unit first on, text cut at line feeds (a carriage return before one dropped), line
    // k at y + k x line height; stops before a line ended by a line feed whose offset exceeds
    // heightLimit. Nothing when first is at or past the end.
    void PrintLines(int font, int x, int y, int z, float r, float g, float b, float a, int ignored, int heightLimit,
                    const nuk::CWStr& text, int first);

    int GetFontHeight(int font) const;
    // Line height x the number of lines (a final line feed starts none); 0 for "".
    int GetTextHeight(int font, const char* text) const;
    int GetCharWidth(int font, nuk::WChar c) const;
    // Width of a narrow text, each byte widened to its unsigned value.
    int GetTextWidth(int font, const char* text) const;
    int GetTextWidthW(int font, const nuk::WChar* text) const;
    // Width of the units first..end-1 (end below first: to the end).
    int GetSubTextWidth(int font, const nuk::WChar* text, int first, int end) const;
    // The character boundary nearest to x (pixels from the text's start; the later one on a
    // tie); x becomes that boundary's offset. An empty text gives 0.
    int GetCharIndexAt(int font, const nuk::CWStr& text, int& x) const;
    // The id of the font called name exactly, 0 when none.
    int GetFontId(const nuk::CStr& name) const;
    const nuk::CStr& GetFontName(int font) const;
    // Appends the names of every font, in id order, separated by single blanks.
    void ListFontNames(nuk::CStr& out) const;

    CFontManager* GetFontManager() const { return m_fontManager; }

private:
    // GL state that BeginPrint changes, given back by EndPrint.
    struct SSavedTextState {
        bool texture2D;
        bool alphaTest;
        bool blend;
        bool vertexArray;
        int arrayBuffer;
    };
    void BeginPrint(int font, int x, int y, int z, float r, float g, float b, float a, SSavedTextState& saved);
    void EndPrint(const SSavedTextState& saved);

    CMaterialManager* m_materials;  // the main window's, not owned
    CFontManager* m_fontManager;    // owned
};
