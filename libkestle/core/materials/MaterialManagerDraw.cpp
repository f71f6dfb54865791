// The full material manager's OpenGL side: the state of a material set around the drawing of
// a mesh, and the two drawing brackets.
//
// The rest state of the context, which every UnPrepareMaterial restores: back faces culled,
// GL_TEXTURE_2D on for unit 0 and off for the other units, blending off with GL_FUNC_ADD and
// (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) and a zero blend colour, alpha test off with
// GL_GREATER 0.5. State equal to it is never sent.

#include <GL/gl.h>
#include <GL/glext.h>

#include "NUK/Assert.h"
#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/materials/UScene.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/stats/ProfileScope.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"

namespace {

const char kErrorTextureFile[] = "scenes/textures/error.dds";

// The state bit of texture-coordinate set s (0..3), or 0.
unsigned TexcoordStateBit(int set) {
    // The four sets are spelled out one by one, so a negative set or one above 3 yields 0. The
    // shader path of PrepareMaterialTexture relies on that 0 to skip such a set before using it as
    // an index.
    switch (set) {
    case 0: return VAS_texcoord0;
    case 1: return VAS_texcoord1;
    case 2: return VAS_texcoord2;
    case 3: return VAS_texcoord3;
    default: return 0;
    }
}

void SetActiveUnit(int unit) {
    // Without the entry point no switch happens, so the calls that follow act on whichever unit is
    // already active.
    if (kgl::glActiveTextureARB != nullptr) kgl::glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    KGL_CHECK();
}

}  // namespace

const CGLExtensions* CMaterialManager::Extensions() const { return m_ext; }

bool CMaterialManager::HasExtension(int flag) const {
    const CGLExtensions* ext = Extensions();
    // With no extension record every extension counts as absent. The callers here then report the
    // effect they cannot produce, or use the plain GL call.
    return ext != nullptr && ext->IsEnabled(flag);
}

bool CMaterialManager::IsBadCombination(const SMaterialRecord& rec) const {
    // The order of the tests matters: the program manager is asked about the combination only
    // after the id is known to be set and valid. A material without effects, or a manager without
    // programs, is never a bad combination.
    return rec.programId != -1 && m_progMan != nullptr && m_progMan->IsProgramIdValid(rec.programId) &&
           m_progMan->IsBadEffectCombination(rec.programId);
}

bool CMaterialManager::IsProgramWorking(const SMaterialRecord& rec) const {
    return rec.programId != -1 && m_progMan != nullptr && m_progMan->IsProgramIdValid(rec.programId) &&
           m_progMan->IsProgramWorking(rec.programId);
}

void CMaterialManager::CollectRequiredTextures(const SMaterialRecord& rec) {
    // Appends in togglable order and then parameter order. In the shader path the position in this
    // list is the texture unit, so preparing and unpreparing must both build it here. The list is
    // not cleared first; callers do that. A texture used by two samplers appears twice.
    for (const STogglableEffect& togglable : rec.togglables) {
        if (!togglable.enabled) continue;
        for (const SProgramParam& param : togglable.params)
            if (param.IsSampler()) m_requiredTexs.push_back(param.texAnim);
    }
}

void CMaterialManager::CacheEffectIds() {
    // Without a program manager the flag stays unset and both ids stay -1, which FindEnabledEffect
    // treats as an effect no material has.
    if (m_effectIdsCached || m_progMan == nullptr) return;
    m_effectIdsCached = true;
    // Both effects are optional: an effect list without them (the GUI draws its texts with
    // none) only means no material uses them, which is no fault to report.
    m_lightMapRGBEffect = m_progMan->FindEffect("lightMapRGB");
    m_groundBlend3Effect = m_progMan->FindEffect("groundBlend3");
}

int CMaterialManager::FindEnabledEffect(const SMaterialRecord& rec, int effectId) const {
    // An id of -1 means the effect was not looked up or does not exist, so it must not be compared
    // with the togglables. Otherwise the result is an index into rec.togglables, not an effect id,
    // and a disabled togglable does not count.
    if (effectId == -1) return -1;
    for (size_t t = 0; t < rec.togglables.size(); ++t)
        if (rec.togglables[t].effId == effectId && rec.togglables[t].enabled) return static_cast<int>(t);
    return -1;
}

