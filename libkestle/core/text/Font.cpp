/*
 * Turns characters of a FreeType face into bitmaps, packs these into one alpha texture and draws
 * or measures text with them. A face is opened over the virtual file system and sized, characters
 * are added, and CreateMaterial then builds the atlas, the material and the vertex arrays. All
 * stages share the glyph list: m_charIndex maps a character to its slot there, slot 0 holds the
 * box for characters without a glyph, and a slot's number also locates its four vertices. Resizing
 * or reloading makes new glyphs without atlas positions, so CreateMaterial has to run again before
 * text is drawn.
 */
#include "libkestle/core/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/materials/MaterialDesc.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/text/FontFileWindows.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"

namespace {

// Sizes beyond this are refused: a font table is outside input, and FreeType would render
// glyphs of any size asked.
constexpr int kMaxCharSize = 4096;

// Null while there is no application object. The helpers below pass that null on, so a font can be
// used or destroyed without a window as long as callers test the result.
CBasicOglWnd* MainWnd() { return thisApp != nullptr ? thisApp->GetMainWnd() : nullptr; }

CMaterialManager* MainMaterials() {
    CBasicOglWnd* wnd = MainWnd();
    return wnd != nullptr ? wnd->GetMaterialManager() : nullptr;
}

CVertexArrayManager* MainArrays() {
    CBasicOglWnd* wnd = MainWnd();
    return wnd != nullptr ? wnd->GetVertexArrayManager() : nullptr;
}

// The largest texture of the main window; 0 when there is no window to ask.
int MaxTextureSize() {
    CBasicOglWnd* wnd = MainWnd();
    if (wnd == nullptr) return 0;
    if (const CDesktopWnd* desktop = dynamic_cast<const CDesktopWnd*>(wnd))
        if (desktop->GetMaxTextureSize() > 0) return desktop->GetMaxTextureSize();
    // Asking GL needs a current context. size starts at 0 because GL leaves it untouched on an
    // error, and ComputeAtlasSize takes 0 as no known limit.
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

unsigned AppMilliseconds() { return thisApp != nullptr ? thisApp->UpdateTime() : 0u; }

// The cast holds because LoadGlyph stores a glyph only after FT_Glyph_To_Bitmap has turned it into
// a bitmap glyph, whose record begins with the plain glyph record.
FT_BitmapGlyph BitmapOf(const SGlyph* glyph) {
    return glyph != nullptr ? reinterpret_cast<FT_BitmapGlyph>(glyph->bitmap) : nullptr;
}

// Copies a glyph bitmap into an 8-bit image at (x, y); pixels outside the image are skipped.
void CopyBitmap(const FT_Bitmap& bitmap, unsigned char* image, int imageWidth, int imageHeight, int x, int y,
                bool orMode) {
    // A blank glyph such as a space may have no buffer and copies nothing. The loop below walks
    // rows downwards from the buffer's start, which fits only a positive pitch.
    if (bitmap.buffer == nullptr || bitmap.pitch <= 0) return;
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!gray && !mono) return;
    for (int i = 0; i < static_cast<int>(bitmap.rows); ++i) {
        const int row = y + i;
        if (row < 0 || row >= imageHeight) continue;
        // Rows are pitch bytes apart, not width bytes: a one-bit row of 10 pixels needs at least 2
        // bytes, and padding may follow.
        const unsigned char* source = bitmap.buffer + static_cast<long>(i) * bitmap.pitch;
        for (int j = 0; j < static_cast<int>(bitmap.width); ++j) {
            const int column = x + j;
            if (column < 0 || column >= imageWidth) continue;
            unsigned char& pixel = image[static_cast<long>(row) * imageWidth + column];
            // With orMode off the whole bitmap rectangle replaces what was there, its empty pixels
            // included. With it on, ink is only added to the image.
            if (!orMode) pixel = 0;
            // Gray bitmaps hold one coverage byte a pixel. Mono bitmaps hold eight pixels a byte,
            // leftmost in the highest bit: pixel 10 is tested in byte 1 with mask 0x80 >> 2 =
            // 0x20, and a set bit becomes full coverage 0xFF.
            if (gray)
                pixel |= source[j];
            else if (source[j / 8] & (0x80 >> (j % 8)))
                pixel |= 0xFF;
        }
    }
}

}  // namespace

// Finds the first power of two, starting at 2, that is not below n, and returns it or its half.
// For n = 5 that is 8 or 4; for n = 8 it is also 8 or 4, so the lower result is below n even when
// n is a power itself. n of 2 or less gives 2 or 1, and the search stops at 1 << 30.
int NextPowerOfTwo(int n, bool up) {
    int power = 2;
    while (power < n && power < (1 << 30)) power <<= 1;
    return up ? power : power / 2;
}

// Picks power-of-two sides holding at least area pixels. Width is the root of the area rounded up;
// height is the root rounded down, doubled if the product falls short. An area of 23040 has the
// root 151, so width 256 and height 128 give 32768, which is enough. An area of 260000 has the
// root 509: 512 x 256 is too small, so the height becomes 512.
void AtlasSizeForArea(unsigned area, unsigned* width, unsigned* height) {
    const unsigned s = static_cast<unsigned>(std::sqrt(static_cast<double>(area)));
    *width = static_cast<unsigned>(NextPowerOfTwo(static_cast<int>(std::min(s, 1u << 30)), true));
    // h ends as the greatest power of two not above s, or 1 when s is 0. The product with the
    // width is taken in 64 bits because it can pass the range of unsigned.
    unsigned h = 1;
    while (h * 2 <= s && h < (1u << 30)) h *= 2;
    *height = static_cast<unsigned long long>(h) * *width < area ? 2 * h : h;
}

