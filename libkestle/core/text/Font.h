#pragma once
// CFont: one typeface at one pixel size. It opens a font file of the engine's file system
// with FreeType (through a stream of its own over the file system), rasterises the glyphs of
// the characters it is asked for, packs them into one power-of-two alpha texture registered
// as a material of the main window, and keeps one quad per glyph in vertex-array memory.
// Text is drawn glyph by glyph with glDrawElements while the modelview matrix carries the pen.
//
// Character codes are 0..0xFFFF; each maps through the character index to a glyph of the
// glyph table, index 0 being the missing-glyph box that every character not loaded shows.
// The font manager creates, configures and owns every font; once configured a font normally
// gives its face back and keeps its glyphs, atlas, arrays and kerning pairs.
//
// Failures are release assertions (or console warnings) followed by a false or 0 answer.
// Main (GL) thread only; drawing needs the main window's context current.

#include <cstdint>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/WStr.h"
#include "libkestle/core/math/Vector.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_StreamRec_;
struct FT_GlyphRec_;
struct SMaterialDesc;

// One glyph of the table.
struct SGlyph {
    int slot = 0;                    // its index in the glyph table
    unsigned glyphIndex = 0;         // FreeType's glyph index
    int boxWidth = 0, boxHeight = 0; // control box in whole pixels
    long advanceX = 0, advanceY = 0; // 26.6 fixed point
    FT_GlyphRec_* bitmap = nullptr;  // an FT_BitmapGlyph, owned
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // rectangle in the atlas
    CVec2 st0{0.f, 0.f}, st1{0.f, 0.f};  // texture coordinates of (x0, y0) and (x1, y1)
};

struct SKerningPair {
    uint16_t first;
    uint16_t second;
    int8_t kerning;  // pixels
};

// The smallest power of two at least n, and at least 2; without up, half of it.
int NextPowerOfTwo(int n, bool up);
// The atlas texture for an estimated pixel area: the width is the power of two at or above
// the area's square root s (at least 2), the height the power of two at or below s, doubled
// when the two would hold less than the area.
void AtlasSizeForArea(unsigned area, unsigned* width, unsigned* height);

class CFont {
public:
    static constexpr int kCharCount = 0x10000;
    static constexpr int kMissingGlyph = -1;  // the character code of the missing-glyph box

    // Empty: no face, sizes 10 x 10, kerning off, antialiasing and autohinting on, no material.
    CFont();
    // Releases the material, the face, both vertex arrays and every glyph.
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Keeps library, makes the character index (all 0) and opens file (OpenFace, sized 10).
    bool Init(FT_LibraryRec_* library, const nuk::CStr& file);
    // Opens file of the global file system as the face (face 0, Unicode map). keepSize: only
    // the face is sized to the current size; otherwise SetCharSize(10, 0) with every glyph
    // reloaded. False after a report when the file, the face or the map cannot be had.
    bool OpenFace(const nuk::CStr& file, bool keepSize);
    // Sets the face's size (26.6 units of height and width; width 0 means height). faceOnly
    // stops there; otherwise the sizes, line height and ascender are kept and the glyphs
    // reloaded. False after a report without a face or when FreeType refuses the size.
    bool SetCharSize(int height, int width, bool faceOnly = false);
    // Frees every glyph, loads the missing-glyph box again, reloads every loaded character
    // in ascending order and takes the kerning pairs' values from the face again.
    void Reload();
    void SetAntialiasing(bool on, bool reload);
    void SetAutohint(bool on, bool reload);
    // Closes the face (and so the file). Glyphs, atlas and arrays stay.
    void ReleaseFace();
    bool HasFace() const { return m_face != nullptr; }

    // Appends the glyph of code (kMissingGlyph: the box) to the table. False without a face,
    // for a character the face lacks (no report) and after a report when FreeType fails.
    bool LoadGlyph(int code);
    // Loads the characters first..last (both inclusive, within 0..0xFFFF): the ones not
    // loaded, or with reload the ones loaded. An invalid range is reported and loads nothing.
    // Afterwards the atlas area is estimated from the largest glyph and the glyph count.
    void AddChars(int first, int last, bool reload);
    // Makes room in the glyph table for at least n glyphs, so that loading many characters
    // does not grow it step by step. More than one glyph per character plus the box is never
    // needed, and no more room is made.
    void ReserveGlyphs(long long n);

    // Builds the atlas of every glyph into a material numbered number of the main window's
    // material manager (an earlier one released) and the vertex arrays. Nothing without a
    // main window or when the atlas would exceed the largest texture.
    void CreateMaterial(int number);
    // The font's material in color: the first request registers a copy through the material
    // manager (which reuses an equal material when it can) and keeps one use of it for the
    // font's life; later requests of that colour answer it again. -1 without a material.
    int GetColoredMaterial(const float color[4]);
    // The atlas size for the current area: false after a report when it exceeds the largest
    // texture of the main window.
    bool ComputeAtlasSize();
    // A new material description "font material" with one cleared GL_ALPHA8 image of width x
    // height named "font_texture_<number>", modulated, without mipmaps, blended. Caller deletes.
    SMaterialDesc* CreateMaterialDesc(int width, int height, int number) const;
    // Copies the glyph of code into an 8-bit image at (x, y) (orMode: ORed into what is there)
    // and records its atlas rectangle. A glyph that would not fit is reported and not copied.
    void BlitGlyph(int code, unsigned char* image, int imageWidth, int imageHeight, int x, int y, bool orMode);

