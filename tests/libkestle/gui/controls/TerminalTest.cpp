// Terminals: lines entered, echoed and told to the parent, "clear log", the history walk,
// ignored characters, lines added by the parent, missing or failing parts, copies, sizes,
// descriptions written back and the memory report.

#include "libkestle/gui/controls/Terminal.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/controls/ListBox.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "support/GuiDescription.h"

namespace {

using edit_test::NarrowOf;
using edit_test::ShownText;

// A main window that notes, for every 12 of a terminal, the command the terminal holds then.
class CommandWnd : public gui_test::RecordingWnd {
public:
    using gui_test::RecordingWnd::RecordingWnd;
    // The command is read during the call, since a later line replaces it. Senders that aren't
    // terminals give a null cast and add nothing, whatever their code.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override {
        if (auto* terminal = dynamic_cast<CGUITerminal*>(sender); terminal != nullptr && code == gui::kNotifyEnter)
            commands.push_back(terminal->GetLastCommand().GetText());
        return gui_test::RecordingWnd::OnChildNotify(childName, code, sender);
    }
    // Holds copies of the text in the order told, starting with the load, as clearing the recorder
    // doesn't touch it.
    std::vector<std::string> commands;
};

// A list box needs a scroll panel with an item template and a scroll bar. The panel's 180 and the
// bar's 20 fill the width of 200, and the template is 20 high in a log of 100. The name "Log" is
// the test's own; the terminal gives the part another one.
std::string LogEntry() {
    return "LISTBOX \"Log\" PROPERTIES POSX 0 POSY 0 WIDTH 200 HEIGHT 100 END_OF_PROPERTIES CONTROLS "
           "SCROLLPANEL \"P\" PROPERTIES POSX 0 POSY 0 WIDTH 180 HEIGHT 100 CLIPPING_POSX 0 CLIPPING_POSY 0 "
           "CLIPPING_WIDTH 180 CLIPPING_HEIGHT 100 CLIPPING_ENABLED END_OF_PROPERTIES CONTROLS "
           "CONTROL \"_Item\" PROPERTIES POSX 0 POSY 0 WIDTH 180 HEIGHT 20 END_OF_PROPERTIES "
           "END_OF_GUI_COMPONENT \"_Item\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"P\" "
           "SCROLLBAR \"B\" PROPERTIES VERTICAL SCROLL_AREA_LENGTH 100 POSX 180 POSY 0 WIDTH 20 HEIGHT 100 "
           "END_OF_PROPERTIES END_OF_GUI_COMPONENT \"B\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"Log\" ";
}

// The extra properties go ahead of the position, so one without its value is followed by POSX. The
// line starts at 110, which leaves a gap of 10 below the log.
std::string LineEntry(const std::string& properties = "") {
    return "EDIT \"Line\" PROPERTIES " + properties +
           " POSX 0 POSY 110 WIDTH 200 HEIGHT 20 END_OF_PROPERTIES END_OF_GUI_COMPONENT \"Line\" ";
}

