/*
 * Keeps typed settings in a tree of named structs and moves them between memory, text files and
 * the command line. A struct holds a flat table of entries found by name and type together; a
 * nested struct is an entry whose value is another CConfigFile, so a path such as "a/b" is
 * resolved one table at a time. Setters, file loading and command-line options store through the
 * same step, so the order in which they run decides which value stays. A struct owns its values
 * and children, and can write itself back to its file when it is destroyed.
 */
#include "libkestle/core/app/ConfigFile.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/NumberText.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// Shared by all CConfigFile objects and not owned. While it is null ReportLoadError drops its
// messages, so the console's owner has to set it to null before deleting the console.
IConsole* s_console = nullptr;

// ---- Keywords of the file (names mode: the ids are ours, not the file's) ---------------------

enum {
    // Ids start at 1 so that 0 can mean "not a keyword"; the word for an id is therefore kWords[id
    // - 1].
    kw_struct = 1,
    kw_end_of_struct = 2,
    kw_load_anyway = 3,
    kw_string = 4,
    kw_bool = 5,
    kw_float = 6,
    kw_int = 7,
    kw_afloat = 8,
    kw_aint = 9,
    kw_key = 10,
    kw_gkey = 11,
    // Equals the last id because the ids start at 1. A new keyword has to raise it and be added to
    // both tables below.
    kw_count = 11,
};

// kWords and kIds run in parallel: KeywordOf finds the word in one and answers from the same index
// of the other.
const char* const kWords[kw_count] = {"STRUCT", "END_OF_STRUCT", "LOAD_ANYWAY", "STRING", "BOOL", "FLOAT",
                                      "INT",    "AFLOAT",        "AINT",        "KEY",    "GKEY"};
const int kIds[kw_count] = {kw_struct, kw_end_of_struct, kw_load_anyway, kw_string, kw_bool, kw_float,
                            kw_int,    kw_afloat,        kw_aint,        kw_key,    kw_gkey};

// The reader takes every keyword as a plain string token, so one lookup serves both forms.
int KeywordOf(const char* token) {
    // The match is exact, case included: "struct" is not a keyword.
    for (int i = 0; i < kw_count; ++i)
        if (std::strcmp(token, kWords[i]) == 0) return kIds[i];
    return 0;
}

// Answers 0 for a keyword that names no value type, such as KEY; LoadKey takes that 0 as an
// unknown type.
int TypeOfKeyword(int keyword) {
    switch (keyword) {
    case kw_string: return CFG_STRING;
    case kw_bool: return CFG_BOOL;
    case kw_float: return CFG_FLOAT;
    case kw_int: return CFG_INT;
    case kw_afloat: return CFG_AFLOAT;
    case kw_aint: return CFG_AINT;
    default: return 0;
    }
}

// The inverse of TypeOfKeyword: a new value type needs a case in both, or what Write puts out
// cannot be read back. Structs have no case because Write deals with them before it asks.
int KeywordOfType(int type) {
    switch (type) {
    case CFG_STRING: return kw_string;
    case CFG_BOOL: return kw_bool;
    case CFG_FLOAT: return kw_float;
    case CFG_INT: return kw_int;
    case CFG_AFLOAT: return kw_afloat;
    case CFG_AINT: return kw_aint;
    default: return 0;
    }
}

// The last '/' among the first n characters of text, or null.
const char* LastSlash(const char* text, size_t n) {
    // Counts down from the end, so the last slash wins: for "a/b/c" with n 5 the answer is at
    // offset 3.
    while (n > 0)
        if (text[--n] == '/') return text + n;
    return nullptr;
}

// A copy of count elements (zeros for null values), or null for count 0 or a failed
// allocation.
template <class T>
T* MakeArray(const T* values, int count) {
    // Null is thus the normal block of an empty array; callers have to look at the count to tell
    // it from a failed allocation.
    if (count <= 0) return nullptr;
    // The trailing () zeroes the block, which is what a caller passing null values gets.
    T* block = new T[size_t(count)]();
    if (block != nullptr && values != nullptr) std::memcpy(block, values, size_t(count) * sizeof(T));
    return block;
}

// Array elements are copied as 4-byte units, whichever their type.
static_assert(sizeof(float) == 4 && sizeof(int) == 4);

bool IsArrayType(int type) { return type == CFG_AFLOAT || type == CFG_AINT; }

// ---- Messages ----------------------------------------------------------------------------------

// Load errors name the file and the struct; they never quote a token, which may be a value
// (a password among them).
__attribute__((format(printf, 1, 2))) void ReportLoadError(const char* format, ...) {
    if (s_console == nullptr) return;
    va_list args;
    va_start(args, format);
    s_console->PrintfList(MT_LOAD_ERROR, 1, format, args);
    va_end(args);
}

// Length of path when it is a usable key path; -1 (reported) when it is longer.
int CheckedPathLength(const char* path) {
    // Looks at most one character past the limit, which is enough to know that the path is too
    // long.
    const size_t length = strnlen(path, CConfigFile::kMaxPathLength + 1);
    if (length > size_t(CConfigFile::kMaxPathLength)) {
        NUK_ASSERT_RLS("config key path longer than %d characters\n", CConfigFile::kMaxPathLength);
        return -1;
    }
    return int(length);
}

// ---- Command-line options ------------------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies n characters of from into to (kMaxOptionPart + 1 bytes), terminated; false when n
// is too long for it.
bool CopyOptionPart(char* to, const char* from, size_t n) {
    // n equal to kMaxOptionPart still fits, because the buffers have one more byte for the
    // terminator. Longer text is refused, not cut.
    if (n > size_t(CConfigFile::kMaxOptionPart)) return false;
    std::memcpy(to, from, n);
    to[n] = 0;
    return true;
}

// Whether value is one of the first strlen(value) characters of word.
bool IsPrefixOf(const char* value, const char* word) { return std::strncmp(value, word, std::strlen(value)) == 0; }

