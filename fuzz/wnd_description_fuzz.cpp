// The window-description reader: a description file in either form read into a window.
// A description that loads is written in the text form, read again into a new window and
// written again: both reads must succeed and the two writings must agree token for token
// (numbers that the text form rounds compared as numbers). A description that fails leaves
// no failed control among the window's children.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/GuiFuzzSupport.h"
#include "libkestle/gui/Control.h"

namespace {

std::string Write(CGUIWnd& wnd, bool binary) {
    return fuzz::WriteDescription(wnd, binary ? "out.bin" : "out.txt", binary);
}

std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            token += c;
            if (c == '\\' && i + 1 < text.size()) token += text[++i];
            else if (c == '"') quoted = false;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
            quoted = c == '"';
        }
    }
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

// Equal, or both numbers that agree to the text form's seven digits.
bool SameToken(const std::string& a, const std::string& b) {
    if (a == b) return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    if (*endA != '\0' || *endB != '\0' || a.empty() || b.empty()) return false;
    return std::fabs(x - y) <= 1e-5 * std::fmax(std::fabs(x), std::fabs(y));
}

void CheckSameTokens(const std::string& first, const std::string& second) {
    const std::vector<std::string> a = Tokens(first);
    const std::vector<std::string> b = Tokens(second);
    FUZZ_CHECK(a.size() == b.size(), "the second writing has another number of tokens");
    for (std::size_t i = 0; i < a.size(); ++i) FUZZ_CHECK(SameToken(a[i], b[i]), "token " + a[i] + " became " + b[i]);
}

