#include "libkestle/core/textures/RawImage.h"

#include <GL/glext.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "NUK/Assert.h"
#include "NUK/alloc_failure.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/BinarySaveStream.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/core/streams/KeywordPlaces.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/textures/HalveImage.h"
#include "libkestle/core/textures/TextureConsole.h"

namespace {

// ---- RAW_IMAGE keyword table (names mode: the ids are not part of the file form) ----------

enum {
    kw_raw_image = 1,
    kw_bits_per_pixel,
    kw_components,
    kw_packed,
    kw_compressed,
    kw_block_size,
    kw_tex_internal_format,
    kw_width,
    kw_height,
    kw_algn_byte_width,
    kw_tex_format,
    kw_tex_type,
    kw_mipmapped,
    kw_max_level,
    kw_mipmaps,
    kw_mm_level,
    kw_mm_width,
    kw_mm_height,
    kw_mm_offset,
    kw_mm_algn_byte_width,
    kw_mm_level_end,
    kw_mipmaps_end,
    kw_img_data,
    kw_img_data_end,
    kw_raw_image_end,
};
constexpr int kKeywordCount = 25;
const char* const kWords[kKeywordCount] = {
    "RAW_IMAGE",   "BITS_PER_PIXEL", "COMPONENTS",   "PACKED",        "COMPRESSED",
    "BLOCK_SIZE",  "TEX_INTERNAL_FORMAT", "WIDTH",   "HEIGHT",        "ALGN_BYTE_WIDTH",
    "TEX_FORMAT",  "TEX_TYPE",       "MIPMAPPED",    "MAX_LEVEL",     "MIPMAPS",
    "MM_LEVEL",    "MM_WIDTH",       "MM_HEIGHT",    "MM_OFFSET",     "MM_ALGN_BYTE_WIDTH",
    "MM_LEVEL_END", "MIPMAPS_END",   "IMG_DATA",     "IMG_DATA_END",  "RAW_IMAGE_END",
};
const int kIds[kKeywordCount] = {
    kw_raw_image,   kw_bits_per_pixel, kw_components,  kw_packed,     kw_compressed,
    kw_block_size,  kw_tex_internal_format, kw_width,  kw_height,     kw_algn_byte_width,
    kw_tex_format,  kw_tex_type,       kw_mipmapped,   kw_max_level,  kw_mipmaps,
    kw_mm_level,    kw_mm_width,       kw_mm_height,   kw_mm_offset,  kw_mm_algn_byte_width,
    kw_mm_level_end, kw_mipmaps_end,   kw_img_data,    kw_img_data_end, kw_raw_image_end,
};

void InstallTable(LoadStream* s) { s->SetKeywords(kWords, kIds, nullptr, kKeywordCount); }
void InstallTable(SaveStream* s) { s->SetKeywords(kWords, kIds, nullptr, kKeywordCount); }

// GetKey answers -1 both for a word outside the table and at the end of the input; the end
// is told apart by the stream having nothing left.
bool AtEnd(LoadStream* s) { return s->Eof() || s->Remaining() == 0; }

const char* FileNameOf(LoadStream* s) {
    const char* name = s->GetFileName();
    return name != nullptr ? name : "";
}

// A refusal of the block: the message, then the file it came from.
void ReportBlockError(LoadStream* s, const char* message) {
    CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "%s: \"%s\"\n", message, FileNameOf(s));
}

// The bytes of one level: pitch x height, or the S3TC blocks of a compressed level.
long long LevelBytes(const SMipLevel& level, bool compressed, int blockSize) {
    if (compressed) return CompressedLevelBytes(level.width, level.height, blockSize);
    return static_cast<long long>(level.pitch) * level.height;
}

bool IsDimension(int n) { return n >= 1 && n <= kMaxImageDimension; }

// Components of a pixel of format, or -1 for a format OpenGL does not read pixels of.
int FormatComponents(GLenum format) { return GlPixelBytes(format, GL_UNSIGNED_BYTE, false); }

// Whether OpenGL reads pixels of type in some format.
bool IsPixelType(GLenum type) {
    return GlPixelBytes(GL_RGBA, type, false) > 0 || GlPixelBytes(GL_RGB, type, false) > 0;
}

// Levels a mip table can hold: a full chain of the largest image.
constexpr int kMipLevels = 15;
static_assert(kMaxImageDimension == 1 << (kMipLevels - 1), "a chain from the largest image down to 1 x 1");
// The keywords of one entry, MM_WIDTH to MM_ALGN_BYTE_WIDTH.
constexpr int kEntryWords = kw_mm_algn_byte_width - kw_mm_width + 1;

}  // namespace

// The block's keywords as given: its own by keyword id, the last table's entries by level and
// keyword (made at MIPMAPS: most images have no table), and that table's MM_LEVEL of each
// level (the places of the values kept, and of those given again). A keyword given again keeps
// its last value, as a texture's do.
struct CRawImage::SReadPlaces {
    CKeywordPlaces<kKeywordCount + 1> block;
    std::optional<CKeywordPlaces<kMipLevels * kEntryWords>> entries;
    std::array<long long, kMipLevels> levels;
    int blockSize = 0;         // the last BLOCK_SIZE as read, of which the image keeps a byte
    long long pixels = -1;     // the IMG_DATA whose pixels the image holds
    // Pixels an IMG_DATA given again replaced, by the hash of their bytes, and where they were
    // given: told from the pixels kept without a copy.
    std::vector<std::pair<uint64_t, long long>> replacedPixels;

    SReadPlaces() { levels.fill(-1); }
};

// =============================================================================================
// Layout helpers
// =============================================================================================

