// The font table reader: FONT blocks with files, sizes, ranges, switches and variants, read
// into a font manager whose default font is DejaVu Sans. Every font registered by a table
// has a valid id found again by its name, the default font keeps its settings whatever a
// block that falls back to it says, and every font of the table goes again afterwards.

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/TextFuzzSupport.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/NumberText.h"
#include "libkestle/core/text/Font.h"
#include "libkestle/core/text/FontManager.h"

namespace {

// What one table may cost: glyphs are rendered per character and size, so sizes stay within
// kMaxSize pixels and all CHAR_RANGE pairs together within kMaxRangeChars characters, which
// may lie anywhere in 0..0xFFFF (bounds outside it are refused by the reader and cost
// nothing). The reading is fuzzed, not FreeType's rendering.
constexpr int kMaxSize = 300;
constexpr long long kMaxRangeChars = 1024;

long long RangeChars(int first, int last) {
    if (first < 0 || first > last || last >= CFont::kCharCount) return 0;
    return last - first + 1;
}

bool IsCheapSize(int size) { return size >= -kMaxSize && size <= kMaxSize; }

// The binary form: the values after each keyword's zero-terminated name, wherever it stands.
bool IsCheapBinary(const std::string& bytes) {
    const auto intAt = [&bytes](size_t at) {
        int32_t value = 0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    };
    long long chars = 0;
    for (const char* word : {"CHAR_HEIGHT", "CHAR_WIDTH", "CHAR_RANGE"}) {
        const std::string key(word, std::strlen(word) + 1);
        const bool range = std::strcmp(word, "CHAR_RANGE") == 0;
        for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
            const size_t value = at + key.size();
            if (!range && value + 4 <= bytes.size() && !IsCheapSize(intAt(value))) return false;
            if (range && value + 8 <= bytes.size()) chars += RangeChars(intAt(value), intAt(value + 4));
        }
    }
    return chars <= kMaxRangeChars;
}

// Whether the table at path, read in its tokens as its reader reads them, stays within the
// costs above.
bool IsCheap(const char* path, const std::string& bytes) {
    if (bytes.rfind("#!BIN", 0) == 0) return IsCheapBinary(bytes);
    std::unique_ptr<LoadStream> ls(OpenLoadStream(nullptr, path));
    if (ls == nullptr) return true;
    std::vector<std::string> tokens;
    while (const char* token = ls->GetString()) tokens.emplace_back(token);
    long long chars = 0;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if ((tokens[i] == "CHAR_HEIGHT" || tokens[i] == "CHAR_WIDTH") && !IsCheapSize(ParseTokenInt(tokens[i + 1].c_str())))
            return false;
        if (tokens[i] == "CHAR_RANGE" && i + 2 < tokens.size())
            chars += RangeChars(ParseTokenInt(tokens[i + 1].c_str()), ParseTokenInt(tokens[i + 2].c_str()));
    }
    return chars <= kMaxRangeChars;
}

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
    CFontManager& fonts = Manager();
    fuzz::FontFolder();
    const char* const path = "interface/fonts/configs/fonttable.txt";
    fuzz::WriteWholeFile(path, data, size);
    if (!IsCheap(path, table)) return 0;
    const int before = fonts.GetFontSlotCount();
    fonts.LoadFontTable(path);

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
    // Greek and Cyrillic, a range past the character table and one turned round.
    sink.Add("unicode",
             "FONT_TABLE FONT \"WORLD\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 12 CHAR_RANGE 32 126 "
             "CHAR_RANGE 880 1023 CHAR_RANGE 1024 1119 CHAR_RANGE 8208 8231 CHAR_RANGE 65500 70000 "
             "CHAR_RANGE 1119 1024 KERNING END_OF_FONT END_OF_FONT_TABLE");
    sink.AddFile("example", std::string(MORVANE_EXAMPLES) + "/gui/fonttable.txt");
}
