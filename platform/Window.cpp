/*
 * Simulates a desktop in memory: registered classes, windows, key states, cursor clipping, display
 * modes and a gamma ramp, held in one SDesktop behind one mutex. A class is registered first, then
 * CreateClassWindow wraps its procedure in an object that the message queue calls. Functions that
 * send messages read or change the record under the lock, release it, and only then call
 * SendToWindow, because a procedure may call back into these functions and the mutex is not
 * recursive.
 */
#include "platform/Window.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Frame metrics of the recorded desktop, in pixels.
constexpr int kBorderWidth = 1;
constexpr int kThickFrameWidth = 4;
constexpr int kCaptionHeight = 22;

// Calls the class's procedure for every message of a window made from it.
class ClassProcedure : public WindowProcedure {
public:
    explicit ClassProcedure(WindowProcFn procedure) : procedure_(procedure) {}
    intptr_t HandleMessage(WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam) override {
        return procedure_(window, id, wParam, lParam);
    }

private:
    WindowProcFn procedure_;
};

struct SWindowState {
    // Owns the object whose raw pointer CreateWindowObject received, so this entry has to outlive
    // the window object.
    std::unique_ptr<ClassProcedure> procedure;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    Rect rect;  // outer, screen coordinates
    bool visible = false;
    // Independent of visible: minimising leaves visible as it was.
    bool minimized = false;
};

struct SDesktop {
    std::mutex lock;
    std::map<std::wstring, WindowClass> classes;
    std::map<WindowHandle, SWindowState> windows;
    short keys[256] = {};
    bool clipped = false;
    Rect clip;
    DisplayMode desktopMode;
    DisplayMode currentMode;
    uint16_t gamma[768];
    int gammaWrites = 0;

    SDesktop() {
        desktopMode.fields = kModeBitsPerPel | kModeWidth | kModeHeight | kModeFrequency;
        desktopMode.bitsPerPel = 32;
        desktopMode.width = 1920;
        desktopMode.height = 1080;
        desktopMode.frequency = 60;
        currentMode = desktopMode;
        // Three ramps of 256 entries in a row; the factor 257 spreads 0..255 over the full 16
        // bits, as 255 * 257 = 65535.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) gamma[c * 256 + i] = static_cast<uint16_t>(i * 257);
    }
};

SDesktop& Desktop() {
    // Built on first use, which the language makes safe when several threads arrive together.
    static SDesktop desktop;
    return desktop;
}

// The fixed list of display modes: sizes by two depths by two rates.
std::vector<DisplayMode> ModeList() {
    static const unsigned kSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720},
                                         {1280, 1024}, {1600, 900}, {1920, 1080}};
    std::vector<DisplayMode> modes;
    // The rate varies fastest, then the depth: index 0 is 640 x 480 at 16 bits and 60 Hz, 1 the
    // same at 75 Hz, 2 at 32 bits and 60 Hz, and 4 starts 800 x 600. The 7 sizes give 28 modes.
    // ChangeDisplaySettings takes the first match, so this order decides its choice.
    for (const auto& size : kSizes)
        for (unsigned depth : {16u, 32u})
            for (unsigned rate : {60u, 75u}) {
                DisplayMode mode;
                mode.fields = kModeBitsPerPel | kModeWidth | kModeHeight | kModeFrequency;
                mode.bitsPerPel = depth;
                mode.width = size[0];
                mode.height = size[1];
                mode.frequency = rate;
                modes.push_back(mode);
            }
    return modes;
}

// Whether candidate has every value that mode gives.
bool Matches(const DisplayMode& mode, const DisplayMode& candidate) {
    // A value whose bit is missing from fields is not compared, so a mode with fields 0 matches
    // every candidate.
    if ((mode.fields & kModeBitsPerPel) != 0 && mode.bitsPerPel != candidate.bitsPerPel) return false;
    if ((mode.fields & kModeWidth) != 0 && mode.width != candidate.width) return false;
    if ((mode.fields & kModeHeight) != 0 && mode.height != candidate.height) return false;
    if ((mode.fields & kModeFrequency) != 0 && mode.frequency != candidate.frequency) return false;
    return true;
}