int RowPitchFor(int width, int bytesPerPixel, int components, bool packed) {
    if (width < 0 || width > kMaxImageDimension || bytesPerPixel < 1 || bytesPerPixel > 16) return -1;
    const int unit = packed || components < 1 ? 1 : components;
    const int unitBytes = bytesPerPixel / unit;
    const int row = width * bytesPerPixel;
    return unitBytes < 4 ? (row + 3) & ~3 : row;
}

int TopLevelFor(int width, int height) {
    int size = width > height ? width : height;
    int top = 0;
    while (size > 1) {
        size >>= 1;
        ++top;
    }
    return top;
}

int GlPixelBytes(GLenum format, GLenum type, bool packed) {
    int components = 0;
    switch (format) {
    case GL_ALPHA: case GL_LUMINANCE: case GL_INTENSITY: case GL_RED: case GL_DEPTH_COMPONENT:
        components = 1;
        break;
    case GL_LUMINANCE_ALPHA: components = 2; break;
    case GL_RGB: case GL_BGR: components = 3; break;
    case GL_RGBA: case GL_BGRA: components = 4; break;
    default: return -1;
    }
    switch (type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: return components;
    case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_HALF_FLOAT: return 2 * components;
    case GL_UNSIGNED_INT: case GL_INT: return 4 * components;
    case GL_FLOAT: return (packed ? 2 : 4) * components;
    case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV: return components == 3 ? 1 : -1;
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV: return components == 3 ? 2 : -1;
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        return components == 4 ? 2 : -1;
    case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2: case GL_UNSIGNED_INT_2_10_10_10_REV:
        return components == 4 ? 4 : -1;
    default: return -1;
    }
}

bool IsUsablePitch(int pitch, int width, int bytesPerPixel) {
    if (bytesPerPixel < 1 || width < 1) return false;
    const long long tight = static_cast<long long>(width) * bytesPerPixel;
    if (pitch < tight || pitch > kMaxImageBytes) return false;
    return pitch == ((tight + 3) & ~3LL) || pitch % bytesPerPixel == 0;
}

long long CompressedLevelBytes(int width, int height, int blockSize) {
    return static_cast<long long>((width + 3) / 4) * ((height + 3) / 4) * blockSize;
}

// =============================================================================================
// Construction
// =============================================================================================

CRawImage::CRawImage() = default;

CRawImage::CRawImage(const CRawImage& other)
    : m_bitsPerPixel(other.m_bitsPerPixel),
      m_components(other.m_components),
      m_packed(other.m_packed),
      m_compressed(other.m_compressed),
      m_blockSize(other.m_blockSize),
      m_internalFormat(other.m_internalFormat),
      m_width(other.m_width),
      m_height(other.m_height),
      m_depth(other.m_depth),
      m_rowPitch(other.m_rowPitch),
      m_format(other.m_format),
      m_type(other.m_type),
      m_dataSize(other.m_dataSize),
      m_mipmapped(other.m_mipmapped),
      m_topLevel(other.m_topLevel),
      m_cubeMap(other.m_cubeMap),
      m_volume(other.m_volume) {
    if (other.m_pixels != nullptr && other.m_dataSize > 0) {
        m_pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(other.m_dataSize)));
        if (m_pixels == nullptr)
            NUK_ASSERT_RLS("Out of memory\n");
        else
            std::memcpy(m_pixels, other.m_pixels, static_cast<size_t>(other.m_dataSize));
    }
    if (!other.m_mipmapped || other.m_mipTable == nullptr) return;
    if (other.m_cubeMap || other.m_volume) NUK_ASSERT_RLS("not implemented!\n");
    const int count = other.m_topLevel + 1 < other.m_mipEntryCount ? other.m_topLevel + 1 : other.m_mipEntryCount;
    if (count > 0 && MakeMipTable(count))
        std::memcpy(m_mipTable, other.m_mipTable, sizeof(SMipLevel) * static_cast<size_t>(count));
}

CRawImage::~CRawImage() {
    FreeMipTable();
    std::free(m_pixels);
}

void CRawImage::Clear() {
    FreeMipTable();
    std::free(m_pixels);
    m_pixels = nullptr;
    m_bitsPerPixel = m_components = 0;
    m_packed = m_compressed = false;
    m_blockSize = 0;
    m_internalFormat = m_format = 0;
    m_type = GL_UNSIGNED_BYTE;
    m_width = m_height = m_rowPitch = m_dataSize = 0;
    m_depth = 1;
    m_mipmapped = m_cubeMap = m_volume = false;
    m_topLevel = 0;
}

bool CRawImage::MakeMipTable(int count) {
    FreeMipTable();
    if (count <= 0) return false;
    m_mipTable = static_cast<SMipLevel*>(std::calloc(static_cast<size_t>(count), sizeof(SMipLevel)));
    if (m_mipTable == nullptr) {
        NUK_ASSERT_RLS("Out of memory\n");
        return false;
    }
    m_mipEntryCount = count;
    return true;
}

void CRawImage::FreeMipTable() {
    std::free(m_mipTable);
    m_mipTable = nullptr;
    m_mipEntryCount = 0;
}

int CRawImage::SideCount() const {
    if (m_cubeMap) return 6;
    if (m_volume) return m_depth;
    return 1;
}

const SMipLevel* CRawImage::Entry(int side, int level) const {
    if (m_mipTable == nullptr || side < 0 || level < 0 || level > m_topLevel) return nullptr;
    const long index = static_cast<long>(m_topLevel + 1) * side + level;
    return index < m_mipEntryCount ? &m_mipTable[index] : nullptr;
}

// =============================================================================================
// Create
// =============================================================================================

