/*
 * Keeps a registry of reference-counted textures, each a record with an image in system memory, a
 * slot that stands for an OpenGL name, and sampling parameters. Init has to run first; adding a
 * texture then looks for an equal record or the same file, and otherwise reads or creates the
 * image and registers it. The OpenGL object is made later, when PrepareTexture first meets the
 * record, and pixels that are no longer needed are freed there. Two key indexes, by name and by
 * file, mirror the list, so a compared member of a registered record may only change between
 * Unindex and Index. Released records can stay at usage 0 until they are asked for again or the
 * unused ones are deleted.
 */
#include "libkestle/core/textures/TextureManager.h"

#include <GL/glext.h>
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/MainWndContext.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/textures/DdsImage.h"
#include "libkestle/core/textures/HalveImage.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureConsole.h"
#include "libkestle/core/textures/TgaImage.h"

namespace {

// The copy comes from malloc, so FreeRecord gives it back with free. Name must not be null; the
// answer is null when there is no memory, and the callers then drop the record.
char* CopyName(const char* name) {
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr) std::memcpy(copy, name, length + 1);
    return copy;
}

// The part of name from its last '.', or null when there is none.
const char* ExtensionOf(const char* name) { return name != nullptr ? std::strrchr(name, '.') : nullptr; }

enum EImageKind { ik_dds, ik_tga, ik_raw, ik_unsupported };

// Letter case does not matter: "wall.DDS" is ik_dds. A name whose last dot stands in a directory,
// such as "set.1/wall", yields ".1/wall" and so counts as unsupported.
EImageKind ImageKindOf(const char* extension) {
    if (extension == nullptr) return ik_unsupported;
    if (strcasecmp(extension, ".dds") == 0) return ik_dds;
    if (strcasecmp(extension, ".tga") == 0) return ik_tga;
    if (strcasecmp(extension, ".rawImage") == 0) return ik_raw;
    return ik_unsupported;
}

// The caller owns the image. Null for an unsupported kind is what the callers report as an
// unsupported format.
CRawImage* MakeImage(EImageKind kind) {
    switch (kind) {
    case ik_dds: return new CDdsImage;
    case ik_tga: return new CTgaImage;
    case ik_raw: return new CRawImage;
    default: return nullptr;
    }
}

bool IsMipmapFilter(int filter) { return filter >= 2 && filter <= 5; }

// Without mip levels a mipmap filter would leave the texture incomplete.
void CorrectMinFilter(STextureRecord& record) {
    if (!record.mipmaps && IsMipmapFilter(record.texParams.min_filter)) record.texParams.min_filter = CTextureManager::tf_linear;
}

// Half floats are held as packed GL_FLOAT pixels of 2 bytes a component.
GLenum UploadType(const CRawImage& image) {
    return image.GetType() == GL_FLOAT && image.IsPacked() ? GL_HALF_FLOAT_ARB : image.GetType();
}

// Any other value is reported and still answers a mode that GL accepts. The report goes through
// "%s", so a percent sign in it would do no harm.
GLint WrapMode(int wrap, const char* report) {
    if (wrap == 0) return GL_CLAMP_TO_EDGE;
    if (wrap == 1) return GL_REPEAT;
    NUK_ASSERT_RLS("%s", report);
    return GL_CLAMP;
}

// The position in the table is the min_filter value of STexParams, so both must keep the same
// order: 3 gives GL_LINEAR_MIPMAP_NEAREST. A value outside 0..5 is reported and becomes GL_LINEAR.
GLint MinFilter(int filter) {
    static const GLint kFilters[6] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                      GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
    if (filter >= 0 && filter <= 5) return kFilters[filter];
    NUK_ASSERT_RLS("invalid min_filter mode!\n");
    return GL_LINEAR;
}

GLint MagFilter(int filter) {
    if (filter == 0) return GL_NEAREST;
    if (filter == 1) return GL_LINEAR;
    NUK_ASSERT_RLS("invalid mag_filter mode!\n");
    return GL_LINEAR;
}

// Tells GL how rows of pitch bytes are laid out: padded to 4 bytes, or whole pixels apart.
void SetUnpackRows(int pitch, int width, int bytesPerPixel) {
    // For 5 pixels of 3 bytes the tight row is 15 bytes and the padded one 16. A pitch of 16 uses
    // alignment 4; 15 uses alignment 1 with row length 0; 24 uses alignment 1 with a row length of
    // 8 pixels. The row length counts whole pixels, so any other pitch has to be a multiple of the
    // pixel size, as IsUsablePitch demands.
    const int tight = width * bytesPerPixel;
    if (bytesPerPixel <= 0 || pitch <= 0 || pitch == ((tight + 3) & ~3)) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch == tight ? 0 : pitch / bytesPerPixel);
}

// The unpack settings belong to the GL context and not to a texture, so they go back to GL's
// defaults after an upload. Otherwise the next upload anywhere in the program would read its rows
// with the last pitch used here.
void ResetUnpackRows() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

// Size of the next smaller mip level, which never falls below 1: 5 gives 2, then 1, then 1 again.
int Half(int n) { return n > 1 ? n / 2 : 1; }

// Registered records compared, and index entries forgotten, by this thread (see
// TextureRecordCompareWork).
thread_local long long t_recordsCompared = 0;
// Names looked for in the file system by this thread (see TextureFileLookups).
thread_local long long t_fileLookups = 0;

