/*
 * Brings up a window's OpenGL surface, context and resource managers, keeps the surface at the
 * window's size and takes it all down again. CreateWithWindow and CreateOnWindowHandle both end in
 * InitContext, while CreatePbuffer has its own route and then either borrows its parent's managers
 * or builds new ones through CreateManagers. The methods share m_dc and m_glrc, where zero means
 * not made, m_shared, which tells Destroy whether the managers are its own to delete, and
 * m_pbufferSettings, which marks a pbuffer. Destroy has to run before the object is deleted,
 * because the destructor releases none of this.
 */
#include "libkestle/core/render/BasicOglWnd.h"

#include <cmath>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/SkeletonManager.h"
#include "libkestle/core/particles/ParticleManager.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/stats/MemUsage.h"

namespace {

// Takes any manager type that has GetMemUsage. The manager reports into a fresh list, which is
// then merged into the caller's, so it never works on the entries already collected there.
template <class T>
void MergeReport(T& child, CMemUsageList& list) {
    CMemUsageList childList;
    child.GetMemUsage(childList);
    list.Merge(childList);
}

// The surface of a window that has no size yet still needs a pixel.
int AtLeastOne(int value) { return value > 0 ? value : 1; }

// Makes surface/context current for the scope and puts back what was current before.
class ScopedCurrent {
public:
    // The initialisers read the current pair before the body switches, so the old pair is what
    // gets restored. A zero context switches nothing, which lets Destroy use this on a window
    // whose context was never made. The same context on another surface still counts as a switch.
    ScopedCurrent(platform::GlSurface surface, platform::GlContext context)
        : surface_(platform::CurrentGlSurface()), context_(platform::CurrentGlContext()) {
        switched_ = context != 0 && (context != context_ || surface != surface_);
        if (switched_) platform::MakeGlCurrent(surface, context);
    }
    // Puts the old pair back only if the constructor really switched. If the context was already
    // current it stays so, and the caller has to release it before deleting it.
    ~ScopedCurrent() {
        if (switched_) platform::MakeGlCurrent(surface_, context_);
    }
    // Drops the context to restore when it is the one being deleted.
    void Forget(platform::GlContext context) {
        // Matters when the same context was current on another surface: restoring it would make a
        // context current that is about to be deleted. With both values zeroed, the destructor
        // releases the current context instead.
        if (context_ == context) surface_ = context_ = 0;
    }

private:
    platform::GlSurface surface_;
    platform::GlContext context_;
    bool switched_ = false;
};

}  // namespace

CBasicOglWnd::CBasicOglWnd(void* instance, int x, int y, int width, int height)
    : CBasicWnd(instance, x, y, width, height) {}

// Releases nothing itself: the managers, the extension record, the context and the surface are
// held as raw pointers and handles that only Destroy frees. Call Destroy first, as
// ProbeMultisampling does with its probe.
CBasicOglWnd::~CBasicOglWnd() = default;

// ---- Creation -----------------------------------------------------------------------------

int CBasicOglWnd::CreateWithWindow(float modelParam, bool completeTextureUpdate, bool forceTexsMutable,
                                   int textureScale, bool ignored, int colorBits, int alphaBits, int depthBits,
                                   int stencilBits, bool noCursor, bool borderless, bool caption,
                                   bool resizable, const char* menuName) {
    Create(ignored ? 1 : 0, noCursor, borderless, caption, resizable, menuName);
    return InitContext(modelParam, completeTextureUpdate, forceTexsMutable, textureScale, colorBits, alphaBits,
                       depthBits, stencilBits, true);
}

int CBasicOglWnd::CreateOnWindowHandle(float modelParam, bool completeTextureUpdate, bool forceTexsMutable,
                                       int textureScale, platform::WindowHandle window, platform::GlSurface dc,
                                       int colorBits, int alphaBits, int depthBits, int stencilBits) {
    Attach(window);
    // Has to be set before InitContext, since SetUpPixelFormat looks at m_dc to decide between
    // using this surface and making one. A surface that is kept belongs to this window from then
    // on: Destroy, and OnSize when it replaces it, destroy it.
    m_dc = dc;
    return InitContext(modelParam, completeTextureUpdate, forceTexsMutable, textureScale, colorBits, alphaBits,
                       depthBits, stencilBits, true);
}

