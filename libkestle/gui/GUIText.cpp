/*
 * Holds a component's text with its font, colours, cursor and visible range, and draws it through
 * the desktop's text output. Changes mostly just set flags: m_dirty asks for a new position and
 * hypertext model, which PrepareForDrawing provides, and m_visibleDirty for a new cut of the shown
 * text, which GetVisibleSubstring provides. Editing changes m_text, places m_cursor relative to
 * m_firstVisible and ends in UpdateVisibleRange, which scrolls and has the owner rebuild its text.
 * Fonts are reached through the owner at each use; without them measured widths are 0.
 */
#include "libkestle/gui/GUIText.h"

#include <algorithm>

#include "NUK/Assert.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/GUITextOut.h"
#include "platform/GuiSystem.h"

namespace {

// The system colour of each text colour state when the colours come from the window.
const int kStateSysColors[CGUIText::kStateCount] = {
    platform::kColorWindowText,    platform::kColorWindowText,    platform::kColorWindowText,
    platform::kColorWindowText,    platform::kColorGrayText,      platform::kColorHighlightText,
    platform::kColorGrayText,      platform::kColorHighlightText, platform::kColorHighlightText,
    platform::kColorHighlightText, platform::kColorHighlightText, platform::kColorHighlightText,
};

constexpr float kByteToFloat = 1.0f / 255.0f;

// Guards the arrays that are indexed by state; callers either refuse a bad state or fall back to
// state 0.
bool ValidState(int state) { return state >= 0 && state < CGUIText::kStateCount; }

}  // namespace

CGUIText::CGUIText(CGUIDrawable* owner) : m_owner(owner) {}

// Copies text, layout, font and colours for a new owner. The hypertext model, the cut visible text
// and both dirty flags are not taken over, so the copy never shares a model with its source.
CGUIText::CGUIText(const CGUIText& source, CGUIDrawable* owner) : m_owner(owner) {
    if (owner == nullptr) {
        // A text without its component could measure, localize or draw nothing.
        NUK_ASSERT_RLS("neni _wnd\n");
        return;
    }
    m_x = source.m_x;
    m_y = source.m_y;
    m_text = source.m_text;
    m_firstVisible = source.m_firstVisible;
    m_lastLength = source.m_lastLength;
    m_maxWidth = source.m_maxWidth;
    m_maxHeight = source.m_maxHeight;
    m_hypertext = source.m_hypertext;
    m_parseFlag = source.m_parseFlag;
    m_layoutFlag = source.m_layoutFlag;
    m_alpha = source.m_alpha;
    m_scrollable = source.m_scrollable;
    m_font = source.m_font;
    m_fontSource = source.m_fontSource;
    m_fontName = source.m_fontName;
    m_alignmentBase = source.m_alignmentBase;
    m_cursor = source.m_cursor;
    m_alignment = source.m_alignment;
    m_colorsFromWindow = source.m_colorsFromWindow;
    for (int i = 0; i < kStateCount; ++i) {
        m_colors[i] = source.m_colors[i];
        m_shaded[i] = source.m_shaded[i];
    }
    m_colorsGiven = source.m_colorsGiven;
    for (int i = 0; i < 3; ++i) m_shadowColor[i] = source.m_shadowColor[i];
    m_shadowGiven = source.m_shadowGiven;
}

CGUIText::~CGUIText() { ReleaseModel(); }

// ---- Surroundings -----------------------------------------------------------------------------

CDesktopWnd* CGUIText::Desktop() const { return m_owner != nullptr ? m_owner->GetOwner() : nullptr; }

CGUITextOut* CGUIText::TextOut() const {
    CDesktopWnd* desktop = Desktop();
    return desktop != nullptr ? desktop->GetGUITextOut() : nullptr;
}

CFontManager* CGUIText::Fonts() const {
    CGUITextOut* out = TextOut();
    return out != nullptr ? out->GetFontManager() : nullptr;
}

// Measures the units from from up to, but not including, to; a negative to means the end of the
// text. An empty or reversed range, such as (5, 5), gives 0 without asking the font manager.
int CGUIText::Measure(int from, int to) const {
    CFontManager* fonts = Fonts();
    if (fonts == nullptr || (to >= 0 && to <= from)) return 0;
    return fonts->MeasureText(m_font, m_text.GetWText(), from, to);
}