int CRawImage::Create(int width, int height, int depth, int components, int bytesPerPixel, bool packed,
                      GLenum type, unsigned char fill, GLenum format, GLenum internalFormat, bool mipmaps,
                      bool noFill, bool noAlloc) {
    if (!IsDimension(width) || !IsDimension(height) || !IsDimension(depth) || bytesPerPixel < 1 ||
        bytesPerPixel > 16 || components < 0 || components > 4) {
        NUK_ASSERT_RLS("image of %ix%ix%i with %i bytes per pixel refused\n", width, height, depth, bytesPerPixel);
        return -1;
    }
    const int topLevel = mipmaps ? TopLevelFor(width, height) : 0;
    const int bitsPerPixel = bytesPerPixel * 8;

    // Total size first, so that nothing is changed for a size that is refused.
    long long total = 0;
    for (int l = 0, w = width, h = height; l <= topLevel; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        const int pitch = depth > 1 && mipmaps ? ((bitsPerPixel * w / 8) + 3) & ~3
                                               : RowPitchFor(w, bytesPerPixel, components, packed);
        total += static_cast<long long>(pitch) * h * depth;
    }
    if (total > kMaxImageBytes) {
        NUK_ASSERT_RLS("image of %ix%ix%i with %i bytes per pixel refused\n", width, height, depth, bytesPerPixel);
        return -1;
    }

    m_type = type;
    m_bitsPerPixel = bitsPerPixel;
    m_components = components;
    m_packed = packed;
    m_rowPitch = RowPitchFor(width, bytesPerPixel, components, packed);
    m_topLevel = topLevel;

    int offset = 0;
    if (depth > 1) {
        m_volume = true;
        if (m_mipTable != nullptr) NUK_ASSERT_RLS("huh? nekdo vola Create na loadnuty Image!?!\n");
        if (!MakeMipTable((topLevel + 1) * depth)) return -1;
        if (!mipmaps) {
            for (int s = 0; s < depth; ++s) {
                m_mipTable[s] = {width, height, offset, m_rowPitch};
                offset += m_rowPitch * height;
            }
        } else {
            int w = width, h = height;
            for (int l = 0; l <= topLevel; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
                const int pitch = ((bitsPerPixel * w / 8) + 3) & ~3;
                for (int s = 0; s < depth; ++s) {
                    m_mipTable[(topLevel + 1) * s + l] = {w, h, offset, pitch};
                    offset += pitch * h;
                }
            }
        }
    } else if (!mipmaps) {
        offset = m_rowPitch * height;
    } else {
        if (m_mipTable != nullptr) NUK_ASSERT_RLS("huh? nekdo vola Create na loadnuty Image!?!\n");
        if (!MakeMipTable(topLevel + 1)) return -1;
        int w = width, h = height;
        for (int l = 0; l <= topLevel; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
            const int pitch = RowPitchFor(w, bytesPerPixel, components, packed);
            m_mipTable[l] = {w, h, offset, pitch};
            offset += pitch * h;
        }
    }

    m_mipmapped = mipmaps;
    std::free(m_pixels);
    m_pixels = nullptr;
    if (!noAlloc) {
        m_pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(offset > 0 ? offset : 1)));
        if (m_pixels == nullptr)
            NUK_ASSERT_RLS("Out of memory\n");
        else if (!noFill)
            std::memset(m_pixels, fill, static_cast<size_t>(offset));
    }
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_internalFormat = internalFormat;
    m_format = format;
    m_dataSize = offset;
    return 0;
}

// =============================================================================================
// Files
// =============================================================================================

int CRawImage::OpenImageFile(const char* name) {
    const int fd = OpenInputFile(g_vfs, name);
    if (fd < 0) CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "Can't open file: \"%s\"\n", name);
    return fd;
}

bool CRawImage::ReadImageBytes(int fd, void* to, long long count) {
    auto* out = static_cast<unsigned char*>(to);
    while (count > 0) {
        const unsigned piece = count > (1 << 30) ? (1u << 30) : static_cast<unsigned>(count);
        const int got = g_vfs->Read(fd, out, piece);
        if (got <= 0) return false;
        out += got;
        count -= got;
    }
    return true;
}

int CRawImage::RefuseImageFile(int fd, const char* message, const char* name) {
    if (fd >= 0) g_vfs->Close(fd);
    Clear();
    CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, message, name);
    return -1;
}

void CRawImage::SetBlueFirstLayout(int bitsPerPixel) {
    m_type = GL_UNSIGNED_BYTE;
    switch (bitsPerPixel) {
    case 16:
        m_internalFormat = GL_RGB5_A1;
        m_format = GL_BGRA;
        m_type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        m_components = 4;
        m_packed = true;
        break;
    case 24:
        m_internalFormat = GL_RGB8;
        m_format = GL_BGR;
        m_components = 3;
        break;
    default:
        m_internalFormat = GL_RGBA8;
        m_format = GL_BGRA;
        m_components = 4;
        break;
    }
}

int CRawImage::Load(const char* name, bool, int, bool) {
    LoadStream* s = name != nullptr ? OpenLoadStream(nullptr, name) : nullptr;
    if (s == nullptr) {
        NUK_ASSERT_RLS("can't open %s\n", name != nullptr ? name : "(null)");
        return -1;
    }
    m_name = name;
    const int result = LoadFromStream(s);
    delete s;
    return result;
}

int CRawImage::Save(const char* name) {
    const nuk::CStr fileName(name != nullptr ? name : m_name.GetText());
    binSaveStream stream(fileName, nullptr);
    const int result = SaveToStream(&stream);
    if (stream.Close() != 0) return -1;
    return result;
}

// =============================================================================================
// RAW_IMAGE writer
// =============================================================================================

