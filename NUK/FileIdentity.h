#pragma once
// nuk::SFileIdentity: what file a name finds in a file system (CVirtualFileSystem::GetFileIdentity).

#include <cstddef>
#include <functional>
#include <string>

namespace nuk {

// What file a name finds, whatever its spelling: every name that opens one file for reading (in
// another letter case, through "./" or "sub/..", a second link to it) gives an equal identity,
// and names of other files give others. Equality is all it offers: while the files stay as
// they are, two equal identities name one file.
struct SFileIdentity {
    // The container file system holding the file; null for a file of the system's folders.
    const void* container = nullptr;
    // A system file: its device and inode. A container's file: its first cluster (which a
    // link shares) in inode; an empty one has none and is known by its path in the container
    // instead (entry).
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string entry;

    bool operator==(const SFileIdentity& other) const {
        return container == other.container && device == other.device && inode == other.inode &&
               entry == other.entry;
    }
};

// A hash of everything the equality compares.
struct SFileIdentityHash {
    std::size_t operator()(const SFileIdentity& identity) const {
        std::size_t h = std::hash<const void*>()(identity.container);
        h = h * 1000003u ^ std::hash<unsigned long long>()(identity.device);
        h = h * 1000003u ^ std::hash<unsigned long long>()(identity.inode);
        if (!identity.entry.empty()) h = h * 1000003u ^ std::hash<std::string>()(identity.entry);
        return h;
    }
};

}  // namespace nuk
