#pragma once
// CConfigFile: the engine's configuration, a tree of named structs whose leaves are typed
// keys (string, bool, int, float, float array, int array), read and written as a keyword
// token stream with the header tag CFG_FILE.
//
// Keys are reached by '/'-separated paths ("system/gamma"): the part after the last '/' is
// the key name, the parts before it name nested structs from the left. A key is identified
// by its name and its type together, so an INT "x" and a STRING "x" are two keys. Defaulted
// getters create a missing key with its default, so the tree ends up holding every key a run
// asked for; nothing removes a key.
//
// A path holds at most kMaxPathLength characters; a longer one is refused (reported, and
// the call acts as for a missing key without creating anything). Configuration files are
// outside input: a malformed one is read as far as it is sound and reported on the console
// by file name and struct, never by the text of a value, so a password kept in the
// configuration never reaches a log.

#include "NUK/Str.h"
#include "NUK/Vector.h"

class CMemUsageList;
class IConsole;
class LoadStream;
class SaveStream;

namespace nuk {
class CVirtualFileSystem;
}

// Key types.
enum {
    CFG_STRING = 1,
    CFG_FLOAT = 2,
    CFG_AFLOAT = 3,
    CFG_BOOL = 4,
    CFG_INT = 5,
    CFG_AINT = 6,
    CFG_STRUCT = 7,
};

class CConfigFile;

// One key or sub-struct of a struct. The value is a heap block of the entry's type: a
// nuk::CStr (CFG_STRING), a float, a bool, an int, count floats or ints (arrays; null for
// count 0), or the CConfigFile of a sub-struct. The struct that holds the entry frees it.
struct CConfigEntry {
    nuk::CStr name;
    void* value;
    int count;  // array elements; 1 for the other types
    int group;  // -1 for none
    int type;   // CFG_STRING .. CFG_STRUCT
};

class CConfigFile {
public:
    static constexpr int kMaxPathLength = 1023;     // characters of a key path
    static constexpr int kMaxCommandLine = 4095;    // characters of ParseCommandLineText
    static constexpr int kMaxCommandTokens = 99;    // arguments of ParseCommandLineText
    static constexpr int kMaxOptionPart = 255;      // path, key name and value of ParseOption
    static constexpr int kMaxStructDepth = 256;     // nesting a file may hold

    // An empty struct named "root": saved and auto-saved, group mask and current group -1.
    CConfigFile();
    // Saves the struct into its own file when auto-save is on and it has one (Save on the
    // global file system), then destroys every entry; sub-structs are destroyed the same way.
    ~CConfigFile();
    CConfigFile(const CConfigFile&) = delete;
    CConfigFile& operator=(const CConfigFile&) = delete;

    // Where the configuration's messages go: the application's console (null: nowhere).
    static void SetMessageConsole(IConsole* console);

    // ---- Getters -----------------------------------------------------------------------------

    // The value of the key of that name and type; 0 / 0.0 / false when it or a struct on the
    // path is missing.
    int GetInt(const char* path) const;
    float GetFloat(const char* path) const;
    bool GetBool(const char* path) const;
    // The text ("" when unset), valid until the key changes; null when missing.
    const char* GetString(const char* path) const;
    // The stored array (not a copy, owned by the configuration, valid until the key changes)
    // through *out (when out is not null), and its count; 0 and null when missing.
    int GetFloatArray(const char* path, float** out) const;
    int GetIntArray(const char* path, int** out) const;

    // Whether the key exists with that type.
    bool IsInt(const char* path) const;
    bool IsBool(const char* path) const;
    bool IsString(const char* path) const;

    // The value when the key exists with that type; otherwise the key is created with the
    // default (group -1, so the struct's current group; missing structs made) and the
    // default is answered. GetStringDefault answers the stored text (null defaults count as
    // ""; "#undef" when the key cannot be made).
    int GetIntDefault(const char* path, int defaultValue);
    bool GetBoolDefault(const char* path, bool defaultValue);
    float GetFloatDefault(const char* path, float defaultValue);
    const char* GetStringDefault(const char* path, const char* defaultValue);