int CMaterialManager::GetLightmapTextureIndex(const SMaterialRecord& rec) {
    // Reads the cached effect id, so CacheEffectIds must have run before; until then the answer is
    // -1.
    const int t = FindEnabledEffect(rec, m_lightMapRGBEffect);
    if (t == -1 || m_progMan == nullptr) return -1;
    const int paramId = m_progMan->GetParamId("lmTex");
    for (const SProgramParam& param : rec.togglables[static_cast<size_t>(t)].params) {
        if (param.id != paramId || !param.IsSampler()) continue;
        const CTexAnimBasic* anim = param.texAnim;
        // The sampler's texture is found in the material's own list by pointer. The index returned
        // is a place in rec.texs, which also selects the entry of reqTexCoords; it is not the unit
        // the lightmap is drawn on.
        for (size_t k = 0; k < rec.texs.size(); ++k)
            if (rec.texs[k] == anim) return static_cast<int>(k);
    }
    return -1;
}

void CMaterialManager::ErrorizeMat(SMaterialRecord& rec) {
    KESTLE_PROFILE_ZONE("ErrorizeMat");
    // The errorized flag makes this a one-time step per material, although PrepareMaterial calls
    // it on each draw of a bad combination. A material without textures is left alone, since the
    // error texture goes on unit 1 beside a first texture on unit 0.
    if (rec.texs.empty() || rec.errorized || m_texAnimMan == nullptr) return;
    // One error texture is shared by all errorized materials and is fetched when the first of them
    // is drawn.
    if (m_errorTexture == nullptr) {
        TexAnimDesc desc(GetTextureManager());
        desc.fileName = kErrorTextureFile;
        desc.texEnvMode = TEM_ADD;
        desc.texParams.u_wrap = 1;
        desc.texParams.v_wrap = 1;
        desc.dont_scale = true;
        m_errorTexture = m_texAnimMan->Get(desc, true);
        // Returning before the flag is set keeps rec.errorized at 0, so drawing never uses a null
        // error texture. The next draw of the material tries again.
        if (m_errorTexture == nullptr) return;  // reported by the texture-animation manager
    }
    // Only the drawing changes: the material keeps its textures for whoever saves it.
    rec.errorized = 1;
}

void CMaterialManager::PrepareExtraUnit(int unit, CTexAnimBasic* anim) {
    // The unit must be selected before the enable and the texture environment, because both apply
    // to the active unit. Unit 0 is selected again at the end, since later calls such as the
    // GL_TEXTURE_2D switch for untextured lightmaps expect it.
    SetActiveUnit(unit);
    glEnable(GL_TEXTURE_2D);
    KGL_CHECK();
    m_texAnimMan->PrepareTexAnimEnv(anim);
    SetActiveUnit(0);
}

void CMaterialManager::UnPrepareExtraUnit(int unit, CTexAnimBasic* anim) {
    // Undoes PrepareExtraUnit on the same unit: the texture is released while its unit is active,
    // then GL_TEXTURE_2D goes off, which is the rest state of every unit but 0.
    SetActiveUnit(unit);
    m_texAnimMan->UnPrepareTexAnim(anim);
    glDisable(GL_TEXTURE_2D);
    KGL_CHECK();
    SetActiveUnit(0);
}

// ---- Prepare ---------------------------------------------------------------------------------

