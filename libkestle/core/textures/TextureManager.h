#pragma once
// CTextureManager: the registry of every texture the engine draws with. It turns an image
// file (".dds", ".tga", ".rawImage") or a request for a blank dynamic texture into a texture
// record, hands out the record's index as the texture id, counts its users, and shares one
// record between all requests for the same file with the same parameters, mipmap flag and
// mutability: names equal but for letter case, and other spellings that find the same file
// ("./", "sub/..", a second link to it), which each read it once.
//
// It owns each record's image and the OpenGL texture object made from it the first time the
// texture is prepared for drawing, the pool of 4096 OpenGL texture names (the GL name of a
// texture is its name slot + 1 for the texture's whole life), the defaults that new texture
// descriptors take, the global scale-down factor and the reports on texture memory.
//
// Texture ids are indices into the list; -1 means none. PrepareTexture and UnPrepareTexture
// take -1 as no texture at all; every other operation expects a valid id, and an id outside
// the list is reported as the container's fatal "ErrorArrayPtr". Everything runs on the
// thread that owns the GL context.

#include <GL/gl.h>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "NUK/array_ptr.h"
#include "libkestle/core/textures/TexParams.h"

class CBasicOglWnd;
class CGLExtensions;
class CMemUsageList;
class CRawImage;

// One texture. Allocated by the manager and freed with the texture.
struct STextureRecord {
    char* name = nullptr;           // owned copy; "*<hex address>" for an unnamed dynamic texture
    int kind = 0;                   // 0 from a file, 1 named dynamic, 2 unnamed dynamic
    CRawImage* image = nullptr;     // owned
    int glSlot = -1;                // GL name slot; the GL texture name is glSlot + 1
    bool modified = false;          // the next PrepareTexture uploads the pixels again
    int mutability = TEX_IMMUTABLE;
    int usage = 0;                  // users; 0 = deletable
    int bitsPerPixel = 0;           // copies of the image's values
    int width = 0;
    int height = 0;
    bool mipmaps = false;
    STexParams texParams = {};
    bool cubeMap = false;
    bool dont_scale = false;        // not scaled by the scale divisor (dynamic textures)
    bool needsGLObject = true;      // no GL texture object exists yet ("unreged")
    bool volume = false;
    bool renderTexture = false;     // shows a pbuffer's colour buffer
    CBasicOglWnd* pbufferWnd = nullptr;  // render textures: not owned
    int buffer = 0;                 // render textures: the buffer bound to the texture
    bool floatUpdateReported = false;   // "update of float textures" reported for this record
    // A dynamic texture whose pixels are made, filled with fill, when they are first asked
    // for or uploaded: until then it costs its record, whatever size it has.
    bool pixelsOnDemand = false;
    unsigned char fill = 0;
    // A texture from a file: the file its name found when it was loaded (see
    // nuk::SFileIdentity), empty when none was found.
    std::string file;
    // The other spellings that found it by its file (their index keys): each is found at its
    // next request without a look in the file system, until the texture is deleted, changes
    // its mutability or is read from its file again.
    std::vector<std::string> spellings;
};

// The registered records the texture managers of the calling thread compared with a new one
// to find an equal one. An index by name and parameters makes that a step a texture, not a
// pass over every texture registered; tests count it.
long long TextureRecordCompareWork();
// The names the texture managers of the calling thread looked for in the file system to find
// a texture of the same file; tests count it.
long long TextureFileLookups();

class CTextureManager {
public:
    enum { tf_nearest = 0, tf_linear = 1 };
    static constexpr int kMaxTextures = 4096;   // records, and GL name slots
    static constexpr int kInitialListSize = 1024;
    static constexpr int kListGrowth = 512;

    // completeTextureUpdate is only kept for the window; forceTexsMutable keeps the pixels of
    // immutable textures; scaleDivisor (a power of two) scales loaded images down. No list
    // exists before Init.
    CTextureManager(bool completeTextureUpdate, bool forceTexsMutable, int scaleDivisor);
    // Deletes the unused textures, reports every texture still registered ("non-dealocated
    // tex:") and frees it, and deletes the remaining GL texture objects.
    virtual ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // Creates the list (1024 slots) and frees every GL name slot; an anisotropy of 1 or more
    // becomes the maximum and the default anisotropy. extensions (not owned, may be null)
    // tells which GL extensions the uploads may use. Answers 0.
    int Init(CGLExtensions* extensions, int anisotropy);