// The raw bytes of value become part of a key, so this suits plain values only: padding inside a
// struct could make two equal values give different keys.
template <typename T>
void AppendBytes(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

long long TextureRecordCompareWork() { return t_recordsCompared; }
long long TextureFileLookups() { return t_fileLookups; }

// =============================================================================================
// Construction and settings
// =============================================================================================

CTextureManager::CTextureManager(bool completeTextureUpdate, bool forceTexsMutable, int scaleDivisor)
    : m_forceTexsMutable(forceTexsMutable), m_completeTextureUpdate(completeTextureUpdate),
      m_scaleDivisor(scaleDivisor) {}

// Unused textures go first without a word, so whatever is left still has a user and is reported by
// name. All names are printed before the assert, which may stop the program. Without Init there is
// nothing to free.
CTextureManager::~CTextureManager() {
    if (m_list == nullptr) return;
    DeleteUnusedTextures();
    std::vector<GLuint> names;
    bool any = false;
    for (unsigned id = 0; id < m_list->SlotCount(); ++id) {
        STextureRecord* record = m_list->IsSet(id) ? m_list->At(id) : nullptr;
        if (record == nullptr) continue;
        CConsole::Printf(GetTextureConsole(), MT_ERROR, 1, "non-dealocated tex:\"%s\"\n", record->name);
        any = true;
    }
    if (any) NUK_ASSERT_RLS("some texs are still used!\n");
    for (unsigned id = 0; id < m_list->SlotCount(); ++id) {
        STextureRecord* record = m_list->IsSet(id) ? m_list->Detach(id) : nullptr;
        if (record == nullptr) continue;
        // Slot i stands for the GL name i + 1, since GL reserves name 0. The names are gathered
        // here and deleted with one call at the end, instead of one call for each record through
        // FreeTextureSlot.
        if (record->glSlot >= 0) names.push_back(GLuint(record->glSlot + 1));
        FreeRecord(record);
    }
    delete m_list;
    m_list = nullptr;
    m_index.clear();
    m_fileIndex.clear();
    m_spellings.clear();
    if (!names.empty()) {
        glDeleteTextures(GLsizei(names.size()), names.data());
        KGL_CHECK();
    }
}

int CTextureManager::Init(CGLExtensions* extensions, int anisotropy) {
    m_initialised = true;
    // A second call starts over with an empty list. The three indexes hold ids into the list, so
    // they have to be emptied along with it.
    delete m_list;
    m_list = new nuk::CArrayPtr<STextureRecord>(kInitialListSize);
    m_index.clear();
    m_fileIndex.clear();
    m_spellings.clear();
    m_slotCount = kMaxTextures;
    // A zero byte marks a slot as free, so every GL name from 1 to kMaxTextures can be handed out.
    std::memset(m_slots, 0, sizeof m_slots);
    m_nextSlot = 0;
    if (m_forceTexsMutable) CConsole::Printf(GetTextureConsole(), MT_WARNING, 1, "WARNING - force_texs_mutable ON!\n");
    // A value below 1 leaves both the limit and the default level as they were.
    if (anisotropy >= 1) {
        m_maxAnisotropy = anisotropy;
        m_defaultTexParams.aniso = anisotropy;
    }
    m_extensions = extensions;
    return 0;
}

void CTextureManager::SetDefaultFilters(int magFilter, int minFilter) {
    m_defaultTexParams.mag_filter = magFilter;
    m_defaultTexParams.min_filter = minFilter;
}

// Before Init has given the extensions, every extension counts as absent.
bool CTextureManager::HasExtension(int flag) const { return m_extensions != nullptr && m_extensions->IsEnabled(flag); }

// =============================================================================================
// Records
// =============================================================================================

bool CTextureManager::RecordsEqual(const STextureRecord& a, const STextureRecord& b) {
    return strcasecmp(a.name != nullptr ? a.name : "", b.name != nullptr ? b.name : "") == 0 &&
           a.texParams == b.texParams && a.mipmaps == b.mipmaps && a.mutability == b.mutability;
}

namespace {

// What RecordsEqual compares but the name, each of a fixed size.
constexpr size_t kEqualityTailSize = 6 * sizeof(int) + 1 + sizeof(int);
// Writes 29 bytes: six ints at 0, the mipmaps flag at 24 and the mutability at 25. The copy goes
// through memcpy because offset 25 is not aligned for an int. The members must be the ones
// RecordsEqual compares besides the name; one added there has to be added here too, or records
// that differ would share a key.
void AppendEqualityTail(std::string& key, const STextureRecord& record) {
    const int values[] = {record.texParams.min_filter, record.texParams.mag_filter, record.texParams.u_wrap,
                          record.texParams.v_wrap,     record.texParams.w_wrap,     record.texParams.aniso};
    char tail[kEqualityTailSize];
    std::memcpy(tail, values, sizeof values);
    tail[sizeof values] = record.mipmaps ? 1 : 0;
    std::memcpy(tail + sizeof values + 1, &record.mutability, sizeof record.mutability);
    key.append(tail, sizeof tail);
}

// The bytes of a file identity: its fixed-size fields, then its entry, which a fixed-size
// tail follows in a key.
std::string FileBytes(const nuk::SFileIdentity& file) {
    std::string bytes;
    AppendBytes(bytes, file.container);
    AppendBytes(bytes, file.device);
    AppendBytes(bytes, file.inode);
    bytes += file.entry;
    return bytes;
}

// The bytes of the file that name finds as the image readers open it, or empty when it finds
// none.
std::string FileFound(const char* name) {
    ++t_fileLookups;
    nuk::SFileIdentity file;
    // Without a global file system the answer is empty as well. An empty answer keeps the record
    // out of the file index, so it can then be found by name only.
    return g_vfs != nullptr && g_vfs->GetFileIdentity(name, file) ? FileBytes(file) : std::string();
}

}  // namespace

// Two records get the same bytes exactly when RecordsEqual calls them equal. "Wall.TGA" gives the
// 8 bytes "wall.tga", the 0 byte and the 29 bytes of the tail, 38 in all, which is also what is
// reserved.
std::string CTextureManager::IndexKey(const STextureRecord& record) {
    const char* name = record.name != nullptr ? record.name : "";
    std::string key;
    key.reserve(std::strlen(name) + 1 + kEqualityTailSize);
    // strcasecmp compares the bytes as tolower gives them, so equal folded names are exactly
    // the names it calls equal.
    for (const char* c = name; *c != 0; ++c) key.push_back(char(std::tolower(static_cast<unsigned char>(*c))));
    // A name holds no 0 byte, and what follows it has a fixed size: no two keys run together.
    key.push_back(0);
    AppendEqualityTail(key, record);
    return key;
}

// Only for a record whose file is known: with an empty file, records of unrelated textures would
// get the same key. Index, Unindex and FindSameFile test for that before they call it.
std::string CTextureManager::FileKey(const STextureRecord& record) {
    std::string key;
    key.reserve(record.file.size() + 1 + kEqualityTailSize);
    key = record.file;
    // Another spelling may name another reader (a link named ".dds" to a ".tga" file), which
    // would read the file otherwise.
    key.push_back(char(ImageKindOf(ExtensionOf(record.name))));
    AppendEqualityTail(key, record);
    return key;
}

// The lowest id of a key is held in the entry itself, and a set is allocated only for a second
// one. Adding 7, 3 and 9 under one key gives lowest 7, then lowest 3 with {7}, then lowest 3 with
// {7, 9}.
void CTextureManager::AddKey(KeyIndex& index, std::string key, unsigned id) {
    const auto [entry, added] = index.try_emplace(std::move(key));
    SKeyIds& ids = entry->second;
    if (added) {
        ids.lowest = id;
        return;
    }
    if (ids.others == nullptr) ids.others = std::make_unique<std::set<unsigned>>();
    // After the swap id is the larger of the two, so the former lowest id moves into the set and
    // is not lost.
    if (id < ids.lowest) std::swap(id, ids.lowest);
    ids.others->insert(id);
}

// Undoes AddKey. From lowest 3 with {7, 9}, removing 3 moves 7 up and leaves {9}; removing 9 only
// shrinks the set. A key or an id that is not there changes nothing.
void CTextureManager::RemoveKey(KeyIndex& index, const std::string& key, unsigned id) {
    const auto entry = index.find(key);
    if (entry == index.end()) return;
    SKeyIds& ids = entry->second;
    if (id != ids.lowest) {
        if (ids.others != nullptr) ids.others->erase(id);
    } else if (ids.others == nullptr || ids.others->empty()) {
        // The last id takes the entry with it, so an entry that is found holds at least one id and
        // its lowest can be used without a test.
        index.erase(entry);
    } else {
        ids.lowest = *ids.others->begin();
        ids.others->erase(ids.others->begin());
    }
}

// Call it once the name, parameters, mipmaps flag, mutability, file and id are final, because the
// keys are computed from them at this moment.
void CTextureManager::Index(const STextureRecord& record, unsigned id) {
    AddKey(m_index, IndexKey(record), id);
    if (!record.file.empty()) AddKey(m_fileIndex, FileKey(record), id);
}

// The keys are computed again from the record, so it must still hold the values it had when Index
// saw it. After a change the old entries would not be found and would go on naming this id.
void CTextureManager::Unindex(const STextureRecord& record, unsigned id) {
    ++t_recordsCompared;
    RemoveKey(m_index, IndexKey(record), id);
    // Spellings are only given to records found through the file index, so a record without a file
    // has none to forget.
    if (record.file.empty()) return;
    RemoveKey(m_fileIndex, FileKey(record), id);
    for (const std::string& spelling : record.spellings) {
        const auto found = m_spellings.find(spelling);
        // The entry is erased only while it still names this id, so a spelling that has come to
        // stand for another record survives.
        if (found != m_spellings.end() && found->second == id) m_spellings.erase(found);
    }
}

void CTextureManager::SetMutability(STextureRecord& record, int id, int mutability) {
    // Mutability is part of both keys, so the old entries have to go before the value changes.
    // Once indexed again, the record answers requests for the new value and no longer those for
    // the old one.
    Unindex(record, unsigned(id));
    // The spellings that found it asked for its former mutability, as its name did.
    record.spellings.clear();
    record.mutability = mutability;
    Index(record, unsigned(id));
}

// For use after the image was read from its file again. The name may lead to another file by now,
// so the identity is looked up anew. The name key comes out as before, and only the file key can
// change.
void CTextureManager::NoteFileRead(STextureRecord& record, int id) {
    Unindex(record, unsigned(id));
    // The spellings that found the file it was read from before may find another now.
    record.spellings.clear();
    record.file = FileFound(record.name);
    Index(record, unsigned(id));
}

int CTextureManager::FindEqualTexture(const STextureRecord& record) { return FindEqualTexture(record, IndexKey(record)); }

int CTextureManager::FindEqualTexture(const STextureRecord& record, const std::string& key) {
    // Only records of the same key are equal; of those, the first registered (lowest id) one
    // is the answer, as a pass over the list in id order would give.
    const auto entry = m_index.find(key);
    if (entry == m_index.end()) return -1;
    const unsigned id = entry->second.lowest;
    // An id that is no longer set counts as not found, and the caller goes on to make a texture of
    // its own.
    if (!m_list->IsSet(id)) return -1;
    ++t_recordsCompared;
    STextureRecord* other = m_list->At(id);
    if (!RecordsEqual(*other, record)) return -1;
    // A hit gives the caller a reference, to be returned with ReleaseTexture. It also revives a
    // texture whose usage had dropped to 0 but which was not deleted yet.
    ++other->usage;
    return int(id);
}

// Finds a texture that was loaded from the same file under another name. A spelling that succeeded
// once is answered from m_spellings without touching the file system. A new one costs a lookup and
// is then remembered. As with FindEqualTexture, a hit adds one to the usage.
int CTextureManager::FindSameFile(STextureRecord& record, const std::string& key) {
    if (const auto spelling = m_spellings.find(key); spelling != m_spellings.end()) {
        ++t_recordsCompared;
        ++m_list->At(spelling->second)->usage;
        return int(spelling->second);
    }
    // A name that finds no file loads (or fails) as it always did.
    record.file = FileFound(record.name);
    // The identity stays in record.file even when no texture matches, so StoreRecord can index the
    // new record by its file without a second lookup.
    if (record.file.empty()) return -1;
    const auto entry = m_fileIndex.find(FileKey(record));
    if (entry == m_fileIndex.end()) return -1;
    const unsigned id = entry->second.lowest;
    if (!m_list->IsSet(id)) return -1;
    ++t_recordsCompared;
    STextureRecord* other = m_list->At(id);
    ++other->usage;
    // The spelling is kept on both sides: the map leads from it to the id, and the record's own
    // list lets Unindex take it out of the map when the record changes or goes.
    other->spellings.push_back(key);
    m_spellings.emplace(key, id);
    return int(id);
}

// Frees memory only. A GL slot or index entries that the record still holds have to be given back
// before this call, because their owners are not told here.
void CTextureManager::FreeRecord(STextureRecord* record) {
    delete record->image;
    std::free(record->name);
    delete record;
}

void CTextureManager::DeleteRecord(int id) {
    STextureRecord* record = m_list->Detach(unsigned(id));
    if (record == nullptr) return;
    // The keys are built from the name and the file, so the index entries have to go while the
    // record still has both.
    Unindex(*record, unsigned(id));
    delete record->image;
    record->image = nullptr;
    // A record that never got a slot has -1 here, which FreeTextureSlot ignores. The slot is also
    // given back while the record still exists, since its number is read from there.
    FreeTextureSlot(record->glSlot);
    FreeRecord(record);
}

const STextureRecord* CTextureManager::GetRecord(int id) const {
    // Null covers both a manager before Init and an id without a record, so callers have one case
    // to test.
    if (m_list == nullptr) return nullptr;
    return m_list->IsSet(unsigned(id)) ? m_list->At(unsigned(id)) : nullptr;
}

int CTextureManager::GetListSize() const { return m_list != nullptr ? int(m_list->SlotCount()) : 0; }

// Makes sure that one more record fits, and answers whether it does. A free slot is used first,
// then the list grows up to kMaxTextures, and at that limit the textures nobody uses are deleted
// to make room.
bool CTextureManager::GrowList() {
    if (m_list->LiveCount() < m_list->SlotCount()) {
        // Having room again arms the full-list report for the next time the limit is reached.
        m_fullListShown = false;
        return true;
    }
    if (int(m_list->SlotCount()) < kMaxTextures) {
        const unsigned grown = m_list->SlotCount() + kListGrowth;
        // The last step is cut off at kMaxTextures, so the list does not outgrow the table of GL
        // name slots, which has that many entries in use.
        m_list->Resize(grown < unsigned(kMaxTextures) ? grown : unsigned(kMaxTextures));
    } else {
        DeleteUnusedTextures();
        // The full list is shown and reported once: until it has room again, each texture more
        // is refused at the cost of the pass above, not of printing every texture again (a
        // model of thousands of textures over the limit would print millions of lines).
        if (m_fullListShown && m_list->LiveCount() >= m_list->SlotCount()) return false;
        PrintRamResidentTextures();
        PrintNotRamResidentTextures();
        PrintTextureResidency();
        m_fullListShown = m_list->LiveCount() >= m_list->SlotCount();
        if (m_fullListShown) NUK_ASSERT_FATAL("too many textures!");
    }
    CConsole::Printf(GetTextureConsole(), MT_DEBUG, 1, "Resiznul se texlist!\n");
    return m_list->LiveCount() < m_list->SlotCount();
}

// Takes over the record whatever happens: when it cannot be stored, its slot and memory are freed
// here and the answer is -1. Callers therefore return the result directly and must not use the
// record after a failure.
int CTextureManager::StoreRecord(STextureRecord* record) {
    if (!GrowList()) {
        FreeTextureSlot(record->glSlot);
        FreeRecord(record);
        return -1;
    }
    const auto it = m_list->Add(record);
    if (it == m_list->end()) {
        FreeTextureSlot(record->glSlot);
        FreeRecord(record);
        return -1;
    }
    // Indexing waits until the list has given the id and the callers have settled every compared
    // member.
    Index(*record, unsigned(it.Index()));
    return int(it.Index());
}

// =============================================================================================
// Adding textures
// =============================================================================================

int CTextureManager::AddTexture(const char* fileName, int mutability, bool mipmaps, int texFormat,
                                const STexParams* params, bool flipRows, bool cubeMap, bool dontScale) {
    // A null name is treated as an empty one. That has no extension, so the request ends in a
    // refusal and not in a crash.
    if (fileName == nullptr) fileName = "";
    if (m_list == nullptr) {
        NUK_ASSERT_RLS("texture manager used before Init: %s\n", fileName);
        return -1;
    }
    const EImageKind kind = ImageKindOf(ExtensionOf(fileName));
    // Checked before a record exists, so a refused path leaves nothing to free.
    if (thisApp != nullptr && !thisApp->IsValidPath(fileName)) {
        CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "Invalid path: \"%s\"\n", fileName);
        return -1;
    }

    STextureRecord* record = new STextureRecord;
    record->name = CopyName(fileName);
    if (record->name == nullptr) {
        delete record;
        return -1;
    }
    record->kind = 0;
    record->mipmaps = mipmaps;
    record->texParams = params != nullptr ? *params : m_defaultTexParams;
    record->mutability = mutability;
    record->cubeMap = cubeMap;
    record->dont_scale = dontScale;
    // Runs before the key is made. A request without mipmaps and with min_filter 5 is held as 1,
    // so the same request made again also turns into 1 and finds this texture.
    CorrectMinFilter(*record);

    // A name equal but for letter case finds its texture first; another spelling of the same
    // file finds it by the file.
    const std::string key = IndexKey(*record);
    int equal = FindEqualTexture(*record, key);
    // The name search needs no file system, so the file is only looked up when it fails. Names
    // with an unsupported extension skip the lookup, because they are refused below anyway.
    if (equal < 0 && kind != ik_unsupported) equal = FindSameFile(*record, key);
    if (equal >= 0) {
        CConsole::Printf(GetTextureConsole(), MT_LOAD_OK, 2, "Reuseing texture: %s\n", fileName);
        // The record served only as the search pattern. The search has already counted the
        // caller's reference on the texture it found.
        FreeRecord(record);
        return equal;
    }

    CConsole::Printf(GetTextureConsole(), MT_LOAD_OK, 2, "Adding texture: %s\n", fileName);
    record->image = MakeImage(kind);
    if (record->image == nullptr) {
        CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "Unsupported format: \"%s\"\n", fileName);
        NUK_ASSERT_RLS("unsupported format");
        FreeRecord(record);
        return -1;
    }
    // No slot has been taken and nothing is registered yet, so a failed load only needs
    // FreeRecord.
    if (record->image->Load(fileName, mipmaps, texFormat, flipRows) != 0) {
        CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "Can't load file: \"%s\"\n", fileName);
        NUK_ASSERT_RLS("file not found %s", fileName);
        FreeRecord(record);
        return -1;
    }
    // Scaling comes before the size is copied into the record. With a divisor of 2, a mipmapped
    // 1024 x 512 image drops its largest level and is registered as 512 x 256.
    if (!dontScale) record->image->Scale(m_scaleDivisor);

    record->volume = record->image->IsVolume();
    // Nothing is sent to OpenGL here; this flag makes the first PrepareTexture do it. When no slot
    // is free the record is stored with -1, and CreateTextureObject tries again.
    record->needsGLObject = true;
    record->glSlot = AllocTextureSlot();
    record->modified = false;
    record->usage = 1;
    record->bitsPerPixel = record->image->GetBitsPerPixel();
    record->width = record->image->GetWidth();
    record->height = record->image->GetHeight();
    if (record->image->IsCompressed()) record->mutability = TEX_IMMUTABLE;
    return StoreRecord(record);
}

