// The text of a drawable: when its text is translated, which colour state it is drawn in, and
// when its geometry in the graphics root's meshes must be compiled again. The text itself,
// its font, position and colours are the text part's (CGUIText).

#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/GUITextOut.h"

namespace {

// Two states count as the same when red, green, blue and shading all match. The colour's source is
// left out, so an own colour and an inherited one with equal values need no new glyphs.
bool SameColor(const CGUIText& text, int a, int b) {
    const CGUIText::SStateColor& x = text.GetStateColor(a);
    const CGUIText::SStateColor& y = text.GetStateColor(b);
    return x.r == y.r && x.g == y.g && x.b == y.b && text.IsShaded(a) == text.IsShaded(b);
}

}  // namespace

// With localize set, mode 0 translates through the owner's localization pack, using the main
// window's name as section, or an empty section without a main window. Any other mode resolves the
// text from its key. Without localize the text is taken as given.
void CGUIDrawable::SetText(const CMLString& text, bool localize) {
    CMLString copy(text);
    if (localize && m_localizationMode == 0) {
        CGUIHierarchyObject* main = GetMainWnd();
        const nuk::CStr section(main != nullptr ? main->GetName() : nuk::CStr());
        copy.Localize(section, GetOwner() != nullptr ? GetOwner()->GetLocalizationPack() : nullptr, true);
    } else if (localize) {
        copy.SetTextFromKey();
    }
    const CMLString& current = m_textPart->GetText();
    // An equal text costs nothing, unless RefreshText has raised its flag to force the same text
    // through again.
    if (current == copy && !m_refreshingText) return;
    // Read before the text part gets its new text, because current refers to the text held there.
    const bool hadText = !current.GetWText().IsEmpty();
    m_textPart->SetText(copy);
    m_textPart->CursorToEnd();
    RequestTextGraphics(hadText);
}

const CMLString* CGUIDrawable::GetText() const { return &m_textPart->GetText(); }

// Sends the present text through SetText again. It passes localize as false, so text already
// translated is not translated twice.
void CGUIDrawable::RefreshText() {
    m_refreshingText = true;
    const CMLString text(m_textPart->GetText());
    SetText(text, false);
    m_refreshingText = false;
}

// The x given here is the alignment base, which is also what GetTextPosX returns.
void CGUIDrawable::SetTextPos(int x, int y) {
    if (x == m_textPart->GetAlignmentBase() && y == m_textPart->GetY()) return;
    m_textPart->SetPos(x, y);
    PlaceTextAgain();
    RequestRelayout();
}

void CGUIDrawable::PlaceTextAgain() {
    // An empty text is placed when it gets its characters (it is compiled then).
    if (m_textPart == nullptr || m_textPart->GetText().GetWText().IsEmpty()) return;
    m_textPart->UpdatePosition();
}

void CGUIDrawable::SetTextFont(const char* fontName) {
    CGUITextOut* out = GetOwner() != nullptr ? GetOwner()->GetGUITextOut() : nullptr;
    // A null name is looked up as the empty string; without a text output the font becomes 0.
    m_textPart->SetFont(out != nullptr ? out->GetFontId(nuk::CStr(fontName != nullptr ? fontName : "")) : 0);
}

void CGUIDrawable::UpdateTextColors() {
    CGUIDrawable* parent = ParentDrawable();
    m_textPart->InitColorsFromWindow(parent != nullptr ? parent->m_textPart : nullptr);
}

int CGUIDrawable::GetTextPosX() const { return m_textPart->GetAlignmentBase(); }

int CGUIDrawable::GetTextPosY() const { return m_textPart->GetY(); }

void CGUIDrawable::SetTextPosX(int x) { SetTextPos(x, m_textPart->GetY()); }

void CGUIDrawable::SetTextPosY(int y) { SetTextPos(m_textPart->GetAlignmentBase(), y); }

// Answers 0 when the font manager does not know the stored number or there is no text output.
// GetTextFontId returns the stored number unchecked.
int CGUIDrawable::GetTextFont() const {
    CGUITextOut* out = GetOwner() != nullptr ? GetOwner()->GetGUITextOut() : nullptr;
    const int font = m_textPart->GetFont();
    return out != nullptr && out->GetFontManager()->IsFont(font) ? font : 0;
}

