/*
 * Fills an engine profile with function pointers and switches and hands it to SetBuildProfile. The
 * objects are made only when the pointers are called, so the profile itself owns nothing.
 */
#include "legacy/LegacyProfile.h"

#include "legacy/LegacyMaterialManager.h"
#include "legacy/LegacyProgramManager.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/core/render/BasicOglWnd.h"

namespace {

void MakeMainWndCurrent(CBasicOglWnd* window) { window->MakeCurrent(); }

CProgramManager* CreateProgramManager() { return new CLegacyProgramManager; }

// The window makes its program manager first, through CreateProgramManager.
CMaterialManager* CreateMaterialManager(CTexAnimManager* texAnims, CProgramManager* programs) {
    // The cast gives null when programs is not a CLegacyProgramManager, so this factory has to be
    // set together with CreateProgramManager, as LegacyBuildProfile does.
    return new CLegacyMaterialManager(texAnims, dynamic_cast<CLegacyProgramManager*>(programs));
}

}  // namespace

SBuildProfile LegacyBuildProfile() {
    SBuildProfile profile;
    profile.createProgramManager = &CreateProgramManager;
    profile.createMaterialManager = &CreateMaterialManager;
    profile.makeMainWndCurrent = &MakeMainWndCurrent;
    profile.meshBlocksWithoutSize = true;
    profile.modelsDrawThroughShow = true;
    profile.soundOpensNoDevice = true;
    profile.noMusicEngine = true;
    profile.noDiagnosticsOverlay = true;
    return profile;
}

void InstallLegacyProfile() {
    SetBuildProfile(LegacyBuildProfile());
    // The older build's localization packs load nothing.
    CLocalizationPack::SetLoadingEnabled(false);
}
