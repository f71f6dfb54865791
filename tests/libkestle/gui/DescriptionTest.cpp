// Window descriptions: reading the grammar and the common properties, the canonical form
// written back, both stream forms, and every failure with its cascade of messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/gui/Control.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/GUIText.h"
#include "support/GuiDescription.h"
#include "support/GuiFilesTest.h"

namespace {

// A window with every common property that the writer writes, in the canonical order, and
// controls of every plain kind. Written back, it gives the same tokens.
const char* const kFullDescription = R"(WINDOW "Main"
  PROPERTIES
    POSX 10 POSY 20 LAYER 3 WIDTH 200 HEIGHT 100
    SELMANUAL SELPOSX 2 SELPOSY 3 SELWIDTH 50 SELHEIGHT 60
    CLIPPING_POSX 1 CLIPPING_POSY 2 CLIPPING_WIDTH 30 CLIPPING_HEIGHT 40 CLIPPING_ENABLED
    ROOT_FOR_GRAPHICS NEVER_CLIP
    CLEAR_COLOR 0.5 0.25 1
    COLOR_WINDOW 1 2 3 COLOR_3DDKSHADOW 255 0 128
    TOOLTIP "tip" LONG_TOOLTIP "long tip"
    SOUND_MOUSE_OVER_GAINED "over.wav" SOUND_DROP "drop.wav"
    AUTO_RESIZE RESIZE_TYPE_X MOVE RESIZE_TYPE_Y RESIZE
    DUMMY_STYLE 5 SCALE_TYPE "FIT" SCALE_SIZE_X 2 SCALE_SIZE_Y 0.5
    COMPONENT "some thing"
    LOCALIZE FALSE
  END_OF_PROPERTIES
  CONTROLS
    CAPTION "_Caption" PROPERTIES POSX 0 POSY 0 WIDTH 200 HEIGHT 12 END_OF_PROPERTIES END_OF_GUI_COMPONENT "_Caption"
    CONTROL "Box" PROPERTIES CONTROL_TYPE CONTAINER POSX 5 POSY 15 WIDTH 90 HEIGHT 80
        DISABLED RESIZE_TYPE_X RELMOVE DISABLE_LOCALIZATIONS END_OF_PROPERTIES
      CONTROLS
        DEBUG CONTROL "Dbg" PROPERTIES CONTROL_TYPE LABEL POSX 1 POSY 2 WIDTH 3 HEIGHT 4 HIDDEN
          END_OF_PROPERTIES END_OF_GUI_COMPONENT "Dbg"
        CONTROL "Plain" PROPERTIES POSX 0 POSY 0 WIDTH 10 HEIGHT 10 COLOR_BTNFACE 9 8 7 END_OF_PROPERTIES
          END_OF_GUI_COMPONENT "Plain"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "Box"
    CUSTOM_CONTROL "Gauge" "G1" PROPERTIES POSX 0 POSY 0 WIDTH 1 HEIGHT 1 END_OF_PROPERTIES END_OF_GUI_COMPONENT "G1"
    CUSTOM_CONTROL "Gauge" "G2" PROPERTIES CONTROL_TYPE LABEL POSX 0 POSY 0 WIDTH 1 HEIGHT 1 END_OF_PROPERTIES
      END_OF_GUI_COMPONENT "G2"
    CUSTOM_CONTROL "" "G3" PROPERTIES CONTROL_TYPE CONTAINER POSX 0 POSY 0 WIDTH 1 HEIGHT 1 END_OF_PROPERTIES
      END_OF_GUI_COMPONENT "G3"
  END_OF_CONTROLS
END_OF_GUI_COMPONENT "Main"
)";

// Owns the windows that the tests load, and adds typed access to their children. Most tests load a
// description from a string, look at the resulting tree and often save it again, since the saved
// text shows what the getters do not. The failure tests read the console instead.
class DescriptionTest : public gui_test::GuiFilesTest {
protected:
    // A main window (not listed with the window manager) owned by the test.
    CGUIWnd* NewWnd() {
        // The vector may move its elements when it grows, but that moves only the unique_ptrs.
        // Pointers handed out earlier stay valid.
        wnds_.push_back(std::make_unique<CGUIWnd>(Desktop()));
        return wnds_.back().get();
    }
    // Gives null both for an index outside the list and for a child that is no CGUIControl, so
    // callers check the result before using it where the type is in question.
    CGUIControl* Child(CGUIHierarchyObject* parent, int index) {
        return dynamic_cast<CGUIControl*>(parent->GetControl(index));
    }
    void TearDown() override {
        // The windows were made with Desktop() as owner, so they are destroyed before the base
        // fixture takes its parts down.
        wnds_.clear();
        GuiFilesTest::TearDown();
    }
    std::vector<std::unique_ptr<CGUIWnd>> wnds_;
};