bool CRawImage::HasPixelsToWrite() const {
    if (m_pixels == nullptr) NUK_ASSERT_RLS("image without pixels cannot be written: %s\n", m_name.GetText());
    return m_pixels != nullptr;
}

int CRawImage::SaveToStream(SaveStream* s) {
    if (!HasPixelsToWrite()) return -1;
    InstallTable(s);
    s->Begin("");
    s->WriteKeyLine(kw_raw_image);
    s->IncIndent();
    s->WriteKeyIntLine(kw_bits_per_pixel, m_bitsPerPixel);
    s->WriteKeyIntLine(kw_components, m_components);
    s->WriteKeyBoolLine(kw_packed, m_packed);
    s->WriteKeyBoolLine(kw_compressed, m_compressed);
    s->WriteKeyIntLine(kw_block_size, m_blockSize);
    s->WriteKeyIntLine(kw_tex_internal_format, static_cast<int>(m_internalFormat));
    s->WriteKeyIntLine(kw_width, m_width);
    s->WriteKeyIntLine(kw_height, m_height);
    s->WriteKeyIntLine(kw_algn_byte_width, m_rowPitch);
    s->WriteKeyIntLine(kw_tex_format, static_cast<int>(m_format));
    s->WriteKeyIntLine(kw_tex_type, static_cast<int>(m_type));
    s->WriteKeyBoolLine(kw_mipmapped, m_mipmapped);
    s->WriteKeyIntLine(kw_max_level, m_topLevel);
    if (m_mipmapped) {
        s->WriteKeyLine(kw_mipmaps);
        s->IncIndent();
        for (int l = 0; l <= m_topLevel; ++l) {
            const SMipLevel* e = Entry(0, l);
            const SMipLevel level = e != nullptr ? *e : SMipLevel{0, 0, 0, 0};
            s->WriteKeyIntLine(kw_mm_level, l);
            s->IncIndent();
            s->WriteKeyIntLine(kw_mm_width, level.width);
            s->WriteKeyIntLine(kw_mm_height, level.height);
            s->WriteKeyIntLine(kw_mm_offset, level.offset);
            s->WriteKeyIntLine(kw_mm_algn_byte_width, level.pitch);
            s->DecIndent();
            s->WriteKeyIntLine(kw_mm_level_end, l);
        }
        s->DecIndent();
        s->WriteKeyLine(kw_mipmaps_end);
    }
    s->WriteKeyIntLine(kw_img_data, m_dataSize);
    s->WriteBytes(m_pixels, m_dataSize);
    s->EndLine();
    s->WriteKeyLine(kw_img_data_end);
    s->DecIndent();
    s->WriteKeyLine(kw_raw_image_end);
    return 0;
}

// =============================================================================================
// RAW_IMAGE reader
// =============================================================================================

int CRawImage::LoadFromStream(LoadStream* s) {
    InstallTable(s);
    const int first = s->GetKey();
    if (first != kw_raw_image) {
        // A keyword of the block out of its place is named there, as GetKey names a word no
        // entry holds.
        if (first != -1) s->NoteDroppedInput(di_lost);
        ReportBlockError(s, "in RAW IMAGE begin");
        return -1;
    }
    const long long block = s->LastReadStart();
    Clear();
    SReadPlaces places;
    if (ReadBlock(s, places) != 0) {
        Clear();
        // The image is not kept: the refusal that did not name a place of its own is named at
        // the block, unless the input ended inside it (the end names itself).
        if (!s->DroppedInput() && !AtEnd(s)) s->NoteDroppedInput(di_lost, kWords[kw_raw_image - 1], block);
        return -1;
    }
    return 0;
}

int CRawImage::ReadBlock(LoadStream* s, SReadPlaces& places) {
    m_topLevel = -1;
    for (;;) {
        const int key = s->GetKey();
        if (key > 0) places.block.Given(s, key, kWords[key - 1]);
        if (key >= kw_bits_per_pixel && key <= kw_max_level) {
            // One value of the header: a bool or a whole number, compared as read.
            const int value = key == kw_packed || key == kw_compressed || key == kw_mipmapped ? int(s->GetBool()) : s->GetInt();
            places.block.Read(s, key, ValueBytes(value));
            switch (key) {
            case kw_bits_per_pixel: m_bitsPerPixel = value; break;
            case kw_components: m_components = value; break;
            case kw_packed: m_packed = value != 0; break;
            case kw_compressed: m_compressed = value != 0; break;
            case kw_block_size:
                m_blockSize = static_cast<unsigned char>(value);
                places.blockSize = value;
                break;
            case kw_tex_internal_format: m_internalFormat = static_cast<GLenum>(value); break;
            case kw_width: m_width = value; break;
            case kw_height: m_height = value; break;
            case kw_algn_byte_width: m_rowPitch = value; break;
            case kw_tex_format: m_format = static_cast<GLenum>(value); break;
            case kw_tex_type: m_type = static_cast<GLenum>(value); break;
            case kw_mipmapped: m_mipmapped = value != 0; break;
            default: m_topLevel = value; break;  // MAX_LEVEL
            }
            continue;
        }
        switch (key) {
        case kw_mipmaps:
            if (ReadMipTable(s, places) != 0) return -1;
            break;
        case kw_img_data:
            if (ReadPixels(s, places) != 0) return -1;
            break;
        case kw_raw_image_end:
            return FinishBlock(s, places) ? 0 : -1;
        default:
            if (AtEnd(s)) {
                ReportBlockError(s, "RAW IMAGE ends before RAW_IMAGE_END");
                return -1;
            }
            // A keyword of the block out of its place is named there, as GetKey names a word
            // no entry holds.
            if (key > 0) s->NoteDroppedInput(di_lost);
            CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "unknow keyword in RAW IMAGE:%s\n",
                             s->GetTokenBuffer());
            break;
        }
    }
}