namespace {

// Extends FreeType's stream record with per-file read state. FreeType hands the callbacks a
// pointer to the base record, and FontStream casts it back, so every stream given to a face here
// has to be created as an SFontStream.
struct SFontStream : FT_StreamRec {
    CFontFileWindows windows;
};

SFontStream* FontStream(FT_StreamRec_* stream) { return static_cast<SFontStream*>(stream); }

}  // namespace

CFont::CFont() = default;

// Gives back the references taken by CreateMaterial and GetColoredMaterial if the window still
// exists. The glyphs are FreeType objects of their own and outlive the face, but freeing them uses
// the library, so the FreeType library must be shut down after its fonts.
CFont::~CFont() {
    if (CMaterialManager* materials = MainMaterials()) {
        for (const SColoredMaterial& colored : m_coloredMaterials) materials->ReleaseMaterial(colored.material, false);
        if (m_material != -1) materials->ReleaseMaterial(m_material, false);
    }
    ReleaseFace();
    FreeVertexArrays();
    FreeGlyphs();
    delete[] m_charIndex;
}

// ---- Opening and sizing ---------------------------------------------------------------------

bool CFont::Init(FT_LibraryRec_* library, const nuk::CStr& file) {
    m_library = library;
    delete[] m_charIndex;
    m_charIndex = new uint16_t[kCharCount]();
    if (m_stream == nullptr) m_stream = new SFontStream();
    return OpenFace(file, false);
}

// Replaces the current face. With keepSize the new face only takes over the stored size, and the
// loaded glyphs, slots and metrics stay as they are; otherwise the size is reset to 10 and the
// glyphs are loaded anew. On failure no face is open, and the glyph list is left alone unless
// sizing got as far as reloading.
bool CFont::OpenFace(const nuk::CStr& file, bool keepSize) {
    if (m_face != nullptr) ReleaseFace();
    // ReleaseFace has deleted the stream along with the old face, so a reopened font needs a new
    // one.
    if (m_stream == nullptr) m_stream = new SFontStream();
    *FontStream(m_stream) = SFontStream();
    m_stream->read = &CFont::StreamRead;
    m_stream->close = &CFont::StreamClose;
    // -1 marks a stream without an open file. The zeroed record is not enough, since 0 could be a
    // real descriptor; ReleaseFace and StreamClose test this mark to close a file once only.
    m_stream->descriptor.value = -1;
    nuk::CVirtualFileSystem* vfs = g_vfs;
    const int fd = vfs != nullptr ? OpenInputFile(vfs, file.GetText()) : -1;
    if (fd < 0) {
        // A font that cannot be had falls back to the default font: reported, never fatal.
        NUK_ASSERT_RLS("\"%s\": can't open font file", file.GetText());
        return false;
    }
    const int length = vfs->Length(fd);
    m_stream->size = length > 0 ? static_cast<unsigned long>(length) : 0;
    m_stream->pos = 0;
    // Descriptor and file system travel in the stream record because the callbacks are static and
    // get nothing but the stream.
    m_stream->descriptor.value = fd;
    m_stream->pathname.pointer = vfs;

    FT_Open_Args args = {};
    args.flags = FT_OPEN_STREAM;
    args.stream = m_stream;
    FT_Face face = nullptr;
    if (FT_Open_Face(m_library, &args, 0, &face) != 0) {
        // FreeType has closed the stream; a stream it left open is closed here.
        if (m_stream->descriptor.value >= 0) StreamClose(m_stream);
        NUK_ASSERT_RLS("\"%s\": can't open font face\n", file.GetText());
        return false;
    }
    m_face = face;
    // Characters are looked up by Unicode code, so a face without such a map is of no use here and
    // is closed again.
    if (FT_Select_Charmap(m_face, FT_ENCODING_UNICODE) != 0) {
        ReleaseFace();
        NUK_ASSERT_RLS("\"%s\": can't set font unicode encoding\n", file.GetText());
        return false;
    }
    if (keepSize) return SetCharSize(m_charHeight, m_charWidth, true);
    return SetCharSize(10, 0);
}

// Sets the size and rebuilds all loaded glyphs for it. FreeType takes sizes in 1/64 units, width
// first; with both resolutions 0 it assumes 72 dpi, where a point equals a pixel. A width of 0
// means the same as the height, which is how m_charWidth records it. With faceOnly just the face
// is sized, and neither the stored size nor the glyphs change.
bool CFont::SetCharSize(int height, int width, bool faceOnly) {
    if (m_face == nullptr) {
        NUK_ASSERT_RLS("no face opened\n");
        return false;
    }
    if (height < 0 || width < 0 || height > kMaxCharSize || width > kMaxCharSize ||
        FT_Set_Char_Size(m_face, static_cast<FT_F26Dot6>(width) * 64, static_cast<FT_F26Dot6>(height) * 64, 0, 0) !=
            0) {
        NUK_ASSERT_RLS("can't set font pixel size %i, %i\n", height, width);
        return false;
    }
    if (faceOnly) return true;
    m_charHeight = height;
    m_charWidth = width != 0 ? width : height;
    // The maxima only ever grow in LoadGlyph, so they are cleared here; otherwise a smaller size
    // would keep the atlas area of the larger one.
    m_maxGlyphHeight = 0;
    m_maxGlyphWidth = 0;
    Reload();
    // Face metrics are in 1/64 pixel, so a height of 768 gives a line height of 12.
    m_lineHeight = static_cast<int>(m_face->size->metrics.height >> 6);
    m_ascender = static_cast<int>(m_face->size->metrics.ascender >> 6);
    return true;
}

