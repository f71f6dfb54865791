/*
 * Describes one texture completely (file name or embedded image, sampling, environment, coordinate
 * generation, matrix) and reads, writes, copies, compares and hashes that description.
 * LoadFromStream and SaveToStream share the keyword tables at the top: a helper installs the small
 * table of its value, and its caller installs the main table again before the next keyword. While
 * reading, the place of each value is kept by slot, so that input which a later keyword replaces
 * can be noted. The descriptor owns its image, combine parameters, coefficient vectors and matrix.
 * A new field has to be carried through copying, comparing, EqualityBytes, reading and writing
 * alike.
 */
#include "libkestle/core/texanim/TexAnimDesc.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/streams/KeywordPlaces.h"
#include "libkestle/core/streams/NumberText.h"
#include "libkestle/core/texanim/TexAnimRawImage.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>

namespace {

// ---- Keyword tables ---------------------------------------------------------------------------
// The ids of the descriptor table and of its four value tables are stored by the binary form.

enum {
    // The order here must match kDescWords word for word. New keywords belong at the end, with
    // kw_count moved to the last one, since an insertion would shift the ids that binary files
    // hold. The run from kw_combine_rgb to kw_scale_alpha must also stay unbroken, because
    // ReadCombineBlock turns a keyword into a slot by subtraction.
    kw_raw_image = 1, kw_file_name, kw_u_wrap, kw_v_wrap, kw_u_clamp, kw_v_clamp, kw_nearest,
    kw_linear, kw_nearest_mipmap_nearest, kw_linear_mipmap_nearest, kw_nearest_mipmap_linear,
    kw_linear_mipmap_linear, kw_min_filter, kw_mag_filter, kw_aniso_level, kw_tex_env_color,
    kw_mode, kw_modulate, kw_replace, kw_decal, kw_blend, kw_add, kw_combine,
    kw_combine_params_begin, kw_combine_rgb, kw_combine_alpha, kw_src0_rgb, kw_src1_rgb,
    kw_src2_rgb, kw_src0_alpha, kw_src1_alpha, kw_src2_alpha, kw_op0_rgb, kw_op1_rgb, kw_op2_rgb,
    kw_op0_alpha, kw_op1_alpha, kw_op2_alpha, kw_scale_rgb, kw_scale_alpha,
    kw_combine_params_end, kw_mipmap_off, kw_mipmap_on, kw_tex_gen_s, kw_tex_gen_t,
    kw_tex_gen_s_koefs, kw_tex_gen_t_koefs, kw_eye_linear, kw_sphere_map, kw_end_of_texture,
    kw_mutable, kw_immutable, kw_cube_map, kw_reflection_map, kw_normal_map, kw_tex_gen_r,
    kw_tex_gen_r_koefs, kw_tex_matrix, kw_tex_gen_q, kw_tex_gen_q_koefs, kw_object_linear,
    kw_texformat, kw_default, kw_rgb, kw_rgba, kw_luminance, kw_alpha, kw_dont_scale, kw_w_wrap,
    kw_w_clamp,
    kw_count = kw_w_clamp
};

// The word of an id stands at the id minus one: kw_raw_image is 1 and its word is kDescWords[0]. A
// word too many does not compile, but a word too few leaves a null pointer in the last entry.
const char* const kDescWords[kw_count] = {
    "RAW_IMAGE", "FILE_NAME", "U_WRAP", "V_WRAP", "U_CLAMP", "V_CLAMP", "NEAREST", "LINEAR",
    "NEAREST_MIPMAP_NEAREST", "LINEAR_MIPMAP_NEAREST", "NEAREST_MIPMAP_LINEAR",
    "LINEAR_MIPMAP_LINEAR", "MIN_FILTER", "MAG_FILTER", "ANISO_LEVEL", "TEX_ENV_COLOR", "MODE",
    "MODULATE", "REPLACE", "DECAL", "BLEND", "ADD", "COMBINE", "COMBINE_PARAMS_BEGIN",
    "COMBINE_RGB", "COMBINE_ALPHA", "SRC0_RGB", "SRC1_RGB", "SRC2_RGB", "SRC0_ALPHA",
    "SRC1_ALPHA", "SRC2_ALPHA", "OP0_RGB", "OP1_RGB", "OP2_RGB", "OP0_ALPHA", "OP1_ALPHA",
    "OP2_ALPHA", "SCALE_RGB", "SCALE_ALPHA", "COMBINE_PARAMS_END", "MIPMAP_OFF", "MIPMAP_ON",
    "TEX_GEN_S", "TEX_GEN_T", "TEX_GEN_S_KOEFS", "TEX_GEN_T_KOEFS", "EYE_LINEAR", "SPHERE_MAP",
    "END_OF_TEXTURE", "MUTABLE", "IMMUTABLE", "CUBE_MAP", "REFLECTION_MAP", "NORMAL_MAP",
    "TEX_GEN_R", "TEX_GEN_R_KOEFS", "TEX_MATRIX", "TEX_GEN_Q", "TEX_GEN_Q_KOEFS", "OBJECT_LINEAR",
    "TEXFORMAT", "DEFAULT", "RGB", "RGBA", "LUMINANCE", "ALPHA", "DONT_SCALE", "W_WRAP", "W_CLAMP"};

// Ids 1..n for tables whose ids follow their words.
template <int N>
struct SSequentialIds {
    // The ids begin at 1, so that 0 and negative results of a key look-up never name an entry.
    int ids[N];
    constexpr SSequentialIds() : ids() {
        for (int i = 0; i < N; ++i) ids[i] = i + 1;
    }
};
constexpr SSequentialIds<kw_count> kDescIds;

// The position of a word is the filter value itself and its id is one more: LINEAR is filter 1 and
// id 2.
const char* const kFilterWords[] = {"NEAREST", "LINEAR", "NEAREST_MIPMAP_NEAREST",
                                    "LINEAR_MIPMAP_NEAREST", "NEAREST_MIPMAP_LINEAR",
                                    "LINEAR_MIPMAP_LINEAR"};
constexpr int kFilterCount = 6;
constexpr SSequentialIds<kFilterCount> kFilterIds;

const char* const kCombineModeWords[] = {"REPLACE", "MODULATE", "ADD", "ADD_SIGNED",
                                         "INTERPOLATE", "SUBTRACT", "DOT3_RGB", "DOT3_RGBA"};
// Runs parallel to the words above: ADD_SIGNED has id 4, and its GL value is entry 3.
const int kCombineModeValues[] = {GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED,
                                  GL_INTERPOLATE, GL_SUBTRACT, GL_DOT3_RGB, GL_DOT3_RGBA};
constexpr int kCombineModeCount = 8;
constexpr SSequentialIds<kCombineModeCount> kCombineModeIds;

enum { src_texture = 1, src_texture_n, src_constant, src_primary_color, src_previous };
const char* const kCombineSourceWords[] = {"TEXTURE", "TEXTURE_N", "CONSTANT", "PRIMARY_COLOR",
                                           "PREVIOUS"};
// The second entry is only the base of the TEXTURE_N range. Reader and writer handle that word
// apart, because a unit number follows it.
const int kCombineSourceValues[] = {GL_TEXTURE, GL_TEXTURE0, GL_CONSTANT, GL_PRIMARY_COLOR,
                                    GL_PREVIOUS};
constexpr int kCombineSourceCount = 5;
constexpr SSequentialIds<kCombineSourceCount> kCombineSourceIds;

const char* const kCombineOperandWords[] = {"SRC_COLOR", "ONE_MINUS_SRC_COLOR", "SRC_ALPHA",
                                            "ONE_MINUS_SRC_ALPHA"};
const int kCombineOperandValues[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA};
constexpr int kCombineOperandCount = 4;
constexpr SSequentialIds<kCombineOperandCount> kCombineOperandIds;

constexpr int kTextureUnits = 32;  // TEXTURE_N takes units 0..31

// Words of the main table for the mode, texgen and format values, indexed by value.
const int kModeKeys[] = {kw_replace, kw_modulate, kw_decal, kw_blend, kw_add, kw_combine};
// Entry 0 stands for the mode that is off, which has no keyword. The 0 matches no id, so a keyword
// found here always gives a mode of 1 or more.
const int kTexGenKeys[] = {0, kw_object_linear, kw_eye_linear, kw_sphere_map, kw_reflection_map,
                           kw_normal_map};
const int kFormatKeys[] = {kw_default, kw_rgb, kw_rgba, kw_alpha, kw_luminance};
const int kTexGenModeKeys[] = {kw_tex_gen_s, kw_tex_gen_t, kw_tex_gen_r, kw_tex_gen_q};
const int kTexGenKoefsKeys[] = {kw_tex_gen_s_koefs, kw_tex_gen_t_koefs, kw_tex_gen_r_koefs,
                                kw_tex_gen_q_koefs};

// What a descriptor's keywords set, for the note of a keyword whose value a later one
// replaces: keywords of one slot set the same value. Keywords without a value (CUBE_MAP) lose
// nothing when given again and have no slot; a second TEX_MATRIX is refused on its own.
enum {
    // The four mode slots and the four coefficient slots are each consecutive in the order S, T,
    // R, Q, which lets the reader get the coordinate back by subtraction: slot_tex_gen + 2 is R.
    slot_raw_image, slot_file_name, slot_u_wrap, slot_v_wrap, slot_w_wrap, slot_min_filter, slot_mag_filter,
    slot_aniso_level, slot_tex_env_color, slot_mode, slot_mipmaps, slot_mutability, slot_texformat,
    slot_tex_gen,                    // S, T, R, Q
    slot_tex_gen_koefs = slot_tex_gen + 4,  // S, T, R, Q
    slot_count = slot_tex_gen_koefs + 4
};

// The slot of a keyword of the main table, or -1.
int SlotOf(int key) {
    // The keyword ids of the four coordinates are not consecutive, unlike their slots, so each one
    // is mapped by hand. A WRAP and its CLAMP meet in one slot, as do the ON and OFF words and the
    // two mutability words.
    switch (key) {
    case kw_raw_image: return slot_raw_image;
    case kw_file_name: return slot_file_name;
    case kw_u_wrap:
    case kw_u_clamp: return slot_u_wrap;
    case kw_v_wrap:
    case kw_v_clamp: return slot_v_wrap;
    case kw_w_wrap:
    case kw_w_clamp: return slot_w_wrap;
    case kw_min_filter: return slot_min_filter;
    case kw_mag_filter: return slot_mag_filter;
    case kw_aniso_level: return slot_aniso_level;
    case kw_tex_env_color: return slot_tex_env_color;
    case kw_mode: return slot_mode;
    case kw_mipmap_off:
    case kw_mipmap_on: return slot_mipmaps;
    case kw_mutable:
    case kw_immutable: return slot_mutability;
    case kw_texformat: return slot_texformat;
    case kw_tex_gen_s: return slot_tex_gen;
    case kw_tex_gen_t: return slot_tex_gen + 1;
    case kw_tex_gen_r: return slot_tex_gen + 2;
    case kw_tex_gen_q: return slot_tex_gen + 3;
    case kw_tex_gen_s_koefs: return slot_tex_gen_koefs;
    case kw_tex_gen_t_koefs: return slot_tex_gen_koefs + 1;
    case kw_tex_gen_r_koefs: return slot_tex_gen_koefs + 2;
    case kw_tex_gen_q_koefs: return slot_tex_gen_koefs + 3;
    default: return -1;
    }
}

// The combine block's keywords each set a field of their own.
constexpr int kCombineSlotCount = kw_scale_alpha - kw_combine_rgb + 1;

// Has to run again after anything that installed another table. Otherwise the next keyword would
// be looked up among, say, the filter words, where the same id means something else.
void InstallMain(LoadStream* s) { s->SetKeywordIds(kDescWords, kDescIds.ids, nullptr, kw_count); }
void InstallMain(SaveStream* s) { s->SetKeywordIds(kDescWords, kDescIds.ids, nullptr, kw_count); }

// Index of value in values[0..count), or -1.
int IndexOf(const int* values, int count, int value) {
    for (int i = 0; i < count; ++i)
        if (values[i] == value) return i;
    return -1;
}

// Index of key in keys[0..count), or -1.
int IndexOfKey(const int* keys, int count, int key) { return key < 0 ? -1 : IndexOf(keys, count, key); }

CConsole* Console() { return thisApp != nullptr ? thisApp->GetConsole() : nullptr; }

// Reading has reached the end of the input inside a block that needs its end keyword.
int ReportEndOfInput(LoadStream* s, const char* block) {
    // The result is the failure value of the readers, so that a caller can report and leave in one
    // statement.
    CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "\"%s\" ends inside the %s\n", s->GetFileName(),
                     block);
    return -1;
}