// Finds out whether multisampling can be had before this window commits to a pixel format. It
// needs a second window because extensions can be loaded only once some context exists, and this
// window's context depends on the answer.
void CBasicOglWnd::ProbeMultisampling(int colorBits, int alphaBits, int depthBits, int stencilBits) {
    // The probe keeps the default of one sample, so its own InitContext does not probe again;
    // copying m_samples to it would recurse without end.
    CBasicOglWnd* probe = new CBasicOglWnd(nullptr, m_x, m_y, m_width, m_height);
    bool obtained = false;
    if (probe != nullptr) {
        probe->Create(0, false, true, false, false, nullptr);
        // The last argument asks for no managers, as the probe needs just a context and an
        // extension record. Any failure here leaves obtained false and ends in one sample, not in
        // an error for the real window.
        if (probe->InitContext(m_modelParam, false, false, 1, colorBits, alphaBits, depthBits, stencilBits,
                               false) == 0 &&
            probe->m_extensions != nullptr) {
            // The format chooser with sample counts is an extension of the window system;
            // without it there is no multisampled format to ask for.
            obtained = probe->m_extensions->LoadExtension("WGL_ARB_pixel_format") &&
                       probe->m_extensions->LoadExtension("GL_ARB_multisample") &&
                       kgl::wglChoosePixelFormatARB != nullptr && kgl::wglGetPixelFormatAttribivARB != nullptr;
        }
        // Destroy also releases the probe's context if it is current, so the thread may have no
        // current context afterwards; InitContext makes the real one current later. The window
        // handle is destroyed separately if it is still set, and the object goes last.
        probe->Destroy();
        if (probe->GetHWnd() != 0) platform::DestroyWindow(probe->GetHWnd());
        delete probe;
    }
    // Lowers the stored count itself, so SetUpPixelFormat then asks for no samples and
    // GetSampleCount reports 1.
    if (!obtained) m_samples = 1;
}

// Gives the format that the context must be made with, or 0 after a report when there is no
// surface. On success m_dc holds the surface, either the caller's or a new one.
int CBasicOglWnd::SetUpPixelFormat(int colorBits, int alphaBits, int depthBits, int stencilBits) {
    platform::GlPixelFormat wanted;
    wanted.colorBits = colorBits;
    wanted.alphaBits = alphaBits;
    wanted.depthBits = depthBits;
    wanted.stencilBits = stencilBits;
    // One sample means no multisampling and is asked for as 0; a count of 4 is passed on as 4.
    wanted.samples = m_samples > 1 ? m_samples : 0;
    const int format = platform::ChooseGlPixelFormat(wanted);
    platform::GlPixelFormat obtained;
    if (format != 0 && platform::DescribeGlPixelFormat(format, &obtained)) {
        // The figures before the bar are the requested bits, those after it the obtained ones. A
        // difference is merely logged and the obtained format is used.
        CConsole::Printf(AppConsole(), MT_INFO, 1, "C/A/D/S:%i/%i/%i/%i|%i/%i/%i/%i\n", colorBits, alphaBits,
                         depthBits, stencilBits, obtained.colorBits, obtained.alphaBits, obtained.depthBits,
                         obtained.stencilBits);
        if (m_samples > 1 &&
            (obtained.colorBits != colorBits || obtained.alphaBits != alphaBits ||
             obtained.depthBits != depthBits || obtained.stencilBits != stencilBits))
            CConsole::Printf(AppConsole(), MT_INFO, 1, "obtained pixel format differs from the requested one!\n");
    }
    // The surface's own format wins over the one just chosen, because the context has to match the
    // surface it will draw to. A surface that has no format yet is let go without being destroyed,
    // and a new one is made below.
    if (m_dc != 0) {
        // A surface handed in by the caller already has its format.
        if (platform::GetGlSurfaceFormat(m_dc) != 0) return platform::GetGlSurfaceFormat(m_dc);
        m_dc = 0;
    }
    if (format != 0) m_dc = platform::CreateGlSurface(format, AtLeastOne(m_width), AtLeastOne(m_height));
    if (m_dc == 0) {
        NUK_ASSERT_FATAL("Can't set pixel format: %s", platform::LastGlSystemError());
        return 0;
    }
    return format;
}

