// The description blocks that belong to a component's text part and window model.

#include "libkestle/gui/Wnd.h"

int CGUIWnd::ReadTextBlock(LoadStream* /*stream*/) { return -1; }

int CGUIWnd::ReadModelBlock(LoadStream* /*stream*/) { return -1; }

void CGUIWnd::LoadModelParts() {}

void CGUIWnd::SetTextBoxSize(int /*width*/, int /*height*/) {}

const char* CGUIWnd::GetTextKey() const {
    const CMLString* text = GetText();
    return text != nullptr ? text->GetText() : "";
}

void CGUIWnd::WriteTextBlock(SaveStream* /*stream*/) {}

void CGUIWnd::WriteModelBlock(SaveStream* /*stream*/) {}