int CRawImage::ReadMipTable(LoadStream* s, SReadPlaces& places) {
    // The table has (top level + 1) entries: MAX_LEVEL must have said how many.
    if (m_topLevel < 0 || m_topLevel >= kMipLevels) {
        const int word = m_topLevel < 0 ? kw_mipmaps : kw_max_level;
        s->NoteDroppedInput(di_lost, kWords[word - 1], places.block.Place(word));
        ReportBlockError(s, m_topLevel < 0 ? "in RAW IMAGE MIPMAPS before MAX_LEVEL" : "in RAW IMAGE bad MAX_LEVEL");
        return -1;
    }
    if (!MakeMipTable(m_topLevel + 1)) {
        // The table the block gives cannot be kept: as operator new when the heap refuses.
        NUK_REPORT_ALLOC_FAILURE(size_t(m_topLevel + 1) * sizeof(SMipLevel));
        return -1;
    }
    // A table given again replaces the one before whole (noted at its MIPMAPS when it held
    // another table): the entries' places are the last table's.
    if (places.entries) places.entries->Settle(s);
    places.entries.emplace();
    places.levels.fill(-1);
    for (;;) {
        const int key = s->GetKey();
        if (key == kw_mipmaps_end) {
            std::string table;
            for (int l = 0; l < m_mipEntryCount; ++l) {
                const SMipLevel& e = m_mipTable[l];
                table += ValueBytes(e.width, e.height, e.offset, e.pitch);
            }
            places.block.Read(s, kw_mipmaps, table);
            return 0;
        }
        if (key == kw_mm_level) {
            const long long levelPlace = s->LastReadStart();
            const int level = s->GetInt();
            if (level < 0 || level > m_topLevel) {
                s->NoteDroppedInput(di_lost, kWords[kw_mm_level - 1], levelPlace);
                ReportBlockError(s, "in RAW IMAGE MM_LEVEL outside the mipmap table");
                return -1;
            }
            places.levels[size_t(level)] = levelPlace;
            SMipLevel& entry = m_mipTable[level];
            for (;;) {
                const int entryKey = s->GetKey();
                if (entryKey == kw_mm_level_end) {
                    // The index restates the entry's, which is written in its place.
                    const long long endPlace = s->LastReadStart();
                    if (s->GetInt() != level) {
                        s->NoteDroppedInput(di_restatedValue, kWords[kw_mm_level_end - 1], endPlace);
                        CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "fucked up mipmap levels!\n");
                    }
                    break;
                }
                if (entryKey >= kw_mm_width && entryKey <= kw_mm_algn_byte_width) {
                    const int slot = level * kEntryWords + entryKey - kw_mm_width;
                    places.entries->Given(s, slot, kWords[entryKey - 1]);
                    const int value = s->GetInt();
                    places.entries->Read(s, slot, ValueBytes(value));
                    switch (entryKey) {
                    case kw_mm_width: entry.width = value; break;
                    case kw_mm_height: entry.height = value; break;
                    case kw_mm_offset: entry.offset = value; break;
                    default: entry.pitch = value; break;
                    }
                    continue;
                }
                if (AtEnd(s)) {
                    ReportBlockError(s, "RAW IMAGE ends inside MM_LEVEL");
                    return -1;
                }
                if (entryKey > 0) s->NoteDroppedInput(di_lost);
                CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "unexpected keyword in RAW IMAGE:%s\n",
                                 s->GetTokenBuffer());
            }
            continue;
        }
        if (key < 0 && AtEnd(s)) {
            ReportBlockError(s, "RAW IMAGE ends inside MIPMAPS");
            return -1;
        }
        if (key > 0) s->NoteDroppedInput(di_lost);
        CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "unexpected keyword in RAW IMAGE:%s\n",
                         s->GetTokenBuffer());
    }
}

int CRawImage::ReadPixels(LoadStream* s, SReadPlaces& places) {
    // A size refused, or one whose bytes the file does not hold to its end, is named at
    // IMG_DATA, whether that is found before the bytes are read or while reading them.
    const long long place = s->LastReadStart();
    bool atEnd = false;
    const int size = s->GetInt(nullptr, &atEnd);
    // Nothing is allocated for more bytes than the input still holds (the text form even
    // spends two digits on each).
    if (atEnd || size <= 0 || size > kMaxImageBytes || size > s->Remaining()) {
        if (!atEnd) s->NoteDroppedInput(di_lost, "IMG_DATA", place);
        ReportBlockError(s, "in RAW IMAGE IMG_DATA size does not fit the file");
        return -1;
    }
    if (m_pixels != nullptr)
        places.replacedPixels.emplace_back(
            GivenValueHash(std::string_view(reinterpret_cast<const char*>(m_pixels), size_t(m_dataSize))), places.pixels);
    std::free(m_pixels);
    m_pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (m_pixels == nullptr) {
        // The pixels the block holds cannot be kept: as operator new when the heap refuses.
        NUK_REPORT_ALLOC_FAILURE(static_cast<size_t>(size));
        return -1;
    }
    m_dataSize = size;
    if (s->GetBytes(m_pixels, size) != size) {
        s->NoteDroppedInput(di_lost, "IMG_DATA", place);
        ReportBlockError(s, "in RAW IMAGE IMG_DATA cut short");
        return -1;
    }
    places.pixels = place;
    const int key = s->GetKey();
    if (key != kw_img_data_end) {
        if (key < 0 && AtEnd(s)) {
            ReportBlockError(s, "RAW IMAGE ends before IMG_DATA_END");
            return -1;
        }
        // The keyword found is not acted upon.
        if (key > 0) s->NoteDroppedInput(di_lost);
        CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "in RAW IMAGE expected IMG_DATA_END, found:%s\n",
                         s->GetTokenBuffer());
    }
    return 0;
}