TEST_F(DescriptionTest, FullWindowLoadsAndIsWrittenBackTokenForToken) {
    CGUIWnd* wnd = NewWnd();
    ASSERT_EQ(0, wnd->LoadFromString(kFullDescription));

    EXPECT_EQ(10, wnd->GetPosX());
    EXPECT_EQ(200, wnd->GetWidth());
    EXPECT_EQ(3, wnd->GetLayer());
    // The manual selection width, not the window's width of 200: SELMANUAL stops the area from
    // following the size.
    EXPECT_EQ(50, wnd->GetSelWidth());
    EXPECT_TRUE(wnd->IsClippingEnabled());
    EXPECT_EQ(40, wnd->GetClipHeight());
    EXPECT_EQ(CGUIWnd::kMove, wnd->GetResizeTypeX());
    EXPECT_TRUE(wnd->GetAutoResize());
    EXPECT_EQ(5, wnd->GetDummyStyle());
    // LOCALIZE FALSE reads back as 1, while the box's DISABLE_LOCALIZATIONS gives 2 below; the two
    // keywords are separate modes.
    EXPECT_EQ(1, wnd->GetLocalizationMode());
    EXPECT_STREQ("some thing", wnd->GetComponentString().GetText());
    EXPECT_STREQ("tip", wnd->GetTooltip().GetText());
    // Entry 6 is the one that COLOR_3DDKSHADOW sets, here to 255 0 128.
    EXPECT_EQ(255, wnd->GetWinColorEntry(6).r);
    // CLEAR_COLOR switches clearing on as well as setting the colour; the description has no
    // separate keyword for it.
    EXPECT_TRUE(wnd->GetClearFlag());
    EXPECT_FLOAT_EQ(0.25f, wnd->GetClearColor()[1]);

    // Direct children only: the caption, the box and the three custom controls. Dbg and Plain
    // belong to the box.
    ASSERT_EQ(5, wnd->GetControlCount());
    CGUIControl* caption = Child(wnd, 0);
    CGUIControl* box = Child(wnd, 1);
    ASSERT_NE(nullptr, caption);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(CGUIControl::kContainer, box->GetControlType());
    EXPECT_TRUE(box->IsDisabled());
    EXPECT_EQ(2, box->GetLocalizationMode());
    CGUIControl* debug = Child(box, 0);
    ASSERT_NE(nullptr, debug);
    EXPECT_TRUE(debug->IsDebugComponent());
    EXPECT_TRUE(debug->IsHidden());
    EXPECT_EQ(CGUIControl::kLabel, debug->GetControlType());
    EXPECT_EQ(CGUIControl::kCustomControl, Child(wnd, 2)->GetControlType());
    EXPECT_STREQ("Gauge", Child(wnd, 2)->GetCustomType().GetText());
    // CUSTOM_CONTROL with CONTROL_TYPE LABEL becomes a custom label, and with CONTAINER a custom
    // container; without CONTROL_TYPE, as for G1, it stays a custom control.
    EXPECT_EQ(CGUIControl::kCustomLabel, Child(wnd, 3)->GetControlType());
    EXPECT_EQ(CGUIControl::kCustomContainer, Child(wnd, 4)->GetControlType());
    EXPECT_STREQ("", Child(wnd, 4)->GetCustomType().GetText());

    const std::string written = gui_test::SaveDescription(wnd, "out.txt", false);
    // Comparing tokens leaves layout out but keeps order and values. A new property in the
    // description above must therefore stand where the writer puts it, or the comparison fails
    // although the load was right.
    EXPECT_EQ(gui_test::DescriptionTokens(kFullDescription), gui_test::DescriptionTokens(written));
}