int CGUIText::OwnerWidth() const { return m_owner != nullptr ? m_owner->GetWidth() : 0; }

void CGUIText::InvalidateOwnerText() {
    if (m_owner != nullptr) m_owner->RebuildText();
}

// ---- Text and localization --------------------------------------------------------------------

void CGUIText::SetText(const CMLString& text) {
    m_text = text;
    // A shorter text never leaves the visible range past its end.
    const int length = Length();
    if (m_firstVisible > length) m_firstVisible = length;
    // The cursor counts from m_firstVisible, so that must be limited first. With first 6 and
    // cursor 3, a new text of length 4 gives first 4 and then cursor 0; in the other order the
    // cursor would become 4 - 6 = -2.
    if (m_firstVisible + m_cursor > length) m_cursor = length - m_firstVisible;
    m_dirty = true;
    m_visibleDirty = true;
}

void CGUIText::Localize(const nuk::CStr& section) {
    if (m_text.IsEmpty()) return;
    CDesktopWnd* desktop = Desktop();
    m_text.Localize(section, desktop != nullptr ? desktop->GetLocalizationPack() : nullptr, true);
    m_dirty = true;
    m_visibleDirty = true;
}

void CGUIText::ShowKey() {
    if (m_text.IsEmpty()) return;
    m_text.SetTextFromKey();
    m_dirty = true;
    m_visibleDirty = true;
}

// Text that does not scroll is returned whole. For scrolling text the cut is made only when asked
// for, so several edits in a row cost one rebuild.
const CMLString& CGUIText::GetVisibleText() {
    if (!m_scrollable) return m_text;
    if (m_visibleDirty) GetVisibleSubstring();
    return m_visibleText;
}

void CGUIText::GetSubstring(nuk::CWStr& out, int pos, int count) const {
    const int length = Length();
    // The sum is formed in long long because pos + count could overflow an int. After the report
    // the range is still trimmed: with length 5, pos 3 and count 4, two characters are returned.
    if (pos < 0 || pos > length || (count >= 0 && static_cast<long long>(pos) + count > length))
        NUK_ASSERT_RLS("Attempt to get substring from localized string out of range.\n");
    if (pos < 0) pos = 0;
    // A pos equal to the length is valid and gives an empty string without a report.
    if (pos >= length) {
        out = nuk::CWStr();
        return;
    }
    if (count < 0 || count > length - pos) count = length - pos;
    out.Assign(m_text.GetWText().GetText() + pos, static_cast<unsigned>(count));
}

// ---- Font, size, alignment, colours -----------------------------------------------------------

void CGUIText::SetFont(int font) {
    m_font = font;
    // Marking the font as the text's own keeps InitColorsFromWindow from replacing it with the
    // parent's.
    m_fontSource = cs_own;
    m_dirty = true;
    m_visibleDirty = true;
}

void CGUIText::SetFontByName(const char* name) {
    CFontManager* fonts = Fonts();
    m_fontName = name != nullptr ? name : "";
    // Without a font manager the font becomes 0, but the name has already been kept. SetFont also
    // sets the dirty flags.
    SetFont(fonts != nullptr ? fonts->FindFont(m_fontName) : 0);
}

void CGUIText::SetMaxWidth(int width) {
    // Only the first width counts: -1 stands for unset, so 100 followed by 200 stays 100.
    if (m_maxWidth == -1 && width != -1) m_maxWidth = width;
    m_dirty = true;
    m_visibleDirty = true;
}

void CGUIText::SetMaxHeight(int height) {
    if (m_maxHeight == -1 && height != -1) m_maxHeight = height;
    // The visible cut depends on the width alone, so m_visibleDirty is left as it is.
    m_dirty = true;
}

void CGUIText::SetColor(int state, int r, int g, int b, bool own) {
    if (!ValidState(state)) {
        NUK_ASSERT_RLS("Text colour state %i out of range\n", state);
        return;
    }
    if (own) {
        m_colors[state] = SStateColor{r, g, b, cs_own};
        m_colorsGiven = true;
        m_dirty = true;
        return;
    }
    // The given r, g and b are ignored here. Giving up cs_own is what lets InitColorsFromWindow
    // replace this state's colour; until then the old values stay.
    m_colors[state].source = cs_parent;
    if (m_owner != nullptr) m_owner->UpdateTextColors();
}