// Gives the frame's thickness at the sides and bottom, and at the top including the caption. The
// caption test compares all its bits, since kStyleBorder alone shares one of them. kStyleCaption
// alone gives side 1 and top 23; with kStyleThickFrame added, 4 and 26.
void Frame(uint32_t style, int* side, int* top) {
    *side = (style & kStyleThickFrame) != 0 ? kThickFrameWidth : (style & kStyleBorder) != 0 ? kBorderWidth : 0;
    *top = *side + ((style & kStyleCaption) == kStyleCaption ? kCaptionHeight : 0);
}

Rect ClientOf(const SWindowState& state) {
    int side = 0;
    int top = 0;
    Frame(state.style, &side, &top);
    Rect client{state.rect.left + side, state.rect.top + top, state.rect.right - side, state.rect.bottom - side};
    // A window smaller than its frame gets an empty client area, not a negative one: 5 pixels wide
    // with a thick frame at left 0 gives left 4 and right 1, so right becomes 4.
    if (client.right < client.left) client.right = client.left;
    if (client.bottom < client.top) client.bottom = client.top;
    return client;
}

// Packs two values into the low and high 16 bits, the lParam layout of kMsgSize and kMsgMove: 1920
// x 1080 becomes 0x04380780. The masks keep a negative low value from spilling into the high half;
// -1 is stored as 0xFFFF, so a reader of positions has to sign-extend each half.
intptr_t PackSize(int low, int high) {
    return static_cast<intptr_t>((static_cast<uint32_t>(high & 0xFFFF) << 16) | static_cast<uint32_t>(low & 0xFFFF));
}

}  // namespace

bool RegisterWindowClass(const WindowClass& windowClass) {
    if (windowClass.name.empty() || windowClass.procedure == nullptr) return false;
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    // emplace leaves an existing entry alone and reports false, so a second registration never
    // replaces the first.
    return d.classes.emplace(windowClass.name, windowClass).second;
}

bool FindWindowClass(const std::wstring& name, WindowClass* out) {
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.classes.find(name);
    if (it == d.classes.end()) return false;
    if (out != nullptr) *out = it->second;
    return true;
}

WindowHandle CreateClassWindow(const std::wstring& className, const std::wstring& /*title*/, uint32_t style,
                               uint32_t exStyle, int x, int y, int width, int height) {
    WindowClass windowClass;
    // FindWindowClass takes the desktop lock itself, so it has to run before the lock is taken
    // below.
    if (!FindWindowClass(className, &windowClass)) return 0;
    auto procedure = std::make_unique<ClassProcedure>(windowClass.procedure);
    const WindowHandle window = CreateWindowObject(procedure.get());
    if (window == 0) return 0;
    {
        SDesktop& d = Desktop();
        std::lock_guard<std::mutex> guard(d.lock);
        SWindowState& state = d.windows[window];
        // Moving the unique_ptr does not move the object, so the pointer given to
        // CreateWindowObject stays valid.
        state.procedure = std::move(procedure);
        state.style = style;
        state.exStyle = exStyle;
        // A negative width or height counts as 0, so right and bottom never lie before left and
        // top.
        state.rect = Rect{x, y, x + (width > 0 ? width : 0), y + (height > 0 ? height : 0)};
    }
    // Sent once the state is recorded, so the procedure can already query its window's rectangle
    // or show it.
    SendToWindow(window, kMsgCreate, 0, 0);
    return window;
}