bool CRawImage::FinishBlock(LoadStream* s, SReadPlaces& places) {
    const int topLevelRead = m_topLevel;  // -1: no MAX_LEVEL
    if (m_topLevel < 0) m_topLevel = 0;
    int word = 0;
    int level = -1;
    const char* problem = LayoutProblem(m_compressed, &word, &level);
    if (problem != nullptr) {
        // A header that reads whole as the other kind of image is refused for its COMPRESSED.
        int otherWord = 0;
        int otherLevel = -1;
        if (LayoutProblem(!m_compressed, &otherWord, &otherLevel) == nullptr) word = kw_compressed, level = -1;
        CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "in RAW IMAGE %s: \"%s\"\n", problem, FileNameOf(s));
        // Named where the keyword stood: an entry's keyword in its entry, or its MM_LEVEL, or
        // the table; a keyword the block never gave at RAW_IMAGE_END.
        const char* name = kWords[word - 1];
        long long place = -1;
        if (level >= 0) {
            place = places.entries ? places.entries->Place(level * kEntryWords + word - kw_mm_width) : -1;
            if (place < 0) place = places.levels[size_t(level)], name = kWords[kw_mm_level - 1];
            if (place < 0) place = places.block.Place(kw_mipmaps), name = kWords[kw_mipmaps - 1];
        } else {
            place = places.block.Place(word);
        }
        if (place < 0) place = places.block.Place(kw_raw_image_end), name = kWords[kw_raw_image_end - 1];
        s->NoteDroppedInput(di_lost, name, place);
        return false;
    }
    // The values given again whose last value is kept.
    if (places.entries) places.entries->Settle(s);
    places.block.Settle(s);
    if (!places.replacedPixels.empty()) {
        const uint64_t kept =
            GivenValueHash(std::string_view(reinterpret_cast<const char*>(m_pixels), size_t(m_dataSize)));
        for (const auto& [hash, place] : places.replacedPixels)
            if (hash != kept) s->NoteDroppedInput(di_repeatedKeyword, kWords[kw_img_data - 1], place);
    }
    // A block size is kept as its low byte.
    if (places.blockSize != m_blockSize)
        s->NoteDroppedInput(di_replacedValue, kWords[kw_block_size - 1], places.block.Place(kw_block_size));
    if (!m_mipmapped) {
        // Only level 0 is meant: a table the block brought along is not kept, and the top
        // level is 0, whatever MAX_LEVEL said.
        if (topLevelRead != 0 && places.block.Place(kw_max_level) >= 0)
            s->NoteDroppedInput(di_replacedValue, kWords[kw_max_level - 1], places.block.Place(kw_max_level));
        if (m_mipTable != nullptr)
            s->NoteDroppedInput(di_unusedValue, kWords[kw_mipmaps - 1], places.block.Place(kw_mipmaps));
        FreeMipTable();
        m_topLevel = 0;
    }
    return true;
}

bool CRawImage::RowsFill(int pitch) const {
    if (m_mipmapped) return m_mipTable != nullptr && m_mipTable[0].pitch == pitch;
    return static_cast<long long>(pitch) * m_height == m_dataSize;
}