TEST_F(DescriptionTest, BinaryFormReadsBackToTheSameTree) {
    CGUIWnd* original = NewWnd();
    ASSERT_EQ(0, original->LoadFromString(kFullDescription));
    // The text form of the original serves as the reference for both reloads. The comparison
    // reaches as far as the writer does: a property it does not write would not be missed here.
    const std::string text = gui_test::SaveDescription(original, "first.txt", false);
    const std::string binary = gui_test::SaveDescription(original, "tree.bin", true);
    ASSERT_EQ(0, binary.compare(0, 5, "#!BIN"));
    // Keywords are stored as words in the binary form.
    EXPECT_NE(std::string::npos, binary.find(std::string("END_OF_GUI_COMPONENT\0", 21)));

    CGUIWnd* copy = NewWnd();
    // The load is not told which form to expect, so the reader has to tell binary from text by the
    // file itself.
    ASSERT_EQ(0, copy->LoadFromFile("tree.bin"));
    EXPECT_EQ(text, gui_test::SaveDescription(copy, "second.txt", false));

    // The text file reads back the same way.
    CGUIWnd* fromText = NewWnd();
    ASSERT_EQ(0, fromText->LoadFromFile("first.txt"));
    EXPECT_EQ(text, gui_test::SaveDescription(fromText, "third.txt", false));
}