bool DestroyWindow(WindowHandle window) {
    if (!IsWindowObject(window)) return false;
    bool ours = false;
    {
        SDesktop& d = Desktop();
        std::lock_guard<std::mutex> guard(d.lock);
        // Window objects not made by CreateClassWindow have no entry here; they are destroyed
        // without kMsgDestroy.
        ours = d.windows.count(window) != 0;
    }
    if (ours) SendToWindow(window, kMsgDestroy, 0, 0);
    const bool destroyed = DestroyWindowObject(window);
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    // Erased after DestroyWindowObject, because the entry owns the procedure object that the
    // window refers to. For a window without an entry this does nothing.
    d.windows.erase(window);
    return destroyed;
}

intptr_t DefWindowProc(WindowHandle /*window*/, unsigned /*id*/, uintptr_t /*wParam*/, intptr_t /*lParam*/) {
    return 0;
}

bool ShowWindow(WindowHandle window, int command) {
    SDesktop& d = Desktop();
    bool wasVisible = false;
    bool wasMinimized = false;
    Rect client;
    {
        std::lock_guard<std::mutex> guard(d.lock);
        auto it = d.windows.find(window);
        if (it == d.windows.end()) return false;
        SWindowState& state = it->second;
        wasVisible = state.visible;
        wasMinimized = state.minimized;
        // Minimising leaves rect unchanged, so a later restore reports the size the window had
        // before.
        client = ClientOf(state);
        if (command == kShowHide) {
            state.visible = false;
        } else if (command == kShowMinimize) {
            state.minimized = true;
        } else {
            // Any command other than hide and minimise lands here and shows the window.
            state.visible = true;
            state.minimized = false;
        }
    }
    if (command == kShowHide) {
        // Messages follow changes of state only: hiding a hidden window or minimising a minimised
        // one sends nothing.
        if (wasVisible) SendToWindow(window, kMsgShowWindow, 0, 0);
    } else if (command == kShowMinimize) {
        if (!wasMinimized) SendToWindow(window, kMsgSize, kSizeMinimized, 0);
    } else {
        // A window both hidden and minimised gets kMsgShowWindow first, then kMsgSize.
        if (!wasVisible) SendToWindow(window, kMsgShowWindow, 1, 0);
        if (wasMinimized)
            SendToWindow(window, kMsgSize, kSizeRestored,
                         PackSize(client.right - client.left, client.bottom - client.top));
    }
    return wasVisible;
}

bool IsWindowVisible(WindowHandle window) {
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.windows.find(window);
    return it != d.windows.end() && it->second.visible;
}

bool GetWindowRect(WindowHandle window, Rect* out) { return GetWindowInfo(window, out, nullptr); }

bool GetWindowInfo(WindowHandle window, Rect* windowRect, Rect* clientRect) {
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.windows.find(window);
    if (it == d.windows.end()) return false;
    if (windowRect != nullptr) *windowRect = it->second.rect;
    if (clientRect != nullptr) *clientRect = ClientOf(it->second);
    return true;
}

bool SetWindowPos(WindowHandle window, int x, int y, int width, int height) {
    SDesktop& d = Desktop();
    Rect before;
    Rect after;
    {
        std::lock_guard<std::mutex> guard(d.lock);
        auto it = d.windows.find(window);
        if (it == d.windows.end()) return false;
        before = ClientOf(it->second);
        it->second.rect = Rect{x, y, x + (width > 0 ? width : 0), y + (height > 0 ? height : 0)};
        after = ClientOf(it->second);
    }
    // Client areas are compared, not outer rectangles, and a move is reported before a resize.
    // With a thick frame, going from 5 to 8 pixels wide sends no kMsgSize, as the client width is
    // 0 both times.
    if (before.left != after.left || before.top != after.top)
        SendToWindow(window, kMsgMove, 0, PackSize(after.left, after.top));
    const int w = after.right - after.left;
    const int h = after.bottom - after.top;
    if (w != before.right - before.left || h != before.bottom - before.top)
        SendToWindow(window, kMsgSize, kSizeRestored, PackSize(w, h));
    return true;
}

