#pragma once
// CLegacyMaterialManager: the full material manager with the older build's material-list
// reader. Its materials take their effects from the older effect registry: a material with one
// texture and no effect gets "diffuseMap" (sampler "diffuseTex" on slot 0), and the textures of
// the gloss, normal and self-illumination maps must follow a naming rule, which the reader
// checks and reports. Writing uses the engine's writer, whose layout the reader takes back.

#include <vector>

#include "libkestle/core/materials/MaterialListFormat.h"
#include "libkestle/core/materials/MaterialManager.h"

class CLegacyProgramManager;

// The older reader's description: the engine's, with the older form's own required-colour
// flags, into which REQUIRES_COLOR ORs 3. A material registered from it has the engine's
// requires-colour flag exactly when they are not 0, so it draws and is written back as read.
struct SLegacyMaterialDesc : SMaterialDesc {
    using SMaterialDesc::SMaterialDesc;
    void Reset() {
        SMaterialDesc::Reset();
        requiredColor = 0;
    }
    int requiredColor = 0;
};

class CLegacyMaterialManager : public CMaterialManager {
public:
    CLegacyMaterialManager(CTexAnimManager* texAnimMan, CLegacyProgramManager* progMan);

    // Reads MATERIAL blocks up to END_OF_MATERIAL_LIST; 0, or -1 after a report (the
    // materials added before stay).
    int LoadMaterialList(LoadStream* ls) override;
    // Reads the body of one block (the stream stands after its name) into desc, up to and
    // with END_OF_MATERIAL; 0, or -1 after a report.
    int ReadMaterial(LoadStream* ls, SLegacyMaterialDesc& desc);
    // The older particle code's material: the effect "prtGeneric" and its sampler
    // "prtGenericTex0" on the material's texture slot 0.
    void AddParticleEffects(SMaterialDesc& desc) override;

private:
    // The entries only the older grammar reads so, after their keyword: 0, or -1 after a report.
    int ReadTexture(LoadStream* ls, SLegacyMaterialDesc& desc, const SMaterialBlockReader& reader);
    int ReadFixedPass(LoadStream* ls);
    // Reports the texture names that break the naming rule of the gloss, normal and
    // self-illumination maps of desc.
    void CheckMapNames(const SMaterialDesc& desc);

    CLegacyProgramManager* m_legacyPrograms;  // not owned
    int m_useCounts[ml_count] = {};           // the material table's keyword counts
    int m_fixedPasses = 0;                    // FIXED_PASS entries read in the current list
    std::vector<int> m_passStarts;            // read and kept with the list; nothing draws passes
};

// Appends effectId to desc's enabled effects unless it is there.
void AddMaterialEffectId(SMaterialDesc& desc, int effectId);
// The registered effect of that name through AddMaterialEffectId; an unknown name adds nothing.
void AddMaterialEffectByName(CProgramManager& programs, SMaterialDesc& desc, const char* effectName);
// Sets desc's value of the parameter name (registering the parameter when needed), or appends
// a new one.
void SetMaterialProgramParam(CLegacyProgramManager& programs, SMaterialDesc& desc, const char* name, int semantic,
                             int type, int count, const void* data);
// Sorts and unifies the effect lists, takes the enabled ids out of the disabled list, and keeps
// one value per parameter (the first).
void ResolveMaterialEffects(CProgramManager& programs, SMaterialDesc& desc);

// Whether a texture file name ends as the map of effectName must ("glossMap": "_specular",
// "normalMap": "_normal", "selfIllumMap": "selfilum", "si" or "selfiluminate" after the last
// '_' or else '-'), case aside and the extension cut off. Other effects pass.
bool MapNameFollowsRule(const char* effectName, const char* fileName);
