#pragma once
// Shader parameters in their two forms.
//
// SParamDesc says what a parameter is (name, semantic, type, array size, default data); the
// program manager registers each description once under an id. SProgramParam is one value of
// a registered parameter, held in an effect's defaults, in a material's togglable effects and
// in a material's suggested values; it caches its location in the current GLSL program and
// knows how to send itself.
//
// A sampler value is a texture index 0..15 into the owning material's texture-animation list
// (as read from files) or, once the material is registered, a texture animation of which the
// value holds one usage. The two are kept apart: the index stays in the data word and the
// animation in its own pointer, so a file can never make a value pass for an animation.

#include <vector>

#include "NUK/Str.h"

class CProgramManager;
class CTexAnimBasic;
class LoadStream;
class SaveStream;
class TexAnimDesc;
struct SGenericAttrib;

// Texture units a material can bind; a sampler's texture index lies below it.
constexpr int MAX_TEXTURE_COUNT = 16;

// The numbers that parameter descriptions, values and files share. CProgramManager derives
// from it, so they read as CProgramManager::PPS_time and so on.
struct SProgramEnums {
    // Semantics: what feeds the value at draw time. 4 is no semantic.
    enum {
        PPS_time = 0,
        PPS_gameTime = 1,
        PPS_color = 2,
        PPS_value = 3,
        PPS_glColor = 5,
        PPS_vertexAttribTangent = 6,
        PPS_vertexAttribBinormal = 7,
        PPS_vertexAttribGeneric = 8,
    };
    // Types 1..23; 16..23 are samplers.
    enum {
        PPT_none = 0,
        PPT_float = 1,
        PPT_floatVec2,
        PPT_floatVec3,
        PPT_floatVec4,
        PPT_int,
        PPT_intVec2,
        PPT_intVec3,
        PPT_intVec4,
        PPT_bool,
        PPT_boolVec2,
        PPT_boolVec3,
        PPT_boolVec4,
        PPT_floatMat2,
        PPT_floatMat3,
        PPT_floatMat4,
        PPT_sampler1D,
        PPT_sampler2D,
        PPT_sampler3D,
        PPT_samplerCube,
        PPT_sampler1DShadow,
        PPT_sampler2DShadow,
        PPT_sampler2DRect,
        PPT_sampler2DRectShadow,
        PPT_last = PPT_sampler2DRectShadow,
    };
    // Element kinds; every element is 4 bytes (bools as ints).
    enum { GT_none = 0, GT_float = 1, GT_int = 2, GT_bool = 3 };
    // Program kinds.
    enum { PT_none = 0, PT_GLSL = 1, PT_badEffectCombination = 3 };
};

// Element kind and components per array element of type; false (kind GT_none, 0 components)
// for a number that is no type.
bool GetParamTypeLayout(int type, int* genericType, int* components);
bool IsSamplerType(int type);
bool IsVertexAttribSemantic(int semantic);

// What one PARAMETER block yields.
struct SParamDesc {
    int id = -1;                       // the registered id, -1 while only read
    nuk::CStr name;
    int semantic = SProgramEnums::PPS_value;
    int type = SProgramEnums::PPT_none;
    unsigned size = 0;                 // array length
    void* data = nullptr;              // size x components 4-byte values (C allocator), or null
    unsigned byteSize = 0;
    // A sampler whose DATA was -1 carries the texture descriptor written after it; owned.
    TexAnimDesc* texDesc = nullptr;

    SParamDesc() = default;
    SParamDesc(const SParamDesc& other);
    SParamDesc& operator=(const SParamDesc& other);
    ~SParamDesc();

    // Sets the fields and the id -1; copies size x components values from source into a
    // new block (null source: no data).
    void Set(const char* newName, int newSemantic, int newType, unsigned newSize, const void* source);

    // Reads one description; the stream stands right after "PARAMETER". Answers 0; 1 when the
    // block was read whole but its value is refused (a sampler index outside 0..15: the
    // caller drops it); -1 when the input ended inside the block (a LOAD_ERROR names the
    // file). The block's keyword table is installed when it returns. A NAME, SEMANTIC, TYPE
    // or SIZE that a later one of its keyword replaces with another value is noted on the
    // stream as left out. namePlace, when given, receives where the NAME keyword giving the
    // name kept first stood (LoadStream::LastReadStart), or -1.
    int LoadFromStream(LoadStream* s, long long* namePlace = nullptr);

private:
    int ReadData(LoadStream* s, int genericType, int components, bool* refused);
    void FreeData();
};