// Order matters: the list is emptied first so that the box lands in slot 0, the value that
// m_charIndex uses for a character without a glyph. m_charIndex still holds its old entries at
// that point, and AddChars reads them to know which characters to load again. Kerning comes last
// because it needs the new slots and the current size.
void CFont::Reload() {
    FreeGlyphs();
    LoadGlyph(kMissingGlyph);
    AddChars(0, kCharCount - 1, true);
    RecomputeKerning();
}

void CFont::SetAntialiasing(bool on, bool reload) {
    m_antialiasing = on;
    if (reload) Reload();
}

void CFont::SetAutohint(bool on, bool reload) {
    m_autohint = on;
    if (reload) Reload();
}

// The face goes first, since FT_Done_Face still calls the stream's close callback. The second test
// catches a file that no face has closed.
void CFont::ReleaseFace() {
    if (m_face != nullptr) {
        FT_Done_Face(m_face);  // closes the file through the stream
        m_face = nullptr;
    }
    if (m_stream != nullptr && m_stream->descriptor.value >= 0) StreamClose(m_stream);
    // Deleted through the derived type: FreeType's C record has no virtual destructor, so deleting
    // the base pointer would be undefined.
    delete FontStream(m_stream);
    m_stream = nullptr;
}

// FreeType's read callback. A count of 0 asks for a seek, where any result but 0 means failure;
// otherwise the result is the number of bytes read, and a short count signals the error.
unsigned long CFont::StreamRead(FT_StreamRec_* stream, unsigned long offset, unsigned char* buffer,
                                unsigned long count) {
    const int fd = static_cast<int>(stream->descriptor.value);
    nuk::CVirtualFileSystem* vfs = static_cast<nuk::CVirtualFileSystem*>(stream->pathname.pointer);
    if (fd < 0 || vfs == nullptr) {
        NUK_ASSERT_RLS("trying to read from unopened font file\n");
        return count == 0 ? 1 : 0;  // a failed seek, or nothing read
    }
    return FontStream(stream)->windows.Read(vfs, fd, offset, buffer, count);
}

void CFont::StreamClose(FT_StreamRec_* stream) {
    const int fd = static_cast<int>(stream->descriptor.value);
    nuk::CVirtualFileSystem* vfs = static_cast<nuk::CVirtualFileSystem*>(stream->pathname.pointer);
    if (fd < 0 || vfs == nullptr) {
        NUK_ASSERT_RLS("trying to close unopened font file\n");
        return;
    }
    vfs->Close(fd);
    stream->descriptor.value = -1;
}

// ---- Glyphs ---------------------------------------------------------------------------------

bool CFont::LoadGlyph(int code) {
    if (m_face == nullptr) {
        NUK_ASSERT_RLS("no face opened\n");
        return false;
    }
    const FT_UInt glyphIndex = code == kMissingGlyph ? 0 : FT_Get_Char_Index(m_face, static_cast<FT_ULong>(code));
    if (code != kMissingGlyph && glyphIndex == 0) return false;  // the face lacks it: the box shows
    const FT_Int32 flags = m_autohint ? FT_LOAD_FORCE_AUTOHINT : FT_LOAD_DEFAULT;
    if (FT_Load_Glyph(m_face, glyphIndex, flags) != 0) {
        NUK_ASSERT_RLS("can't load glyph for char %i; is font size set?", code);
        return false;
    }
    FT_Glyph image = nullptr;
    if (FT_Get_Glyph(m_face->glyph, &image) != 0) {
        NUK_ASSERT_RLS("can't get glyph for char %i; is font size set?", code);
        return false;
    }
    SGlyph* glyph = new SGlyph;
    glyph->glyphIndex = glyphIndex;
    // The advance is kept in 1/64 pixel, and readers shift it by 6: 640 is 10 pixels.
    glyph->advanceX = m_face->glyph->advance.x;
    glyph->advanceY = m_face->glyph->advance.y;
    FT_BBox box;
    // The box is in whole pixels, rounded outwards. It steers the packing and the atlas area,
    // while the copied rectangle comes from the bitmap's own size.
    FT_Glyph_Get_CBox(image, FT_GLYPH_BBOX_PIXELS, &box);
    glyph->boxWidth = static_cast<int>(box.xMax - box.xMin);
    glyph->boxHeight = static_cast<int>(box.yMax - box.yMin);
    const FT_Render_Mode mode = m_antialiasing ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    // The last argument makes FreeType destroy the source glyph when the conversion succeeds. On
    // failure the source is untouched and still ours to free.
    if (FT_Glyph_To_Bitmap(&image, mode, nullptr, 1) != 0) {
        FT_Done_Glyph(image);
        delete glyph;
        NUK_ASSERT_RLS("can't get glyph for char %i; is font size set?", code);
        return false;
    }
    glyph->bitmap = image;
    glyph->slot = static_cast<int>(m_glyphs.Size());
    m_glyphs.Insert(m_glyphs.end(), 1, glyph);
    m_maxGlyphWidth = std::max(m_maxGlyphWidth, glyph->boxWidth);
    m_maxGlyphHeight = std::max(m_maxGlyphHeight, glyph->boxHeight);
    return true;
}