// Runs after m_dc is set, since the new context is made current on that surface. If only the
// second step fails, m_glrc stays set and Destroy still deletes the context.
bool CBasicOglWnd::CreateCurrentContext(int format, platform::GlContext share) {
    m_glrc = platform::CreateGlContext(format, share);
    if (m_glrc == 0) {
        NUK_ASSERT_FATAL("Can't create rendering context: %s", platform::LastGlSystemError());
        return false;
    }
    if (!platform::MakeGlCurrent(m_dc, m_glrc)) {
        NUK_ASSERT_RLS("Err while setting context: %s\n", platform::LastGlSystemError());
        return false;
    }
    return true;
}

// The steps build on each other: the sample count must be settled before the format is chosen, the
// format before the context, and the context must be current before the extension record and the
// managers are set up. A failure returns at once and leaves what was made so far in the members
// for Destroy to release.
int CBasicOglWnd::InitContext(float modelParam, bool completeTextureUpdate, bool forceTexsMutable,
                              int textureScale, int colorBits, int alphaBits, int depthBits, int stencilBits,
                              bool createManagers) {
    m_modelParam = modelParam;
    if (m_samples > 1) ProbeMultisampling(colorBits, alphaBits, depthBits, stencilBits);

    const int format = SetUpPixelFormat(colorBits, alphaBits, depthBits, stencilBits);
    if (format == 0) return -1;
    if (!CreateCurrentContext(format, 0)) return -1;

    m_extensions = new CGLExtensions;
    if (m_extensions != nullptr) m_extensions->Init(m_dc);

    if (createManagers) {
        if (CreateManagers(completeTextureUpdate, forceTexsMutable, textureScale, modelParam) != 0) return -1;
    } else {
        // There are no managers to own here, so Destroy skips deleting them.
        m_shared = true;
    }

    // Kept as the base for SetGamma. It is read last, so after an earlier failure m_rampSaved is
    // still false and SetGamma refuses to work.
    m_rampSaved = platform::GetDeviceGammaRamp(m_savedRamp);
    return m_extensions != nullptr ? 0 : -1;
}

// Each manager is constructed only; the desktop window initialises the texture,
// vertex-array and program managers once the extensions are known.
int CBasicOglWnd::CreateManagers(bool completeTextureUpdate, bool forceTexsMutable, int textureScale,
                                 float modelParam) {
    // These four values are stored so that a pbuffer without sharing can build its managers with
    // the same settings as its parent, see the end of CreatePbuffer.
    m_completeTextureUpdate = completeTextureUpdate;
    m_forceTexsMutable = forceTexsMutable;
    m_textureScale = textureScale;
    m_modelParam = modelParam;
    // From here on Destroy deletes the managers, including those of a set that was only partly
    // made.
    m_shared = false;
    // A failure is noted but does not stop the sequence. The order follows the constructor
    // arguments: a manager that is handed to another one has to exist before it.
    int result = 0;

    // 1. texture manager (the three texture arguments)
    m_textureManager = new CTextureManager(completeTextureUpdate, forceTexsMutable, textureScale);
    if (m_textureManager == nullptr) result = -1;
    // 2. texture-animation manager (given the texture manager)
    m_texAnimManager = new CTexAnimManager(m_textureManager);
    if (m_texAnimManager == nullptr) result = -1;
    // 3. program manager
    const SBuildProfile& profile = GetBuildProfile();
    // The build profile may supply a factory for its own kind of program manager; without one the
    // plain class is used. The material manager is chosen in the same way.
    m_programManager = profile.createProgramManager != nullptr ? profile.createProgramManager() : new CProgramManager;
    if (m_programManager == nullptr)
        result = -1;
    else
        m_programManager->SetTexAnimManager(m_texAnimManager);
    // 4. full material manager (given the texture-animation and program managers)
    m_materialManager = profile.createMaterialManager != nullptr
                            ? profile.createMaterialManager(m_texAnimManager, m_programManager)
                            : new CMaterialManager(m_texAnimManager, m_programManager);
    if (m_materialManager == nullptr) result = -1;
    else m_materialManager->SetExtensions(m_extensions);
    // 5. data-only material manager
    m_dummyMaterialManager = new CDummyMaterialManager(m_textureManager);
    if (m_dummyMaterialManager == nullptr) result = -1;
    // 6. vertex-array manager
    m_vertexArrayManager = new CVertexArrayManager;
    if (m_vertexArrayManager == nullptr) result = -1;
    // 7. mesh manager
    m_meshManager = new CMeshManager;
    if (m_meshManager == nullptr) result = -1;
    // 8. model manager (both material managers, the mesh manager and modelParam)
    m_modelManager = new CModelManager(m_materialManager, m_dummyMaterialManager, m_meshManager);
    if (m_modelManager == nullptr) result = -1;
    // 9. particle manager (given the model manager; its particles draw with this window's
    // material, texture and vertex-array managers)
    m_particleManager = new CParticleManager(m_modelManager);
    if (m_particleManager == nullptr)
        result = -1;
    else
        m_particleManager->SetServices(m_materialManager, m_textureManager, m_vertexArrayManager);
    // 10. skeleton manager
    m_skeletonManager = new CSkeletonManager;
    if (m_skeletonManager == nullptr) result = -1;
    return result;
}

