#pragma once
// Test helper of the GUI controls: draws a component's canvas at the component's place on
// the desktop's GL surface (GUI coordinates, y down) over a known background, and reads the
// pixels back.

#include <GL/gl.h>

#include <cstdint>

#include "libkestle/core/render/Canvas.h"
#include "libkestle/gui/Drawable.h"

namespace gui_test {

// 0x00BBGGRR, as the system colours are written.
inline uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

class CanvasReader {
public:
    static constexpr uint32_t kBackground = 0x00402010;  // r 0x10, g 0x20, b 0x40

    CanvasReader(int width, int height) : width_(width), height_(height) {}

    // Clears to kBackground and draws canvas translated to component's absolute position.
    void Draw(CGUIDrawable& component, CCanvas* canvas) {
        glViewport(0, 0, width_, height_);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width_, height_, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(static_cast<float>(component.GetAbsPosX()), static_cast<float>(component.GetAbsPosY()), 0);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0x10 / 255.0f, 0x20 / 255.0f, 0x40 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (canvas != nullptr) canvas->Draw();
        glFinish();
    }
    // The colour at x, y (GUI coordinates, y down) as 0x00BBGGRR.
    uint32_t Pixel(int x, int y) const {
        unsigned char rgba[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return Rgb(rgba[0], rgba[1], rgba[2]);
    }

private:
    int width_;
    int height_;
};

}  // namespace gui_test
