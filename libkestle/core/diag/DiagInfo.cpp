/*
 * Draws diagnostic text over the GUI from textures that are filled on the CPU. Toggles and setters
 * leave flags behind; Draw reads them, renders stale text into a texture image, marks the texture
 * modified and then draws quads from it. The three status lines share m_texture, so each clears
 * the span it used last before it renders new text there, while each message has a texture made in
 * SetMessage. The texture manager is fetched through the desktop at each use, the destructor
 * included, so the desktop must outlive the overlay.
 */
#include "libkestle/core/diag/DiagInfo.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/text/Font.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/MLString.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/gui/GUITextOut.h"

namespace {

constexpr int kMargin = 10;

// Null without a desktop; callers take null as nothing to draw, clear or release.
CTextureManager* TexturesOf(CDesktopWnd* desktop) {
    return desktop != nullptr ? desktop->GetTextureManager() : nullptr;
}

// GL state of the overlay's drawing, given back afterwards.
class COverlayState {
public:
    // The initializers read the three switches before the body changes them, so the destructor can
    // put the caller's values back. With depth testing off, quads cover each other in the order
    // they are drawn.
    COverlayState()
        : lighting_(glIsEnabled(GL_LIGHTING) != 0), blend_(glIsEnabled(GL_BLEND) != 0),
          texture_(glIsEnabled(GL_TEXTURE_2D) != 0) {
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    }
    // Texturing needs both branches because the drawing code turns it on and off itself, whereas
    // blending was only enabled and lighting only disabled.
    ~COverlayState() {
        if (!blend_) glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        if (lighting_) glEnable(GL_LIGHTING);
        if (texture_)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
    }
    // A copy would restore the state a second time, perhaps after other code had changed it.
    COverlayState(const COverlayState&) = delete;
    COverlayState& operator=(const COverlayState&) = delete;

private:
    bool lighting_, blend_, texture_;
};

// Sets neither colour nor texture state; callers switch texturing off first to get a plain band.
void Quad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x0, y1);
    glVertex2f(x1, y1);
    glVertex2f(x1, y0);
    glEnd();
}

// Texture corner (0, 0) goes to (x0, y0) and (s1, t1) to (x1, y1), so values below 1 show only the
// used part of a larger texture.
void TexturedQuad(float x0, float y0, float x1, float y1, float s1, float t1) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.f, 0.f);
    glVertex2f(x0, y0);
    glTexCoord2f(0.f, t1);
    glVertex2f(x0, y1);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s1, 0.f);
    glVertex2f(x1, y0);
    glEnd();
}

}  // namespace

CDiagInfo::CDiagInfo(CDesktopWnd* desktop, CFontManager* fonts) : m_desktop(desktop), m_fonts(fonts) {
    // Fonts passed in take precedence; the desktop's text output is asked only when there are
    // none.
    if (m_fonts == nullptr && desktop != nullptr && desktop->GetGUITextOut() != nullptr)
        m_fonts = desktop->GetGUITextOut()->GetFontManager();
    // Without font 0 the height is 0: ClearSpan then clears no rows and a message's dark band is 2
    // pixels high.
    m_charHeight = m_fonts != nullptr && m_fonts->IsFont(0) ? m_fonts->GetCharSize(0) : 0;
    m_bandHeight = NextPowerOfTwo(m_charHeight, true);
    if (CTextureManager* textures = TexturesOf(m_desktop))
        m_texture = textures->CreateDynamicTexture("diag msgs", kTextureWidth, kTextureHeight, 0, GL_ALPHA8,
                                                   TEX_MUTABLE, false, nullptr, false);
}

// RemoveMessage erases the entry it is given, so removing the first id until the map is empty also
// releases each message's texture.
CDiagInfo::~CDiagInfo() {
    CTextureManager* textures = TexturesOf(m_desktop);
    if (textures != nullptr && m_texture != -1) textures->ReleaseTexture(m_texture, false);
    while (!m_messages.empty()) RemoveMessage(m_messages.begin()->first);
}

// ---- Switches and texts ---------------------------------------------------------------------

void CDiagInfo::ToggleFps() {
    // Switching off asks for a clear. Switching on again before the next Draw withdraws it, and
    // the text still in the texture is used as it is.
    m_fpsLine.on = !m_fpsLine.on;
    m_fpsLine.clearRequest = !m_fpsLine.on;
}

void CDiagInfo::ToggleInfoLine() {
    m_infoLine.on = !m_infoLine.on;
    m_infoLine.clearRequest = !m_infoLine.on;
}

void CDiagInfo::ToggleSecondLine() {
    m_secondLine.on = !m_secondLine.on;
    m_secondLine.clearRequest = !m_secondLine.on;
}

void CDiagInfo::SetInfoText(const nuk::CWStr& text) {
    m_infoText = text;
    // Only a flag is raised, so several calls between two draws cost one rendering.
    m_infoLine.changed = true;
}