    // The sub-struct named by the whole path ("" is this struct). Missing structs are made
    // when create is set (a CFG_STRUCT entry of the current group), else null.
    CConfigFile* GetStruct(const char* path, bool create);
    CConfigFile* FindStruct(const char* path) const;

    // ---- Setters -----------------------------------------------------------------------------

    // Make the structs on the path, then change the key when it exists with that type (the
    // group too, unless group is -1) or append it (group -1: the struct's current group).
    // They answer the value set; SetString the stored text, or "#undef" when the key could
    // not be made (a null text counts as ""); the array setters the stored array (null for
    // count 0 or on failure; a negative count counts as 0).
    int SetInt(const char* path, int value, int group = -1);
    float SetFloat(const char* path, float value, int group = -1);
    bool SetBool(const char* path, bool value, int group = -1);
    const char* SetString(const char* path, const char* text, int group = -1);
    float* SetFloatArray(const char* path, const float* values, int count, int group = -1);
    int* SetIntArray(const char* path, const int* values, int count, int group = -1);

    // Change only a key that exists with that type, creating nothing: the value set, or 0
    // ("#undef", null) when the key is missing.
    int SetExistingInt(const char* path, int value);
    float SetExistingFloat(const char* path, float value);
    bool SetExistingBool(const char* path, bool value);
    const char* SetExistingString(const char* path, const char* text);
    float* SetExistingFloatArray(const char* path, const float* values, int count);
    int* SetExistingIntArray(const char* path, const int* values, int count);

    // The group of the key of that name and type, -1 when missing. SetGroup answers the old
    // group, or -1 (nothing changed) when the key is missing.
    int GetGroup(const char* path, int type) const;
    int SetGroup(const char* path, int type, int group);

    // ---- Struct state --------------------------------------------------------------------------

    // Saved flag = !noSave: a struct that is not saved is left out when its parent is
    // written, with everything below it.
    void SetNoSave(bool noSave) { m_saved = !noSave; }
    // Auto-save flag = !noAutoSave: the destructor writes the struct into its own file.
    void SetNoAutoSave(bool noAutoSave) { m_autoSave = !noAutoSave; }
    void SetName(const nuk::CStr& name) { m_name = name; }
    // Keys whose group shares no bit with the mask are not written.
    void SetGroupMask(int mask) { m_groupMask = mask; }
    // The group of keys and structs created with group -1.
    void SetCurrentGroup(int group) { m_currentGroup = group; }

    const nuk::CStr& GetName() const { return m_name; }
    const nuk::CStr& GetFileName() const { return m_fileName; }
    bool IsSaved() const { return m_saved; }
    bool IsAutoSave() const { return m_autoSave; }
    bool IsLoadAnyway() const { return m_loadAnyway; }
    CConfigFile* GetParent() const { return m_parent; }
    unsigned GetEntryCount() const { return m_entries.Size(); }

    // ---- Files -------------------------------------------------------------------------------

    // Reads the struct's body from ls, which stands after this struct's STRUCT keyword and
    // name. mask 0 stores every key; another mask (unless the file says LOAD_ANYWAY) only
    // overwrites existing keys whose group shares a bit with it. Answers 0 at this struct's
    // END_OF_STRUCT or the end of the input, -1 for a token that does not belong there
    // (reported; what was read before stays). ls != 0.
    int Load(LoadStream* ls, int mask);
    // Writes the struct (header tag CFG_FILE, STRUCT, keys and sub-structs, END_OF_STRUCT).
    // A sub-struct with a file of its own is saved into that file instead. Answers 0.
    int Write(SaveStream* ss);
    // Writes the struct in the text form into its own file through vfs (null: the global
    // file system). -1 when it has no file name or the file could not be written, else 0.
    int Save(nuk::CVirtualFileSystem* vfs);
    // Reads name through vfs (null: global) when it begins with STRUCT; the struct takes the
    // name found there. A missing file is a DEBUG message. Auto-save is cleared in every
    // case. Answers the load's result, or -1.
    int LoadDefault(nuk::CVirtualFileSystem* vfs, const char* name, int mask);
    // Reads name through vfs (null: global) when it begins with STRUCT and this struct's
    // name; it becomes the struct's own file and auto-save takes autoSave. A file that cannot
    // be opened raises a fatal report; a file that is not this struct's is reported and
    // auto-save is cleared, so it is never overwritten. Answers the load's result, or -1.
    int LoadFile(nuk::CVirtualFileSystem* vfs, const char* name, int mask, bool autoSave);