// The checks go from what a value alone can tell to what only the values together can.
// Where values disagree, the one named is the one the others, and the data, do not bear out:
// - a TEX_FORMAT or TEX_TYPE that names no pixel OpenGL reads, or a pair that names none
//   together (the one whose component count COMPONENTS does not share);
// - a pixel of TEX_FORMAT and TEX_TYPE wider than BITS_PER_PIXEL: BITS_PER_PIXEL when the
//   rows fit the pair's pixels (exactly, where they fit both), else the pair;
// - a row pitch too short or misaligned for the width: the width, or BITS_PER_PIXEL where
//   the rows fit the pair's pixels, when the rows of that pitch fill the data; else the pitch;
// - a data size other than the image's: the height, or the pitch, when the data holds whole
//   rows of the other; a compressed image's block size when the other one fits; else the
//   data;
// - a mip table: the first entry that is not the level it stands for, by its keyword.
// The caller tries the other COMPRESSED as well.
const char* CRawImage::LayoutProblem(bool compressed, int* word, int* level) const {
    *level = -1;
    const int bytesPerPixel = m_bitsPerPixel / 8;
    if (!IsDimension(m_width) || !IsDimension(m_height)) {
        *word = IsDimension(m_width) ? kw_height : kw_width;
        return "bad WIDTH or HEIGHT";
    }
    if (m_pixels == nullptr) {
        *word = kw_img_data;
        return "no IMG_DATA";
    }
    if (compressed && m_blockSize != 8 && m_blockSize != 16) {
        *word = kw_block_size;
        return "bad BLOCK_SIZE";
    }
    if (!compressed) {
        if (m_bitsPerPixel % 8 != 0 || bytesPerPixel < 1 || bytesPerPixel > 16 || m_components < 1 ||
            m_components > 4) {
            *word = m_bitsPerPixel % 8 != 0 || bytesPerPixel < 1 || bytesPerPixel > 16 ? kw_bits_per_pixel : kw_components;
            return "bad BITS_PER_PIXEL or COMPONENTS";
        }
        const int formatBytes = GlPixelBytes(m_format, m_type, m_packed);
        const int pairWord = FormatComponents(m_format) == m_components ? kw_tex_type : kw_tex_format;
        if (formatBytes < 1) {
            *word = FormatComponents(m_format) < 1 ? kw_tex_format : !IsPixelType(m_type) ? kw_tex_type : pairWord;
            return "TEX_FORMAT and TEX_TYPE do not match BITS_PER_PIXEL";
        }
        const bool rowsFill = RowsFill(m_rowPitch);
        const bool pairRows = rowsFill && IsUsablePitch(m_rowPitch, m_width, formatBytes);
        if (formatBytes > bytesPerPixel) {
            const bool pixelRows = rowsFill && IsUsablePitch(m_rowPitch, m_width, bytesPerPixel);
            *word = pixelRows && !(pairRows && m_rowPitch == m_width * formatBytes) ? pairWord : kw_bits_per_pixel;
            return "TEX_FORMAT and TEX_TYPE do not match BITS_PER_PIXEL";
        }
        if (!IsUsablePitch(m_rowPitch, m_width, bytesPerPixel)) {
            *word = !rowsFill ? kw_algn_byte_width : pairRows && formatBytes != bytesPerPixel ? kw_bits_per_pixel : kw_width;
            return "bad ALGN_BYTE_WIDTH";
        }
    }
    if (!m_mipmapped) {
        const SMipLevel level0{m_width, m_height, 0, m_rowPitch};
        if (LevelBytes(level0, compressed, m_blockSize) == m_dataSize) return nullptr;
        const int fitted = RowPitchFor(m_width, bytesPerPixel, m_components, m_packed);
        const int rowsGiven = m_dataSize % m_height == 0 ? m_dataSize / m_height : -1;
        if (compressed)
            *word = CompressedLevelBytes(m_width, m_height, m_blockSize == 8 ? 16 : 8) == m_dataSize ? kw_block_size
                                                                                                   : kw_img_data;
        else if (rowsGiven > 0 && rowsGiven == fitted)
            *word = kw_algn_byte_width;
        else if (m_rowPitch > 0 && m_dataSize % m_rowPitch == 0 && IsDimension(m_dataSize / m_rowPitch))
            *word = kw_height;
        else if (rowsGiven > 0 && IsUsablePitch(rowsGiven, m_width, bytesPerPixel))
            *word = kw_algn_byte_width;
        else
            *word = kw_img_data;
        return "IMG_DATA size does not match the image";
    }
    if (m_mipTable == nullptr || m_mipEntryCount != m_topLevel + 1) {
        *word = m_mipTable == nullptr ? kw_mipmapped : kw_max_level;
        return "MIPMAPPED without MIPMAPS";
    }
    long long end = 0;
    for (int l = 0; l <= m_topLevel; ++l) {
        const SMipLevel& e = m_mipTable[l];
        const int expectedWidth = m_width >> l > 0 ? m_width >> l : 1;
        const int expectedHeight = m_height >> l > 0 ? m_height >> l : 1;
        const long long bytes = LevelBytes(e, compressed, m_blockSize);
        *level = l;
        if (e.width != expectedWidth || e.height != expectedHeight) {
            *word = e.width != expectedWidth ? kw_mm_width : kw_mm_height;
            return "bad MM_WIDTH or MM_HEIGHT";
        }
        if (!compressed && !IsUsablePitch(e.pitch, e.width, bytesPerPixel)) {
            *word = kw_mm_algn_byte_width;
            return "bad MM_ALGN_BYTE_WIDTH";
        }
        if (e.offset < 0 || e.offset + bytes > m_dataSize) {
            *word = kw_mm_offset;
            return "MM_OFFSET outside IMG_DATA";
        }
        if (e.offset + bytes > end) end = e.offset + bytes;
    }
    *level = -1;
    if (end == m_dataSize) return nullptr;
    *word = kw_img_data;
    return "IMG_DATA size does not match the image";
}

// =============================================================================================
// Access
// =============================================================================================

int CRawImage::GetWidth(int level) const {
    if (m_mipmapped && m_mipTable != nullptr) {
        const SMipLevel* e = Entry(0, level);
        return e != nullptr ? e->width : -1;
    }
    return level == 0 ? m_width : -1;
}

int CRawImage::GetHeight(int level) const {
    if (m_mipmapped && m_mipTable != nullptr) {
        const SMipLevel* e = Entry(0, level);
        return e != nullptr ? e->height : -1;
    }
    return level == 0 ? m_height : -1;
}

unsigned char* CRawImage::GetLevelPixels(int level) const {
    if (m_pixels == nullptr) return nullptr;
    if (m_mipTable != nullptr) {
        const SMipLevel* e = Entry(0, level);
        return e != nullptr ? m_pixels + e->offset : nullptr;
    }
    return level == 0 ? m_pixels : nullptr;
}

unsigned char* CRawImage::GetSidePixels(int side, int level) const {
    if (m_pixels == nullptr) return nullptr;
    if ((m_cubeMap && side >= 0 && side < 6) || (m_volume && side >= 0 && side < m_depth)) {
        if (!m_mipmapped && level != 0) return nullptr;
        const SMipLevel* e = Entry(side, level);
        // Volume levels smaller than the base hold fewer slices: their other entries are empty.
        return e != nullptr && e->width > 0 ? m_pixels + e->offset : nullptr;
    }
    if (side != 0 || m_cubeMap || m_volume) return nullptr;
    return GetLevelPixels(level);
}

int CRawImage::FreePixels() {
    std::free(m_pixels);
    m_pixels = nullptr;
    return 0;
}

void CRawImage::GetMemUsage(CMemUsageList& list) const {
    list.AddEntry(static_cast<int>(sizeof(*this)), "RawImageBase", false);
    const long long bytes = (m_pixels != nullptr ? m_dataSize : 0) +
                            static_cast<long long>(m_mipEntryCount) * static_cast<long long>(sizeof(SMipLevel));
    list.AddEntry(static_cast<int>(bytes), "RawImageAlloc", false);
}

