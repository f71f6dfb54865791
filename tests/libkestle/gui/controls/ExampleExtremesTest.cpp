// The window descriptions of the GUI example (examples/gui and its windows/) with hostile
// numbers: every key that a number follows set to the extremes of an int and to a large
// negative value, and a window model in every component whose tile count is at those
// extremes or whose parts are two billion units long. Each variant is read into a window of
// its own, laid out, drawn and crossed by the mouse; the sanitizers of the test build make any
// overflow on the way fatal. Places and sizes out of range are reported and clamped; the
// numbers that are no place or size keep any int and are written back as given.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libkestle/gui/controls/TrackBar.h"
#include "DescribedWindowTest.h"
#include "../GuiModelFiles.h"

namespace example_extremes_test {

const char* const kExtremes[] = {"2147483647", "-2147483648", "-100000"};

// Keys of the examples whose numbers keep any int and are written back as read. (A scroll
// bar's track length keeps any int too, but the list and combo boxes of the examples lay
// their scroll bars out anew; a track bar's slider width becomes 6 when it is initialised.)
const char* const kKeptKeys[] = {"PERIOD", "GROUP", "FREQUENCY", "MINIMAL_VALUE", "MAXIMAL_VALUE",
                                 "MINIMAL_TRACK_VALUE", "MAXIMAL_TRACK_VALUE"};

struct SExample {
    std::string name;
    std::string text;
};

// demo_window.txt and the descriptions of windows/, in name order.
std::vector<SExample> ExampleDescriptions() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(MORVANE_TEST_DATA) / ".." / ".." / "examples" / "gui";
    std::vector<fs::path> files = {folder / "demo_window.txt"};
    std::vector<fs::path> windows;
    for (const auto& entry : fs::directory_iterator(folder / "windows"))
        if (entry.path().extension() == ".txt") windows.push_back(entry.path());
    std::sort(windows.begin(), windows.end());
    files.insert(files.end(), windows.begin(), windows.end());
    std::vector<SExample> examples;
    for (const fs::path& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        examples.push_back({file.filename().string(), text.str()});
    }
    return examples;
}

// A token of a description text: where it lies and whether it was quoted.
struct SToken {
    size_t begin;
    size_t end;
    bool quoted;
};

std::vector<SToken> Tokens(const std::string& text) {
    std::vector<SToken> tokens;
    size_t at = 0;
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        const size_t begin = at;
        if (text[at] == '"') {
            at = text.find('"', at + 1);
            at = at == std::string::npos ? text.size() : at + 1;
            tokens.push_back({begin, at, true});
            continue;
        }
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        tokens.push_back({begin, at, false});
    }
    return tokens;
}

bool IsNumber(const std::string& text, const SToken& token) {
    if (token.quoted) return false;
    size_t at = token.begin;
    if (text[at] == '-' || text[at] == '+') ++at;
    bool digit = false;
    for (; at < token.end; ++at) {
        if (std::isdigit(static_cast<unsigned char>(text[at]))) digit = true;
        else if (text[at] != '.') return false;
    }
    return digit;
}

bool IsKeyword(const std::string& text, const SToken& token) {
    if (token.quoted || !std::isupper(static_cast<unsigned char>(text[token.begin]))) return false;
    for (size_t at = token.begin; at < token.end; ++at)
        if (!std::isupper(static_cast<unsigned char>(text[at])) && text[at] != '_' &&
            !std::isdigit(static_cast<unsigned char>(text[at])))
            return false;
    return true;
}

// The keywords of text that numbers follow, each once.
std::set<std::string> NumericKeys(const std::string& text) {
    const std::vector<SToken> tokens = Tokens(text);
    std::set<std::string> keys;
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (IsKeyword(text, tokens[i]) && IsNumber(text, tokens[i + 1]))
            keys.insert(text.substr(tokens[i].begin, tokens[i].end - tokens[i].begin));
    return keys;
}