int CMaterialManager::PrepareMaterial(int id, int flags, unsigned* state, int texcoordSets[kMaterialTextureUnits],
                                      CGenericAttribList* attributes) {
    KESTLE_PROFILE_ZONE("CMaterialManager_PrepareMaterial");
    SMaterialRecord* rec = FindRecord(id);
    // An unknown id is asserted and answered with 0, the same value as success, so callers cannot
    // tell the two apart by the result. No GL state has been touched at this point.
    if (rec == nullptr) {
        NUK_ASSERT_RLS("IsMatIdValid(id)");
        return 0;
    }
    // Each change from here on is undone by UnPrepareMaterial, which repeats the same tests on the
    // record and flags. A new state set here needs its counterpart there.
    if (rec->twoSided) glDisable(GL_CULL_FACE);
    // The caller passes in the vertex parts it wants and this call adjusts them: colours can be
    // taken out, normals are always added, and the texture stage adds coordinate sets.
    if (flags & MDF_noVertexColor) *state &= ~static_cast<unsigned>(VAS_color);
    *state |= VAS_normal;
    if (flags & MDF_white)
        glColor4f(1.f, 1.f, 1.f, 1.f);
    else
        glColor4f(rec->color.x, rec->color.y, rec->color.z, rec->color.w);

    const bool bad = IsBadCombination(*rec);
    // Must come before the texture stage, which reads rec->errorized to choose what goes on unit
    // 1. That way the first draw of a bad combination already shows the error texture.
    if (bad && m_errorize) ErrorizeMat(*rec);

    // m_requiredTexs is shared by all materials of the manager, so what the previous one left must
    // go first.
    m_requiredTexs.clear();
    const bool untextured = (flags & MDF_noTextures) || rec->texs.empty();
    if (untextured) {
        glDisable(GL_TEXTURE_2D);
        KGL_CHECK();
    }
    if (!bad) CollectRequiredTextures(*rec);

    bool shaderPath = false;
    if (!(flags & MDF_noProgram) && rec->programId != -1 && m_progMan != nullptr &&
        m_progMan->IsProgramIdValid(rec->programId)) {
        // A bad combination never reaches PrepareProgram: its effects are listed on the console
        // and shaderPath stays false, so the material is drawn with fixed-function texturing. A
        // program that is not working takes the same route without the messages.
        if (bad) {
            CConsole::Printf(MaterialConsole(), MT_WARNING, 0, "bad effect combination reached PrepareProgram():\n");
            if (const std::vector<int>* effects = m_progMan->GetProgramEffects(rec->programId))
                for (int effect : *effects) {
                    const char* name = m_progMan->GetEffectName(effect);
                    CConsole::Printf(MaterialConsole(), MT_WARNING, 0, "%s\n", name != nullptr ? name : "");
                }
        } else if (m_progMan->IsProgramWorking(rec->programId)) {
            m_progMan->PrepareProgram(rec->programId, attributes, rec->togglables, &m_requiredTexs);
            shaderPath = true;
        }
    }

    // Drawing without textures binds none: UnPrepareMaterial then has none to unbind.
    if (!(flags & MDF_noTextures)) PrepareMaterialTexture(*rec, flags, state, texcoordSets, shaderPath);

    if (rec->blendMode != BM_none) {
        if (rec->blendParams == nullptr) NUK_ASSERT_RLS("matrec.blendParams");
        // A missing parameter block is asserted, then replaced by a default-constructed one, so
        // drawing goes on without reading through null.
        const SBlendParams params = rec->blendParams != nullptr ? *rec->blendParams : SBlendParams();
        // Equation, factors and colour are each sent only when they differ from the rest state. If
        // the needed extension is missing, an error is printed and blending is still enabled with
        // what could be set.
        if (!params.HasDefaultEquation()) {
            if (HasExtension(gle_GL_EXT_blend_minmax))
                kgl::glBlendEquationEXT(static_cast<GLenum>(params.equation));
            else
                CConsole::Printf(MaterialConsole(), MT_ERROR, 1, "GL_EXT_blend_minmax required!\n");
        }
        if (!params.HasDefaultFactors()) {
            if (HasExtension(gle_GL_EXT_blend_func_separate)) {
                kgl::glBlendFuncSeparateEXT(static_cast<GLenum>(params.srcRGB), static_cast<GLenum>(params.dstRGB),
                                            static_cast<GLenum>(params.srcAlpha), static_cast<GLenum>(params.dstAlpha));
            } else {
                // The plain call applies the RGB factors to alpha too. That is exact when both
                // pairs agree, for example GL_ONE, GL_ONE for RGB and for alpha, so only a
                // differing alpha pair is reported.
                glBlendFunc(static_cast<GLenum>(params.srcRGB), static_cast<GLenum>(params.dstRGB));
                if (params.srcAlpha != params.srcRGB || params.dstAlpha != params.dstRGB)
                    CConsole::Printf(MaterialConsole(), MT_ERROR, 1, "GL_EXT_blend_func_separate required!\n");
            }
        }
        KGL_CHECK();
        if (!params.HasZeroColor()) {
            if (HasExtension(gle_GL_EXT_blend_color))
                kgl::glBlendColorEXT(params.color.x, params.color.y, params.color.z, params.color.w);
            else
                CConsole::Printf(MaterialConsole(), MT_ERROR, 1, "GL_EXT_blend_color required!\n");
        }
        glEnable(GL_BLEND);
    }
    if (rec->alphaTest) {
        // The rest state already holds GL_GREATER 0.5. A material with GL_GREATER and 0.3 sends
        // its own function here and UnPrepareMaterial puts 0.5 back; one with 0.5 only switches
        // the test on.
        if (rec->alphaFunc != MGL_GREATER || rec->alphaRef != 0.5f)
            glAlphaFunc(static_cast<GLenum>(rec->alphaFunc), rec->alphaRef);
        glEnable(GL_ALPHA_TEST);
    }
    return 0;
}

