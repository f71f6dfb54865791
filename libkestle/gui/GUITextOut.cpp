/*
 * Draws and measures GUI text on top of the font manager, using fixed-function OpenGL. Each
 * drawing is a bracket: BeginPrint records the GL state, prepares the font's material and moves
 * the matrix to the text position, the font manager draws, and EndPrint puts the state back from
 * the same record. PrintLines cuts a text into lines and sends each through PrintW, so each line
 * gets its own bracket. The measuring methods ask the font manager and need no bracket.
 */
#include "libkestle/gui/GUITextOut.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/MLString.h"

namespace {

CBasicOglWnd* MainWnd() { return thisApp != nullptr ? thisApp->GetMainWnd() : nullptr; }

CVertexArrayManager* MainArrays() {
    CBasicOglWnd* wnd = MainWnd();
    return wnd != nullptr ? wnd->GetVertexArrayManager() : nullptr;
}

void SetEnabled(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

}  // namespace

// The material manager is read once, here, so the main window must already exist if text is to get
// its font material; the array manager is looked up anew by MainArrays for each drawing.
CGUITextOut::CGUITextOut()
    : m_materials(MainWnd() != nullptr ? MainWnd()->GetMaterialManager() : nullptr), m_fontManager(new CFontManager) {}

CGUITextOut::~CGUITextOut() { delete m_fontManager; }

bool CGUITextOut::LoadFontTable() { return m_fontManager->Init(GetFontTableFile()); }

// ---- Drawing --------------------------------------------------------------------------------

void CGUITextOut::BeginPrint(int font, int x, int y, int z, float r, float g, float b, float a,
                             SSavedTextState& saved) {
    KGL_CHECK();
    saved.texture2D = glIsEnabled(GL_TEXTURE_2D) != 0;
    saved.alphaTest = glIsEnabled(GL_ALPHA_TEST) != 0;
    saved.blend = glIsEnabled(GL_BLEND) != 0;
    saved.vertexArray = glIsEnabled(GL_VERTEX_ARRAY) != 0;
    GLint arrayBuffer = 0;
    if (kgl::glBindBufferARB != nullptr) glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &arrayBuffer);
    saved.arrayBuffer = arrayBuffer;
    if (!saved.texture2D) glEnable(GL_TEXTURE_2D);
    if (saved.alphaTest) glDisable(GL_ALPHA_TEST);

    static const float kWhite[4] = {1.f, 1.f, 1.f, 1.f};
    const int material = m_fontManager->GetFontMaterial(font, kWhite);
    unsigned state = VAS_position;
    // PrepareMaterial receives state by address, and the texture-coordinate bit tested further
    // down comes from there. Without a material, state stays at VAS_position alone and no
    // texture-coordinate array is set up.
    if (m_materials != nullptr && material != -1) {
        int texcoordSets[kMaterialTextureUnits];
        for (int& set : texcoordSets) set = -1;
        m_materials->PrepareMaterial(material, 0, &state, texcoordSets, nullptr);
    }
    glColor4f(r, g, b, a);
    glPushMatrix();
    // Signed: a text placed above the origin draws there.
    glTranslatef(static_cast<float>(x), static_cast<float>(m_fontManager->GetAscender(font) + y),
                 static_cast<float>(z));
    KGL_CHECK();

    CVertexArrayManager* arrays = MainArrays();
    const int texCoords = m_fontManager->GetTexCoordArray(font);
    const int vertices = m_fontManager->GetVertexArray(font);
    // This return comes after glPushMatrix and the state changes, so EndPrint must follow every
    // BeginPrint, whether or not the arrays were set up.
    if (arrays == nullptr || texCoords < 0 || vertices < 0) return;
    // OpenGL ties an array pointer to the buffer bound at the moment it is specified, so each
    // buffer is bound right before its own array is set up.
    arrays->BindArrayBuffer(texCoords);
    if (state & VAS_texcoord0) arrays->SetUpArray(GL_TEXTURE_COORD_ARRAY, 2, GL_FLOAT, 0, texCoords, 0, 0);
    arrays->BindArrayBuffer(vertices);
    arrays->SetUpArray(GL_VERTEX_ARRAY, 2, GL_FLOAT, 0, vertices, 0, 0);
}

void CGUITextOut::EndPrint(const SSavedTextState& saved) {
    if (CVertexArrayManager* arrays = MainArrays()) {
        arrays->DisableArray(GL_TEXTURE_COORD_ARRAY, 0);
        if (!saved.vertexArray) arrays->DisableArray(GL_VERTEX_ARRAY, 0);
    }
    if (kgl::glBindBufferARB != nullptr) kgl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(saved.arrayBuffer));
    glPopMatrix();
    if (!saved.blend) glDisable(GL_BLEND);
    SetEnabled(GL_ALPHA_TEST, saved.alphaTest);
    SetEnabled(GL_TEXTURE_2D, saved.texture2D);
    KGL_CHECK();
}