class TerminalTest : public edit_test::EditTestBase {
protected:
    // The second window must go before the base class cleans up. Left to the fixture's destructor,
    // it would be destroyed after that.
    void TearDown() override {
        wnd_.reset();
        EditTestBase::TearDown();
    }
    // Main (0, 0, 300 x 200) holding terminal "T" at 10, 10 (200 x 140) with the parts given;
    // the terminal, or null when the description failed.
    CGUITerminal* Load(const std::string& parts) {
        // main_ is set before the description is read, so after a failed load there is still a
        // window to remove. A test that loads several times must remove and delete each one before
        // the next.
        main_ = AddMainWnd<CommandWnd>("Main", 0, 0, 300, 200);
        const std::string text = "WINDOW \"Main\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 END_OF_PROPERTIES "
                                 "CONTROLS TERMINAL \"T\" PROPERTIES POSX 10 POSY 10 WIDTH 200 HEIGHT 140 "
                                 "END_OF_PROPERTIES CONTROLS " +
                                 parts + "END_OF_CONTROLS END_OF_GUI_COMPONENT \"T\" END_OF_CONTROLS "
                                         "END_OF_GUI_COMPONENT \"Main\"";
        if (main_->LoadFromString(text.c_str()) != 0) return nullptr;
        // Drops what was recorded during loading, so that codes counted later come from the test's
        // own steps.
        Recorder().Clear();
        return dynamic_cast<CGUITerminal*>(main_->FindControl("T"));
    }
    CGUITerminal* LoadWhole() {
        CGUITerminal* terminal = Load(LogEntry() + LineEntry());
        // Keys go to the control that has the focus, so without this the typed text wouldn't reach
        // the edit line. A terminal that lacks the line is returned as it is, for the test to
        // reject.
        if (terminal != nullptr && terminal->GetEditLine() != nullptr) terminal->GetEditLine()->FocusThis(false);
        return terminal;
    }
    // Valid once Load has run, because Load makes main_ a CommandWnd.
    CommandWnd* Commands() { return static_cast<CommandWnd*>(main_); }
    // Types the text and then presses Return with its character 13. An empty string sends Return
    // alone, which enters an empty line.
    void Enter(const std::string& line) {
        Type(line);
        KeyDown(platform::kVkReturn, 13);
    }
    // Reads the log through its item count, which leaves out the template. The terminal must have
    // a message log.
    static std::vector<std::string> LogLines(CGUITerminal* terminal) {
        std::vector<std::string> lines;
        CGUIListBox* log = terminal->GetMessageLog();
        for (int i = 0; i < log->GetItemCount(); ++i) lines.push_back(NarrowOf(*log->GetItem(i)->GetText()));
        return lines;
    }
    static std::string EditText(CGUITerminal* terminal) { return Text(terminal->GetEditLine()); }
    // Keeps what the terminal told the main window and skips other pairs, so notifications from
    // the edit line to the terminal don't disturb the counts.
    std::vector<int> TerminalCodes() const {
        std::vector<int> codes;
        for (const gui_test::SNotice& n : recorder_.Notices())
            if (n.receiver == "Main" && n.sender == "T") codes.push_back(n.code);
        return codes;
    }

    // A second window beside main_, for reading a saved description back while the first still
    // exists.
    std::unique_ptr<CGUIWnd> wnd_;
};

TEST_F(TerminalTest, EnteredLinesAreEchoedKeptAndToldExceptClearLogWhichEmptiesTheLog) {
    CGUITerminal* terminal = LoadWhole();
    ASSERT_NE(nullptr, terminal);
    ASSERT_TRUE(terminal->IsInitialized());
    EXPECT_TRUE(LogLines(terminal).empty());  // the template is no line
    Enter("hello");
    EXPECT_EQ(std::vector<std::string>{"hello"}, LogLines(terminal));
    // The line is emptied after each entry; otherwise the next Enter would add to the old text.
    EXPECT_EQ("", EditText(terminal));
    EXPECT_EQ(std::vector<int>{gui::kNotifyEnter}, TerminalCodes());
    EXPECT_EQ(std::vector<std::string>{"hello"}, Commands()->commands);  // current while told
    // The command must match exactly. A capital letter or a trailing space makes it an ordinary
    // line that is echoed and told.
    Enter("Clear log");
    Enter("clear log ");
    EXPECT_EQ((std::vector<std::string>{"hello", "Clear log", "clear log "}), LogLines(terminal));
    EXPECT_EQ(3u, TerminalCodes().size());
    // Without this the three earlier codes would hide whether "clear log" told the parent.
    Recorder().Clear();
    Enter("clear log");
    EXPECT_TRUE(LogLines(terminal).empty());
    // The log is emptied and the parent hears nothing, yet the command is still kept as the last
    // one and in the history.
    EXPECT_TRUE(TerminalCodes().empty());
    EXPECT_EQ("clear log", std::string(terminal->GetLastCommand().GetText()));
    Enter("");
    // Five entries: hello, the two near misses, the real command and the empty line. Clearing the
    // log leaves the history alone.
    ASSERT_EQ(5u, terminal->GetHistory().Size());
    EXPECT_EQ(std::string("clear log"), terminal->GetHistory()[3].GetText());
    EXPECT_EQ(std::string(""), terminal->GetHistory()[4].GetText());
    // Equal to the size, so one past the last entry. From there the first Up reaches the newest
    // line.
    EXPECT_EQ(5, terminal->GetHistoryPosition());
    // An empty line is logged too, and it stands alone because the log was cleared just before.
    EXPECT_EQ(std::vector<std::string>{""}, LogLines(terminal));
}