void CMaterialManager::PrepareMaterialTexture(SMaterialRecord& rec, int flags, unsigned* state,
                                              int texcoordSets[kMaterialTextureUnits], bool shaderPath) {
    KESTLE_PROFILE_ZONE("CMaterialManager_PrepareMaterialTexture");
    const bool lightmapOn = rec.lightmap != -1 && !(flags & MDF_ignoreLightmap);
    // Only the entries past the material's textures are reset here. The lower ones keep what the
    // caller put in, which is why both Show4MatMan functions fill the whole array with -1 first.
    for (size_t u = rec.texs.size(); u < static_cast<size_t>(kMaterialTextureUnits); ++u) texcoordSets[u] = -1;

    if (shaderPath) {
        // Units follow the program's samplers; a material whose texture-coordinate list is
        // shorter than its sampler list binds none.
        if (rec.reqTexCoords.Size() >= m_requiredTexs.size()) {
            // The unit comes from the sampler order, the coordinate set from the material's own
            // list. With textures A, B on sets 0, 1 and samplers asking for B, then A, unit 0 gets
            // B and set 1 is marked, then unit 1 gets A and set 0 is marked.
            for (size_t u = 0; u < m_requiredTexs.size() && u < static_cast<size_t>(kMaterialTextureUnits); ++u) {
                SetActiveUnit(static_cast<int>(u));
                m_texAnimMan->PrepareTexAnim(m_requiredTexs[u]);
                KGL_CHECK();
                unsigned k = 0;
                while (k < rec.texs.size() && rec.texs[k] != m_requiredTexs[u]) ++k;
                if (k == rec.texs.size()) {
                    NUK_ASSERT_RLS("it");
                    continue;
                }
                const int set = rec.reqTexCoords[k];
                const unsigned bit = TexcoordStateBit(set);
                // The texture stays bound, but a set outside 0 to 3 adds no coordinates and must
                // not index texcoordSets.
                if (bit == 0) continue;
                *state |= bit;
                texcoordSets[set] = set;
            }
        }
    } else if (!rec.texs.empty()) {
        // In the fixed-function path texcoordSets is indexed by unit: each entry names the
        // coordinate set that unit reads. The first texture always takes unit 0.
        m_texAnimMan->PrepareTexAnimEnv(rec.texs[0]);
        KGL_CHECK();
        texcoordSets[0] = rec.reqTexCoords[0];
        *state |= TexcoordStateBit(rec.reqTexCoords[0]);
        if (rec.errorized) {
            PrepareExtraUnit(1, m_errorTexture);
            texcoordSets[1] = 0;
        } else {
            // The effect ids must be known before the two lookups below. UnPrepareMaterialTexture
            // makes the same lookups without caching, relying on this call having come first.
            CacheEffectIds();
            int unit = 1;
            // Ground blending puts the second texture on unit 1 with set 0 and moves a lightmap to
            // unit 2. Without it the lightmap goes to unit 1.
            if (FindEnabledEffect(rec, m_groundBlend3Effect) != -1 && rec.texs.size() > 1) {
                PrepareExtraUnit(unit, rec.texs[1]);
                texcoordSets[unit] = 0;
                ++unit;
            }
            const int k = FindEnabledEffect(rec, m_lightMapRGBEffect) != -1 ? GetLightmapTextureIndex(rec) : -1;
            // Here k is the lightmap's index in rec.texs while unit is where it is drawn, and the
            // two can differ: with the lightmap at index 2 and no ground blending, texs[2] goes on
            // unit 1 and uses reqTexCoords[2].
            if (k >= 0 && k < kMaterialTextureUnits && static_cast<size_t>(k) < rec.texs.size()) {
                PrepareExtraUnit(unit, rec.texs[static_cast<size_t>(k)]);
                const int set = rec.reqTexCoords[static_cast<unsigned>(k)];
                texcoordSets[unit] = set;
                *state |= TexcoordStateBit(set);
            }
        }
    } else {
        glDisable(GL_TEXTURE_2D);
        KGL_CHECK();
    }

    if (lightmapOn && (flags & MDF_lightmapUntextured)) glDisable(GL_TEXTURE_2D);

    if (shaderPath) {
        // The distinct sets in use, packed to the front.
        int packed[kMaterialTextureUnits];
        // In the shader path the array was filled by set number, so it can have gaps. Entries -1,
        // 1, 2 become 1, 2, -1. The fixed-function path must not be packed, as its positions are
        // units.
        int count = 0;
        for (int u = 0; u < kMaterialTextureUnits; ++u) {
            const int set = texcoordSets[u];
            if (set == -1) continue;
            bool seen = false;
            for (int i = 0; i < count; ++i) seen = seen || packed[i] == set;
            if (!seen) packed[count++] = set;
        }
        for (int u = 0; u < kMaterialTextureUnits; ++u) texcoordSets[u] = u < count ? packed[u] : -1;
    }
}