// Works in two modes over an inclusive range: with reload off it loads characters that still show
// the box, with reload on it loads again those that already had a slot. Characters the face lacks
// stay at 0, so a later call tries them again. New glyphs go to the end and existing slots keep
// their numbers.
void CFont::AddChars(int first, int last, bool reload) {
    if (m_face == nullptr) {
        NUK_ASSERT_RLS("no face opened\n");
        return;
    }
    if (first < 0 || last < 0 || first >= kCharCount || last >= kCharCount || first > last) {
        NUK_ASSERT_RLS("[%i, %i]: invalid chars range", first, last);
        return;
    }
    for (int c = first; c <= last; ++c) {
        const bool loaded = m_charIndex[c] != 0;
        if (loaded != reload) continue;
        // A character that does not load again shows the box rather than a stale slot.
        m_charIndex[c] = LoadGlyph(c) ? static_cast<uint16_t>(m_glyphs.Size() - 1) : 0;
    }
    // Pairs taken while these characters showed the box are taken again.
    if (!reload) RecomputeKerning();
    // Room for every glyph in a cell of the greatest size plus the 2-pixel gap, and a fifth more
    // for the unused ends of rows. 100 glyphs of at most 10 x 14 pixels give 12 * 16 * 100 * 6 / 5
    // = 23040. The product is formed in 64 bits and capped to fit unsigned.
    const unsigned long long area = static_cast<unsigned long long>(m_maxGlyphWidth + 2) *
                                    static_cast<unsigned long long>(m_maxGlyphHeight + 2) * m_glyphs.Size() * 6 / 5;
    m_atlasArea = area > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(area);
}

void CFont::ReserveGlyphs(long long n) {
    constexpr long long kMostGlyphs = kCharCount + 1;
    // There can be one glyph for each character plus the box. The comparison is made in 64 bits,
    // so a huge n is cut to that bound before narrowing.
    const unsigned wanted = static_cast<unsigned>(n < kMostGlyphs ? n : kMostGlyphs);
    if (n <= 0 || wanted <= m_glyphs.Capacity()) return;
    // The vector grows to hold at least what one insertion needs and never gives storage
    // back when it erases: the empty slots taken away again leave the room.
    const unsigned size = m_glyphs.Size();
    m_glyphs.Insert(m_glyphs.end(), wanted - size, nullptr);
    m_glyphs.Resize(size, nullptr);
}

// m_charIndex and the vertex arrays are not touched, so after this call slot numbers stay
// meaningless until glyphs are loaded again.
void CFont::FreeGlyphs() {
    for (SGlyph* glyph : m_glyphs) {
        if (glyph->bitmap != nullptr) FT_Done_Glyph(glyph->bitmap);
        delete glyph;
    }
    m_glyphs.Clear();
}

const SGlyph* CFont::GetGlyph(int slot) const {
    return slot >= 0 && static_cast<unsigned>(slot) < m_glyphs.Size() ? m_glyphs[static_cast<unsigned>(slot)] : nullptr;
}

// ---- Atlas and material ---------------------------------------------------------------------

bool CFont::ComputeAtlasSize() {
    unsigned width = 0, height = 0;
    AtlasSizeForArea(m_atlasArea, &width, &height);
    const int limit = MaxTextureSize();
    // Tested before anything is stored or released: when the atlas would be too big,
    // CreateMaterial leaves the previous material and atlas size in place.
    if (limit > 0 && (width > static_cast<unsigned>(limit) || height > static_cast<unsigned>(limit))) {
        NUK_ASSERT_RLS("%ix%i: font material too big", static_cast<int>(width), static_cast<int>(height));
        return false;
    }
    m_atlasWidth = width;
    m_atlasHeight = height;
    return true;
}

// The caller owns the returned description. The image has one byte a pixel, alpha only, so the
// glyphs take their colour from the material or the current colour.
SMaterialDesc* CFont::CreateMaterialDesc(int width, int height, int number) const {
    CMaterialManager* materials = MainMaterials();
    CTextureManager* textures = materials != nullptr ? materials->GetTextureManager() : nullptr;
    SMaterialDesc* desc = new SMaterialDesc(textures);
    desc->name = "font material";
    desc->ntex = 1;
    TexAnimDesc& texture = desc->texDescs[0];
    nuk::CStr name;
    nuk::CStr::Format(name, "font_texture_%d", number);
    texture.fileName = name;
    texture.mipmaps = false;
    CRawImage* image = new CRawImage;
    image->Create(width, height, 1, 1, 1, false, GL_UNSIGNED_BYTE, 0, GL_ALPHA, GL_ALPHA8, false, false, false);
    texture.SetRawImage(image);
    // The atlas's alpha, modulated by the current colour, blended over what is drawn.
    desc->blendMode = BM_default;
    return desc;
}