    void SetDefaultFilters(int magFilter, int minFilter);
    void SetDefaultMipmaps(bool mipmaps) { m_defaultMipmaps = mipmaps; }
    bool GetDefaultMipmaps() const { return m_defaultMipmaps; }
    int GetDefaultMutability() const { return m_defaultMutability; }
    // What new texture descriptors take, and the level their anisotropy is expressed against.
    const STexParams& GetDefaultTexParams() const { return m_defaultTexParams; }
    int GetMaxAnisotropy() const { return m_maxAnisotropy; }
    bool GetCompleteTextureUpdate() const { return m_completeTextureUpdate; }
    bool GetForceTexsMutable() const { return m_forceTexsMutable; }
    int GetScaleDivisor() const { return m_scaleDivisor; }

    // ---- Textures ------------------------------------------------------------------------

    // The id of the texture of fileName with these parameters: an equal registered one gets
    // one more user ("Reuseing texture: %s\n"); otherwise the file is loaded by its extension
    // (compared ignoring case) and scaled unless dontScale. texFormat and flipRows are passed
    // to the image loader. -1 (LOAD_ERROR naming the file) for a path the application refuses,
    // an unsupported extension or a file that does not load.
    int AddTexture(const char* fileName, int mutability, bool mipmaps, int texFormat, const STexParams* params,
                   bool flipRows, bool cubeMap, bool dontScale);
    // AddTexture with the defaults, no flip, no cube map, scaled.
    int AddTextureWithDefaults(const char* fileName);
    // A blank texture of internalFormat (bgr: blue first) filled with fill; format, type and
    // pixel size come from the internal-format table. An immutable one holds no pixels. With
    // pixelsOnDemand a mutable one without mipmaps gets its pixels when GetTextureImage or
    // PrepareTexture first needs them. The id, or -1.
    int CreateDynamicTexture(const char* name, int width, int height, unsigned char fill, GLenum internalFormat,
                             int mutability, bool bgr, const STexParams* params, bool mipmaps,
                             bool pixelsOnDemand = false);
    // A blank texture with every format value given. name null or "" makes an unnamed one.
    int AddDynamicTexture(const char* name, int width, int height, unsigned char fill, GLenum internalFormat,
                          GLenum format, int components, int bytesPerPixel, bool packed, GLenum type,
                          int mutability, const STexParams* params, bool mipmaps, bool pixelsOnDemand = false);
    // A texture for a pbuffer window's colour buffer (storage only), of that window's size.
    // The id, or -1.
    int CreateRenderTexture(const char* name, CBasicOglWnd* pbufferWnd, GLenum internalFormat, int buffer);

    // One user less; at 0 with deleteNow the texture is deleted. 0, or -1 for an empty id
    // ("Texture %i doesn't exist!\n") or one already at 0 ("Texture %i has already usage 0!\n").
    int ReleaseTexture(int id, bool deleteNow);
    // Deletes every texture whose usage is 0.
    void DeleteUnusedTextures();

    // The texture's image (null for an empty slot); a negative id is reported first
    // ("invalid texture id: %i\n"). Writers of dynamic textures call SetTextureModified after.
    CRawImage* GetTextureImage(int id);
    // The texture's name, or null for an empty slot.
    const char* GetTextureName(int id);
    // Marks the pixels changed for the next PrepareTexture. False for an empty slot and for an
    // immutable texture.
    bool SetTextureModified(int id);
    // The record of id, or null for an empty slot (reported when id is outside the list).
    const STextureRecord* GetRecord(int id) const;
    // Number of slots of the list (0 before Init).
    int GetListSize() const;

    // ---- OpenGL side ---------------------------------------------------------------------

    // Makes the texture's GL object when it has none (then frees the pixels of an immutable
    // texture), uploads modified pixels, and binds it. -1 does nothing. Answers 0.
    int PrepareTexture(int id);
    // Unbinds the texture (and releases a render texture's pbuffer). -1 does nothing.
    void UnPrepareTexture(int id);
    // Gives up every GL object that can be made again: immutable file textures are read from
    // their files again; each texture keeps its GL name, and the next PrepareTexture makes
    // and fills its object again.
    void UnregisterTextures();
    // The GL texture target of a record.
    GLenum TargetOf(const STextureRecord& record) const;

    // ---- GL name slots -------------------------------------------------------------------

    // The next free slot from where the last search ended (then from 0), taken; -1 when all
    // 4096 are taken.
    int AllocTextureSlot();
    // Deletes the GL texture object of slot and frees the slot. -1 does nothing.
    void FreeTextureSlot(int slot);
    bool IsSlotTaken(int slot) const { return slot >= 0 && slot < m_slotCount && m_slots[slot] != 0; }

    // ---- Reports -------------------------------------------------------------------------

    // INFO reports; each answers the last console call's result.
    int PrintTextureResidency();
    int PrintRamResidentTextures();
    int PrintNotRamResidentTextures();
    // Adds each image's "RawImageBase"/"RawImageAlloc", then "TextureManager".
    void GetMemUsage(CMemUsageList& list);

