#pragma once
// CRawImage: the engine's in-memory image. One block of pixel memory with its size, its
// OpenGL format triple (internal format, format, type), the row pitch and an optional table
// of mip levels, cube faces or volume slices. The DDS and TGA readers derive from it; the
// RAW_IMAGE block of the token streams (the content of a ".rawImage" file, or an image
// embedded in a texture descriptor) is read and written here.
//
// Row pitch rule: with unit = 1 when packed, else the component count, and unit bytes =
// bytes per pixel / unit, a row of w pixels takes w * bytes per pixel bytes, padded to a
// multiple of 4 when unit bytes is below 4.
//
// Every reader checks the sizes it is given against kMaxImageDimension and kMaxImageBytes
// and against what its input still holds before it allocates, so a hostile file is refused
// with a message naming it, never read past its end.

#include <GL/gl.h>

#include "NUK/Str.h"

class CMemUsageList;
class LoadStream;
class SaveStream;

// Largest width, height or depth of an image, and the most bytes of pixel data one image may
// hold (all levels, faces and slices).
constexpr int kMaxImageDimension = 16384;
constexpr int kMaxImageBytes = 1 << 30;

// One entry of the mip table: a level of one side (cube face or volume slice).
struct SMipLevel {
    int width;
    int height;
    int offset;  // bytes from the start of the pixel data
    int pitch;   // bytes from one row to the next; 0 for compressed levels
};
static_assert(sizeof(SMipLevel) == 16, "four 32-bit ints");

// The row pitch rule above. Answers -1 for arguments no image can have.
int RowPitchFor(int width, int bytesPerPixel, int components, bool packed);
// floor(log2(max(width, height))): the index of the 1 x 1 level of a full mip chain.
int TopLevelFor(int width, int height);
// Bytes that OpenGL reads per pixel of format and type (half floats held as packed GL_FLOAT
// read as GL_HALF_FLOAT, 2 bytes a component), or -1 for a pair it does not read.
int GlPixelBytes(GLenum format, GLenum type, bool packed);
// Whether rows of pitch bytes hold rows of width pixels in a layout OpenGL can be told
// about: at least the tight row, and either padded to a multiple of 4 or whole pixels.
bool IsUsablePitch(int pitch, int width, int bytesPerPixel);
// Bytes of one S3TC level of w x h pixels with blocks of blockSize bytes.
long long CompressedLevelBytes(int width, int height, int blockSize);

class CRawImage {
public:
    CRawImage();
    // Copies every member but the name, with its own pixels and, for a mipmapped image, the
    // first (top level + 1) mip entries; a mipmapped cube map or volume is reported ("not
    // implemented!\n") and copied that way all the same. An image that is not mipmapped
    // gets no mip table.
    CRawImage(const CRawImage& other);
    CRawImage& operator=(const CRawImage&) = delete;
    virtual ~CRawImage();

    // An empty image of the given layout (depth > 1: a volume of depth slices). Every byte is
    // set to fill unless noFill; with noAlloc no pixel memory is made, but the data size is
    // set. Answers 0, or -1 (reported) for a size no image can have: a width, height or depth
    // outside 1..kMaxImageDimension, bytesPerPixel outside 1..16, components outside 0..4,
    // or more than kMaxImageBytes of pixels.
    virtual int Create(int width, int height, int depth, int components, int bytesPerPixel,
                       bool packed, GLenum type, unsigned char fill, GLenum format,
                       GLenum internalFormat, bool mipmaps, bool noFill, bool noAlloc);
    // Reads name (a token stream holding one RAW_IMAGE block) through the global file system
    // and takes the name. mipmaps, texFormat and flipRows are not used: the block says
    // everything. 0, or -1 ("can't open %s\n" when the file cannot be opened).
    virtual int Load(const char* name, bool mipmaps, int texFormat, bool flipRows);
    // Writes the image with SaveToStream into a binary stream on name (null: the image's
    // name). Answers SaveToStream's result, or -1 when the file could not be written whole.
    virtual int Save(const char* name);
    // Writes one RAW_IMAGE block. The pixels must be present. Answers 0, -1 without pixels.
    virtual int SaveToStream(SaveStream* s);
    // Reads one RAW_IMAGE block (the next keyword must be RAW_IMAGE). Answers 0, or -1 after
    // a LOAD_ERROR naming the stream's file; a refused block leaves the image empty. What the
    // image leaves out of the block is noted on s (LoadStream::NoteDroppedInput): a refused
    // block as input lost, at the keyword whose value the image is refused for (unless the
    // input ended inside the block), and a value that is not kept as input left out on
    // purpose.
    virtual int LoadFromStream(LoadStream* s);
    // Whether the rows are held in the file's order (TGA); false here.
    virtual bool IsFlipped() const { return false; }

    // Level sizes: from the mip table when mipmapped and level <= top level, -1 above it;
    // without mip levels the image's size for level 0 and -1 for any other.
    int GetWidth(int level = 0) const;
    int GetHeight(int level = 0) const;
    // The level's pixels (side 0 of a cube map or volume), or null for a level that does
    // not exist or an image without pixels.
    unsigned char* GetLevelPixels(int level) const;
    // The pixels of one cube face (side < 6) or volume slice (side < depth) at level; other
    // images only have side 0. Null for every other combination.
    unsigned char* GetSidePixels(int side, int level) const;
    // The pixel data (null when freed or never allocated).
    unsigned char* GetImageData() const { return m_pixels; }
    // Frees the pixel data; the data size keeps its value. Answers 0.
    int FreePixels();

