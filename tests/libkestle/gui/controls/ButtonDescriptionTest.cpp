// Buttons in window descriptions: BUTTON creates a button, its four keywords are read, and
// it is written back with exactly the keywords whose condition holds.

#include <fstream>
#include <iterator>
#include <string>

#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/Button.h"
#include "support/GuiFilesTest.h"

namespace {

class ButtonDescriptionTest : public gui_test::GuiFilesTest {
protected:
    // A window holding one BUTTON "B" with the given properties; the button, or null when
    // the description did not load.
    CGUIButton* Load(const std::string& properties) {
        const std::string text = "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 100 HEIGHT 100 END_OF_PROPERTIES CONTROLS "
                                 "BUTTON \"B\" PROPERTIES " +
                                 properties + " POSX 1 POSY 2 WIDTH 30 HEIGHT 10 END_OF_PROPERTIES "
                                              "END_OF_GUI_COMPONENT \"B\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
        return LoadOnlyControl<CGUIButton>(text);
    }
    // The button's description in the text form, from its type keyword to its first common
    // property (POSX), on one line.
    static std::string ButtonWords(CGUIButton* button) {
        SaveStream* stream = CreateSaveStream(nullptr, "button.txt", false, false);
        button->SaveComponent(stream);
        stream->Close();
        delete stream;
        std::ifstream in("button.txt", std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        std::string words;
        std::string word;
        for (char c : text + " ") {
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
                word += c;
                continue;
            }
            if (word.empty()) continue;
            if (word == "POSX") break;
            if (!words.empty()) words += ' ';
            words += word;
            word.clear();
        }
        const std::size_t start = words.find("BUTTON");
        return start == std::string::npos ? words : words.substr(start);
    }
};

TEST_F(ButtonDescriptionTest, KeywordsAreReadAndWrittenBackWhenTheyMatter) {
    const struct {
        std::string properties;
        bool flat;
        unsigned firstDelay, period;
        std::string written;
    } kCases[] = {
        {"", false, 0, 0, "BUTTON \"B\" PROPERTIES"},
        {"FLAT TRUE AUTO_REPEAT", true, 500, 200, "BUTTON \"B\" PROPERTIES FLAT TRUE AUTO_REPEAT"},
        {"FLAT FALSE", false, 0, 0, "BUTTON \"B\" PROPERTIES"},
        {"SOUND_PRESS \"p.wav\" SOUND_CLICK \"c.wav\"", false, 0, 0,
         "BUTTON \"B\" PROPERTIES SOUND_CLICK \"c.wav\" SOUND_PRESS \"p.wav\""},
    };
    for (const auto& c : kCases) {
        CGUIButton* button = Load(c.properties);
        ASSERT_NE(nullptr, button) << c.properties;
        EXPECT_EQ(c.flat, button->IsFlat()) << c.properties;
        EXPECT_EQ(c.firstDelay, button->GetFirstDelay()) << c.properties;
        EXPECT_EQ(c.period, button->GetRepeatPeriod()) << c.properties;
        EXPECT_EQ(c.written, ButtonWords(button)) << c.properties;
        EXPECT_EQ(30, button->GetWidth());
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ButtonDescriptionTest, OtherDelaysAreNotWrittenAsAutoRepeat) {
    CGUIButton* button = Load("AUTO_REPEAT");
    ASSERT_NE(nullptr, button);
    button->SetAutoRepeat(400, 200);
    EXPECT_EQ("BUTTON \"B\" PROPERTIES", ButtonWords(button));
}

TEST_F(ButtonDescriptionTest, AnUnknownKeywordFailsTheButtonAndTheDescription) {
    BeginConsoleCapture();
    EXPECT_EQ(nullptr, Load("FLUT TRUE"));
    const std::string console = ConsoleText();
    EXPECT_NE(std::string::npos, console.find("Failed to load button.\n")) << console;
}

}  // namespace