// A window's command handler that takes one command.
class TakesCommand : public IGUICommandHandler {
public:
    explicit TakesCommand(const char* taken) : taken_(taken) {}
    // 0 tells the caller that the command was taken, 1 that it wasn't. The text is compared
    // exactly.
    int Handle(const char* command) override { return taken_ == command ? 0 : 1; }

private:
    std::string taken_;
};

TEST_F(TerminalTest, AsTheConsoleItsEnteredLineIsTheCommandAndHearsWhenNobodyTookIt) {
    CGUITerminal* terminal = LoadWhole();
    ASSERT_NE(nullptr, terminal);
    Gui().SetConsoleWnd(terminal);
    // Takes "open" and refuses the rest, so one test covers both outcomes.
    main_->SetCommandHandler(new TakesCommand("open"));
    // The management event 0 runs the console command, as the front delivers it.
    const auto runConsoleCommand = [&] {
        // Post queues the event and the message sent next has it handled, so the command has run
        // when the lambda returns.
        Gui().GetMessageFront().Post(main_, SFrontMessage::kManagementEvent, 0, 0);
        Send(gui::kMsgFrontMessage);
    };
    Enter("open");
    runConsoleCommand();
    // A command that was taken leaves only its own echo.
    EXPECT_EQ(std::vector<std::string>{"open"}, LogLines(terminal));
    Enter("nobody");
    runConsoleCommand();
    EXPECT_EQ((std::vector<std::string>{"open", "nobody", "> ???"}), LogLines(terminal));
    EXPECT_EQ(0, RlsTotal());

    // The console goes with its window: nothing reads a freed terminal afterwards.
    Gui().RemoveWnd(main_);
    delete main_;
    main_ = nullptr;
    EXPECT_EQ(nullptr, Gui().GetConsoleWnd());
    // With no console set the call has nothing to run; the test passes this step by returning from
    // it.
    Gui().ExecuteConsoleCommand();
}

TEST_F(TerminalTest, UpAndDownWalkTheHistoryAndStopAtItsEnds) {
    CGUITerminal* terminal = LoadWhole();
    ASSERT_NE(nullptr, terminal);
    // Nothing entered yet: neither key does anything.
    KeyDown(platform::kVkUp);
    KeyDown(platform::kVkDown);
    // -1 marks a history that has had no entry, unlike the position after an entry, which equals
    // the size.
    EXPECT_EQ(-1, terminal->GetHistoryPosition());
    EXPECT_EQ("", EditText(terminal));
    for (const char* line : {"a", "b", "c"}) Enter(line);
    // Three lines put the position at 3. Up goes to 2, 1 and 0 and stays on "a"; Down goes to 1
    // and 2 and stays on "c", without coming back to an empty line. Up then shows "b". Escape
    // empties the line and puts the position past the end, so the next Up shows "c" and not "a".
    const struct {
        int key;
        const char* shown;
    } kWalk[] = {
        {platform::kVkUp, "c"},   {platform::kVkUp, "b"},   {platform::kVkUp, "a"},   {platform::kVkUp, "a"},
        {platform::kVkDown, "b"}, {platform::kVkDown, "c"}, {platform::kVkDown, "c"}, {platform::kVkUp, "b"},
        {platform::kVkEscape, ""}, {platform::kVkUp, "c"},
    };
    int step = 0;
    for (const auto& s : kWalk) {
        // Escape is sent with its character 27 as a real key press would be; the arrows have no
        // character.
        KeyDown(s.key, s.key == platform::kVkEscape ? 27 : 0);
        EXPECT_EQ(s.shown, EditText(terminal)) << "step " << step++;
    }
    // A line shown from the history is entered again like a typed one.
    KeyDown(platform::kVkReturn, 13);
    // The repeated "c" is added as a new entry and not merged with the one before it.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "c"}), LogLines(terminal));
    // Entering puts the position past the end again, now 4 for four entries.
    EXPECT_EQ(4, terminal->GetHistoryPosition());
}