int CTextureManager::AddTextureWithDefaults(const char* fileName) {
    return AddTexture(fileName, m_defaultMutability, m_defaultMipmaps, 0, &m_defaultTexParams, false, false, false);
}

int CTextureManager::CreateDynamicTexture(const char* name, int width, int height, unsigned char fill,
                                          GLenum internalFormat, int mutability, bool bgr, const STexParams* params,
                                          bool mipmaps, bool pixelsOnDemand) {
    GLenum format = 0, type = GL_UNSIGNED_BYTE;
    int components = 0, bytesPerPixel = 0;
    bool packed = false;
    GetFormatInfo(internalFormat, bgr, &format, &type, &components, &bytesPerPixel, &packed);
    return AddDynamicTexture(name, width, height, fill, internalFormat, format, components, bytesPerPixel, packed,
                             type, mutability, params, mipmaps, pixelsOnDemand);
}

int CTextureManager::AddDynamicTexture(const char* name, int width, int height, unsigned char fill,
                                       GLenum internalFormat, GLenum format, int components, int bytesPerPixel,
                                       bool packed, GLenum type, int mutability, const STexParams* params,
                                       bool mipmaps, bool pixelsOnDemand) {
    if (m_list == nullptr) {
        NUK_ASSERT_RLS("texture manager used before Init: %s\n", name != nullptr ? name : "");
        return -1;
    }
    STextureRecord* record = new STextureRecord;
    const bool named = name != nullptr && name[0] != 0;
    if (named) {
        record->name = CopyName(name);
        record->kind = 1;
    } else {
        char unnamed[32];
        // The record's address in hex is unique as long as the record lives, so two unnamed
        // textures are not taken for one another. A 64-bit address needs 18 of the 32 bytes: the
        // star, 16 digits and the closing 0.
        std::snprintf(unnamed, sizeof unnamed, "*%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record)));
        record->name = CopyName(unnamed);
        record->kind = 2;
    }
    if (record->name == nullptr) {
        delete record;
        return -1;
    }
    record->dont_scale = true;
    record->mipmaps = mipmaps;
    record->texParams = params != nullptr ? *params : m_defaultTexParams;
    record->mutability = mutability;
    record->width = width;
    record->height = height;
    record->bitsPerPixel = bytesPerPixel * 8;
    CorrectMinFilter(*record);

    // Size, format and fill take no part in the comparison. A request that agrees in name,
    // parameters, mipmaps flag and mutability gets the existing texture with the size it already
    // has.
    const int equal = FindEqualTexture(*record);
    if (equal >= 0) {
        CConsole::Printf(GetTextureConsole(), MT_LOAD_OK, 2, "Reusing (dyn.) texture: %s\n", record->name);
        FreeRecord(record);
        return equal;
    }
    CConsole::Printf(GetTextureConsole(), MT_LOAD_OK, 2, "Creating (dyn.) texture: %s [%ix%i]\n", record->name, width,
                     height);
    // The extension of a given name selects the image class: "sky.dds" makes a CDdsImage, "sky" a
    // plain CRawImage, and "sky.bmp" is refused. Generated names always get a CRawImage.
    const char* extension = named ? ExtensionOf(name) : nullptr;
    record->image = extension == nullptr ? new CRawImage : MakeImage(ImageKindOf(extension));
    if (record->image == nullptr) {
        CConsole::Printf(GetTextureConsole(), MT_LOAD_ERROR, 1, "Unsupported format: \"%s\"\n", record->name);
        NUK_ASSERT_FATAL("unsupported format");
        FreeRecord(record);
        return -1;
    }
    if (named) record->image->SetName(name);
    if (mutability != TEX_IMMUTABLE && type == GL_FLOAT && packed)
        NUK_ASSERT_RLS("float16 textury musi byt immutable!\n");
    // Waiting with the pixels is possible only where they will be needed later and where
    // MakeDeferredPixels can make them, which it does without mip levels. In other cases the wish
    // is ignored.
    const bool deferred = pixelsOnDemand && mutability != TEX_IMMUTABLE && !mipmaps;
    // The last argument leaves out the pixel memory for immutable and deferred textures. Their
    // image still knows its layout and data size, which is all CreateTextureObject needs to
    // reserve storage.
    if (record->image->Create(width, height, 1, components, bytesPerPixel, packed, type, fill, format, internalFormat,
                              mipmaps, false, mutability == TEX_IMMUTABLE || deferred) != 0) {
        FreeRecord(record);
        return -1;
    }
    record->pixelsOnDemand = deferred;
    // Kept because MakeDeferredPixels has to fill the pixels with the same value later.
    record->fill = fill;
    record->bitsPerPixel = record->image->GetBitsPerPixel();
    record->width = record->image->GetWidth();
    record->height = record->image->GetHeight();
    record->needsGLObject = true;
    record->glSlot = AllocTextureSlot();
    record->modified = false;
    record->usage = 1;
    return StoreRecord(record);
}

int CTextureManager::CreateRenderTexture(const char* name, CBasicOglWnd* pbufferWnd, GLenum internalFormat,
                                         int buffer) {
    if (pbufferWnd == nullptr) {
        NUK_ASSERT_RLS("render texture without a pbuffer: %s\n", name != nullptr ? name : "");
        return -1;
    }
    // The texture takes its size from the pbuffer. TEX_IMMUTABLE means that Create allocates no
    // pixels, so the GL object starts as storage without content.
    const int id = CreateDynamicTexture(name, pbufferWnd->GetWidth(), pbufferWnd->GetHeight(), 0, internalFormat,
                                        TEX_IMMUTABLE, false, &m_defaultTexParams, false);
    if (id < 0) return id;
    STextureRecord* record = m_list->At(unsigned(id));
    record->renderTexture = true;
    record->pbufferWnd = pbufferWnd;
    record->buffer = buffer;
    return id;
}

void CTextureManager::GetFormatInfo(GLenum internalFormat, bool bgr, GLenum* format, GLenum* type, int* components,
                                    int* bytesPerPixel, bool* packed) {
    struct SRow {
        GLenum internalFormat, format, bgrFormat, type, bgrType;
        int components, bytesPerPixel;
        bool packed;
    };
    // In a packed row the pixel is one unit: GL_RGBA4 has 4 components in 2 bytes. The 16-bit
    // float rows are packed GL_FLOAT, for example 3 components in 6 bytes, and that pair is what
    // UploadType turns into half floats.
    static const SRow kRows[] = {
        {GL_ALPHA8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 1, 1, false},
        {GL_LUMINANCE8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 1, 1, false},
        {GL_LUMINANCE4_ALPHA4, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 2, 1, true},
        {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 2, 2, false},
        {GL_INTENSITY8, GL_INTENSITY, GL_INTENSITY, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 1, 1, false},
        {GL_RGB8, GL_RGB, GL_BGR, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 3, 3, false},
        {GL_RGBA4, GL_RGBA, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_SHORT_4_4_4_4_REV, 4, 2, true},
        {GL_RGB5_A1, GL_RGBA, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1, GL_UNSIGNED_SHORT_1_5_5_5_REV, 4, 2, true},
        {GL_RGBA8, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 4, 4, false},
        {GL_DEPTH_COMPONENT16_ARB, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 1, 2, false},
        {GL_DEPTH_COMPONENT24_ARB, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 1, 3, false},
        {GL_DEPTH_COMPONENT32_ARB, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 1, 4, false},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 3, 8, false},
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 4, 8, false},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 4, 16, false},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 4, 16, false},
        {GL_RGBA_FLOAT32_ATI, GL_RGBA, GL_RGBA, GL_FLOAT, GL_FLOAT, 4, 16, false},
        {GL_RGB_FLOAT32_ATI, GL_RGB, GL_RGB, GL_FLOAT, GL_FLOAT, 3, 12, false},
        {GL_ALPHA_FLOAT32_ATI, GL_ALPHA, GL_ALPHA, GL_FLOAT, GL_FLOAT, 1, 4, false},
        {GL_INTENSITY_FLOAT32_ATI, GL_INTENSITY, GL_INTENSITY, GL_FLOAT, GL_FLOAT, 1, 4, false},
        {GL_LUMINANCE_FLOAT32_ATI, GL_LUMINANCE, GL_LUMINANCE, GL_FLOAT, GL_FLOAT, 1, 4, false},
        {GL_LUMINANCE_ALPHA_FLOAT32_ATI, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_FLOAT, GL_FLOAT, 2, 8, false},
        {GL_RGBA_FLOAT16_ATI, GL_RGBA, GL_RGBA, GL_FLOAT, GL_FLOAT, 4, 8, true},
        {GL_RGB_FLOAT16_ATI, GL_RGB, GL_RGB, GL_FLOAT, GL_FLOAT, 3, 6, true},
        {GL_ALPHA_FLOAT16_ATI, GL_ALPHA, GL_ALPHA, GL_FLOAT, GL_FLOAT, 1, 2, true},
        {GL_INTENSITY_FLOAT16_ATI, GL_INTENSITY, GL_INTENSITY, GL_FLOAT, GL_FLOAT, 1, 2, true},
        {GL_LUMINANCE_FLOAT16_ATI, GL_LUMINANCE, GL_LUMINANCE, GL_FLOAT, GL_FLOAT, 1, 2, true},
        {GL_LUMINANCE_ALPHA_FLOAT16_ATI, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_FLOAT, GL_FLOAT, 2, 4, true},
    };
    *format = 0;
    *type = GL_UNSIGNED_BYTE;
    *components = 0;
    *bytesPerPixel = 0;
    *packed = false;
    // A format that is not listed leaves the zeros set above. A pixel size of 0 then makes
    // CRawImage::Create refuse the texture, so no separate error is needed here.
    for (const SRow& row : kRows) {
        if (row.internalFormat != internalFormat) continue;
        *format = bgr ? row.bgrFormat : row.format;
        *type = bgr ? row.bgrType : row.type;
        *components = row.components;
        *bytesPerPixel = row.bytesPerPixel;
        *packed = row.packed;
        return;
    }
}

