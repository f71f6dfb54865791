// The TEXT block of window descriptions: CGUIText::LoadFromSream and CGUIText::SaveToStream.
// The block is outside input: every loop ends at the end of the input, and a state word is
// mapped to a state only through the table below.
//
//   TEXT "<key>"                       (the window reads and writes TEXT and the key's place)
//     POSX | POSX_RIGHT | POSX_CENTER <int>   POSY <int>   WIDTH <int>   HEIGHT <int>
//     ALPHA <float>   INIT_COLORS_FROM_WIN   FONT "<name>"   HYPERTEXT   SCROLLABLE
//     TEXT_SHADED <state words> END_OF_TEXT_SHADED
//     TEXT_COLOR TEXT_COLOR_<state> <r> <g> <b> ... TEXT_COLOR_SHADED <r> <g> <b> END_OF_TEXT_COLOR
//   END_OF_TEXT

#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/GUIText.h"

namespace {

// Reader ids; the writer's table has no END_OF_TEXT and numbers the words after it one lower.
enum {
    kw_posx = 1,
    kw_posy,
    kw_alpha,
    kw_init_colors_from_win,
    kw_text_color,
    kw_end_of_text,
    kw_width,
    kw_height,
    kw_end_of_text_color,
    // The 13 colour words take ids 10 to 22, so TEXT_COLOR_SHADED is 23. Their order must match
    // kStateOfWord, because StateOf turns an id into a table index by subtracting this first id.
    kw_color_first,  // 13 colour words, in the state-word order
    kw_text_color_shaded = kw_color_first + 13,
    kw_text_shaded,
    kw_end_of_text_shaded,
    // These ids run from 26 to 38 and follow the same word order as the colour words, so one table
    // serves both blocks.
    kw_state_first,  // 13 state words
    kw_posx_right = kw_state_first + 13,
    kw_posx_center,
    kw_posx_leftright,
    kw_font,
    kw_hypertext,
    kw_scrollable,
    kw_count = kw_scrollable
};
// Checks only the enum. A word added to the enum also needs its string at the same place in
// kReaderWords, since a missing initializer would leave a null entry there without a compile
// error.
static_assert(kw_count == 44, "the TEXT block's reader table has 44 words");

constexpr int kStateWordCount = 13;
// The state words in file order and the colour state each names; CHECKED_AND_FOCUSED_AND_PRESSED
// names none.
const int kStateOfWord[kStateWordCount] = {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, -1, 10, 11};

// Entry i belongs to id i + 1, which is why the reader gets a word's spelling back as
// kReaderWords[word - 1]. The order must therefore follow the enum exactly.
const char* const kReaderWords[kw_count] = {
    "POSX",
    "POSY",
    "ALPHA",
    "INIT_COLORS_FROM_WIN",
    "TEXT_COLOR",
    "END_OF_TEXT",
    "WIDTH",
    "HEIGHT",
    "END_OF_TEXT_COLOR",
    "TEXT_COLOR_DEFAULT",
    "TEXT_COLOR_FOCUSED",
    "TEXT_COLOR_ACTIVE",
    "TEXT_COLOR_FOCUSED_AND_ACTIVE",
    "TEXT_COLOR_PRESSED",
    "TEXT_COLOR_DISABLED",
    "TEXT_COLOR_CHECKED_AND_DISABLED",
    "TEXT_COLOR_CHECKED",
    "TEXT_COLOR_CHECKED_AND_PRESSED",
    "TEXT_COLOR_CHECKED_AND_FOCUSED",
    "TEXT_COLOR_CHECKED_AND_FOCUSED_AND_PRESSED",
    "TEXT_COLOR_CHECKED_AND_ACTIVE",
    "TEXT_COLOR_CHECKED_AND_FOCUSED_AND_ACTIVE",
    "TEXT_COLOR_SHADED",
    "TEXT_SHADED",
    "END_OF_TEXT_SHADED",
    "DEFAULT",
    "FOCUSED",
    "ACTIVE",
    "FOCUSED_AND_ACTIVE",
    "PRESSED",
    "DISABLED",
    "CHECKED_AND_DISABLED",
    "CHECKED",
    "CHECKED_AND_PRESSED",
    "CHECKED_AND_FOCUSED",
    "CHECKED_AND_FOCUSED_AND_PRESSED",
    "CHECKED_AND_ACTIVE",
    "CHECKED_AND_FOCUSED_AND_ACTIVE",
    "POSX_RIGHT",
    "POSX_CENTER",
    "POSX_LEFTRIGHT",
    "FONT",
    "HYPERTEXT",
    "SCROLLABLE",
};

// Derives the id lists and the writer's word list from kReaderWords, so that reader and writer
// cannot drift apart in spelling.
struct SKeywordTables {
    int readerIds[kw_count];
    const char* writerWords[kw_count - 1];
    int writerIds[kw_count - 1];
    SKeywordTables() {
        for (int i = 0; i < kw_count; ++i) readerIds[i] = i + 1;
        for (int i = 0, w = 0; i < kw_count; ++i) {
            // From here on w lags one behind i. WIDTH has reader id 7 but lands in writer slot 5
            // with id 6, which is what W(7) returns.
            if (i + 1 == kw_end_of_text) continue;
            writerWords[w] = kReaderWords[i];
            writerIds[w] = w + 1;
            ++w;
        }
    }
};
const SKeywordTables kTables;

// The writer's id of a reader id.
int W(int readerId) { return readerId < kw_end_of_text ? readerId : readerId - 1; }

// The colour state of a colour or state word at offset from its first word, or -1.
int StateOf(int key, int first) {
    // Example: TEXT_COLOR_DISABLED is id 15, so its offset is 5 and its state is 4. An unknown
    // word's -1 gives a negative offset and ends as -1 instead of indexing the table.
    const int offset = key - first;
    return offset >= 0 && offset < kStateWordCount ? kStateOfWord[offset] : -1;
}

// Where the reader stands.
enum EBlock { blk_text, blk_color, blk_shadow };

}  // namespace