// The type an option's value text reads as.
int GuessOptionType(const char* value) {
    // An opening quote settles the type before the digits are looked at, so a quoted 5 stays a
    // string.
    if (value[0] == '"') return CFG_STRING;
    int dots = 0;
    bool innerMinus = false;
    // Scans just the leading run of digits, dots and minus signs. "1.5" has one dot and is FLOAT;
    // "1.2.3" has two and "1.5-2" has an inner minus, so both fall through and end as STRING at
    // their first dot.
    for (size_t i = 0; IsDigit(value[i]) || value[i] == '.' || value[i] == '-'; ++i) {
        if (value[i] == '.') ++dots;
        if (value[i] == '-' && i > 0) innerMinus = true;
    }
    if (dots == 1 && !innerMinus) return CFG_FLOAT;
    // Prefixes count, so "T" reads as BOOL just like "TRUE". An empty value is a prefix of any
    // word and reads as BOOL too.
    if (IsPrefixOf(value, "TRUE") || IsPrefixOf(value, "FALSE")) return CFG_BOOL;
    // What is left is INT when it is digits with at most a leading minus: "-12" is INT, while
    // "0x10" is STRING because of the x.
    for (size_t i = 0; value[i] != 0; ++i)
        if (!(IsDigit(value[i]) || (value[i] == '-' && i == 0))) return CFG_STRING;
    return CFG_INT;
}

}  // namespace

// Lives for one Load call and is passed by reference through the nested LoadStruct calls. A parent
// ignores its child's result, so the aborted flag is what stops the levels above when the input
// cannot be read further.
struct CConfigFile::SLoadState {
    char* keyName;  // kTokenBufferSize bytes: the key being read
    int depth;      // structs open below the first
    bool aborted;   // the input cannot be read on
};

void CConfigFile::SetMessageConsole(IConsole* console) { s_console = console; }

// The name is more than a label: LoadFile and END_OF_STRUCT compare it with the name in the file.
// ChildStruct and LoadAfterOpen replace it.
CConfigFile::CConfigFile() : m_name("root") {}

// Saving comes first, while the entries still exist. Nested structs are deleted through FreeValue
// and run this same destructor, so a child with its own file and auto-save switched on writes
// itself as well.
CConfigFile::~CConfigFile() {
    if (m_autoSave && !m_fileName.IsEmpty()) Save(nullptr);
    for (CConfigEntry& entry : m_entries) {
        // The link upwards is cut before the child is deleted, so that the child's destructor
        // cannot reach a parent that is half torn down.
        if (entry.type == CFG_STRUCT && entry.value != nullptr) static_cast<CConfigFile*>(entry.value)->m_parent = nullptr;
        FreeValue(entry.type, entry.value);
        entry.value = nullptr;
    }
}

// =================================================================================================
// Entries and paths
// =================================================================================================

CConfigEntry* CConfigFile::FindEntry(const char* name, unsigned nameLength, int type) const {
    // A key is identified by name and type together, so an INT "x" and a FLOAT "x" can stand side
    // by side as two entries.
    for (const CConfigEntry& entry : m_entries) {
        if (entry.type != type) continue;
        const char* text = entry.name.GetText();
        // name may be a segment inside a longer path and need not end at nameLength. Equal
        // characters plus a terminator in the stored name make an exact match: "ab" does not find
        // "abc". The order matters: a stored name shorter than nameLength already fails the first
        // test, so text[nameLength] is not read past its end.
        if (std::strncmp(text, name, nameLength) == 0 && text[nameLength] == 0)
            return const_cast<CConfigEntry*>(&entry);
    }
    return nullptr;
}

CConfigEntry* CConfigFile::FindEntry(const char* name, int type) const {
    return FindEntry(name, unsigned(std::strlen(name)), type);
}

// Takes over value even on failure: if the vector did not grow, value is freed here and the caller
// must not free it again. The answered pointer points into the vector, so do not hold it across
// another append.
CConfigEntry* CConfigFile::AppendEntry(const char* name, unsigned nameLength, int type, int count, int group,
                                       void* value) {
    CConfigEntry entry;
    entry.name.Assign(name, nameLength);
    entry.value = value;
    entry.count = count;
    entry.group = group;
    entry.type = type;
    const unsigned size = m_entries.Size();
    m_entries.Insert(m_entries.end(), 1, entry);
    if (m_entries.Size() == size) {  // reported by the vector
        FreeValue(type, value);
        return nullptr;
    }
    return &m_entries[size];
}

// Without create a missing struct answers null and the table is left unchanged, which the const
// lookups depend on.
CConfigFile* CConfigFile::ChildStruct(const char* name, unsigned nameLength, bool create) {
    if (CConfigEntry* entry = FindEntry(name, nameLength, CFG_STRUCT)) return static_cast<CConfigFile*>(entry->value);
    if (!create) return nullptr;
    CConfigFile* child = new CConfigFile;
    if (child == nullptr) return nullptr;
    child->m_name.Assign(name, nameLength);
    child->m_parent = this;
    // On failure AppendEntry has already deleted child through FreeValue, so there is nothing left
    // to free here.
    if (AppendEntry(name, nameLength, CFG_STRUCT, 1, m_currentGroup, child) == nullptr) return nullptr;
    return child;
}

CConfigFile* CConfigFile::WalkStructs(const char* path, unsigned length, bool create) {
    // An empty path is this struct itself, not a struct with an empty name.
    if (length == 0) return this;
    // Every '/' starts one more struct name, so "a/" names the struct "" inside a.
    CConfigFile* current = this;
    // Traced for "video/mode", length 10: the first pass takes "video" up to the slash at offset 5
    // and steps into it; the second finds no slash, takes "mode" and answers that struct. The end
    // is kept by pointer because path usually goes on after length.
    const char* segment = path;
    const char* end = path + length;
    for (;;) {
        const char* slash = static_cast<const char*>(std::memchr(segment, '/', size_t(end - segment)));
        const char* segmentEnd = slash != nullptr ? slash : end;
        current = current->ChildStruct(segment, unsigned(segmentEnd - segment), create);
        // A struct that is missing or could not be made ends the walk with null. Structs created
        // earlier in the same walk stay in the tree.
        if (current == nullptr || slash == nullptr) return current;
        segment = slash + 1;
    }
}