// text with every number that follows key replaced by value.
std::string WithKeyAt(const std::string& text, const std::string& key, const std::string& value) {
    const std::vector<SToken> tokens = Tokens(text);
    std::string out;
    size_t copied = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].quoted || text.compare(tokens[i].begin, tokens[i].end - tokens[i].begin, key) != 0) continue;
        for (size_t j = i + 1; j < tokens.size() && IsNumber(text, tokens[j]); ++j) {
            out.append(text, copied, tokens[j].begin - copied);
            out += value;
            copied = tokens[j].end;
        }
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// text with block inserted after every PROPERTIES keyword: every component gets it.
std::string WithBlockInEveryComponent(const std::string& text, const std::string& block) {
    std::string out;
    size_t copied = 0;
    for (const SToken& token : Tokens(text)) {
        if (token.quoted || text.compare(token.begin, token.end - token.begin, "PROPERTIES") != 0) continue;
        out.append(text, copied, token.end - copied);
        out += " " + block + " ";
        copied = token.end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// The tokens that follow key in the tokens of a written description, one per occurrence.
std::vector<std::string> WrittenValues(const std::vector<std::string>& tokens, const std::string& key) {
    std::vector<std::string> values;
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i] == key) values.push_back(tokens[i + 1]);
    return values;
}

// tokens without the main window's LAYER and its value: the window manager gives its listed
// windows their layers (stacked by their order).
std::vector<std::string> WithoutMainWindowLayer(std::vector<std::string> tokens) {
    const auto controls = std::find(tokens.begin(), tokens.end(), "CONTROLS");
    const auto layer = std::find(tokens.begin(), controls, "LAYER");
    if (layer != controls && layer + 1 != tokens.end()) tokens.erase(layer, layer + 2);
    return tokens;
}

class ExampleExtremesTest : public gui_test::DescribedWindowTest {
protected:
    // The variant read into a listed window at the desktop's corner, laid out, drawn, and
    // crossed by the mouse (pressed and released on the way); then dropped. The window's
    // description as written after its first frame, to *written when given.
    void Exercise(const std::string& variant, const std::string& trace, std::string* written = nullptr) {
        SCOPED_TRACE(trace);
        CGUIWnd* wnd = LoadListed(variant);
        ASSERT_NE(nullptr, wnd);
        Frame();
        if (written != nullptr) *written = gui_test::SaveDescription(wnd, "written.txt", false);
        // Across the window and its controls, pressing on the way, and out again.
        MoveTo(60, 60);
        Click();
        MoveTo(160, 120);
        Click();
        MoveTo(kDesktopWidth - 1, kDesktopHeight - 1);
        // A dialog or a pop-up the clicks opened goes before the window.
        for (CGUIWnd* other : TestWindows())
            if (other != wnd) {
                Gui().RemoveWnd(other);
                delete other;
            }
        DropListed();
    }
};

TEST_F(ExampleExtremesTest, EveryNumberOfTheExamplesAtTheExtremes) {
    const std::vector<SExample> examples = ExampleDescriptions();
    ASSERT_GE(examples.size(), 10u);
    int variants = 0;
    int keptValues = 0;
    for (const SExample& example : examples) {
        for (const std::string& key : NumericKeys(example.text)) {
            const bool kept = std::find(std::begin(kKeptKeys), std::end(kKeptKeys), key) != std::end(kKeptKeys);
            for (const char* value : kExtremes) {
                const std::string trace = example.name + " " + key + " " + value;
                std::string written;
                Exercise(WithKeyAt(example.text, key, value), trace, kept ? &written : nullptr);
                ++variants;
                if (!kept) continue;
                // Written back as given (a negative check group is no group and not written).
                for (const std::string& writtenValue : WrittenValues(gui_test::DescriptionTokens(written), key)) {
                    EXPECT_EQ(value, writtenValue) << trace;
                    ++keptValues;
                }
            }
        }
    }
    // Every key the example descriptions give a number to, at each extreme.
    EXPECT_GE(variants, 3 * 22);
    // The track bar's frequency and range at each extreme, and the two menu items' check
    // group at the largest int (a negative group is none).
    EXPECT_GE(keptValues, 3 * 3 + 2);
}

