// The readers of CFontManager: the kerning pairs file and the font table with its font blocks.
// Both are outside input: every loop ends at the end of the input, and values are checked
// before anything is sized by them.

#include <memory>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/text/Font.h"
#include "libkestle/core/text/FontManager.h"

namespace {

// Words and ids are matched by position, so this enum, kPairWords and kPairIds have to change
// together.
enum { kp_kerning_pairs = 1, kp_kpair, kp_end };
const char* const kPairWords[] = {"KERNING_PAIRS", "KPAIR", "END_OF_KERNING_PAIRS"};
const int kPairIds[] = {kp_kerning_pairs, kp_kpair, kp_end};

enum { ft_font_table = 1, ft_end, ft_font };
const char* const kTableWords[] = {"FONT_TABLE", "END_OF_FONT_TABLE", "FONT"};
const int kTableIds[] = {ft_font_table, ft_end, ft_font};

// ReadFont switches on these ids. A new keyword needs an id here, a word and an id at the same
// place in the two arrays below, and a case in ReadFont; without the case it would count as a
// parse error.
enum {
    fb_end = 1,
    fb_file,
    fb_kerning,
    fb_antialiasing,
    fb_no_autohint,
    fb_char_range,
    fb_char_height,
    fb_char_width,
    fb_variant_bold,
    fb_variant_italic
};
const char* const kFontWords[] = {"END_OF_FONT",  "FILE",        "KERNING",     "ANTIALIASING",
                                  "NO_AUTOHINT",  "CHAR_RANGE",  "CHAR_HEIGHT", "CHAR_WIDTH",
                                  "VARIANT_BOLD", "VARIANT_ITALIC"};
const int kFontIds[] = {fb_end,        fb_file,        fb_kerning,     fb_antialiasing, fb_no_autohint,
                        fb_char_range, fb_char_height, fb_char_width, fb_variant_bold, fb_variant_italic};

// N is deduced from both arrays, so a word list and an id list of different lengths do not
// compile.
template <int N>
void Install(LoadStream* ls, const char* const (&words)[N], const int (&ids)[N]) {
    ls->SetKeywords(words, ids, nullptr, N);
}

// What a font block gives.
struct SFontSettings {
    // ReadFont collects the whole block here before it touches the manager, so a block that turns
    // out bad leaves no half-set font behind.
    nuk::CStr file;
    bool hasFile = false;
    bool kerning = false;
    bool antialiasing = false;
    bool noAutohint = false;
    int height = 0;
    int width = 0;
    nuk::CStr variants[2];
    bool hasVariant[2] = {false, false};
    std::vector<std::pair<int, int>> ranges;
};

}  // namespace

// Appends to m_kerningChars without clearing it, so a second call adds the pairs again. Problems
// are warnings here, where LoadFontTable raises an assertion and answers false: the caller is not
// told that kerning is missing.
void CFontManager::LoadKerningPairs() {
    std::unique_ptr<LoadStream> ls(OpenLoadStream(nullptr, kKerningPairsFile));
    if (ls == nullptr) {
        CConsole::Printf(AppConsole(), MT_WARNING, 1, "\"%s\": can't open kerning pairs file\n", kKerningPairsFile);
        return;
    }
    Install(ls.get(), kPairWords, kPairIds);
    if (ls->GetKey() != kp_kerning_pairs) {
        CConsole::Printf(AppConsole(), MT_WARNING, 1, "\"%s\": parse error; bad header\n", kKerningPairsFile);
        return;
    }
    // The number after the header is read and dropped. The loop runs to END_OF_KERNING_PAIRS, so a
    // wrong number here changes nothing.
    ls->GetInt();
    for (;;) {
        const int key = ls->GetKey();
        if (key == kp_end) return;
        // A key of -1 does not end the loop by itself, as it may be a word outside kPairWords. The
        // stream must also be at its end or have refused its input.
        bool atEnd = key == -1 && (ls->Eof() || ls->RefusedInput());
        if (key == kp_kpair) {
            bool firstAtEnd = false, secondAtEnd = false;
            const int first = ls->GetInt(nullptr, &firstAtEnd);
            const int second = ls->GetInt(nullptr, &secondAtEnd);
            // Both numbers are read before the test, so a file that stops after "KPAIR 65" leaves
            // no half pair in the list.
            atEnd = firstAtEnd || secondAtEnd;
            if (!atEnd) {
                // The pairs are stored flat: "KPAIR 65 86" appends 65 and then 86. Both inserts
                // must stay together, or the later pairs would be shifted by one.
                m_kerningChars.Insert(m_kerningChars.end(), 1, static_cast<uint16_t>(first));
                m_kerningChars.Insert(m_kerningChars.end(), 1, static_cast<uint16_t>(second));
            }
        }
        // A file cut short keeps the pairs read before its end; any other keyword is skipped.
        if (atEnd) {
            CConsole::Printf(AppConsole(), MT_WARNING, 1, "\"%s\": parse error; no END_OF_KERNING_PAIRS\n",
                             kKerningPairsFile);
            return;
        }
    }
}

