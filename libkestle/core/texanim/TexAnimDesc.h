#pragma once
// TexAnimDesc: everything the engine needs to know about one texture of a material: the
// image or animation file it comes from (or an image embedded in the descriptor), how it is
// filtered and wrapped, whether its pixels stay in memory, and the fixed-function texture-unit
// state that goes with it (environment mode and colour, combine state, texture-coordinate
// generation, a texture matrix).
//
// A descriptor is a block of the token stream ("... END_OF_TEXTURE") in material lists,
// texture-animation scripts and sampler parameters; its keyword ids are part of the binary
// form. A descriptor is embedded by value where it is held and never shared; copies are deep.

#include "NUK/Str.h"
#include "libkestle/core/math/Matrix.h"
#include "libkestle/core/math/Vector.h"
#include "libkestle/core/textures/TexParams.h"

#include <cstdint>
#include <string>

class CRawImage;
class CTextureManager;
class LoadStream;
class SaveStream;

// Texture-environment modes (texEnvMode).
enum {
    TEM_REPLACE = 0,
    TEM_MODULATE = 1,
    TEM_DECAL = 2,
    TEM_BLEND = 3,
    TEM_ADD = 4,
    TEM_COMBINE = 5,
};

// Texture-coordinate generation modes (texGenModeS .. Q).
enum {
    TGM_OFF = 0,
    TGM_OBJECT_LINEAR = 1,
    TGM_EYE_LINEAR = 2,
    TGM_SPHERE_MAP = 3,
    TGM_REFLECTION_MAP = 4,
    TGM_NORMAL_MAP = 5,
};

// Image formats asked of the image loader (texFormat).
enum {
    TXF_DEFAULT = 0,
    TXF_RGB = 1,
    TXF_RGBA = 2,
    TXF_ALPHA = 3,
    TXF_LUMINANCE = 4,
};

// Combine state of the texture environment: fourteen GL enums and two scales.
struct SCombineParams {
    int combineRGB;    // GL_MODULATE
    int combineAlpha;  // GL_MODULATE
    int src0RGB, src1RGB, src2RGB;        // GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT
    int src0Alpha, src1Alpha, src2Alpha;  // GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT
    int op0RGB, op1RGB, op2RGB;           // GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA
    int op0Alpha, op1Alpha, op2Alpha;     // GL_SRC_ALPHA
    float scaleRGB;    // 1, 2 or 4
    float scaleAlpha;  // 1, 2 or 4

    // The defaults noted beside the fields.
    SCombineParams();

    // The fourteen enums equal and both scales equal as floats.
    bool IsEqual(const SCombineParams& other) const;
};

static_assert(sizeof(SCombineParams) == 64, "sixteen 4-byte fields");

class TexAnimDesc {
public:
    // An empty descriptor with the defaults of texMan (null: the defaults a texture manager
    // has after construction).
    explicit TexAnimDesc(CTextureManager* texMan = nullptr);
    ~TexAnimDesc();
    TexAnimDesc(const TexAnimDesc&) = delete;
    TexAnimDesc& operator=(const TexAnimDesc&) = delete;

    // Empties the descriptor: no file name, no embedded image, combine parameters, texgen
    // coefficients or matrix; filters, wraps, anisotropy, mipmaps and mutability from texMan
    // (as the constructor); colour (0, 0, 0, 0), format DEFAULT, mode MODULATE, texgen off,
    // no cube map, scaled.
    void Reset(CTextureManager* texMan);

    // Fills this empty (fresh or reset) descriptor with a deep copy of src; the combine
    // parameters are copied only in COMBINE mode (src without them is reported).
    void Copy(const TexAnimDesc& src);
    // As Copy, but copies present combine parameters whatever the mode.
    void CopyWithCombine(const TexAnimDesc& src);

    // Whether an animation made for other may be shared with one made for this descriptor.
    // The file names compare without regard to case; the embedded image does not take part.
    bool IsEqual(const TexAnimDesc& other) const;
    // Hash of the fields that IsEqual compares (the file name with its case).
    uint32_t GetHash() const;
    // The bytes of what IsEqual compares: two descriptors are equal exactly when these are
    // (but for a float that is not a number, which these hold bit for bit).
    std::string EqualityBytes() const;
    // The bytes of what the descriptor written holds: those of EqualityBytes, and what IsEqual
    // passes over: the file name as written, every float bit for bit and the embedded image.
    // Two descriptors written otherwise differ in these.
    std::string WrittenBytes() const;