// A double converted toward zero to a 64-bit integer, of which the low 32 bits are kept.
// Non-finite and out-of-range values are clamped instead of converted.
uint32_t TruncateLow32(double value) {
    // Converting NaN or a value outside the 64-bit range to an integer is undefined in C++, hence
    // the tests before the cast. The upper test is >= because 2^63 itself no longer fits, while
    // -2^63 still does.
    if (std::isnan(value)) return 0;
    constexpr double kTwo63 = 9223372036854775808.0;
    int64_t whole;
    if (value >= kTwo63)
        whole = INT64_MAX;
    else if (value < -kTwo63)
        whole = INT64_MIN;
    else
        whole = static_cast<int64_t>(value);
    // Going through the unsigned type makes the cut a plain modulo 2^32: 4294967297.0 gives 1, and
    // -1.0 gives 4294967295.
    return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

// Weighs four components as the bytes of a 32-bit number, x lowest: each factor is 255 times a
// power of 256. With components from 0 to 1, (1, 0, 0, 0) gives 255 and (1, 1, 1, 1) gives
// 4294967295. Larger components simply run past 32 bits, which TruncateLow32 then cuts.
double Plane(const CVec4& v) {
    return 255.0 * v.x + 65280.0 * v.y + 16711680.0 * v.z + 4278190080.0 * v.w;
}

// Compares exactly, without a tolerance. A zero equals a negative zero, which is why EqualityBytes
// folds the two into one pattern.
bool Vec4Equal(const CVec4& a, const CVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

bool Mat4Equal(const CMat4& a, const CMat4& b) {
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i]) return false;
    return true;
}

std::string Vec4Bytes(const CVec4& v) { return ValueBytes(v.x, v.y, v.z, v.w); }

// What an embedded image holds, for telling one given again alike.
std::string ImageBytes(const CRawImage* image) {
    // Without an image the result is empty. Otherwise the shape and format come first, then the
    // mip table, then the pixel data, so images of the same shape with different pixels still
    // differ.
    if (image == nullptr) return {};
    std::string bytes = ValueBytes(image->GetWidth(), image->GetHeight(), image->GetDepth(), image->GetComponents(),
                                   image->GetBitsPerPixel(), image->IsPacked(), image->IsCompressed(),
                                   image->GetBlockSize(), unsigned(image->GetFormat()), unsigned(image->GetType()),
                                   unsigned(image->GetInternalFormat()), image->IsMipmapped(), image->GetTopLevel(),
                                   image->IsCubeMap(), image->IsVolume(), image->GetRowPitch(), image->GetDataSize());
    for (int i = 0; i < image->GetMipEntryCount(); ++i) {
        const SMipLevel& level = image->GetMipTable()[i];
        bytes += ValueBytes(level.width, level.height, level.offset, level.pitch);
    }
    if (image->GetImageData() != nullptr && image->GetDataSize() > 0)
        AppendValueBytes(bytes, std::span<const unsigned char>(image->GetImageData(), size_t(image->GetDataSize())));
    return bytes;
}

bool OptionalVec4Equal(const CVec4* a, const CVec4* b) {
    // As soon as one pointer is null the vectors are equal only if both are: a missing vector is
    // not the same as a vector of zeros.
    if (a == nullptr || b == nullptr) return a == b;
    return Vec4Equal(*a, *b);
}

// A negative zero counts as zero too. The writer leaves such a colour out, and
// NoteFloatsWrittenOtherwise relies on the same test.
bool IsZeroColour(const CVec4& c) { return c.x == 0.f && c.y == 0.f && c.z == 0.f && c.w == 0.f; }

// Filters 2 to 5 sample mipmaps.
bool IsMipmapFilter(int filter) { return filter >= 2 && filter <= 5; }

// The ANISO_LEVEL the writer writes for the level aniso against maxAniso.
float WrittenAnisoLevel(int aniso, int maxAniso) {
    // Undoes the reader's formula: with a maximum of 16, level 9 is written as 8 / 16 = 0.5, and
    // reading 0.5 gives 0.5 * 16 + 1 = 9 again. A maximum below 1 counts as 1, which also keeps
    // the division away from zero.
    const int base = maxAniso >= 1 ? maxAniso : 1;
    // In double: a level as low as INT_MIN has no int below it.
    return static_cast<float>(static_cast<double>(aniso) - 1.0) / static_cast<float>(base);
}

// Whether two values of a float keyword read back as one: their text is the same (the text
// form keeps seven digits, so what the writer writes there reads back as this text).
bool SameWrittenFloat(float a, float b) {
    // Settles equal values without formatting them, among them 0 and -0, whose texts need not be
    // the same.
    if (a == b) return true;
    char ta[kNumberTextCapacity], tb[kNumberTextCapacity];
    FormatTokenFloat(ta, a);
    FormatTokenFloat(tb, b);
    return std::strcmp(ta, tb) == 0;
}

// The texture manager's defaults for a new descriptor; without a texture manager, those it
// has after construction.
void TakeManagerDefaults(const CTextureManager* texMan, STexParams& params, bool& mipmaps,
                         int& mutability) {
    // Lets a descriptor be made where no texture manager exists, with fixed values instead of the
    // manager's current ones.
    if (texMan == nullptr) {
        params = {5, 1, 0, 0, 0, 1};
        mipmaps = true;
        mutability = TEX_IMMUTABLE;
        return;
    }
    params = texMan->GetDefaultTexParams();
    mipmaps = texMan->GetDefaultMipmaps();
    mutability = texMan->GetDefaultMutability();
}

}  // namespace

// ---- SCombineParams ---------------------------------------------------------------------------