// Fonts are registered block by block, so those of earlier blocks stay registered when a later one
// makes this answer false.
bool CFontManager::LoadFontTable(const nuk::CStr& path) {
    std::unique_ptr<LoadStream> ls(OpenLoadStream(nullptr, path));
    if (ls == nullptr) {
        NUK_ASSERT_RLS("%s: can't open font table file\n", path.GetText());
        return false;
    }
    Install(ls.get(), kTableWords, kTableIds);
    if (ls->GetKey() != ft_font_table) {
        NUK_ASSERT_RLS("\"%s\": parse error in font table file; bad header", ls->GetFileName());
        return false;
    }
    for (;;) {
        const int key = ls->GetKey();
        if (key == ft_end) return true;
        // Unlike the kerning file, an unknown word is an error here. This test also ends the loop
        // when the file stops before END_OF_FONT_TABLE.
        if (key != ft_font) {
            NUK_ASSERT_RLS("\"%s\": parse error loading font table\n", ls->GetFileName());
            return false;
        }
        const char* name = ls->GetString();
        if (name == nullptr || !ReadFont(ls.get(), nuk::CStr(name))) {
            NUK_ASSERT_RLS("\"%s\": error loading font table\n", ls->GetFileName());
            return false;
        }
        // ReadFont left its own words on the stream. Without this the next FONT or
        // END_OF_FONT_TABLE would be looked up among the block's keywords.
        Install(ls.get(), kTableWords, kTableIds);
    }
}

