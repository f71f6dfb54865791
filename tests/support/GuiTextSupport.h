#pragma once
// Test helpers of the GUI text tests: the GUI harness with DejaVu fonts in place (a font table
// with a monospaced font, so that widths are whole multiples of one cell), a localization
// pack with one language, and the TEXT block read from and written to token streams of both
// forms.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libkestle/core/localization/LocalizationTestSupport.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/GUITextOut.h"
#include "support/GuiFilesTest.h"

namespace gui_text_test {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// White-space separated tokens of text (quotes kept).
inline std::vector<std::string> Tokens(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string token; in >> token;) out.push_back(token);
    return out;
}

class GuiTextTest : public gui_test::GuiFilesTest {
protected:
    void PrepareFiles() override {
        InstallFiles();
        std::filesystem::create_directories("interface/fonts/configs");
        std::filesystem::copy_file(std::string(kDejaVu) + "DejaVuSans.ttf", "interface/fonts/default.ttf");
        std::filesystem::copy_file(std::string(kDejaVu) + "DejaVuSansMono.ttf", "interface/fonts/mono.ttf");
        WriteTestFile(CGUITextOut::kFontTableFile,
                      "FONT_TABLE\n"
                      "FONT \"TORLIVEX_8\" FILE \"interface/fonts/mono.ttf\" CHAR_HEIGHT 8 CHAR_RANGE 32 126 "
                      "END_OF_FONT\n"
                      "FONT \"MONO_16\" FILE \"interface/fonts/mono.ttf\" CHAR_HEIGHT 16 CHAR_RANGE 32 126 "
                      "ANTIALIASING END_OF_FONT\n"
                      "END_OF_FONT_TABLE\n");
        localization_test::WritePack(
            "lang.kvfs",
            {{"LanguageIndex.txt",
              "LOCALIZATION_PACK LANGUAGE \"czech\" FILE \"cz.txt\" END_OF_LANGUAGE END_OF_LOCALIZATION_PACK\n"},
             {"cz.txt", localization_test::Utf16File(u"LIST_OF_STR_RES\r\n"
                                                     u"STR_RES ID \"Main/OK\" LOCALE \"Budi\u017E\" END_OF_STR_RES\r\n"
                                                     u"STR_RES ID \"Other/OK\" LOCALE \"Jin\u00FD\" END_OF_STR_RES\r\n"
                                                     u"END_OF_LIST_OF_STR_RES\r\n")}});
    }
    std::string LocalizationPackFile() override { return "lang.kvfs"; }

    CFontManager& Fonts() { return *Desktop()->GetGUITextOut()->GetFontManager(); }
    int Mono() { return Fonts().FindFont("MONO_16"); }
    // The advance of one character of the monospaced font.
    int Cell() { return Fonts().MeasureText(Mono(), nuk::CWStr(u"M"), 0, -1); }

    // Reads a TEXT block body (key first) from text; the reader's result.
    int ReadText(CGUIText& text, const std::string& body) {
        source_ = body;
        std::unique_ptr<LoadStream> ls(CreateLoadStreamFromString(source_.c_str()));
        return text.LoadFromSream(ls.get());
    }
    // Writes text's block between its key and END_OF_TEXT, as the window does, into file
    // name in the binary or text form; the file's bytes.
    std::string WriteText(CGUIText& text, const std::string& name, bool binary) {
        {
            std::unique_ptr<SaveStream> ss(CreateSaveStream(&files_, nuk::CStr(name.c_str()), binary, false));
            ss->Begin("GUI");
            ss->WriteStringLine(text.GetText().GetText());
            EXPECT_EQ(0, text.SaveToStream(ss.get()));
            static const char* const kEnd[] = {"END_OF_TEXT"};
            static const int kEndId[] = {1};
            ss->SetKeywords(kEnd, kEndId, nullptr, 1);
            ss->WriteKeyLine(1);
            EXPECT_EQ(0, ss->Close());
        }
        return ReadTestFile(name);
    }
    // Reads the block back from file name (either form).
    int ReadTextFile(CGUIText& text, const std::string& name) {
        std::unique_ptr<LoadStream> ls(OpenLoadStream(&files_, name.c_str()));
        EXPECT_NE(nullptr, ls);
        if (ls == nullptr) return -2;
        return text.LoadFromSream(ls.get());
    }

    // GL: the GUI's projection over the whole desktop (y down), cleared to black.
    void BeginDrawing() {
        glViewport(0, 0, kDesktopWidth, kDesktopHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kDesktopWidth, kDesktopHeight, 0, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Pixels of the GUI rectangle [x0, x1) x [y0, y1) whose channel (0 red, 1 green, 2 blue)
    // is above 64.
    int Lit(int x0, int y0, int x1, int y1, int channel = 0) {
        std::vector<unsigned char> rgba(static_cast<size_t>((x1 - x0) * (y1 - y0) * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x0, kDesktopHeight - y1, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int lit = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i + static_cast<size_t>(channel)] > 64) ++lit;
        return lit;
    }

    std::string source_;
};

}  // namespace gui_text_test
