/*
 * Brackets a scope with the main window's SetContext and ReSetContext, on the window looked up
 * once at construction.
 */
#include "libkestle/core/render/MainWndContext.h"

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/BasicOglWnd.h"

CMainWndContext::CMainWndContext() {
    CBasicApp* app = GetThisApp();
    m_window = app != nullptr ? app->GetMainWnd() : nullptr;
    if (m_window != nullptr) m_window->SetContext(true);
}

CMainWndContext::~CMainWndContext() {
    if (m_window != nullptr) m_window->ReSetContext(true);
}