    // Equal names (ignoring case), parameters, mipmap flags and mutabilities.
    static bool RecordsEqual(const STextureRecord& a, const STextureRecord& b);
    // Format, type, components, bytes per pixel and packed flag of a dynamic texture's
    // internal format; format 0 and sizes 0 for one the table does not know.
    static void GetFormatInfo(GLenum internalFormat, bool bgr, GLenum* format, GLenum* type, int* components,
                              int* bytesPerPixel, bool* packed);

private:
    // The ids of the records of one key. They are equal, and the first registered (lowest id)
    // is the one found; a key mostly holds one record, and the others take room only when
    // there are some (a compressed image made immutable at each mutable request).
    struct SKeyIds {
        unsigned lowest = 0;
        std::unique_ptr<std::set<unsigned>> others;
    };
    using KeyIndex = std::unordered_map<std::string, SKeyIds>;

    // The id of the first record equal to record (one more user), or -1.
    int FindEqualTexture(const STextureRecord& record);
    int FindEqualTexture(const STextureRecord& record, const std::string& key);
    // For a request of a file texture whose name found no equal texture: the id of the first
    // texture of the file the name finds, with the same image kind, parameters, mipmap flag
    // and mutability (one more user), or -1. key is the request's index key; record.file gets
    // the file found, for the texture loaded when none is.
    int FindSameFile(STextureRecord& record, const std::string& key);
    // Makes room when the list is full. False when no slot could be had.
    bool GrowList();
    // Stores a finished record in the first empty slot: its id, or -1 (record freed).
    int StoreRecord(STextureRecord* record);
    // Deletes image, GL object and name of the record in slot id and empties the slot.
    void DeleteRecord(int id);
    static void FreeRecord(STextureRecord* record);
    int PrintMemoryList(bool mutableOnes);
    // The index key of a record: what RecordsEqual compares (the name folded as strcasecmp
    // folds it, the parameters, the mipmap flag, the mutability). A record's mutability changes
    // only through SetMutability, which moves it to its new key.
    static std::string IndexKey(const STextureRecord& record);
    // The file index key of a record read from a file: its file, the kind of image its name
    // reads it as, and what RecordsEqual compares but the name.
    static std::string FileKey(const STextureRecord& record);
    static void AddKey(KeyIndex& index, std::string key, unsigned id);
    static void RemoveKey(KeyIndex& index, const std::string& key, unsigned id);
    // Files record, stored in slot id, under its keys; forgets it and its other spellings.
    void Index(const STextureRecord& record, unsigned id);
    void Unindex(const STextureRecord& record, unsigned id);
    // Gives the record of slot id another mutability, under its new key.
    void SetMutability(STextureRecord& record, int id, int mutability);
    // Files the record of slot id, read from its file again, under the file its name finds
    // now.
    void NoteFileRead(STextureRecord& record, int id);

    void CreateTextureObject(STextureRecord& record);
    void UploadTexture(STextureRecord& record);
    void UploadModified(STextureRecord& record);
    // Gives a texture made with pixelsOnDemand its filled pixels, once.
    void MakeDeferredPixels(STextureRecord& record);
    // glTexImage2D of one uncompressed level with the row layout of its pitch.
    void UploadLevel2D(GLenum target, int level, const STextureRecord& record, int width, int height, int pitch,
                       const void* pixels);
    void UploadCompressedLevel(GLenum target, int level, const STextureRecord& record, int width, int height,
                               const void* pixels);
    void SetSamplingParameters(GLenum target, STextureRecord& record);
    bool HasExtension(int flag) const;

    nuk::CArrayPtr<STextureRecord>* m_list = nullptr;  // owned; slot = texture id
    KeyIndex m_index;      // by IndexKey
    KeyIndex m_fileIndex;  // the records with a file, by FileKey
    // The other spellings that found a texture by its file: their index keys, and the id.
    std::unordered_map<std::string, unsigned> m_spellings;
    int m_slots[kMaxTextures] = {};  // GL name slot i taken (1) or free (0)
    int m_slotCount = kMaxTextures;
    bool m_fullListShown = false;  // the list was found full and shown, with no room since
    int m_nextSlot = 0;              // where the next free-slot search starts
    STexParams m_defaultTexParams = {5, 1, 0, 0, 0, 1};
    bool m_initialised = false;
    bool m_defaultMipmaps = true;
    int m_defaultMutability = TEX_IMMUTABLE;
    bool m_forceTexsMutable;
    bool m_completeTextureUpdate;
    int m_maxAnisotropy = 1;
    int m_scaleDivisor;
    CGLExtensions* m_extensions = nullptr;  // not owned
};
