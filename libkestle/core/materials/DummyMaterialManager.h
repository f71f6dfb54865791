#pragma once
// CDummyMaterialManager: the material manager of data-only models. A material holds a name, a
// usage count and at most one texture; materials are shared by name only. Ids are -2 - slot:
// the empty material ("empty material", slot 0) is -2, so ids never meet those of the full
// manager (0 and up) or -1 (no material).

#include <string>
#include <unordered_map>
#include <vector>

#include "NUK/Str.h"
#include "NUK/array_ptr.h"
#include "libkestle/core/materials/IMaterialManager.h"

class CTextureManager;

struct SDummyMaterial {
    nuk::CStr name;
    int usage = 0;
    int textureId = -1;  // holds one use of the texture manager's texture, -1 without texture
    nuk::CStr textureFile;  // the file name read, written back also when it could not be loaded
};

class CDummyMaterialManager : public IMaterialManager {
public:
    static constexpr unsigned kInitialSlots = 200;
    static constexpr unsigned kGrowthSlots = 10;
    static constexpr unsigned kMaxMaterials = 3000;

    // texMan holds the materials' textures (may be null: then no material gets a texture).
    explicit CDummyMaterialManager(CTextureManager* texMan);
    // Deletes the unused materials, reports what is still used ("material 0 usage should be
    // 0 now!\n", "some dummy materials are still used!\n") and destroys the rest.
    ~CDummyMaterialManager() override;

    int LoadMaterialList(LoadStream* ls) override;
    int SaveMaterialList(SaveStream* ss, nuk::CVector<int>& matIds) override;
    void* GetMaterial(int id) override;
    bool ReleaseMaterial(int id, bool deleteAtZero) override;
    bool AddRefMaterial(int id) override;
    nuk::CVector<int>* GetLoadedIds() override { return &m_loadedIds; }
    bool DeleteUnusedMaterials() override;
    CTextureManager* GetTextureManager() override { return nullptr; }
    int PrepareMaterial(int id, int flags, unsigned* state, int texcoordSets[kMaterialTextureUnits],
                        CGenericAttribList* attributes) override;
    int UnPrepareMaterial(int, int) override { return 0; }
    void PlayTexAnims(int) override {}
    void StopTexAnims(int) override {}
    void PauseTexAnims(int) override {}
    bool IsTexAnimPlaying(int) override { return false; }
    bool SetTexAnimTime(int, int, float) override { return false; }
    bool SetTexAnimLength(int, int, float) override { return false; }
    bool SetTexAnimLoop(int, int, bool) override { return false; }
    int GetTextureCount(int) override { return 0; }
    int GetTextureId(int, int) override { return -1; }
    int GetTransparency(int) override { return 0; }
    int GetTextureUWrap(int, int) override { return 0; }
    int GetTextureUWrap2(int, int) override { return 0; }
    int IsBlended(int) override { return 0; }
    bool HasAlphaTest(int) override { return false; }
    void SetColor(int id, float r, float g, float b, float a) override;
    float* GetColorPtr(int id) override;
    void GetColor(int id, float out[4]) override;
    void DeleteAllUnusedMaterials() override;

    // The material named name (exact comparison) if there is one, else a new one with the
    // texture of textureFileName ("" or null: none). Answers its id, or -1 when the list holds
    // kMaxMaterials materials already (after the report "too many dummy materials!").
    int AddDummyMaterial(const char* name, const char* textureFileName);

    // Whether id names a material of this manager.
    bool IsMatIdValid(int id) const;
    // Number of materials held, the empty one included.
    unsigned GetMaterialCount() const { return m_materials.LiveCount(); }

    // The names the managers of the calling thread compared to find a material, or an earlier
    // entry of a list, by its name. A name index makes that a step a name, not a pass over
    // every material; tests count it.
    static long long NameCompareWork() { return s_namesCompared; }

private:
    // For the entry of the list being read at place (its MATERIAL keyword) named name with
    // textureFile: a material is known by its name, so when an earlier entry of the list
    // (whose texture files textureFiles holds) or a material the manager holds has that name,
    // the entry is that material, with its texture. An entry of the list with the same texture
    // loses nothing but itself, noted as an equal material; another texture (another spelling
    // included, or none) goes, noted naming it, the entry and the material kept. Answers
    // whether the material holds the entry's own texture as read (false when the entry is an
    // earlier entry's material, or its texture went).
    // firstOfName holds the position of the first entry of each name the list gave before.
    bool NoteNameGivenAgain(LoadStream* ls, long long place, const nuk::CStr& name, const nuk::CStr& textureFile,
                            const std::vector<nuk::CStr>& textureFiles,
                            const std::unordered_map<std::string, unsigned>& firstOfName);
    // The id of the material named name (exact comparison), or -1.
    int FindByName(const char* name) const;

    static int IndexOf(int id) { return -2 - id; }
    static int IdOf(unsigned index) { return -2 - static_cast<int>(index); }
    SDummyMaterial* Find(int id) const;
    // Takes the material out of its slot, releases its texture and frees it.
    void Destroy(unsigned index);
    // Deletes every unused material but the empty one; answers whether any was deleted.
    bool DestroyUnused();

    static thread_local long long s_namesCompared;  // see NameCompareWork

    nuk::CArrayPtr<SDummyMaterial> m_materials;
    // The slot of each material by its name: a material is made only for a name none holds,
    // so each name stands in one slot.
    std::unordered_map<std::string, unsigned> m_slotOfName;
    nuk::CVector<int> m_loadedIds;
    CTextureManager* m_texMan;  // not owned
};
