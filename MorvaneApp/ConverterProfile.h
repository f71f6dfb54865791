#pragma once
// What the two converters built from this source differ in at start-up. Each program links one
// definition of InstallConverterProfile: Morvane the current one (CurrentProfile.cpp),
// Morvane-legacy the older one (legacy/LegacyConverterProfile.cpp).

class CDesktopWnd;

struct SConverterProfile {
    // The hidden desktop window whose OpenGL context creates the resource managers.
    CDesktopWnd* (*createDesktop)(void* instance);
    // The effect-list set the program manager loads (null: its default).
    const char* effectListName;
};

// Sets the engine's build profile (SetBuildProfile) and answers the converter's own. Called
// once, before the application object is made.
const SConverterProfile& InstallConverterProfile();