// On failure the old text, cursor and dirty flags stay, but settings read before the error have
// already been changed. Settings the block does not name keep their earlier values, apart from the
// two mode flags.
int CGUIText::LoadFromSream(LoadStream* ls) {
    ls->SetKeywords(kReaderWords, kTables.readerIds, nullptr, kw_count);
    // The block has words that switch these modes on but none that switch them off, so both must
    // start as false for an absent word to mean plain, unscrolled text.
    m_hypertext = false;
    m_scrollable = false;
    nuk::CStr key;
    if (ReadBlock(ls, key) != 0) return -1;
    m_text = CMLString(key.GetText());
    // The old positions counted characters of the previous text and could lie past the end of the
    // new one.
    m_firstVisible = 0;
    m_cursor = 0;
    m_dirty = true;
    m_visibleDirty = true;
    return 0;
}

// A small state machine: block says which words are valid at the moment, and only END_OF_TEXT in
// the outer block returns 0. Leaving the loop by cutShort leads to the message about the early
// end; a misplaced word returns -1 from inside the loop.
int CGUIText::ReadBlock(LoadStream* ls, nuk::CStr& key) {
    const char* keyText = ls->GetString();
    bool cutShort = keyText == nullptr;
    if (!cutShort) key = keyText;
    EBlock block = blk_text;
    bool colorBlockRead = false;
    bool shadowBlockRead = false;
    while (!cutShort) {
        const int word = ls->GetKey();
        // Each branch clears this for a word it does not accept, so the error is reported in one
        // place after the branches.
        bool taken = true;
        bool atEnd = false;
        int values[3] = {0, 0, 0};
        // The three ints of a colour word.
        auto readColor = [&] {
            // All three reads are always made, and atEnd collects their end flags, so an end met
            // at the first number is not lost when the later ones are read.
            for (int& v : values) {
                bool end = false;
                v = ls->GetInt(nullptr, &end);
                atEnd = atEnd || end;
            }
        };
        // A word of -1 alone is not enough to mean the end, as an unknown word gives it too.
        // Without an end or refused input it goes on to the branches and is reported as an
        // incorrect key.
        if (word == -1 && (ls->Eof() || ls->RefusedInput())) {
            cutShort = true;
            break;
        }
        if (block == blk_color) {
            const int state = StateOf(word, kw_color_first);
            if (word == kw_end_of_text_color) {
                block = blk_text;
            } else if (word == kw_text_color_shaded) {
                readColor();
                for (int i = 0; i < 3; ++i) m_shadowColor[i] = values[i];
                m_shadowGiven = true;
            } else if (state >= 0) {
                readColor();
                // Marking the colour as own is what makes WriteColorBlock write it out again.
                m_colors[state] = SStateColor{values[0], values[1], values[2], cs_own};
            } else {
                taken = false;
            }
        } else if (block == blk_shadow) {
            const int state = StateOf(word, kw_state_first);
            if (word == kw_end_of_text_shaded) {
                block = blk_text;
            } else if (state >= 0) {
                m_shaded[state] = true;
            } else {
                taken = false;
            }
        } else {
            switch (word) {
            case kw_end_of_text:
                return 0;
            case kw_posx:
                // Both members get the value: with POSX 12, the drawn x and the alignment base are
                // 12.
                m_alignmentBase = m_x = gui_numbers::ReadDescribedInt(*ls, kReaderWords[word - 1], &atEnd);
                m_alignment = ta_left;
                break;
            case kw_posx_right:
            case kw_posx_center:
                // Only the base is set, since the drawn x also depends on the owner's width.
                // LoadFromSream marks the text dirty afterwards, so that x is worked out before
                // drawing.
                m_alignmentBase = gui_numbers::ReadDescribedInt(*ls, kReaderWords[word - 1], &atEnd);
                m_alignment = word == kw_posx_right ? ta_right : ta_centered;
                break;
            case kw_posx_leftright:
                break;
            case kw_posy:
                m_y = gui_numbers::ReadDescribedInt(*ls, kReaderWords[word - 1], &atEnd);
                break;
            case kw_alpha:
                m_alpha = ls->GetFloat(nullptr, &atEnd);
                break;
            case kw_width:
                m_maxWidth = gui_numbers::ReadDescribedInt(*ls, kReaderWords[word - 1], &atEnd);
                break;
            case kw_height:
                m_maxHeight = gui_numbers::ReadDescribedInt(*ls, kReaderWords[word - 1], &atEnd);
                break;
            case kw_init_colors_from_win:
                m_colorsFromWindow = true;
                break;
            case kw_text_color:
                m_colorsGiven = true;
                // A second colour block is not entered: its words are errors.
                if (!colorBlockRead) block = blk_color;
                colorBlockRead = true;
                break;
            case kw_text_shaded:
                // A repeated TEXT_SHADED leaves the reader in the outer block, where the state
                // words that follow are incorrect keys.
                if (!shadowBlockRead) block = blk_shadow;
                shadowBlockRead = true;
                m_shadowGiven = true;
                break;
            case kw_font: {
                const char* name = ls->GetString();
                if (name == nullptr)
                    atEnd = true;
                else
                    SetFontByName(name);
                break;
            }
            case kw_hypertext:
                m_hypertext = true;
                break;
            case kw_scrollable:
                m_scrollable = true;
                break;
            default:
                taken = false;
                break;
            }
        }
        // Tested before taken, so input that stops in the middle of a value is reported as a block
        // cut short. The value may already have been stored by then.
        if (atEnd) {
            cutShort = true;
            break;
        }
        if (!taken) {
            CConsole::Printf(AppConsole(), MT_GUI_ERROR, 0, "Incorrect key in CGUIText::LoadFromSream(), tmp: %s\n",
                             ls->GetTokenBuffer());
            return -1;
        }
    }
    CConsole::Printf(AppConsole(), MT_GUI_ERROR, 0, "\"%s\": TEXT block ends before END_OF_TEXT\n",
                     ls->GetFileName());
    return -1;
}