SCombineParams::SCombineParams()
    : combineRGB(GL_MODULATE), combineAlpha(GL_MODULATE),
      src0RGB(GL_TEXTURE), src1RGB(GL_PREVIOUS), src2RGB(GL_CONSTANT),
      src0Alpha(GL_TEXTURE), src1Alpha(GL_PREVIOUS), src2Alpha(GL_CONSTANT),
      op0RGB(GL_SRC_COLOR), op1RGB(GL_SRC_COLOR), op2RGB(GL_SRC_ALPHA),
      op0Alpha(GL_SRC_ALPHA), op1Alpha(GL_SRC_ALPHA), op2Alpha(GL_SRC_ALPHA),
      scaleRGB(1.f), scaleAlpha(1.f) {}

// All sixteen fields have to match, and the two scales are compared exactly. The environment mode
// is not known here: IsEqual of the descriptor decides when this comparison counts.
bool SCombineParams::IsEqual(const SCombineParams& o) const {
    return combineRGB == o.combineRGB && combineAlpha == o.combineAlpha && src0RGB == o.src0RGB &&
           src1RGB == o.src1RGB && src2RGB == o.src2RGB && src0Alpha == o.src0Alpha &&
           src1Alpha == o.src1Alpha && src2Alpha == o.src2Alpha && op0RGB == o.op0RGB &&
           op1RGB == o.op1RGB && op2RGB == o.op2RGB && op0Alpha == o.op0Alpha &&
           op1Alpha == o.op1Alpha && op2Alpha == o.op2Alpha && scaleRGB == o.scaleRGB &&
           scaleAlpha == o.scaleAlpha;
}

// ---- Life -------------------------------------------------------------------------------------

TexAnimDesc::TexAnimDesc(CTextureManager* texMan)
    : combineParams(nullptr), rawImage(nullptr), texGenModeSKoefs(nullptr),
      texGenModeTKoefs(nullptr), texGenModeRKoefs(nullptr), texGenModeQKoefs(nullptr),
      texMat(nullptr) {
    // Reset releases the owned objects before anything else is set up, so the initialiser list has
    // to null their pointers first. Without that it would delete through uninitialised pointers.
    Reset(texMan);
}

TexAnimDesc::~TexAnimDesc() { ReleaseOwned(); }

// Each pointer is nulled after its object is deleted, so a second call, such as the destructor's
// after a Reset, finds nothing left to free.
void TexAnimDesc::ReleaseOwned() {
    DeleteRawImage();
    delete combineParams;
    combineParams = nullptr;
    for (int c = 0; c < 4; ++c) {
        delete KoefsSlot(c);
        KoefsSlot(c) = nullptr;
    }
    delete texMat;
    texMat = nullptr;
}

// Brings a used descriptor back to the state of a new one: no name, no image, no combine
// parameters, coefficients or matrix, and the sampling defaults of texMan. The writer leaves out
// several values that equal this state, so a descriptor should be in it before LoadFromStream
// fills it.
void TexAnimDesc::Reset(CTextureManager* texMan) {
    fileName = "";
    ReleaseOwned();
    TakeManagerDefaults(texMan, texParams, mipmaps, mutability);
    texEnvColor.Set(0.f, 0.f, 0.f, 0.f);
    texFormat = TXF_DEFAULT;
    texEnvMode = TEM_MODULATE;
    texGenModeS = texGenModeT = texGenModeR = texGenModeQ = TGM_OFF;
    cubeMap = false;
    dont_scale = false;
}

void TexAnimDesc::DeleteRawImage() {
    DeleteTexAnimRawImage(rawImage);
    rawImage = nullptr;
}

void TexAnimDesc::SetRawImage(CRawImage* image) {
    // The descriptor takes ownership of image. Handing in the image it already holds must change
    // nothing, as the deletion below would otherwise leave rawImage pointing at freed memory.
    if (image == rawImage) return;
    DeleteRawImage();
    rawImage = image;
}

// Maps 0, 1, 2, 3 to S, T, R, Q, and any other number ends up at Q as well. The reference is to
// the owning pointer itself, so callers can allocate, delete and null the vector in place.
CVec4*& TexAnimDesc::KoefsSlot(int coordinate) {
    switch (coordinate) {
    case 0: return texGenModeSKoefs;
    case 1: return texGenModeTKoefs;
    case 2: return texGenModeRKoefs;
    default: return texGenModeQKoefs;
    }
}

// Uses the same numbering as KoefsSlot, so that one loop counter serves for a coordinate's mode
// and its coefficients.
int& TexAnimDesc::ModeSlot(int coordinate) {
    switch (coordinate) {
    case 0: return texGenModeS;
    case 1: return texGenModeT;
    case 2: return texGenModeR;
    default: return texGenModeQ;
    }
}

int TexAnimDesc::GetTexGenMode(int coordinate) const {
    // The cast only lets the const getter share the switch in ModeSlot. Nothing is written, and
    // the mode is returned by value.
    return const_cast<TexAnimDesc*>(this)->ModeSlot(coordinate);
}

void TexAnimDesc::SetTexGenMode(int coordinate, int mode) { ModeSlot(coordinate) = mode; }

// The pointer stays owned by the descriptor and is null when the coordinate has no coefficients.
// It is good until the vector is removed, for example by SetTexGenKoefs with null or by Reset.
const CVec4* TexAnimDesc::GetTexGenKoefs(int coordinate) const {
    return const_cast<TexAnimDesc*>(this)->KoefsSlot(coordinate);
}

// Copies the values into a vector of the descriptor's own, so koefs may belong to another
// descriptor. Null removes the vector, and an existing vector is overwritten in place rather than
// allocated again.
void TexAnimDesc::SetTexGenKoefs(int coordinate, const CVec4* koefs) {
    CVec4*& slot = KoefsSlot(coordinate);
    if (koefs == nullptr) {
        delete slot;
        slot = nullptr;
        return;
    }
    if (slot == nullptr) slot = new CVec4;
    if (slot != nullptr) *slot = *koefs;
}

// Follows the same rule as SetTexGenKoefs: the matrix is copied, and null means that there is
// none, which differs from holding an identity matrix when descriptors are compared.
void TexAnimDesc::SetTexMatrix(const CMat4* matrix) {
    if (matrix == nullptr) {
        delete texMat;
        texMat = nullptr;
        return;
    }
    if (texMat == nullptr) texMat = new CMat4;
    if (texMat != nullptr) *texMat = *matrix;
}

// Copies as well, with null removing the block. The environment mode is not touched, so parameters
// can be held while the mode is something other than COMBINE.
void TexAnimDesc::SetCombineParams(const SCombineParams* params) {
    if (params == nullptr) {
        delete combineParams;
        combineParams = nullptr;
        return;
    }
    if (combineParams == nullptr) combineParams = new SCombineParams;
    if (combineParams != nullptr) *combineParams = *params;
}

// ---- Copies -----------------------------------------------------------------------------------

void TexAnimDesc::Copy(const TexAnimDesc& src) { CopyFields(src, false); }

// Also carries combine parameters that the current mode does not use, so that they are still there
// if the holder of the copy switches the mode to COMBINE.
void TexAnimDesc::CopyWithCombine(const TexAnimDesc& src) { CopyFields(src, true); }

void TexAnimDesc::CopyFields(const TexAnimDesc& src, bool combineWhateverTheMode) {
    // A copy onto itself has nothing to change, and leaving here saves duplicating the image.
    if (&src == this) return;
    fileName = src.fileName;
    // The duplicate is made before SetRawImage frees the old image. Each descriptor then owns an
    // image of its own, and deleting one descriptor leaves the other's image alone.
    SetRawImage(CopyTexAnimRawImage(src.rawImage));
    mipmaps = src.mipmaps;
    mutability = src.mutability;
    texParams = src.texParams;
    texEnvColor = src.texEnvColor;
    texFormat = src.texFormat;
    texEnvMode = src.texEnvMode;
    // In a plain Copy from a source whose mode is not COMBINE, neither branch runs, and the
    // parameters already held here stay as they were.
    if (combineWhateverTheMode) {
        SetCombineParams(src.combineParams);
    } else if (src.texEnvMode == TEM_COMBINE) {
        if (src.combineParams == nullptr) NUK_ASSERT_RLS("src.combineParams");
        SetCombineParams(src.combineParams);
    }
    for (int c = 0; c < 4; ++c) {
        SetTexGenMode(c, src.GetTexGenMode(c));
        SetTexGenKoefs(c, src.GetTexGenKoefs(c));
    }
    cubeMap = src.cubeMap;
    SetTexMatrix(src.texMat);
    dont_scale = src.dont_scale;
}

// ---- Equality and hash ------------------------------------------------------------------------

