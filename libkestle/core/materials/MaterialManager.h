#pragma once
// CMaterialManager: the material manager that drives OpenGL. It registers materials from
// descriptions, reusing an equal registered material (found through hash buckets) instead of
// making a second one, counts their uses, deletes unused ones on request, reads and writes
// full material lists, and sets and resets the OpenGL state of a material around the drawing
// of a mesh.
//
// Material ids are slot indices of the material list (0 .. kMaxMaterials-1); id 0 is the
// empty material, made by the constructor and never deleted. Freed ids are queued and reused
// after the ids never used.

#include <deque>
#include <vector>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/array_ptr.h"
#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/materials/MaterialDesc.h"
#include "libkestle/core/shaders/ProgramManager.h"

class CGLExtensions;
class CMemUsageList;
class CTexAnimBasic;
class CTexAnimManager;
struct SMaterialBlockReader;

// A registered material.
struct SMaterialRecord {
    SMaterialRecord();
    ~SMaterialRecord();
    SMaterialRecord(const SMaterialRecord&) = delete;
    SMaterialRecord& operator=(const SMaterialRecord&) = delete;

    nuk::CStr name;
    std::vector<CTexAnimBasic*> texs;         // one per texture unit, each holding one use
    std::vector<int> texUnits;                // the unit each entry of texs was given at (ascending)
    nuk::CVector<int> reqTexCoords;           // texture-coordinate set per entry of texs
    int twoSided = 0;
    int blendMode = BM_none;
    SBlendParams* blendParams = nullptr;      // owned; null for BM_none only
    unsigned char alphaTest = 0;
    int alphaFunc = MGL_GREATER;
    float alphaRef = 0.5f;
    int lightmap = -1;
    int lightmap2 = -1;
    CVec4 color{1.f, 1.f, 1.f, 1.f};
    unsigned flags = MF_reset;
    int programId = -1;                       // -1: no effects
    std::vector<STogglableEffect> togglables;  // sorted by effect id; samplers hold texture animations
    SKeptEffectSection keptSection;           // written in place of the togglables when kept
    int usage = 0;
    unsigned char noReuse = 0;
    // Drawn with the error texture on unit 1 because its effect combination failed; what the
    // material is (and what a saved list holds) does not change.
    unsigned char errorized = 0;
    unsigned hash = 0;
};

// Loaded ids looked at by this thread's list readers to tell whether their list gave a
// material before: a count of the work it does, for tests.
long long LoadedMaterialLookWork();
// Registered materials this thread's AddMaterial calls compared with a new description (those
// of its hash bucket): a count of the work registration does, for tests.
long long MaterialComparisonWork();

class CMaterialManager : public IMaterialManager {
public:
    static constexpr unsigned kInitialSlots = 500;
    static constexpr unsigned kGrowthSlots = 100;
    static constexpr unsigned kMaxMaterials = 10000;
    static constexpr unsigned kBucketCount = 1597;
    // The empty material, registered first by the constructor.
    static constexpr int kEmptyMaterialId = 0;

    // Both managers stay owned by the caller and must outlive this one; either may be null
    // (then materials get no textures, or no effects).
    CMaterialManager(CTexAnimManager* texAnimMan, CProgramManager* progMan);
    // Deletes the unused materials and reports those still used.
    ~CMaterialManager() override;

    // ---- IMaterialManager -------------------------------------------------------------------

    int LoadMaterialList(LoadStream* ls) override;
    int SaveMaterialList(SaveStream* ss, nuk::CVector<int>& matIds) override;
    void* GetMaterial(int id) override;
    bool ReleaseMaterial(int id, bool deleteAtZero) override;
    bool AddRefMaterial(int id) override;
    nuk::CVector<int>* GetLoadedIds() override { return &m_loadedIds; }
    bool DeleteUnusedMaterials() override;
    CTextureManager* GetTextureManager() override;
    void Show4MatMan(SUSceneItem* item, int flags, int group, SUSceneBatch* batches) override;
    void Show4MatMan(CMesh* mesh, int flags, int materialId, nuk::CVector<int>* groupLengths,
                     int unused) override;
    int PrepareMaterial(int id, int flags, unsigned* state, int texcoordSets[kMaterialTextureUnits],
                        CGenericAttribList* attributes) override;
    int UnPrepareMaterial(int id, int flags) override;
    void PlayTexAnims(int id) override;
    void StopTexAnims(int id) override;
    void PauseTexAnims(int id) override;
    bool IsTexAnimPlaying(int id) override;
    bool SetTexAnimTime(int id, int index, float time) override;
    bool SetTexAnimLength(int id, int index, float length) override;
    bool SetTexAnimLoop(int id, int index, bool loop) override;
    int GetTextureCount(int id) override;
    int GetTextureId(int id, int index) override;
    int GetTransparency(int id) override;
    int GetTextureUWrap(int id, int index) override;
    int GetTextureUWrap2(int id, int index) override { return GetTextureUWrap(id, index); }
    int IsBlended(int id) override;
    bool HasAlphaTest(int id) override;
    void SetColor(int id, float r, float g, float b, float a) override;
    float* GetColorPtr(int id) override;
    void GetColor(int id, float out[4]) override;
    void DeleteAllUnusedMaterials() override;

