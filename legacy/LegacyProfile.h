#pragma once
// The older build's engine profile (see libkestle/core/app/BuildProfile.h).

struct SBuildProfile;

// The profile of the older build: its program and material managers, MakeCurrent for the
// main window, mesh blocks without SIZE, models drawn through Show, a sound engine without a
// device and no music engine.
SBuildProfile LegacyBuildProfile();
// SetBuildProfile(LegacyBuildProfile()), and localization packs that load nothing.
void InstallLegacyProfile();
