// The window manager and components where misuse must stay harmless: null and unknown
// windows, dialog indexes outside the list, a console command without a console, front
// messages whose handling frees their own records, a second drag, and the dialogs' modal
// bookkeeping.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/GuiHarness.h"

namespace {

using gui_test::GuiTest;
using gui_test::RecordingWnd;

// A window manager whose dialogs are plain windows that record the runs.
class DialogManager : public CGUIWndManager {
public:
    struct SRun {
        CGUIWnd* dialog;
        int flags, x, y;
        CGUIWnd* modalDuringRun;
    };
    std::vector<SRun> runs;
    nuk::CStr consoleCommand;
    nuk::CStr lastCaption;
    std::vector<std::string> consoleLines;

protected:
    // The place depends on the index, so a run's x tells which dialog it used: dialog 0 sits at 10
    // x (0 + 1) = 10, dialog 1 at 20.
    CGUIWnd* MakeDialogWnd(int index) override {
        CGUIWnd* dialog = new CGUIWnd(GetDesktop());
        dialog->SetName(index == 0 ? "Dialog0" : "Dialog1");
        dialog->SetSystemWnd(true);
        dialog->SetPosAndSize(10 * (index + 1), 20, 60, 40);
        dialog->Hide();  // shown only while it runs
        return dialog;
    }
    // Records the call and returns at once, without a loop that waits for an answer. The 0x40 bit
    // shows that the answer came from here and the rest that the flags arrived, so flags 4 give
    // 0x44.
    int RunDialog(CGUIWnd* dialog, int flags, int x, int y, const CMLString* caption, const CMLString*,
                  const char*) override {
        runs.push_back({dialog, flags, x, y, GetModalWnd()});
        if (caption != nullptr) caption->GetNarrowText(lastCaption);
        return 0x40 | flags;
    }
    nuk::CStr ReadConsoleCommand() override { return consoleCommand; }
    void AddConsoleLine(const char* line) override { consoleLines.push_back(line); }
};

// A command receiver (of a window or of the console) that takes one command.
template <class Interface>
class TakesOne : public Interface {
public:
    explicit TakesOne(const char* taken) : taken_(taken) {}
    // 0 means the command was taken and 1 that it was not.
    int Handle(const char* command) override { return taken_ == command ? 0 : 1; }

private:
    std::string taken_;
};
using Handler = TakesOne<IGUICommandHandler>;
using ConsoleHandler = TakesOne<IGUIConsoleCommandHandler>;

class GuiManagerFaultTest : public GuiTest {
protected:
    // Has to return a DialogManager, since Dialogs() casts the harness's manager without a check.
    CGUIWndManager* MakeManager() override { return new DialogManager; }
    DialogManager& Dialogs() { return static_cast<DialogManager&>(Gui()); }
};

// RemoveWnd unlists a window and hands it back, so a listed one is still the caller's to delete.
// Null and an unlisted window are reported and answered with null.
TEST_F(GuiManagerFaultTest, RemovingANullOrUnlistedWindowIsReportedAndAnswersNull) {
    EXPECT_EQ(nullptr, Gui().RemoveWnd(nullptr));
    EXPECT_EQ(1, Rls("Attempt to remove NULL wnd in CGUIWndManager::RemoveWnd\n"));
    std::unique_ptr<CGUIWnd> stray(MakeWnd<CGUIWnd>("Stray", 0, 0, 10, 10));
    EXPECT_EQ(nullptr, Gui().RemoveWnd(stray.get()));
    EXPECT_EQ(1, Rls("wnd \"Stray\" not found in CGUIWndManager::RemoveWnd\n"));
    RecordingWnd* listed = AddMainWnd("Listed", 0, 0, 10, 10);
    EXPECT_EQ(listed, Gui().RemoveWnd(listed));
    EXPECT_EQ(nullptr, Gui().GetFocusedWnd());
    delete listed;
}

// Two dialogs exist, so 2 is the first index past the list. Such an index and a negative one are
// reported and then served with dialog 0, so callers still get a window.
TEST_F(GuiManagerFaultTest, DialogIndexesOutsideTheListFallBackToDialogZero) {
    ASSERT_EQ(2, Gui().GetDialogCount());
    CGUIWnd* first = Gui().GetDialogWnd(0);
    CGUIWnd* second = Gui().GetDialogWnd(1);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(Gui().HasWnd(first));
    EXPECT_EQ(0, RlsTotal());

    EXPECT_EQ(first, Gui().GetDialogWnd(5));
    EXPECT_EQ(1, Rls("Attempt to index dialog window out of dialogWndList\n"));

    // Rls counts from the start of the test. The three ShowDialog calls report twice each and the
    // two ShowDialogAt calls once, and with GetDialogWnd(5) above that makes 1 + 3 x 2 + 2 = 9.
    for (const int index : {2, -1, 99}) Gui().ShowDialog(1, index, nullptr, nullptr, nullptr, "");
    for (const int index : {2, -3}) Gui().ShowDialogAt(2, index, 5, 6, nullptr, nullptr, nullptr, "");
    ASSERT_EQ(5u, Dialogs().runs.size());
    for (const auto& run : Dialogs().runs) EXPECT_EQ(first, run.dialog);
    // ShowDialog reports the index, then ShowDialogAt, which it calls, once more.
    EXPECT_EQ(9, Rls("Attempt to index dialog window out of dialogWndList\n"));
    EXPECT_EQ(5, Rls("neplati (int)dialogWndList.size() > dialogWndTemplate\n"));
    EXPECT_EQ(10, Dialogs().runs[0].x);  // ShowDialog: at the dialog's own place
    EXPECT_EQ(5, Dialogs().runs[3].x);
}

// The dialog is the modal window only for the length of its run, so modalDuringRun is read inside
// RunDialog. Afterwards the earlier modal window has to be back.
TEST_F(GuiManagerFaultTest, ADialogIsModalWhileItRunsAndShowsItsHiddenTargetAgain) {
    RecordingWnd* target = AddMainWnd("Target", 0, 0, 50, 50);
    RecordingWnd* modal = AddMainWnd("Modal", 0, 0, 50, 50);
    modal->SetModal(true);
    target->Hide();
    EXPECT_EQ(0x44, target->ShowTextDialog(4, 0, "Caption", "Text", "", false));
    ASSERT_EQ(1u, Dialogs().runs.size());
    EXPECT_EQ(Gui().GetDialogWnd(0), Dialogs().runs[0].modalDuringRun);
    EXPECT_EQ(4, Dialogs().runs[0].flags);
    EXPECT_EQ(modal, Gui().GetModalWnd());
    EXPECT_FALSE(target->IsHidden());
    EXPECT_STREQ("Caption", Dialogs().lastCaption.GetText());  // no language: the key is shown
    modal->SetModal(false);
}

TEST_F(GuiManagerFaultTest, ConsoleCommandsGoToTheWindowsAndTheHandler) {
    BeginConsoleCapture();
    Gui().ExecuteConsoleCommand();  // no console window: nothing happens
    EXPECT_NE(std::string::npos, ConsoleText().find("<DEBUG> "));
    EXPECT_TRUE(Dialogs().consoleLines.empty());

    RecordingWnd* console = AddMainWnd("Console", 0, 0, 50, 50);
    RecordingWnd* taker = AddMainWnd("Taker", 0, 0, 50, 50);
    Gui().SetConsoleWnd(console);
    taker->SetCommandHandler(new Handler("open"));
    Gui().SetConsoleCommandHandler(new ConsoleHandler("quit"));

    Dialogs().consoleCommand = "open";
    Gui().ExecuteConsoleCommand();
    Dialogs().consoleCommand = "quit";
    Gui().ExecuteConsoleCommand();
    EXPECT_TRUE(Dialogs().consoleLines.empty());
    Dialogs().consoleCommand = "nobody";
    Gui().ExecuteConsoleCommand();
    EXPECT_EQ((std::vector<std::string>{"> ???"}), Dialogs().consoleLines);

    // Taken twice: by a window and by the handler, unless it is a query.
    Gui().SetConsoleCommandHandler(new ConsoleHandler("open"));
    Dialogs().consoleCommand = "open";
    Gui().ExecuteConsoleCommand();
    EXPECT_EQ(1, Rls("Command \"open\" processed multiple times!\n"));
    console->SetCommandHandler(new Handler("?help"));
    // Takes the place of the "open" handler, so Taker and the console window are now the two
    // takers of "?help". The console handler still takes only "open".
    taker->SetCommandHandler(new Handler("?help"));
    Dialogs().consoleCommand = "?help";
    Gui().ExecuteConsoleCommand();
    EXPECT_EQ(1, Rls("Command \"?help\" processed multiple times!\n"));  // two windows took it
    // With Taker hidden only the console window counts as a taker, so the second "?help" adds no
    // report and the count stays at 1.
    taker->Hide();
    Gui().ExecuteConsoleCommand();
    EXPECT_EQ(1, Rls("Command \"?help\" processed multiple times!\n"));
}

// Two ways of deleting are run: by a front message and by hand. Each must take along the records
// still queued for the window, or a later front message would reach a freed target.
TEST_F(GuiManagerFaultTest, AHiddenWindowTakesItsQueuedMessagesWithItWhenDeleted) {
    CGUIMessageFront& front = Gui().GetMessageFront();
    RecordingWnd* other = AddMainWnd("Other", 0, 0, 50, 50);
    for (const bool throughTheFront : {true, false}) {
        RecordingWnd* doomed = AddMainWnd("Doomed", 0, 0, 50, 50);
        // Hiding drops a window's records too, as the next test shows. Done before the posting, it
        // leaves that work to the deletion.
        doomed->Hide();
        if (throughTheFront) front.Post(doomed, SFrontMessage::kDeleteWindow, 0, 0);
        front.Post(doomed, SFrontMessage::kManagementEvent, 1, 0);
        front.Post(other, SFrontMessage::kManagementEvent, 5, 0);
        front.Post(doomed, SFrontMessage::kManagementEvent, 2, 0);
        if (throughTheFront) {
            Send(gui::kMsgFrontMessage);
        } else {
            Gui().RemoveWnd(doomed);
            delete doomed;
        }
        // Through the front, four records were posted: one is served, two go with the window and
        // one is left. By hand it is three less two.
        ASSERT_EQ(1, front.Count()) << throughTheFront;
        EXPECT_EQ(other, front.Front()->target);
        Send(gui::kMsgFrontMessage);
        EXPECT_FALSE(Gui().HasQueuedMessages());
    }
    EXPECT_EQ(0, RlsTotal());
}

// Unlike in the test above, the window is still visible when its delete message is served.
// Handling it hides the window, which drops the window's records while one of them is being
// handled, and that one must not be freed again.
TEST_F(GuiManagerFaultTest, AFrontMessageThatHidesItsTargetFreesNothingTwice) {
    RecordingWnd* doomed = AddMainWnd("Doomed", 0, 0, 50, 50);
    RecordingWnd* other = AddMainWnd("Other", 0, 0, 50, 50);
    CGUIMessageFront& front = Gui().GetMessageFront();
    front.Post(doomed, SFrontMessage::kDeleteWindow, 0, 0);
    front.Post(doomed, SFrontMessage::kManagementEvent, 1, 0);
    front.Post(other, SFrontMessage::kManagementEvent, 5, 0);
    EXPECT_TRUE(Gui().HasQueuedMessages());
    Send(gui::kMsgFrontMessage);
    EXPECT_FALSE(Gui().HasWnd(doomed));
    // Hiding the window dropped its other record; the other window's stays.
    ASSERT_EQ(1, front.Count());
    EXPECT_EQ(other, front.Front()->target);
    Send(gui::kMsgFrontMessage);
    EXPECT_FALSE(Gui().HasQueuedMessages());
    Send(gui::kMsgFrontMessage);
    EXPECT_EQ(1, Rls("Unable to peek message from message front while processing MSG_IN_MESSAGE_FRONT\n"));

    front.Post(other, SFrontMessage::kEndModalLoop, 0, 0);
    Send(gui::kMsgFrontMessage);
    EXPECT_TRUE(EndLoopQueued());
    platform::Message message;
    // Takes the end-loop message out of the queue again, so that no later message loop ends on it.
    platform::PeekMessage(&message, 0, platform::kMsgAppEndLoop, platform::kMsgAppEndLoop, true);
}

// While dragged, a component is a child of the main window, and its former parent is kept as the
// logical one. A second component cannot take over until the first has been put back.
TEST_F(GuiManagerFaultTest, ASecondDragIsRefusedAndTheFirstKeepsItsOrigin) {
    RecordingWnd* main = AddMainWnd("Main", 0, 0, 200, 200);
    RecordingWnd* box = AddChild(main, "Box", 10, 10, 100, 100);
    RecordingWnd* first = AddChild(box, "First", 5, 5, 20, 20);
    RecordingWnd* second = AddChild(box, "Second", 40, 5, 20, 20);
    first->SetDraggedComponent(first, false);
    EXPECT_EQ(first, main->GetDraggedComponent());
    EXPECT_EQ(box, main->GetDraggedComponentParent());
    EXPECT_EQ(main, first->GetParent());
    EXPECT_EQ(box, first->GetLogicalParent());
    // Box lies at 10 and First at 5 inside it, so 10 + 5 = 15 keeps it at the same spot on the
    // screen.
    EXPECT_EQ(15, first->GetPosX());  // now relative to the main window

    second->SetDraggedComponent(second, false);
    EXPECT_EQ(1, Rls("Dragged component isn't NULL when you try to assign a new non-NULL value to it"));
    EXPECT_EQ(first, main->GetDraggedComponent());
    EXPECT_EQ(box, second->GetParent());

    // The null ends the drag, and First goes back under Box, so its x changes from 15 to 5 again.
    main->SetDraggedComponent(nullptr, true);
    EXPECT_EQ(nullptr, main->GetDraggedComponent());
    EXPECT_EQ(box, first->GetParent());
    EXPECT_EQ(0, first->GetMyControlId());
    EXPECT_EQ(5, first->GetPosX());
    EXPECT_EQ(1, RlsTotal());
}

// The press only arms the drag; the move with the button held starts it. The release then puts the
// item back, as it was not told to stay where it is dropped.
TEST_F(GuiManagerFaultTest, ADraggedChildDroppedBackReturnsToItsPlace) {
    RecordingWnd* main = AddMainWnd("Main", 0, 0, 200, 200);
    RecordingWnd* item = AddChild(main, "Item", 10, 10, 30, 30);
    item->SetDraggable(true);
    Recorder().Clear();
    MoveTo(20, 20);
    Press();
    EXPECT_TRUE(item->GetDragState().dragArmed);
    EXPECT_TRUE(item->IsLeftPressHeld());
    // The item was gripped 20 - 10 = 10 from its left edge, so with the mouse at 60 it lies at 60
    // - 10 = 50. The 1 stands for the held button.
    MoveTo(60, 70, 1);
    EXPECT_TRUE(item->IsDragging());
    EXPECT_EQ(item, main->GetDraggedComponent());
    EXPECT_EQ(50, item->GetPosX());
    const std::vector<int> codes = Recorder().Codes("Item");
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), gui::kNotifyDragStarted));
    Release();
    EXPECT_FALSE(item->IsDragging());
    EXPECT_EQ(nullptr, main->GetDraggedComponent());
    EXPECT_EQ(main, item->GetParent());
    EXPECT_EQ(10, item->GetPosX());
    EXPECT_EQ(10, item->GetPosY());
    EXPECT_EQ(0, item->GetZOffset());
    EXPECT_EQ(0, RlsTotal());
}

}  // namespace

