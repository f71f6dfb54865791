#pragma once
// Finding a name in a folder without regard to ASCII letter case, as ResolvePath (Files.h) does
// for a path component that does not exist as written.
//
// Such a lookup reads the whole folder. A task that looks up many names (a conversion whose
// model names textures that are missing) opens a FolderListingScope: while one is open on a
// thread, that thread reads each folder once, at the first lookup that needs it, into an index
// of its entries by folded name, and answers later lookups in the folder from the index. A
// folder is known by its device and inode, whatever path names it. The listings follow what
// this layer changes on the thread (a file created, a folder made, a rename), so that no lookup
// answers from a folder as it was before a change of ours; they are dropped when the outermost
// scope closes. Changes that others make meanwhile are not seen: a scope spans one task over
// files that stay put, and the next task reads its folders afresh. Without a scope every
// lookup reads the folder.

#include <cstddef>

namespace platform {

// Opens a scope of shared listings on the calling thread for its life. Scopes nest.
class FolderListingScope {
public:
    FolderListingScope();
    ~FolderListingScope();
    FolderListingScope(const FolderListingScope&) = delete;
    FolderListingScope& operator=(const FolderListingScope&) = delete;
};

// Looks in directory (a system path; "" is the current directory) for an entry equal to the
// first nameLength bytes of name without regard to ASCII letter case. Of several, the first in
// byte order wins, so the choice never depends on the order in which the system lists them.
// On success copies the entry's spelling over those bytes (same length: only case differs) and
// answers true; false when none matches or the folder cannot be read.
bool FindNameWithoutCase(const char* directory, char* name, size_t nameLength);

// What this layer changed, given by the system path of the entry: one now stands there (a file
// created or opened with creation, a folder made, the target of a rename), or none (the source
// of a rename). The calling thread's listings of its folder follow. Cost nothing without any.
void NoteEntryMade(const char* path);
void NoteEntryGone(const char* path);

// c in lower case when it is an ASCII capital letter, else c: how this layer compares names
// and masks without regard to case.
inline char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folders this thread has read whole to find a name without regard to case: a count of the
// work, for tests.
long long FolderReadWork();
// Folder entries this thread has looked at for those lookups (read, looked through, indexed or
// compared): a count of the work, for tests.
long long FolderEntryWork();

}  // namespace platform