const CGUIText::SStateColor& CGUIText::GetStateColor(int state) const {
    return m_colors[ValidState(state) ? state : 0];
}

bool CGUIText::IsShaded(int state) const { return ValidState(state) && m_shaded[state]; }

void CGUIText::SetShaded(int state, bool shaded) {
    if (!ValidState(state)) return;
    m_shaded[state] = shaded;
    // Shading is inherited as a whole: once a single state is given, neither the parent's shadow
    // colour nor its shading of the other states is taken over.
    m_shadowGiven = true;
    m_dirty = true;
}

// Fills in the states that have no own colour. The order of preference is the system colour if
// colours come from the window, then the parent's colour for the same state if that was own or
// inherited, and last the base colour. The base is the parent's state 0, else this text's state 0,
// else black.
void CGUIText::InitColorsFromWindow(const CGUIText* parent) {
    int base[3] = {0, 0, 0};
    const SStateColor* baseSource = nullptr;
    if (parent != nullptr) {
        if (m_fontSource != cs_own) {
            m_font = parent->m_font;
            m_fontSource = cs_parent;
        }
        if (parent->m_colors[0].source != cs_unset) {
            baseSource = &parent->m_colors[0];
            // The flag is only ever switched on by the parent; a text that already uses window
            // colours keeps doing so.
            if (!m_colorsFromWindow) m_colorsFromWindow = parent->m_colorsFromWindow;
        } else if (m_colors[0].source != cs_unset) {
            baseSource = &m_colors[0];
        }
        // Shading that the text was given itself stays; otherwise it follows the parent.
        if (!m_shadowGiven)
            for (int i = 0; i < 3; ++i) m_shadowColor[i] = parent->m_shadowColor[i];
    } else if (m_colors[0].source != cs_unset) {
        baseSource = &m_colors[0];
    }
    if (baseSource != nullptr) {
        base[0] = baseSource->r;
        base[1] = baseSource->g;
        base[2] = baseSource->b;
    }
    for (int s = 0; s < kStateCount; ++s) {
        SStateColor& colour = m_colors[s];
        if (colour.source == cs_own) continue;
        if (m_colorsFromWindow) {
            // Red sits in the lowest byte: 0x00112233 gives red 0x33 (51), green 0x22 (34) and
            // blue 0x11 (17).
            const uint32_t system = platform::GetSysColor(kStateSysColors[s]);
            colour = SStateColor{static_cast<int>(system & 0xFF), static_cast<int>((system >> 8) & 0xFF),
                                 static_cast<int>((system >> 16) & 0xFF), cs_derived};
            continue;
        }
        const SStateColor* inherited = parent != nullptr ? &parent->m_colors[s] : nullptr;
        // A colour that the parent merely derived is not passed on as the state's own; such a
        // state gets the base colour and is marked derived here too.
        if (inherited != nullptr && (inherited->source == cs_own || inherited->source == cs_parent))
            colour = SStateColor{inherited->r, inherited->g, inherited->b, cs_parent};
        else
            colour = SStateColor{base[0], base[1], base[2], cs_derived};
    }
    if (parent != nullptr && !m_shadowGiven)
        for (int s = 0; s < kStateCount; ++s) m_shaded[s] = parent->m_shaded[s];
    m_dirty = true;
}

// ---- Position and mode ------------------------------------------------------------------------

void CGUIText::SetPos(int x, int y) {
    m_x = x;
    // The given x is kept apart because UpdatePosition overwrites m_x. Aligning from m_x itself
    // would shift the text further at each update.
    m_alignmentBase = x;
    m_y = y;
    m_dirty = true;
}

void CGUIText::SetHypertext(bool flag) {
    m_hypertext = flag;
    m_dirty = true;
}

void CGUIText::PrepareForDrawing() {
    if (!m_dirty) return;
    // The model has to be built before the position, because UpdatePosition takes the width of
    // hypertext from it.
    if (m_hypertext) BuildHypertextModel();
    UpdatePosition();
    m_dirty = false;
}