// =============================================================================================
// Mip chain and scaling
// =============================================================================================

int CRawImage::BuildMipChain() {
    if (m_pixels == nullptr || m_compressed || m_cubeMap || m_volume || !IsDimension(m_width) ||
        !IsDimension(m_height) || m_bitsPerPixel < 8) {
        NUK_ASSERT_RLS("mip chain of %s cannot be built\n", m_name.GetText());
        return -1;
    }
    const int bytesPerPixel = m_bitsPerPixel / 8;
    const int topLevel = TopLevelFor(m_width, m_height);
    SMipLevel* table = static_cast<SMipLevel*>(std::calloc(static_cast<size_t>(topLevel + 1), sizeof(SMipLevel)));
    if (table == nullptr) {
        NUK_ASSERT_RLS("Out of memory\n");
        return -1;
    }
    long long total = 0;
    for (int l = 0, w = m_width, h = m_height; l <= topLevel; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        const int pitch = RowPitchFor(w, bytesPerPixel, m_components, m_packed);
        table[l] = {w, h, static_cast<int>(total), pitch};
        total += static_cast<long long>(pitch) * h;
    }
    if (total > kMaxImageBytes) {
        std::free(table);
        NUK_ASSERT_RLS("mip chain of %s cannot be built\n", m_name.GetText());
        return -1;
    }
    unsigned char* pixels = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(total), 1));
    if (pixels == nullptr) {
        std::free(table);
        NUK_ASSERT_RLS("Out of memory\n");
        return -1;
    }
    // Level 0 keeps its rows; they are laid out by the row pitch rule, which the halving
    // expects, whatever pitch the file gave them.
    const int rowBytes = m_width * bytesPerPixel;
    const int copyBytes = rowBytes < m_rowPitch ? rowBytes : m_rowPitch;
    for (int r = 0; r < m_height; ++r) {
        const long long from = static_cast<long long>(r) * m_rowPitch;
        if (from + copyBytes > m_dataSize) break;
        std::memcpy(pixels + static_cast<long long>(r) * table[0].pitch, m_pixels + from, static_cast<size_t>(copyBytes));
    }
    for (int l = 1; l <= topLevel; ++l)
        HalveImage(bytesPerPixel, m_components, m_packed, table[l - 1].width, table[l - 1].height,
                   pixels + table[l - 1].offset, pixels + table[l].offset, m_type);

    std::free(m_pixels);
    FreeMipTable();
    m_pixels = pixels;
    m_mipTable = table;
    m_mipEntryCount = topLevel + 1;
    m_topLevel = topLevel;
    m_rowPitch = table[0].pitch;
    m_dataSize = static_cast<int>(total);
    return 0;
}

void CRawImage::Scale(int scaleKoef) {
    if (scaleKoef < 2 || m_cubeMap || m_volume) return;
    if (scaleKoef != 2 && scaleKoef != 4 && scaleKoef != 8 && scaleKoef != 16 && scaleKoef != 32 &&
        scaleKoef != 64 && scaleKoef != 128 && scaleKoef != 256)
        NUK_ASSERT_RLS("scaleKoef==2 || scaleKoef==4 || scaleKoef==8 || scaleKoef==16 || scaleKoef==32 || "
                       "scaleKoef==64 || scaleKoef==128 || scaleKoef==256");
    if (m_pixels == nullptr) return;
    if (!m_mipmapped && !m_compressed && BuildMipChain() != 0) return;
    // A compressed image without a table has no levels to drop.
    if (m_mipTable == nullptr) return;

    int halvings = 0;
    for (int k = scaleKoef; k > 1; k /= 2) ++halvings;
    const int n = halvings < m_topLevel ? halvings : m_topLevel;
    const int entries = m_mipEntryCount < m_topLevel + 1 ? m_mipEntryCount : m_topLevel + 1;
    if (n <= 0 || n >= entries) {
        if (!m_mipmapped) {  // keeps only level 0
            const int size = m_mipEntryCount > 1 ? m_mipTable[1].offset : m_dataSize;
            FreeMipTable();
            m_topLevel = 0;
            m_dataSize = size;
        }
        return;
    }

    const int cut = m_mipTable[n].offset;
    const int newTop = m_topLevel - n;
    const int keep = m_mipmapped ? newTop + 1 : 1;
    SMipLevel* table = static_cast<SMipLevel*>(std::calloc(static_cast<size_t>(keep), sizeof(SMipLevel)));
    if (table == nullptr) {
        NUK_ASSERT_RLS("Out of memory\n");
        return;
    }
    for (int i = 0; i < keep; ++i) {
        table[i] = m_mipTable[n + i];
        table[i].offset -= cut;
    }
    int size = m_dataSize - cut;
    if (!m_mipmapped && newTop > 0) size = m_mipTable[n + 1].offset - cut;
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size > 0 ? size : 1)));
    if (pixels == nullptr) {
        std::free(table);
        NUK_ASSERT_RLS("Out of memory\n");
        return;
    }
    std::memcpy(pixels, m_pixels + cut, static_cast<size_t>(size));
    std::free(m_pixels);
    FreeMipTable();
    m_pixels = pixels;
    m_width = table[0].width;
    m_height = table[0].height;
    m_rowPitch = m_compressed ? m_rowPitch : table[0].pitch;
    m_dataSize = size;
    if (m_mipmapped) {
        m_mipTable = table;
        m_mipEntryCount = keep;
        m_topLevel = newTop;
    } else {
        std::free(table);
        m_topLevel = 0;
    }
}
