#pragma once
// Finding a name in a folder without regard to ASCII letter case, as ResolvePath (Files.h) does
// for a path component that does not exist as written.
//
// Such a lookup reads the whole folder. A task that looks up many names (a conversion whose
// model names textures that are missing, a batch of conversions into one folder) opens a
// FolderListingScope: while one is open on a thread, that thread reads each folder once, at
// the first lookup that needs it, into a listing of its entries, and answers later lookups in
// the folder from it. A folder is known by its device and inode, whatever path names it. A
// listing holds about what its folder does. Listings are dropped when the outermost scope
// closes. Without a scope every lookup reads the folder.
//
// A listing never answers from its folder as it was before a change that is over, whoever
// made it:
// - The thread's scopes share one inotify instance (made at the first listing they keep,
//   kept until the thread ends, not inherited by programs started meanwhile; its watches go
//   with the outermost scope). A listed folder is watched from before it is read, and each
//   lookup first takes into the listings every change told since the last one, by name: this
//   layer's own changes and those of other programs and threads alike, each a step or so. A listing whose folder or watch goes,
//   and every listing when the system lost changes it had to tell, is read again.
// - Each listing also keeps the folder's state (its times, size and links, as stat gives
//   them) as this layer last saw it, and is read again at a lookup that finds it different:
//   a change that no watch tells (another machine's, on a network file system) is seen this
//   way. This layer's own changes, told through NoteEntryChanging, NoteEntryMade and
//   NoteEntryGone, move the state kept, so that they cost no read. On such a file system, a
//   change of another machine's made between one of this layer's and the look after it is
//   seen at the folder's next change, or in the next scope.
// - Where the system gives no watch (its watches or inotify instances for the user used up),
//   a change of this layer's own in the folder drops the listing: the next lookup there reads
//   the folder again (a batch into such a folder costs a read a line), so nothing another
//   program changed meanwhile is taken for part of ours. Between them the stat check alone
//   tells other programs' changes; where the system stamps a folder's change time coarsely
//   (Linux before 6.13), one that keeps its size and links and falls within the tick of the
//   last look is seen at the folder's next change.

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
// listings of its folder follow (see above). Cost nothing without any.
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