// ---- Unprepare -------------------------------------------------------------------------------

int CMaterialManager::UnPrepareMaterial(int id, int flags) {
    KESTLE_PROFILE_ZONE("CMaterialManager_UnPrepareMaterial");
    SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr) {
        NUK_ASSERT_RLS("IsMatIdValid(id)");
        return 0;
    }
    // Nothing records which path PrepareMaterial took; it is worked out again from the flags and
    // the program. The call therefore needs the same flags as the matching PrepareMaterial.
    const bool shaderPath = !(flags & MDF_noProgram) && IsProgramWorking(*rec);
    if (shaderPath) m_progMan->UnPrepareProgram(rec->programId);
    if (rec->twoSided) glEnable(GL_CULL_FACE);
    m_requiredTexs.clear();
    if ((flags & MDF_noTextures) || rec->texs.empty()) {
        // Back to the rest state, so that the next textured material is drawn textured.
        glEnable(GL_TEXTURE_2D);
    } else {
        // The list is rebuilt from the record instead of reused, because the member is working
        // storage that PrepareProgram was also given a pointer to. The order is the same, so each
        // texture is released on the unit it was bound to.
        if (!IsBadCombination(*rec)) CollectRequiredTextures(*rec);
        UnPrepareMaterialTexture(*rec, flags, shaderPath);
    }
    if (rec->blendMode != BM_none) {
        if (rec->blendParams == nullptr) NUK_ASSERT_RLS("matrec.blendParams");
        const SBlendParams params = rec->blendParams != nullptr ? *rec->blendParams : SBlendParams();
        if (!params.HasDefaultEquation() && HasExtension(gle_GL_EXT_blend_minmax)) kgl::glBlendEquationEXT(GL_FUNC_ADD);
        // glBlendFunc sets the RGB and alpha factors together, so it also undoes
        // glBlendFuncSeparateEXT and needs no extension test.
        if (!params.HasDefaultFactors()) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (!params.HasZeroColor() && HasExtension(gle_GL_EXT_blend_color)) kgl::glBlendColorEXT(0.f, 0.f, 0.f, 0.f);
        glDisable(GL_BLEND);
    }
    if (rec->alphaTest) {
        if (rec->alphaFunc != MGL_GREATER || rec->alphaRef != 0.5f) glAlphaFunc(GL_GREATER, 0.5f);
        glDisable(GL_ALPHA_TEST);
    }
    return 0;
}