bool TexAnimDesc::IsEqual(const TexAnimDesc& other) const {
    // Combine parameters count only while both descriptors use them. If just one is in COMBINE
    // mode, the comparison of the modes further down gives the answer. The embedded image takes no
    // part in equality at all; WrittenBytes is the form that includes it.
    if (texEnvMode == TEM_COMBINE && other.texEnvMode == TEM_COMBINE) {
        if (combineParams == nullptr || other.combineParams == nullptr) {
            NUK_ASSERT_RLS("combineParams && desc.combineParams");
            // Reached with at least one side null. Two nulls go on to the other fields, a single
            // one makes the descriptors unequal.
            if (combineParams != other.combineParams) return false;
        } else if (!combineParams->IsEqual(*other.combineParams)) {
            return false;
        }
    }
    // File names that differ only in letter case name the same texture here.
    if (!fileName.EqualsNoCase(other.fileName)) return false;
    if (texParams != other.texParams) return false;
    if (mutability != other.mutability || mipmaps != other.mipmaps || texEnvMode != other.texEnvMode)
        return false;
    for (int c = 0; c < 4; ++c)
        if (GetTexGenMode(c) != other.GetTexGenMode(c)) return false;
    for (int c = 0; c < 4; ++c)
        if (!OptionalVec4Equal(GetTexGenKoefs(c), other.GetTexGenKoefs(c))) return false;
    if (cubeMap != other.cubeMap || !Vec4Equal(texEnvColor, other.texEnvColor) ||
        texFormat != other.texFormat || dont_scale != other.dont_scale)
        return false;
    // With a null on either side the pointers are equal only when both are null, so the elements
    // are compared only when there are two matrices.
    if (texMat == nullptr || other.texMat == nullptr) return texMat == other.texMat;
    return Mat4Equal(*texMat, *other.texMat);
}

// Turns the fields IsEqual compares into a string that can serve as a key. The two have to stay in
// step: a field added to one must be added to the other, and its size to kMostBytes, or
// descriptors would be shared that differ, or equal ones would not be found.
std::string TexAnimDesc::EqualityBytes() const {
    const char* name = fileName.GetText() != nullptr ? fileName.GetText() : "";
    const size_t nameLength = std::strlen(name);
    // Written in place, in one allocation: every shared texture is found by these bytes.
    // Besides the name and its end they hold at most this many (in the order written below).
    constexpr size_t kMostBytes = sizeof(bool) + 14 * sizeof(int) + 2 * sizeof(float) +       // combine
                                  7 * sizeof(int) + sizeof(mipmaps) + sizeof(texEnvMode) +     // parameters
                                  4 * sizeof(int) + 4 * (sizeof(bool) + 4 * sizeof(float)) +   // texgen
                                  sizeof(cubeMap) + sizeof(texFormat) + sizeof(dont_scale) +  //
                                  4 * sizeof(float) + sizeof(bool) + sizeof(CMat4::m);         // colour, matrix
    // Starts at the greatest possible size, since the writes below go through a bare pointer with
    // no bounds check. A value put without raising kMostBytes could run past the end.
    std::string bytes(nameLength + 1 + kMostBytes, '\0');
    char* at = bytes.data();
    // Writes the raw bytes of the value, with the width of the argument's own type. Copying with
    // memcpy matters because the position after the name is seldom aligned for an int or a float.
    const auto put = [&at](const auto value) {
        std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    };
    // A float as IsEqual compares it: -0 is 0.
    const auto putFloat = [&put](float value) { put(value + 0.0f); };
    if (texEnvMode == TEM_COMBINE) {
        // The flag keeps a block without parameters apart from one with them. In other modes
        // nothing is written for the block, and the mode that follows later tells those cases
        // apart.
        put(combineParams != nullptr);
        if (combineParams != nullptr) {
            const SCombineParams& c = *combineParams;
            for (const int value : {c.combineRGB, c.combineAlpha, c.src0RGB, c.src1RGB, c.src2RGB, c.src0Alpha,
                                    c.src1Alpha, c.src2Alpha, c.op0RGB, c.op1RGB, c.op2RGB, c.op0Alpha, c.op1Alpha,
                                    c.op2Alpha})
                put(value);
            // The scales go through putFloat, as every float here does: adding +0 turns a negative
            // zero into a positive one, so values that compare equal also have equal bytes.
            putFloat(c.scaleRGB);
            putFloat(c.scaleAlpha);
        }
    }
    // The name without regard to the case of A to Z, and its end.
    for (size_t i = 0; i < nameLength; ++i) *at++ = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
    *at++ = '\0';
    const STexParams& p = texParams;
    // The sampling fields and the mutability are always written and have fixed sizes, so they need
    // no flag or separator.
    for (const int value : {p.min_filter, p.mag_filter, p.u_wrap, p.v_wrap, p.w_wrap, p.aniso, mutability}) put(value);
    put(mipmaps);
    put(texEnvMode);
    for (int c = 0; c < 4; ++c) put(GetTexGenMode(c));
    for (int c = 0; c < 4; ++c) {
        const CVec4* koefs = GetTexGenKoefs(c);
        // Without this flag, coefficients given for S alone and the same ones given for T alone
        // would produce the same bytes.
        put(koefs != nullptr);
        if (koefs == nullptr) continue;
        for (const float value : {koefs->x, koefs->y, koefs->z, koefs->w}) putFloat(value);
    }
    put(cubeMap);
    put(texFormat);
    put(dont_scale);
    for (const float value : {texEnvColor.x, texEnvColor.y, texEnvColor.z, texEnvColor.w}) putFloat(value);
    put(texMat != nullptr);
    if (texMat != nullptr)
        for (const float value : texMat->m) putFloat(value);
    // Cuts off the part reserved for optional values that were absent. Left in, it would do no
    // more than waste space in each key.
    bytes.resize(size_t(at - bytes.data()));
    return bytes;
}

// Tells apart what EqualityBytes treats as alike but a saved file would show: the letter case of
// the name, the sign of a zero and the embedded image. It starts from the equality bytes, so
// descriptors that are unequal there differ here too.
std::string TexAnimDesc::WrittenBytes() const {
    std::string bytes = EqualityBytes();
    AppendValueBytes(bytes, fileName.GetText());
    if (texEnvMode == TEM_COMBINE && combineParams != nullptr)
        bytes += ValueBytes(combineParams->scaleRGB, combineParams->scaleAlpha);
    // The bits are taken as they stand this time, without the folding of negative zeros.
    for (int c = 0; c < 4; ++c)
        if (const CVec4* koefs = GetTexGenKoefs(c)) bytes += Vec4Bytes(*koefs);
    bytes += Vec4Bytes(texEnvColor);
    if (texMat != nullptr) AppendValueBytes(bytes, std::span<const float>(texMat->m));
    AppendValueBytes(bytes, rawImage != nullptr);
    bytes += ImageBytes(rawImage);
    return bytes;
}

uint32_t TexAnimDesc::GetHash() const {
    // The last twenty characters of the name, short names padded with blanks.
    const char* name = fileName.GetText();
    // A missing name counts as an empty one and gives twenty blanks, a sum of 640. The arithmetic
    // of the whole hash is unsigned and wraps modulo 2^32, so overflow is harmless.
    const int n = name != nullptr ? static_cast<int>(std::strlen(name)) : 0;
    uint32_t sum = 0;
    // Walks back from the last character. "a.ogg" gives 97 + 46 + 111 + 103 + 103 = 460 plus 15
    // blanks of 32, together 940. Characters above 127 count as negative on each platform, because
    // of the explicit signed char.
    for (int k = 0; k < 20; ++k)
        sum += k < n ? static_cast<uint32_t>(static_cast<signed char>(name[n - 1 - k])) : 32u;

    const STexParams& p = texParams;
    // Packs the fields like the digits of a number, each multiplier making room for the next
    // field. With mutability 0, both wraps 1, min filter 5, mag filter 1 and aniso 1 the steps
    // give 1, 3, 29, 59 and 945. A value too large for its place, such as an aniso above 15,
    // spills into the next one, which only costs some collisions.
    uint32_t h = static_cast<uint32_t>(mutability) * 2u + static_cast<uint32_t>(p.v_wrap);
    h = h * 2u + static_cast<uint32_t>(p.u_wrap);
    h = h * 8u + static_cast<uint32_t>(p.min_filter);
    h = h * 2u + static_cast<uint32_t>(p.mag_filter);
    h = h * 16u + static_cast<uint32_t>(p.aniso);
    h = h * 2540u + sum;
    // The sum is formed in double and cut once at the end, so fractions of the colour are dropped
    // after the addition. The colour (1, 0, 0, 0) adds 255; (1, 1, 1, 1) adds 2^32 - 1, which
    // after wrapping takes 1 away.
    h = TruncateLow32(static_cast<double>(h) + Plane(texEnvColor));
    // Mode (0 to 5), mipmaps and format (0 to 4) make one index from 0 to 59 before the
    // multiplication: mode 1 with mipmaps and format 0 gives (1 + 6) * 5 = 35.
    h += ((static_cast<uint32_t>(texEnvMode) + 6u * (mipmaps ? 1u : 0u)) * 5u +
          static_cast<uint32_t>(texFormat)) * 7802880u;

    if (combineParams != nullptr) {
        const SCombineParams& c = *combineParams;
        // Adds up the colour side and the alpha side separately. Swapping two sources of one side
        // leaves its sum as it was, so equal hashes are only a hint and IsEqual has to confirm a
        // match.
        const uint32_t rgb = static_cast<uint32_t>(c.combineRGB) + c.src0RGB + c.src1RGB + c.src2RGB +
                             c.op0RGB + c.op1RGB + c.op2RGB;
        const uint32_t alpha = static_cast<uint32_t>(c.combineAlpha) + c.src0Alpha + c.src1Alpha +
                               c.src2Alpha + c.op0Alpha + c.op1Alpha + c.op2Alpha;
        const uint32_t packed = (rgb << 15) + alpha;
        h += TruncateLow32(static_cast<double>(packed) + 65536.0 * c.scaleAlpha +
                           262144.0 * c.scaleRGB);
    }

    // The four modes, each 0 to 5, are the digits of a base 6 number with S lowest: S = 1 and T =
    // 2 give 1 + 6 * 2 = 13.
    const uint32_t g = static_cast<uint32_t>(texGenModeS) +
                       6u * (static_cast<uint32_t>(texGenModeT) +
                             6u * (static_cast<uint32_t>(texGenModeR) +
                                   6u * static_cast<uint32_t>(texGenModeQ)));
    // The coefficients are summed on their own, cut to 32 bits after every vector. Which
    // coordinate a vector belongs to does not show in this sum.
    uint32_t k = 0;
    for (int c = 0; c < 4; ++c)
        if (const CVec4* v = GetTexGenKoefs(c)) k = TruncateLow32(static_cast<double>(k) + Plane(*v));
    h = h + g * 468172800u + (cubeMap ? 1161560064u : 0u) + k;

    if (texMat != nullptr) {
        const float* m = texMat->m;
        // The upper 3x3 part weighs a hundred times as much as the remaining seven elements. An
        // identity matrix therefore adds 100 * 3 + 1 = 301, while a descriptor without a matrix
        // adds nothing.
        const double linear = static_cast<double>(m[0]) + m[1] + m[2] + m[4] + m[5] + m[6] + m[8] +
                              m[9] + m[10];
        const double rest = static_cast<double>(m[3]) + m[7] + m[11] + m[12] + m[13] + m[14] + m[15];
        h = TruncateLow32(static_cast<double>(h) + 100.0 * linear + rest);
    }
    return h;
}

