// The older converter (Morvane-legacy): its engine profile and its start-up. Linking this
// library gives the program these answers in place of MorvaneApp/CurrentProfile.cpp.

#include "MorvaneApp/ConverterProfile.h"
#include "legacy/LegacyProfile.h"
#include "legacy/LegacyDesktopWnd.h"

namespace {

// A fullscreen desktop of 1 x 1: its display-mode switch is only recorded by the platform.
CDesktopWnd* CreateFullscreenDesktop(void* instance) { return new CLegacyDesktopWnd(instance, 1, 1); }

// The older effect lists: "share/configs/shaders/configs_high.list".
const SConverterProfile kProfile = {&CreateFullscreenDesktop, "high"};

}  // namespace

const SConverterProfile& InstallConverterProfile() {
    InstallLegacyProfile();
    return kProfile;
}
