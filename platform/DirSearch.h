#pragma once
// Directory searches as the original platform runs them: a pattern "dir/mask" lists the
// entries of dir whose names match the wildcard mask, from the first entry on, in a stable
// order ("." and ".." first, then by name in byte order).

#include <cstdint>

namespace platform {

// One entry found by a search.
struct SFindEntry {
    char name[256] = {};  // the name alone, terminated
    bool isDirectory = false;
    bool isRegular = false;
    bool isReadOnly = false;  // the owner may not write it
    int64_t size = 0;         // bytes; 0 for directories
};

class DirSearch;

// Answers whether name matches the wildcard mask: '*' any run of characters, '?' any one
// character, letters compared without regard to ASCII case; "*.*" and "*" match every name.
// A mask ending in ".*" also matches the name without that dot ("a.*" matches "a").
bool MatchWildcard(const char* mask, const char* name);

// Starts a search on pattern: everything up to the last '/' or '\' is the directory
// (resolved as in ResolvePath, Files.h; none means the current directory), the rest the
// wildcard mask. On success fills *first with the first matching entry and returns the
// search (owned by the caller, released with FindClose); returns null when the directory
// cannot be read or nothing matches.
DirSearch* FindFirst(const char* pattern, SFindEntry* first);

// Fills *entry with the next matching entry; false when the search is exhausted.
// Entries that vanished since the search started are skipped.
bool FindNext(DirSearch* search, SFindEntry* entry);

// Ends the search and frees it; null is ignored.
void FindClose(DirSearch* search);

}  // namespace platform