// Needs a parent whose context already exists, as the new context shares its objects. The surface
// takes its size from this window, not from the parent.
int CBasicOglWnd::CreatePbuffer(CBasicOglWnd* parent, bool share, int redBits, int greenBits, int blueBits,
                                int alphaBits, int depthBits, int stencilBits, bool floatPixels) {
    if (parent == nullptr || parent->m_glrc == 0) {
        NUK_ASSERT_FATAL("wglCreatePbufferARB:%s\n", "no parent context");
        return -1;
    }
    platform::GlPixelFormat wanted;
    // The colour depth includes alpha: 8 bits each of red, green, blue and alpha ask for 32. The
    // check below undoes this, (32 - 8) / 3 = 8 per channel.
    wanted.colorBits = redBits + greenBits + blueBits + alphaBits;
    wanted.alphaBits = alphaBits;
    wanted.depthBits = depthBits;
    wanted.stencilBits = stencilBits;
    const int format = platform::ChooseGlPixelFormat(wanted);
    platform::GlPixelFormat obtained;
    if (format != 0 && platform::DescribeGlPixelFormat(format, &obtained)) {
        // This platform's formats have equal red, green and blue depths.
        const int channel = (obtained.colorBits - obtained.alphaBits) / 3;
        CConsole::Printf(AppConsole(), MT_INFO, 1, "R/G/B/A/D/S:%i/%i/%i/%i/%i/%i|%i/%i/%i/%i/%i/%i\n", redBits,
                         greenBits, blueBits, alphaBits, depthBits, stencilBits, channel, channel, channel,
                         obtained.alphaBits, obtained.depthBits, obtained.stencilBits);
        // The division drops any remainder, so an obtained 16-bit format without alpha counts as 5
        // per channel, and a request for 5/6/5 gets the warning because of its green. The warning
        // does not stop the creation.
        if (channel != redBits || channel != greenBits || channel != blueBits || obtained.alphaBits != alphaBits ||
            obtained.depthBits != depthBits || obtained.stencilBits != stencilBits)
            CConsole::Printf(AppConsole(), MT_WARNING, 1, "obtained pixel format differs from the requested one!\n");
    }
    if (format == 0) {
        NUK_ASSERT_FATAL("no suitable pixel format found!\n");
        return -1;
    }
    m_dc = platform::CreateGlSurface(format, AtLeastOne(m_width), AtLeastOne(m_height));
    if (m_dc == 0) {
        // Room for the pbuffer may be had by giving up the parent's vertex arrays.
        CConsole::Printf(AppConsole(), MT_WARNING, 1, "unregistering texs\n");
        // This takes resources from the parent to get the pbuffer made, and the creation is then
        // tried just once more. A second failure is reported and gives -1, with the parent's
        // textures already unregistered and its vertex arrays dropped.
        if (parent->m_textureManager != nullptr) parent->m_textureManager->UnregisterTextures();
        CConsole::Printf(AppConsole(), MT_WARNING, 1, "dropping vertarrays\n");
        if (parent->m_meshManager != nullptr) parent->m_meshManager->DropVertexArrays();
        m_dc = platform::CreateGlSurface(format, AtLeastOne(m_width), AtLeastOne(m_height));
    }
    if (m_dc == 0) {
        NUK_ASSERT_FATAL("wglCreatePbufferARB:%s\n", platform::LastGlSystemError());
        return -1;
    }
    if (m_pbufferSettings != nullptr) NUK_ASSERT_RLS("pBufferSettings == NULL");
    delete m_pbufferSettings;
    // Set before the context is made, so that even if that fails IsPbuffer answers true and
    // Destroy reports a surface error as a pbuffer's. OnSize also tests this pointer and leaves a
    // pbuffer's surface at the size it was made with.
    m_pbufferSettings = new SPbufferSettings{parent,
                                             static_cast<unsigned char>(redBits),
                                             static_cast<unsigned char>(greenBits),
                                             static_cast<unsigned char>(blueBits),
                                             static_cast<unsigned char>(alphaBits),
                                             static_cast<unsigned char>(depthBits),
                                             static_cast<unsigned char>(stencilBits),
                                             floatPixels};

    // Shares textures, buffers and display lists with the parent.
    if (!CreateCurrentContext(format, parent->m_glrc)) return -1;
    // The extension record is this window's own even when the managers are borrowed, which is why
    // Destroy deletes it regardless of m_shared.
    if (m_extensions == nullptr) {
        m_extensions = new CGLExtensions;
        if (m_extensions != nullptr) m_extensions->Init(m_dc);
    }
    m_shared = share;
    // The parent has to outlive this window's use of the managers: these are plain copies of its
    // pointers, and nothing clears them when the parent's Destroy deletes the managers.
    if (share) {
        // Borrowed: the parent keeps owning them.
        m_textureManager = parent->m_textureManager;
        m_texAnimManager = parent->m_texAnimManager;
        m_materialManager = parent->m_materialManager;
        m_dummyMaterialManager = parent->m_dummyMaterialManager;
        m_vertexArrayManager = parent->m_vertexArrayManager;
        m_meshManager = parent->m_meshManager;
        m_modelManager = parent->m_modelManager;
        m_particleManager = parent->m_particleManager;
        m_programManager = parent->m_programManager;
        m_skeletonManager = parent->m_skeletonManager;
        return 0;
    }
    // The contexts still share their GL objects here; only the managers are separate.
    // CreateManagers marks them as owned by this window.
    return CreateManagers(parent->m_completeTextureUpdate, parent->m_forceTexsMutable, parent->m_textureScale,
                          parent->m_modelParam);
}