// Splits a key path at its last slash: "a/b/key" answers the struct a/b and sets keyName to "key".
// keyName points into path, so path has to outlive its use, and it is left unset when the path is
// too long.
CConfigFile* CConfigFile::KeyOwner(const char* path, bool create, const char** keyName) {
    if (path == nullptr) path = "";
    const int length = CheckedPathLength(path);
    if (length < 0) return nullptr;
    const char* slash = LastSlash(path, size_t(length));
    if (slash == nullptr) {
        *keyName = path;
        return this;
    }
    *keyName = slash + 1;
    // For "/key" the struct part has length 0, so the owner is this struct.
    return WalkStructs(path, unsigned(slash - path), create);
}

CConfigFile* CConfigFile::KeyOwner(const char* path, const char** keyName) const {
    // The cast keeps the const promise because create is false: the walk adds no struct.
    return const_cast<CConfigFile*>(this)->KeyOwner(path, false, keyName);
}

// Asking with another type than the stored one counts as a missing key: there is no conversion
// between, say, INT and FLOAT.
CConfigEntry* CConfigFile::FindKey(const char* path, int type) const {
    const char* name = nullptr;
    const CConfigFile* owner = KeyOwner(path, &name);
    return owner != nullptr ? owner->FindEntry(name, type) : nullptr;
}

CConfigFile* CConfigFile::GetStruct(const char* path, bool create) {
    if (path == nullptr) path = "";
    const int length = CheckedPathLength(path);
    if (length < 0) return nullptr;
    // The whole path names structs here, unlike in KeyOwner, where the last part is the key.
    return WalkStructs(path, unsigned(length), create);
}

CConfigFile* CConfigFile::FindStruct(const char* path) const {
    return const_cast<CConfigFile*>(this)->GetStruct(path, false);
}

// =================================================================================================
// Values
// =================================================================================================

void* CConfigFile::MakeValue(int type, const void* value, int count) {
    // Makes the heap block that an entry will own. Scalars are read through value, which must not
    // be null for them; for arrays null means zeros. count matters to arrays only.
    switch (type) {
    case CFG_STRING: return new nuk::CStr(static_cast<const char*>(value));
    case CFG_FLOAT: return new float(*static_cast<const float*>(value));
    case CFG_BOOL: return new bool(*static_cast<const bool*>(value));
    case CFG_INT: return new int(*static_cast<const int*>(value));
    case CFG_AFLOAT: return MakeArray<float>(static_cast<const float*>(value), count);
    case CFG_AINT: return MakeArray<int>(static_cast<const int*>(value), count);
    default: return nullptr;
    }
}

// Has to mirror MakeValue: what is made there with new[] is released here with delete[]. Freeing a
// struct entry destroys its whole subtree.
void CConfigFile::FreeValue(int type, void* value) {
    if (value == nullptr) return;
    switch (type) {
    case CFG_STRING: delete static_cast<nuk::CStr*>(value); break;
    case CFG_FLOAT: delete static_cast<float*>(value); break;
    case CFG_BOOL: delete static_cast<bool*>(value); break;
    case CFG_INT: delete static_cast<int*>(value); break;
    case CFG_AFLOAT: delete[] static_cast<float*>(value); break;
    case CFG_AINT: delete[] static_cast<int*>(value); break;
    case CFG_STRUCT: delete static_cast<CConfigFile*>(value); break;
    default: break;
    }
}

// Overwrites the value of an existing entry, whose type stays as it is; value must point to data
// of that type. When it answers false the entry still holds its old value.
bool CConfigFile::AssignValue(CConfigEntry& entry, const void* value, int count) {
    switch (entry.type) {
    case CFG_STRING: *static_cast<nuk::CStr*>(entry.value) = static_cast<const char*>(value); return true;
    case CFG_FLOAT: *static_cast<float*>(entry.value) = *static_cast<const float*>(value); return true;
    case CFG_BOOL: *static_cast<bool*>(entry.value) = *static_cast<const bool*>(value); return true;
    case CFG_INT: *static_cast<int*>(entry.value) = *static_cast<const int*>(value); return true;
    case CFG_AFLOAT:
    case CFG_AINT: {
        if (count < 0) count = 0;
        // With an unchanged count the block is overwritten in place, so pointers handed out by the
        // array getters stay good. Any other count replaces the block and leaves such pointers
        // dangling.
        if (count == entry.count && entry.value != nullptr) {
            // memmove, because value may be the stored block itself, obtained earlier from a
            // getter.
            if (value != nullptr) std::memmove(entry.value, value, size_t(count) * 4);
            else std::memset(entry.value, 0, size_t(count) * 4);
            return true;
        }
        void* block = MakeValue(entry.type, value, count);  // may copy from the old block
        // Null is the proper block for count 0. Null with elements wanted is a failed allocation,
        // and returning before FreeValue keeps the old array.
        if (block == nullptr && count > 0) return false;
        FreeValue(entry.type, entry.value);
        entry.value = block;
        entry.count = count;
        return true;
    }
    default: return false;
    }
}