TEST_F(ExampleExtremesTest, WindowModelsAtTheExtremesInEveryComponent) {
    // The middle and last parts two billion units long, the first one of four units.
    WriteTestFile("part.txt", gui_model_test::QuadModelText(4, 4));
    WriteTestFile("long.txt", gui_model_test::QuadModelText(2000000000, 2000000000));
    const char* const kOrientations[] = {"LEFT_RIGHT_ORIENTATION", "UP_DOWN_ORIENTATION"};
    for (const SExample& example : ExampleDescriptions()) {
        for (const char* orientation : kOrientations) {
            for (const char* size : kExtremes) {
                const std::string block =
                    std::string("MODEL MODEL0 \"part.txt\" MODEL1 \"long.txt\" MODEL2 \"long.txt\" ") + orientation +
                    " INITIAL_SIZE " + size + " END_OF_MODEL";
                Exercise(WithBlockInEveryComponent(example.text, block), example.name + " " + orientation + " " + size);
            }
        }
    }
}

TEST_F(ExampleExtremesTest, PlacesAndSizesBeyondTheRangeAreReportedAndClamped) {
    BeginConsoleCapture();
    CGUIWnd* wnd = LoadListed(R"(WINDOW "W" PROPERTIES POSX 2147483647 POSY -2147483648 WIDTH 120 HEIGHT 1000001
      END_OF_PROPERTIES
      CONTROLS TRACKBAR "T" PROPERTIES HORIZONTAL MINIMAL_VALUE -100000 MAXIMAL_VALUE 99999999 WIDTH 80 HEIGHT 20
        END_OF_PROPERTIES END_OF_GUI_COMPONENT "T" END_OF_CONTROLS
    END_OF_GUI_COMPONENT "W")");
    const std::string console = ConsoleText();
    ASSERT_NE(nullptr, wnd);
    EXPECT_EQ(1000000, wnd->GetPosX());
    EXPECT_EQ(-1000000, wnd->GetPosY());
    EXPECT_EQ(120, wnd->GetWidth());
    EXPECT_EQ(1000000, wnd->GetHeight());
    for (const char* report : {"POSX 2147483647 lies outside -1000000..1000000; 1000000 is used",
                               "POSY -2147483648 lies outside -1000000..1000000; -1000000 is used",
                               "HEIGHT 1000001 lies outside"})
        EXPECT_NE(std::string::npos, console.find(report)) << report << "\n" << console;
    // A place or size within the range, and a track bar's values of any size, are taken as
    // they are, unreported.
    EXPECT_EQ(std::string::npos, console.find("WIDTH")) << console;
    EXPECT_EQ(std::string::npos, console.find("_VALUE")) << console;
    auto* track = dynamic_cast<CGUITrackBar*>(wnd->FindControl("T"));
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(-100000, track->GetMinimalValue());
    EXPECT_EQ(99999999, track->GetMaximalValue());
}