// Uses the writer's word table, so each id must pass through W(); a raw reader id above
// END_OF_TEXT would name the following word. The reader takes the outer words in any order, so the
// order here is free.
int CGUIText::SaveToStream(SaveStream* ss) {
    ss->SetKeywords(kTables.writerWords, kTables.writerIds, nullptr, kw_count - 1);
    WritePosition(ss);
    ss->WriteKeyIntLine(W(kw_posy), gui_numbers::ToDescribedRange(m_y));
    ss->WriteKeyIntLine(W(kw_width), gui_numbers::ToDescribedRange(m_maxWidth));
    ss->WriteKeyIntLine(W(kw_height), gui_numbers::ToDescribedRange(m_maxHeight));
    // 1 is the default a new text starts with, so the word is left out for it.
    if (m_alpha != 1.0f) ss->WriteKeyFloatLine(W(kw_alpha), m_alpha);
    WriteShadowBlock(ss);
    if (m_colorsFromWindow) ss->WriteKeyLine(W(kw_init_colors_from_win));
    WriteColorBlock(ss);
    // A font taken over from the parent is not written, as naming it would turn it into the text's
    // own on the next load.
    if (m_fontSource == cs_own) {
        CFontManager* fonts = Fonts();
        // Without a font manager, or when it does not know the font number, the name last given is
        // written, so the description keeps its font.
        const bool known = fonts != nullptr && fonts->IsFont(m_font);
        ss->WriteKeyStringLine(W(kw_font), known ? fonts->GetFontName(m_font) : m_fontName);
    }
    if (m_hypertext) ss->WriteKeyLine(W(kw_hypertext));
    if (m_scrollable) ss->WriteKeyLine(W(kw_scrollable));
    return 0;
}