void CDiagInfo::SetSecondText(const nuk::CWStr& text) {
    m_secondText = text;
    m_secondLine.changed = true;
}

// The reference stays valid until the message is removed, since map entries do not move. This call
// leaves alignment and visible alone; an alignment set through the reference before the next Draw
// is used for that rendering.
SDiagMsg& CDiagInfo::SetMessage(int id, const nuk::CWStr& text, int x, int y, int width) {
    SDiagMsg& msg = m_messages[id];
    msg.text = text;
    msg.x = x;
    msg.y = y;
    msg.width = std::max(width, 0);
    msg.changed = true;
    const int textureWidth = NextPowerOfTwo(msg.width, true);
    CTextureManager* textures = TexturesOf(m_desktop);
    // A new message needs a texture, and so does one whose rounded width differs from the stored
    // one; otherwise new text or a new position keeps the texture.
    if (textures != nullptr && (msg.texture == -1 || msg.textureWidth != textureWidth)) {
        if (msg.texture != -1) textures->ReleaseTexture(msg.texture, false);
        msg.texture = textures->CreateDynamicTexture(nullptr, std::min(textureWidth, kTextureWidth), m_bandHeight, 0,
                                                     GL_ALPHA8, TEX_MUTABLE, false, nullptr, false);
        msg.textureWidth = std::min(textureWidth, kTextureWidth);
    }
    return msg;
}

// Unknown ids are ignored. The texture is released before the erase, which destroys the record
// holding its number.
void CDiagInfo::RemoveMessage(int id) {
    const auto found = m_messages.find(id);
    if (found == m_messages.end()) return;
    CTextureManager* textures = TexturesOf(m_desktop);
    if (textures != nullptr && found->second.texture != -1) textures->ReleaseTexture(found->second.texture, false);
    m_messages.erase(found);
}

// ---- Rendering into the texture -------------------------------------------------------------

int CDiagInfo::GuiWidth() const { return m_desktop != nullptr ? m_desktop->GetVirtualWidth() : kTextureWidth; }

void CDiagInfo::MarkModified() {
    if (CTextureManager* textures = TexturesOf(m_desktop))
        if (m_texture != -1) textures->SetTextureModified(m_texture);
}

void CDiagInfo::ClearSpan(int x, int count) {
    CTextureManager* textures = TexturesOf(m_desktop);
    CRawImage* image = textures != nullptr && m_texture != -1 ? textures->GetTextureImage(m_texture) : nullptr;
    unsigned char* pixels = image != nullptr ? image->GetImageData() : nullptr;
    if (pixels == nullptr) return;
    // Rows are as long as the image, whatever the GUI's width; spans are clipped to it.
    const int rowLength = image->GetWidth();
    // For x = -5 and count = 20 this gives first 0 and last 15. A negative count is taken as 0,
    // and a span wholly outside the row ends with first >= last and clears nothing.
    const int first = std::max(x, 0);
    const int last = std::min(x + std::max(count, 0), rowLength);
    const int rows = std::min(m_charHeight, image->GetHeight());
    if (first >= last) return;
    for (int row = 0; row < rows; ++row)
        std::memset(pixels + static_cast<long>(row) * rowLength + first, 0, static_cast<size_t>(last - first));
}

// Callers store the returned width, because the next ClearSpan has to cover exactly that text.
int CDiagInfo::RenderLine(const nuk::CWStr& text, int alignment) {
    ++m_renders;
    if (m_fonts == nullptr || m_texture == -1) return 0;
    return m_fonts->RenderTextToImage(0, text, m_texture, alignment, kMargin, kTextureWidth);
}

void CDiagInfo::UpdateInfoLine() {
    SDiagLine& line = m_infoLine;
    if (!((line.on && !m_infoText.IsEmpty() && line.changed) || line.clearRequest)) return;
    // Must come before x and width are overwritten: they describe the previous text, whose tail
    // would otherwise show behind a shorter one.
    ClearSpan(line.x, line.width);
    if (line.clearRequest) {
        line.clearRequest = false;
        // The texture no longer holds the text, so it has to be rendered anew when the line is
        // switched on again.
        line.changed = true;
    } else {
        // The additions go to a copy; appended to m_infoText they would pile up with each
        // rendering.
        nuk::CWStr text(m_infoText);
        CConfigFile* config = thisApp != nullptr ? thisApp->GetConfig() : nullptr;
        if (config != nullptr && config->IsBool("ispatch") && config->GetBool("ispatch")) {
            nuk::CWStr patch;
            WidenText(" (with data patch)", patch);
            text.Append(patch.GetText());
        }
        for (nuk::WChar c : {u'<', u'R', u'L', u'U', u'>'}) text.Append(c);
        line.width = RenderLine(text, 0);
        line.x = kMargin;
        line.changed = false;
    }
    MarkModified();
}

