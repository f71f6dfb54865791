#pragma once
// Test helpers of the edit box tests: the GUI harness with the monospaced DejaVu font, edits
// in a main window whose character boundaries are known, typing, held modifier keys, the
// clipboard's text and the notifications an edit sent.

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "support/GuiTextSupport.h"
#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/text/MLString.h"
#include "libkestle/gui/controls/Edit.h"
#include "platform/Clipboard.h"
#include "platform/GuiSystem.h"
#include "platform/Window.h"

namespace edit_test {

// A localized string showing text as it is.
inline CMLString ShownText(const char* text) {
    CMLString string(text);
    string.SetTextFromKey();
    return string;
}

inline std::string NarrowOf(const CMLString& string) {
    nuk::CStr out;
    string.GetNarrowText(out);
    return out.GetText();
}

// The clipboard's text, narrowed.
inline std::string ClipboardNarrow() { return NarrowOf(GetClipboardText()); }

// An edit whose canvas a test can read.
class DrawnEdit : public CGUIEdit {
public:
    using CGUIEdit::CGUIEdit;
    CCanvas* Canvas() { return m_canvas; }
};

class EditTestBase : public gui_text_test::GuiTextTest {
protected:
    static constexpr int kEditX = 10;
    static constexpr int kTextX = 4;

    void SetUp() override {
        GuiTextTest::SetUp();
        platform::ResetClipboard();
    }
    void TearDown() override {
        platform::ResetClipboard();
        GuiTextTest::TearDown();
    }

    // Main (0, 0, 300 x 100) is made with the first edit. An edit of class E named name at
    // kEditX, y (120 x 20), showing text (unless null) in the monospaced font from x kTextX, 2.
    template <class E = DrawnEdit>
    E* AddEdit(const char* name, const char* text, int y = 10) {
        if (main_ == nullptr) main_ = AddMainWnd("Main", 0, 0, 300, 100);
        auto* edit = new E(main_);
        edit->SetName(name);
        edit->SetPosAndSize(kEditX, y, 120, 20);
        main_->AddControl(edit, true);
        edit->SetTextFontId(Mono());
        edit->SetTextPos(kTextX, 2);
        if (text != nullptr) edit->SetText(ShownText(text), false);
        Recorder().Clear();
        return edit;
    }
    // The desktop x of the boundary before character i of an edit's text.
    int Boundary(int i) { return kEditX + kTextX + i * Cell(); }
    // A click at x, y long enough after the one before that it is no double click.
    void ClickAt(int x, int y) {
        Advance(1000);
        MoveTo(x, y);
        Click();
    }
    // Each character as a key-down message carrying it.
    void Type(const std::string& text) {
        for (char c : text) KeyDown(std::isalnum(static_cast<unsigned char>(c)) ? std::toupper(c) : 0, c);
    }
    // A modifier key (platform::kKeyShift, kKeyControl) goes down or up at the desktop.
    void Hold(int key) { Desktop()->OnKeyDown(key, 1, 0); }
    void Free(int key) { Desktop()->OnKeyUp(key); }

    static std::string Text(const CGUIEdit* edit) { return NarrowOf(edit->GetTextPart()->GetText()); }
    // The edit notifications (3, 12 to 15) that Main received from sender, in order.
    std::vector<int> EditCodes(const std::string& sender) const {
        std::vector<int> codes;
        for (const gui_test::SNotice& n : recorder_.Notices())
            if (n.receiver == "Main" && n.sender == sender &&
                (n.code == gui::kNotifyChanged || (n.code >= gui::kNotifyEnter && n.code <= gui::kNotifyDown)))
                codes.push_back(n.code);
        return codes;
    }
    static int Count(const std::vector<int>& codes, int code) {
        int n = 0;
        for (int c : codes) n += c == code ? 1 : 0;
        return n;
    }
    // The focused edit shows "hello" with "lo" selected from the end: anchor 5, cursor 3.
    void SelectLo(CGUIEdit* edit) {
        edit->SetText(ShownText("hello"), false);
        KeyDown(platform::kVkEnd);
        Hold(platform::kKeyShift);
        KeyDown(platform::kVkLeft);
        KeyDown(platform::kVkLeft);
        Free(platform::kKeyShift);
    }

    gui_test::RecordingWnd* main_ = nullptr;
};

}  // namespace edit_test