// The store step shared by the setters, the loader and the options. A key with the same name and
// type is overwritten, otherwise one is appended. Group -1 means "not given": an existing key
// keeps its group, a new one gets m_currentGroup.
CConfigEntry* CConfigFile::StoreHere(const char* name, int type, const void* value, int count, int group) {
    if (CConfigEntry* entry = FindEntry(name, type)) {
        if (!AssignValue(*entry, value, count)) return nullptr;
        if (group != -1) entry->group = group;
        return entry;
    }
    // A negative array count is stored as an empty array; scalars have count 1 whatever the caller
    // passed.
    if (IsArrayType(type)) count = count < 0 ? 0 : count;
    else count = 1;
    void* made = MakeValue(type, value, count);
    // An empty array legitimately has no block, so null is a failure just for the other cases.
    if (made == nullptr && !(IsArrayType(type) && count == 0)) return nullptr;
    return AppendEntry(name, unsigned(std::strlen(name)), type, count, group == -1 ? m_currentGroup : group, made);
}

// ---- Getters ------------------------------------------------------------------------------------

int CConfigFile::GetInt(const char* path) const {
    const CConfigEntry* entry = FindKey(path, CFG_INT);
    return entry != nullptr ? *static_cast<const int*>(entry->value) : 0;
}

float CConfigFile::GetFloat(const char* path) const {
    const CConfigEntry* entry = FindKey(path, CFG_FLOAT);
    return entry != nullptr ? *static_cast<const float*>(entry->value) : 0.f;
}

bool CConfigFile::GetBool(const char* path) const {
    const CConfigEntry* entry = FindKey(path, CFG_BOOL);
    return entry != nullptr && *static_cast<const bool*>(entry->value);
}

// The text belongs to the entry: copy it if it must survive a later change of the key or the end
// of this struct. Null means that there is no such string key.
const char* CConfigFile::GetString(const char* path) const {
    const CConfigEntry* entry = FindKey(path, CFG_STRING);
    return entry != nullptr ? static_cast<const nuk::CStr*>(entry->value)->GetText() : nullptr;
}

// Hands out the entry's own block, not a copy, so writing through it changes the configuration.
// out may be null when just the count is wanted. A missing key and an empty array look the same:
// count 0 and a null pointer.
int CConfigFile::GetFloatArray(const char* path, float** out) const {
    const CConfigEntry* entry = FindKey(path, CFG_AFLOAT);
    if (out != nullptr) *out = entry != nullptr ? static_cast<float*>(entry->value) : nullptr;
    return entry != nullptr ? entry->count : 0;
}

int CConfigFile::GetIntArray(const char* path, int** out) const {
    const CConfigEntry* entry = FindKey(path, CFG_AINT);
    if (out != nullptr) *out = entry != nullptr ? static_cast<int*>(entry->value) : nullptr;
    return entry != nullptr ? entry->count : 0;
}

bool CConfigFile::IsInt(const char* path) const { return FindKey(path, CFG_INT) != nullptr; }
bool CConfigFile::IsBool(const char* path) const { return FindKey(path, CFG_BOOL) != nullptr; }
bool CConfigFile::IsString(const char* path) const { return FindKey(path, CFG_STRING) != nullptr; }

// Not a pure read: a missing key is created with the default, along with the structs on its path,
// so later lookups find it and a save can write it.
int CConfigFile::GetIntDefault(const char* path, int defaultValue) {
    if (const CConfigEntry* entry = FindKey(path, CFG_INT)) return *static_cast<const int*>(entry->value);
    return SetInt(path, defaultValue, -1);
}

bool CConfigFile::GetBoolDefault(const char* path, bool defaultValue) {
    if (const CConfigEntry* entry = FindKey(path, CFG_BOOL)) return *static_cast<const bool*>(entry->value);
    return SetBool(path, defaultValue, -1);
}

float CConfigFile::GetFloatDefault(const char* path, float defaultValue) {
    if (const CConfigEntry* entry = FindKey(path, CFG_FLOAT)) return *static_cast<const float*>(entry->value);
    return SetFloat(path, defaultValue, -1);
}

// Answers the stored copy, not defaultValue itself, or "#undef" when nothing could be stored.
const char* CConfigFile::GetStringDefault(const char* path, const char* defaultValue) {
    if (const char* text = GetString(path)) return text;
    return SetString(path, defaultValue, -1);
}

// ---- Setters ------------------------------------------------------------------------------------

int CConfigFile::SetInt(const char* path, int value, int group) {
    const char* name = nullptr;
    if (CConfigFile* owner = KeyOwner(path, true, &name)) owner->StoreHere(name, CFG_INT, &value, 1, group);
    return value;
}

float CConfigFile::SetFloat(const char* path, float value, int group) {
    const char* name = nullptr;
    if (CConfigFile* owner = KeyOwner(path, true, &name)) owner->StoreHere(name, CFG_FLOAT, &value, 1, group);
    return value;
}

bool CConfigFile::SetBool(const char* path, bool value, int group) {
    const char* name = nullptr;
    if (CConfigFile* owner = KeyOwner(path, true, &name)) owner->StoreHere(name, CFG_BOOL, &value, 1, group);
    return value;
}

// Null text is stored as an empty string. Unlike the scalar setters this one shows a failure, by
// answering "#undef" instead of the stored text.
const char* CConfigFile::SetString(const char* path, const char* text, int group) {
    const char* name = nullptr;
    CConfigFile* owner = KeyOwner(path, true, &name);
    const CConfigEntry* entry =
        owner != nullptr ? owner->StoreHere(name, CFG_STRING, text != nullptr ? text : "", 1, group) : nullptr;
    return entry != nullptr ? static_cast<const nuk::CStr*>(entry->value)->GetText() : "#undef";
}

// With null values and a positive count the array is zeroed, ready to be filled through the
// answered pointer. Null comes back after a failure but also for an empty array.
float* CConfigFile::SetFloatArray(const char* path, const float* values, int count, int group) {
    const char* name = nullptr;
    CConfigFile* owner = KeyOwner(path, true, &name);
    const CConfigEntry* entry = owner != nullptr ? owner->StoreHere(name, CFG_AFLOAT, values, count, group) : nullptr;
    return entry != nullptr ? static_cast<float*>(entry->value) : nullptr;
}

