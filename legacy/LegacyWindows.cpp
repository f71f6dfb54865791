// The older build's window variants: the fullscreen constructors of the window classes and
// MakeCurrent, which the older build calls where the current one calls Activate.

#include "NUK/Assert.h"
#include "NUK/Str.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/render/BasicWnd.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/WndManager.h"
#include "platform/GlContext.h"

CBasicWnd::CBasicWnd(void* /*instance*/, short width, short height)
    : m_fullscreen(true), m_width(width), m_height(height), m_x(0), m_y(0) {
    m_fullscreenMode.size = 0;
}

CBasicOglWnd::CBasicOglWnd(void* instance, short width, short height) : CBasicWnd(instance, width, height) {}

CDesktopWnd::CDesktopWnd(CGUIWndManager* gui, void* instance, short width, short height)
    : CBasicOglWnd(instance, width, height),
      m_gui(gui != nullptr ? gui : new CGUIWndManager()),
      m_localizationPack(new CLocalizationPack(nuk::CStr())) {}

void CBasicOglWnd::MakeCurrent() {
    // A pbuffer would be asked whether it was lost ("pbuffer lost!\n" then, not made again);
    // the offscreen surfaces of this platform are never lost, so there is nothing to ask.
    if (m_dc == 0 || m_glrc == 0) return;
    if (!platform::MakeGlCurrent(m_dc, m_glrc)) NUK_ASSERT_RLS("Err in SetContext: %s\n", platform::LastGlSystemError());
}