int LoadFile(CGUIWnd& wnd, const std::string& path) { return wnd.LoadFromFile(path.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGUIWnd wnd(nullptr);
    if (fuzz::LoadDescriptionInput(wnd, data, size) != 0) {
        // Whatever was read before the failure stays; nothing half-read is among the children.
        for (int i = 0; i < wnd.GetControlCount(); ++i) FUZZ_CHECK(wnd.GetControl(i) != nullptr, "a null child");
        return 0;
    }
    const std::string first = Write(wnd, false);
    fuzz::WriteWholeFile(fuzz::WorkPath("first.txt"), first.data(), first.size());
    CGUIWnd again(nullptr);
    FUZZ_CHECK(LoadFile(again, fuzz::WorkPath("first.txt")) == 0, "the written description does not read back");
    CheckSameTokens(first, Write(again, false));

    // The binary form holds the same tree.
    Write(wnd, true);
    CGUIWnd fromBinary(nullptr);
    FUZZ_CHECK(LoadFile(fromBinary, fuzz::WorkPath("out.bin")) == 0, "the binary form does not read back");
    CheckSameTokens(first, Write(fromBinary, false));
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    fuzz::AddExampleDescriptions(sink);
    CGUIWnd wnd(nullptr);
    const int loaded = wnd.LoadFromString(R"(WINDOW "Main"
  PROPERTIES POSX 10 POSY 20 LAYER 3 WIDTH 200 HEIGHT 100 SELMANUAL SELPOSX 2 SELWIDTH 50
    CLIPPING_POSX 1 CLIPPING_WIDTH 30 CLIPPING_ENABLED ROOT_FOR_GRAPHICS NEVER_CLIP CLEAR_COLOR 0.5 0.25 1
    COLOR_WINDOW 1 2 3 TOOLTIP "tip" LONG_TOOLTIP "long" AUTO_RESIZE RESIZE_TYPE_X MOVE DUMMY_STYLE 5
    SCALE_TYPE "FIT" SCALE_SIZE_X 2 COMPONENT "c" LOCALIZE FALSE CLEAR_OFF GENERATE_CODE
  END_OF_PROPERTIES
  CONTROLS
    CAPTION "T" PROPERTIES WIDTH 200 HEIGHT 12 END_OF_PROPERTIES END_OF_GUI_COMPONENT "T"
    CONTAINER "Box" PROPERTIES DISABLED DISABLE_LOCALIZATIONS END_OF_PROPERTIES
      CONTROLS DEBUG LABEL "Dbg" END_OF_GUI_COMPONENT "Dbg" END_OF_CONTROLS
    END_OF_GUI_COMPONENT "Box"
    CUSTOM_CONTROL "Gauge" "G" PROPERTIES CONTROL_TYPE LABEL END_OF_PROPERTIES END_OF_GUI_COMPONENT "G"
    CUSTOM_LABEL "" "L" END_OF_GUI_COMPONENT "L"
  END_OF_CONTROLS
END_OF_GUI_COMPONENT "Main")");
    if (loaded != 0) return;
    sink.Add("window.txt", Write(wnd, false));
    sink.Add("window.bin", Write(wnd, true));

    // Tree views read their TREE_CONTROL entries themselves, at any depth below the scroll
    // panel, in the class of their own variant.
    CGUIWnd trees(nullptr);
    if (trees.LoadFromString(R"(WINDOW "Trees" PROPERTIES WIDTH 200 HEIGHT 120 END_OF_PROPERTIES
  CONTROLS
    TEXT_TREE_VIEW "Tree" PROPERTIES WIDTH 100 HEIGHT 100 SCROLLBAR_HIDES_WHEN_NOT_NEEDED END_OF_PROPERTIES
      CONTROLS
        SCROLLPANEL "_ScrollPanel" PROPERTIES WIDTH 84 HEIGHT 100 CLIPPING_HEIGHT 100 CLIPPING_ENABLED END_OF_PROPERTIES
          CONTROLS
            TREE_CONTROL "Item" PROPERTIES WIDTH 84 HEIGHT 18 END_OF_PROPERTIES END_OF_GUI_COMPONENT "Item"
            CONTROL "Group" PROPERTIES HEIGHT 20 END_OF_PROPERTIES
              CONTROLS TREE_CONTROL "Deep" END_OF_GUI_COMPONENT "Deep" END_OF_CONTROLS
            END_OF_GUI_COMPONENT "Group"
          END_OF_CONTROLS
        END_OF_GUI_COMPONENT "_ScrollPanel"
        SCROLLBAR "_ScrollBar" PROPERTIES VERTICAL POSX 84 WIDTH 16 HEIGHT 100 END_OF_PROPERTIES END_OF_GUI_COMPONENT "_ScrollBar"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "Tree"
    TREE_VIEW "Plain" END_OF_GUI_COMPONENT "Plain"
  END_OF_CONTROLS
END_OF_GUI_COMPONENT "Trees")") == 0) {
        sink.Add("trees.txt", Write(trees, false));
        sink.Add("trees.bin", Write(trees, true));
    }

    // Numbers that keep any int, at an int's extremes: a timer's period, a layer, a track
    // bar's numbers (its range reversed) and a scroll bar's track length.
    CGUIWnd kept(nullptr);
    if (kept.LoadFromString(R"(WINDOW "Kept" PROPERTIES WIDTH 200 HEIGHT 100 END_OF_PROPERTIES
  CONTROLS
    TIMER "T" PROPERTIES PERIOD 2147483647 END_OF_PROPERTIES END_OF_GUI_COMPONENT "T"
    CONTROL "L" PROPERTIES LAYER -2147483648 END_OF_PROPERTIES
      CONTROLS CONTROL "Above" PROPERTIES LAYER 2147483647 END_OF_PROPERTIES END_OF_GUI_COMPONENT "Above" END_OF_CONTROLS
    END_OF_GUI_COMPONENT "L"
    TRACKBAR "B" PROPERTIES FREQUENCY -2147483648 MINIMAL_VALUE 2147483647 MAXIMAL_VALUE -2147483648
      MINIMAL_TRACK_VALUE -2147483648 MAXIMAL_TRACK_VALUE 2147483647 SLIDER_WIDTH 2147483647 WIDTH 100 HEIGHT 20
    END_OF_PROPERTIES END_OF_GUI_COMPONENT "B"
    SCROLLBAR "S" PROPERTIES VERTICAL SCROLL_AREA_LENGTH -2147483648 WIDTH 16 HEIGHT 100 END_OF_PROPERTIES
    END_OF_GUI_COMPONENT "S"
  END_OF_CONTROLS
END_OF_GUI_COMPONENT "Kept")") == 0) {
        sink.Add("kept-extremes.txt", Write(kept, false));
        sink.Add("kept-extremes.bin", Write(kept, true));
    }

    // Choosers: a select box with its list, a combo box with its list box and scroll bar.
    CGUIWnd choosers(nullptr);
    const int chooserLoaded = choosers.LoadFromString(R"(WINDOW "Choosers"
  PROPERTIES POSX 0 POSY 0 WIDTH 200 HEIGHT 100 END_OF_PROPERTIES
  CONTROLS
    SELECTBOX "Shape" PROPERTIES PUB_POSX 1 PUB_POSY 2 POSX 10 POSY 10 WIDTH 80 HEIGHT 20 END_OF_PROPERTIES
      CONTROLS SBLIST "L" PROPERTIES ORIENTATION "BOTTOM_UP" POSY 0 END_OF_PROPERTIES
        CONTROLS BUTTON "A" PROPERTIES WIDTH 60 HEIGHT 10 END_OF_PROPERTIES END_OF_GUI_COMPONENT "A"
          BUTTON "B" PROPERTIES WIDTH 60 HEIGHT 10 END_OF_PROPERTIES END_OF_GUI_COMPONENT "B"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "L"
      END_OF_CONTROLS END_OF_GUI_COMPONENT "Shape"
    TEXT_COMBOBOX "Filter" PROPERTIES LISTBOX_HEIGHT 15 BUTTON_WIDTH 0 SELECTED_ITEMINDEX 1 POSX 100 POSY 10
        WIDTH 80 HEIGHT 16 END_OF_PROPERTIES
      CONTROLS LISTBOX "_ListBox" PROPERTIES WIDTH 80 HEIGHT 30 END_OF_PROPERTIES
        CONTROLS SCROLLPANEL "P" PROPERTIES WIDTH 80 HEIGHT 30 END_OF_PROPERTIES
          CONTROLS CONTROL "I0" PROPERTIES WIDTH 60 HEIGHT 10 END_OF_PROPERTIES END_OF_GUI_COMPONENT "I0"
            CONTROL "I1" PROPERTIES WIDTH 60 HEIGHT 10 END_OF_PROPERTIES END_OF_GUI_COMPONENT "I1"
          END_OF_CONTROLS END_OF_GUI_COMPONENT "P"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "_ListBox"
      END_OF_CONTROLS END_OF_GUI_COMPONENT "Filter"
  END_OF_CONTROLS
END_OF_GUI_COMPONENT "Choosers")");
    if (chooserLoaded != 0) return;
    sink.Add("choosers.txt", Write(choosers, false));
    sink.Add("choosers.bin", Write(choosers, true));
}