// =============================================================================================
// Releasing
// =============================================================================================

int CTextureManager::ReleaseTexture(int id, bool deleteNow) {
    if (m_list == nullptr || !m_list->IsSet(unsigned(id))) {
        NUK_ASSERT_RLS("Texture %i doesn't exist!\n", id);
        return -1;
    }
    STextureRecord* record = m_list->At(unsigned(id));
    // A record can still be registered at usage 0, after a release that did not delete it.
    // Refusing the call keeps the count from going negative.
    if (record->usage <= 0) {
        NUK_ASSERT_RLS("Texture %i has already usage 0!\n", id);
        return -1;
    }
    // The count goes down in either case. With deleteNow false the record stays at 0 with its
    // pixels and GL object, until DeleteUnusedTextures removes it or a new request takes it up
    // again.
    if (--record->usage == 0 && deleteNow) DeleteRecord(id);
    return 0;
}

void CTextureManager::DeleteUnusedTextures() {
    if (m_list == nullptr) return;
    // The walk goes over slot numbers, so deleting the record at the current one does not disturb
    // it.
    for (unsigned id = 0; id < m_list->SlotCount(); ++id)
        if (m_list->IsSet(id) && m_list->At(id)->usage == 0) DeleteRecord(int(id));
}

// =============================================================================================
// Access
// =============================================================================================