// Expects descriptors that are already equal by IsEqual. When one is used in place of the other, a
// zero may come back with the other sign, and each such value that was read from the stream is
// noted at the place where it stood.
void TexAnimDesc::NoteFloatsWrittenOtherwise(const TexAnimDesc& other, const SReadPlaces& places,
                                             LoadStream* ls) const {
    // Floats that compare equal differ in their bits only by the sign of a zero.
    const auto note = [&](int key, long long place, const void* mine, const void* others, size_t size) {
        // A negative place means that the keyword was not read from this stream, so there is no
        // input to note. The bytes are compared because == would call 0 and -0 the same.
        if (place >= 0 && std::memcmp(mine, others, size) != 0)
            ls->NoteDroppedInput(di_replacedValue, kDescWords[key - 1], place);
    };
    // A colour of zeros is not written, whatever their signs.
    if (!IsZeroColour(texEnvColor))
        note(kw_tex_env_color, places.envColor, &texEnvColor, &other.texEnvColor, sizeof texEnvColor);
    for (int c = 0; c < 4; ++c) {
        const CVec4* mine = GetTexGenKoefs(c);
        const CVec4* others = other.GetTexGenKoefs(c);
        if (mine != nullptr && others != nullptr) note(kTexGenKoefsKeys[c], places.koefs[c], mine, others, sizeof *mine);
    }
    if (texMat != nullptr && other.texMat != nullptr)
        note(kw_tex_matrix, places.matrix, texMat->m, other.texMat->m, sizeof texMat->m);
    // The combine parameters are written in COMBINE mode only, which both are in when either is.
    if (texEnvMode == TEM_COMBINE && combineParams != nullptr && other.combineParams != nullptr) {
        const SCombineParams& mine = *combineParams;
        const SCombineParams& others = *other.combineParams;
        note(kw_scale_rgb, places.scaleRGB, &mine.scaleRGB, &others.scaleRGB, sizeof mine.scaleRGB);
        note(kw_scale_alpha, places.scaleAlpha, &mine.scaleAlpha, &others.scaleAlpha, sizeof mine.scaleAlpha);
    }
}

// ---- Reader -----------------------------------------------------------------------------------

const char* TexAnimDesc::EnvModeWord(int mode) {
    // A value outside the six modes gives an empty string instead of reading past the table. The
    // text is static and must not be freed.
    return mode >= 0 && mode <= TEM_COMBINE ? kDescWords[kModeKeys[mode] - 1] : "";
}

int TexAnimDesc::ReadFilter(LoadStream* s) {
    // Leaves the filter table installed, so the caller has to run InstallMain before it reads
    // another keyword. The same holds for the combine readers below.
    s->SetKeywordIds(kFilterWords, kFilterIds.ids, nullptr, kFilterCount);
    const int key = s->GetKey();
    // Ids are one above the filter values: id 6 is filter 5, LINEAR_MIPMAP_LINEAR. An unknown word
    // is reported and read as 0, NEAREST, without failing the descriptor.
    if (key >= 1 && key <= kFilterCount) return key - 1;
    CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "unknown keyword in texture desc \"%s\"\n",
                     s->GetTokenBuffer());
    return 0;
}

void TexAnimDesc::ReadCombineMode(LoadStream* s, int* field, bool alpha) {
    s->SetKeywordIds(kCombineModeWords, kCombineModeIds.ids, nullptr, kCombineModeCount);
    const int key = s->GetKey();
    // An unknown word leaves the field at its earlier value, which is the default unless the
    // keyword was given before.
    if (key < 1 || key > kCombineModeCount) {
        NUK_ASSERT_RLS("false");
        return;
    }
    const int value = kCombineModeValues[key - 1];
    // A DOT3 mode on the alpha side is reported but still stored below, so the value read is not
    // lost.
    if (alpha && (value == GL_DOT3_RGB || value == GL_DOT3_RGBA)) NUK_ASSERT_RLS("!alpha");
    *field = value;
}

void TexAnimDesc::ReadCombineSource(LoadStream* s, int* field) {
    s->SetKeywordIds(kCombineSourceWords, kCombineSourceIds.ids, nullptr, kCombineSourceCount);
    const int key = s->GetKey();
    if (key < 1 || key > kCombineSourceCount) {
        NUK_ASSERT_RLS("false");
        return;
    }
    // Only TEXTURE_N is followed by a number. The other sources are complete with their word.
    if (key != src_texture_n) {
        *field = kCombineSourceValues[key - 1];
        return;
    }
    // "TEXTURE_N 3" becomes GL_TEXTURE0 + 3. The number is read before it is checked, so even a
    // refused unit is consumed and the next read starts at a keyword.
    const int unit = s->GetInt();
    if (unit < 0 || unit >= kTextureUnits) {
        // A unit GL does not have: the source stays as it was, the unit is left out.
        s->NoteDroppedInput(di_lost);
        NUK_ASSERT_RLS("texture unit number must be in range 0-31!\n");
        return;
    }
    *field = GL_TEXTURE0 + unit;
}

void TexAnimDesc::ReadCombineOperand(LoadStream* s, int* field, bool alpha) {
    s->SetKeywordIds(kCombineOperandWords, kCombineOperandIds.ids, nullptr, kCombineOperandCount);
    const int key = s->GetKey();
    if (key < 1 || key > kCombineOperandCount) {
        NUK_ASSERT_RLS("false");
        return;
    }
    const int value = kCombineOperandValues[key - 1];
    // A colour operand on the alpha side is treated like a DOT3 mode there: reported, then stored
    // all the same.
    if (alpha && (value == GL_SRC_COLOR || value == GL_ONE_MINUS_SRC_COLOR)) NUK_ASSERT_RLS("!alpha");
    *field = value;
}