void CMaterialManager::UnPrepareMaterialTexture(SMaterialRecord& rec, int flags, bool shaderPath) {
    KESTLE_PROFILE_ZONE("CMaterialManager_UnPrepareMaterialTexture");
    if (shaderPath) {
        // The same size test as when preparing: if it failed there, no sampler texture was bound
        // and there is none to release.
        if (rec.reqTexCoords.Size() >= m_requiredTexs.size()) {
            for (size_t u = 0; u < m_requiredTexs.size() && u < static_cast<size_t>(kMaterialTextureUnits); ++u) {
                SetActiveUnit(static_cast<int>(u));
                m_texAnimMan->UnPrepareTexAnim(m_requiredTexs[u]);
            }
            SetActiveUnit(0);
        }
    } else {
        // Unit 0 is active here, since PrepareExtraUnit returns to it. The caller has already
        // ruled out an empty texture list, so texs[0] exists.
        m_texAnimMan->UnPrepareTexAnim(rec.texs[0]);
        KGL_CHECK();
        if (rec.errorized) {
            UnPrepareExtraUnit(1, m_errorTexture);
        } else {
            // Units are counted exactly as in PrepareMaterialTexture. If the two drifted apart, a
            // unit would stay enabled and show up in the next material drawn.
            int unit = 1;
            if (FindEnabledEffect(rec, m_groundBlend3Effect) != -1 && rec.texs.size() > 1) {
                UnPrepareExtraUnit(unit, rec.texs[1]);
                ++unit;
            }
            const int k = FindEnabledEffect(rec, m_lightMapRGBEffect) != -1 ? GetLightmapTextureIndex(rec) : -1;
            if (k >= 0 && k < kMaterialTextureUnits && static_cast<size_t>(k) < rec.texs.size())
                UnPrepareExtraUnit(unit, rec.texs[static_cast<size_t>(k)]);
        }
    }
    const bool lightmapOn = rec.lightmap != -1 && !(flags & MDF_ignoreLightmap);
    if (lightmapOn && (flags & MDF_lightmapUntextured)) glEnable(GL_TEXTURE_2D);
}

// ---- Drawing brackets ------------------------------------------------------------------------

void CMaterialManager::Show4MatMan(SUSceneItem* item, int flags, int group, SUSceneBatch* batches) {
    // Scene items with the empty material are not drawn at all, unlike meshes, which the other
    // overload draws without any material state.
    if (item->materialId == 0) return;
    SMaterialRecord* rec = FindRecord(item->materialId);
    if (rec == nullptr) {
        NUK_ASSERT_RLS("IsMatIdValid(materialId)");
        return;
    }
    int texcoordSets[kMaterialTextureUnits];
    for (int& set : texcoordSets) set = -1;
    // Vertex colours are requested for scene items by default; MDF_noVertexColor makes
    // PrepareMaterial take them out again.
    unsigned state = rec->flags | VAS_color;
    m_attributes.clear();
    PrepareMaterial(item->materialId, flags, &state, texcoordSets, &m_attributes);
    // The drawing must stand between the two calls and after the first, which fills in state,
    // texcoordSets and the attributes passed on here.
    CUScene::Show4MatMan(item, group, state, texcoordSets, batches, &m_attributes);
    UnPrepareMaterial(item->materialId, flags);
}

void CMaterialManager::Show4MatMan(CMesh* mesh, int flags, int materialId, nuk::CVector<int>* groupLengths, int) {
    int texcoordSets[kMaterialTextureUnits];
    for (int& set : texcoordSets) set = -1;
    m_attributes.clear();
    SMaterialRecord* rec = FindRecord(materialId);
    if (rec == nullptr) {
        NUK_ASSERT_RLS("IsMatIdValid(materialId)");
        return;
    }
    // Only the record's own flags are used: vertex colours are not added for meshes as they are
    // for scene items.
    unsigned state = rec->flags;
    if (mesh == nullptr) return;
    // The empty material sets no GL state, so the mesh is drawn without the prepare and unprepare
    // pair, with all coordinate sets at -1 and no attributes.
    if (materialId == 0) {
        mesh->Show4MatMan(flags, false, state, texcoordSets, &m_attributes, groupLengths);
        return;
    }
    PrepareMaterial(materialId, flags, &state, texcoordSets, &m_attributes);
    mesh->Show4MatMan(flags, true, state, texcoordSets, &m_attributes, groupLengths);
    UnPrepareMaterial(materialId, flags);
}