// ---- Context ------------------------------------------------------------------------------

void CBasicOglWnd::Activate() {
    // Offscreen surfaces here are never lost, so a pbuffer never has to be made again.
    if (m_dc == 0 || m_glrc == 0) return;
    if (!platform::MakeGlCurrent(m_dc, m_glrc))
        NUK_ASSERT_RLS("Err in SetContext: %s\n", platform::LastGlSystemError());
}

int CBasicOglWnd::SetContext(bool /*lock*/) { return 0; }
int CBasicOglWnd::ReSetContext(bool /*unlock*/) { return 0; }

// Both handles must match, and a window without a context gets false even if nothing is current,
// where zero would otherwise equal zero.
bool CBasicOglWnd::IsContextCurrent() const {
    const platform::GlSurface dc = platform::CurrentGlSurface();
    // The context is asked for only when the surface matches. A 0 for the current context in the
    // warning can therefore just mean that another surface is current.
    const platform::GlContext glrc = dc == m_dc ? platform::CurrentGlContext() : 0;
    if (dc == m_dc && glrc == m_glrc && m_glrc != 0) return true;
    CConsole::Printf(AppConsole(), MT_WARNING, 1, "current: 0x%08lx 0x%08lx expected: 0x%08lx 0x%08lx\n",
                     static_cast<unsigned long>(dc), static_cast<unsigned long>(glrc),
                     static_cast<unsigned long>(m_dc), static_cast<unsigned long>(m_glrc));
    return false;
}

