#pragma once
// Test fixture of controls read from window descriptions, on the graphics harness: a window
// made from a description text and listed with the window manager (which owns it from then
// on), so that frames draw it; and the text form of a description saved in binary form.

#include <string>

#include "support/GuiDescription.h"
#include "support/GuiGraphicsHarness.h"

namespace gui_test {

class DescribedWindowTest : public GraphicsTest {
protected:
    // The window of class W made from text and listed; null, with nothing listed, when the
    // description fails to load.
    template <class W = CGUIWnd>
    W* LoadListed(const std::string& text) {
        auto* wnd = new W(Desktop());
        if (wnd->LoadFromString(text.c_str()) != 0) {
            delete wnd;
            return nullptr;
        }
        Gui().AddWnd(wnd);
        Pump();
        listed_ = wnd;
        return wnd;
    }
    // Unlists and deletes the window listed last.
    void DropListed() {
        Gui().RemoveWnd(listed_);
        delete listed_;
        listed_ = nullptr;
    }
    // The binary description file read into a new listed window, written in text form; ""
    // when it does not load.
    std::string TextOfBinary(const std::string& file) {
        auto* wnd = new CGUIWnd(Desktop());
        if (wnd->LoadFromFile(file.c_str()) != 0) {
            delete wnd;
            return std::string();
        }
        Gui().AddWnd(wnd);
        return SaveDescription(wnd, file + ".txt", false);
    }

    CGUIWnd* listed_ = nullptr;  // owned by the window manager
};

}  // namespace gui_test