    // Metrics of a character (0..0xFFFF; beyond: a report and 0).
    int GetGlyphSlot(int c) const;
    int GetCharAdvance(int c) const;  // (advance x >> 6) + bitmap left
    int GetCharWidth(int c) const;    // width of the atlas rectangle
    int GetCharHeight(int c) const;
    int GetCharTop(int c) const;
    int GetCharLeft(int c) const;
    // Eight floats: (s0, t0), (s0, t1), (s1, t1), (s1, t0). False (out untouched) for an
    // invalid character.
    bool GetCharTexCoords(int c, float out[8]) const;

    // Drawing with the font's arrays bound and its material prepared by the caller. A glyph
    // moves the pen by its left bearing plus its advance and answers that; a text answers
    // its width, kerning (when on) included; narrow texts take bytes as codes 0..255.
    int DrawGlyph(int slot) const;
    int DrawText(const nuk::CWStr& text) const;
    int DrawText(const nuk::CStr& text) const;
    // Width of the units from..to-1 (from < 0 counts as 0, to < from means the end): each
    // adds advance x >> 6, and kerning (when on) with its successor inside the range.
    int MeasureText(const nuk::CWStr& text, int from, int to) const;
    // The greatest glyph box height; width = the drawn width with table kerning; top = the
    // greatest bitmap top (0 for an empty text).
    int GetTextExtent(const nuk::CWStr& text, int* width, int* top) const;
    // Writes text into the alpha image of texture textureId (alignment 0 left at x, 1
    // centred in width, 2 right at width - x, else 0). Answers the text's width + 1. Nothing
    // outside the image is written.
    int RenderTextToImage(const nuk::CWStr& text, int textureId, int alignment, int x, int width) const;

    // Kerning: switching off empties the pair table. Pairs are added from the face.
    void SetKerning(bool on);
    bool IsKerning() const { return m_kerning; }
    int GetFaceKerning(int first, int second) const;
    void AddKerningPair(int first, int second);
    int GetKerning(int first, int second, bool fromFace) const;
    void RecomputeKerning();
    // The pair of (first, second), or null.
    const SKerningPair* FindKerningPair(int first, int second) const;

    // Variant 0 is bold, 1 italic; others are reported (names "" then).
    void SetVariantName(int variant, const nuk::CStr& name);
    const nuk::CStr& GetVariantName(int variant) const;
    bool HasVariant(int variant) const;

    int GetLineHeight() const { return m_lineHeight; }
    int GetAscender() const { return m_ascender; }
    int GetCharSize() const { return m_charHeight; }
    int GetCharWidthSetting() const { return m_charWidth; }
    int GetMaterial() const { return m_material; }
    int GetVertexArray() const { return m_vertexArray; }
    int GetTexCoordArray() const { return m_texCoordArray; }
    const float* GetVertexData() const { return m_vertexData; }
    const float* GetTexCoordData() const { return m_texCoordData; }
    unsigned GetGlyphCount() const { return m_glyphs.Size(); }
    unsigned GetGlyphCapacity() const { return m_glyphs.Capacity(); }
    const SGlyph* GetGlyph(int slot) const;
    unsigned GetAtlasArea() const { return m_atlasArea; }
    unsigned GetAtlasWidth() const { return m_atlasWidth; }
    unsigned GetAtlasHeight() const { return m_atlasHeight; }
    unsigned GetKerningPairCount() const { return m_kerningPairs.Size(); }
    bool IsAntialiasing() const { return m_antialiasing; }
    bool IsAutohint() const { return m_autohint; }

    // The stream's callbacks over the global file system (FreeType's signatures).
    static unsigned long StreamRead(FT_StreamRec_* stream, unsigned long offset, unsigned char* buffer,
                                    unsigned long count);
    static void StreamClose(FT_StreamRec_* stream);

private:
    // The glyph of a character through the index, or null after a report for a code outside.
    const SGlyph* GlyphOf(int c) const;
    void FreeGlyphs();
    void FreeVertexArrays();
    void BuildVertexArrays();
    // The table kerning between two neighbours when kerning is on, else 0.
    int PairKerning(int first, int second) const;

    FT_LibraryRec_* m_library = nullptr;  // the font manager's
    FT_StreamRec_* m_stream = nullptr;    // owned; released with the face
    FT_FaceRec_* m_face = nullptr;
    uint16_t* m_charIndex = nullptr;      // kCharCount entries, owned
    int m_material = -1;
    unsigned m_atlasArea = 0;
    unsigned m_atlasWidth = 0;
    unsigned m_atlasHeight = 0;
    int m_charHeight = 10;
    int m_charWidth = 10;
    int m_lineHeight = 0;
    int m_ascender = 0;
    int m_maxGlyphHeight = 0;
    int m_maxGlyphWidth = 0;
    float* m_vertexData = nullptr;        // 8 floats per glyph, owned
    int m_vertexArray = -1;
    float* m_texCoordData = nullptr;      // 8 floats per glyph, owned
    int m_texCoordArray = -1;
    nuk::CVector<SGlyph*> m_glyphs;       // owned records
    nuk::CVector<SKerningPair> m_kerningPairs;  // ascending by (first, second)
    nuk::CStr m_variants[2];
    struct SColoredMaterial {
        float color[4];
        int material;
    };
    nuk::CVector<SColoredMaterial> m_coloredMaterials;  // each holds one use
    bool m_kerning = false;
    bool m_antialiasing = true;
    bool m_autohint = true;
};
