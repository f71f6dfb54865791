// The description blocks that belong to a component's text part and window model.

#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/Wnd.h"

int CGUIWnd::ReadTextBlock(LoadStream* stream) {
    if (m_textPart->LoadFromSream(stream) != 0) return -1;
    RebuildText();
    return 0;
}

int CGUIWnd::ReadModelBlock(LoadStream* /*stream*/) { return -1; }

void CGUIWnd::LoadModelParts() {}

void CGUIWnd::SetTextBoxSize(int width, int height) {
    if (width >= 0) m_textPart->SetMaxWidth(width);
    if (height >= 0) m_textPart->SetMaxHeight(height);
}

const char* CGUIWnd::GetTextKey() const { return m_textPart->GetText().GetText(); }

void CGUIWnd::WriteTextBlock(SaveStream* stream) { m_textPart->SaveToStream(stream); }

void CGUIWnd::WriteModelBlock(SaveStream* /*stream*/) {}
