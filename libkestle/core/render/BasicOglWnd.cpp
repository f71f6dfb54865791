#include "libkestle/core/render/BasicOglWnd.h"

CBasicOglWnd::CBasicOglWnd(void* instance, int x, int y, int width, int height)
    : CBasicWnd(instance, x, y, width, height) {}

CBasicOglWnd::~CBasicOglWnd() = default;

void CBasicOglWnd::Activate() {}

CGUIWndManager* CBasicOglWnd::GetGUIWndManager() const { return nullptr; }