int* CConfigFile::SetIntArray(const char* path, const int* values, int count, int group) {
    const char* name = nullptr;
    CConfigFile* owner = KeyOwner(path, true, &name);
    const CConfigEntry* entry = owner != nullptr ? owner->StoreHere(name, CFG_AINT, values, count, group) : nullptr;
    return entry != nullptr ? static_cast<int*>(entry->value) : nullptr;
}

// Changes a key that is already there and leaves its group alone; a missing one is not created.
// The 0 for a missing key cannot be told from a stored value of 0.
int CConfigFile::SetExistingInt(const char* path, int value) {
    CConfigEntry* entry = FindKey(path, CFG_INT);
    return entry != nullptr && AssignValue(*entry, &value, 1) ? value : 0;
}

float CConfigFile::SetExistingFloat(const char* path, float value) {
    CConfigEntry* entry = FindKey(path, CFG_FLOAT);
    return entry != nullptr && AssignValue(*entry, &value, 1) ? value : 0.f;
}

// Answers false for a missing key as well as for a false that was stored.
bool CConfigFile::SetExistingBool(const char* path, bool value) {
    CConfigEntry* entry = FindKey(path, CFG_BOOL);
    return entry != nullptr && AssignValue(*entry, &value, 1) && value;
}

const char* CConfigFile::SetExistingString(const char* path, const char* text) {
    CConfigEntry* entry = FindKey(path, CFG_STRING);
    if (entry == nullptr || !AssignValue(*entry, text != nullptr ? text : "", 1)) return "#undef";
    return static_cast<const nuk::CStr*>(entry->value)->GetText();
}

// values may point into the stored array, since AssignValue copies before it frees. Use the
// answered pointer from then on: a changed count moves the elements to a new block.
float* CConfigFile::SetExistingFloatArray(const char* path, const float* values, int count) {
    CConfigEntry* entry = FindKey(path, CFG_AFLOAT);
    if (entry == nullptr || !AssignValue(*entry, values, count)) return nullptr;
    return static_cast<float*>(entry->value);
}

int* CConfigFile::SetExistingIntArray(const char* path, const int* values, int count) {
    CConfigEntry* entry = FindKey(path, CFG_AINT);
    if (entry == nullptr || !AssignValue(*entry, values, count)) return nullptr;
    return static_cast<int*>(entry->value);
}

// -1 is ambiguous here: it stands for a missing key and is also the group of a key first loaded
// from a KEY line.
int CConfigFile::GetGroup(const char* path, int type) const {
    const CConfigEntry* entry = FindKey(path, type);
    return entry != nullptr ? entry->group : -1;
}

// Here -1 is stored like any other group, whereas in StoreHere it means "leave the group". The
// answer is the previous group.
int CConfigFile::SetGroup(const char* path, int type, int group) {
    CConfigEntry* entry = FindKey(path, type);
    if (entry == nullptr) return -1;
    const int old = entry->group;
    entry->group = group;
    return old;
}

// =================================================================================================
// Reading
// =================================================================================================

int CConfigFile::Load(LoadStream* ls, int mask) {
    // The caller must already have read STRUCT and the struct's name: reading starts in the body.
    // A mask of 0 loads every key.
    if (ls == nullptr) return -1;
    // One name buffer serves all nesting levels, because a key is finished before the next struct
    // is entered.
    SLoadState state{new char[kTokenBufferSize], 0, false};
    if (state.keyName == nullptr) return -1;
    const int result = LoadStruct(ls, mask, state);
    delete[] state.keyName;
    return result;
}

// Reads items up to this struct's END_OF_STRUCT, recursing for nested structs. 0 is a normal end,
// the end of the input included; -1 is an error. What was stored before either of them stays.
int CConfigFile::LoadStruct(LoadStream* ls, int mask, SLoadState& state) {
    for (;;) {
        if (state.aborted) return -1;
        const char* token = ls->GetString(nullptr);
        if (token == nullptr) return 0;  // the end of the input
        if (token[0] == 0) continue;
        switch (KeywordOf(token)) {
        case kw_struct: {
            const char* name = ls->GetString(nullptr);
            if (name == nullptr) return 0;
            // The nesting depth comes from the input, so this limit is what bounds the recursion.
            if (state.depth >= kMaxStructDepth) {
                ReportLoadError("\"%s\": config structs nested deeper than %d\n", ls->GetFileName(), kMaxStructDepth);
                state.aborted = true;
                return -1;
            }
            // A struct that exists already is read into again, so a second file adds to its keys
            // and overwrites them instead of replacing the struct.
            CConfigFile* child = ChildStruct(name, unsigned(std::strlen(name)), true);
            if (child == nullptr) return -1;  // reported by the allocation
            ++state.depth;
            child->LoadStruct(ls, mask, state);  // what the child read stays, whatever it answers
            --state.depth;
            break;
        }
        // Holds for this struct and the keys read after it; a nested struct tests its own flag.
        case kw_load_anyway: m_loadAnyway = true; break;
        case kw_end_of_struct: {
            const char* name = ls->GetString(nullptr);
            if (name == nullptr || m_name == name) return 0;
            ReportLoadError("\"%s\": config struct \"%s\" ends with the END_OF_STRUCT of another\n",
                            ls->GetFileName(), m_name.GetText());
            return -1;
        }
        case kw_key:
        case kw_gkey: {
            // -1 has every bit set, so a KEY item shares a bit with any non-zero mask. GKEY brings
            // its own group number.
            int group = -1;
            if (KeywordOf(token) == kw_gkey) {
                bool atEnd = false;
                group = ls->GetInt(nullptr, &atEnd);
                if (atEnd) return 0;
            }
            const int result = LoadKey(ls, mask, group, state);
            if (result <= 0) return result;
            break;
        }
        default:
            ReportLoadError("\"%s\": unexpected token in config struct \"%s\"\n", ls->GetFileName(), m_name.GetText());
            return -1;
        }
    }
}

