#pragma once
// SBuildProfile: what the programs built from this tree do differently. The engine code is
// compiled once and shared; a program sets its profile once at start-up, before it creates the
// application object, and the few places where the older converter's engine behaves otherwise
// ask the profile. The default profile is the current engine.
//
// The profile holds factories and switches only; the older variants' own code lives in
// legacy/ and reaches the engine through these entries.

class CBasicOglWnd;
class CMaterialManager;
class CProgramManager;
class CTexAnimManager;

struct SBuildProfile {
    // The program manager and the full material manager each OpenGL window creates; null
    // for the engine's own.
    CProgramManager* (*createProgramManager)() = nullptr;
    CMaterialManager* (*createMaterialManager)(CTexAnimManager* texAnims, CProgramManager* programs) = nullptr;
    // Makes the context of a window that becomes the application's main window current; null
    // for CBasicOglWnd::Activate.
    void (*makeMainWndCurrent)(CBasicOglWnd* window) = nullptr;
    // Mesh and animated-mesh blocks carry no SIZE: every generic attribute keeps four floats
    // per vertex or state.
    bool meshBlocksWithoutSize = false;
    // Models draw their meshes through Show instead of refusing the call.
    bool modelsDrawThroughShow = false;
    // The sound engine opens no device and creates no context: it works on whatever context
    // is current.
    bool soundOpensNoDevice = false;
    // There is no music engine.
    bool noMusicEngine = false;
    // The GUI shows no diagnostics overlay.
    bool noDiagnosticsOverlay = false;
};

// The profile in force (the engine's own until SetBuildProfile).
const SBuildProfile& GetBuildProfile();
void SetBuildProfile(const SBuildProfile& profile);
