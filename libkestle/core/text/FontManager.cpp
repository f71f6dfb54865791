/*
 * Keeps a table of fonts whose index is the font id, and turns requests by id into a lookup
 * followed by a call on the CFont found. Start-up runs in a fixed order: the FreeType library,
 * font 0, the kerning pairs, then the font table, since opening a font needs the library and
 * switching kerning on uses the pairs already read. Two flags, one set while the default font is
 * built and one at shutdown, lift the protection that font 0 otherwise has.
 */
#include "libkestle/core/text/FontManager.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/text/Font.h"

// Also runs for an entry whose font failed to open in RegisterFont, so that path releases the font
// too.
SFontEntry::~SFontEntry() { delete font; }

CFontManager::CFontManager() = default;

CFontManager::~CFontManager() {
    // Set first, because UnregisterFont refuses font 0 without it.
    m_shuttingDown = true;
    // UnregisterFont empties a slot without shrinking the table, so the index stays valid
    // throughout the loop.
    for (unsigned id = 0; id < m_fonts.Size(); ++id)
        if (m_fonts[id] != nullptr) UnregisterFont(static_cast<int>(id));
    m_fonts.Clear();
    // Comes after the fonts are gone, since their faces and glyphs belong to this library. The
    // library can exist without m_initialised when InitDefaultFont failed.
    if (m_initialised || m_library != nullptr) FT_Done_FreeType(m_library);
}

bool CFontManager::Init(const nuk::CStr& fontTable) {
    if (m_initialised) {
        CConsole::Printf(AppConsole(), MT_WARNING, 1, "font manager already initialized\n");
        return false;
    }
    if (FT_Init_FreeType(&m_library) != 0) {
        // A null pointer tells the destructor that there is no library to release.
        m_library = nullptr;
        NUK_ASSERT_FATAL("can't initialize free type font library\n");
        return false;
    }
    if (!InitDefaultFont()) {
        NUK_ASSERT_FATAL("can't initialize font manager\n");
        return false;
    }
    // Set before the two readers run, so a font table that fails still leaves a manager with its
    // default font, and a second Init is refused.
    m_initialised = true;
    // SetKerning adds only the pairs held when it is called, so they are read before the font
    // table.
    LoadKerningPairs();
    return LoadFontTable(fontTable);
}

bool CFontManager::InitDefaultFont() {
    // Strict, because the other mode answers 0 on failure, which here is also the id of a
    // successful registration.
    if (RegisterFont("default", kDefaultFontFile, true) == -1) {
        NUK_ASSERT_FATAL("can't initialize default font from file \"%s\"\n", kDefaultFontFile);
        return false;
    }
    // Opens MayChange for font 0; without it the size, character and material calls below would
    // end in a warning.
    m_initialisingDefault = true;
    // No reload is asked for, since SetFontSize reloads the glyphs anyway.
    SetAutohint(0, false, false);
    SetFontSize(0, 11, 11);
    AddChars(0, 0x20, 0x578);
    CreateMaterial(0);
    // Last, because loading characters needs the face, while drawing works from the glyphs and
    // atlas that the font keeps.
    if (CFont* font = FindFontObject(0)) font->ReleaseFace();
    m_initialisingDefault = false;
    return true;
}

// ---- Registration and lookup ----------------------------------------------------------------

int CFontManager::RegisterFont(const nuk::CStr& name, const nuk::CStr& file, bool strict) {
    if (CheckFont(name) >= 0) {
        NUK_ASSERT_RLS("font name \"%s\" already taken\n", name.GetText());
        return strict ? -1 : 0;
    }
    SFontEntry* entry = new SFontEntry;
    entry->name = name;
    entry->fileName = file;
    entry->font = new CFont;
    if (!entry->font->Init(m_library, file)) {
        delete entry;
        return strict ? -1 : 0;
    }
    // The id is the slot about to be appended, and emptied slots are not reused: with fonts 0, 1
    // and 2, dropping 1 and registering another gives id 3, a font count of 3 and a slot count of
    // 4. An old id therefore never comes to name a different font.
    entry->id = static_cast<int>(m_fonts.Size());
    m_fonts.Insert(m_fonts.end(), 1, entry);
    ++m_fontCount;
    return entry->id;
}

void CFontManager::UnregisterFont(int id) {
    if (!IsFont(id)) {
        NUK_ASSERT_RLS("%i: invalid font id\n", id);
        return;
    }
    if (id == 0 && !m_shuttingDown) {
        CConsole::Printf(AppConsole(), MT_WARNING, 1, "can't unregister default font\n");
        return;
    }
    delete m_fonts[static_cast<unsigned>(id)];
    m_fonts[static_cast<unsigned>(id)] = nullptr;
    --m_fontCount;
}

int CFontManager::FindFont(const nuk::CStr& name) const {
    const int id = CheckFont(name);
    return id >= 0 ? id : 0;
}

int CFontManager::CheckFont(const nuk::CStr& name) const {
    // Unregistered fonts leave null slots, which the scan has to skip.
    for (const SFontEntry* entry : m_fonts)
        if (entry != nullptr && entry->name == name) return entry->id;
    return -1;
}

bool CFontManager::IsFont(int id) const {
    return id >= 0 && static_cast<unsigned>(id) < m_fonts.Size() && m_fonts[static_cast<unsigned>(id)] != nullptr;
}

CFont* CFontManager::FindFontObject(int id) const {
    return IsFont(id) ? m_fonts[static_cast<unsigned>(id)]->font : nullptr;
}

CFont* CFontManager::FontOf(int id) const {
    CFont* font = FindFontObject(id);
    if (font == nullptr) NUK_ASSERT_RLS("%i: invalid font id\n", id);
    return font;
}