void CGUITextOut::Print(int font, int x, int y, int z, float r, float g, float b, float a, int /*ignored*/,
                        const char* text) {
    SSavedTextState saved;
    BeginPrint(font, x, y, z, r, g, b, a, saved);
    m_fontManager->DrawText(font, nuk::CStr(text));
    EndPrint(saved);
}

void CGUITextOut::PrintW(int font, int x, int y, int z, float r, float g, float b, float a, int /*ignored*/,
                         const nuk::CWStr& text) {
    SSavedTextState saved;
    BeginPrint(font, x, y, z, r, g, b, a, saved);
    m_fontManager->DrawText(font, text);
    EndPrint(saved);
}

void CGUITextOut::PrintLines(int font, int x, int y, int z, float r, float g, float b, float a, int ignored,
                             int heightLimit, const nuk::CWStr& text, int first) {
    const int length = static_cast<int>(text.Length());
    if (first < 0) first = 0;
    if (first >= length) return;
    const int lineHeight = GetFontHeight(font);
    const nuk::WChar* units = text.GetText();
    nuk::CWStr line;
    // With a line height of 20 and heightLimit 10, "ab\r\ncd" prints "ab" at y and "cd" at y + 20:
    // the offset 20 is past the limit, but the limit is checked only for lines that end in a line
    // feed. Each pass returns or moves start past a line feed, so the loop ends.
    for (int k = 0, start = first;; ++k) {
        int end = start;
        while (end < length && units[end] != '\n') ++end;
        const bool endedByLineFeed = end < length;
        const int offset = k * lineHeight;
        if (endedByLineFeed && offset > heightLimit) return;
        // The end > start test comes first so that an empty line does not look at the unit before
        // it, which for a line starting at 0 would be index -1.
        const int cut = end > start && units[end - 1] == '\r' && endedByLineFeed ? end - 1 : end;
        line.Assign(units + start, static_cast<unsigned>(cut - start));
        PrintW(font, x, y + offset, z, r, g, b, a, ignored, line);
        if (!endedByLineFeed) return;
        start = end + 1;
    }
}

// ---- Measuring ------------------------------------------------------------------------------

int CGUITextOut::GetFontHeight(int font) const { return m_fontManager->GetLineHeight(font); }

int CGUITextOut::GetTextHeight(int font, const char* text) const {
    if (text == nullptr || text[0] == 0) return 0;
    int lines = 1;
    // Reading c[1] stays within the text because *c is not the terminator. "a\nb\n" counts 2
    // lines: b follows the first line feed, only the terminator follows the last.
    for (const char* c = text; *c != 0; ++c)
        if (*c == '\n' && c[1] != 0) ++lines;
    return GetFontHeight(font) * lines;
}

int CGUITextOut::GetCharWidth(int font, nuk::WChar c) const {
    const nuk::WChar units[2] = {c, 0};
    return m_fontManager->MeasureText(font, nuk::CWStr(units), 0, -1);
}

int CGUITextOut::GetTextWidth(int font, const char* text) const {
    CMLString widened(text);
    widened.SetTextFromKey();
    return m_fontManager->MeasureText(font, widened.GetWText(), 0, -1);
}

int CGUITextOut::GetTextWidthW(int font, const nuk::WChar* text) const {
    return m_fontManager->MeasureText(font, nuk::CWStr(text), 0, -1);
}

int CGUITextOut::GetSubTextWidth(int font, const nuk::WChar* text, int first, int end) const {
    return m_fontManager->MeasureText(font, nuk::CWStr(text), first, end);
}

// Measures ever longer prefixes until one reaches x, then picks the closer of the last two
// boundaries. With prefix widths 10, 18 and 30, x = 13 gives index 1 and x becomes 10, while x =
// 14 is a tie and gives index 2 with x = 18. For x = 100 the loop stops at the last index, so the
// result is 3 and x becomes 30.
int CGUITextOut::GetCharIndexAt(int font, const nuk::CWStr& text, int& x) const {
    const int length = static_cast<int>(text.Length());
    const int target = x > 0 ? x : 0;
    if (length == 0 || target == 0) {
        x = 0;
        return 0;
    }
    int before = 0, after = 0, index = 1;
    for (; index <= length; ++index) {
        after = m_fontManager->MeasureText(font, text, 0, index);
        if (after >= target || index == length) break;
        before = after;
    }
    if (target - before < after - target) {
        x = before;
        return index - 1;
    }
    x = after;
    return index;
}

int CGUITextOut::GetFontId(const nuk::CStr& name) const { return m_fontManager->FindFont(name); }

const nuk::CStr& CGUITextOut::GetFontName(int font) const { return m_fontManager->GetFontName(font); }

void CGUITextOut::ListFontNames(nuk::CStr& out) const {
    bool firstName = true;
    for (int id = 0; id < m_fontManager->GetFontSlotCount(); ++id) {
        if (!m_fontManager->IsFont(id)) continue;
        // firstName, not id, decides about the blank, since the lowest slots may hold no font.
        // Text already in out gets no blank after it.
        if (!firstName) out += " ";
        out += m_fontManager->GetFontName(id).GetText();
        firstName = false;
    }
}