    // ---- Command line --------------------------------------------------------------------------

    // Splits at most kMaxCommandLine characters of commandLine into at most
    // kMaxCommandTokens blank-separated tokens (double quotes keep blanks and stay in the
    // token) and calls ParseCommandLine with them from argv[1] on. Answers its result.
    int ParseCommandLineText(const char* commandLine);
    // argv[1 .. argc-1]: "--config-file <name>" loads name as this struct's own file (and
    // writes it back at the end); "--option <path=value>" sets one key; "--options" sets every
    // following path=value argument up to the next of these words; anything else is ignored.
    // Answers 1 when a "--config-file" was given; otherwise clears the saved flag and
    // answers 0 (-1 when argc < 2).
    int ParseCommandLine(int argc, const char* const* argv);
    // Sets the key of "path=value" (group -1, structs made), its type guessed from the value:
    // a leading '"' STRING (up to the closing quote), a number with one '.' FLOAT, a prefix of
    // TRUE or FALSE BOOL, digits and a leading '-' INT (a leading 0 reads as octal), anything
    // else STRING. An empty key name names the key "". Answers 0; -1 without '=', or when
    // the struct path, key name or value exceeds kMaxOptionPart characters (reported,
    // nothing set).
    int ParseOption(const char* text);

    // Adds one "ConfigFile" record: the object, its entries, its name and file name.
    CMemUsageList& GetMemUsage(CMemUsageList& list) const;

private:
    struct SLoadState;

    // Entry of that name and type in this struct, or null.
    CConfigEntry* FindEntry(const char* name, unsigned nameLength, int type) const;
    CConfigEntry* FindEntry(const char* name, int type) const;
    // Appends an entry that takes over value; null (value freed) when it cannot be stored.
    CConfigEntry* AppendEntry(const char* name, unsigned nameLength, int type, int count,
                              int group, void* value);
    // The sub-struct of that name in this struct, made when create is set.
    CConfigFile* ChildStruct(const char* name, unsigned nameLength, bool create);
    // Walks the first length characters of path as struct names.
    CConfigFile* WalkStructs(const char* path, unsigned length, bool create);
    // The struct holding the key of path and, in *keyName, the key's name (a suffix of path).
    // Null when a struct is missing (or cannot be made), or the path is too long.
    CConfigFile* KeyOwner(const char* path, bool create, const char** keyName);
    CConfigFile* KeyOwner(const char* path, const char** keyName) const;
    // The entry of path with that type, or null.
    CConfigEntry* FindKey(const char* path, int type) const;

    // The key of name in this struct set to value (scalar and string types), made when
    // missing: the entry, or null when it could not be made.
    CConfigEntry* StoreHere(const char* name, int type, const void* value, int count, int group);
    static bool AssignValue(CConfigEntry& entry, const void* value, int count);
    static void* MakeValue(int type, const void* value, int count);
    static void FreeValue(int type, void* value);

    // Whether Write puts anything of this struct's entries into its stream: a key its group
    // mask lets through, or a sub-struct written there that does. A struct that would hold
    // nothing is left out of its parent's file, so a saved tree loads back to itself.
    bool WritesEntries() const;
    // Whether the sub-struct child is written inline by this struct's Write.
    bool WritesChildInline(const CConfigFile* child) const;

    int LoadStruct(LoadStream* ls, int mask, SLoadState& state);
    int LoadKey(LoadStream* ls, int mask, int group, SLoadState& state);
    int LoadAfterOpen(LoadStream* ls, int mask);

    nuk::CVector<CConfigEntry> m_entries;  // in order of creation
    nuk::CStr m_fileName;                  // the struct's own file; "" for none
    nuk::CStr m_name;
    bool m_saved = true;
    bool m_autoSave = true;
    int m_groupMask = -1;
    int m_currentGroup = -1;
    bool m_loadAnyway = false;
    CConfigFile* m_parent = nullptr;
};
