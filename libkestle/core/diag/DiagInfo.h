#pragma once
// CDiagInfo: the diagnostics overlay of a desktop: a frames-per-second line, an information
// line and a second, centred line, and a list of message lines, drawn over the GUI after the
// windows. The three lines are rendered as text into one shared alpha texture "diag msgs"
// (1024 x 64) only when they change; each message line has a texture of its own. Every other
// frame costs two quads.
//
// The GUI window manager creates one in its Init, passes it the frames-per-second value once
// a second, toggles its lines from the debug keys and calls Draw every frame. Nothing is
// written outside an overlay image, whatever the GUI's width, the texts or the positions.

#include <map>

#include "NUK/WStr.h"

class CDesktopWnd;
class CFontManager;

// One message line: where it is drawn, its own texture and its text.
struct SDiagMsg {
    int x = 0, y = 0;
    int width = 0;          // of the text, pixels
    int textureWidth = 0;   // of its texture
    int alignment = 0;      // of the text in its texture: 0 left, 1 centred, 2 right
    nuk::CWStr text;
    bool changed = true;
    bool visible = true;
    int texture = -1;       // released with the record
};

class CDiagInfo {
public:
    static constexpr int kTextureWidth = 1024;
    static constexpr int kTextureHeight = 64;

    // The overlay of desktop, rendering with the font manager of desktop's text output (or
    // with fonts when given). Creates the texture "diag msgs"; every line is off.
    explicit CDiagInfo(CDesktopWnd* desktop, CFontManager* fonts = nullptr);
    // Releases the texture, the message lines and their textures.
    ~CDiagInfo();
    CDiagInfo(const CDiagInfo&) = delete;
    CDiagInfo& operator=(const CDiagInfo&) = delete;

    // Each flips its line; a line switched off leaves a clear request for the next Draw.
    void ToggleFps();
    void ToggleInfoLine();
    void ToggleSecondLine();
    void ToggleMessages() { m_messagesShown = !m_messagesShown; }
    void SetFps(float fps) { m_fps = fps; }
    // The texts of the information and the second line; a change is drawn at the next Draw.
    void SetInfoText(const nuk::CWStr& text);
    void SetSecondText(const nuk::CWStr& text);
    // Sets (or adds) message line id at (x, y) with room for width pixels of text.
    SDiagMsg& SetMessage(int id, const nuk::CWStr& text, int x, int y, int width);
    void RemoveMessage(int id);

    // Renders what changed and draws the lines that are on (see the class comment).
    void Draw();
    void DrawMessage(const SDiagMsg& msg) const;
    // Zeroes count texels from column x in each of the first line-height rows of the overlay
    // image, clipped to the image.
    void ClearSpan(int x, int count);

    int GetTexture() const { return m_texture; }
    int GetCharHeight() const { return m_charHeight; }
    int GetBandHeight() const { return m_bandHeight; }
    bool IsFpsShown() const { return m_fpsLine.on; }
    bool IsInfoShown() const { return m_infoLine.on; }
    bool IsSecondShown() const { return m_secondLine.on; }
    bool AreMessagesShown() const { return m_messagesShown; }
    int GetFpsX() const { return m_fpsLine.x; }
    int GetFpsWidth() const { return m_fpsLine.width; }
    int GetInfoWidth() const { return m_infoLine.width; }
    int GetSecondWidth() const { return m_secondLine.width; }
    // How many times each line was rendered into the texture (for the drawing's checks).
    int GetRenderCount() const { return m_renders; }

private:
    // A status line as drawn: its place in the texture and its switches.
    struct SDiagLine {
        int x = 0;
        int width = 0;
        bool on = false;
        bool clearRequest = false;
        bool changed = false;
    };

    void DrawMessages();
    void UpdateInfoLine();
    void UpdateSecondLine();
    void UpdateFpsLine();
    void DrawLines();
    // Renders text into the overlay texture (font 0, margin 10, width 1024); its width.
    int RenderLine(const nuk::CWStr& text, int alignment);
    void MarkModified();
    int GuiWidth() const;

    std::map<int, SDiagMsg> m_messages;
    int m_firstValue = -1;   // kept for the drawing of further lines
    int m_secondValue = 1;
    int m_charHeight = 0;
    int m_bandHeight = 2;
    int m_thirdValue = 0;
    bool m_messagesShown = false;
    CDesktopWnd* m_desktop;
    CFontManager* m_fonts;
    int m_texture = -1;
    nuk::CWStr m_infoText;
    nuk::CWStr m_secondText;
    float m_fps = 0.f;
    float m_lastFps = 0.f;
    SDiagLine m_infoLine;
    SDiagLine m_secondLine;
    SDiagLine m_fpsLine;
    int m_renders = 0;
};