    // Drops the largest levels so that the image is scaleKoef (a power of two, 2 to 256)
    // times smaller; below 2, cube maps, volumes and compressed images without a mip table
    // are left as they are.
    void Scale(int scaleKoef);
    // Builds a full mip chain for a one-level 2D uncompressed image by box-filter halving.
    // The mipmapped flag is left as the caller set it. Answers 0, or -1 (reported, image
    // unchanged) when the chain cannot be made.
    int BuildMipChain();

    // Adds "RawImageBase" (the object) and "RawImageAlloc" (pixels and mip table).
    void GetMemUsage(CMemUsageList& list) const;

    int GetBitsPerPixel() const { return m_bitsPerPixel; }
    int GetBytesPerPixel() const { return m_bitsPerPixel / 8; }
    int GetComponents() const { return m_components; }
    bool IsPacked() const { return m_packed; }
    bool IsCompressed() const { return m_compressed; }
    int GetBlockSize() const { return m_blockSize; }
    GLenum GetInternalFormat() const { return m_internalFormat; }
    GLenum GetFormat() const { return m_format; }
    GLenum GetType() const { return m_type; }
    int GetDepth() const { return m_depth; }
    int GetRowPitch() const { return m_rowPitch; }
    int GetDataSize() const { return m_dataSize; }
    bool IsMipmapped() const { return m_mipmapped; }
    int GetTopLevel() const { return m_topLevel; }
    bool IsCubeMap() const { return m_cubeMap; }
    bool IsVolume() const { return m_volume; }
    // The mip table and its number of entries (0 without a table).
    const SMipLevel* GetMipTable() const { return m_mipTable; }
    int GetMipEntryCount() const { return m_mipEntryCount; }
    const nuk::CStr& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

protected:
    // Frees pixels and mip table and sets every member back to its default but the name.
    void Clear();
    // A new mip table of count entries (the old one freed); false (reported) when it cannot
    // be had.
    bool MakeMipTable(int count);
    void FreeMipTable();
    // The mip entry of side and level, or null when the table has none.
    const SMipLevel* Entry(int side, int level) const;
    // Number of sides that the mip table holds: 6 for a cube map, the depth for a volume.
    int SideCount() const;

    // For the writers: true when there are pixels to write, else reported.
    bool HasPixelsToWrite() const;

    // For the readers of image files.
    // Opens name through the global file system; -1 after "Can't open file" when it cannot.
    static int OpenImageFile(const char* name);
    // Reads exactly count bytes from fd; false when the file ends first.
    static bool ReadImageBytes(int fd, void* to, long long count);
    // Closes fd (when open), clears the image and reports message (naming the file) as a
    // LOAD_ERROR. Answers -1.
    int RefuseImageFile(int fd, const char* message, const char* name);
    // The layout of pixels that the files hold blue first: 16 bits 1-5-5-5 with one bit of
    // alpha, 24 bits BGR or 32 bits BGRA.
    void SetBlueFirstLayout(int bitsPerPixel);

    int m_bitsPerPixel = 0;           // average bits for compressed images (4 or 8)
    int m_components = 0;
    bool m_packed = false;            // the whole pixel is one unit of bytes per pixel
    bool m_compressed = false;        // S3TC
    unsigned char m_blockSize = 0;    // bytes per 4 x 4 block (8 or 16)
    GLenum m_internalFormat = 0;
    int m_width = 0;                  // of level 0
    int m_height = 0;
    int m_depth = 1;                  // slices of a volume
    int m_rowPitch = 0;               // bytes per row of level 0
    GLenum m_format = 0;
    GLenum m_type = GL_UNSIGNED_BYTE;
    int m_dataSize = 0;               // bytes of all levels, faces and slices; kept after FreePixels
    unsigned char* m_pixels = nullptr;  // owned
    bool m_mipmapped = false;
    int m_topLevel = 0;               // index of the smallest level
    SMipLevel* m_mipTable = nullptr;  // owned; side s, level l at (top level + 1) * s + l
    int m_mipEntryCount = 0;          // entries allocated in m_mipTable
    bool m_cubeMap = false;
    bool m_volume = false;
    nuk::CStr m_name;

private:
    // Where the keywords of the block being read stood (RawImage.cpp).
    struct SReadPlaces;
    // Reads the block's body after "RAW_IMAGE"; the image is cleared when it fails.
    int ReadBlock(LoadStream* s, SReadPlaces& places);
    int ReadMipTable(LoadStream* s, SReadPlaces& places);
    int ReadPixels(LoadStream* s, SReadPlaces& places);
    // At RAW_IMAGE_END: checks the members read and settles what is kept. False after the
    // LOAD_ERROR and the note of the keyword the block is refused for.
    bool FinishBlock(LoadStream* s, SReadPlaces& places);
    // What is wrong with the members read from a block, read as compressed or not, or null
    // when they agree with each other and with the data size. *word receives the keyword
    // whose value disagrees with the rest, *level the mip level of an entry's keyword (else
    // -1).
    const char* LayoutProblem(bool compressed, int* word, int* level) const;
    // Whether rows of pitch bytes fill the image's data at its height: the data size (one
    // level), or the pitch of the mip table's first entry.
    bool RowsFill(int pitch) const;
};