const nuk::CStr& CFontManager::GetFontName(int id) const {
    // Static, so that the reference returned for an invalid id outlives the call.
    static const nuk::CStr kNone;
    if (FontOf(id) == nullptr) return kNone;
    return m_fonts[static_cast<unsigned>(id)]->name;
}

bool CFontManager::HasVariant(int id, int variant) const {
    const CFont* font = FontOf(id);
    return font != nullptr && font->HasVariant(variant);
}

int CFontManager::GetVariantFont(int id, int variant) const {
    const CFont* font = FontOf(id);
    if (font == nullptr) return 0;
    if (!font->HasVariant(variant)) {
        NUK_ASSERT_RLS("no such variant for this font\n");
        return 0;
    }
    // Variants are kept as names and resolved at each call, so the bold font may be registered
    // after the font that names it. Until it is, the answer is font 0.
    return FindFont(font->GetVariantName(variant));
}

// ---- Changes of a font ----------------------------------------------------------------------

bool CFontManager::MayChange(int id, const char* message) const {
    // Concerns font 0 alone; an invalid id passes here and is reported by FontOf in the caller.
    if (id == 0 && !m_initialisingDefault) {
        CConsole::Printf(AppConsole(), MT_WARNING, 1, "%s", message);
        return false;
    }
    return true;
}

void CFontManager::AddChars(int id, int first, int last) {
    if (!MayChange(id, "can't add chars to default font\n")) return;
    if (CFont* font = FontOf(id)) font->AddChars(first, last, false);
}

void CFontManager::SetFontSize(int id, int height, int width) {
    if (!MayChange(id, "can't set default font size\n")) return;
    if (CFont* font = FontOf(id)) font->SetCharSize(height, width);
}

void CFontManager::CreateMaterial(int id) {
    if (!MayChange(id, "material for default font already created during initialization of font manager\n"))
        return;
    // The number advances only for a valid font, so atlases built through the manager get distinct
    // texture names; the default font, built first, takes 1.
    if (CFont* font = FontOf(id)) font->CreateMaterial(++m_materialNumber);
}

void CFontManager::SetKerning(int id, bool on) {
    CFont* font = FontOf(id);
    if (font == nullptr) return;
    font->SetKerning(on);
    if (!on) return;
    // Testing i + 1 keeps the second read inside the list: of five entries, two pairs are added
    // and the fifth is ignored.
    for (unsigned i = 0; i + 1 < m_kerningChars.Size(); i += 2) font->AddKerningPair(m_kerningChars[i], m_kerningChars[i + 1]);
}

void CFontManager::SetAutohint(int id, bool on, bool reload) {
    if (CFont* font = FontOf(id)) font->SetAutohint(on, reload);
}

void CFontManager::SetAntialiasing(int id, bool on, bool reload) {
    if (CFont* font = FontOf(id)) font->SetAntialiasing(on, reload);
}

int CFontManager::GetFontMaterial(int id, const float color[4]) {
    CFont* font = FontOf(id);
    if (font == nullptr) return -1;
    // The comparison is exact, so a colour of 0.999 in one channel already goes the way of a
    // coloured copy.
    if (color[0] == 1.f && color[1] == 1.f && color[2] == 1.f && color[3] == 1.f) return font->GetMaterial();
    return font->GetColoredMaterial(color);
}

// ---- Forwarding -----------------------------------------------------------------------------

int CFontManager::GetLineHeight(int id) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetLineHeight() : 0;
}

int CFontManager::GetAscender(int id) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetAscender() : 0;
}

int CFontManager::GetCharSize(int id) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetCharSize() : 0;
}

// An invalid id gives 0, whereas a font whose arrays have not been built gives -1.
int CFontManager::GetVertexArray(int id) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetVertexArray() : 0;
}

int CFontManager::GetTexCoordArray(int id) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetTexCoordArray() : 0;
}

// The floats belong to the font and go with it; a glyph's eight start at 8 times its slot.
const float* CFontManager::GetVertexData(int id) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetVertexData() : nullptr;
}

const float* CFontManager::GetTexCoordData(int id) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetTexCoordData() : nullptr;
}

int CFontManager::GetCharAdvance(int id, int c) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetCharAdvance(c) : 0;
}

int CFontManager::GetCharWidth(int id, int c) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetCharWidth(c) : 0;
}

int CFontManager::GetCharHeight(int id, int c) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetCharHeight(c) : 0;
}

int CFontManager::GetCharLeft(int id, int c) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetCharLeft(c) : 0;
}

int CFontManager::GetCharTop(int id, int c) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetCharTop(c) : 0;
}

// The 0 for an invalid id is also the slot of the missing-glyph box.
int CFontManager::GetGlyphSlot(int id, int c) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetGlyphSlot(c) : 0;
}

// On false, out keeps what the caller had in it, so the result must be checked before the
// coordinates are used.
bool CFontManager::GetCharTexCoords(int id, int c, float out[8]) const {
    const CFont* font = FontOf(id);
    return font != nullptr && font->GetCharTexCoords(c, out);
}

int CFontManager::DrawText(int id, const nuk::CWStr& text) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->DrawText(text) : 0;
}

int CFontManager::DrawText(int id, const nuk::CStr& text) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->DrawText(text) : 0;
}

int CFontManager::MeasureText(int id, const nuk::CWStr& text, int from, int to) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->MeasureText(text, from, to) : 0;
}

int CFontManager::GetKerning(int id, int first, int second, bool fromFace) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->GetKerning(first, second, fromFace) : 0;
}

int CFontManager::RenderTextToImage(int id, const nuk::CWStr& text, int textureId, int alignment, int x,
                                    int width) const {
    const CFont* font = FontOf(id);
    return font != nullptr ? font->RenderTextToImage(text, textureId, alignment, x, width) : 0;
}
