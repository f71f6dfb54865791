// The older build's container members: the id string and the constructor of a chosen
// geometry. The older program exports every member of the container from its executable, so
// this object is always linked into it (see legacy/CMakeLists.txt).

#include <cstdio>
#include <cstring>

#include "NUK/Assert.h"
#include "NUK/RegularFile.h"
#include "NUK/kvfs.h"
#include "NUK/kvfs_hash.h"
#include "platform/Files.h"
#include "platform/FolderListings.h"

extern "C" {
// Named by the older program's link options, so that the container and these members are
// part of it and exported.
extern const int kestle_legacy_container_linked;
const int kestle_legacy_container_linked = 1;
}

namespace nuk {

namespace {

// Removes the name hash's side file of the container from the current directory, when it
// exists; says nothing when it does not. Something of that name that is no regular file (a
// pipe would block the open) is not the side file: reported and left alone. A container made
// anew (madeAnew) was taken at its own name as written, and so is its side file: that of
// another container, whose name differs only in case, stays.
void DeleteSideFile(const char* containerName, bool madeAnew) {
    char sideName[264];
    CFatNameHash::SideFileName(containerName, sideName, sizeof sideName);
    char path[platform::kMaxPath];
    const bool resolved = madeAnew ? platform::ResolvePathForCreate(sideName, path, sizeof path)
                                   : platform::ResolvePath(sideName, path, sizeof path);
    platform::SFileStatus status;
    if (!resolved || (madeAnew && !platform::StatSystemPath(path, &status))) return;
    CVirtualFileSystem files;
    const int fd = OpenRegularFile(&files, path);
    if (fd < 0) return;
    files.Close(fd);
    platform::NoteEntryChanging(path);
    if (std::remove(path) == 0) platform::NoteEntryGone(path);
}

bool IsUsableGeometry(long clusterCount, long clusterSize, int rootEntries) {
    return clusterSize > 0 && clusterSize <= fat::kMaxClusterSize && clusterCount > 0 && clusterCount <= (1L << 24) &&
           rootEntries > 0 && rootEntries <= (1 << 20);
}

}  // namespace

CFatVirtualFileSystem::CFatVirtualFileSystem(const char* name, int mode, long clusterCount, long clusterSize,
                                             int rootEntries)
    : name_{}, patchManager_(nullptr), nameHash_(new CFatNameHash), clusterSize_(0), clusterCount_(0),
      allocatedClusters_(0), rootEntries_(0), usedRootEntries_(0), checksum_{}, identificationLength_(0),
      identification_{}, table_(nullptr), root_(nullptr), dataOffset_(0), lastCluster_(-1), freeHint_(1),
      directoryClusters_(nullptr), files_{}, openFiles_(0), containerFd_(-1), mode_(mode), workBuffer_(nullptr),
      valid_(false) {
    if (name == nullptr) {
        NUK_ASSERT_FATAL("null filesystem file name\n");
        BuildDescription();
        return;
    }
    std::snprintf(name_, sizeof name_, "%s", name);
    // Create starts a new container; append is not taken for write here.
    if (mode_ & VFS_CREATE) mode_ |= VFS_TRUNCATE;
    int osMode = VFS_READ;
    if (mode_ & VFS_WRITE) osMode |= VFS_WRITE | (mode_ & (VFS_CREATE | VFS_TRUNCATE));

    platform::FolderListingScope listings;  // one read of the folder for the look at name and the open
    SFileStat existing;
    if (CVirtualFileSystem::GetFileStat(name_, existing) && !existing.isRegular) {
        NUK_ASSERT_FATAL("\"%s\": not a regular file\n", name_);
        BuildDescription();
        return;
    }
    if (std::strlen(name) < sizeof name_) containerFd_ = CVirtualFileSystem::Open(name_, osMode, false);
    if (containerFd_ < 0) {
        // An answered report goes no further: there is no container file to read or make.
        NUK_ASSERT_FATAL("\"%s\": can't open file", name_);
        BuildDescription();
        return;
    }
    const int length = CVirtualFileSystem::Length(containerFd_);
    bool ready = false;
    if (length > 0) {
        if (mode_ & VFS_WRITE) NUK_ASSERT_RLS("%s: filesystem already exists\n", name_);
        // The stored geometry wins over the arguments.
        ready = ReadContainer(length);
        if (ready && !(mode_ & VFS_NO_CHECKSUM)) {
            unsigned char digest[fat::kChecksumSize];
            ComputeChecksum(digest, nullptr, nullptr, nullptr);
            if (std::memcmp(digest, checksum_, sizeof digest) != 0) {
                NUK_ASSERT_FATAL("\"%s\": bad CRC", name_);
                ready = false;
            }
        }
    } else if (!(mode_ & VFS_WRITE)) {
        NUK_ASSERT_FATAL("\"%s\": non existing filesystem opened for read-only", name_);
    } else if (!IsUsableGeometry(clusterCount, clusterSize, rootEntries)) {
        NUK_ASSERT_FATAL("\"%s\": bad filesystem: geometry %ld x %ld, %d entries\n", name_, clusterSize, clusterCount,
                         rootEntries);
    } else {
        ready = CreateContainer(int(clusterSize), int(clusterCount), rootEntries);
    }
    if (!ready) {
        Abandon();
        return;
    }
    valid_ = true;
    BuildDescription();
    // The container's status is not taken, and the name hash starts empty: the side file
    // of an earlier container of this name would not match it.
    DeleteSideFile(name_, (osMode & (VFS_CREATE | VFS_TRUNCATE)) != 0);
}

int CFatVirtualFileSystem::AddIdString(const char* text) {
    if (text == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null id string (AddIdString)\n", name_);
        return 0;
    }
    const size_t length = std::strlen(text) + 1;
    const size_t area = identificationLength_ < fat::kDefaultIdentificationLength
                            ? size_t(identificationLength_ > 0 ? identificationLength_ : 0)
                            : size_t(fat::kDefaultIdentificationLength);
    if (length > area) {
        NUK_ASSERT_RLS("\"%s\": id string of %u bytes does not fit the id area of %u (AddIdString)\n", name_,
                       unsigned(length), unsigned(area));
        return -1;
    }
    std::memcpy(identification_, text, length);
    return 0;
}

}  // namespace nuk
