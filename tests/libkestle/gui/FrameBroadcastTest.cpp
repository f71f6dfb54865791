// The per-frame broadcasts of the window manager: frame update and after draw reach every
// component that wants them and whose way down is neither hidden (nor, for the frame update,
// disabled), wherever it sits and wherever it moves, and a frame visits no subtree where
// nothing wants them: its cost does not grow with plain components.

#include <memory>
#include <vector>

#include "libkestle/gui/Control.h"
#include "support/GuiHarness.h"

namespace {

// A component that counts the frame updates and after-draws it receives; it wants neither
// until asked.
class BroadcastCountingWnd : public CGUIWnd {
public:
    explicit BroadcastCountingWnd(CDesktopWnd* owner) : CGUIWnd(owner) { SetWantsBroadcasts(false, true, false); }
    void OnFrameUpdate() override { ++frameUpdates; }
    void OnAfterDraw() override { ++afterDraws; }
    void Want(bool flag) {
        SetWantsFrameUpdate(flag);
        SetWantsAfterDraw(flag);
    }

    int frameUpdates = 0;
    int afterDraws = 0;
};

class FrameBroadcastTest : public gui_test::GuiTest {
protected:
    // Main (a window: it wants both broadcasts) > Box > Inner > Anim, Anim wanting both; Box
    // holds quiet siblings of Inner too.
    void SetUp() override {
        GuiTest::SetUp();
        main_ = AddMainWnd("Main", 0, 0, 200, 200);
        box_ = Child(main_, "Box");
        inner_ = Child(box_, "Inner");
        anim_ = Child(inner_, "Anim");
        anim_->Want(true);
        AddQuiet(20);
    }
    BroadcastCountingWnd* Child(CGUIWnd* parent, const char* name) {
        return AddChild<BroadcastCountingWnd>(parent, name, 0, 0, 10, 10);
    }
    void AddQuiet(int count) {
        for (int i = 0; i < count; ++i) quiet_.push_back(Child(box_, "Quiet"));
    }
    void Frame() {
        Gui().OnFrameBegin();
        Gui().OnFrame();
        Gui().Draw();
        Gui().OnFrameEnd();
    }
    int QuietBroadcasts() const {
        int total = 0;
        for (const BroadcastCountingWnd* quiet : quiet_) total += quiet->frameUpdates + quiet->afterDraws;
        return total;
    }

    CGUIWnd* main_ = nullptr;
    BroadcastCountingWnd* box_ = nullptr;
    BroadcastCountingWnd* inner_ = nullptr;
    BroadcastCountingWnd* anim_ = nullptr;
    std::vector<BroadcastCountingWnd*> quiet_;
};

TEST_F(FrameBroadcastTest, AFrameVisitsWhatWantsTheBroadcastsNotThePlainComponents) {
    Frame();
    EXPECT_EQ(1, anim_->frameUpdates);
    EXPECT_EQ(1, anim_->afterDraws);
    EXPECT_EQ(0, QuietBroadcasts());
    const int updateVisits = Gui().GetFrameUpdateVisits();
    const int afterDrawVisits = Gui().GetAfterDrawVisits();
    // Main, Box, Inner and Anim at least; the quiet siblings are passed over.
    EXPECT_GE(updateVisits, 4);
    EXPECT_LT(updateVisits, 20);
    EXPECT_GE(afterDrawVisits, 4);
    EXPECT_LT(afterDrawVisits, 20);

    // A hundred times more plain components: the same visits.
    AddQuiet(2000);
    Frame();
    EXPECT_EQ(2, anim_->frameUpdates);
    EXPECT_EQ(2, anim_->afterDraws);
    EXPECT_EQ(0, QuietBroadcasts());
    EXPECT_EQ(updateVisits, Gui().GetFrameUpdateVisits());
    EXPECT_EQ(afterDrawVisits, Gui().GetAfterDrawVisits());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(FrameBroadcastTest, HiddenAndDisabledWaysDownStopTheBroadcastsAsAlways) {
    inner_->Hide();
    Frame();
    EXPECT_EQ(0, anim_->frameUpdates);
    EXPECT_EQ(0, anim_->afterDraws);
    inner_->Show();
    // Disabled: no frame update, the after-draw still.
    box_->Disable(true);
    Frame();
    EXPECT_EQ(0, anim_->frameUpdates);
    EXPECT_EQ(1, anim_->afterDraws);
    box_->Enable();
    Frame();
    EXPECT_EQ(1, anim_->frameUpdates);
    EXPECT_EQ(2, anim_->afterDraws);
}

TEST_F(FrameBroadcastTest, TheWishesFollowTheFlagsAndTheComponentAcrossTheTree) {
    // Main itself and Anim.
    EXPECT_EQ(2, main_->GetFrameUpdateWishes());
    EXPECT_EQ(1, box_->GetAfterDrawWishes());

    anim_->Want(false);
    Frame();
    EXPECT_EQ(0, anim_->frameUpdates);
    EXPECT_EQ(0, box_->GetFrameUpdateWishes());
    EXPECT_EQ(1, main_->GetFrameUpdateWishes());
    anim_->Want(true);
    Frame();
    EXPECT_EQ(1, anim_->frameUpdates);

    // Moved to the main window: Box no longer leads to it, Main still does.
    main_->AddControl(inner_->RemoveControl(anim_), false);
    EXPECT_EQ(0, box_->GetFrameUpdateWishes());
    EXPECT_EQ(2, main_->GetFrameUpdateWishes());
    Frame();
    EXPECT_EQ(2, anim_->frameUpdates);
    EXPECT_EQ(2, anim_->afterDraws);

    // Taken out and deleted: Main counts only itself.
    delete main_->RemoveControl(anim_);
    EXPECT_EQ(1, main_->GetFrameUpdateWishes());
    EXPECT_EQ(1, main_->GetAfterDrawWishes());

    // A component deleted with its parent leaves the counts with it.
    Child(inner_, "Late")->Want(true);
    EXPECT_EQ(2, main_->GetFrameUpdateWishes());
    delete main_->RemoveControl(box_);
    quiet_.clear();
    EXPECT_EQ(1, main_->GetFrameUpdateWishes());
    Frame();
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(FrameBroadcastTest, ACopyCountsTheWishesOfItsCopiedChildren) {
    auto* group = new CGUIControl(main_);
    main_->AddControl(group, true);
    auto* ticking = new CGUIControl(group);
    group->AddControl(ticking, true);
    ticking->SetWantsFrameUpdate(true);
    EXPECT_EQ(1, group->GetFrameUpdateWishes());
    std::unique_ptr<CGUIControl> copy(group->Clone());
    EXPECT_EQ(1, copy->GetFrameUpdateWishes());
    EXPECT_EQ(0, copy->GetAfterDrawWishes());
}

}  // namespace
