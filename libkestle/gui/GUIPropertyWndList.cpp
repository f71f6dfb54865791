// The window level's editor properties.

#include "libkestle/gui/Wnd.h"

void CGUIWnd::BuildEditorPropertyList() {}
void CGUIWnd::AddFontProperties() {}