CRawImage* CTextureManager::GetTextureImage(int id) {
    // A negative id is only reported; the answer still comes from GetRecord below.
    if (id < 0) NUK_ASSERT_RLS("invalid texture id: %i\n", id);
    STextureRecord* record = const_cast<STextureRecord*>(GetRecord(id));
    if (record == nullptr) return nullptr;
    // The caller may read or write the pixels of the image it gets, so deferred ones are made now.
    // The image still belongs to the record.
    MakeDeferredPixels(*record);
    return record->image;
}

void CTextureManager::MakeDeferredPixels(STextureRecord& record) {
    if (!record.pixelsOnDemand) return;
    // Tried once: an image that could not get its pixels reports it once and is uploaded as
    // storage only, like any image without pixels.
    record.pixelsOnDemand = false;
    CRawImage* image = record.image;
    if (image == nullptr || image->GetImageData() != nullptr) return;
    // The arguments are taken from the image by value before Create begins, so it is rebuilt with
    // its own layout, this time with memory. Mipmaps can be false because only images without them
    // are deferred.
    image->Create(image->GetWidth(), image->GetHeight(), 1, image->GetComponents(), image->GetBytesPerPixel(),
                  image->IsPacked(), image->GetType(), record.fill, image->GetFormat(), image->GetInternalFormat(),
                  false, false, false);
}