// Copies one glyph into the atlas and records its rectangle, from which BuildVertexArrays makes
// quads and texture coordinates. A glyph that is skipped keeps its former rectangle.
void CFont::BlitGlyph(int code, unsigned char* image, int imageWidth, int imageHeight, int x, int y, bool orMode) {
    const int slot = code == kMissingGlyph ? 0 : GetGlyphSlot(code);
    SGlyph* glyph = slot >= 0 && static_cast<unsigned>(slot) < m_glyphs.Size() ? m_glyphs[static_cast<unsigned>(slot)]
                                                                               : nullptr;
    const FT_BitmapGlyph bitmapGlyph = BitmapOf(glyph);
    if (bitmapGlyph == nullptr) return;
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    const int w = static_cast<int>(bitmap.width);
    const int r = static_cast<int>(bitmap.rows);
    // The strict comparison keeps at least one free column and row at the right and bottom edges:
    // in an image 256 wide, a glyph 10 wide may start at 245 but not at 246.
    if (x < 0 || y < 0 || !(x + w < imageWidth && y + r < imageHeight)) {
        NUK_ASSERT_RLS("char position out of material\n");
        return;
    }
    CopyBitmap(bitmap, image, imageWidth, imageHeight, x, y, orMode);
    glyph->x0 = x;
    glyph->y0 = y;
    glyph->x1 = x + w;
    glyph->y1 = y + r;
}

// Builds the atlas from the glyphs loaded so far, so it has to follow every AddChars, resize or
// reload that should become visible. number goes into the texture's name, which sets apart the
// textures of several fonts.
void CFont::CreateMaterial(int number) {
    const unsigned start = AppMilliseconds();
    if (!ComputeAtlasSize()) return;
    CMaterialManager* materials = MainMaterials();
    if (materials == nullptr) return;
    // Coloured copies show the old atlas: they go with it.
    for (const SColoredMaterial& colored : m_coloredMaterials) materials->ReleaseMaterial(colored.material, false);
    m_coloredMaterials.Clear();
    if (m_material != -1) {
        materials->ReleaseMaterial(m_material, false);
        m_material = -1;
    }
    SMaterialDesc* desc = CreateMaterialDesc(static_cast<int>(m_atlasWidth), static_cast<int>(m_atlasHeight), number);
    CRawImage* image = desc->texDescs[0].GetRawImage();
    unsigned char* pixels = image != nullptr ? image->GetImageData() : nullptr;
    if (pixels != nullptr) {
        // Shelf packing in code order; every row is as high as the tallest glyph so far.
        const int atlasWidth = static_cast<int>(m_atlasWidth);
        const int atlasHeight = static_cast<int>(m_atlasHeight);
        int x = 0, y = 0, shelf = 0;
        // Advances by the box plus 2 free pixels, which keep neighbours from bleeding into each
        // other. With boxes of 10 x 14 in an atlas 256 wide, x runs 0, 12, ... 240; at 252 the box
        // would end at 262, so the row wraps after 21 glyphs and y grows by 16. 100 such glyphs
        // take 5 rows, 80 pixels of the 128 available.
        auto place = [&](int code, const SGlyph* glyph) {
            if (x + glyph->boxWidth >= atlasWidth) {
                y += shelf + 2;
                x = 0;
            }
            BlitGlyph(code, pixels, atlasWidth, atlasHeight, x, y, true);
            x += glyph->boxWidth + 2;
            shelf = std::max(shelf, glyph->boxHeight);
        };
        if (const SGlyph* box = GetGlyph(0)) place(kMissingGlyph, box);
        for (int c = 0; c < kCharCount; ++c)
            if (m_charIndex != nullptr && m_charIndex[c] != 0)
                if (const SGlyph* glyph = GetGlyph(m_charIndex[c])) place(c, glyph);
    }
    m_material = materials->AddMaterial(*desc);
    // The font's own reference, given back by the destructor or by the next CreateMaterial.
    if (m_material != -1) materials->AddRefMaterial(m_material);
    delete desc;
    // Must follow the packing, because it reads the rectangles that BlitGlyph stored.
    BuildVertexArrays();
    CConsole::Printf(AppConsole(), MT_INFO, 1, "texture creation took %i ms\n",
                     static_cast<int>(AppMilliseconds() - start));
}

// Returns a copy of the font material with the given colour, made on first use and cached until
// the atlas is rebuilt. Colours are compared byte for byte, so 0.0 and -0.0 count as different.
// The font keeps the reference, and the result is -1 while there is no font material.
int CFont::GetColoredMaterial(const float color[4]) {
    for (const SColoredMaterial& colored : m_coloredMaterials)
        if (std::memcmp(colored.color, color, sizeof colored.color) == 0) return colored.material;
    CMaterialManager* materials = MainMaterials();
    if (materials == nullptr || m_material == -1) return -1;
    SMaterialDesc desc(materials->GetTextureManager());
    if (!materials->GetMaterialDesc(desc, m_material)) return -1;
    desc.color = CVec4{color[0], color[1], color[2], color[3]};
    const int material = materials->AddMaterial(desc);
    if (material == -1) return -1;
    materials->AddRefMaterial(material);
    SColoredMaterial colored;
    std::memcpy(colored.color, color, sizeof colored.color);
    colored.material = material;
    m_coloredMaterials.Insert(m_coloredMaterials.end(), 1, colored);
    return material;
}

