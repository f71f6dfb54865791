#pragma once
// IMaterialManager: what models, meshes, particles, fonts and GUI drawables call on a material
// manager. Two managers implement it: CMaterialManager, which drives OpenGL, and
// CDummyMaterialManager, which keeps data only and serves data-only models.
//
// Callers never hold materials, only ids issued by a manager, and count their uses through it
// (AddRefMaterial / ReleaseMaterial). Id 0 is the empty material of the full manager; ids of
// the data-only manager are -2 and less (-2 being its empty material); -1 means no material
// where an operation accepts it.
//
// The operations are declared in the order of the manager's virtual table; the two
// Show4MatMan brackets have default implementations, every other operation is pure.

#include <vector>

#include "NUK/Str.h"
#include "NUK/Vector.h"

class LoadStream;
class SaveStream;
class CTextureManager;
class CMesh;
struct SGenericAttrib;
struct SUSceneItem;
struct SUSceneBatch;

// Bits of the vertex-array state mask that PrepareMaterial completes and the drawing reads.
enum {
    VAS_position = 0x01,    // always drawn; the bit is only carried
    VAS_texcoord0 = 0x02,
    VAS_normal = 0x04,
    VAS_color = 0x08,
    VAS_texcoord1 = 0x10,
    VAS_texcoord2 = 0x20,
    VAS_texcoord3 = 0x40,
};

// Drawing flags understood by PrepareMaterial.
enum {
    MDF_noTextures = 0x02,      // draw without textures
    MDF_ignoreLightmap = 0x04,  // ignore the material's lightmap value
    MDF_noVertexColor = 0x20,   // clear VAS_color from the state
    MDF_lightmapUntextured = 0x40,  // with a lightmap value, leave texturing disabled
    MDF_white = 0x80,           // draw in white instead of the material colour
    MDF_noProgram = 0x800,      // do not use the material's shader program
};

// Number of texture units a material can feed; the texture-coordinate-set tables have one
// entry per unit.
constexpr int kMaterialTextureUnits = 16;

// The list of generic vertex attributes that a prepared program reads (parameter id and the
// program's attribute location per record).
using CGenericAttribList = std::vector<SGenericAttrib>;

// Where a material of a list read stood, for notes about it made after the list (a material no
// mesh uses).
struct SLoadedMaterialPlace {
    long long offset = -1;  // its MATERIAL keyword, as LoadStream::LastReadStart gives it
    nuk::CStr name;         // the name it was read under
    // Equal to the engine's empty material, which no row of the material table names: noted
    // by the model at the end of its body when a mesh takes it (an unused one is noted as
    // unused alone).
    bool emptyMaterial = false;
};

class IMaterialManager {
public:
    // 0
    virtual ~IMaterialManager();

    // 1: reads one material-list block from the stream's current position up to and
    // including its end keyword and registers every material; the ids made are kept, in list
    // order, for GetLoadedIds. Answers 0, or -1 after a load error naming the file and the
    // keyword (materials completed before the error stay registered). Replaces the stream's
    // keyword table: the caller installs its own again.
    virtual int LoadMaterialList(LoadStream* ls) = 0;

    // 2: writes every distinct material of matIds once, in order of first use, and rewrites
    // each entry of matIds to the position of its material in the written list (the full
    // manager writes no empty material and turns its entries into -1). Answers 0.
    virtual int SaveMaterialList(SaveStream* ss, nuk::CVector<int>& matIds) = 0;

    // 3: the manager's record of the material (SMaterialRecord of the full manager,
    // SDummyMaterial of the data-only one), or null for an invalid id after a report.
    virtual void* GetMaterial(int id) = 0;

    // 4: drops one use. -1 and unknown ids answer false. deleteAtZero is read by the
    // data-only manager only; the full manager deletes a material whose count reaches 0.
    virtual bool ReleaseMaterial(int id, bool deleteAtZero) = 0;

    // 5: adds one use; false for an id without a material.
    virtual bool AddRefMaterial(int id) = 0;