namespace {

class GuiDriftTest : public gui_test::GuiTest {};

// A drift needs no held button: a complete right click starts it and the next one ends it.
TEST_F(GuiDriftTest, ARightClickStartsADriftThatTheNextRightReleaseEnds) {
    for (const bool stays : {false, true}) {
        RecordingWnd* main = AddMainWnd(stays ? "Stays" : "Returns", 0, 0, 200, 200);
        RecordingWnd* item = AddChild(main, "Item", 10, 10, 30, 30);
        item->SetDriftable(true);
        item->SetDriftingTriggerType(1);
        item->SetStaysWhereDropped(stays);
        Recorder().Clear();
        MoveTo(20, 20);
        Send(gui::kMsgRButtonDown);
        Send(gui::kMsgRButtonUp);
        ASSERT_TRUE(item->IsDrifting()) << stays;
        EXPECT_EQ(item, main->GetDraggedComponent());
        MoveTo(60, 70);  // no button held: the drifting item follows the mouse
        EXPECT_EQ(50, item->GetPosX());
        EXPECT_EQ(60, item->GetPosY());
        Send(gui::kMsgRButtonDown);  // ignored while something is dragged
        Send(gui::kMsgRButtonUp);    // ends the drift and drops the item
        EXPECT_FALSE(item->IsDrifting());
        EXPECT_EQ(nullptr, main->GetDraggedComponent());
        EXPECT_EQ(main, item->GetParent());
        EXPECT_EQ(stays ? 50 : 10, item->GetPosX());
        EXPECT_EQ(stays ? 60 : 10, item->GetPosY());
        const std::vector<int> codes = Recorder().Codes("Item");
        EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), gui::kNotifyDragStarted));
        // Dropped on itself only where it stayed: one that went back is no longer under the mouse.
        EXPECT_EQ(stays, codes.end() != std::find(codes.begin(), codes.end(), gui::kNotifyDropped));
        // Both rounds use a main window over the same area. The old one is hidden so that the next
        // round's clicks do not land on it.
        main->Hide();
        MoveTo(0, 0);
        Advance(600);
    }
    EXPECT_EQ(0, RlsTotal());
}

