#pragma once
// CBasicOglWnd: a window that owns one OpenGL rendering context, made on an offscreen
// surface of the window's client size or on a pbuffer of its own, keeps the display's
// gamma ramp, and creates, owns and destroys the engine's resource managers. The
// application makes one of them its main window (CBasicApp::SetMainWnd), which activates
// it; every subsystem reaches the managers through the main window's accessors.
//
// Every GL user brackets its GL work with SetContext(true) and ReSetContext(true); both
// leave the current context unchanged: the context made current at creation or by
// Activate stays current. After each GL call whose failure matters, GL code runs the GL
// check (GLCheck.h).

#include <cstdint>

#include "libkestle/core/render/BasicWnd.h"
#include "platform/GlContext.h"

class CGLExtensions;
class CDummyMaterialManager;
class CGUIWndManager;
class CMaterialManager;
class CMeshManager;
class CModelManager;
class CParticleManager;
class CProgramManager;
class CSkeletonManager;
class CTexAnimManager;
class CTextureManager;
class CVertexArrayManager;

class CBasicOglWnd : public CBasicWnd {
public:
    // A window without a window object or context yet; see CBasicWnd. Clear colour black,
    // gamma 1, one sample per pixel.
    CBasicOglWnd(void* instance, int x, int y, int width, int height);
    // The older build's fullscreen window (legacy/ defines it).
    CBasicOglWnd(void* instance, short width, short height);
    ~CBasicOglWnd() override;

    // Deletes the managers (unless they are borrowed) in their order, the extension record,
    // the context and the surface or pbuffer, then CBasicWnd::Destroy.
    void Destroy() override;
    void OnIdleBegin() override;
    void OnIdleEnd() override;
    // Nothing to paint: the GUI draws every frame.
    intptr_t OnPaint(platform::WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam) override;
    // Stores the size and gives a window surface the new client size.
    void OnSize(int width, int height, int sizeType) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;

    // Makes this window's context on a new pbuffer of this window's size, with the given
    // bits, sharing textures and buffers with parent's context; with share the window
    // borrows the parent's managers, else it creates its own. 0, or -1 (reported) when the
    // pbuffer or its context cannot be made.
    virtual int CreatePbuffer(CBasicOglWnd* parent, bool share, int redBits, int greenBits, int blueBits,
                              int alphaBits, int depthBits, int stencilBits, bool floatPixels);
    // Adopts window (CBasicWnd::Attach) and makes the context on dc, or, when dc is 0, on a
    // new surface of the window's client size; managers created. 0, or -1 (reported).
    virtual int CreateOnWindowHandle(float modelParam, bool completeTextureUpdate, bool forceTexsMutable,
                                     int textureScale, platform::WindowHandle window, platform::GlSurface dc,
                                     int colorBits, int alphaBits, int depthBits, int stencilBits);
    // Creates the window (CBasicWnd::Create with the ignored value and the last five
    // arguments), then its context with managers. 0, or -1 (reported) when the pixel format,
    // context or a manager cannot be made: nothing later may run GL calls then.
    virtual int CreateWithWindow(float modelParam, bool completeTextureUpdate, bool forceTexsMutable,
                                 int textureScale, bool ignored, int colorBits, int alphaBits, int depthBits,
                                 int stencilBits, bool noCursor, bool borderless, bool caption, bool resizable,
                                 const char* menuName);
    // Asks the managers to delete what nobody uses any more.
    virtual void DeleteUnusedResources();
    // Creates the managers in their order. The texture arguments are the texture manager's
    // construction values; modelParam is the model manager's. 0, or -1 when one cannot be
    // made (reported; the ones made stay owned and are deleted by Destroy).
    virtual int CreateManagers(bool completeTextureUpdate, bool forceTexsMutable, int textureScale,
                               float modelParam);

    // Pixel format, context, extension record, managers (createManagers) and gamma ramp.
    // colorBits counts the alpha bits too. 0, or -1 after a report when the pixel format,
    // the context or a manager cannot be made.
    int InitContext(float modelParam, bool completeTextureUpdate, bool forceTexsMutable, int textureScale,
                    int colorBits, int alphaBits, int depthBits, int stencilBits, bool createManagers);

    // Makes the window's context current on the calling thread (called when the window
    // becomes the main window). A window without a context has nothing to make current.
    void Activate();
    // The older build's form of Activate: makes the context current and only reports a lost
    // pbuffer (legacy/ defines it).
    void MakeCurrent();
    // The GL-work brackets; both answer 0 and change nothing.
    int SetContext(bool lock);
    int ReSetContext(bool unlock);
    // True when the calling thread's current surface and context are this window's;
    // otherwise a WARNING (level 1) naming the current and the expected pair, and false.
    bool IsContextCurrent() const;