TEST_F(ExampleExtremesTest, NumbersThatAreNoPlaceOrSizeKeepAnyIntAndAreWrittenBackAsGiven) {
    // A timer's period, a check group, a track bar's six numbers, a scroll bar's track length
    // and a layer, each at an int's extremes, in a window that is drawn, clicked and dragged.
    const struct {
        const char* low;
        const char* high;
    } kCases[] = {{"-2147483648", "2147483647"}, {"2147483647", "-2147483648"}, {"-3000000", "3000000"}};
    for (const auto& c : kCases) {
        const std::string low = c.low, high = c.high;
        SCOPED_TRACE(low + " " + high);
        const std::string text =
            R"(WINDOW "W" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 END_OF_PROPERTIES CONTROLS
              TIMER "Tick" PROPERTIES PERIOD )" + high + R"( END_OF_PROPERTIES END_OF_GUI_COMPONENT "Tick"
              POPUPMENU "Menu" PROPERTIES VERTICAL TRUE HIDDEN POSX 200 POSY 0 WIDTH 80 HEIGHT 40 END_OF_PROPERTIES CONTROLS
                MENUITEM "Item" PROPERTIES CANCHECK TRUE GROUP 2147483647 END_OF_PROPERTIES END_OF_GUI_COMPONENT "Item"
              END_OF_CONTROLS END_OF_GUI_COMPONENT "Menu"
              TRACKBAR "Track" PROPERTIES HORIZONTAL FREQUENCY )" + high + " MINIMAL_VALUE " + low +
            " MAXIMAL_VALUE " + high + " MINIMAL_TRACK_VALUE " + low + " MAXIMAL_TRACK_VALUE " + high +
            " SLIDER_WIDTH " + high + R"( POSX 10 POSY 10 WIDTH 120 HEIGHT 20 END_OF_PROPERTIES
                END_OF_GUI_COMPONENT "Track"
              SCROLLBAR "Scroll" PROPERTIES VERTICAL SCROLL_AREA_LENGTH )" + low + R"( POSX 150 POSY 10 WIDTH 16
                HEIGHT 120 END_OF_PROPERTIES END_OF_GUI_COMPONENT "Scroll"
              CONTROL "Deep" PROPERTIES LAYER )" + high + R"( POSX 10 POSY 60 WIDTH 40 HEIGHT 40 END_OF_PROPERTIES
                CONTROLS CONTROL "Deeper" PROPERTIES LAYER )" + high + R"( WIDTH 10 HEIGHT 10 END_OF_PROPERTIES
                END_OF_GUI_COMPONENT "Deeper" END_OF_CONTROLS END_OF_GUI_COMPONENT "Deep"
              CONTROL "Shallow" PROPERTIES LAYER )" + low + R"( POSX 60 POSY 60 WIDTH 40 HEIGHT 40 END_OF_PROPERTIES
                END_OF_GUI_COMPONENT "Shallow"
            END_OF_CONTROLS END_OF_GUI_COMPONENT "W")";
        BeginConsoleCapture();
        CGUIWnd* wnd = LoadListed(text);
        const std::string console = ConsoleText();
        ASSERT_NE(nullptr, wnd);
        EXPECT_EQ(std::string::npos, console.find("lies outside")) << console;
        for (const char* name : {"Deep", "Shallow"}) {
            auto* control = dynamic_cast<CGUIControl*>(wnd->FindControl(name));
            ASSERT_NE(nullptr, control) << name;
            control->SetDraggable(true);
        }
        Frame();
        // Across the track, onto the controls, and a drag of the deep one.
        for (const int x : {15, 70, 125}) {
            MoveTo(x, 20);
            Click();
        }
        MoveTo(70, 80);
        Click();
        MoveTo(20, 70);
        Press();
        MoveTo(40, 90, 1);
        Frame();
        Release();
        Frame();

        const std::string written = gui_test::SaveDescription(wnd, "kept.txt", false);
        // Read back, the window is written with the same numbers. (The window manager gives
        // each listed window a layer of its own.)
        CGUIWnd* readBack = LoadListed(written);
        ASSERT_NE(nullptr, readBack);
        const std::string again = gui_test::SaveDescription(readBack, "again.txt", false);
        const struct {
            const char* key;
            std::vector<std::string> values;
        } kWritten[] = {
            {"PERIOD", {high}},
            {"GROUP", {"2147483647"}},
            {"FREQUENCY", {high}},
            {"MINIMAL_VALUE", {low}},
            {"MAXIMAL_VALUE", {high}},
            {"MINIMAL_TRACK_VALUE", {low}},
            {"MAXIMAL_TRACK_VALUE", {high}},
            {"SLIDER_WIDTH", {"6"}},  // a track bar's slider is six pixels wide once initialised
            {"SCROLL_AREA_LENGTH", {low}},
            {"LAYER", {high, high, low}},
        };
        for (const std::string& description : {written, again}) {
            const std::vector<std::string> tokens = WithoutMainWindowLayer(gui_test::DescriptionTokens(description));
            for (const auto& w : kWritten)
                EXPECT_EQ(w.values, WrittenValues(tokens, w.key)) << w.key << "\n" << description;
        }
        for (CGUIWnd* listed : TestWindows()) {
            Gui().RemoveWnd(listed);
            delete listed;
        }
        listed_ = nullptr;
    }
}

}  // namespace example_extremes_test
