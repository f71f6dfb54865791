// The GUI on a shown desktop: synthetic input through the window manager, the notifications
// it produces, focus, the modal filter, the discarding of stale input, dragging by the
// caption, stacking and hiding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GuiHarness.h"

namespace {

using gui_test::GuiTest;
using gui_test::RecordingWnd;

// A window that counts what reaches its handlers.
class CountingWnd : public RecordingWnd {
public:
    using RecordingWnd::RecordingWnd;
    // The overrides here don't call the base versions, so a handler's effect shows up only in the
    // counters and in keys.
    void OnPressOutside() override { ++pressesOutside; }
    void OnLButtonDown(int, int) override { ++leftDowns; }
    void OnKeyNotShortcut(int key, int modifiers, bool down) override {
        // One entry per call, in order: key 65 going down with no modifiers is stored as "down
        // 65/0".
        keys.push_back((down ? "down " : "up ") + std::to_string(key) + "/" + std::to_string(modifiers));
    }
    // Returns 0 for the one key this window consumes and 1 for the others, so a test picks that
    // key by setting consumedKey.
    int OnKeyDown(int key, int, int) override { return key == consumedKey ? 0 : 1; }

    int pressesOutside = 0;
    int leftDowns = 0;
    // No ordinary key code is -1, so by default nothing is consumed.
    int consumedKey = -1;
    std::vector<std::string> keys;
};

class GuiInputTest : public GuiTest {
protected:
    // The focus notifications (17 lost, 18 gained) that sender sent, in order.
    std::vector<int> FocusCodes(const std::string& sender) {
        // Filtering out the press and hover codes lets a test check focus changes without fixing
        // the whole trace.
        std::vector<int> codes;
        for (const int code : Recorder().Codes(sender))
            if (code == gui::kNotifyFocusLost || code == gui::kNotifyFocusGained) codes.push_back(code);
        return codes;
    }
};

TEST_F(GuiInputTest, PressReleaseAndDoubleClickNotifyInOrder) {
    RecordingWnd* main = AddMainWnd("Main", 10, 10, 200, 100);
    AddChild(main, "Child", 20, 20, 50, 30);  // at 30..79, 30..59 on the desktop
    // Building the windows may have sent notifications of its own. Clearing before each step
    // leaves only what that step caused.
    Recorder().Clear();
    MoveTo(40, 40);
    EXPECT_EQ((std::vector<std::string>{"Child:20"}), Recorder().Trace());  // the mouse came over it
    Recorder().Clear();

    Press();
    // The focus comes first, then the press. Main also reports 35, but 26 comes only from the
    // child, which took the press.
    EXPECT_EQ((std::vector<std::string>{"Child:18", "Child:35", "Child:26", "Main:35"}), Recorder().Trace());
    Recorder().Clear();
    Release();
    EXPECT_EQ((std::vector<std::string>{"Child:27", "Child:36", "Main:36"}), Recorder().Trace());
    Recorder().Clear();

    Advance(500);  // the double-click time has not passed yet
    Press();
    // The second press sends 37 and 28 in place of 35 and 26. There is no 18 this time, because
    // the child already has the focus.
    EXPECT_EQ((std::vector<std::string>{"Child:37", "Child:28", "Main:37"}), Recorder().Trace());
    Release();
    Recorder().Clear();

    Press();  // a third press starts a new wait
    Release();
    // One past the limit: a gap of 500 still made a double click above, while 501 makes the next
    // press a plain one.
    Advance(501);
    Recorder().Clear();
    Press();
    EXPECT_EQ((std::vector<std::string>{"Child:35", "Child:26", "Main:35"}), Recorder().Trace());
    Release();
    EXPECT_EQ(0, RlsTotal());
}

// A covers 10..59 and B covers 100..149 across, both 10..59 down. The point (80, 80) used later is
// therefore inside Main but on neither child.
TEST_F(GuiInputTest, FocusMovesBetweenChildrenAndLeavesOnAPressOnTheBackground) {
    RecordingWnd* main = AddMainWnd("Main", 0, 0, 200, 100);
    RecordingWnd* a = AddChild(main, "A", 10, 10, 50, 50);
    RecordingWnd* b = AddChild(main, "B", 100, 10, 50, 50);
    MoveTo(20, 20);
    Click();
    EXPECT_TRUE(a->HasFocus());
    Recorder().Clear();

    MoveTo(120, 20);
    Press();
    // Exactly one loss and one gain: the focus moves once, with no repeated notification.
    EXPECT_EQ((std::vector<int>{17}), FocusCodes("A"));
    EXPECT_EQ((std::vector<int>{18}), FocusCodes("B"));
    EXPECT_TRUE(b->HasFocus());
    EXPECT_FALSE(a->HasFocus());
    // The index counts from zero in the order the children were added, so B is 1. With no focused
    // child it is -1.
    EXPECT_EQ(1, main->GetFocusedControlIndex());
    Release();
    Recorder().Clear();

    MoveTo(80, 80);
    // Passes the double-click time, so that the next press is a plain one and not the second half
    // of a double click.
    Advance(600);
    Press();  // nothing takes it: the focused child loses the focus
    EXPECT_FALSE(b->HasFocus());
    EXPECT_EQ(-1, main->GetFocusedControlIndex());
    EXPECT_EQ((std::vector<int>{17}), FocusCodes("B"));
    Release();
}

TEST_F(GuiInputTest, HiddenAndDisabledComponentsSeeNothing) {
    RecordingWnd* main = AddMainWnd("Main", 0, 0, 200, 100);
    CountingWnd* hidden = AddChild<CountingWnd>(main, "Hidden", 10, 10, 50, 50);
    CountingWnd* disabled = AddChild<CountingWnd>(main, "Disabled", 100, 10, 50, 50);
    hidden->Hide();
    disabled->Disable(false);
    Recorder().Clear();
    MoveTo(20, 20);
    Click();
    MoveTo(120, 20);
    Advance(600);
    Click();
    EXPECT_EQ(0, hidden->leftDowns);
    EXPECT_EQ(0, disabled->leftDowns);
    EXPECT_TRUE(Recorder().Codes("Hidden").empty());
    EXPECT_TRUE(Recorder().Codes("Disabled").empty());
    // Each click gives 35, 26, 27, 36 from Main itself. It sends 26 and 27 here because no child
    // takes the press. The empty lists above also show that the mouse passing over the two
    // children sent no 20.
    EXPECT_EQ((std::vector<int>{35, 26, 27, 36, 35, 26, 27, 36}), Recorder().Codes("Main"));
}

TEST_F(GuiInputTest, AModalWindowTakesThePressesAndHearsOfThoseOutsideIt) {
    CountingWnd* back = AddMainWnd<CountingWnd>("Back", 0, 0, 320, 240);
    CountingWnd* modal = AddMainWnd<CountingWnd>("Modal", 100, 100, 60, 60);
    modal->SetModal(true);
    EXPECT_EQ(modal, Gui().GetModalWnd());

    MoveTo(10, 10);
    Click();
    EXPECT_EQ(0, back->leftDowns);
    // A click counts once: the press outside is reported, its release is not.
    EXPECT_EQ(1, modal->pressesOutside);
    EXPECT_EQ(0, modal->leftDowns);
    Send(gui::kMsgRButtonDown);
    Send(gui::kMsgRButtonUp);
    // The right button goes through the same filter, so its press raises the count from 1 to 2.
    EXPECT_EQ(2, modal->pressesOutside);

    MoveTo(120, 120);
    Click();
    EXPECT_EQ(1, modal->leftDowns);
    // A press inside Modal, which covers 100..159 both ways, goes to its normal handler and leaves
    // the outside count alone.
    EXPECT_EQ(2, modal->pressesOutside);

    modal->SetModal(false);
    EXPECT_EQ(nullptr, Gui().GetModalWnd());
    MoveTo(10, 10);
    Click();
    EXPECT_EQ(1, back->leftDowns);
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(GuiInputTest, ActivatingDiscardsInputUntilItsMarkerComesBack) {
    CountingWnd* a = AddMainWnd<CountingWnd>("A", 0, 0, 100, 100);
    CountingWnd* b = MakeWnd<CountingWnd>("B", 150, 0, 100, 100);
    // Listed without delivering the marker: presses are dropped, moves are not.
    Gui().AddWnd(b);
    // Adding B started the discarding, and it lasts until the queue is pumped, so the messages
    // below go straight to ProcessMessage.
    EXPECT_TRUE(Gui().IsDiscardingInput());
    Gui().ProcessMessage(gui::kMsgMouseMoveBy, 160, 10, 0, 0, 1);
    Gui().ProcessMessage(gui::kMsgLButtonDown, 0, 0, 0, 0, 1);
    EXPECT_EQ(0, b->leftDowns);
    // The move put the mouse at 160, over B, which starts at 150. The press was lost to the
    // discarding and not to a wrong position.
    EXPECT_EQ(160, Gui().GetMouseX());
    Gui().ProcessMessage(gui::kMsgLButtonUp, 0, 0, 0, 0, 1);
    Pump();  // the marker reaches the desktop, which ends the discarding
    EXPECT_FALSE(Gui().IsDiscardingInput());
    // The same press as before, with the mouse still in place, now gets through. Only the marker's
    // arrival has changed.
    Gui().ProcessMessage(gui::kMsgLButtonDown, 0, 0, 0, 0, 1);
    EXPECT_EQ(1, b->leftDowns);
    Gui().ProcessMessage(gui::kMsgLButtonUp, 0, 0, 0, 0, 1);

    // When the marker cannot be posted, the queued key and mouse messages are dropped
    // instead, and nothing is discarded afterwards.
    platform::PostToWindow(Desktop()->GetHWnd(), platform::kMsgKeyDown, 'Q', 0);
    platform::PostToWindow(Desktop()->GetHWnd(), platform::kMsgLButtonDown, 0, 0);
    // Neither a key nor a mouse message, so it has to survive the dropping.
    platform::PostToWindow(Desktop()->GetHWnd(), 0x0400, 0, 0);
    // Posting fails only around the activation. The three messages above have to be queued first,
    // or they would fail as well.
    platform::SetPostingFails(true);
    Gui().ActivateWnd(a);
    platform::SetPostingFails(false);
    EXPECT_FALSE(Gui().IsDiscardingInput());
    // Three were posted and the key and mouse ones are gone, which leaves one.
    EXPECT_EQ(1u, platform::QueuedMessageCount());
    platform::Message left;
    // An assertion that stops the test, since the id below means nothing unless a message was
    // fetched.
    ASSERT_TRUE(platform::PeekMessage(&left, 0, 0, 0, true));
    EXPECT_EQ(0x0400u, left.id);
}

TEST_F(GuiInputTest, AMainWindowDragsByItsCaptionOnly) {
    RecordingWnd* main = AddMainWnd("Main", 10, 10, 200, 100);
    main->SetDraggable(true);
    // The child's name makes it the caption. On the desktop it covers 10..29 down, and Body covers
    // 30..109.
    AddChild(main, "_Caption", 0, 0, 200, 20);
    AddChild(main, "Body", 0, 20, 200, 80);

    MoveTo(50, 50);  // on the body
    Press();
    // The last argument is 1 for moves made while the button is held.
    MoveTo(80, 80, 1);
    Release();
    EXPECT_EQ(10, main->GetPosX());
    EXPECT_EQ(10, main->GetPosY());

    MoveTo(50, 15);  // on the caption
    Advance(600);
    Press();
    MoveTo(52, 17, 1);  // inside the threshold: no drag yet
    EXPECT_EQ(10, main->GetPosX());
    MoveTo(80, 45, 1);
    EXPECT_TRUE(main->IsDragging());
    // The distance counts from the press at (50, 15), not from where the threshold was crossed: 80
    // - 50 = 30 across and 45 - 15 = 30 down, so 10 becomes 40 both ways.
    EXPECT_EQ(40, main->GetPosX());
    EXPECT_EQ(40, main->GetPosY());
    Release();
    EXPECT_FALSE(main->IsDragging());

    // Without a caption a draggable main window never moves.
    RecordingWnd* bare = AddMainWnd("Bare", 200, 150, 100, 80);
    bare->SetDraggable(true);
    // Inside Bare, so the press lands on the window itself and the missing caption is what stops
    // the drag.
    MoveTo(220, 160);
    Advance(600);
    Press();
    MoveTo(260, 200, 1);
    Release();
    EXPECT_EQ(200, bare->GetPosX());
}

TEST_F(GuiInputTest, PlaceWndKeepsSystemWindowsInFront) {
    RecordingWnd* plain = AddMainWnd("Plain", 0, 0, 50, 50);
    RecordingWnd* tip = MakeWnd("Tip", 0, 0, 50, 50);
    // Marked before AddWnd lists it, so that it is placed as a system window from the start.
    tip->SetSystemWnd(true);
    Gui().AddWnd(tip);
    RecordingWnd* dialog = MakeWnd("Dialog", 0, 0, 50, 50);
    dialog->SetSystemWnd(true);
    Gui().AddWnd(dialog);
    RecordingWnd* other = AddMainWnd("Other", 0, 0, 50, 50);
    // Lists the names from front to back, each followed by a space, hence the trailing space in
    // the expected strings.
    auto order = [this] {
        std::string names;
        for (CGUIWnd* wnd : TestWindows()) names += std::string(wnd->GetName().GetText()) + " ";
        return names;
    };
    // Other was added last, yet it stops behind both system windows. Among windows of the same
    // kind the newer one is in front.
    EXPECT_EQ("Dialog Tip Other Plain ", order());
    Gui().PlaceWnd(plain);
    // An ordinary window rises only to the front of the ordinary ones.
    EXPECT_EQ("Dialog Tip Plain Other ", order());
    Gui().PlaceWnd(tip);
    // A system window can pass another system window.
    EXPECT_EQ("Tip Dialog Plain Other ", order());
    ASSERT_EQ(4u, TestWindows().size());
    // Front windows get the highest layers, each at least two below the one in front.
    EXPECT_GT(TestWindows()[0]->GetLayer(), TestWindows()[1]->GetLayer());
    EXPECT_LE(TestWindows()[2]->GetLayer(), TestWindows()[1]->GetLayer() - 2);
    (void)other;
}

TEST_F(GuiInputTest, LayersFollowDepthsChangedDeepInTheWindowInFront) {
    RecordingWnd* back = AddMainWnd("Back", 0, 0, 50, 50);
    RecordingWnd* front = AddMainWnd("Front", 0, 0, 50, 50);
    ASSERT_EQ(front, TestWindows()[0]);
    RecordingWnd* panel = AddChild(front, "Panel", 0, 0, 40, 40);
    RecordingWnd* item = AddChild(panel, "Item", 0, 0, 10, 10);
    // The window behind lies below everything the front window reaches.
    auto backLayer = [&] {
        // The layers are brought up to date before reading, so each call reflects the latest
        // change.
        Gui().UpdateLayers();
        return back->GetLayer();
    };
    const int start = backLayer();
    item->SetZOffset(item->GetZOffset() + 7);
    // Item is two levels down, and raising it by 7 still pushes Back down by 7.
    EXPECT_EQ(start - 7, backLayer());
    RecordingWnd* deep = MakeWnd("Deep", 0, 0, 10, 10);
    deep->SetZOffset(item->GetZOffset() + 30);
    panel->AddControl(deep, true);
    // Deep sits 30 above Item, which is itself 7 up, so the total is 37. Only the highest
    // component counts.
    EXPECT_EQ(start - 37, backLayer());
    panel->RemoveControl(deep);
    // Removing a control does not delete it, so the test frees Deep itself.
    delete deep;
    EXPECT_EQ(start - 7, backLayer());
    panel->SetLayer(panel->GetLayer() + 3);
    // Raising Panel carries Item along: 3 + 7 = 10.
    EXPECT_EQ(start - 10, backLayer());
    panel->RemoveAllControls();
    // Item's 7 goes with it and Panel's own 3 remains.
    EXPECT_EQ(start - 3, backLayer());
}

TEST_F(GuiInputTest, HidingTheFocusedWindowPassesTheFocusBehindIt) {
    RecordingWnd* back = AddMainWnd("Back", 0, 0, 50, 50);
    RecordingWnd* middle = AddMainWnd("Middle", 0, 0, 50, 50);
    RecordingWnd* front = AddMainWnd("Front", 0, 0, 50, 50);
    ASSERT_EQ(front, Gui().GetFocusedWnd());
    front->Hide();
    EXPECT_EQ(middle, Gui().GetFocusedWnd());
    EXPECT_TRUE(middle->HasFocus());
    EXPECT_FALSE(front->HasFocus());

    // The back-most window hidden while focused keeps the focus where it is.
    Gui().FocusAndActivate(back);
    Gui().PlaceWnd(middle);  // Middle in front, Back behind it
    // Focuses Back after Middle was placed in front, so that the focused window is the rear one
    // and has nothing behind it to pass the focus to.
    Gui().SetFocusedWnd(back);
    Pump();
    back->Hide();
    EXPECT_EQ(back, Gui().GetFocusedWnd());

    front->Show();
    // Showing a window both focuses it and brings it to the front.
    EXPECT_EQ(front, Gui().GetFocusedWnd());
    EXPECT_EQ(front, TestWindows()[0]);
    Pump();
}

TEST_F(GuiInputTest, FocusFollowsTheMouseByHoverMode) {
    RecordingWnd* a = AddMainWnd("A", 0, 0, 100, 100);
    RecordingWnd* b = AddMainWnd("B", 150, 0, 100, 100);
    RecordingWnd* c = AddMainWnd("C", 0, 150, 100, 80);
    for (RecordingWnd* w : {a, b}) w->SetHoverActivationMode(1);
    c->SetHoverActivationMode(2);
    // Starts with the focus on A, so that B can gain it only through the mouse.
    Gui().FocusAndActivate(a);
    Pump();
    MoveTo(160, 10);
    EXPECT_EQ(b, Gui().GetFocusedWnd());
    EXPECT_NE(b, TestWindows()[0]);  // mode 1 focuses, leaves the order
    MoveTo(10, 160);
    EXPECT_EQ(c, Gui().GetFocusedWnd());
    EXPECT_EQ(c, TestWindows()[0]);  // mode 2 brings it to the front
    Pump();
    // Not while a button is held.
    Gui().ProcessMessage(gui::kMsgLButtonDown, 0, 0, 0, 0, 1);
    // This point is on A, whose mode 1 would take the focus if no button were down.
    MoveTo(20, 20, 1);
    EXPECT_EQ(c, Gui().GetFocusedWnd());
    Send(gui::kMsgLButtonUp);
}

TEST_F(GuiInputTest, TheDesktopsFrameDrivesTheClockAndTheIdleStep) {
    // Read first because the test checks only the difference, not where the clock starts.
    const unsigned before = GetGUITime();
    Advance(250);
    EXPECT_EQ(before + 250, GetGUITime());
    EXPECT_EQ(0, Gui().GetFrameRateLimit());
}

}  // namespace
