/*
 * Holds the one process-wide profile; setting it copies the whole struct.
 */
#include "libkestle/core/app/BuildProfile.h"

namespace {
SBuildProfile g_profile;
}  // namespace

const SBuildProfile& GetBuildProfile() { return g_profile; }

void SetBuildProfile(const SBuildProfile& profile) { g_profile = profile; }