void CGUIText::WritePosition(SaveStream* ss) const {
    // An aligned text writes the offset it was given: its drawn x depends on the owner's
    // width and the text's, which may differ when the description is read again.
    switch (m_alignment) {
    case ta_right:
        ss->WriteKeyIntLine(W(kw_posx_right), gui_numbers::ToDescribedRange(m_alignmentBase));
        break;
    case ta_centered:
        ss->WriteKeyIntLine(W(kw_posx_center), gui_numbers::ToDescribedRange(m_alignmentBase));
        break;
    default:
        ss->WriteKeyIntLine(W(kw_posx), gui_numbers::ToDescribedRange(m_x));
        break;
    }
}

void CGUIText::WriteShadowBlock(SaveStream* ss) const {
    bool any = false;
    for (bool shaded : m_shaded) any = any || shaded;
    // Without a shaded state the whole block is omitted, including its opening and closing words.
    if (!any) return;
    ss->WriteKeyLine(W(kw_text_shaded));
    for (int word = 0; word < kStateWordCount; ++word) {
        const int state = kStateOfWord[word];
        // The word's place gives the id and the table gives the flag to test: DISABLED is word 5,
        // so m_shaded[4] is tested and id 31 is written as W(31) = 30. The test for a negative
        // state must come first, as one word maps to -1.
        if (state >= 0 && m_shaded[state]) ss->WriteKeyLine(W(kw_state_first + word));
    }
    ss->WriteKeyLine(W(kw_end_of_text_shaded));
}

// Depends on the flag that TEXT_COLOR sets when read, so a block without any own colour is still
// written with its opening and closing words.
void CGUIText::WriteColorBlock(SaveStream* ss) const {
    if (!m_colorsGiven) return;
    ss->WriteKeyLine(W(kw_text_color));
    ss->IncIndent();
    for (int word = 0; word < kStateWordCount; ++word) {
        const int state = kStateOfWord[word];
        // Inherited, derived and unset colours are skipped; written out, they would come back as
        // own colours and no longer follow the parent or the window.
        if (state < 0 || m_colors[state].source != cs_own) continue;
        const SStateColor& c = m_colors[state];
        ss->WriteKeyInt3Line(W(kw_color_first + word), c.r, c.g, c.b);
    }
    bool anyShaded = false;
    for (bool shaded : m_shaded) anyShaded = anyShaded || shaded;
    // The shadow colour goes inside the colour block, because the reader accepts TEXT_COLOR_SHADED
    // only there.
    if (anyShaded) ss->WriteKeyInt3Line(W(kw_text_color_shaded), m_shadowColor[0], m_shadowColor[1], m_shadowColor[2]);
    ss->DecIndent();
    ss->WriteKeyLine(W(kw_end_of_text_color));
}
