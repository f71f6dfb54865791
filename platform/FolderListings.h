#pragma once
// Finding a name in a folder without regard to ASCII letter case, as ResolvePath (Files.h) does
// for a path component that does not exist as written.
//
// Such a lookup reads the whole folder. A task that looks up many names (a conversion whose
// model names textures that are missing, a batch of conversions into one folder) opens a
// FolderListingScope: while one is open on a thread, that thread reads each folder once, at
// the first lookup that needs it, into a listing of its entries, and answers later lookups in
// the folder from it. A folder is known by its device and inode, whatever path names it. A
// listing holds about what its folder does. It follows what this layer changes on the thread
// (a file created, a folder made, a rename, a removal), each change a step or so, and keeps
// the folder's state (its times, size and links, as stat gives them) as this layer left it;
// a lookup that finds the folder changed since (another program, another thread) reads it
// again. Listings are dropped when the outermost scope closes. Without a scope every lookup
// reads the folder.
//
// A change that another program makes within the clock tick of one of ours, and that leaves
// the folder's size and links as they were, is told only by the change time, which the system
// stamps finer once it has been read since the last change (Linux since 6.13 on its common
// file systems; stat after each change reads it). Where it does not, such a change is seen at
// the folder's next change.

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

// What this layer changes, given by the system path of the entry: NoteEntryChanging before
// the change (a listing of its folder that another program changed meanwhile is dropped, so
// that the change is not taken for ours alone), then NoteEntryMade when one now stands there
// (a file created or opened with creation, a folder made, the target of a rename) or
// NoteEntryGone when none does (the source of a rename, a removal). The calling thread's
// listings of its folder follow. Cost nothing without any.
void NoteEntryChanging(const char* path);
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