void AdjustWindowRect(Rect* rect, uint32_t style, uint32_t /*exStyle*/) {
    if (rect == nullptr) return;
    int side = 0;
    int top = 0;
    Frame(style, &side, &top);
    // The inverse of ClientOf: a 640 x 480 client at 0,0 with thick frame and caption becomes
    // -4,-26,644,484.
    rect->left -= side;
    rect->right += side;
    rect->top -= top;
    rect->bottom += side;
}

short GetKeyState(int key) {
    if (key < 0 || key > 255) return 0;
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.keys[key];
}

void SetKeyState(int key, bool down) {
    if (key < 0 || key > 255) return;
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    // Bit 0 is the toggle; any other bit set means the key is down.
    const bool wasDown = (d.keys[key] & ~1) != 0;
    short toggle = static_cast<short>(d.keys[key] & 1);
    // Flips only on the change from up to down, so repeated downs of a held key leave it alone.
    // From 0, down gives -127, up 1, down -128, up 0.
    if (down && !wasDown) toggle = static_cast<short>(toggle ^ 1);
    d.keys[key] = static_cast<short>((down ? -128 : 0) | toggle);
}

void ClipCursor(const Rect* rect) {
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    d.clipped = rect != nullptr;
    if (rect != nullptr) d.clip = *rect;
}

bool GetClipCursor(Rect* out) {
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    // While the cursor is free, out is left untouched.
    if (d.clipped && out != nullptr) *out = d.clip;
    return d.clipped;
}

bool EnumDisplaySettings(int index, DisplayMode* out) {
    SDesktop& d = Desktop();
    // Tested before the range check, which would refuse its value of -1.
    if (index == kCurrentDisplayMode) {
        std::lock_guard<std::mutex> guard(d.lock);
        if (out != nullptr) *out = d.currentMode;
        return true;
    }
    const std::vector<DisplayMode> modes = ModeList();
    if (index < 0 || static_cast<size_t>(index) >= modes.size()) return false;
    if (out != nullptr) *out = modes[static_cast<size_t>(index)];
    return true;
}

int ChangeDisplaySettings(const DisplayMode* mode, uint32_t flags) {
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    if (mode == nullptr) {
        if ((flags & kChangeTest) == 0) d.currentMode = d.desktopMode;
        return kChangeSuccessful;
    }
    DisplayMode chosen;
    // The desktop's own mode is tried before the list, so values left out lean towards it: asking
    // for just 1920 x 1080 on the starting desktop gives 32 bits at 60 Hz, where the list's first
    // match has 16 bits.
    bool found = Matches(*mode, d.desktopMode);
    if (found) chosen = d.desktopMode;
    for (const DisplayMode& candidate : ModeList()) {
        if (found) break;
        if (Matches(*mode, candidate)) {
            chosen = candidate;
            found = true;
        }
    }
    // The mode in use stays as it was.
    if (!found) return kChangeBadMode;
    if ((flags & kChangeTest) == 0) d.currentMode = chosen;
    return kChangeSuccessful;
}

void SetDesktopDisplayMode(const DisplayMode& mode) {
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    // Also the mode that ChangeDisplaySettings(nullptr, 0) goes back to from now on.
    d.desktopMode = mode;
    d.currentMode = mode;
}

bool GetDeviceGammaRamp(uint16_t ramp[768]) {
    if (ramp == nullptr) return false;
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    // The array parameter is really a pointer, so the caller must provide room for all 768
    // entries.
    for (int i = 0; i < 768; ++i) ramp[i] = d.gamma[i];
    return true;
}

bool SetDeviceGammaRamp(const uint16_t ramp[768]) {
    if (ramp == nullptr) return false;
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    for (int i = 0; i < 768; ++i) d.gamma[i] = ramp[i];
    // Counts each accepted call, even one that writes the values already there.
    ++d.gammaWrites;
    return true;
}

int GammaRampWriteCount() {
    SDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.gammaWrites;
}

}  // namespace platform