    // 6: the ids made by the last LoadMaterialList, indexed by position in that list.
    virtual nuk::CVector<int>* GetLoadedIds() = 0;

    // 7: deletes the materials of the loaded ids that nothing references (the empty material
    // excepted) and empties the loaded ids. True when anything was deleted.
    virtual bool DeleteUnusedMaterials() = 0;

    // 8: the texture manager behind the materials, or null.
    virtual CTextureManager* GetTextureManager() = 0;

    // 9: draws one geometry group of a scene item between PrepareMaterial and
    // UnPrepareMaterial of the item's material; material 0 draws nothing. batches may be null.
    virtual void Show4MatMan(SUSceneItem* item, int flags, int group, SUSceneBatch* batches);

    // 10: brackets the mesh's own drawing routine. groupLengths is handed to the mesh
    // unchanged (null: draw whole groups); unused is not read. Material 0 draws the mesh
    // without any material state.
    virtual void Show4MatMan(CMesh* mesh, int flags, int materialId,
                             nuk::CVector<int>* groupLengths, int unused);

    // 11: makes the material's state and program current. state (seeded by the caller,
    // VAS_* bits) is completed, texcoordSets (16 entries, filled with -1 by the caller) gets
    // the texture-coordinate set of each texture unit, attributes the program's generic
    // inputs. Answers 0.
    virtual int PrepareMaterial(int id, int flags, unsigned* state,
                                int texcoordSets[kMaterialTextureUnits],
                                CGenericAttribList* attributes) = 0;
    // 12: undoes PrepareMaterial of the same id and flags. Answers 0.
    virtual int UnPrepareMaterial(int id, int flags) = 0;

    // 13-16: texture animations of the material.
    virtual void PlayTexAnims(int id) = 0;
    virtual void StopTexAnims(int id) = 0;
    virtual void PauseTexAnims(int id) = 0;
    virtual bool IsTexAnimPlaying(int id) = 0;

    // 17-19: set time or length (milliseconds) or the loop flag of the material's texture
    // animation at index; false for id -1 or a material without textures.
    virtual bool SetTexAnimTime(int id, int index, float time) = 0;
    virtual bool SetTexAnimLength(int id, int index, float length) = 0;
    virtual bool SetTexAnimLoop(int id, int index, bool loop) = 0;

    // 20: number of textures of the material. 21: texture id of its texture at index, -1 for
    // an empty entry.
    virtual int GetTextureCount(int id) = 0;
    virtual int GetTextureId(int id, int index) = 0;

    // 22: 2 blended, 1 alpha-tested, 0 opaque.
    virtual int GetTransparency(int id) = 0;

    // 23, 24: u-wrap of the descriptor of the texture at index (both slots answer the same).
    virtual int GetTextureUWrap(int id, int index) = 0;
    virtual int GetTextureUWrap2(int id, int index) = 0;

    // 25: the blend mode (non-zero: blended). 26: whether the alpha test is on.
    virtual int IsBlended(int id) = 0;
    virtual bool HasAlphaTest(int id) = 0;

    // 27-29: the material's colour, shared by every user of the material. GetColorPtr answers
    // the record's four floats or null; GetColor copies them into out.
    virtual void SetColor(int id, float r, float g, float b, float a) = 0;
    virtual float* GetColorPtr(int id) = 0;
    virtual void GetColor(int id, float out[4]) = 0;

    // 30: deletes every material whose usage count is 0, the empty material excepted.
    virtual void DeleteAllUnusedMaterials() = 0;

    // Where each material of the last LoadMaterialList stood, indexed as GetLoadedIds; emptied
    // with them.
    const std::vector<SLoadedMaterialPlace>& GetLoadedPlaces() const { return m_loadedPlaces; }

protected:
    IMaterialManager() = default;
    IMaterialManager(const IMaterialManager&) = delete;
    IMaterialManager& operator=(const IMaterialManager&) = delete;

    // Filled by the list readers beside the loaded ids.
    std::vector<SLoadedMaterialPlace> m_loadedPlaces;
};