// One key after KEY or GKEY and its group: 1 to read on, 0 at the end of the input, -1 when
// the input cannot be read on.
int CConfigFile::LoadKey(LoadStream* ls, int mask, int group, SLoadState& state) {
    // The name goes into a buffer of its own because it is still needed after the type word and
    // the value have been read from the stream.
    const char* name = ls->GetString(state.keyName);
    if (name == nullptr) return 0;
    const char* typeWord = ls->GetString(nullptr);
    if (typeWord == nullptr) return 0;
    const int type = TypeOfKeyword(KeywordOf(typeWord));
    if (type == 0) return 1;  // an unknown type skips the item; its value is read as keywords

    // The value is always consumed, whether it is stored or not.
    union {
        int i;
        float f;
        bool b;
    } scalar = {};
    // StoreHere reads a scalar through this pointer by type; strings and arrays point it at their
    // own data below.
    const void* value = &scalar;
    int count = 1;
    float* floats = nullptr;  // array elements
    int* ints = nullptr;
    bool atEnd = false;
    switch (type) {
    case CFG_STRING:
        value = ls->GetString(nullptr);
        if (value == nullptr) return 0;
        break;
    case CFG_BOOL:
        // GetBool is given no end flag here, unlike GetInt and GetFloat, so the end has to be
        // tested before the read.
        if (ls->Eof()) return 0;
        scalar.b = ls->GetBool(nullptr);
        break;
    case CFG_FLOAT:
        scalar.f = ls->GetFloat(nullptr, &atEnd);
        if (atEnd) return 0;
        break;
    case CFG_INT:
        scalar.i = ls->GetInt(nullptr, &atEnd);
        if (atEnd) return 0;
        break;
    default:  // arrays
        count = ls->GetInt(nullptr, &atEnd);
        if (atEnd) return 0;
        // Every element takes at least one byte of the input: a larger count is not data.
        if (count < 0 || count > ls->Remaining()) {
            ReportLoadError("\"%s\": config key \"%s\" in struct \"%s\" has a bad element count\n",
                            ls->GetFileName(), name, m_name.GetText());
            state.aborted = true;
            return -1;
        }
        if (count > 0) {
            int read;
            if (type == CFG_AFLOAT) {
                floats = new float[size_t(count)];
                if (floats == nullptr) return -1;  // reported by the allocation
                read = ls->GetFloats(floats, count);
            } else {
                ints = new int[size_t(count)];
                if (ints == nullptr) return -1;
                read = ls->GetInts(ints, count);
            }
            // An array cut off by the end of the input is dropped whole; an older array under the
            // same key keeps its elements.
            if (read < count) {
                delete[] floats;
                delete[] ints;
                return 0;
            }
        }
        value = type == CFG_AFLOAT ? static_cast<const void*>(floats) : static_cast<const void*>(ints);
        break;
    }

    // A masked load only overwrites existing keys of its groups, unless the file says
    // LOAD_ANYWAY.
    const bool existed = FindEntry(name, type) != nullptr;
    // The group tested is the one in the file, not the one of the stored entry. With mask 6 an
    // existing key passes as GKEY 2, since 2 & 6 is 2, and is skipped as GKEY 1, since 1 & 6 is 0.
    if (mask == 0 || m_loadAnyway || ((group & mask) != 0 && existed)) {
        CConfigEntry* entry = StoreHere(name, type, value, count, -1);
        // StoreHere was given -1, so an existing key keeps its group; a new one takes the group
        // from the file in place of m_currentGroup.
        if (entry != nullptr && !existed) entry->group = group;
    }
    // The entry holds its own copy by now. At least one of the two pointers is null, which
    // delete[] ignores.
    delete[] floats;
    delete[] ints;
    return 1;
}

int CConfigFile::LoadAfterOpen(LoadStream* ls, int mask) {
    const char* token = ls->GetString(nullptr);
    if (token == nullptr || std::strcmp(token, kWords[kw_struct - 1]) != 0) {
        ReportLoadError("\"%s\": not a config file\n", ls->GetFileName());
        return -1;
    }
    const char* name = ls->GetString(nullptr);
    if (name == nullptr) {
        ReportLoadError("\"%s\": not a config file\n", ls->GetFileName());
        return -1;
    }
    // This struct takes on the name found in the file, whatever it was called before, so that the
    // closing END_OF_STRUCT matches. LoadFile insists on the existing name instead.
    m_name = name;
    return Load(ls, mask);
}

int CConfigFile::LoadDefault(nuk::CVirtualFileSystem* vfs, const char* name, int mask) {
    if (name == nullptr) name = "";
    LoadStream* ls = OpenLoadStream(vfs, name);
    if (ls == nullptr) {
        // A missing default file is a normal case and gives a debug message, while LoadFile treats
        // a file it cannot open as fatal.
        CConsole::Printf(s_console, MT_DEBUG, 1, "\"%s\": default config file doesn't exist\n", name);
        m_autoSave = false;
        return -1;
    }
    const int result = LoadAfterOpen(ls, mask);
    delete ls;
    // Switched off on both ways out: defaults are a source to read from, and destruction must not
    // write them back.
    m_autoSave = false;
    return result;
}

int CConfigFile::LoadFile(nuk::CVirtualFileSystem* vfs, const char* name, int mask, bool autoSave) {
    if (name == nullptr) name = "";
    LoadStream* ls = OpenLoadStream(vfs, name);
    if (ls == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": can't open config file\n", name);
        return -1;
    }
    int result = -1;
    const char* token = ls->GetString(nullptr);
    const char* structName = token != nullptr && std::strcmp(token, kWords[kw_struct - 1]) == 0
                                 ? ls->GetString(nullptr)
                                 : nullptr;
    // The file has to hold a struct of this very name. Its two opening tokens are consumed by now,
    // as Load expects.
    if (structName != nullptr && m_name == structName) {
        m_fileName = name;
        result = Load(ls, mask);
        m_autoSave = autoSave;
    } else {
        // Not this struct's file: it must not be overwritten with this struct at the end.
        ReportLoadError("\"%s\": not a config file of struct \"%s\"\n", name, m_name.GetText());
        // ParseCommandLine records the name before it calls, so it has to be withdrawn here. A
        // different name from an earlier load stays.
        if (m_fileName == name) m_fileName = nullptr;
        m_autoSave = false;
    }
    delete ls;
    return result;
}