const char* CTextureManager::GetTextureName(int id) {
    const STextureRecord* record = GetRecord(id);
    return record != nullptr ? record->name : nullptr;
}

bool CTextureManager::SetTextureModified(int id) {
    STextureRecord* record = const_cast<STextureRecord*>(GetRecord(id));
    // An immutable texture has no pixels to send again, so the mark is refused. A
    // TEX_IMMUTABLE_AFTER_UPLOAD texture accepts it until PrepareTexture has uploaded the change
    // and made it immutable.
    if (record == nullptr || record->mutability == TEX_IMMUTABLE) return false;
    record->modified = true;
    return true;
}

// =============================================================================================
// GL name slots
// =============================================================================================

int CTextureManager::AllocTextureSlot() {
    // The search starts behind the slot handed out last and wraps round once. With slots 0 to 4
    // taken and slot 2 freed again, the next answer is 5, and 2 is reused only after the search
    // has reached the end.
    for (int i = m_nextSlot; i < m_slotCount; ++i) {
        if (m_slots[i] != 0) continue;
        m_slots[i] = 1;
        m_nextSlot = i + 1;
        return i;
    }
    for (int i = 0; i < m_nextSlot && i < m_slotCount; ++i) {
        if (m_slots[i] != 0) continue;
        m_slots[i] = 1;
        m_nextSlot = i + 1;
        return i;
    }
    // With every slot taken the start moves to the end. The next call then skips the first loop,
    // and the second one covers the whole table, so a slot freed in the meantime is found.
    m_nextSlot = m_slotCount;
    return -1;
}

void CTextureManager::FreeTextureSlot(int slot) {
    // Callers pass the slot of any record, and -1 means it never got one.
    if (slot < 0 || slot >= m_slotCount) return;
    const GLuint name = GLuint(slot + 1);
    CMainWndContext context;
    // GL ignores names that have no object, so a slot whose texture was never prepared can be
    // freed the same way.
    glDeleteTextures(1, &name);
    KGL_CHECK();
    m_slots[slot] = 0;
}

// =============================================================================================
// Reports
// =============================================================================================

int CTextureManager::PrintTextureResidency() {
    std::vector<GLuint> names;
    std::vector<int> sizes;
    int registeredSum = 0, fontSum = 0, otherSum = 0;
    if (m_list != nullptr) {
        for (unsigned id = 0; id < m_list->SlotCount(); ++id) {
            if (!m_list->IsSet(id)) continue;
            const STextureRecord* record = m_list->At(id);
            const int size = record->image != nullptr ? record->image->GetDataSize() : 0;
            // Both sums use the data size, which the image keeps after FreePixels, so textures
            // that live only in OpenGL are counted too. The prefix is compared with letter case.
            if (std::strncmp(record->name, "font", 4) == 0)
                fontSum += size;
            else
                otherSum += size;
            // Names without a GL object are left out, because glAreTexturesResident fails with an
            // error when one of the names is not a texture.
            if (record->needsGLObject || record->glSlot < 0) continue;
            names.push_back(GLuint(record->glSlot + 1));
            sizes.push_back(size);
            registeredSum += size;
        }
    }
    int residentCount = 0, residentSum = 0;
    if (!names.empty()) {
        std::vector<GLboolean> resident(names.size(), GL_FALSE);
        const GLboolean all = glAreTexturesResident(GLsizei(names.size()), names.data(), resident.data());
        KGL_CHECK();
        for (size_t i = 0; i < names.size(); ++i) {
            // When all textures are resident, GL answers GL_TRUE and leaves the array untouched.
            // The entries therefore count only if the overall answer was something else.
            if (all != GL_TRUE && resident[i] != GL_TRUE) continue;
            ++residentCount;
            residentSum += sizes[i];
        }
    }
    return CConsole::Printf(GetTextureConsole(), MT_INFO, 1,
                            "textures resident: %i of %i, resid: %i reged: %i\ntexture sizes: fonts %i other %i\n",
                            residentCount, int(names.size()), residentSum, registeredSum, fontSum, otherSum);
}

int CTextureManager::PrintMemoryList(bool mutableOnes) {
    IConsole* console = GetTextureConsole();
    CConsole::Printf(console, MT_INFO, 1, mutableOnes ? "ram resident texs:\n" : "not ram resident texs:\n");
    int total = 0;
    if (m_list != nullptr) {
        for (unsigned id = 0; id < m_list->SlotCount(); ++id) {
            if (!m_list->IsSet(id)) continue;
            const STextureRecord* record = m_list->At(id);
            // Only TEX_MUTABLE is listed as resident in memory. A TEX_IMMUTABLE_AFTER_UPLOAD
            // texture appears in the other list even while it still has its pixels.
            if ((record->mutability == TEX_MUTABLE) != mutableOnes) continue;
            // The size outlives the pixels, so the total of the second list includes bytes that
            // have already been freed from system memory.
            const int size = record->image != nullptr ? record->image->GetDataSize() : 0;
            CConsole::Printf(console, MT_INFO, 1, "fname:%s size:%i %s %s usage:%i\n", record->name, size,
                             record->dont_scale ? "dont_scale" : "scale", record->needsGLObject ? "unreged" : "reged",
                             record->usage);
            total += size;
        }
    }
    return CConsole::Printf(console, MT_INFO, 1,
                            mutableOnes ? "total ram resident texs size:%i\n" : "total not ram resident texs size:%i\n",
                            total);
}

int CTextureManager::PrintRamResidentTextures() { return PrintMemoryList(true); }
int CTextureManager::PrintNotRamResidentTextures() { return PrintMemoryList(false); }

void CTextureManager::GetMemUsage(CMemUsageList& list) {
    long long bytes = sizeof(*this);
    if (m_list != nullptr) {
        // Empty slots are counted like full records. The image bytes are not part of this sum and
        // reach the list through the merged entries.
        bytes += static_cast<long long>(m_list->SlotCount()) * sizeof(STextureRecord);
        for (unsigned id = 0; id < m_list->SlotCount(); ++id) {
            if (!m_list->IsSet(id)) continue;
            const STextureRecord* record = m_list->At(id);
            bytes += static_cast<long long>(std::strlen(record->name)) + 1;
            if (record->image == nullptr) continue;
            CMemUsageList images;
            record->image->GetMemUsage(images);
            list.Merge(images);
        }
    }
    list.AddEntry(int(bytes), "TextureManager", false);
}

// =============================================================================================
// OpenGL objects and uploads
// =============================================================================================

GLenum CTextureManager::TargetOf(const STextureRecord& record) const {
    // Every GL call for a texture has to use this answer, since GL fixes the target of a name at
    // its first bind. A cube map goes before a volume, and a volume without the 3D texture
    // extension is treated as a 2D texture.
    if (record.cubeMap) return GL_TEXTURE_CUBE_MAP_ARB;
    if (record.volume && HasExtension(gle_GL_EXT_texture3D)) return GL_TEXTURE_3D;
    return GL_TEXTURE_2D;
}

