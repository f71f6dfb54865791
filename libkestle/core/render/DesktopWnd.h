#pragma once
// CDesktopWnd: the application's main window. An OpenGL window that owns the GUI window
// manager, forwards every input event to it, runs the per-frame idle step that lets the GUI
// update and draw, initialises OpenGL (extensions and their report, limits, default GL
// state, the managers that need the extensions), applies the display settings of the
// configuration and saves screenshots.
//
// The GUI coordinate space is the client area in pixels: the viewport is the whole client
// area and both scales are 1.

#include "NUK/Str.h"
#include "libkestle/core/render/BasicOglWnd.h"

class CGUITextOut;
class CLocalizationPack;

class CDesktopWnd : public CBasicOglWnd {
public:
    // After this many GUI messages in one idle step the step stops handling them.
    static constexpr int kMaxQueuedMessagesPerFrame = 10000;

    // Takes over gui (deleted by Destroy), or makes a new GUI window manager when gui is
    // null. The rest as CBasicOglWnd.
    CDesktopWnd(CGUIWndManager* gui, void* instance, int x, int y, int width, int height);
    // The same for a desktop whose localization pack loads that pack file. The converter
    // passes an empty name.
    CDesktopWnd(CGUIWndManager* gui, const nuk::CStr& localizationName, void* instance, int x, int y, int width,
                int height);
    // The older build's fullscreen desktop (legacy/ defines it).
    CDesktopWnd(CGUIWndManager* gui, void* instance, short width, short height);
    // A GUI window manager still owned (Destroy was not called) is deleted.
    ~CDesktopWnd() override;

    // Restores the gamma ramp when "system/gamma" changed it, deletes the GUI window
    // manager, releases a clipped cursor, then CBasicOglWnd::Destroy.
    void Destroy() override;
    // Shows the window (a desktop made on a pbuffer for another desktop is not shown), once.
    void ShowWithAccelerators(const char* resourceName) override;
    void Show() override;

    // The frame: the GUI handles its queued messages (at most kMaxQueuedMessagesPerFrame,
    // then a report), then its frame passes and its drawing inside the context brackets.
    void OnIdleBegin() override;
    void OnIdlePaused() override;

    // Input: the base handler keeps the state, then the GUI gets the event.
    void OnMouseMove(int dx, int dy, unsigned keyFlags) override;
    void OnLButtonUp(unsigned keyFlags) override;
    void OnLButtonDown(unsigned keyFlags) override;
    void OnMButtonUp(unsigned keyFlags) override;
    void OnMButtonDown(unsigned keyFlags) override;
    void OnRButtonUp(unsigned keyFlags) override;
    void OnRButtonDown(unsigned keyFlags) override;
    void OnMouseWheel(int notches, unsigned keyFlags) override;
    void OnKeyDown(int key, intptr_t keyData, int flags) override;
    void OnUserMessage() override;
    void OnKeyUp(int key) override;
    void OnChar(int character, intptr_t keyData) override;
    // Sent on to the application's command window when it has another one; answers 0.
    int OnCommand(int code, int id, platform::WindowHandle control) override;
    void OnSize(int width, int height, int sizeType) override;
    int OnSetFocus() override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;

    // A desktop on a pbuffer of parent; with share it borrows parent's managers. 0 or -1.
    virtual int CreatePbufferDesktop(CDesktopWnd* parent, bool share, int redBits, int greenBits, int blueBits,
                                     int alphaBits, int depthBits, int stencilBits, bool floatPixels);
    // The desktop on an existing window object (dc 0: a new surface). 0 or -1.
    virtual int CreateGLOnWindowHandle(float modelParam, platform::WindowHandle window, platform::GlSurface dc,
                                       int colorBits, int alphaBits, int depthBits, int stencilBits);
    // Reads the display settings, creates the window, its context and the managers, then
    // initialises OpenGL. 0, or -1 when the window's context or a manager could not be made
    // (reported; nothing else runs then).
    virtual int CreateGL(float modelParam, int colorBits, int alphaBits, int depthBits, int stencilBits,
                         bool noCursor, bool borderless, bool caption, bool resizable, const char* menuName);
    // Resizes the window so that its client area is width x height (nothing when it is
    // already, unless forced). Answers whether the window was resized (or the width when
    // nothing had to change).
    virtual int SetClientSize(int width, int height, bool force);