void CFont::FreeVertexArrays() {
    CVertexArrayManager* arrays = MainArrays();
    if (arrays != nullptr) {
        if (m_vertexArray != -1) arrays->FreeMem(m_vertexArray);
        if (m_texCoordArray != -1) arrays->FreeMem(m_texCoordArray);
    }
    m_vertexArray = -1;
    m_texCoordArray = -1;
    delete[] m_vertexData;
    delete[] m_texCoordData;
    m_vertexData = nullptr;
    m_texCoordData = nullptr;
}

// Lays out 4 corners of 2 floats for each slot, 8 floats in all, so slot 5 owns vertices 20 to 23.
// DrawGlyph depends on this numbering; slots without a bitmap or a place keep their entries too.
void CFont::BuildVertexArrays() {
    FreeVertexArrays();
    const unsigned count = m_glyphs.Size();
    if (count == 0) return;
    m_vertexData = new float[count * 8];
    m_texCoordData = new float[count * 8];
    const float atlasWidth = static_cast<float>(m_atlasWidth);
    const float atlasHeight = static_cast<float>(m_atlasHeight);
    for (unsigned i = 0; i < count; ++i) {
        SGlyph* glyph = m_glyphs[i];
        const float w = static_cast<float>(glyph->x1 - glyph->x0);
        const float h = static_cast<float>(glyph->y1 - glyph->y0);
        // Top left, bottom left, bottom right, top right, with y growing downwards. The texture
        // coordinates below must keep the same order.
        const float corners[8] = {0.f, 0.f, 0.f, h, w, h, w, 0.f};
        std::memcpy(m_vertexData + i * 8, corners, sizeof corners);
        glyph->st0 = CVec2{static_cast<float>(glyph->x0) / atlasWidth, static_cast<float>(glyph->y0) / atlasHeight};
        glyph->st1 = CVec2{static_cast<float>(glyph->x1) / atlasWidth, static_cast<float>(glyph->y1) / atlasHeight};
        const float st[8] = {glyph->st0.x, glyph->st0.y, glyph->st0.x, glyph->st1.y,
                             glyph->st1.x, glyph->st1.y, glyph->st1.x, glyph->st0.y};
        std::memcpy(m_texCoordData + i * 8, st, sizeof st);
    }
    if (CVertexArrayManager* arrays = MainArrays()) {
        const int bytes = static_cast<int>(count * 8 * sizeof(float));
        m_vertexArray = arrays->AllocMem(bytes, m_vertexData, 3);
        m_texCoordArray = arrays->AllocMem(bytes, m_texCoordData, 3);
    }
}

// ---- Metrics --------------------------------------------------------------------------------

const SGlyph* CFont::GlyphOf(int c) const {
    if (c < 0 || c >= kCharCount) {
        NUK_ASSERT_RLS("%i: invalid character index\n", c);
        return nullptr;
    }
    return GetGlyph(m_charIndex != nullptr ? m_charIndex[c] : 0);
}

int CFont::GetGlyphSlot(int c) const {
    if (c < 0 || c >= kCharCount) {
        NUK_ASSERT_RLS("%i: invalid character index\n", c);
        return 0;
    }
    return m_charIndex != nullptr ? m_charIndex[c] : 0;
}

// The same sum by which DrawGlyph moves the pen: whole pixels of advance plus the bitmap's left
// offset.
int CFont::GetCharAdvance(int c) const {
    const SGlyph* glyph = GlyphOf(c);
    const FT_BitmapGlyph bitmap = BitmapOf(glyph);
    return glyph != nullptr ? static_cast<int>(glyph->advanceX >> 6) + (bitmap != nullptr ? bitmap->left : 0) : 0;
}

// Comes from the atlas rectangle, so it holds only once CreateMaterial has placed the glyph,
// unlike the advance, which is known after loading.
int CFont::GetCharWidth(int c) const {
    const SGlyph* glyph = GlyphOf(c);
    return glyph != nullptr ? glyph->x1 - glyph->x0 : 0;
}

int CFont::GetCharHeight(int c) const {
    const SGlyph* glyph = GlyphOf(c);
    return glyph != nullptr ? glyph->y1 - glyph->y0 : 0;
}

int CFont::GetCharTop(int c) const {
    const FT_BitmapGlyph bitmap = BitmapOf(GlyphOf(c));
    return bitmap != nullptr ? bitmap->top : 0;
}

int CFont::GetCharLeft(int c) const {
    const FT_BitmapGlyph bitmap = BitmapOf(GlyphOf(c));
    return bitmap != nullptr ? bitmap->left : 0;
}

bool CFont::GetCharTexCoords(int c, float out[8]) const {
    const SGlyph* glyph = GlyphOf(c);
    if (glyph == nullptr) return false;
    const float st[8] = {glyph->st0.x, glyph->st0.y, glyph->st0.x, glyph->st1.y,
                         glyph->st1.x, glyph->st1.y, glyph->st1.x, glyph->st0.y};
    std::memcpy(out, st, sizeof st);
    return true;
}

// ---- Drawing and measuring ------------------------------------------------------------------