    // Where a block read gave the values that its owner may still replace with its own (a
    // material's blending sets the environment of its first texture; a texture shared with an
    // equal one is written as that one), -1 where it gave none.
    struct SReadPlaces {
        long long fileName = -1;   // the last FILE_NAME
        long long modeValue = -1;  // the word after the last MODE
        long long envColor = -1;   // the last TEX_ENV_COLOR
        long long rawImage = -1;   // the last RAW_IMAGE
        long long unit = -1;       // the block's unit number (set by a material's reader)
        long long koefs[4] = {-1, -1, -1, -1};  // the last TEX_GEN_S_KOEFS .. TEX_GEN_Q_KOEFS
        long long matrix = -1;                  // the last TEX_MATRIX
        long long scaleRGB = -1;                // SCALE_RGB and SCALE_ALPHA, the last of the
        long long scaleAlpha = -1;              // last combine block
    };
    // Reads the keywords of one descriptor block up to and including END_OF_TEXTURE; the
    // caller has read what precedes the block and constructed or reset the descriptor.
    // maxAniso scales ANISO_LEVEL. Answers 0, or -1 after a load error (the descriptor keeps
    // what was read). The stream's table is this block's when it returns. What the block gives
    // and the descriptor does not keep, or keeps otherwise than the writer writes it back, is
    // noted on the stream as left out; places, when given, gets where the values stood that
    // the owner may replace.
    int LoadFromStream(LoadStream* s, int maxAniso, SReadPlaces* places = nullptr);
    // For other, equal to this descriptor (IsEqual) and written in its place: notes on ls as
    // replaced each float that other writes otherwise (equality takes -0 as 0, the text does
    // not), named by its keyword where this descriptor's block gave it (places).
    void NoteFloatsWrittenOtherwise(const TexAnimDesc& other, const SReadPlaces& places, LoadStream* ls) const;
    // The word of a texture-environment mode (REPLACE .. COMBINE), or "" for none.
    static const char* EnvModeWord(int mode);
    // Writes one descriptor block, index first (its line ended) unless it is -1; the lines
    // are indented by 2 relative to the caller's level, END_OF_TEXTURE at that level. An
    // embedded image is written as its RAW_IMAGE block. Always 0.
    int SaveToStream(SaveStream* s, int index, int maxAniso) const;

    // Deletes the embedded image.
    void DeleteRawImage();
    // Takes ownership of image (null allowed), deleting the one held.
    void SetRawImage(CRawImage* image);
    CRawImage* GetRawImage() const { return rawImage; }

    int GetMut() const { return mutability; }
    void SetMut(int value) { mutability = value; }
    const CVec4* GetTexGenModeSKoefs() const { return texGenModeSKoefs; }
    const CVec4* GetTexGenModeTKoefs() const { return texGenModeTKoefs; }
    const CVec4* GetTexGenModeRKoefs() const { return texGenModeRKoefs; }
    const CVec4* GetTexGenModeQKoefs() const { return texGenModeQKoefs; }
    // Sets (a copy of) or clears the coefficient vector of coordinate 0..3 (S, T, R, Q).
    void SetTexGenKoefs(int coordinate, const CVec4* koefs);
    // Sets (a copy of) or clears the texture matrix.
    void SetTexMatrix(const CMat4* matrix);
    // Sets (a copy of) or clears the combine parameters.
    void SetCombineParams(const SCombineParams* params);
    // Mode and coefficients of coordinate 0..3 (S, T, R, Q).
    int GetTexGenMode(int coordinate) const;
    void SetTexGenMode(int coordinate, int mode);
    const CVec4* GetTexGenKoefs(int coordinate) const;

    // The descriptor's fields; owned pointers are released by the descriptor.
    STexParams texParams;
    int mutability;                 // TEX_MUTABLE, TEX_IMMUTABLE, TEX_IMMUTABLE_AFTER_UPLOAD
    CVec4 texEnvColor;
    int texFormat;                  // TXF_...
    int texEnvMode;                 // TEM_...
    SCombineParams* combineParams;  // owned, may be null; used in COMBINE mode
    bool mipmaps;
    nuk::CStr fileName;             // image (".dds", ".tga", ".rawImage") or ".anim", ".video"
    CRawImage* rawImage;            // owned, may be null: the image of a RAW_IMAGE block
    int texGenModeS;                // TGM_...
    CVec4* texGenModeSKoefs;        // owned, may be null: object or eye plane
    int texGenModeT;
    CVec4* texGenModeTKoefs;
    int texGenModeR;
    CVec4* texGenModeRKoefs;
    int texGenModeQ;
    CVec4* texGenModeQKoefs;
    bool cubeMap;
    CMat4* texMat;                  // owned, may be null
    bool dont_scale;                // the texture manager does not scale this image

private:
    void ReleaseOwned();
    void CopyFields(const TexAnimDesc& src, bool combineWhateverTheMode);
    CVec4*& KoefsSlot(int coordinate);
    int& ModeSlot(int coordinate);

    // Readers of one value, each with its own sub-table.
    int ReadFilter(LoadStream* s);
    void ReadCombineMode(LoadStream* s, int* field, bool alpha);
    void ReadCombineSource(LoadStream* s, int* field);
    void ReadCombineOperand(LoadStream* s, int* field, bool alpha);
    // The combine block after MODE COMBINE; 0 or -1. given gets where its scales stood.
    int ReadCombineBlock(LoadStream* s, SReadPlaces& given);
    // Writers of one value: key of the main table, the value's word, the end of the line.
    static void WriteFilter(SaveStream* s, int key, int filter);
    static void WriteCombineMode(SaveStream* s, int key, int mode, bool alpha);
    static void WriteCombineSource(SaveStream* s, int key, int source);
    static void WriteCombineOperand(SaveStream* s, int key, int operand, bool alpha);
};