int TexAnimDesc::ReadCombineBlock(LoadStream* s, SReadPlaces& given) {
    // Runs right after the word COMBINE, with the main table still installed. The result is 0 once
    // the end keyword was read and -1 when the block breaks off.
    int key = s->GetKey();
    if (key != kw_combine_params_begin) {
        // Read on as if the begin keyword had been there: the keyword read is the block's first.
        NUK_ASSERT_RLS("COMBINE_PARAMS block expected!\n");
    } else {
        key = s->GetKey();
    }
    // The block is read into a new object with default values, so fields not mentioned get their
    // defaults rather than those of an earlier block. The descriptor's own parameters are replaced
    // only at the end keyword and survive a block that breaks off.
    SCombineParams* params = new SCombineParams;
    if (params == nullptr) return -1;
    CKeywordPlaces<kCombineSlotCount> places;
    // The fields in the order of their keywords, kw_combine_rgb first.
    const int* const fields[] = {&params->combineRGB, &params->combineAlpha, &params->src0RGB, &params->src1RGB,
                                 &params->src2RGB,    &params->src0Alpha,    &params->src1Alpha, &params->src2Alpha,
                                 &params->op0RGB,     &params->op1RGB,       &params->op2RGB,    &params->op0Alpha,
                                 &params->op1Alpha,   &params->op2Alpha};
    // Fourteen int fields and two scales make the sixteen slots. The check stops the build if a
    // keyword joins the run without a field in the list above, whose order the slot number
    // indexes.
    static_assert(std::size(fields) + 2 == kCombineSlotCount, "a field per keyword, and two scales");
    for (;; key = s->GetKey()) {
        float scale;
        // The distance from the first keyword of the run is the slot: COMBINE_RGB is 0, SRC0_RGB
        // is 2. Keywords outside the run have none and are not tracked.
        const int slot = key >= kw_combine_rgb && key <= kw_scale_alpha ? key - kw_combine_rgb : -1;
        // Has to come before the value is read, while the stream still stands at the keyword. The
        // matching Read after the switch then hands over the value that was set.
        if (slot >= 0) places.Given(s, slot, kDescWords[key - 1]);
        switch (key) {
        case kw_combine_rgb: ReadCombineMode(s, &params->combineRGB, false); break;
        case kw_combine_alpha: ReadCombineMode(s, &params->combineAlpha, true); break;
        case kw_src0_rgb: ReadCombineSource(s, &params->src0RGB); break;
        case kw_src1_rgb: ReadCombineSource(s, &params->src1RGB); break;
        case kw_src2_rgb: ReadCombineSource(s, &params->src2RGB); break;
        case kw_src0_alpha: ReadCombineSource(s, &params->src0Alpha); break;
        case kw_src1_alpha: ReadCombineSource(s, &params->src1Alpha); break;
        case kw_src2_alpha: ReadCombineSource(s, &params->src2Alpha); break;
        case kw_op0_rgb: ReadCombineOperand(s, &params->op0RGB, false); break;
        case kw_op1_rgb: ReadCombineOperand(s, &params->op1RGB, false); break;
        case kw_op2_rgb: ReadCombineOperand(s, &params->op2RGB, false); break;
        case kw_op0_alpha: ReadCombineOperand(s, &params->op0Alpha, true); break;
        case kw_op1_alpha: ReadCombineOperand(s, &params->op1Alpha, true); break;
        case kw_op2_alpha: ReadCombineOperand(s, &params->op2Alpha, true); break;
        case kw_scale_rgb:
        case kw_scale_alpha:
            scale = s->GetFloat();
            // GL takes only 1, 2 and 4 as scales. Another number, NaN included, is reported and
            // kept as read.
            if (!(scale == 1.0f || scale == 2.0f || scale == 4.0f))
                NUK_ASSERT_RLS("tmpf == 1.0f || tmpf == 2.0f || tmpf == 4.0f");
            (key == kw_scale_rgb ? params->scaleRGB : params->scaleAlpha) = scale;
            break;
        case kw_combine_params_end:
            places.Settle(s);
            // The places of the scales are passed on only for a finished block. They are needed
            // later by NoteFloatsWrittenOtherwise, as the scales are the block's only floats.
            given.scaleRGB = places.Place(kw_scale_rgb - kw_combine_rgb);
            given.scaleAlpha = places.Place(kw_scale_alpha - kw_combine_rgb);
            // From here on the descriptor owns the new block, and the earlier one is freed.
            delete combineParams;
            combineParams = params;
            return 0;
        default:
            // This test is what ends the loop on a truncated file. Any other unexpected keyword is
            // noted and skipped, and reading goes on with the next one.
            if (s->Eof()) {
                delete params;
                return ReportEndOfInput(s, "combine block of a texture desc");
            }
            s->NoteDroppedInput(di_lost);
            NUK_ASSERT_RLS("false");
            break;
        }
        if (slot >= 0)
            places.Read(s, slot, size_t(slot) < std::size(fields) ? ValueBytes(*fields[slot])
                                                               : ValueBytes(key == kw_scale_rgb ? params->scaleRGB : params->scaleAlpha));
        // The mode, source and operand readers left their own table behind, and the next key of
        // the loop belongs to the main one.
        InstallMain(s);
    }
}

