#include "libkestle/core/materials/MaterialDesc.h"

#include "libkestle/core/shaders/ProgramParam.h"
#include "libkestle/core/texanim/TexAnimDesc.h"

SMaterialDesc::SMaterialDesc(CTextureManager* textureManager) : texMan(textureManager) {
    // Sixteen descriptors against the texture manager's defaults.
    texDescs = static_cast<TexAnimDesc*>(::operator new(sizeof(TexAnimDesc) * kMaterialTextureUnits));
    for (int i = 0; i < kMaterialTextureUnits; ++i) new (&texDescs[i]) TexAnimDesc(texMan);
    texPlaces.fill(TexAnimDesc::SReadPlaces());
    inlineSamplerPlaces.clear();
}

SMaterialDesc::~SMaterialDesc() {
    for (int i = kMaterialTextureUnits; i-- > 0;) texDescs[i].~TexAnimDesc();
    ::operator delete(texDescs);
    delete blendParams;
}

void SMaterialDesc::Reset() {
    name = "";
    for (int i = 0; i < kMaterialTextureUnits; ++i) texDescs[i].Reset(texMan);
    ntex = 0;
    usedUnits = 0;
    reqTexCoords.Clear();
    twoSided = 0;
    blendMode = BM_none;
    SetBlendParams(nullptr);
    alphaTest = 0;
    alphaFunc = MGL_GREATER;
    alphaRef = 0.5f;
    lightmap = -1;
    lightmap2 = -1;
    color.Set(1.f, 1.f, 1.f, 1.f);
    // Each material starts with only the reset bit: REQUIRES_COLOR of one material does not
    // carry over to the next one read into the same description.
    flags = MF_reset;
    enabledEffects.clear();
    disabledEffects.clear();
    suggestedParams.clear();
    keptSection.Clear();
    noReuse = 0;
    texPlaces.fill(TexAnimDesc::SReadPlaces());
    inlineSamplerPlaces.clear();
}

void SMaterialDesc::SetBlendParams(SBlendParams* params) {
    if (params == blendParams) return;
    delete blendParams;
    blendParams = params;
}