// Works out m_x from m_alignmentBase and the owner's width. With base 10, owner width 200 and text
// width 50, centred text starts at 10 + 100 - 25 = 85 and right-aligned text at 10 + 200 - 50 =
// 160.
void CGUIText::UpdatePosition() {
    if (m_alignment == ta_left) {
        m_x = m_alignmentBase;
        return;
    }
    const int ownerWidth = OwnerWidth();
    if (m_hypertext) {
        const int modelWidth = GetTextWidth();
        m_x = m_alignment == ta_centered
                  ? m_alignmentBase + static_cast<int>(static_cast<float>(ownerWidth - modelWidth) * 0.5f)
                  : m_alignmentBase + ownerWidth - modelWidth;
        return;
    }
    const int textWidth = Measure(0, -1);
    m_x = m_alignment == ta_centered ? m_alignmentBase + ownerWidth / 2 - textWidth / 2
                                     : m_alignmentBase + ownerWidth - textWidth;
}

// ---- Measuring --------------------------------------------------------------------------------

int CGUIText::GetTextWidth() const {
    if (m_hypertext && m_model != nullptr) {
        float box[6];
        m_model->GetBoundingBox(box);
        // The box is read with the larger x in place 0 and the smaller in place 3: 120 and 20 give
        // 100. The opposite order gives 0, never a negative width.
        return box[0] >= box[3] ? static_cast<int>(box[0] - box[3]) : 0;
    }
    return Measure(m_firstVisible, -1);
}

int CGUIText::GetTextHeight() const {
    if (m_hypertext && m_model != nullptr) {
        float box[6];
        m_model->GetBoundingBox(box);
        return box[1] >= box[4] ? static_cast<int>(box[1] - box[4]) : 0;
    }
    const int length = Length();
    if (m_firstVisible >= length) return 0;
    const nuk::WChar* units = m_text.GetWText().GetText();
    // A line break counts only if something follows it, so "a\nb\n" has two lines. Counting starts
    // at the first visible character.
    int lines = 1;
    for (int i = m_firstVisible; i < length; ++i)
        if (units[i] == '\n' && i + 1 < length) ++lines;
    CFontManager* fonts = Fonts();
    return fonts != nullptr ? lines * fonts->GetLineHeight(m_font) : 0;
}

int CGUIText::GetCursorX() const { return Measure(m_firstVisible, m_firstVisible + m_cursor); }

int CGUIText::GetWidthTo(int pos) const {
    // Raising pos to m_firstVisible gives 0 for places left of the view. It also keeps a negative
    // pos from reaching Measure, where it would mean the end of the text.
    const int width = Measure(m_firstVisible, std::max(pos, m_firstVisible));
    return m_maxWidth >= 0 && width > m_maxWidth ? m_maxWidth : width;
}

// ---- Cursor and editing -----------------------------------------------------------------------

int CGUIText::CheckedCursor(int pos) const {
    const int length = Length();
    // The length itself is allowed, as the place behind the last character.
    if (pos >= 0 && pos <= length) return pos;
    NUK_ASSERT_RLS("cursorPos out of Range of localized string\n");
    return pos < 0 ? 0 : length;
}

void CGUIText::SetCursorPos(int pos) {
    // The result is negative when pos lies left of the view. For scrolling text UpdateVisibleRange
    // resolves that: first 5 and pos 2 give -3, then first 2 and cursor 0.
    m_cursor = CheckedCursor(pos) - m_firstVisible;
    UpdateVisibleRange();
}

bool CGUIText::InsertChar(nuk::WChar c) {
    const int at = CheckedCursor(GetCursorPos());
    if (!m_scrollable) {
        // Text that does not scroll must stay below the max width: 90 plus a character of 10 is
        // refused at 100. The test comes before any change, so a refusal leaves text and cursor
        // alone.
        int charWidth = 0;
        if (CFontManager* fonts = Fonts()) {
            const nuk::WChar units[2] = {c, 0};
            charWidth = fonts->MeasureText(m_font, nuk::CWStr(units), 0, -1);
        }
        // Unsigned, so that an unset max width (-1) never refuses.
        if (static_cast<unsigned>(charWidth + GetTextWidth()) >= static_cast<unsigned>(m_maxWidth)) return false;
    }
    if (at >= Length())
        m_text.AppendChar(c);
    else
        m_text.InsertChar(c, at);
    m_visibleDirty = true;
    m_cursor = at + 1 - m_firstVisible;
    UpdateVisibleRange();
    return true;
}