// GL stores these values in the texture object, so the texture must already be bound to target.
void CTextureManager::SetSamplingParameters(GLenum target, STextureRecord& record) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, WrapMode(record.texParams.u_wrap, "invalid horz wrap mode!\n"));
    KGL_CHECK();
    glTexParameteri(target, GL_TEXTURE_WRAP_T, WrapMode(record.texParams.v_wrap, "invalid vert wrap mode!\n"));
    KGL_CHECK();
    if (target == GL_TEXTURE_3D) {
        glTexParameteri(target, GL_TEXTURE_WRAP_R, WrapMode(record.texParams.w_wrap, "invalid depth wrap mode!\n"));
        KGL_CHECK();
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, MinFilter(record.texParams.min_filter));
    KGL_CHECK();
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, MagFilter(record.texParams.mag_filter));
    KGL_CHECK();
    // Only a driver with the extension knows the parameter.
    if (HasExtension(gle_GL_EXT_texture_filter_anisotropic)) {
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, record.texParams.aniso);
        KGL_CHECK();
    }
    // A texture is complete only up to the levels its image has.
    const CRawImage* image = record.image;
    // An image with levels 0 to 3 gives 3, and one without mip levels gives 0. GL's own default of
    // 1000 would make it expect a chain down to 1 x 1.
    const int topLevel = image != nullptr && image->IsMipmapped() ? image->GetTopLevel() : 0;
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, topLevel);
    KGL_CHECK();
}

void CTextureManager::CreateTextureObject(STextureRecord& record) {
    CorrectMinFilter(record);
    CMainWndContext context;
    if (record.glSlot < 0) {
        // The record was stored without a slot because all were taken. Textures may have been
        // released since then, so the search is worth repeating.
        record.glSlot = AllocTextureSlot();
        if (record.glSlot < 0) {
            NUK_ASSERT_FATAL("no avail texid found!\n");
            return;
        }
        if (glIsTexture(GLuint(record.glSlot + 1))) NUK_ASSERT_RLS("texture object:%i already exists!\n", record.glSlot + 1);
    }
    const GLenum target = TargetOf(record);
    // The first bind of a name creates the texture object, and the calls that follow act on it.
    glBindTexture(target, GLuint(record.glSlot + 1));
    KGL_CHECK();
    SetSamplingParameters(target, record);

    CRawImage* image = record.image;
    // A fill of the storage is not needed when pixels exist, because the upload allocates it.
    // Deferred pixels have to be made before this point, or the texture would get storage without
    // content.
    if (image != nullptr && image->GetImageData() != nullptr) {
        UploadTexture(record);
    } else if (image != nullptr) {
        // Storage only: immutable dynamic textures, render textures, and images that lost
        // their pixels.
        const GLenum type = UploadType(*image);
        if (target == GL_TEXTURE_CUBE_MAP_ARB) {
            // A cube map is complete only when all six faces have the same size and format, so
            // each one gets storage. The face targets are consecutive GL constants.
            for (int face = 0; face < 6; ++face)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, 0, GLint(image->GetInternalFormat()),
                             image->GetWidth(), image->GetHeight(), 0, image->GetFormat(), type, nullptr);
        } else if (target == GL_TEXTURE_3D && kgl::glTexImage3DEXT != nullptr) {
            kgl::glTexImage3DEXT(GL_TEXTURE_3D, 0, GLenum(image->GetInternalFormat()), image->GetWidth(),
                                 image->GetHeight(), image->GetDepth(), 0, image->GetFormat(), type, nullptr);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(image->GetInternalFormat()), image->GetWidth(), image->GetHeight(), 0,
                         image->GetFormat(), type, nullptr);
        }
        KGL_CHECK();
    }
    // A lookup in a depth texture answers the result of a comparison and not the depth: 1 where
    // the r coordinate is at most the stored value. With GL_INTENSITY that result appears in all
    // four channels.
    if (image != nullptr && image->GetFormat() == GL_DEPTH_COMPONENT && target == GL_TEXTURE_2D) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
        KGL_CHECK();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
        KGL_CHECK();
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_INTENSITY);
        KGL_CHECK();
    }
}

void CTextureManager::UploadLevel2D(GLenum target, int level, const STextureRecord& record, int width, int height,
                                    int pitch, const void* pixels) {
    const CRawImage& image = *record.image;
    // The row layout is set for every level because the pitch changes with its width. It stays in
    // force afterwards, so the callers end with ResetUnpackRows.
    SetUnpackRows(pitch, width, image.GetBytesPerPixel());
    glTexImage2D(target, level, GLint(image.GetInternalFormat()), width, height, 0, image.GetFormat(), UploadType(image),
                 pixels);
    KGL_CHECK();
}

void CTextureManager::UploadCompressedLevel(GLenum target, int level, const STextureRecord& record, int width,
                                            int height, const void* pixels) {
    const CRawImage& image = *record.image;
    if (kgl::glCompressedTexImage2DARB == nullptr) {
        NUK_ASSERT_RLS("compressed textures not supported: %s\n", record.name);
        return;
    }
    // S3TC stores whole 4 x 4 blocks: a 6 x 6 level with 8-byte blocks takes 2 x 2 blocks, 32
    // bytes. GL rejects the upload when the byte count does not fit the size and format.
    const long long bytes = CompressedLevelBytes(width, height, image.GetBlockSize());
    kgl::glCompressedTexImage2DARB(target, level, image.GetInternalFormat(), width, height, 0, GLsizei(bytes), pixels);
    KGL_CHECK();
}

// Sends every level the image holds, for all faces or slices. The texture must be bound and the
// image present. A level without pixels is skipped.
void CTextureManager::UploadTexture(STextureRecord& record) {
    CRawImage& image = *record.image;
    const int levels = image.IsMipmapped() ? image.GetTopLevel() + 1 : 1;
    const GLenum target = TargetOf(record);

    auto levelOf = [&](int side, int level, int* w, int* h, int* pitch) -> const unsigned char* {
        const unsigned char* pixels = image.GetSidePixels(side, level);
        const SMipLevel* table = image.GetMipTable();
        const int entries = image.GetMipEntryCount();
        // The table holds all levels of one side before the next side. With a top level of 3, face
        // 2 at level 1 is entry 4 * 2 + 1 = 9. Where no entry exists, the size comes from the
        // image and the pitch is that of level 0.
        const long index = long(image.GetTopLevel() + 1) * side + level;
        if (table != nullptr && index < entries) {
            *w = table[index].width;
            *h = table[index].height;
            *pitch = table[index].pitch;
        } else {
            *w = image.GetWidth(level);
            *h = image.GetHeight(level);
            *pitch = image.GetRowPitch();
        }
        return pixels;
    };

    if (target == GL_TEXTURE_CUBE_MAP_ARB) {
        if (record.volume) NUK_ASSERT_RLS("!t->tex3D");
        for (int level = 0; level < levels; ++level) {
            for (int face = 0; face < 6; ++face) {
                int w = 0, h = 0, pitch = 0;
                const unsigned char* pixels = levelOf(face, level, &w, &h, &pitch);
                if (pixels == nullptr) continue;
                const GLenum faceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + GLenum(face);
                if (image.IsCompressed())
                    UploadCompressedLevel(faceTarget, level, record, w, h, pixels);
                else
                    UploadLevel2D(faceTarget, level, record, w, h, pitch, pixels);
            }
        }
    } else if (target == GL_TEXTURE_3D) {
        if (image.IsCompressed()) {
            NUK_ASSERT_RLS("compressed 3D texs not implemented yet\n");
        } else if (kgl::glTexImage3DEXT != nullptr) {
            // Each level holds its slices one after another, half as many as the level above.
            for (int level = 0, depth = image.GetDepth(); level < levels; ++level, depth = Half(depth)) {
                int w = 0, h = 0, pitch = 0;
                // Only the address of slice 0 is asked for. GL reads the other slices of the level
                // straight on from there, so they must follow it without a gap.
                const unsigned char* pixels = levelOf(0, level, &w, &h, &pitch);
                if (pixels == nullptr) continue;
                SetUnpackRows(pitch, w, image.GetBytesPerPixel());
                kgl::glTexImage3DEXT(GL_TEXTURE_3D, level, image.GetInternalFormat(), w, h, depth, 0, image.GetFormat(),
                                     UploadType(image), pixels);
                KGL_CHECK();
            }
        }
    } else {
        // A volume also comes this way when 3D textures are not available, and then only its slice
        // 0 is uploaded.
        for (int level = 0; level < levels; ++level) {
            int w = 0, h = 0, pitch = 0;
            const unsigned char* pixels = levelOf(0, level, &w, &h, &pitch);
            if (pixels == nullptr) continue;
            if (image.IsCompressed())
                UploadCompressedLevel(GL_TEXTURE_2D, level, record, w, h, pixels);
            else
                UploadLevel2D(GL_TEXTURE_2D, level, record, w, h, pitch, pixels);
        }
    }
    ResetUnpackRows();
}

