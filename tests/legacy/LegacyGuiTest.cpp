// The older build's GUI: a shown desktop brings up its window manager without the diagnostics
// overlay that the current build's GUI draws.

#include <gtest/gtest.h>

#include "legacy/LegacyProfile.h"
#include "libkestle/core/app/BuildProfile.h"
#include "support/GuiHarness.h"

namespace {

// The current engine with only the older build's overlay switch, so that the desktop is the
// one every GUI test shows.
class LegacyOverlayTest : public gui_test::GuiTest {
protected:
    void SetUp() override {
        SBuildProfile profile;
        profile.noDiagnosticsOverlay = LegacyBuildProfile().noDiagnosticsOverlay;
        SetBuildProfile(profile);
        GuiTest::SetUp();
    }
    void TearDown() override {
        GuiTest::TearDown();
        SetBuildProfile(SBuildProfile());
    }
};

TEST_F(LegacyOverlayTest, TheShownDesktopHasNoOverlay) {
    EXPECT_EQ(nullptr, Gui().GetDiagInfo());
    // The overlay's debug keys and the frame rate find nothing to update.
    Gui().SetFps(30.0f);
    EXPECT_EQ(30.0f, Gui().GetFps());
}

}  // namespace