    // Gamma of the display per channel, derived from the ramp saved at creation. False
    // when no ramp was saved or the ramp cannot be set; true at once when unchanged.
    bool SetGamma(float red, float green, float blue);
    // gamma = (7/6 - brightness) * 1.5 for all three channels: 0.5 gives 1.0.
    bool SetBrightness(float brightness);

    // The GUI window manager that draws into this window, or null: a plain OpenGL window
    // has none (the desktop window has one).
    virtual CGUIWndManager* GetGUIWndManager() const;

    // ---- Accessors -----------------------------------------------------------------------
    CTextureManager* GetTextureManager() const { return m_textureManager; }
    CTexAnimManager* GetTexAnimManager() const { return m_texAnimManager; }
    CMaterialManager* GetMaterialManager() const { return m_materialManager; }
    CDummyMaterialManager* GetDummyMaterialManager() const { return m_dummyMaterialManager; }
    CVertexArrayManager* GetVertexArrayManager() const { return m_vertexArrayManager; }
    CMeshManager* GetMeshManager() const { return m_meshManager; }
    CModelManager* GetModelManager() const { return m_modelManager; }
    CParticleManager* GetParticleManager() const { return m_particleManager; }
    CProgramManager* GetProgramManager() const { return m_programManager; }
    CGLExtensions* GetExtensions() const { return m_extensions; }
    void GetClearColor(float* red, float* green, float* blue) const;
    // The window's drawing surface (its device context) and rendering context; 0 before
    // the context is made.
    platform::GlSurface GetDC() const { return m_dc; }
    platform::GlContext GetGLRC() const { return m_glrc; }
    bool IsPbuffer() const { return m_pbufferSettings != nullptr; }
    bool SharesManagers() const { return m_shared; }
    int GetSampleCount() const { return m_samples; }
    void SetSampleCount(int samples) { m_samples = samples; }
    short GetWidth() const { return m_width; }
    short GetHeight() const { return m_height; }

protected:
    // What a pbuffer was made with, to make it again.
    struct SPbufferSettings {
        CBasicOglWnd* parent;
        unsigned char red, green, blue, alpha, depth, stencil;
        bool floatPixels;
    };

    // Chooses the format and makes the window surface (the "pixel format set on the DC").
    int SetUpPixelFormat(int colorBits, int alphaBits, int depthBits, int stencilBits);
    // Runs the multisample probe: a hidden window whose record must offer the pixel-format
    // and multisample extensions; the sample count drops to 1 when it does not.
    void ProbeMultisampling(int colorBits, int alphaBits, int depthBits, int stencilBits);
    // Makes the rendering context on m_dc (sharing objects with `share` unless it is 0) and
    // makes it current; a failure is reported and gives false.
    bool CreateCurrentContext(int format, platform::GlContext share);

    CGLExtensions* m_extensions = nullptr;
    platform::GlSurface m_dc = 0;
    platform::GlContext m_glrc = 0;
    SPbufferSettings* m_pbufferSettings = nullptr;
    float m_clearColor[3] = {0.0f, 0.0f, 0.0f};

    // The managers, owned unless m_shared. Those of the other subsystems join here as they
    // are built: texture, texture-animation, full material, data-only material, particle,
    // model, skeleton and program managers.
    CTextureManager* m_textureManager = nullptr;
    CTexAnimManager* m_texAnimManager = nullptr;
    CMaterialManager* m_materialManager = nullptr;
    CDummyMaterialManager* m_dummyMaterialManager = nullptr;
    CVertexArrayManager* m_vertexArrayManager = nullptr;
    CMeshManager* m_meshManager = nullptr;
    CModelManager* m_modelManager = nullptr;
    CParticleManager* m_particleManager = nullptr;
    CProgramManager* m_programManager = nullptr;
    // No accessor: models reach it as their skeletons' owner.
    CSkeletonManager* m_skeletonManager = nullptr;

    // The values the managers were made with, handed on to a pbuffer that makes its own.
    bool m_completeTextureUpdate = false;
    bool m_forceTexsMutable = false;
    int m_textureScale = 1;
    float m_modelParam = 1.0f;

    uint16_t m_savedRamp[768] = {};
    bool m_rampSaved = false;
    float m_gamma[3] = {1.0f, 1.0f, 1.0f};
    bool m_shared = false;
    int m_samples = 1;
};
