#pragma once
// CMainWndContext: the main window's brackets around GL work (SetContext(true) for the
// scope, ReSetContext(true) at its end), for the managers that make, use and delete GL
// objects outside a window's own calls. Without an application or a main window it does
// nothing.

class CBasicOglWnd;

class CMainWndContext {
public:
    CMainWndContext();
    ~CMainWndContext();
    CMainWndContext(const CMainWndContext&) = delete;
    CMainWndContext& operator=(const CMainWndContext&) = delete;

private:
    CBasicOglWnd* m_window;
};