    // Extension loading and report, limits, default GL state and the managers that need
    // the extensions. Answers 0.
    int InitGL();
    // The GUI side of Show: the text output with its font table (or the parent desktop's),
    // then the cursor clipping.
    void InitGUI();
    // The text output a desktop makes for itself; the caller owns it.
    virtual CGUITextOut* CreateTextOutput();

    // Quit request to the GUI window manager (which may end the application's loop).
    void RequestClose();
    // Renews the cursor clipping of a desktop that clips it.
    void ReclipMouse(bool clip);

    // "screenshots/sshot_<local date and time>.tga" (format 1) or ".jpg" (any other).
    // Answers SaveScreenshot's result.
    int TakeScreenshot(int format);
    // The client area as a JPEG file (a name ending in "jpg", any case) or a TGA file (any
    // other name), made at its own name as written in folders found without regard to case.
    // 0, or -1 after a report when it could not be written.
    int SaveScreenshot(const char* name);

    CGUIWndManager* GetGUIWndManager() const override { return m_gui; }
    // The GUI's text output: null until the desktop is shown.
    CGUITextOut* GetGUITextOut() const { return m_textOut; }
    // The GUI's localization pack (null after Destroy); flag is not read.
    CLocalizationPack* GetLocalizationPack(bool flag = false) const {
        (void)flag;
        return m_localizationPack;
    }
    int GetMaxTextureUnits() const { return m_maxTextureUnits; }
    int GetMaxTextureSize() const { return m_maxTextureSize; }
    int GetMaxAnisotropy() const { return m_maxAnisotropy; }
    CDesktopWnd* GetParentDesktop() const { return m_parentDesktop; }
    bool IsMouseClipped() const { return m_mouseClipped; }

    int GetViewportX() const { return 0; }
    int GetViewportY() const { return 0; }
    int GetViewportWidth() const { return m_width; }
    int GetViewportHeight() const { return m_height; }
    int GetVirtualWidth() const { return m_width; }
    int GetVirtualHeight() const { return m_height; }
    float GetScaleX() const { return 1.0f; }
    float GetScaleY() const { return 1.0f; }
    int ScreenToVirtualX(int x) const { return x; }
    int ScreenToVirtualY(int y) const { return y; }
    int VirtualToScreenX(int x) const { return x; }
    int VirtualToScreenY(int y) const { return y; }
    int GetOrthoLeft() const { return 0; }
    int GetOrthoRight() const { return m_width; }
    int GetOrthoTop() const { return m_height; }
    int GetOrthoBottom() const { return 0; }
    // Copies in ({x, y, width, height}) to out; with flip, y counts from the bottom.
    void VirtualToScreenRect(const int in[4], int out[4], bool flip) const;

private:
    // Configuration reads and the colour bits of the display (steps shared by both ways of
    // making the window); the texture arguments come back through the pointers.
    void ReadDisplaySettings(int* colorBits, int* alphaBits, int* stencilBits, bool* completeTextureUpdate,
                             bool* forceTexsMutable, int* textureScale);
    // What follows a made context: the material setting, the gamma and InitGL.
    int FinishCreation(int result);
    void ForwardButton(int id);
    void ForwardKey(int id, int key, int b, int c);

    const char* m_name = "DesktopWnd";
    CGUIWndManager* m_gui;          // owned
    CGUITextOut* m_textOut = nullptr;  // owned unless borrowed from the parent desktop
    CLocalizationPack* m_localizationPack;  // owned
    int m_maxTextureSize = 0;
    int m_maxTextureUnits = 1;
    int m_maxAnisotropy = 1;
    CDesktopWnd* m_parentDesktop = nullptr;
    bool m_mouseClipped = false;
    bool m_shown = false;
};