// Computes the new ramp from the saved one, not from the ramp now in use, so repeated calls do not
// add up. m_gamma changes only after the display has accepted the ramp, so a failed call can be
// repeated with the same values.
bool CBasicOglWnd::SetGamma(float red, float green, float blue) {
    if (!m_rampSaved) return false;
    const float wanted[3] = {red, green, blue};
    // m_gamma starts at 1, so asking for 1, 1, 1 on a fresh window succeeds without touching the
    // display.
    if (wanted[0] == m_gamma[0] && wanted[1] == m_gamma[1] && wanted[2] == m_gamma[2]) return true;
    // Three runs of 256 entries: red from 0, green from 256, blue from 512.
    uint16_t ramp[768];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            // The entry is scaled to a fraction, raised to the gamma and scaled back. A saved
            // 32896 at gamma 2 becomes (32896 / 65536)^2 * 65536 = 16512, so a gamma above 1
            // darkens and one below 1 brightens.
            const double value = std::pow(m_savedRamp[c * 256 + i] / 65536.0, static_cast<double>(wanted[c])) * 65536.0;
            // The identity ramp's top entry rounds up to 65536 at gamma 1: it stays in range.
            ramp[c * 256 + i] = static_cast<uint16_t>(value >= 65535.0 ? 65535.0 : value);
        }
    if (!platform::SetDeviceGammaRamp(ramp)) return false;
    m_gamma[0] = red;
    m_gamma[1] = green;
    m_gamma[2] = blue;
    return true;
}

// More brightness gives a smaller exponent and so a lighter picture: 0 gives about 1.75 and 1
// about 0.25. The argument is not limited; from about 1.167 upwards the exponent is zero or
// negative and the whole ramp ends at its top value.
bool CBasicOglWnd::SetBrightness(float brightness) {
    const float gamma = (1.1666666f - brightness) * 1.5f;
    return SetGamma(gamma, gamma, gamma);
}

CGUIWndManager* CBasicOglWnd::GetGUIWndManager() const { return nullptr; }

// A caller may pass null for a channel it does not need.
void CBasicOglWnd::GetClearColor(float* red, float* green, float* blue) const {
    if (red != nullptr) *red = m_clearColor[0];
    if (green != nullptr) *green = m_clearColor[1];
    if (blue != nullptr) *blue = m_clearColor[2];
}

// ---- Frame stages and messages ----------------------------------------------------------------

void CBasicOglWnd::OnIdleBegin() {}
void CBasicOglWnd::OnIdleEnd() {}

intptr_t CBasicOglWnd::OnPaint(platform::WindowHandle /*window*/, unsigned /*id*/, uintptr_t /*wParam*/,
                               intptr_t /*lParam*/) {
    return 0;
}

// The base class gets the size first, even when there is no surface to replace. The old surface is
// given up only after the new one is ready, so a failure leaves the window drawing into the old
// one.
void CBasicOglWnd::OnSize(int width, int height, int sizeType) {
    CBasicWnd::OnSize(width, height, sizeType);
    if (m_dc == 0 || m_glrc == 0 || m_pbufferSettings != nullptr) return;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    platform::GetGlSurfaceSize(m_dc, &surfaceWidth, &surfaceHeight);
    // Compares with the size that would really be made: a window shrunk to 0 by 0 has a 1 by 1
    // surface, and another message with 0 by 0 changes nothing.
    if (surfaceWidth == AtLeastOne(width) && surfaceHeight == AtLeastOne(height)) return;
    // The window draws into a surface of its client size: a new size needs a new surface.
    const platform::GlSurface resized =
        platform::CreateGlSurface(platform::GetGlSurfaceFormat(m_dc), AtLeastOne(width), AtLeastOne(height));
    if (resized == 0) return;
    // If this window is current, the context moves to the new surface before the old one is
    // destroyed, so it is never left on a dead surface. If it is not current, another window's
    // context stays untouched and the next Activate picks up the new m_dc.
    const bool wasCurrent = platform::CurrentGlSurface() == m_dc && platform::CurrentGlContext() == m_glrc;
    if (wasCurrent && !platform::MakeGlCurrent(resized, m_glrc)) {
        platform::DestroyGlSurface(resized);
        return;
    }
    platform::DestroyGlSurface(m_dc);
    m_dc = resized;
}

// ---- Clean-up -----------------------------------------------------------------------------

void CBasicOglWnd::DeleteUnusedResources() {
    // In this order: unused models, unused meshes, the full material manager's unused
    // materials, unused textures.
    if (m_modelManager != nullptr) m_modelManager->DeleteUnusedModels();
    if (m_meshManager != nullptr) m_meshManager->DeleteUnusedMeshes();
    if (m_materialManager != nullptr) m_materialManager->DeleteAllUnusedMaterials();
    if (m_textureManager != nullptr) m_textureManager->DeleteUnusedTextures();
}