// =================================================================================================
// Writing
// =================================================================================================

int CConfigFile::Write(SaveStream* ss) {
    if (ss == nullptr) return -1;
    int useCounts[kw_count] = {};
    ss->SetKeywords(kWords, kIds, useCounts, kw_count);
    ss->Begin("CFG_FILE");
    ss->WriteKey(kw_struct);
    ss->WriteStringLine(m_name);
    ss->AddIndent(4);
    // Written ahead of the keys because LoadKey tests the flag at each key as it reads it.
    if (m_loadAnyway) ss->WriteKeyLine(kw_load_anyway);
    for (unsigned i = 0; i < m_entries.Size(); ++i) {
        const CConfigEntry& entry = m_entries[i];
        if (entry.type == CFG_STRUCT) {
            CConfigFile* child = static_cast<CConfigFile*>(entry.value);
            // Nested structs are written when both this struct and the child have m_saved set;
            // ParseCommandLine clears it when no configuration file was given.
            if (!m_saved || !child->m_saved || child->m_entries.Size() == 0) continue;
            // A child with a file of its own is saved there and leaves nothing in this file.
            if (!child->m_fileName.IsEmpty()) {
                child->Save(nullptr);
                continue;
            }
            // A struct that would be written empty loads back without entries and would then
            // be left out: every save would lose one more level.
            if (!child->WritesEntries()) continue;
            child->Write(ss);
            // The child's Write gave the stream a useCounts array that lived in its own call and
            // is gone now, so this level's array is set again before anything more is written.
            ss->SetKeywords(kWords, kIds, useCounts, kw_count);
            continue;
        }
        // Keys outside the group mask are left out: group 4 with mask 3 gives 0 and is skipped.
        // Group -1 passes any non-zero mask and is written as a plain KEY.
        if ((entry.group & m_groupMask) == 0) continue;
        if (entry.group == -1) {
            ss->WriteKey(kw_key);
        } else {
            ss->WriteKey(kw_gkey);
            ss->WriteInt(entry.group);
        }
        ss->WriteString(entry.name);
        ss->WriteKey(KeywordOfType(entry.type));
        switch (entry.type) {
        case CFG_STRING: ss->WriteString(*static_cast<const nuk::CStr*>(entry.value)); break;
        case CFG_BOOL: ss->WriteBool(*static_cast<const bool*>(entry.value)); break;
        case CFG_FLOAT: ss->WriteFloat(*static_cast<const float*>(entry.value)); break;
        case CFG_INT: ss->WriteInt(*static_cast<const int*>(entry.value)); break;
        case CFG_AFLOAT:
            // The count goes before the elements because LoadKey sizes its block from it.
            ss->WriteInt(entry.count);
            ss->WriteFloats(static_cast<const float*>(entry.value), entry.count);
            break;
        case CFG_AINT:
            ss->WriteInt(entry.count);
            ss->WriteInts(static_cast<const int*>(entry.value), entry.count);
            break;
        default: break;
        }
        ss->EndLine();
    }
    ss->AddIndent(-4);
    // The name is repeated after END_OF_STRUCT because LoadStruct checks it to detect wrongly
    // nested structs.
    ss->WriteKey(kw_end_of_struct);
    ss->WriteStringLine(m_name);
    return 0;
}

// Repeats the conditions under which Write puts a child into the same file. Change the two
// together, or Write's test for empty structs goes wrong.
bool CConfigFile::WritesChildInline(const CConfigFile* child) const {
    return m_saved && child->m_saved && child->m_fileName.IsEmpty() && child->WritesEntries();
}

// Calls itself through WritesChildInline, so a struct counts as non-empty when a key that passes
// its own struct's mask lies at any depth below it. Children saved to their own files do not
// count.
bool CConfigFile::WritesEntries() const {
    for (unsigned i = 0; i < m_entries.Size(); ++i) {
        const CConfigEntry& entry = m_entries[i];
        if (entry.type == CFG_STRUCT) {
            if (WritesChildInline(static_cast<const CConfigFile*>(entry.value))) return true;
        } else if ((entry.group & m_groupMask) != 0) {
            return true;
        }
    }
    return false;
}

int CConfigFile::Save(nuk::CVirtualFileSystem* vfs) {
    // Without a file name there is nowhere to write, which is the normal state of a struct kept
    // inside its parent's file.
    if (m_fileName.IsEmpty()) return -1;
    if (vfs == nullptr) vfs = g_vfs;
    if (vfs == nullptr) return -1;
    SaveStream* ss = CreateSaveStream(vfs, m_fileName, false, false);
    if (ss == nullptr) return -1;
    Write(ss);
    const int closed = ss->Close();  // a file that did not take every byte is no saved file
    delete ss;
    return closed == 0 ? 0 : -1;
}

// =================================================================================================
// Command line
// =================================================================================================