    // ---- Operations of the full manager -----------------------------------------------------

    virtual int GetAlphaFunc(int id);
    virtual float GetAlphaRef(int id);
    // "Unknown material id: %d" for an invalid id.
    virtual void SetMaterialName(int id, const nuk::CStr& name);
    // ReleaseMaterial(id, false): this manager deletes at 0 all the same.
    virtual bool ReleaseMaterialKeep(int id) { return ReleaseMaterial(id, false); }

    // Gives a particle emitter's billboard material description the effects its build draws
    // particles with; the engine's own manager gives none.
    virtual void AddParticleEffects(SMaterialDesc& /*desc*/) {}

    // Registers desc, or finds an equal registered material unless desc.noReuse is set.
    // Normalises desc's effect lists and parameters first; blend modes 3 and 4 change desc's
    // first texture descriptor. A new material starts with usage 0, a reused one keeps its
    // count. Answers the id, or -1 when kMaxMaterials materials exist (after "too many
    // materials!").
    int AddMaterial(SMaterialDesc& desc);
    // Whether AddMaterial(desc) would find material id equal, whatever their hashes: every
    // field registration compares is alike. Normalises desc as AddMaterial does; false for an
    // invalid id.
    bool MatchesMaterial(int id, SMaterialDesc& desc);
    bool IsMatIdValid(int id) const;
    // Fills out so that AddMaterial(out) gives material id again; false for an invalid id.
    bool GetMaterialDesc(SMaterialDesc& out, int id);
    // Flags every parameter of every material for sending again and reloads the programs.
    void ReloadPrograms();
    // Adds "MaterialManager" with the manager, one record per slot and the names' lengths.
    CMemUsageList& GetMemUsage(CMemUsageList& list);

    // The record of id, or null.
    SMaterialRecord* FindRecord(int id) const;
    unsigned GetSlotCount() const { return m_matlist.SlotCount(); }
    unsigned GetMaterialCount() const { return m_matlist.LiveCount(); }
    // Set from the configuration: whether materials whose effects failed to build are drawn
    // with the error texture.
    void SetErrorize(bool on) { m_errorize = on ? 1 : 0; }
    // The extension record of the context the materials are drawn in (the window that owns
    // the manager sets it); without one no blending extension is used.
    void SetExtensions(CGLExtensions* ext) { m_ext = ext; }
    CTexAnimManager* GetTexAnimManager() const { return m_texAnimMan; }
    CProgramManager* GetProgramManager() const { return m_progMan; }

    // The hash of a normalised description and the togglables built from it; only picks
    // buckets. Descriptions that IsEqual finds equal hash alike.
    static unsigned HashDesc(const SMaterialDesc& desc, const std::vector<STogglableEffect>& togglables);

protected:
    // While a material list is read, the textures kept without their image are named by the
    // list's reader at their places (NoteKeptTextures), not by the texture-animation manager.
    class CKeptTexturesNamedHere {
    public:
        explicit CKeptTexturesNamedHere(CTexAnimManager* manager);
        ~CKeptTexturesNamedHere();
        CKeptTexturesNamedHere(const CKeptTexturesNamedHere&) = delete;
        CKeptTexturesNamedHere& operator=(const CKeptTexturesNamedHere&) = delete;

    private:
        CTexAnimManager* m_manager;
        bool m_before = false;
    };