TEST_F(DescriptionTest, BlocksRepeatAndApplyInOrder) {
    CGUIWnd* wnd = NewWnd();
    // Both the PROPERTIES and the CONTROLS block may be left out.
    ASSERT_EQ(0, wnd->LoadFromString(R"(WINDOW "W" END_OF_GUI_COMPONENT "W")"));
    EXPECT_STREQ("W", wnd->GetName().GetText());
    EXPECT_EQ(0, wnd->GetControlCount());

    CGUIWnd* twice = NewWnd();
    // The two kinds of block repeat differently: the second POSX replaces the first, so 2 remains,
    // while the second CONTROLS block adds to the list, giving a, b and c.
    ASSERT_EQ(0, twice->LoadFromString(R"(WINDOW "W"
        PROPERTIES POSX 1 CLEAR_OFF GENERATE_CODE END_OF_PROPERTIES
        CONTROLS CONTROL "a" END_OF_GUI_COMPONENT "a" END_OF_CONTROLS
        PROPERTIES POSX 2 END_OF_PROPERTIES
        CONTROLS LABEL "b" END_OF_GUI_COMPONENT "b" CONTAINER "c" END_OF_GUI_COMPONENT "c" END_OF_CONTROLS
        END_OF_GUI_COMPONENT "W")"));
    EXPECT_EQ(2, twice->GetPosX());
    ASSERT_EQ(3, twice->GetControlCount());
    EXPECT_STREQ("a", twice->GetControl(0)->GetName().GetText());
    EXPECT_EQ(CGUIControl::kLabel, Child(twice, 1)->GetControlType());
    EXPECT_EQ(CGUIControl::kContainer, Child(twice, 2)->GetControlType());
    // Labels and containers are read by their own keywords but written as CONTROL.
    const auto tokens = gui_test::DescriptionTokens(gui_test::SaveDescription(twice, "out.txt", false));
    EXPECT_EQ(1, std::count(tokens.begin(), tokens.end(), "LABEL"));  // only as CONTROL_TYPE's value
    // One for each of a, b and c. CONTROL_TYPE is a token of its own and is not counted, because
    // whole tokens are compared.
    EXPECT_EQ(3, std::count(tokens.begin(), tokens.end(), "CONTROL"));
}

TEST_F(DescriptionTest, DebugPrefixMakesAHiddenDebugControlOfTheTypesClass) {
    CGUIWnd* wnd = NewWnd();
    // DEBUG is a prefix to the type keyword that follows it. The object is still made by BUTTON,
    // hence the class CGUIButton, and is then marked as debug and hidden.
    ASSERT_EQ(0, wnd->LoadFromString(R"(WINDOW "W" CONTROLS DEBUG BUTTON "b" END_OF_GUI_COMPONENT "b"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "W")"));
    CGUIControl* button = Child(wnd, 0);
    ASSERT_NE(nullptr, button);
    nuk::CStr className;
    button->GetClassName(className);
    EXPECT_STREQ("CGUIButton", className.GetText());
    EXPECT_TRUE(button->IsDebugComponent());
    EXPECT_TRUE(button->IsHidden());
    const auto tokens = gui_test::DescriptionTokens(gui_test::SaveDescription(wnd, "out.txt", false));
    const auto debug = std::find(tokens.begin(), tokens.end(), "DEBUG");
    ASSERT_NE(tokens.end(), debug);
    // The writer has to keep the prefix directly before the type keyword, as the reader expects it
    // there. The assertion above makes sure there is a token to step on from.
    EXPECT_EQ("BUTTON", *(debug + 1));
}

TEST_F(DescriptionTest, CaptionIsRenamedAndDockedAlongTheTop) {
    CGUIWnd* wnd = NewWnd();
    // The closing tag repeats the name as it was written, although the control ends up with
    // another one. A saved file carries the new name in both places, as the full description
    // shows.
    ASSERT_EQ(0, wnd->LoadFromString(R"(WINDOW "W" CONTROLS CAPTION "Anything" END_OF_GUI_COMPONENT "Anything"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "W")"));
    CGUIControl* caption = Child(wnd, 0);
    ASSERT_NE(nullptr, caption);
    EXPECT_STREQ("_Caption", caption->GetName().GetText());
    // The description gives no docking; the CAPTION keyword alone brings it.
    EXPECT_EQ(CGUIWnd::kDockTop, caption->GetDockMode());
    EXPECT_TRUE(caption->IsHorizontalDock());
    EXPECT_FALSE(caption->IsVerticalDock());
}

TEST_F(DescriptionTest, UnsetWindowColoursComeFromTheNearestAncestorThatSetsThem) {
    // Puts the classic table in force, so the colours that nobody sets do not depend on what
    // another test has left behind.
    platform::SetSysColorTable(nullptr);
    CGUIWnd* wnd = NewWnd();
    ASSERT_EQ(0, wnd->LoadFromString(R"(WINDOW "W" PROPERTIES COLOR_BTNFACE 10 20 30 COLOR_WINDOW 300 1 2
        END_OF_PROPERTIES CONTROLS
          CONTROL "a" CONTROLS CONTROL "a1" END_OF_GUI_COMPONENT "a1" END_OF_CONTROLS END_OF_GUI_COMPONENT "a"
          CONTROL "b" PROPERTIES COLOR_BTNFACE 1 2 3 END_OF_PROPERTIES
            CONTROLS CONTROL "b1" END_OF_GUI_COMPONENT "b1" END_OF_CONTROLS END_OF_GUI_COMPONENT "b"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "W")"));
    // The value is not clamped to 255: 300 - 256 = 44.
    EXPECT_EQ(44, wnd->GetWinColorEntry(0).r);  // the low byte of 300
    // The parent a sets no colours, so a1 has to get those of W through it: 10 and 30 for entry 2,
    // and 44 for entry 0.
    CGUIControl* a1 = Child(Child(wnd, 0), 0);
    CGUIControl* b1 = Child(Child(wnd, 1), 0);
    EXPECT_EQ(10, a1->GetWinColorEntry(2).r);
    EXPECT_EQ(30, a1->GetWinColorEntry(2).b);
    EXPECT_EQ(44, a1->GetWinColorEntry(0).r);
    // The nearest ancestor wins: b gives 1 and hides the 10 of W.
    EXPECT_EQ(1, b1->GetWinColorEntry(2).r);
    // An inherited colour is not marked as the control's own, so it can still be told from one
    // that was set on the control itself.
    EXPECT_FALSE(b1->GetWinColorEntry(2).own);
    // Nobody set colour 3: the system colour stays everywhere.
    EXPECT_EQ(wnd->GetWinColorEntry(3).r, b1->GetWinColorEntry(3).r);
}

TEST_F(DescriptionTest, ResizeTypeSwallowsTheKeywordThatIsNoResizeWord) {
    CGUIWnd* wnd = NewWnd();
    BeginConsoleCapture();
    // RESIZE_TYPE_X takes the next word as its value, whatever it is. HIDDEN is used up that way
    // and never acts as a property, so the control stays visible and no error is given.
    ASSERT_EQ(0, wnd->LoadFromString(R"(WINDOW "W" CONTROLS CONTROL "c" PROPERTIES RESIZE_TYPE_X HIDDEN
        END_OF_PROPERTIES END_OF_GUI_COMPONENT "c" END_OF_CONTROLS END_OF_GUI_COMPONENT "W")"));
    const std::string console = ConsoleText();
    CGUIControl* c = Child(wnd, 0);
    EXPECT_FALSE(c->IsHidden());
    EXPECT_EQ(CGUIWnd::kResize, c->GetResizeTypeX());
    EXPECT_EQ(std::string::npos, console.find("<GUI_ERROR>"));
}

TEST_F(DescriptionTest, UnknownScaleTypeIsReportedAndLeavesTheType) {
    CGUIWnd* wnd = NewWnd();
    // The names are compared with regard to case: the full description loads with "FIT", but "fit"
    // is unknown. The load still returns 0, so the report is the only sign.
    ASSERT_EQ(0, wnd->LoadFromString(R"(WINDOW "W" PROPERTIES SCALE_TYPE "fit" END_OF_PROPERTIES END_OF_GUI_COMPONENT "W")"));
    EXPECT_EQ(1, Rls("Unknown model scale type - fit"));
    const auto tokens = gui_test::DescriptionTokens(gui_test::SaveDescription(wnd, "out.txt", false));
    // The type was left unset, so the writer has nothing to put out for it.
    EXPECT_EQ(0, std::count(tokens.begin(), tokens.end(), "SCALE_TYPE"));
}

TEST_F(DescriptionTest, SavingByFileNameIsRefused) {
    CGUIWnd* wnd = NewWnd();
    // Saving by file name is refused before a file is created. The tests that need output go
    // through SaveDescription instead.
    EXPECT_EQ(-1, wnd->SaveToStream("x.txt", false));
    EXPECT_EQ(1, Rls("Attempt to save GUI component while not in _GUI_EDITOR_MODE_\n"));
    EXPECT_FALSE(Exists("x.txt"));
}

TEST_F(DescriptionTest, MissingFileIsReportedWithItsNameAndFailsTheLoad) {
    CGUIWnd* wnd = NewWnd();
    BeginConsoleCapture();
    EXPECT_EQ(-1, wnd->LoadFromFile("interface/nowhere.txt"));
    const std::string console = ConsoleText();
    EXPECT_NE(std::string::npos, console.find("Unable to open file: interface/nowhere.txt"));
    // A missing file fails the load with -1 and a console message but is not fatal, so the program
    // can go on.
    EXPECT_EQ(0, capture_->FatalCount());
}

TEST_F(DescriptionTest, NestingBeyondAnyRealWindowIsRefusedBeforeItExhaustsTheStack) {
    // Opens the given number of controls and then closes as many, so the text is well formed at
    // any depth and a refusal can only come from the nesting.
    auto nested = [](int levels) {
        std::string text = R"(WINDOW "W" CONTROLS )";
        for (int i = 0; i < levels; ++i) text += R"(CONTROL "c" CONTROLS )";
        for (int i = 0; i < levels; ++i) text += R"(END_OF_CONTROLS END_OF_GUI_COMPONENT "c" )";
        return text + R"(END_OF_CONTROLS END_OF_GUI_COMPONENT "W")";
    };
    CGUIWnd* deepest = NewWnd();
    // The string is a temporary that lives until the end of the full expression, so c_str() stays
    // valid during the load.
    EXPECT_EQ(0, deepest->LoadFromString(nested(255).c_str()));
    CGUIWnd* tooDeep = NewWnd();
    BeginConsoleCapture();
    // Far beyond the limit on purpose: without the check, a reader that calls itself for each
    // level would run out of stack here instead of returning -1.
    EXPECT_EQ(-1, tooDeep->LoadFromString(nested(100000).c_str()));
    EXPECT_NE(std::string::npos, ConsoleText().find("Controls nested deeper than 256 levels."));
    // The refusal at depth fails the levels above it too, so not even the outermost control is
    // added.
    EXPECT_EQ(0, tooDeep->GetControlCount());
}

TEST_F(DescriptionTest, TextBlocksGoToTheTextPartAndAreWrittenBack) {
    CGUIWnd* loaded = NewWnd();
    // POSX appears twice with different owners: 6 is the label's, while the 5 inside the TEXT
    // block belongs to the text. END_OF_TEXT returns to the label's properties.
    ASSERT_EQ(0, loaded->LoadFromString(R"(WINDOW "W" CONTROLS
        LABEL "Title" PROPERTIES POSX 6 WIDTH 80 HEIGHT 15 LOCALIZE FALSE
          TEXT "Abort" POSX 5 POSY 1 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT "Title"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "W")"));
    CGUIControl* label = Child(loaded, 0);
    ASSERT_NE(nullptr, label);
    EXPECT_STREQ("Abort", label->GetText()->GetText());
    // The TEXT block gives no width; the 80 comes from the label's WIDTH.
    EXPECT_EQ(80, label->GetTextPart()->GetMaxWidth());
    EXPECT_EQ(1, label->GetTextPart()->GetY());

    const std::string first = gui_test::SaveDescription(loaded, "first.txt", false);
    const auto tokens = gui_test::DescriptionTokens(first);
    const auto text = std::find(tokens.begin(), tokens.end(), "TEXT");
    ASSERT_NE(tokens.end(), text);
    // The token keeps its quotes, so a text that reads like a keyword cannot be mistaken for one.
    EXPECT_EQ("\"Abort\"", *(text + 1));
    // The search starts at TEXT, so the end mark has to come after it.
    EXPECT_NE(tokens.end(), std::find(text, tokens.end(), "END_OF_TEXT"));
    CGUIWnd* again = NewWnd();
    ASSERT_EQ(0, again->LoadFromFile("first.txt"));
    // Saving, loading and saving again must give the same text, otherwise a description would
    // change a little with each round.
    EXPECT_EQ(first, gui_test::SaveDescription(again, "second.txt", false));
}

TEST_F(DescriptionTest, ModelBlocksGoToTheWindowModelAndAFailedOneIsNotKept) {
    CGUIWnd* wnd = NewWnd();
    // A model block without a part is valid. It sets only options, which makes it possible to test
    // the block without model files.
    ASSERT_EQ(0, wnd->LoadFromString(R"(WINDOW "W" PROPERTIES WIDTH 50 HEIGHT 40
        MODEL INITIAL_SIZE 3 LEFT_RIGHT_ORIENTATION END_OF_MODEL END_OF_PROPERTIES END_OF_GUI_COMPONENT "W")"));
    CGUIModel* model = wnd->GetWindowModel();
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(3, model->GetInitialSize());
    EXPECT_EQ(CGUIModel::MO_leftRight, model->GetOrientation());
    // No part is named: nothing is loaded and the size stays.
    EXPECT_EQ(50, wnd->GetWidth());
    const auto tokens = gui_test::DescriptionTokens(gui_test::SaveDescription(wnd, "out.txt", false));
    const auto at = std::find(tokens.begin(), tokens.end(), "MODEL");
    ASSERT_NE(tokens.end(), at);
    // The search starts at MODEL, so the keywords have to follow it in the written text.
    EXPECT_NE(tokens.end(), std::find(at, tokens.end(), "INITIAL_SIZE"));
    EXPECT_NE(tokens.end(), std::find(at, tokens.end(), "END_OF_MODEL"));

    // A second block that fails replaces the first and leaves no half-read model behind.
    CGUIWnd* failed = NewWnd();
    BeginConsoleCapture();
    // The first block is valid and would leave a model. BOGUS breaks the second one after MODEL0
    // has been read, which is the case where a half-read model could be kept.
    EXPECT_EQ(-1, failed->LoadFromString(R"(WINDOW "W" PROPERTIES MODEL INITIAL_SIZE 3 END_OF_MODEL
        MODEL MODEL0 "a.mdl" BOGUS END_OF_MODEL END_OF_PROPERTIES END_OF_GUI_COMPONENT "W")"));
    const std::string console = ConsoleText();
    EXPECT_EQ(nullptr, failed->GetWindowModel());
    // The messages come from the inside out: the model, the window that reads it, then the
    // window's property loop. The positions found here are compared to check that order.
    const std::size_t model0 = console.find("Incorrect key in CGUIModel::LoadFromSream(), tmp: BOGUS");
    const std::size_t wndModel = console.find("Failed to load Wnd Model.");
    const std::size_t properties = console.find("Incorrect key in CGUIWnd::LoadPropertiesFromSream(), tmp: BOGUS");
    EXPECT_NE(std::string::npos, model0);
    EXPECT_LT(model0, wndModel);
    EXPECT_LT(wndModel, properties);
    // npos is the largest size_t, so a missing last message would pass the comparison above; this
    // check rules that out.
    EXPECT_NE(std::string::npos, properties);
}

TEST_F(DescriptionTest, AModelPartThatDoesNotLoadIsReportedAndTheLoadGoesOn) {
    CGUIWnd* wnd = NewWnd();
    BeginConsoleCapture();
    // Returns 0, unlike a wrong keyword in the block: a part that cannot be loaded does not make
    // the description invalid.
    EXPECT_EQ(0, wnd->LoadFromString(R"(WINDOW "W" PROPERTIES MODEL MODEL1 "missing/part.mdl" END_OF_MODEL
        END_OF_PROPERTIES END_OF_GUI_COMPONENT "W")"));
    const std::string console = ConsoleText();
    EXPECT_NE(std::string::npos, console.find("Failed to load model1 in CGUIWnd::LoadFromSream()"));
    // Only the part that was named is tried; the unnamed part 0 gives no message.
    EXPECT_EQ(std::string::npos, console.find("Failed to load model0"));
    ASSERT_NE(nullptr, wnd->GetWindowModel());
    // The name is kept although the part did not load.
    EXPECT_STREQ("missing/part.mdl", wnd->GetWindowModel()->GetPartName(1).GetText());
}

// One failing description and the messages it must give, in order.
struct SFailure {
    // Shown by SCOPED_TRACE, so a failed check names its row.
    const char* name;
    const char* description;
    // Pieces of the console text, searched one after the other; other output may stand between
    // them.
    std::vector<std::string> messages;
};

// A cascade runs from the innermost reader outwards, and the levels repeat the word at which
// reading stopped. In the row with the missing resize word, RESIZE_TYPE_X uses up WIDTH, so 80 is
// the word reported. Some rows list only the first part of their cascade, so a message not listed
// is not a message that must be absent.
const SFailure kFailures[] = {
    {"no WINDOW", R"(CONTROL "x" END_OF_GUI_COMPONENT "x")",
     {"Incorrect key in CGUIWnd::ReadFirstKey(), WINDOW expected. tmp: CONTROL", "Parse error in input string"}},
    {"closing name differs in case", R"(WINDOW "Main" END_OF_GUI_COMPONENT "main")",
     {"Closing tag name not matching opening tag name.\n tmp: main", "Parse error in input string"}},
    {"unknown body keyword", R"(WINDOW "W" FOO)",
     {"Incorrect key in CGUIWnd::LoadFromStream().\n tmp: FOO", "Parse error in input string"}},
    {"truncated body", R"(WINDOW "W" PROPERTIES POSX 1)",
     {"Incorrect key in CGUIWnd::LoadPropertiesFromSream(), tmp: ", "Failed to load wnd properties.",
      "Parse error in input string"}},
    {"WINDOW among controls", R"(WINDOW "W" CONTROLS WINDOW "x" END_OF_CONTROLS END_OF_GUI_COMPONENT "W")",
     {"Incorrect key in CGUIWnd::LoadControlsFromSream(), tmp: WINDOW", "Failed to load wnd controls.",
      "Parse error in input string"}},
    {"DEBUG twice", R"(WINDOW "W" CONTROLS DEBUG DEBUG CONTROL "x" END_OF_CONTROLS END_OF_GUI_COMPONENT "W")",
     {"Incorrect key in CGUIWnd::LoadControlsFromSream(), tmp: DEBUG", "Failed to load wnd controls."}},
    {"resize word missing", R"(WINDOW "W" PROPERTIES RESIZE_TYPE_X WIDTH 80 END_OF_PROPERTIES END_OF_GUI_COMPONENT "W")",
     {"Incorrect key in CGUIWnd::LoadPropertiesFromSream(), tmp: 80", "Failed to load wnd properties."}},
    {"resize word as a property", R"(WINDOW "W" PROPERTIES RESIZE END_OF_PROPERTIES END_OF_GUI_COMPONENT "W")",
     {"Incorrect key in CGUIWnd::LoadPropertiesFromSream(), tmp: RESIZE", "Failed to load wnd properties."}},
    {"control property unknown",
     R"(WINDOW "W" CONTROLS CONTROL "c" PROPERTIES BOGUS END_OF_PROPERTIES END_OF_GUI_COMPONENT "c"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "W")",
     {"Incorrect key in CGUIControl::LoadPropertiesFromSream(), tmp: BOGUS", "Failed to load wnd properties.",
      "Failed to load label or control.", "Incorrect key in CGUIWnd::LoadControlsFromSream(), tmp: BOGUS",
      "Failed to load wnd controls.", "Parse error in input string"}},
    {"bad CONTROL_TYPE value",
     R"(WINDOW "W" CONTROLS LABEL "c" PROPERTIES CONTROL_TYPE FOO END_OF_PROPERTIES END_OF_GUI_COMPONENT "c"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "W")",
     {"Incorrect key in CGUIControl::ReadProperty(), tmp: FOO",
      "Incorrect key in CGUIControl::LoadPropertiesFromSream(), tmp: FOO", "Failed to load label or control."}},
    {"nested failure reports at every level",
     R"(WINDOW "W" CONTROLS CONTROL "outer" CONTROLS CONTROL "inner" END_OF_GUI_COMPONENT "wrong"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "outer" END_OF_CONTROLS END_OF_GUI_COMPONENT "W")",
     {"Closing tag name not matching opening tag name.\n tmp: wrong", "Failed to load label or control.",
      "Incorrect key in CGUIWnd::LoadControlsFromSream(), tmp: wrong", "Failed to load wnd controls.",
      "Failed to load label or control.", "Incorrect key in CGUIWnd::LoadControlsFromSream(), tmp: wrong",
      "Failed to load wnd controls.", "Parse error in input string"}},
    {"bad TEXT block of a window",
     R"(WINDOW "W" PROPERTIES TEXT "k" BOGUS END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT "W")",
     {"Incorrect key in CGUIText::LoadFromSream(), tmp: BOGUS", "Failed to load text.",
      "Incorrect key in CGUIWnd::LoadPropertiesFromSream(), tmp: BOGUS", "Failed to load wnd properties.",
      "Parse error in input string"}},
    {"bad TEXT block of a control",
     R"(WINDOW "W" CONTROLS CONTROL "c" PROPERTIES TEXT "k" BOGUS END_OF_TEXT END_OF_PROPERTIES
        END_OF_GUI_COMPONENT "c" END_OF_CONTROLS END_OF_GUI_COMPONENT "W")",
     {"Failed to load text.", "Incorrect key in CGUIControl::LoadPropertiesFromSream(), tmp: BOGUS",
      "Failed to load wnd properties.", "Failed to load label or control."}},
    // Every type keyword has its control class now; a control's own failure names its type.
    {"tree log whose body fails",
     R"(WINDOW "W" CONTROLS TREE_LOG "c" PROPERTIES BOGUS END_OF_PROPERTIES END_OF_GUI_COMPONENT "c"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "W")",
     {"Incorrect key in CGUIControl::LoadPropertiesFromSream(), tmp: BOGUS", "Failed to load wnd properties.",
      "Failed to load tree log.", "Incorrect key in CGUIWnd::LoadControlsFromSream(), tmp: BOGUS",
      "Failed to load wnd controls."}},
};

TEST_F(DescriptionTest, EveryFailureReportsItsCascadeAndAddsNoFailedControl) {
    for (const SFailure& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        // A new window for each row, so what one failed load leaves in its window cannot affect
        // the next.
        CGUIWnd* wnd = NewWnd();
        BeginConsoleCapture();
        // An expectation and not an assertion, so a row that fails does not keep the later ones
        // from running.
        EXPECT_EQ(-1, wnd->LoadFromString(failure.description));
        const std::string console = ConsoleText();
        // The search position moves past each message found. A message listed twice, as in the
        // nested failure, must therefore appear twice, and in the listed order.
        std::size_t at = 0;
        for (const std::string& message : failure.messages) {
            const std::size_t found = console.find(message, at);
            EXPECT_NE(std::string::npos, found) << "missing in order: " << message << "\nconsole:\n" << console;
            // When a message is missing the position stays, so the remaining ones are still looked
            // for and reported on their own.
            if (found != std::string::npos) at = found + message.size();
        }
        // A control whose body failed is not among the children (and is freed: the leak
        // checker of this build would report it).
        for (int i = 0; i < wnd->GetControlCount(); ++i)
            EXPECT_STRNE("c", wnd->GetControl(i)->GetName().GetText());
    }
}

}  // namespace
