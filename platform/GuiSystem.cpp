/*
 * Serves system colours from a fixed or a replaced table, posts window messages through a switch
 * that can make posting fail, and drains queued input. Colour lookups and table changes share one
 * mutex, so a lookup never meets a half-copied table. Draining reads the calling thread's queue,
 * so it finds a window's messages only on the thread that created the window.
 */
#include "platform/GuiSystem.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// Red sits in the low byte: Rgb(10, 36, 106) gives 0x006A240A. An argument above 255 would spill
// into the next channel.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// The classic scheme: grey faces, navy captions and highlight, white windows.
const uint32_t kClassicColours[kSysColorCount] = {
    Rgb(212, 208, 200), Rgb(58, 110, 165),  Rgb(10, 36, 106),   Rgb(128, 128, 128), Rgb(212, 208, 200),
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(255, 255, 255),
    Rgb(212, 208, 200), Rgb(212, 208, 200), Rgb(128, 128, 128), Rgb(10, 36, 106),   Rgb(255, 255, 255),
    Rgb(212, 208, 200), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(0, 0, 0),       Rgb(212, 208, 200),
    Rgb(255, 255, 255), Rgb(64, 64, 64),    Rgb(212, 208, 200), Rgb(0, 0, 0),       Rgb(255, 255, 225),
    Rgb(181, 181, 181), Rgb(0, 0, 128),     Rgb(166, 202, 240), Rgb(192, 192, 192), Rgb(49, 106, 197),
    Rgb(212, 208, 200),
};

std::mutex g_colourLock;
uint32_t g_colours[kSysColorCount];
bool g_coloursSet = false;
std::atomic<bool> g_postingFails{false};

}  // namespace

uint32_t GetSysColor(int index) {
    if (index < 0 || index >= kSysColorCount) return 0;
    std::lock_guard<std::mutex> guard(g_colourLock);
    return g_coloursSet ? g_colours[index] : kClassicColours[index];
}

void SetSysColorTable(const uint32_t* colours) {
    std::lock_guard<std::mutex> guard(g_colourLock);
    g_coloursSet = colours != nullptr;
    if (colours != nullptr) std::memcpy(g_colours, colours, sizeof g_colours);
}

unsigned GetCaretBlinkTime() { return 530; }

bool PostGuiMessage(WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam) {
    if (g_postingFails.load()) return false;
    return PostToWindow(window, id, wParam, lParam);
}

void SetPostingFails(bool fail) { g_postingFails.store(fail); }

int RemovePendingInput(WindowHandle window) {
    // Each call takes the first match and searches again from the front, so a loop ends when its
    // range has none left; other messages keep their order.
    int removed = 0;
    Message message;
    while (PeekMessage(&message, window, kMsgKeyFirst, kMsgKeyLast, true)) ++removed;
    while (PeekMessage(&message, window, kMsgMouseFirst, kMsgMouseLast, true)) ++removed;
    return removed;
}

}  // namespace platform