int CConfigFile::ParseCommandLineText(const char* commandLine) {
    if (commandLine == nullptr) commandLine = "";
    char buffer[kMaxCommandLine + 1];
    // Text beyond kMaxCommandLine characters is cut off, and tokens beyond kMaxCommandTokens are
    // dropped. The copy is needed because tokens are terminated in place.
    const size_t length = strnlen(commandLine, kMaxCommandLine);
    std::memcpy(buffer, commandLine, length);
    buffer[length] = 0;

    // Every blank outside double quotes ends a token, so two blanks make an empty one.
    const char* argv[kMaxCommandTokens + 1] = {""};
    // Index 0 stands in for the program name, which ParseCommandLine skips, so count + 1 is passed
    // on. For "--option a=1" count ends at 2 and argc is 3.
    int count = 0;
    char* p = buffer;
    while (*p != 0 && count < kMaxCommandTokens) {
        argv[++count] = p;
        bool quoted = false;
        // Quotes protect the spaces between them but stay in the token: name="a b" arrives in one
        // piece, and ParseOption takes the quotes off.
        while (*p != 0 && (quoted || *p != ' ')) {
            if (*p == '"') quoted = !quoted;
            ++p;
        }
        if (*p != 0) *p++ = 0;
    }
    return ParseCommandLine(count + 1, argv);
}

int CConfigFile::ParseCommandLine(int argc, const char* const* argv) {
    if (argc < 2 || argv == nullptr) {
        m_saved = false;
        return -1;
    }
    bool configFileGiven = false;
    bool optionMode = false;
    // Arguments take effect from left to right: an option after --config-file overrides the file's
    // value of the same type, while one before it is overwritten by the file.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument == nullptr) continue;
        if (std::strcmp(argument, "--config-file") == 0) {
            optionMode = false;
            if (i + 1 < argc && argv[i + 1] != nullptr) {
                const char* name = argv[++i];
                m_fileName = name;
                // Mask 0 reads every key, and auto-save on means that the destructor writes the
                // file back, with option values stored in the meantime.
                LoadFile(nullptr, name, 0, true);
                configFileGiven = true;
            }
        } else if (std::strcmp(argument, "--option") == 0) {
            optionMode = false;
            if (i + 1 < argc) ParseOption(argv[++i]);
        } else if (std::strcmp(argument, "--options") == 0) {
            // From here on plain arguments are read as options, until --option or --config-file
            // ends the mode. Outside it an unknown argument is ignored.
            optionMode = true;
        } else if (optionMode) {
            ParseOption(argument);
        }
    }
    if (configFileGiven) return 1;
    // With no configuration file given, Write leaves out the nested structs of this object.
    m_saved = false;
    return 0;
}

int CConfigFile::ParseOption(const char* text) {
    if (text == nullptr) return -1;
    // The first '=' separates name and value, so "x=y=z" sets x to "y=z".
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) return -1;
    // Just the part before the '=' is searched, so slashes in the value do no harm: "a/b=c/d" sets
    // key b of struct a to "c/d".
    const char* slash = LastSlash(text, size_t(equals - text));

    char path[kMaxOptionPart + 1] = "";
    char key[kMaxOptionPart + 1] = "";
    char value[kMaxOptionPart + 1] = "";
    bool fits;
    if (slash != nullptr) {
        fits = CopyOptionPart(path, text, size_t(slash - text)) &&
               CopyOptionPart(key, slash + 1, size_t(equals - slash - 1));
    } else {
        // The first word before the '='.
        const char* word = text;
        while (word < equals && IsBlank(*word)) ++word;
        // Blanks around the key are dropped: " width =5" gives the key "width".
        const char* wordEnd = word;
        while (wordEnd < equals && !IsBlank(*wordEnd)) ++wordEnd;
        fits = CopyOptionPart(key, word, size_t(wordEnd - word));
    }
    fits = fits && CopyOptionPart(value, equals + 1, std::strlen(equals + 1));
    if (!fits) {
        // The text itself is not shown: it may carry a password.
        CConsole::Printf(s_console, MT_WARNING, 1,
                         "config option ignored: its path, key name or value is longer than %d characters\n",
                         kMaxOptionPart);
        return -1;
    }

    // An empty path answers this struct; missing structs are created, so an option can name a key
    // that no file has set.
    CConfigFile* owner = WalkStructs(path, unsigned(std::strlen(path)), true);
    if (owner == nullptr) return -1;
    // The text alone decides the type, and the type is part of the key's identity: "gamma=2" sets
    // an INT and leaves a FLOAT of that name alone, while "gamma=2.0" overwrites the FLOAT.
    const int type = GuessOptionType(value);
    switch (type) {
    case CFG_STRING: {
        char* quoted = value;
        if (quoted[0] == '"') {
            // Drops the opening quote and ends the text at the next one, so anything after the
            // closing quote is ignored. If there is no closing quote, the rest of the value is
            // taken.
            ++quoted;
            if (char* close = std::strchr(quoted, '"')) *close = 0;
        }
        owner->StoreHere(key, CFG_STRING, quoted, 1, -1);
        break;
    }
    case CFG_FLOAT: {
        const float number = ParseTokenFloat(value);
        owner->StoreHere(key, CFG_FLOAT, &number, 1, -1);
        break;
    }
    case CFG_BOOL: {
        // GuessOptionType let through prefixes of TRUE or FALSE only, so what is not a prefix of
        // TRUE means false.
        const bool flag = IsPrefixOf(value, "TRUE");
        owner->StoreHere(key, CFG_BOOL, &flag, 1, -1);
        break;
    }
    default: {
        // Base 0 as "%i" reads it: a leading 0 is octal. Out-of-range values wrap to int.
        const int number = int(static_cast<unsigned long long>(std::strtoll(value, nullptr, 0)));
        // Because of base 0, "010" is stored as 8 and "10" as 10.
        owner->StoreHere(key, CFG_INT, &number, 1, -1);
        break;
    }
    }
    return 0;
}

// =================================================================================================
// Memory
// =================================================================================================

CMemUsageList& CConfigFile::GetMemUsage(CMemUsageList& list) const {
    // Adds up this object, its entry table and its two names with their terminators. The blocks
    // behind the entries, nested structs among them, are not part of the sum.
    const unsigned bytes = unsigned(sizeof(*this)) + m_entries.Size() * unsigned(sizeof(CConfigEntry)) +
                           m_name.Length() + 1 + m_fileName.Length() + 1;
    list.AddEntry(int(bytes), "ConfigFile", false);
    return list;
}