int CFont::DrawGlyph(int slot) const {
    const SGlyph* glyph = GetGlyph(slot);
    const FT_BitmapGlyph bitmap = BitmapOf(glyph);
    if (bitmap == nullptr) return 0;
    glTranslatef(static_cast<float>(bitmap->left), static_cast<float>(-bitmap->top), 0.f);
    const GLuint first = static_cast<GLuint>(4 * slot);
    const GLuint indices[4] = {first, first + 1, first + 2, first + 3};
    // The indices are read from client memory, which needs no element array buffer to be bound.
    glDrawElements(GL_QUADS, 4, GL_UNSIGNED_INT, indices);
    KGL_CHECK();
    const int advanceX = static_cast<int>(glyph->advanceX >> 6);
    const int advanceY = static_cast<int>(glyph->advanceY >> 6);
    // Undoes the vertical shift but keeps the left offset. With left 1, top 9 and advance 10, the
    // pen goes 1 right and 9 up, then 10 right and 9 down: 11 in all, the value returned.
    glTranslatef(static_cast<float>(advanceX), static_cast<float>(advanceY + bitmap->top), 0.f);
    return advanceX + bitmap->left;
}

int CFont::PairKerning(int first, int second) const {
    if (!m_kerning) return 0;
    const SKerningPair* pair = FindKerningPair(first, second);
    return pair != nullptr ? pair->kerning : 0;
}

// Returns the total pen movement, which stays in the current matrix; callers that need the old
// position must save it. Kerning is applied between neighbours only, so the last character adds
// none.
int CFont::DrawText(const nuk::CWStr& text) const {
    const nuk::WChar* units = text.GetText();
    int width = 0;
    for (unsigned i = 0; units[i] != 0; ++i) {
        width += DrawGlyph(GetGlyphSlot(units[i]));
        if (units[i + 1] == 0) break;
        const int kerning = PairKerning(units[i], units[i + 1]);
        if (kerning != 0) glTranslatef(static_cast<float>(kerning), 0.f, 0.f);
        width += kerning;
    }
    return width;
}

int CFont::DrawText(const nuk::CStr& text) const {
    // Read as unsigned, since a plain char above 127 could be negative and would fail the range
    // check in GetGlyphSlot.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.GetText());
    int width = 0;
    for (unsigned i = 0; bytes[i] != 0; ++i) {
        width += DrawGlyph(GetGlyphSlot(bytes[i]));
        if (bytes[i + 1] == 0) break;
        const int kerning = PairKerning(bytes[i], bytes[i + 1]);
        if (kerning != 0) glTranslatef(static_cast<float>(kerning), 0.f, 0.f);
        width += kerning;
    }
    return width;
}

// Sums the half-open range from..to. An end before from or past the text means the end of the
// text: for 5 characters, from 1 and to -1 measure characters 1 to 4. Left offsets are not
// counted, so the result can differ from what DrawText returns.
int CFont::MeasureText(const nuk::CWStr& text, int from, int to) const {
    const int length = static_cast<int>(text.Length());
    if (from < 0) from = 0;
    if (to < from || to > length) to = length;
    const nuk::WChar* units = text.GetText();
    int width = 0;
    for (int i = from; i < to; ++i) {
        const SGlyph* glyph = GetGlyph(GetGlyphSlot(units[i]));
        if (glyph != nullptr) width += static_cast<int>(glyph->advanceX >> 6);
        // Kerning counts only when both characters lie in the range.
        if (i + 1 < to) width += PairKerning(units[i], units[i + 1]);
    }
    return width;
}

// Returns the greatest glyph box height; the width, with left offsets and kerning, and the
// greatest rise above the baseline go to the pointers, either of which may be null.
int CFont::GetTextExtent(const nuk::CWStr& text, int* width, int* top) const {
    const nuk::WChar* units = text.GetText();
    int greatestHeight = 0, sum = 0, greatestTop = 0;
    for (unsigned i = 0; units[i] != 0; ++i) {
        const SGlyph* glyph = GetGlyph(GetGlyphSlot(units[i]));
        const FT_BitmapGlyph bitmap = BitmapOf(glyph);
        if (glyph != nullptr) {
            greatestHeight = std::max(greatestHeight, glyph->boxHeight);
            sum += static_cast<int>(glyph->advanceX >> 6) + (bitmap != nullptr ? bitmap->left : 0);
            if (bitmap != nullptr) greatestTop = std::max(greatestTop, bitmap->top);
        }
        if (units[i + 1] != 0) sum += PairKerning(units[i], units[i + 1]);
    }
    if (width != nullptr) *width = sum;
    if (top != nullptr) *top = greatestTop;
    return greatestHeight;
}