// False makes LoadFontTable give up the rest of the table. True also covers a font that was read
// to END_OF_FONT but refused, because its name is taken or its file is unusable, so the blocks
// after it still load.
bool CFontManager::ReadFont(LoadStream* ls, const nuk::CStr& name) {
    Install(ls, kFontWords, kFontIds);
    SFontSettings settings;
    const char* fileName = ls->GetFileName();
    // Keywords may come in any order. A repeated one replaces the earlier value, except
    // CHAR_RANGE, which adds another range.
    for (int key = ls->GetKey(); key != fb_end; key = ls->GetKey()) {
        bool atEnd = false, secondAtEnd = false;
        switch (key) {
        case fb_file: {
            const char* file = ls->GetString();
            atEnd = file == nullptr;
            if (!atEnd) settings.file = file;
            settings.hasFile = !atEnd;
            break;
        }
        case fb_kerning: settings.kerning = true; break;
        case fb_antialiasing: settings.antialiasing = true; break;
        case fb_no_autohint: settings.noAutohint = true; break;
        case fb_char_range: {
            const int first = ls->GetInt(nullptr, &atEnd);
            // The second read has a flag of its own, so it cannot overwrite what the first one
            // reported.
            const int last = ls->GetInt(nullptr, &secondAtEnd);
            atEnd = atEnd || secondAtEnd;
            if (atEnd) break;
            // Nothing may index the character table outside 0..0xFFFF.
            if (first < 0 || last < 0 || first >= CFont::kCharCount || last >= CFont::kCharCount) {
                CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "\"%s\": font \"%s\": CHAR_RANGE refused\n",
                                 fileName, name.GetText());
                NUK_ASSERT_RLS("[%i, %i]: invalid chars range", first, last);
                // Just this range is dropped: atEnd is still false, so the rest of the block is
                // read as usual.
                break;
            }
            settings.ranges.emplace_back(first, last);
            break;
        }
        case fb_char_height: settings.height = ls->GetInt(nullptr, &atEnd); break;
        case fb_char_width: settings.width = ls->GetInt(nullptr, &atEnd); break;
        case fb_variant_bold:
        case fb_variant_italic: {
            // Index 0 is bold and 1 is italic, the same numbers CHTElem::SetStyle passes when it
            // asks for a variant.
            const int variant = key == fb_variant_bold ? 0 : 1;
            const char* variantName = ls->GetString();
            atEnd = variantName == nullptr;
            if (!atEnd) settings.variants[variant] = variantName;
            settings.hasVariant[variant] = !atEnd;
            break;
        }
        default: atEnd = true; break;  // not a keyword of the block, or the end of the file
        }
        if (atEnd) {
            NUK_ASSERT_RLS("\"%s\": parse error loading font\n", fileName);
            return false;
        }
    }
    if (!settings.hasFile) {
        NUK_ASSERT_RLS("\"%s\": no file for font \"%s\"\n", fileName, name.GetText());
        return false;
    }
    // Zero stands for "not given", so "CHAR_HEIGHT 0" alone is refused like a block without a
    // size.
    if (settings.height == 0 && settings.width == 0) {
        NUK_ASSERT_RLS("\"%s\": no size for font \"%s\"\n", fileName, name.GetText());
        return false;
    }
    // One size is enough: CHAR_HEIGHT 16 without CHAR_WIDTH gives 16 by 16.
    if (settings.height == 0) settings.height = settings.width;
    if (settings.width == 0) settings.width = settings.height;

    // Lookups answer the first font of a name: a second one could never be found.
    if (CheckFont(name) >= 0) {
        NUK_ASSERT_RLS("\"%s\": font name \"%s\" already taken; font refused\n", fileName, name.GetText());
        return true;
    }
    // Registering waits until the checks that can refuse the block are done, as nothing here takes
    // a registered font back.
    const int id = RegisterFont(name, settings.file, false);
    // A font whose file cannot be used has been reported and answers as font 0; its block
    // changes nothing of font 0.
    if (id == 0) return true;
    CFont* font = FindFontObject(id);
    font->SetAntialiasing(settings.antialiasing, false);
    // The file names the exception, so the flag is turned round: autohinting is on unless
    // NO_AUTOHINT was given.
    font->SetAutohint(!settings.noAutohint, false);
    SetKerning(id, settings.kerning);
    SetFontSize(id, settings.height, settings.width);
    for (int variant = 0; variant < 2; ++variant)
        if (settings.hasVariant[variant]) font->SetVariantName(variant, settings.variants[variant]);
    // A 64-bit sum, because the number of ranges is not limited: with differences of up to 65535,
    // some 32769 ranges would overflow an int.
    long long glyphs = 0;
    for (const std::pair<int, int>& range : settings.ranges) glyphs += range.second - range.first;
    // One reservation covers the ranges together, so it has to come before the first AddChars.
    font->ReserveGlyphs(glyphs);
    for (const std::pair<int, int>& range : settings.ranges) AddChars(id, range.first, range.second);
    CreateMaterial(id);
    // The face is given up last, after the glyphs have been added and the material made.
    font->ReleaseFace();
    return true;
}