int CGUIText::InsertText(const nuk::CWStr& text) {
    const nuk::WChar* units = text.GetText();
    int inserted = 0;
    // Stops at the first refused character. Those already inserted stay, and the count tells the
    // caller how far it got.
    for (; units[inserted] != 0; ++inserted)
        if (!InsertChar(units[inserted])) break;
    return inserted;
}

void CGUIText::Backspace() {
    const int at = std::min(GetCursorPos(), Length());
    if (at <= 0) return;
    m_text.EraseChar(at - 1);
    m_visibleDirty = true;
    // With the cursor at the left edge of the view this becomes -1, which makes scrolling text
    // move back by one character.
    m_cursor = at - 1 - m_firstVisible;
    UpdateVisibleRange();
}

void CGUIText::DeleteChar() {
    const int at = GetCursorPos();
    if (at < 0 || at >= Length()) return;
    // The cursor stays put, as the following text moves up to it.
    m_text.EraseChar(at);
    m_visibleDirty = true;
    UpdateVisibleRange();
}

// The ends may come in either order: (7, 3) erases four characters from 3. A negative b erases
// from a to the end. The cursor then goes to the start of the gap.
void CGUIText::EraseRange(int a, int b) {
    int start = a;
    if (b >= 0) {
        start = std::min(a, b);
        m_text.EraseSubstring(start, std::max(a, b) - start);
    } else {
        m_text.EraseSubstring(a, -1);
    }
    m_visibleDirty = true;
    // The erase reported a range outside the text; the cursor only follows what was erased.
    const int length = Length();
    // Limited before SetCursorPos, which computes the cursor relative to this value.
    if (m_firstVisible > length) m_firstVisible = length;
    SetCursorPos(std::clamp(start, 0, length));
}

void CGUIText::CursorToEnd() { SetCursorPos(Length()); }

void CGUIText::CursorToHome() { SetCursorPos(0); }

void CGUIText::CursorRight() {
    const int at = GetCursorPos();
    if (at < Length()) SetCursorPos(at + 1);
}

void CGUIText::CursorLeft() {
    const int at = GetCursorPos();
    if (at > 0) SetCursorPos(at - 1);
}

// Restores the rule that the cursor lies within the visible part, scrolling left first and then
// right. Editing and cursor moves end here, so this is also where the owner is told to rebuild.
void CGUIText::UpdateVisibleRange() {
    if (!m_scrollable) {
        m_dirty = true;
        InvalidateOwnerText();
        return;
    }
    if (m_cursor < 0) {
        m_firstVisible = std::max(0, m_firstVisible + m_cursor);
        m_cursor = 0;
        m_visibleDirty = true;
    }
    // The absolute position stays fixed while m_firstVisible moves; m_cursor is worked out from it
    // again below.
    const int cursor = m_firstVisible + m_cursor;
    // The first visible character moves right until the cursor fits. The width from a
    // character to the cursor only shrinks as the character moves right, so the first
    // position that fits is found by halving.
    if (m_maxWidth >= 0 && Measure(m_firstVisible, cursor) > m_maxWidth) {
        // The text from tooWide to the cursor never fits and from fits always does, since the
        // empty range at the cursor has width 0. With characters 10 wide, max width 35 and the
        // cursor at 10, the middles are 5 (50, too wide), 7 (30, fits) and 6 (40, too wide). The
        // view then starts at 7 and m_cursor becomes 3.
        int tooWide = m_firstVisible;
        int fits = cursor;
        while (fits - tooWide > 1) {
            const int middle = tooWide + (fits - tooWide) / 2;
            if (Measure(middle, cursor) > m_maxWidth)
                tooWide = middle;
            else
                fits = middle;
        }
        m_firstVisible = fits;
        m_visibleDirty = true;
    }
    m_cursor = cursor - m_firstVisible;
    // Catches edits that change the text without moving the view.
    if (Length() != m_lastLength) {
        m_lastLength = Length();
        m_visibleDirty = true;
    }
    m_dirty = true;
    InvalidateOwnerText();
}