// Reads keywords in any order until END_OF_TEXTURE and answers 0, or -1 as soon as the descriptor
// cannot be used. Nothing is reset first: values without a keyword stay as they were, and after a
// failure the fields read so far remain set. Checks that involve several keywords wait for the
// end, since the order is free.
int TexAnimDesc::LoadFromStream(LoadStream* s, int maxAniso, SReadPlaces* readPlaces) {
    InstallMain(s);
    bool minFilterGiven = false;
    long long minFilterValue = -1;  // where the word of the last MIN_FILTER stood
    float anisoLevel = 0.f;         // the last ANISO_LEVEL as read
    bool imageSetsMutability = false;  // a RAW_IMAGE came after the last MUTABLE or IMMUTABLE
    SReadPlaces given;
    CKeywordPlaces<slot_count> places;
    // The value a keyword of slot set, as read.
    const auto slotValue = [&](int slot) -> std::string {
        switch (slot) {
        case slot_raw_image: return ImageBytes(rawImage);
        case slot_file_name: return ValueBytes(fileName.GetText());
        case slot_u_wrap: return ValueBytes(texParams.u_wrap);
        case slot_v_wrap: return ValueBytes(texParams.v_wrap);
        case slot_w_wrap: return ValueBytes(texParams.w_wrap);
        case slot_min_filter: return ValueBytes(texParams.min_filter);
        case slot_mag_filter: return ValueBytes(texParams.mag_filter);
        case slot_aniso_level: return ValueBytes(anisoLevel);
        case slot_tex_env_color: return Vec4Bytes(texEnvColor);
        case slot_mode: {
            // The combine block belongs to the value of MODE, so two COMBINE modes with different
            // blocks count as different values.
            std::string bytes = ValueBytes(texEnvMode);
            if (texEnvMode == TEM_COMBINE && combineParams != nullptr) {
                const SCombineParams& c = *combineParams;
                bytes += ValueBytes(c.combineRGB, c.combineAlpha, c.src0RGB, c.src1RGB, c.src2RGB, c.src0Alpha,
                                    c.src1Alpha, c.src2Alpha, c.op0RGB, c.op1RGB, c.op2RGB, c.op0Alpha, c.op1Alpha,
                                    c.op2Alpha, c.scaleRGB, c.scaleAlpha);
            }
            return bytes;
        }
        case slot_mipmaps: return ValueBytes(mipmaps);
        case slot_mutability: return ValueBytes(mutability);
        case slot_texformat: return ValueBytes(texFormat);
        default:
            // The slots left are those of texture coordinate generation. The four modes come
            // before the four coefficient vectors, and the subtraction gives the coordinate, 0 for
            // S up to 3 for Q.
            if (slot < slot_tex_gen_koefs) return ValueBytes(GetTexGenMode(slot - slot_tex_gen));
            const CVec4* koefs = GetTexGenKoefs(slot - slot_tex_gen_koefs);
            return koefs != nullptr ? Vec4Bytes(*koefs) : std::string();
        }
    };
    // Has no end condition: the loop is left only through the returns for the end keyword, for a
    // refused value and for an unknown keyword or the end of the input.
    for (int key = s->GetKey();; key = s->GetKey()) {
        const int slot = SlotOf(key);
        if (slot >= 0) places.Given(s, slot, kDescWords[key - 1]);
        switch (key) {
        case kw_raw_image: {
            // The image reads its own block, which begins with its own RAW_IMAGE keyword.
            given.rawImage = places.Place(slot_raw_image);
            SetRawImage(ReadTexAnimRawImage(s));
            // The image sets the mutability, as a MUTABLE or IMMUTABLE after it may again.
            imageSetsMutability = true;
            mutability = TEX_IMMUTABLE_AFTER_UPLOAD;
            // The image block is read with other keywords, so the main table has to come back
            // before the loop goes on.
            InstallMain(s);
            break;
        }
        case kw_file_name: {
            given.fileName = places.Place(slot_file_name);
            const char* name = s->GetString();
            // No string means that the input ended after the keyword. The test comes before the
            // assignment, so the old name is kept in that case.
            if (name == nullptr) return ReportEndOfInput(s, "texture desc");
            fileName = name;
            break;
        }
        case kw_u_wrap: texParams.u_wrap = 1; break;
        case kw_v_wrap: texParams.v_wrap = 1; break;
        case kw_w_wrap: texParams.w_wrap = 1; break;
        case kw_u_clamp: texParams.u_wrap = 0; break;
        case kw_v_clamp: texParams.v_wrap = 0; break;
        case kw_w_clamp: texParams.w_wrap = 0; break;
        case kw_min_filter:
            texParams.min_filter = ReadFilter(s);
            // Remembers where the filter's word stood, not its keyword. Whether the filter fits is
            // known only at the end, as MIPMAP_OFF may still follow, and a note made then needs
            // this place.
            minFilterValue = s->LastReadStart();
            minFilterGiven = true;
            InstallMain(s);
            break;
        case kw_mag_filter:
            texParams.mag_filter = ReadFilter(s);
            // Magnification uses no mipmaps, so only filters 0 and 1 make sense. Others are
            // reported and kept as read.
            if (texParams.mag_filter != 0 && texParams.mag_filter != 1)
                NUK_ASSERT_RLS("texParams.mag_filter == CTextureManager::tf_nearest || "
                               "texParams.mag_filter == CTextureManager::tf_linear");
            InstallMain(s);
            break;
        case kw_aniso_level: {
            const float level = s->GetFloat();
            anisoLevel = level;
            // The file gives the level as a fraction of the maximum, which suits machines with
            // different limits. With a maximum of 16, 0.5 gives 9, and 0.3 gives 5.8, cut to 5.
            // The range tests below are needed because a conversion to int that does not fit is
            // undefined.
            const double aniso = static_cast<double>(level * static_cast<float>(maxAniso)) + 1.0;
            // Truncated toward zero; a level no int can hold is clamped.
            if (std::isnan(aniso))
                texParams.aniso = 1;
            else if (aniso >= 2147483647.0)
                texParams.aniso = 2147483647;
            else if (aniso <= -2147483648.0)
                texParams.aniso = -2147483647 - 1;
            else
                texParams.aniso = static_cast<int>(aniso);
            break;
        }
        case kw_tex_env_color:
            given.envColor = places.Place(slot_tex_env_color);
            s->GetFloats(&texEnvColor.x, 4);
            break;
        case kw_mode: {
            const int word = s->GetKey();
            // The modes are words of the main table, so no other table is installed. The position
            // in kModeKeys is the mode value: DECAL gives 2.
            const int mode = IndexOfKey(kModeKeys, 6, word);
            if (mode < 0) {
                // A keyword of the table in the mode's place is what the texture is refused
                // for (a word no entry holds was noted by GetKey): named at its place.
                if (word != -1) s->NoteDroppedInput(di_lost);
                CConsole::Printf(Console(), MT_LOAD_ERROR, 1,
                                 "unknown keyword in texture mode desc \"%s\"\n", s->GetTokenBuffer());
                return -1;
            }
            texEnvMode = mode;
            // Must be taken before the combine block is read, because LastReadStart moves on with
            // each read.
            given.modeValue = s->LastReadStart();
            // The block follows COMBINE directly and is not a keyword of its own in this loop. If
            // it fails, the whole descriptor fails.
            if (mode == TEM_COMBINE && ReadCombineBlock(s, given) != 0) return -1;
            break;
        }
        case kw_mipmap_off: mipmaps = false; break;
        case kw_mipmap_on: mipmaps = true; break;
        case kw_mutable:
        case kw_immutable:
            mutability = key == kw_mutable ? TEX_MUTABLE : TEX_IMMUTABLE;
            imageSetsMutability = false;
            break;
        case kw_tex_gen_s:
        case kw_tex_gen_t:
        case kw_tex_gen_r:
        case kw_tex_gen_q: {
            const int coordinate = IndexOf(kTexGenModeKeys, 4, key);
            const int word = s->GetKey();
            const int mode = word > 0 ? IndexOf(kTexGenKeys, 6, word) : -1;
            // Unlike an unknown format or filter, an unknown generation mode refuses the whole
            // descriptor. The word 0 is kept out of the search, since it would match the empty
            // first entry of the table.
            if (mode <= 0) {
                NUK_ASSERT_RLS("unknown keyword in texgen mode desc \"%s\"\n", s->GetTokenBuffer());
                return -1;
            }
            SetTexGenMode(coordinate, mode);
            break;
        }
        case kw_tex_gen_s_koefs:
        case kw_tex_gen_t_koefs:
        case kw_tex_gen_r_koefs:
        case kw_tex_gen_q_koefs: {
            CVec4*& koefs = KoefsSlot(IndexOf(kTexGenKoefsKeys, 4, key));
            // A vector from an earlier keyword is reused and overwritten. The vector is kept
            // whatever the mode is now, because the mode may be given after its coefficients.
            if (koefs == nullptr) koefs = new CVec4(0.f, 0.f, 0.f, 0.f);
            if (koefs == nullptr) return -1;
            koefs->x = s->GetFloat();
            koefs->y = s->GetFloat();
            koefs->z = s->GetFloat();
            koefs->w = s->GetFloat();
            break;
        }
        case kw_cube_map: cubeMap = true; break;
        case kw_dont_scale: dont_scale = true; break;
        case kw_texformat: {
            const int word = s->GetKey();
            const int format = IndexOfKey(kFormatKeys, 5, word);
            if (format < 0) {
                // A word of the table that names no format: the format stays, the word goes.
                if (word > 0) s->NoteDroppedInput(di_unusedValue);
                NUK_ASSERT_RLS("false");
            } else {
                texFormat = format;
            }
            break;
        }
        case kw_tex_matrix:
            // TEX_MATRIX has no slot, so its place is taken straight from the stream, before the
            // matrix itself is read.
            given.matrix = s->LastReadStart();
            if (texMat != nullptr) {
                s->NoteDroppedInput(di_lost);  // the first matrix gives way
                NUK_ASSERT_RLS("texMat == NULL");
                delete texMat;
            }
            texMat = new CMat4;
            if (texMat == nullptr) return -1;
            // Gives all sixteen elements a defined value before the stream fills them in.
            texMat->SetIdentity();
            s->GetMatrix(texMat->m);
            break;
        case kw_end_of_texture:
            if (imageSetsMutability) {
                // The image's mutability is the last value of MUTABLE and IMMUTABLE: every
                // one of them goes, while the image, which loses nothing, is noted nowhere
                // (the place of a slot's last value never is).
                places.Given(s, slot_mutability, kDescWords[kw_raw_image - 1]);
                places.Read(s, slot_mutability, slotValue(slot_mutability));
            }
            places.Settle(s);
            // A mipmap filter cannot work on a texture without mipmaps, so filters 2 to 5 become
            // LINEAR. If the file named the filter, this is reported and noted; a filter that came
            // from the defaults changes silently.
            if (!mipmaps && IsMipmapFilter(texParams.min_filter)) {
                if (minFilterGiven) {
                    CConsole::Printf(Console(), MT_WARNING, 1, "mipmaps off, but filtering requres them!\n");
                    // The filter given is written as LINEAR.
                    s->NoteDroppedInput(di_replacedValue, kFilterWords[texParams.min_filter], minFilterValue);
                }
                texParams.min_filter = 1;
            }
            // The level is kept as a whole number of the maximum: a level between two is
            // written as the one below.
            if (places.Place(slot_aniso_level) >= 0 &&
                !SameWrittenFloat(anisoLevel, WrittenAnisoLevel(texParams.aniso, maxAniso)))
                s->NoteDroppedInput(di_replacedValue, kDescWords[kw_aniso_level - 1], places.Place(slot_aniso_level));
            // The places are collected before the loop below removes coefficients. The caller's
            // structure is filled only here, so after a failure it is unchanged.
            for (int c = 0; c < 4; ++c) given.koefs[c] = places.Place(slot_tex_gen_koefs + c);
            if (readPlaces != nullptr) *readPlaces = given;
            // Only the two linear modes use plane coefficients: others given are left out,
            // noted where they were given.
            for (int c = 0; c < 4; ++c) {
                // Decided at the end because mode and coefficients may come in either order.
                // Dropping unused vectors also lets descriptors compare equal that differ only in
                // coefficients without effect.
                const int mode = GetTexGenMode(c);
                if (mode == TGM_OBJECT_LINEAR || mode == TGM_EYE_LINEAR) continue;
                if (GetTexGenKoefs(c) != nullptr)
                    s->NoteDroppedInput(di_unusedValue, kDescWords[kTexGenKoefsKeys[c] - 1],
                                        places.Place(slot_tex_gen_koefs + c));
                SetTexGenKoefs(c, nullptr);
            }
            return 0;
        default:
            // A keyword of the table out of its place is named at its place, as GetKey names
            // a word no entry holds.
            if (key != -1) s->NoteDroppedInput(di_lost);
            CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "unknown keyword in texture desc \"%s\"\n",
                             s->GetTokenBuffer());
            // At the end of the input this adds the message that names the file and the broken
            // block to the one about the keyword.
            if (key < 0 && s->Eof()) ReportEndOfInput(s, "texture desc");
            return -1;
        }
        // Runs after the value was stored, so slotValue sees what the keyword set. It completes
        // the Given call at the top of the loop.
        if (slot >= 0) places.Read(s, slot, slotValue(slot));
    }
}

// ---- Writer -----------------------------------------------------------------------------------

// The sub-writers write the announcing keyword of the main table, then the value's word from
// their own table with the end of the line. A value without a word is reported, and neither
// the keyword nor the value is written, so the block stays readable.

void TexAnimDesc::WriteFilter(SaveStream* s, int key, int filter) {
    // Tested before the keyword goes out, because a keyword without its value would make the
    // reader take the next keyword for the filter.
    if (filter < 0 || filter >= kFilterCount) {
        NUK_ASSERT_RLS("Invalid filter value!\n");
        return;
    }
    s->WriteKey(key);
    // The announcing keyword belongs to the main table and the value to this one, so the switch
    // has to happen between the two writes. Callers install the main table again afterwards.
    s->SetKeywordIds(kFilterWords, kFilterIds.ids, nullptr, kFilterCount);
    s->WriteKeyLine(filter + 1);
}

void TexAnimDesc::WriteCombineMode(SaveStream* s, int key, int mode, bool alpha) {
    // Finds the position of the GL value in the table; the id written is one more. GL_ADD is entry
    // 2 and goes out as id 3, "ADD".
    const int index = IndexOf(kCombineModeValues, kCombineModeCount, mode);
    if (index < 0) {
        NUK_ASSERT_RLS("false");
        return;
    }
    if (alpha && (mode == GL_DOT3_RGB || mode == GL_DOT3_RGBA)) NUK_ASSERT_RLS("!alpha");
    s->WriteKey(key);
    s->SetKeywordIds(kCombineModeWords, kCombineModeIds.ids, nullptr, kCombineModeCount);
    s->WriteKeyLine(index + 1);
}