void CTextureManager::UploadModified(STextureRecord& record) {
    CRawImage& image = *record.image;
    const GLenum target = TargetOf(record);
    if (image.GetType() == GL_FLOAT && !record.floatUpdateReported) {
        // Reported once per texture: a texture updated every frame would report every frame.
        record.floatUpdateReported = true;
        NUK_ASSERT_RLS("update of float textures not implemented!\n");
    }
    // PrepareTexture does not bind a modified texture itself, so this happens before the test for
    // pixels: the texture ends up bound even when there is nothing to upload.
    glBindTexture(target, GLuint(record.glSlot + 1));
    KGL_CHECK();
    if (image.GetImageData() == nullptr) return;
    // Cube maps, volumes and compressed images are sent with the levels they hold, and none is
    // computed anew. Whoever changes such an image has to update its smaller levels as well.
    if (target != GL_TEXTURE_2D || image.IsCompressed()) {
        UploadTexture(record);
        return;
    }
    // A 2D image: level 0 as it stands, the other levels computed anew from it.
    UploadLevel2D(GL_TEXTURE_2D, 0, record, image.GetWidth(0), image.GetHeight(0),
                  image.IsMipmapped() && image.GetMipTable() != nullptr ? image.GetMipTable()[0].pitch
                                                                        : image.GetRowPitch(),
                  image.GetLevelPixels(0));
    if (image.IsMipmapped() && image.GetMipTable() != nullptr) {
        const SMipLevel* table = image.GetMipTable();
        // The levels are worked out in rising order, since each is halved from the one just made.
        // Changing level 0 is therefore enough for a 2D image, and whatever its smaller levels
        // held is overwritten.
        for (int level = 1; level <= image.GetTopLevel() && level < image.GetMipEntryCount(); ++level) {
            HalveImage(image.GetBytesPerPixel(), image.GetComponents(), image.IsPacked(), table[level - 1].width,
                       table[level - 1].height, image.GetLevelPixels(level - 1), image.GetLevelPixels(level),
                       image.GetType());
            UploadLevel2D(GL_TEXTURE_2D, level, record, table[level].width, table[level].height, table[level].pitch,
                          image.GetLevelPixels(level));
        }
    }
    ResetUnpackRows();
}

int CTextureManager::PrepareTexture(int id) {
    // An id of -1 means no texture. It is accepted without a report and leaves the current binding
    // alone.
    if (id == -1) return 0;
    STextureRecord* record = const_cast<STextureRecord*>(GetRecord(id));
    if (record == nullptr) {
        NUK_ASSERT_RLS("can't prepare: %i\n", id);
        return 0;
    }
    if (record->needsGLObject) {
        // The order matters: CreateTextureObject uploads pixels if it finds them and only reserves
        // storage if not, so deferred pixels have to exist first.
        MakeDeferredPixels(*record);
        CreateTextureObject(*record);
        // OpenGL has its own copy by now, so an immutable texture gives up the one in memory. With
        // m_forceTexsMutable set, the pixels stay.
        if (record->mutability == TEX_IMMUTABLE && !m_forceTexsMutable && record->image != nullptr)
            record->image->FreePixels();
        record->needsGLObject = false;
    }
    // The flag survives the creation above, so a texture modified before its first use is uploaded
    // a second time here, with the smaller levels of a 2D image computed from level 0.
    if (!record->modified) {
        glBindTexture(TargetOf(*record), GLuint(record->glSlot + 1));
        KGL_CHECK();
    } else if (record->image != nullptr) {
        UploadModified(*record);
        if (record->mutability == TEX_IMMUTABLE_AFTER_UPLOAD) {
            // Goes through SetMutability because the value is part of the index keys; a plain
            // assignment would leave the record under its old key. The upload has to be finished
            // before the pixels are freed.
            SetMutability(*record, id, TEX_IMMUTABLE);
            if (!m_forceTexsMutable) record->image->FreePixels();
        }
        record->modified = false;
    }
    return 0;
}

void CTextureManager::UnPrepareTexture(int id) {
    if (id == -1) return;
    const STextureRecord* record = GetRecord(id);
    if (record == nullptr) {
        NUK_ASSERT_RLS("can't unprepare: %i\n", id);
        return;
    }
    // Uses the target PrepareTexture bound, so a cube map or volume is taken off its own binding
    // point and not off the 2D one.
    glBindTexture(TargetOf(*record), 0);
    KGL_CHECK();
}

// Gives up GL objects while the records stay, so that PrepareTexture creates them again on next
// use. Pixels that were freed are read from their files first.
void CTextureManager::UnregisterTextures() {
    if (m_list == nullptr) return;
    for (unsigned id = 0; id < m_list->SlotCount(); ++id) {
        if (!m_list->IsSet(id)) continue;
        STextureRecord* record = m_list->At(id);
        // An immutable texture that was not read from a file has its content only in OpenGL. It
        // could not be restored, so it keeps its object.
        if (record->kind != 0 && record->mutability == TEX_IMMUTABLE) continue;
        if (record->needsGLObject) continue;
        if (record->kind == 0 && record->mutability == TEX_IMMUTABLE && record->image != nullptr) {
            CRawImage* image = record->image;
            if (image->GetImageData() != nullptr) NUK_ASSERT_RLS("it->image->GetImageData() == NULL");
            const int texFormat = image->GetFormat() == GL_LUMINANCE ? 4 : 0;
            if (image->Load(record->name, record->mipmaps, texFormat, image->IsFlipped()) == 0) {
                // The file holds the full size, so the scaling done when the texture was added has
                // to be repeated, under the same condition.
                if (!record->dont_scale) image->Scale(m_scaleDivisor);
                record->width = image->GetWidth();
                record->height = image->GetHeight();
                // Only a successful read updates the file identity, and the record can then be
                // found under the file its pixels really came from.
                NoteFileRead(*record, int(id));
            }
        }
        const int slot = record->glSlot;
        FreeTextureSlot(slot);
        // FreeTextureSlot has just marked the slot as free. Taking it back at once keeps
        // AllocTextureSlot from giving the same GL name to another texture while this record still
        // refers to it.
        if (slot >= 0) m_slots[slot] = 1;  // the texture keeps its GL name
        record->needsGLObject = true;
    }
}