TEST_F(TerminalTest, TheGraveAccentAndTheTildeAreNotTyped) {
    CGUITerminal* terminal = LoadWhole();
    ASSERT_NE(nullptr, terminal);
    // The characters stand between letters, so the result shows that each is dropped alone and
    // typing goes on after it.
    Type("a`b~c");
    EXPECT_EQ("abc", EditText(terminal));
}

TEST_F(TerminalTest, AddedLinesScrollTheLogToItsEndAndMayBeHypertext) {
    CGUITerminal* terminal = LoadWhole();
    ASSERT_NE(nullptr, terminal);
    // With the two lines below there are 14. At the template's height of 20 they would need 280
    // against the log's 100, so the end can't be seen without scrolling.
    for (int i = 0; i < 12; ++i) terminal->AddLine(ShownText(("line " + std::to_string(i)).c_str()), false);
    terminal->AddConsoleLine(ShownText("> ???"));
    terminal->AddLine(ShownText("<b>bold</b>"), true);
    CGUIListBox* log = terminal->GetMessageLog();
    ASSERT_EQ(14, log->GetItemCount());
    // 1 is the far end of the scroll bar's range.
    EXPECT_FLOAT_EQ(1.0f, log->GetScrollBar()->GetPosition());
    // Items count from 0: the twelve lines are 0 to 11, the console line is 12 and the hypertext
    // is 13. A console line is shown as plain text.
    EXPECT_FALSE(log->GetItem(12)->IsHypertext());
    EXPECT_EQ("> ???", NarrowOf(*log->GetItem(12)->GetText()));
    EXPECT_TRUE(log->GetItem(13)->IsHypertext());
    // The last line lies inside the log's visible area.
    CGUIDrawable* last = log->GetItem(13);
    // The bottom edge is checked here and the top edge next; together they rule out a log that
    // stops short of the last line or scrolls past it.
    EXPECT_LE(last->GetAbsPosY() + last->GetHeight(), log->GetAbsPosY() + log->GetHeight());
    EXPECT_GE(last->GetAbsPosY(), log->GetAbsPosY());
}

TEST_F(TerminalTest, MissingOrFailingPartsAreReported) {
    // A missing part is reported but the terminal still loads, uninitialised. A part that can't be
    // read fails the whole description: here ALLOW_SELECTION has no value and is followed by POSX.
    const struct {
        std::string parts;
        bool loads;
        const char* message;
    } kCases[] = {
        {LogEntry(), true, "<GUI_ERROR> Terminal T has no edit line\n"},
        {LineEntry(), true, "<GUI_ERROR> Terminal T has no message log\n"},
        {LogEntry() + LineEntry("ALLOW_SELECTION"), false, "<GUI_ERROR> Failed to load edit line.\n"},
    };
    for (const auto& c : kCases) {
        BeginConsoleCapture();
        CGUITerminal* terminal = Load(c.parts);
        const std::string console = ConsoleText();
        EXPECT_NE(std::string::npos, console.find(c.message)) << c.message << console;
        if (c.loads) {
            ASSERT_NE(nullptr, terminal) << c.message;
            EXPECT_FALSE(terminal->IsInitialized()) << c.message;
        }
        // Done for the failed load too, since its window was already added. The next case then
        // starts without a second "Main".
        Gui().RemoveWnd(main_);
        delete main_;
        main_ = nullptr;
    }
}