int CGUIDrawable::GetTextFontId() const { return m_textPart->GetFont(); }

void CGUIDrawable::SetTextFontId(int id) {
    m_textPart->SetFont(id);
    RebuildText();
}

bool CGUIDrawable::IsFontChanged() const { return m_textPart->GetFontSource() == CGUIText::cs_own; }

void CGUIDrawable::SetFontChanged(bool own) {
    if (IsFontChanged() == own) return;
    m_textPart->SetFontSource(own ? CGUIText::cs_own : CGUIText::cs_parent);
    UpdateTextColors();
    RebuildText();
}

int CGUIDrawable::GetTextAlignment() const { return m_textPart->GetAlignment(); }

void CGUIDrawable::SetTextAlignment(int alignment) { m_textPart->SetAlignment(alignment); }

bool CGUIDrawable::IsHypertext() const { return m_textPart->IsHypertext(); }

void CGUIDrawable::SetHypertext(bool flag) {
    if (IsHypertext() == flag) return;
    m_textPart->SetHypertext(flag);
    RebuildText();
}

// For a state out of range it returns false and leaves all four outputs untouched.
bool CGUIDrawable::GetStateColor(int state, int& r, int& g, int& b, bool& own) const {
    if (state < 0 || state >= CGUIText::kStateCount) return false;
    const CGUIText::SStateColor& colour = m_textPart->GetStateColor(state);
    r = colour.r;
    g = colour.g;
    b = colour.b;
    own = colour.source == CGUIText::cs_own;
    return true;
}

void CGUIDrawable::SetStateColor(int state, int r, int g, int b, bool own) {
    m_textPart->SetColor(state, r, g, b, own);
    RecolourText();
}

// The caption is resolved from its key here, so SetText must not localize it again. Mode 1 then
// makes later localizing SetText calls resolve by key too, instead of by the main window's
// section.
void CGUIDrawable::SetCaptionText(const char* string) {
    CMLString caption(string);
    caption.SetTextFromKey();
    SetText(caption, false);
    m_localizationMode = 1;
}

// An empty text has no glyphs to recolour, and hypertext is not rebuilt for a change of state
// colour.
void CGUIDrawable::RecolourText() {
    if (m_textPart->GetText().GetWText().IsEmpty() || m_textPart->IsHypertext()) return;
    RebuildText();
}

void CGUIDrawable::RebuildText() { RequestTextGraphics(true); }

void CGUIDrawable::UpdateTextColorsRecursive() {
    // The parent goes first, since each child takes its colours from its parent's text part. A
    // child that is no drawable is skipped together with its subtree.
    UpdateTextColors();
    for (CGUIHierarchyObject* child : controls)
        if (auto* drawable = dynamic_cast<CGUIDrawable*>(child)) drawable->UpdateTextColorsRecursive();
}

int CGUIDrawable::GetTextWidth() const { return m_textPart->GetTextWidth(); }

int CGUIDrawable::GetTextHeight() const { return m_textPart->GetTextHeight(); }

void CGUIDrawable::SetTextColorState(int state) {
    if (state < 0 || state >= CGUIText::kStateCount) return;
    // A disabled component accepts only the two disabled states: asking for 1 (focused) gives 4,
    // while 6 (checked and disabled) stays. This precedes the comparison below, so a disabled
    // component already in 4 returns early when asked for 1.
    if (IsDisabled() && state != 6) state = 4;
    if (state == m_textColorState) return;
    // Glyphs carry their colour: a plain text changing colour is compiled again.
    if (!m_textPart->GetText().GetWText().IsEmpty() && !m_textPart->IsHypertext() &&
        !SameColor(*m_textPart, m_textColorState, state)) {
        // Stored before the rebuild is requested, so the request already sees the new state.
        m_textColorState = state;
        RecolourText();
    }
    // Also reached when the text is empty, is hypertext or keeps its colour: the state still
    // changes, and the window model must follow it.
    m_textColorState = state;
    // Window-model meshes are filtered by the state's letter.
    Invalidate(false);
    m_canvasDirty = true;
    PlayModelTexAnims(false);
}