// Builds the shown text in three steps: add up single advances for a quick estimate, extend while
// the measured width is below the limit, then trim while it is above. The later steps are needed
// because a string's measured width need not equal the sum of its advances.
void CGUIText::GetVisibleSubstring() {
    m_visibleDirty = false;
    // Starting from a full copy makes the early return right when the whole text fits.
    m_visibleText = m_text;
    CFontManager* fonts = Fonts();
    // Without fonts nothing can be measured, and without a max width everything fits.
    if (fonts == nullptr || m_maxWidth < 0) {
        if (m_firstVisible > 0) {
            nuk::CWStr rest;
            GetSubstring(rest, m_firstVisible, -1);
            m_visibleText.SetText(rest);
        }
        return;
    }
    if (m_firstVisible == 0 && Measure(0, -1) <= m_maxWidth) return;

    const nuk::WChar* units = m_text.GetWText().GetText();
    const int length = Length();
    // A reference into m_visibleText, so the loops below edit the result directly.
    nuk::CWStr& shown = m_visibleText.GetWText();
    shown = nuk::CWStr();
    int next = m_firstVisible;
    int advances = 0;
    for (int counter = 0; next < length; ++counter) {
        if (counter >= kLoopGuard) {
            NUK_ASSERT_RLS("Counter exceeds critical value in first while in function GetVisibleSubstring");
            break;
        }
        // The character is added before the check, so the estimate may run one too far. With
        // characters 10 wide and max width 35, four are taken (40) and the last loop drops one,
        // leaving 30.
        shown.Append(units[next]);
        advances += fonts->GetCharAdvance(m_font, units[next]);
        ++next;
        if (advances > m_maxWidth) break;
    }
    int width = fonts->MeasureText(m_font, shown, 0, -1);
    for (int counter = 0; width < m_maxWidth && next < length; ++counter) {
        if (counter >= kLoopGuard) {
            NUK_ASSERT_RLS("Counter exceeds critical value in second while in function GetVisibleSubstring");
            break;
        }
        shown.Append(units[next++]);
        width = fonts->MeasureText(m_font, shown, 0, -1);
    }
    // If even one character is too wide, the text shrinks to empty, and the emptiness test ends
    // the loop.
    for (int counter = 0; width > m_maxWidth && !shown.IsEmpty(); ++counter) {
        if (counter >= kLoopGuard) {
            NUK_ASSERT_RLS("Counter exceeds critical value in third while in function GetVisibleSubstring");
            break;
        }
        shown.Erase(shown.Length() - 1, 1);
        width = fonts->MeasureText(m_font, shown, 0, -1);
    }
}

// ---- Drawing and memory -----------------------------------------------------------------------

void CGUIText::Render(int state, float z) {
    if (m_text.GetWText().IsEmpty()) return;
    if (m_hypertext)
        RenderHypertext(z);
    else
        RenderPlain(ValidState(state) ? state : 0, z);
}

void CGUIText::RenderPlain(int state, float z) {
    // Must come before m_x is read, because this is where a changed alignment, font or text moves
    // it.
    PrepareForDrawing();
    CGUITextOut* out = TextOut();
    if (out == nullptr) return;
    if (m_shaded[state]) {
        // The shadow is printed first, one pixel right and down. Its depth is cut to an int after
        // the subtraction: z 5.0 gives 4 against the text's 5, while z 5.5 gives 5 for both.
        out->PrintLines(m_font, m_x + 1, m_y + 1, static_cast<int>(z - 0.2f), m_shadowColor[0] * kByteToFloat,
                        m_shadowColor[1] * kByteToFloat, m_shadowColor[2] * kByteToFloat, m_alpha, kPrintWidthLimit,
                        kPrintHeightLimit, m_text.GetWText(), m_firstVisible);
    }
    const SStateColor& colour = m_colors[state];
    // The full text is passed with the index to start from, so plain drawing does not use the cut
    // made by GetVisibleSubstring.
    out->PrintLines(m_font, m_x, m_y, static_cast<int>(z), colour.r * kByteToFloat, colour.g * kByteToFloat,
                    colour.b * kByteToFloat, m_alpha, kPrintWidthLimit, kPrintHeightLimit, m_text.GetWText(),
                    m_firstVisible);
}

CMemUsageList& CGUIText::GetMemUsage(CMemUsageList& list) const {
    // Counts the object itself only; sizeof leaves out what its strings and model hold elsewhere.
    list.AddEntry(static_cast<int>(sizeof(CGUIText)), "GUIText", false);
    return list;
}