// StartDragging begins a drift by a call instead of a click. Being draggable alone is not enough,
// and a running drift refuses another start, even for the same component.
TEST_F(GuiDriftTest, StartDraggingNeedsADriftableComponentAndNoOtherDrag) {
    RecordingWnd* main = AddMainWnd("Main", 0, 0, 200, 200);
    RecordingWnd* draggable = AddChild(main, "Draggable", 10, 10, 30, 30);
    RecordingWnd* driftable = AddChild(main, "Driftable", 50, 10, 30, 30);
    draggable->SetDraggable(true);
    driftable->SetDriftable(true);
    draggable->StartDragging(0);
    EXPECT_EQ(1, Rls("Unable to start dragging, component is neither driftable nor draggable"));
    MoveTo(60, 20);
    driftable->StartDragging(0);
    EXPECT_TRUE(driftable->IsDrifting());
    driftable->StartDragging(0);
    EXPECT_EQ(1, Rls("There is already a component being dragged of drifted. Use StopAllDragging() before "
                     "StartDragging() to swap"));
    // Started with 0, the drift ends on the left button's release; the right button's does not
    // count.
    EXPECT_TRUE(main->IsDragEndMessage(gui::kMsgLButtonUp));
    EXPECT_FALSE(main->IsDragEndMessage(gui::kMsgRButtonUp));
    Send(gui::kMsgLButtonDown);
    Send(gui::kMsgLButtonUp);
    EXPECT_FALSE(driftable->IsDrifting());
    EXPECT_EQ(50, driftable->GetPosX());
}

TEST_F(GuiDriftTest, MessagesTheManagerDoesNotServeAreReported) {
    AddMainWnd("Main", 0, 0, 100, 100);
    for (const int id : {gui::kMsgChar, gui::kMsgMouseMoveTo, gui::kMsgDrop}) Send(id, 'a');
    EXPECT_EQ(3, Rls("Error: unprocessed or unallowed message in CGUIWndManager::ProcessMessage()!\n"));
    Send(gui::kMsgNone);
    EXPECT_EQ(1, Rls("msg=0"));
    Send(gui::kMsgIgnored);
    // Three reports come from the loop and one from kMsgNone; kMsgIgnored adds none.
    EXPECT_EQ(4, RlsTotal());
}

}  // namespace
