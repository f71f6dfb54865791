// The font table reader: FONT blocks with files, sizes, ranges, switches and variants, read
// into a font manager whose default font is DejaVu Sans. Every font registered by a table
// has a valid id found again by its name, the default font keeps its settings whatever a
// block that falls back to it says, and every font of the table goes again afterwards.

#include <sys/stat.h>

#include "fuzz/TextFuzzSupport.h"
#include "libkestle/core/text/Font.h"
#include "libkestle/core/text/FontManager.h"

namespace {

CFontManager& Manager() {
    static CFontManager* fonts = [] {
        fuzz::FontFolder();
        fuzz::WriteWholeFile("interface/fonts/configs/empty.txt", "FONT_TABLE END_OF_FONT_TABLE", 28);
        auto* manager = new CFontManager;
        manager->Init("interface/fonts/configs/empty.txt");
        return manager;
    }();
    return *fonts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string table(reinterpret_cast<const char*>(data), size);
    if (fuzz::HasNumberAbove(table, 300)) return 0;
    CFontManager& fonts = Manager();
    fuzz::FontFolder();
    fuzz::WriteWholeFile("interface/fonts/configs/fonttable.txt", data, size);
    const int before = fonts.GetFontSlotCount();
    fonts.LoadFontTable("interface/fonts/configs/fonttable.txt");

    const CFont* fallback = fonts.FindFontObject(0);
    FUZZ_CHECK(fallback != nullptr, "the default font went");
    FUZZ_CHECK(!fallback->IsKerning() && !fallback->HasVariant(0) && !fallback->HasVariant(1),
               "a block changed the default font");
    FUZZ_CHECK(fallback->GetCharSize() == 11, "the default font's size changed");
    for (int id = before; id < fonts.GetFontSlotCount(); ++id) {
        const CFont* font = fonts.FindFontObject(id);
        FUZZ_CHECK(font != nullptr, "a registered font has no object");
        FUZZ_CHECK(!font->HasFace(), "a font of the table kept its face");
        const int found = fonts.FindFont(fonts.GetFontName(id));
        FUZZ_CHECK(found == id, "a font is not found by its name");
        FUZZ_CHECK(font->GetGlyphCount() >= 1, "no missing-glyph box");
        for (int c = 0; c < CFont::kCharCount; c += 97)
            FUZZ_CHECK(static_cast<unsigned>(font->GetGlyphSlot(c)) < font->GetGlyphCount(), "index past the glyphs");
    }
    // Only once every name was looked up: a font going sooner would hide a second of its name.
    for (int id = before; id < fonts.GetFontSlotCount(); ++id) fonts.UnregisterFont(id);
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    sink.Add("two-fonts",
             "FONT_TABLE\n"
             "FONT \"SANS_12\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 12 CHAR_RANGE 32 126 KERNING "
             "ANTIALIASING VARIANT_BOLD \"BOLD\" END_OF_FONT\n"
             "FONT \"BOLD\" FILE \"interface/fonts/sans.ttf\" CHAR_WIDTH 9 NO_AUTOHINT CHAR_RANGE 65 90 "
             "VARIANT_ITALIC \"SANS_12\" END_OF_FONT\n"
             "END_OF_FONT_TABLE\n");
    sink.Add("fallbacks",
             "FONT_TABLE FONT \"GONE\" FILE \"interface/fonts/gone.ttf\" CHAR_HEIGHT 10 KERNING VARIANT_BOLD \"X\" "
             "END_OF_FONT FONT \"R\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 8 CHAR_RANGE -5 10 "
             "CHAR_RANGE 200 100 END_OF_FONT END_OF_FONT_TABLE");
    sink.Add("cut", "FONT_TABLE FONT \"A\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT");
}