void CDiagInfo::UpdateSecondLine() {
    SDiagLine& line = m_secondLine;
    if (!((line.on && !m_secondText.IsEmpty() && line.changed) || line.clearRequest)) return;
    if (line.clearRequest) {
        line.clearRequest = false;
        line.changed = true;
    } else {
        // Centred text lies around column 512: an old width of 200 clears columns 412 to 611.
        ClearSpan(kTextureWidth / 2 - line.width / 2, line.width);
        line.width = RenderLine(m_secondText, 1);
        line.changed = false;
    }
    MarkModified();
}

void CDiagInfo::UpdateFpsLine() {
    SDiagLine& line = m_fpsLine;
    // m_lastFps is the value now in the texture, so an unchanged rate costs no rendering.
    if (!((line.on && m_fps != m_lastFps) || line.clearRequest)) return;
    ClearSpan(line.x, line.width);
    if (line.clearRequest) {
        line.clearRequest = false;
        // With 0 as the last value, any other rate counts as new once the line is on again.
        m_lastFps = 0.f;
    } else {
        char narrow[64];
        // One decimal is shown: 59.94 becomes "FPS: 59.9".
        std::snprintf(narrow, sizeof narrow, "FPS: %.1f", static_cast<double>(m_fps));
        nuk::CWStr text;
        WidenText(narrow, text);
        line.width = RenderLine(text, 2);
        line.x = GuiWidth() - kMargin - line.width;
        m_lastFps = m_fps;
    }
    MarkModified();
}

// ---- Drawing --------------------------------------------------------------------------------

void CDiagInfo::Draw() {
    // Messages go first, so the status lines cover them. The updates run even with the lines off,
    // because a line just switched off still has a clear request to serve.
    if (m_messagesShown) DrawMessages();
    UpdateInfoLine();
    UpdateSecondLine();
    UpdateFpsLine();
    if (m_infoLine.on || m_secondLine.on || m_fpsLine.on) DrawLines();
}

void CDiagInfo::DrawMessages() {
    CTextureManager* textures = TexturesOf(m_desktop);
    if (textures == nullptr) return;
    COverlayState state;
    // The map is sorted by id, so where messages overlap the higher id is on top.
    for (auto& entry : m_messages) {
        SDiagMsg& msg = entry.second;
        // A hidden message keeps its changed flag and is rendered once it is visible again.
        if (!msg.visible || msg.texture == -1) continue;
        if (msg.changed) {
            CRawImage* image = textures->GetTextureImage(msg.texture);
            // An alpha texel is one byte, so width times height covers the whole image.
            if (image != nullptr && image->GetImageData() != nullptr)
                std::memset(image->GetImageData(), 0,
                            static_cast<size_t>(image->GetWidth()) * static_cast<size_t>(image->GetHeight()));
            if (m_fonts != nullptr) m_fonts->RenderTextToImage(0, msg.text, msg.texture, msg.alignment, 0, msg.width);
            textures->SetTextureModified(msg.texture);
            msg.changed = false;
        }
        textures->PrepareTexture(msg.texture);
        DrawMessage(msg);
    }
}

// Expects the message's texture to be prepared and blending to be on, as DrawMessages arranges.
void CDiagInfo::DrawMessage(const SDiagMsg& msg) const {
    const float x = static_cast<float>(msg.x), y = static_cast<float>(msg.y);
    const float w = static_cast<float>(msg.width), h = static_cast<float>(m_charHeight);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.f, 0.f, 0.f, 0.5f);
    // The band reaches 2 pixels beyond the text at the left and right and 1 pixel above and below.
    Quad(x, y, x + w + 4.f, y + h + 2.f);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.f, 1.f, 1.f, 1.f);
    // Text 100 wide in a texture of 128 gives s1 = 0.78125; a height of 12 in a band of 16 gives
    // t1 = 0.75. A zero size gives 0 instead of a division by zero.
    const float s1 = msg.textureWidth > 0 ? w / static_cast<float>(msg.textureWidth) : 0.f;
    const float t1 = m_bandHeight > 0 ? h / static_cast<float>(m_bandHeight) : 0.f;
    TexturedQuad(x + 2.f, y + 1.f, x + w + 2.f, y + h + 1.f, s1, t1);
    KGL_CHECK();
}

void CDiagInfo::DrawLines() {
    CTextureManager* textures = TexturesOf(m_desktop);
    if (textures == nullptr || m_texture == -1) return;
    textures->PrepareTexture(m_texture);
    COverlayState state;
    const float width = static_cast<float>(GuiWidth());
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.f, 0.f, 0.f, 0.5f);
    Quad(0.f, 6.f, width, 24.f);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.f, 1.f, 1.f, 1.f);
    // The quad is 64 high like the texture, so rows map one to one; the columns do so when the GUI
    // is 1024 wide.
    TexturedQuad(0.f, 10.f, width, 74.f, 1.f, 1.f);
    KGL_CHECK();
}