void TexAnimDesc::WriteCombineSource(SaveStream* s, int key, int source) {
    // Comes before the table search, because the table contains GL_TEXTURE0 as well. Units 0 to 31
    // are written as a word and a number: GL_TEXTURE0 + 3 becomes "TEXTURE_N 3".
    if (source >= GL_TEXTURE0 && source < GL_TEXTURE0 + kTextureUnits) {
        s->WriteKey(key);
        s->SetKeywordIds(kCombineSourceWords, kCombineSourceIds.ids, nullptr, kCombineSourceCount);
        s->WriteKeyIntLine(src_texture_n, source - GL_TEXTURE0);
        return;
    }
    const int index = IndexOf(kCombineSourceValues, kCombineSourceCount, source);
    if (index < 0 || index + 1 == src_texture_n) {
        NUK_ASSERT_RLS("false");
        return;
    }
    s->WriteKey(key);
    s->SetKeywordIds(kCombineSourceWords, kCombineSourceIds.ids, nullptr, kCombineSourceCount);
    s->WriteKeyLine(index + 1);
}

void TexAnimDesc::WriteCombineOperand(SaveStream* s, int key, int operand, bool alpha) {
    const int index = IndexOf(kCombineOperandValues, kCombineOperandCount, operand);
    if (index < 0) {
        NUK_ASSERT_RLS("false");
        return;
    }
    // Mirrors the reader: a colour operand on the alpha side is reported and still written, so a
    // descriptor that was read this way is saved unchanged.
    if (alpha && (operand == GL_SRC_COLOR || operand == GL_ONE_MINUS_SRC_COLOR)) NUK_ASSERT_RLS("!alpha");
    s->WriteKey(key);
    s->SetKeywordIds(kCombineOperandWords, kCombineOperandIds.ids, nullptr, kCombineOperandCount);
    s->WriteKeyLine(index + 1);
}

// Writes a block that LoadFromStream reads back up to END_OF_TEXTURE. The number index goes in
// front of it unless it is -1; the reader does not expect that number, so whoever reads the block
// has to take it first. maxAniso must be the value used for reading, or the level changes.
int TexAnimDesc::SaveToStream(SaveStream* s, int index, int maxAniso) const {
    InstallMain(s);
    if (index != -1) s->WriteIntLine(index);
    s->IncIndent();

    // An embedded image goes first: reading it sets the mutability, which a later keyword may
    // set again.
    const bool writesImage = CanWriteTexAnimRawImage(rawImage);
    if (writesImage) {
        s->WriteKey(kw_raw_image);
        WriteTexAnimRawImage(s, rawImage);
        // Writing the image can leave other keywords installed, and all that follows needs the
        // main table.
        InstallMain(s);
    }
    if (!fileName.IsEmpty()) s->WriteKeyStringLine(kw_file_name, fileName);

    // The three wrap words share one line, as only the last call ends it. They are always written,
    // so the result does not depend on the defaults of the texture manager that reads it.
    s->WriteKey(texParams.u_wrap != 0 ? kw_u_wrap : kw_u_clamp);
    s->WriteKey(texParams.v_wrap != 0 ? kw_v_wrap : kw_v_clamp);
    s->WriteKeyLine(texParams.w_wrap != 0 ? kw_w_wrap : kw_w_clamp);

    WriteFilter(s, kw_mag_filter, texParams.mag_filter);
    // Needed after every WriteFilter, which leaves the filter table installed when it writes.
    InstallMain(s);
    WriteFilter(s, kw_min_filter, texParams.min_filter);
    InstallMain(s);

    s->WriteKeyFloatLine(kw_aniso_level, WrittenAnisoLevel(texParams.aniso, maxAniso));

    // A reset descriptor has a colour of zeros, so leaving such a colour out loses nothing but the
    // sign of a zero.
    if (!IsZeroColour(texEnvColor)) {
        s->WriteKey(kw_tex_env_color);
        s->WriteFloats(&texEnvColor.x, 4);
        s->EndLine();
    }
    s->WriteKeyLine(mipmaps ? kw_mipmap_on : kw_mipmap_off);
    // A descriptor read with an embedded image and no mutability keyword after it gets
    // TEX_IMMUTABLE_AFTER_UPLOAD back from the RAW_IMAGE block alone.
    if (!(writesImage && mutability == TEX_IMMUTABLE_AFTER_UPLOAD))
        s->WriteKeyLine(mutability == TEX_MUTABLE ? kw_mutable : kw_immutable);

    for (int c = 0; c < 4; ++c) {
        const int mode = GetTexGenMode(c);
        // There is no keyword for a mode that is off. Its absence says so, as Reset turns all four
        // off.
        if (mode == TGM_OFF) continue;
        if (mode < 0 || mode > TGM_NORMAL_MAP) {
            NUK_ASSERT_RLS("false");
            continue;
        }
        s->WriteKey(kTexGenModeKeys[c]);
        s->WriteKeyLine(kTexGenKeys[mode]);
    }
    for (int c = 0; c < 4; ++c)
        if (const CVec4* v = GetTexGenKoefs(c)) s->WriteKeyFloat4Line(kTexGenKoefsKeys[c], v->x, v->y, v->z, v->w);

    if (cubeMap) s->WriteKeyLine(kw_cube_map);
    if (texFormat != TXF_DEFAULT) {
        // An unknown format is reported and left out, and the descriptor then reads back with the
        // default format.
        if (texFormat < 0 || texFormat > TXF_LUMINANCE) {
            NUK_ASSERT_RLS("false");
        } else {
            s->WriteKey(kw_texformat);
            s->WriteKeyLine(kFormatKeys[texFormat]);
        }
    }

    if (texEnvMode < 0 || texEnvMode > TEM_COMBINE) {
        NUK_ASSERT_RLS("false");
    } else {
        s->WriteKey(kw_mode);
        s->WriteKeyLine(kModeKeys[texEnvMode]);
    }
    // Parameters held in any other mode are not written. This is why EqualityBytes and IsEqual
    // leave them out as well.
    if (texEnvMode == TEM_COMBINE) {
        if (combineParams == nullptr) {
            NUK_ASSERT_RLS("combineParams");
        } else {
            const SCombineParams& c = *combineParams;
            s->IncIndent();
            s->WriteKeyLine(kw_combine_params_begin);
            s->IncIndent();
            // Each helper from here on switches to its own table, so InstallMain has to follow
            // every call before the next announcing keyword.
            WriteCombineMode(s, kw_combine_rgb, c.combineRGB, false);
            InstallMain(s);
            WriteCombineMode(s, kw_combine_alpha, c.combineAlpha, true);
            InstallMain(s);
            const struct {
                int key;
                int value;
            } sources[] = {{kw_src0_rgb, c.src0RGB},     {kw_src1_rgb, c.src1RGB},
                           {kw_src2_rgb, c.src2RGB},     {kw_src0_alpha, c.src0Alpha},
                           {kw_src1_alpha, c.src1Alpha}, {kw_src2_alpha, c.src2Alpha}};
            for (const auto& source : sources) {
                WriteCombineSource(s, source.key, source.value);
                InstallMain(s);
            }
            const struct {
                int key;
                int value;
                // Tells WriteCombineOperand which side the operand is for, as the alpha side
                // reports colour operands.
                bool alpha;
            } operands[] = {{kw_op0_rgb, c.op0RGB, false},     {kw_op1_rgb, c.op1RGB, false},
                            {kw_op2_rgb, c.op2RGB, false},     {kw_op0_alpha, c.op0Alpha, true},
                            {kw_op1_alpha, c.op1Alpha, true}, {kw_op2_alpha, c.op2Alpha, true}};
            for (const auto& operand : operands) {
                WriteCombineOperand(s, operand.key, operand.value, operand.alpha);
                InstallMain(s);
            }
            // A scale GL does not take is reported but written, just as the reader reports and
            // keeps it.
            if (!(c.scaleRGB == 1.0f || c.scaleRGB == 2.0f || c.scaleRGB == 4.0f))
                NUK_ASSERT_RLS("combineParams->scaleRGB == 1.0f || combineParams->scaleRGB == 2.0f || "
                               "combineParams->scaleRGB == 4.0f");
            s->WriteKeyFloatLine(kw_scale_rgb, c.scaleRGB);
            if (!(c.scaleAlpha == 1.0f || c.scaleAlpha == 2.0f || c.scaleAlpha == 4.0f))
                NUK_ASSERT_RLS("combineParams->scaleAlpha == 1.0f || combineParams->scaleAlpha == 2.0f || "
                               "combineParams->scaleAlpha == 4.0f");
            s->WriteKeyFloatLine(kw_scale_alpha, c.scaleAlpha);
            s->DecIndent();
            s->WriteKeyLine(kw_combine_params_end);
            s->DecIndent();
        }
    }

    // Only the presence of a matrix decides, not its content: an identity matrix is written too,
    // so that the descriptor read back compares equal.
    if (texMat != nullptr) {
        s->WriteKey(kw_tex_matrix);
        s->WriteMatrixLine(texMat->m);
    }
    if (dont_scale) s->WriteKeyLine(kw_dont_scale);
    s->DecIndent();
    // Always the last keyword. The reader makes its final checks on it and refuses a descriptor
    // that ends without it.
    s->WriteKeyLine(kw_end_of_texture);
    return 0;
}