// Writes text straight into the pixels of a texture's image, without GL calls. Returns the extent
// plus 1, even when there is no image to write to.
int CFont::RenderTextToImage(const nuk::CWStr& text, int textureId, int alignment, int x, int width) const {
    int extent = 0, greatestTop = 0;
    GetTextExtent(text, &extent, &greatestTop);
    CBasicOglWnd* wnd = MainWnd();
    CTextureManager* textures = wnd != nullptr ? wnd->GetTextureManager() : nullptr;
    CRawImage* image = textures != nullptr ? textures->GetTextureImage(textureId) : nullptr;
    unsigned char* pixels = image != nullptr ? image->GetImageData() : nullptr;
    if (pixels == nullptr) return extent + 1;
    int pen = 0;
    // With width 200, extent 61 and x 4, the pen starts at 4 for alignment 0, at 100 - 30 = 70 for
    // 1, and at 200 - 61 - 4 = 135 for 2.
    switch (alignment) {
    case 0: pen = x; break;
    case 1: pen = width / 2 - extent / 2; break;
    case 2: pen = width - extent - x; break;
    default: pen = 0; break;
    }
    const nuk::WChar* units = text.GetText();
    for (unsigned i = 0; units[i] != 0; ++i) {
        const SGlyph* glyph = GetGlyph(GetGlyphSlot(units[i]));
        const FT_BitmapGlyph bitmap = BitmapOf(glyph);
        if (bitmap == nullptr) continue;
        // Text too wide for the space gives a negative start; it is held at column 0. The row
        // offset puts all baselines at greatestTop, so the tallest glyph touches row 0.
        const int at = std::max(pen + bitmap->left, 0);
        CopyBitmap(bitmap->bitmap, pixels, image->GetWidth(), image->GetHeight(), at, greatestTop - bitmap->top,
                   false);
        pen = at + static_cast<int>(glyph->advanceX >> 6);
    }
    return extent + 1;
}

// ---- Kerning --------------------------------------------------------------------------------

void CFont::SetKerning(bool on) {
    m_kerning = on;
    if (!on) m_kerningPairs.Clear();
}

// Asks the face itself, by the glyph indices of the loaded characters. A character without a glyph
// takes part as the box.
int CFont::GetFaceKerning(int first, int second) const {
    if (m_face == nullptr) {
        CConsole::Printf(AppConsole(), MT_WARNING, 1, "no font face opened; kerning unusable\n");
        return 0;
    }
    if (first < 0 || second < 0 || first >= kCharCount || second >= kCharCount) {
        NUK_ASSERT_RLS("invalid character index\n");
        return 0;
    }
    const SGlyph* left = GetGlyph(m_charIndex[first]);
    const SGlyph* right = GetGlyph(m_charIndex[second]);
    if (left == nullptr || right == nullptr) return 0;
    FT_Vector kerning = {0, 0};
    if (FT_Get_Kerning(m_face, left->glyphIndex, right->glyphIndex, FT_KERNING_DEFAULT, &kerning) != 0) return 0;
    // The default mode gives scaled, grid-fitted values in 1/64 pixel: -128 becomes -2. They
    // depend on the face's size, which is why RecomputeKerning follows each reload.
    return static_cast<int>(kerning.x >> 6);
}

void CFont::AddKerningPair(int first, int second) {
    if (!m_kerning) return;
    if (m_face == nullptr) {
        CConsole::Printf(AppConsole(), MT_WARNING, 1, "no font face opened; kerning unusable\n");
        return;
    }
    const SKerningPair pair = {static_cast<uint16_t>(first), static_cast<uint16_t>(second),
                               static_cast<int8_t>(GetFaceKerning(first, second))};
    // Kept in (first, second) order whatever order the pairs come in, so that the bisection
    // of FindKerningPair finds every one.
    auto before = [](const SKerningPair& a, const SKerningPair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    };
    auto at = std::upper_bound(m_kerningPairs.begin(), m_kerningPairs.end(), pair, before);
    m_kerningPairs.Insert(at, 1, pair);
}

// With fromFace the open face is asked, even while kerning is switched off. Otherwise only pairs
// stored by AddKerningPair count; this needs no face, and an unknown pair gives 0.
int CFont::GetKerning(int first, int second, bool fromFace) const {
    if (fromFace) return GetFaceKerning(first, second);
    if (!m_kerning) return 0;
    if (first < 0 || second < 0 || first >= kCharCount || second >= kCharCount) {
        NUK_ASSERT_RLS("invalid character index\n");
        return 0;
    }
    return PairKerning(first, second);
}

void CFont::RecomputeKerning() {
    if (!m_kerning || m_kerningPairs.Size() == 0) return;
    if (m_face == nullptr) {
        CConsole::Printf(AppConsole(), MT_WARNING, 1, "no font face opened; kerning unusable\n");
        return;
    }
    for (SKerningPair& pair : m_kerningPairs) pair.kerning = static_cast<int8_t>(GetFaceKerning(pair.first, pair.second));
}

// Bisects the half-open range low..high by first, then second character. The pointer leads into
// m_kerningPairs and is valid only until pairs are added or cleared.
const SKerningPair* CFont::FindKerningPair(int first, int second) const {
    unsigned low = 0, high = m_kerningPairs.Size();
    while (low < high) {
        const unsigned middle = (low + high) / 2;
        const SKerningPair& pair = m_kerningPairs[middle];
        if (pair.first == first && pair.second == second) return &pair;
        if (pair.first < first || (pair.first == first && pair.second < second))
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

// ---- Variants -------------------------------------------------------------------------------

void CFont::SetVariantName(int variant, const nuk::CStr& name) {
    if (variant != 0 && variant != 1) {
        NUK_ASSERT_RLS("invalid font variant\n");
        return;
    }
    m_variants[variant] = name;
}

const nuk::CStr& CFont::GetVariantName(int variant) const {
    // Static because the method returns a reference, which must outlive the call for an invalid
    // variant too.
    static const nuk::CStr kNone;
    if (variant != 0 && variant != 1) {
        NUK_ASSERT_RLS("invalid font variant\n");
        return kNone;
    }
    return m_variants[variant];
}

bool CFont::HasVariant(int variant) const { return !GetVariantName(variant).IsEmpty(); }
