#pragma once
// CFontManager: every font of the GUI, addressed by small integer font ids. Id 0 is the
// built-in default font ("interface/fonts/default.ttf"); fonts of the font table get 1, 2,
// ... in file order, and every lookup that cannot find a font falls back to font 0.
//
// Init reads, after the default font, the kerning pairs file "interface/fonts/kpairs.txt"
// and the font table it is given. Both are keyword token streams in either form:
//
//   KERNING_PAIRS <int, ignored>  KPAIR <first> <second> ...  END_OF_KERNING_PAIRS
//
//   FONT_TABLE
//     FONT "<name>"  FILE "<path>"  CHAR_HEIGHT <px>  CHAR_WIDTH <px>  CHAR_RANGE <a> <b> ...
//                    KERNING  ANTIALIASING  NO_AUTOHINT  VARIANT_BOLD "<name>"
//                    VARIANT_ITALIC "<name>"  END_OF_FONT
//   END_OF_FONT_TABLE
//
// After Init no font keeps its FreeType face: glyph sets, atlases and materials are fixed.
// An id that names no font is reported ("%i: invalid font id\n") and answered neutrally.
// Main (GUI and GL) thread only.

#include <cstdint>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/WStr.h"

struct FT_LibraryRec_;
class CFont;
class LoadStream;

struct SFontEntry {
    SFontEntry() = default;
    ~SFontEntry();
    SFontEntry(const SFontEntry&) = delete;
    SFontEntry& operator=(const SFontEntry&) = delete;

    int id = 0;
    nuk::CStr name;
    nuk::CStr fileName;
    CFont* font = nullptr;  // owned
};

class CFontManager {
public:
    static constexpr const char* kDefaultFontFile = "interface/fonts/default.ttf";
    static constexpr const char* kKerningPairsFile = "interface/fonts/kpairs.txt";

    CFontManager();
    // Unregisters every font, font 0 included, and releases FreeType.
    ~CFontManager();
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // FreeType, the default font (fatal reports when either cannot be had), the kerning
    // pairs and the font table at fontTable. Answers the font table's result; a second call
    // warns and answers false.
    bool Init(const nuk::CStr& fontTable);
    // Registers font 0 and builds it at 11 x 11 pixels with characters 0x20..0x578.
    bool InitDefaultFont();

    // A new font from file: its id, or -1 (strict) / 0 (otherwise) when it cannot be opened
    // or its name is taken already (names are unique, so that every font can be found).
    int RegisterFont(const nuk::CStr& name, const nuk::CStr& file, bool strict);
    // Font 0 stays until the manager is destroyed (a warning otherwise).
    void UnregisterFont(int id);
    // The font named exactly name, or font 0 when there is none.
    int FindFont(const nuk::CStr& name) const;
    // The font named exactly name, or -1 when there is none.
    int CheckFont(const nuk::CStr& name) const;
    // The font's name ("" for an invalid id, after the report).
    const nuk::CStr& GetFontName(int id) const;
    bool IsFont(int id) const;
    int GetFontCount() const { return m_fontCount; }
    // The highest id plus one (ids below it may be unregistered).
    int GetFontSlotCount() const { return static_cast<int>(m_fonts.Size()); }
    bool HasVariant(int id, int variant) const;
    int GetVariantFont(int id, int variant) const;

    // Changes of a font; font 0 only while the default font is built (a warning otherwise).
    void AddChars(int id, int first, int last);
    void SetFontSize(int id, int height, int width);
    void CreateMaterial(int id);
    // Kerning switched on adds every pair of the kerning pairs file, in file order.
    void SetKerning(int id, bool on);
    void SetAutohint(int id, bool on, bool reload);
    void SetAntialiasing(int id, bool on, bool reload);
    // The font's own material for white (1, 1, 1, 1), else a copy in colour: the material
    // manager reuses an equal material, and the font keeps the copy for the next asker.
    // -1 for an invalid id.
    int GetFontMaterial(int id, const float color[4]);

    // Forwarded to the font; 0 (or nothing) for an invalid id.
    int GetLineHeight(int id) const;
    int GetAscender(int id) const;
    int GetCharSize(int id) const;
    int GetVertexArray(int id) const;
    int GetTexCoordArray(int id) const;
    const float* GetVertexData(int id) const;
    const float* GetTexCoordData(int id) const;
    int GetCharAdvance(int id, int c) const;
    int GetCharWidth(int id, int c) const;
    int GetCharHeight(int id, int c) const;
    int GetCharLeft(int id, int c) const;
    int GetCharTop(int id, int c) const;
    int GetGlyphSlot(int id, int c) const;
    bool GetCharTexCoords(int id, int c, float out[8]) const;
    int DrawText(int id, const nuk::CWStr& text) const;
    int DrawText(int id, const nuk::CStr& text) const;
    int MeasureText(int id, const nuk::CWStr& text, int from, int to) const;
    int GetKerning(int id, int first, int second, bool fromFace) const;
    int RenderTextToImage(int id, const nuk::CWStr& text, int textureId, int alignment, int x, int width) const;

    // The font of a valid id without a report, or null.
    CFont* FindFontObject(int id) const;
    // The kerning pairs file's characters: first, second, first, second, ...
    const nuk::CVector<uint16_t>& GetKerningChars() const { return m_kerningChars; }
    bool IsInitialised() const { return m_initialised; }

    // The readers of Init, also usable alone. LoadFontTable answers false after a report
    // when the table cannot be opened or read (fonts read before the fault stay).
    void LoadKerningPairs();
    bool LoadFontTable(const nuk::CStr& path);

private:
    // The font of id, or null after the report for an invalid id.
    CFont* FontOf(int id) const;
    // Whether font id may be changed; warns with message for font 0 outside its building.
    bool MayChange(int id, const char* message) const;
    // One FONT block after its name; false after a report.
    bool ReadFont(LoadStream* ls, const nuk::CStr& name);

    FT_LibraryRec_* m_library = nullptr;
    bool m_initialised = false;
    nuk::CVector<SFontEntry*> m_fonts;        // index = id; null = unregistered
    nuk::CVector<uint16_t> m_kerningChars;    // pairs, flattened
    int m_fontCount = 0;
    bool m_shuttingDown = false;
    bool m_initialisingDefault = false;
    int m_materialNumber = 0;
};