// One value of a registered parameter.
struct SProgramParam {
    int id = -1;
    int semantic = SProgramEnums::PPS_value;
    int type = SProgramEnums::PPT_none;
    int size = 0;
    void* data = nullptr;              // C allocator
    unsigned byteSize = 0;             // 4 x components x size
    bool changed = true;
    int location = -1;                 // -1 not looked up, -2 absent from the program
    // A resolved sampler's texture animation (one usage held), else null.
    CTexAnimBasic* texAnim = nullptr;
    // A sampler read in its inline form: the descriptor its animation is made from when the
    // value is resolved; owned.
    TexAnimDesc* texDesc = nullptr;

    SProgramParam() = default;
    // Copies go through Set, assignment through Update (a source without id is copied
    // through Set, so that containers can move such values about).
    SProgramParam(const SProgramParam& other);
    SProgramParam& operator=(const SProgramParam& other);
    ~SProgramParam();

    // Makes the block hold byteSize = 4 x components x size bytes, reallocating only when the
    // size changes, and copies that many bytes from source when given. A number that is no
    // type is reported ("unexpected type!\n") and counts 0 components.
    static void AllocData(void*& data, unsigned& byteSize, int type, int size, const void* source);

    // Releases a held animation, stores the fields and the data, takes the new animation (one
    // more usage); location -1, changed.
    void Set(int newId, int newSemantic, int newType, int newSize, const void* source,
             CTexAnimBasic* anim = nullptr, const TexAnimDesc* desc = nullptr);
    // Set, unless everything (bytes included) is already equal. An id of -1 is refused after
    // "invalid param id!\n".
    void Update(int newId, int newSemantic, int newType, int newSize, const void* source,
                CTexAnimBasic* anim = nullptr, const TexAnimDesc* desc = nullptr);

    bool IsSampler() const { return IsSamplerType(type); }
    // The texture index of a sampler that holds no animation.
    int GetTexIndex() const;
    const void* GetData() const { return data; }

    // 0 different ids, 1 equal, 2 this greater, 3 this smaller (first differing byte; a
    // sampler's animation, then its descriptor as written, then its bytes).
    int Compare(const SProgramParam& other) const;
    // This resolved sampler against indexed, whose indices name entries of texs (an inline
    // descriptor names its texture itself). A sampler that could not be resolved compares by
    // the value it stores.
    int CompareSampler(const SProgramParam& indexed, const std::vector<CTexAnimBasic*>& texs) const;
    // Whether CompareSampler may find this sampler equal to a value met later: not when the
    // descriptor it compares by holds a float that is not a number.
    bool SamplerMayEqualLater() const;
    // Turns the held index (or inline descriptor) into an animation with one usage.
    void ResolveTexAnimIndex(const std::vector<CTexAnimBasic*>& texs);
    // Replaces the held animation by anim, taking over a usage the caller holds.
    void ReplaceTexAnim(CTexAnimBasic* anim);

    // Writes the value as a parameter description; the keyword "PARAMETER" is written.
    // texIndex: a sampler's index, or -1 for the inline form (the animation's descriptor).
    void SaveToStream(SaveStream* s, int texIndex, CProgramManager* manager) const;
    // The same under the given name (a value the manager has no name for).
    void SaveToStreamAs(SaveStream* s, const char* name, int texIndex) const;

    // Sends the value to GL (location already known); answers changed as it was on entry.
    bool Apply(unsigned program, unsigned time, unsigned gameTime, bool* sent,
               std::vector<SGenericAttrib>* attribs, bool force, int textureUnit,
               bool alwaysSendSamplers, const SProgramParam* lastApplied);
    // Whether GL already holds what this value would send.
    bool IsUpToDate(unsigned program, int genericType, int value, const SProgramParam* lastApplied) const;

private:
    void ReleaseTexAnim();
    void FreeData();
};