    // Appends the id registered for a material of the list being read (one AddMaterial
    // answered, never -1) to the loaded ids, with where its MATERIAL keyword stood (place, see
    // LoadStream::LastReadStart) and the name it was read under. When registration found it
    // equal to a material the list gave before, or to one registered under another name, it
    // is noted on ls as left out at its place, under its name ("MATERIAL <position>" without
    // one): the list is written with that material.
    // Otherwise a texture of desc that shares an equal texture registered before (the file
    // name compared without regard to case, the embedded image not at all) is written as that
    // one: another spelling of its file name, or its embedded image, is noted where it stood.
    void KeepLoadedMaterial(LoadStream* ls, int id, long long place, const SMaterialDesc& desc);

private:
    // The part of KeepLoadedMaterial for a material registered as read (rec).
    void NoteSharedTextures(LoadStream* ls, const SMaterialRecord& rec, const SMaterialDesc& desc);
    // Its part for the samplers given with their descriptors.
    void NoteSharedSamplers(LoadStream* ls, const SMaterialRecord& rec, const SMaterialDesc& desc);
    // The rest of it: each texture of rec kept without its image (its descriptor goes back
    // as read) is noted on ls where desc read it (see CKeptTexturesNamedHere).
    void NoteKeptTextures(LoadStream* ls, const SMaterialRecord& rec, const SMaterialDesc& desc);
    static void NormaliseDesc(SMaterialDesc& desc);
    // Normalises desc and builds its effects with its values (what they leave of the values is
    // reported here, once): what the hash and every comparison read.
    void PrepareDesc(SMaterialDesc& desc, std::vector<STogglableEffect>& togglables);
    // Whether rec is the material desc describes; togglables are those built from desc.
    bool IsEqual(const SMaterialRecord& rec, const SMaterialDesc& desc,
                 const std::vector<STogglableEffect>& togglables) const;
    bool EffectsEqual(const SMaterialRecord& rec, const SMaterialDesc& desc,
                      const std::vector<STogglableEffect>& built) const;
    // A record of desc, taking over the togglables built from it.
    SMaterialRecord* BuildRecord(SMaterialDesc& desc, std::vector<STogglableEffect>&& togglables, unsigned hash);
    // Gives rec an id, and puts it in its bucket unless it is never reused or no later
    // description can equal it (a texture of it is equal to none).
    int Register(SMaterialRecord* rec);
    void Delete(int id);
    void DestroyRecord(SMaterialRecord* rec);

    // Drawing helpers (MaterialManagerDraw.cpp).
    bool IsBadCombination(const SMaterialRecord& rec) const;
    bool IsProgramWorking(const SMaterialRecord& rec) const;
    void CollectRequiredTextures(const SMaterialRecord& rec);
    void PrepareMaterialTexture(SMaterialRecord& rec, int flags, unsigned* state,
                                int texcoordSets[kMaterialTextureUnits], bool shaderPath);
    void UnPrepareMaterialTexture(SMaterialRecord& rec, int flags, bool shaderPath);
    void PrepareExtraUnit(int unit, CTexAnimBasic* anim);
    void UnPrepareExtraUnit(int unit, CTexAnimBasic* anim);
    const CGLExtensions* Extensions() const;
    bool HasExtension(int flag) const;
    void ErrorizeMat(SMaterialRecord& rec);
    int FindEnabledEffect(const SMaterialRecord& rec, int effectId) const;
    int GetLightmapTextureIndex(const SMaterialRecord& rec);
    void CacheEffectIds();

    // List helpers (MaterialList.cpp).
    // Reads the body of one material up to its end keyword; 0, or -1 after a report.
    int ReadMaterial(LoadStream* ls, SMaterialDesc& desc, const SMaterialBlockReader& reader);
    // A TEXTURE entry after its keyword: its unit, then its block. 0, or -1 after a report.
    int ReadTexture(LoadStream* ls, SMaterialDesc& desc, const SMaterialBlockReader& reader);
    void WriteMaterial(SaveStream* ss, const SMaterialRecord& rec, int position, int* useCounts);
    int GetMaxAniso();

    CTexAnimManager* m_texAnimMan;                 // not owned
    CProgramManager* m_progMan;                    // not owned
    nuk::CArrayPtr<SMaterialRecord> m_matlist;     // owns its records
    // The materials a later description may equal, by hash: kBucketCount, each null or
    // owned. One whose texture is equal to none is in none (see Register).
    nuk::CVector<nuk::CVector<int>*> m_buckets;
    std::deque<int> m_freeIds;
    nuk::CVector<int> m_loadedIds;
    // For each id, the serial of the last list that gave it (see KeepLoadedMaterial): whether
    // the list gave a material before is one look, not a pass over the list.
    std::vector<unsigned> m_listOfLoadedId;
    unsigned m_loadedListSerial = 0;
    std::vector<CTexAnimBasic*> m_requiredTexs;    // working storage of the drawing
    CGenericAttribList m_attributes;               // working storage of the drawing
    int m_lightMapRGBEffect = -1;
    int m_groundBlend3Effect = -1;
    bool m_effectIdsCached = false;
    CTexAnimBasic* m_errorTexture = nullptr;       // one use, held for the manager's life
    unsigned char m_errorize = 1;
    CGLExtensions* m_ext = nullptr;                // not owned
};