TEST_F(TerminalTest, ACopyWorksOnItsOwnPartsAndASecondEditEntryReplacesTheFirst) {
    // The second entry differs in one property, so the edit line that remains can be told from the
    // first.
    CGUITerminal* terminal = Load(LogEntry() + LineEntry() + LineEntry("ALLOW_OVERWRITE FALSE"));
    ASSERT_NE(nullptr, terminal);
    // Counts the children under the fixed name. A first line left behind would make this 2, and a
    // lookup by name could return the wrong one.
    int lines = 0;
    for (int i = 0; i < terminal->GetControlCount(); ++i)
        lines += terminal->GetControl(i)->GetName() == CGUITerminal::kEditLineName ? 1 : 0;
    EXPECT_EQ(1, lines);
    EXPECT_FALSE(terminal->GetEditLine()->GetAllowOverwrite());

    terminal->GetEditLine()->FocusThis(false);
    Enter("original");
    // Copied after a line was entered, so a history shared with or taken from the original would
    // show. The copy gets its own name because both will be in the same window.
    auto* copy = static_cast<CGUITerminal*>(terminal->Clone());
    copy->SetName("T2");
    main_->AddControl(copy, true);
    ASSERT_NE(nullptr, copy->GetEditLine());
    ASSERT_NE(nullptr, copy->GetMessageLog());
    EXPECT_NE(terminal->GetEditLine(), copy->GetEditLine());
    EXPECT_NE(terminal->GetMessageLog(), copy->GetMessageLog());
    // The parts are copied, but the lines entered so far are not.
    EXPECT_TRUE(copy->GetHistory().Size() == 0);
    // The focus is still in the original's line, so typing would go there. The text is set
    // directly and ExecuteLine does what Return would.
    copy->GetEditLine()->SetText(ShownText("copied"), false);
    copy->ExecuteLine(nullptr);
    EXPECT_EQ(std::vector<std::string>{"copied"}, LogLines(copy));
    // Neither log shows the other's line, so the copy works through its own pointers.
    EXPECT_EQ(std::vector<std::string>{"original"}, LogLines(terminal));
    EXPECT_EQ(std::string("copied"), copy->GetLastCommand().GetText());
}

TEST_F(TerminalTest, ResizingMovesTheLineDownAndGrowsTheLog) {
    CGUITerminal* terminal = LoadWhole();
    ASSERT_NE(nullptr, terminal);
    CGUIEdit* line = terminal->GetEditLine();
    CGUIListBox* log = terminal->GetMessageLog();
    // The last two numbers are added to the size: 200 + 20 is 220 and 140 + 30 is 170.
    terminal->MoveAndResize(0, 0, 20, 30, true);
    EXPECT_EQ(220, terminal->GetWidth());
    EXPECT_EQ(170, terminal->GetHeight());
    // The line keeps its height and moves down by the 30 the terminal grew, from 110 to 140.
    EXPECT_EQ(140, line->GetPosY());
    EXPECT_EQ(220, line->GetWidth());
    EXPECT_EQ(20, line->GetHeight());
    EXPECT_EQ(220, log->GetWidth());
    // The log takes the same 30, from 100 to 130, so the gap of 10 above the line stays.
    EXPECT_EQ(130, log->GetHeight());
}

TEST_F(TerminalTest, DescriptionsWriteThePartsUnderTheirKeywordsAndReportMemory) {
    CGUITerminal* terminal = LoadWhole();
    ASSERT_NE(nullptr, terminal);
    const std::vector<std::string> tokens =
        gui_test::DescriptionTokens(gui_test::SaveDescription(terminal, "terminal.txt", false));
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ("TERMINAL", tokens.front());
    // The description called the parts "Line" and "Log"; they are saved under the fixed names,
    // whatever they were called when read.
    EXPECT_NE(tokens.end(), std::find(tokens.begin(), tokens.end(), "\"_EditLine\""));
    EXPECT_NE(tokens.end(), std::find(tokens.begin(), tokens.end(), "\"_MessageLog\""));

    gui_test::SaveDescription(main_, "main.bin", true);
    wnd_ = std::make_unique<CGUIWnd>(Desktop());
    // The binary form is read into a fresh window, so the parts found below come from the file
    // alone.
    ASSERT_EQ(0, wnd_->LoadFromFile("main.bin"));
    auto* again = dynamic_cast<CGUITerminal*>(wnd_->FindControl("T"));
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(again->IsInitialized());
    ASSERT_NE(nullptr, again->GetEditLine());
    ASSERT_NE(nullptr, again->GetMessageLog());
    // The edit line and the log once each: reading the saved form adds no extra part.
    EXPECT_EQ(2, again->GetControlCount());

    CMemUsageList list;
    terminal->GetMemUsage(list);
    ASSERT_NE(nullptr, list.Find("GUITerminal"));
    // An exact figure, so a change in what the terminal reports about its own memory shows up
    // here.
    EXPECT_EQ(56, list.Find("GUITerminal")->byteCount);
    EXPECT_EQ(1, list.Find("GUIEdit")->objectCount);  // the edit line, counted once
}

}  // namespace