// Works from any stage of creation, since deleting a null pointer does nothing and the handles are
// tested for zero. Pointers and handles are cleared once released, so a second call finds nothing
// left here to free.
void CBasicOglWnd::Destroy() {
    {
        // The managers free their GL objects in this window's context.
        ScopedCurrent current(m_dc, m_glrc);
        if (!m_shared) {
            // In this order: model, mesh, skeleton, vertex-array, full material, data-only
            // material, particle, program, texture-animation and texture manager.
            delete m_modelManager;
            delete m_meshManager;
            delete m_skeletonManager;
            delete m_vertexArrayManager;
            delete m_materialManager;
            delete m_dummyMaterialManager;
            delete m_particleManager;
            delete m_programManager;
            delete m_texAnimManager;
            delete m_textureManager;
        }
        // Borrowed pointers are cleared as well, so after Destroy the accessors return null for
        // either kind of window.
        m_modelManager = nullptr;
        m_meshManager = nullptr;
        m_skeletonManager = nullptr;
        m_vertexArrayManager = nullptr;
        m_materialManager = nullptr;
        m_dummyMaterialManager = nullptr;
        m_particleManager = nullptr;
        m_programManager = nullptr;
        m_texAnimManager = nullptr;
        m_textureManager = nullptr;
        delete m_extensions;
        m_extensions = nullptr;
        // Has to happen before the scope closes, as the closing brace restores the earlier context
        // and m_glrc is deleted right after it.
        current.Forget(m_glrc);
    }

    if (m_glrc != 0) {
        // Still current only if it was so before Destroy began; otherwise the scope above has
        // already switched away. The context is released from the thread before it is deleted, and
        // a failure is reported without stopping the clean-up.
        if (platform::CurrentGlContext() == m_glrc && !platform::MakeGlCurrent(0, 0))
            NUK_ASSERT_FATAL("wglMakeCurrent:%s\n", platform::LastGlSystemError());
        if (!platform::DeleteGlContext(m_glrc))
            NUK_ASSERT_FATAL("wglDeleteContext:%s\n", platform::LastGlSystemError());
        m_glrc = 0;
    }
    if (m_dc != 0) {
        // Both branches destroy the surface in the same way and differ only in the message, so the
        // pbuffer settings must not be deleted before this point.
        if (m_pbufferSettings == nullptr) {
            if (!platform::DestroyGlSurface(m_dc)) NUK_ASSERT_FATAL("Could not release DC!\n");
        } else if (!platform::DestroyGlSurface(m_dc)) {
            NUK_ASSERT_FATAL("wglDestroyPbufferARB:%s\n", platform::LastGlSystemError());
        }
        m_dc = 0;
    }
    delete m_pbufferSettings;
    m_pbufferSettings = nullptr;
    CBasicWnd::Destroy();
}

// Adds to the caller's list and returns that same list. Ownership plays no part: a pbuffer with
// borrowed managers lists them too.
CMemUsageList& CBasicOglWnd::GetMemUsage(CMemUsageList& list) {
    CBasicWnd::GetMemUsage(list);
    // In this order: texture, texture-animation, full material, particle, vertex-array,
    // model, mesh and skeleton manager.
    if (m_textureManager != nullptr) MergeReport(*m_textureManager, list);
    if (m_texAnimManager != nullptr) MergeReport(*m_texAnimManager, list);
    if (m_materialManager != nullptr) MergeReport(*m_materialManager, list);
    if (m_particleManager != nullptr) MergeReport(*m_particleManager, list);
    if (m_vertexArrayManager != nullptr) MergeReport(*m_vertexArrayManager, list);
    if (m_modelManager != nullptr) MergeReport(*m_modelManager, list);
    if (m_meshManager != nullptr) MergeReport(*m_meshManager, list);
    if (m_skeletonManager != nullptr) MergeReport(*m_skeletonManager, list);
    // Counts only what this class adds to its base class, plus the separately allocated extension
    // record. The managers are not in this figure, as they report for themselves above.
    int bytes = static_cast<int>(sizeof(CBasicOglWnd) - sizeof(CBasicWnd));
    if (m_extensions != nullptr) bytes += static_cast<int>(sizeof(CGLExtensions));
    list.AddEntry(bytes, "BasicOglWnd", false);
    return list;
}
