/*
 * Keeps a directory tree inside one container file: a head, a table of cluster links, an array of
 * root records, then equal-sized data clusters. Opening loads and checks the tables; after that
 * table_ and root_ change in memory and return to the file in the destructor, while cluster data
 * is written at once. Open turns a path into a record and a FileInfo, Read and Write follow its
 * cluster chain, and Close stores the new sizes and first cluster in the directory. Subdirectories
 * are files of records, so lookups and record changes use the same descriptors recursively.
 */
#include "NUK/kvfs.h"

#include "NUK/Assert.h"
#include "NUK/RegExpMask.h"
#include "NUK/VFSPatchManager.h"
#include "NUK/kvfs_hash.h"
#include "NUK/md5.h"
#include "NUK/vfs_path.h"
#include "platform/FolderListings.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace nuk {

namespace {

// Directories are plain arrays of this record, so its size is the unit of directory reads, writes
// and seeks. It is signed because it is compared with read results and negated to step back over a
// record.
constexpr int kRecordSize = static_cast<int>(sizeof(SFatDirRecord));
// Seeks of compressed files read and discard in pieces of this size.
constexpr int kSkipPiece = 65536;

// Copies byte by byte, since a field in a byte buffer need not be aligned for an int. The bytes
// are taken in the machine's own order, as WriteInt puts them.
int ReadInt(const unsigned char* p) {
    int value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The counterpart of ReadInt, used for the head's fields, the allocated count and the lengths of
// compressed blocks.
void WriteInt(unsigned char* p, int value) { std::memcpy(p, &value, sizeof value); }

// Copies the record's name (64 bytes, terminated only when shorter) into out (65 bytes).
void CopyRecordName(const SFatDirRecord& record, char* out) {
    // The source may fill all its bytes without a terminator, so a fixed number is copied and the
    // end is set by hand.
    std::memcpy(out, record.name, fat::kMaxNameLength);
    out[fat::kMaxNameLength] = 0;
}

}  // namespace

NUK_IMPLEMENT_CLASS(CFatVirtualFileSystem, CObject, nullptr)

// ============================================================================ paths

bool CFatVirtualFileSystem::MakeContainerPath(const char* raw, char* out) {
    if (raw == nullptr || !ConvertSeparators(raw, out, '/', kMaxVfsPath)) return false;
    // Later comparisons go by bytes, so folding here is what lets a lookup ignore the case of A to
    // Z: "Data/A.TXT" becomes "data/a.txt". Other characters pass unchanged.
    for (char* p = out; *p != 0; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
    // "/", "./" and "!/" before the first component all name the root, as "" does.
    for (;;) {
        // Prefixes can be stacked, hence the loop: "/./!/data" loses "/", then "./", then "!/" and
        // ends as "data".
        size_t skip = 0;
        if (out[0] == '/') skip = 1;
        else if ((out[0] == '.' || out[0] == '!') && out[1] == '/') skip = 2;
        if (skip == 0) break;
        // The ranges overlap, so this has to be memmove; the 1 added carries the terminator along.
        std::memmove(out, out + skip, std::strlen(out + skip) + 1);
    }
    return true;
}

// Cuts path in place at its last slash: "data/maps/a.txt" gives "data/maps" and "a.txt". Both
// answers can point into path, so the buffer must outlive them and no longer holds the whole path.
void CFatVirtualFileSystem::SplitContainerPath(char* path, const char** directory, const char** name) {
    char* slash = std::strrchr(path, '/');
    // Without a slash the name lies in the root, whose directory name is the empty string.
    if (slash == nullptr) {
        *directory = "";
        *name = path;
        return;
    }
    *slash = 0;
    *directory = path;
    *name = slash + 1;
}

// Accepts what MakeContainerPath can leave of a path to the root: nothing at all, or a lone "!" or
// "." that had no slash after it and so was not stripped.
bool CFatVirtualFileSystem::IsRootName(const char* path) {
    return path[0] == 0 || std::strcmp(path, "!") == 0 || std::strcmp(path, ".") == 0;
}

void CFatVirtualFileSystem::SetRecordName(SFatDirRecord& record, const char* name) {
    // The zero fill ends a shorter name and leaves no old bytes behind it, which NameEquals
    // depends on. A name that fills the field is stored without a terminator, and a longer one is
    // cut.
    std::memset(record.name, 0, sizeof record.name);
    const size_t length = std::strlen(name);
    std::memcpy(record.name, name, length < sizeof record.name ? length : sizeof record.name);
}

bool CFatVirtualFileSystem::NameEquals(const SFatDirRecord& record, const char* name) {
    const size_t length = std::strlen(name);
    // An empty name must not match, because a record whose name starts with 0 is a free slot.
    if (length == 0 || length > sizeof record.name) return false;
    if (std::memcmp(record.name, name, length) != 0) return false;
    // So far only a prefix has matched. "map" must not find a record called "map1", so the next
    // byte has to be 0 unless the name fills the whole field.
    return length == sizeof record.name || record.name[length] == 0;
}

// ============================================================================ lifecycle

CFatVirtualFileSystem::CFatVirtualFileSystem(const char* name, int mode)
    : name_{}, patchManager_(nullptr), nameHash_(new CFatNameHash), clusterSize_(0), clusterCount_(0),
      allocatedClusters_(0), rootEntries_(0), usedRootEntries_(0), checksum_{}, identificationLength_(0),
      identification_{}, table_(nullptr), root_(nullptr), dataOffset_(0), lastCluster_(-1), freeHint_(1),
      directoryClusters_(nullptr), files_{}, openFiles_(0), containerFd_(-1), mode_(mode), workBuffer_(nullptr), valid_(false) {
    // Every early return leaves valid_ false, and that makes opens and lookups fail and keeps the
    // destructor from writing metadata. The description is built on each of these paths too, so it
    // can be asked for even then.
    if (name == nullptr) {
        NUK_ASSERT_FATAL("null filesystem file name\n");
        BuildDescription();
        return;
    }
    std::snprintf(name_, sizeof name_, "%s", name);
    // Append only means write here; create starts a new container. A container opened
    // without the write bit is never changed, whatever else the mode holds.
    if (mode_ & VFS_APPEND) mode_ |= VFS_WRITE;
    // Reading is part of every mode, as a container opened for writing must load its tables too.
    int osMode = VFS_READ;
    if (mode_ & VFS_WRITE) osMode |= VFS_WRITE | (mode_ & (VFS_CREATE | VFS_TRUNCATE));
    // Creating also asks for truncation, so that an existing file arrives with length 0 and takes
    // the CreateContainer branch below.
    if ((mode_ & VFS_WRITE) && (mode_ & VFS_CREATE)) osMode |= VFS_TRUNCATE;

    platform::FolderListingScope listings;  // one read of the folder for the look at name and the open
    // A container is a regular file: a device or a pipe never ends, or blocks the open, and
    // nothing should be created on one. The path is tested before the open, the descriptor
    // after it.
    SFileStat existing;
    // A path whose status cannot be read goes on to the open, since a container about to be
    // created does not exist yet.
    if (CVirtualFileSystem::GetFileStat(name_, existing) && !existing.isRegular) {
        NUK_ASSERT_FATAL("\"%s\": not a regular file\n", name_);
        BuildDescription();
        return;
    }
    // name_ holds a cut copy when the name is too long. Opening that would reach for a different
    // path, so such a name is left unopened and reported with the failed opens.
    if (std::strlen(name) < sizeof name_) containerFd_ = CVirtualFileSystem::Open(name_, osMode, false);
    if (containerFd_ < 0) {
        NUK_ASSERT_FATAL("\"%s\": can't open file", name_);
        BuildDescription();
        return;
    }
    if (!CVirtualFileSystem::GetFileStat(containerFd_, status_) || !status_.isRegular) {
        NUK_ASSERT_FATAL("\"%s\": not a regular file\n", name_);
        CVirtualFileSystem::Close(containerFd_);
        containerFd_ = -1;
        BuildDescription();
        return;
    }
    // The length alone decides what happens: a file with content is read as a container, and an
    // empty one gets a new container if writing is allowed.
    const int length = CVirtualFileSystem::Length(containerFd_);
    bool ready;
    if (length > 0) {
        ready = ReadContainer(length);
        if (ready && !(mode_ & VFS_NO_CHECKSUM)) {
            unsigned char digest[fat::kChecksumSize];
            // The sum is computed over the file as it stands and compared with the one stored in
            // the head. A mismatch is reported but does not clear ready.
            ComputeChecksum(digest, nullptr, nullptr, nullptr);
            if (std::memcmp(digest, checksum_, sizeof digest) != 0) NUK_ASSERT_FATAL("\"%s\": bad CRC", name_);
        }
    } else if (!(mode_ & VFS_WRITE)) {
        NUK_ASSERT_FATAL("\"%s\": non existing filesystem opened for read-only", name_);
        ready = false;
    } else {
        ready = CreateContainer();
    }
    if (!ready) {
        Abandon();
        return;
    }
    valid_ = true;
    BuildDescription();
    // The name hash is loaded last, so a container that was refused above never gets one, and
    // lookups then go to the directories.
    if (nameHash_ != nullptr) nameHash_->Load(name_);
}

// Undoes a constructor that failed after opening the file. The destructor still runs on this
// object and deletes the same members, so the pointers must be null and the descriptor -1
// afterwards. valid_ is still false, so no metadata will be written.
void CFatVirtualFileSystem::Abandon() {
    CVirtualFileSystem::Close(containerFd_);
    containerFd_ = -1;
    delete[] table_;
    delete[] root_;
    delete[] workBuffer_;
    delete[] directoryClusters_;
    table_ = nullptr;
    root_ = nullptr;
    workBuffer_ = nullptr;
    directoryClusters_ = nullptr;
    BuildDescription();
}

CFatVirtualFileSystem::~CFatVirtualFileSystem() {
    // Files are closed first, while everything they need is alive: closing a writable one rewrites
    // its directory record through the tables and the hash, and one served by a patch is closed in
    // that patch. The records must also be final before WriteMetadata. Slot 0 is never handed out.
    for (int fd = 1; fd < kMaxFiles; ++fd)
        if (files_[fd] != nullptr) Close(fd);
    delete patchManager_;
    delete nameHash_;
    // Puts the table and the root kept in memory back into the file. A container that failed to
    // open, or was opened for reading, is left as it is.
    if (valid_ && (mode_ & VFS_WRITE)) WriteMetadata();
    if (containerFd_ >= 0) CVirtualFileSystem::Close(containerFd_);
    delete[] table_;
    delete[] root_;
    delete[] workBuffer_;
    delete[] directoryClusters_;
}

// Frees only the buffers, which belong to this object. A descriptor in a patch is not closed here;
// Close and the failure path of OpenLocked do that.
CFatVirtualFileSystem::FileInfo::~FileInfo() {
    delete[] clusterBuffer;
    delete[] blockBuffer;
    delete[] window;
}

// description_ is a finished text, so this has to run again when the patches change.
// InitPatchManager does so on success as well as when no new manager could be made.
void CFatVirtualFileSystem::BuildDescription() {
    CStr patches("no patches\n");
    if (patchManager_ != nullptr && patchManager_->GetPatchCount() > 0) patchManager_->GetPatchList(patches);
    CStr::Format(description_, CStr("Fat virtual file system \"%s\" (cs: %d, nc: %d)\n%s"), name_,
                 clusterSize_, clusterCount_, patches.GetText());
}

// Answers false each time, so that a check can report and fail in one statement. The reason is
// limited to 199 characters and cut beyond that.
bool CFatVirtualFileSystem::Refuse(const char* format, ...) {
    char reason[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    NUK_ASSERT_FATAL("\"%s\": bad filesystem: %s\n", name_, reason);
    return false;
}

// ============================================================================ reading a container

bool CFatVirtualFileSystem::ReadContainer(int length) {
    // The file is read front to back in layout order: head, identification, allocated count,
    // table, root. The version is fetched on its own, so that a file of another format is refused
    // before its remaining bytes are taken for sizes.
    unsigned char head[fat::kIdentificationOffset];
    if (CVirtualFileSystem::Read(containerFd_, head, 4) != 4) {
        NUK_ASSERT_FATAL("Can't read version of the filesystem");
        return false;
    }
    float version;
    std::memcpy(&version, head, sizeof version);
    if (!(version == fat::kVersion)) {
        NUK_ASSERT_FATAL("Bad version (%f) of filesystem. Should be %f.\n", static_cast<double>(version),
                         static_cast<double>(fat::kVersion));
        return false;
    }
    if (CVirtualFileSystem::Read(containerFd_, head + 4, sizeof head - 4) != static_cast<int>(sizeof head - 4)) {
        NUK_ASSERT_FATAL("\"%s\": error reading filesystem", name_);
        return false;
    }
    clusterSize_ = ReadInt(head + fat::kClusterSizeOffset);
    clusterCount_ = ReadInt(head + fat::kClusterCountOffset);
    rootEntries_ = ReadInt(head + fat::kRootEntriesOffset);
    std::memcpy(checksum_, head + fat::kChecksumOffset, sizeof checksum_);
    identificationLength_ = ReadInt(head + fat::kIdentificationLengthOffset);
    // The name length and the window size are built into the records and buffers used here, so a
    // container has to state exactly these values to be readable.
    if (ReadInt(head + fat::kMaxNameLengthOffset) != fat::kMaxNameLength) {
        NUK_ASSERT_FATAL("\"%s\":bad max file length", name_);
        return false;
    }
    if (ReadInt(head + fat::kWindowOffset) != fat::kWindowSize) {
        NUK_ASSERT_FATAL("\"%s\":bad compress windw size", name_);
        return false;
    }

    // Every size is checked against the file before anything is read or sized by it.
    const long long fileLength = length;
    // The length is bounded before it sizes the read into identification_. The 4 bytes added are
    // the allocated count that follows the identification.
    if (identificationLength_ < 0 || identificationLength_ > fat::kMaxIdentificationLength ||
        fat::kIdentificationOffset + 4LL + identificationLength_ > fileLength)
        return Refuse("identification length %d", identificationLength_);
    unsigned char count[4];
    if (CVirtualFileSystem::Read(containerFd_, identification_, static_cast<unsigned>(identificationLength_)) !=
            identificationLength_ ||
        CVirtualFileSystem::Read(containerFd_, count, sizeof count) != 4) {
        NUK_ASSERT_FATAL("\"%s\": error reading filesystem", name_);
        return false;
    }
    allocatedClusters_ = ReadInt(count);
    if (clusterSize_ < 1 || clusterSize_ > fat::kMaxClusterSize) return Refuse("cluster size %d", clusterSize_);
    if (clusterCount_ < 0 || rootEntries_ < 0)
        return Refuse("%d clusters and %d root entries", clusterCount_, rootEntries_);
    // Clusters are added to the file from the front, so the allocated count is also the highest
    // cluster number that has bytes in the file.
    if (allocatedClusters_ < 0 || allocatedClusters_ > clusterCount_)
        return Refuse("%d allocated clusters of %d", allocatedClusters_, clusterCount_);
    // Added up in long long, as the counts come from the file and their products could exceed an
    // int. The sum must then fit in the file's length, itself an int, so dataOffset_ and the byte
    // counts below fit as well.
    const long long tablesEnd = fat::kIdentificationOffset + 4LL + identificationLength_ +
                                static_cast<long long>(sizeof(SFatEntry)) * clusterCount_ +
                                static_cast<long long>(kRecordSize) * rootEntries_;
    if (tablesEnd > fileLength)
        return Refuse("tables of %lld bytes in a file of %lld bytes", tablesEnd, fileLength);
    // Only allocated clusters need bytes in the file; the table may describe more, which are added
    // when they are first used.
    if (tablesEnd + static_cast<long long>(allocatedClusters_) * clusterSize_ > fileLength)
        return Refuse("%d clusters of %d bytes beyond the end of the file", allocatedClusters_, clusterSize_);
    dataOffset_ = static_cast<int>(tablesEnd);

    // Clusters are numbered from 1, so the table has an extra entry 0 that is not part of the
    // file. The root gets at least one element, which keeps the array present when the container
    // states no root entries.
    table_ = new SFatEntry[static_cast<size_t>(clusterCount_) + 1];
    root_ = new SFatDirRecord[rootEntries_ > 0 ? rootEntries_ : 1];
    workBuffer_ = new unsigned char[clusterSize_];
    if (table_ == nullptr || root_ == nullptr || workBuffer_ == nullptr) return false;  // reported by new
    table_[0] = SFatEntry{0, 0};
    const unsigned tableBytes = static_cast<unsigned>(sizeof(SFatEntry)) * static_cast<unsigned>(clusterCount_);
    const unsigned rootBytes = static_cast<unsigned>(kRecordSize) * static_cast<unsigned>(rootEntries_);
    if (CVirtualFileSystem::Read(containerFd_, table_ + 1, tableBytes) != static_cast<int>(tableBytes) ||
        CVirtualFileSystem::Read(containerFd_, root_, rootBytes) != static_cast<int>(rootBytes)) {
        NUK_ASSERT_FATAL("\"%s\": error reading filesystem", name_);
        return false;
    }
    // Recomputed from the records instead of being taken from the head. The value is one past the
    // last named slot, so free slots may lie below it: names in slots 0 and 4 give 5.
    usedRootEntries_ = 0;
    for (int i = 0; i < rootEntries_; ++i)
        if (root_[i].name[0] != 0) usedRootEntries_ = i + 1;
    // ScanTree follows chains through table_, so the links are checked first.
    return CheckTables() && ScanTree();
}

bool CFatVirtualFileSystem::CheckTables() {
    for (int cluster = 1; cluster <= clusterCount_; ++cluster) {
        // A link is the end mark, the free mark or a cluster with bytes in the file. With 10
        // allocated clusters, cluster 3 may lead to 10 but not to 11, and entry 11 itself must be
        // free. A chain that loops passes this test; the code that walks chains limits its own
        // steps.
        const int next = table_[cluster].nextCluster;
        if (next != fat::kEndOfChain && next != fat::kFreeCluster && (next < 1 || next > allocatedClusters_))
            return Refuse("cluster %d leads to cluster %d", cluster, next);
        if (cluster > allocatedClusters_ && next != fat::kFreeCluster)
            return Refuse("cluster %d is in use beyond the end of the file", cluster);
        // Counts only ever go down to 0, where the cluster is freed.
        if (table_[cluster].refCount < 0)
            return Refuse("cluster %d has %d references", cluster, table_[cluster].refCount);
    }
    return true;
}

// Applied to records from the root, from directory files and from the name hash alike. A record
// without a first cluster must be empty, and no file can store more than all allocated clusters
// hold: 3 clusters of 1000 bytes allow at most 3000.
bool CFatVirtualFileSystem::CheckRecord(const SFatDirRecord& record) const {
    if (record.storedSize < 0 || record.uncompressedSize < 0) return false;
    if (record.firstCluster == fat::kNoCluster) return record.storedSize == 0;
    if (record.firstCluster < 1 || record.firstCluster > allocatedClusters_) return false;
    return record.storedSize <= static_cast<long long>(allocatedClusters_) * clusterSize_;
}

// Walks the whole directory tree once, so that every later walk can trust it: each record is
// checked, and no cluster serves two directories. A directory reached twice (a cycle, or two
// records of one directory) would make walks repeat or never end; such a container is refused.
bool CFatVirtualFileSystem::ScanTree() {
    struct SPending {
        int firstCluster;
        int storedSize;
    };
    // Directories that were found but not yet walked, the last one taken first. A list instead of
    // recursion keeps deep nesting off the call stack.
    CVector<SPending> pending;
    // The marks stay for the container's life: writes and frees of files consult them.
    directoryClusters_ = new unsigned char[static_cast<size_t>(clusterCount_) + 1];
    if (directoryClusters_ == nullptr) return false;
    unsigned char* dirCluster = directoryClusters_;
    std::memset(dirCluster, 0, static_cast<size_t>(clusterCount_) + 1);

    // Cleared by the first failure. All the loops below test it, so the scan ends there and the
    // container is refused with a single report.
    bool sound = true;
    char name[fat::kMaxNameLength + 1];
    // Checks one record and queues it when it is a directory with data. A record with an empty
    // name is a free slot and is passed over.
    auto take = [&](const SFatDirRecord& record) {
        if (record.name[0] == 0) return;
        CopyRecordName(record, name);
        if (!CheckRecord(record)) {
            sound = Refuse("bad record \"%s\"", name);
            return;
        }
        if ((record.flags & fat::FAT_DIRECTORY) && record.firstCluster != fat::kNoCluster) {
            // A directory file holds whole records; a remainder would mean a torn one at its end.
            if (record.storedSize % kRecordSize != 0) {
                sound = Refuse("directory \"%s\" of %d bytes", name, record.storedSize);
                return;
            }
            pending.Insert(pending.end(), 1, SPending{record.firstCluster, record.storedSize});
        }
    };
    for (int i = 0; sound && i < usedRootEntries_; ++i) take(root_[i]);

    SFatDirRecord record;
    while (sound && pending.Size() > 0) {
        const SPending dir = pending[pending.Size() - 1];
        pending.Erase(pending.end() - 1);
        int cluster = dir.firstCluster;
        // Counts the bytes gathered of the current record, since records may cross from one
        // cluster into the next. If records had 80 bytes and clusters 200, the third record would
        // take 40 bytes from the first cluster and 40 from the second, so the count must survive
        // the change of cluster.
        int filled = 0;
        for (int offset = 0; sound && offset < dir.storedSize; offset += clusterSize_) {
            if (cluster < 1 || cluster > allocatedClusters_) {
                sound = Refuse("directory data end early at cluster %d", cluster);
                break;
            }
            // The mark is also set when this same chain has come back to a cluster, so a looping
            // directory ends here.
            if (dirCluster[cluster]) {
                sound = Refuse("cluster %d holds two directories", cluster);
                break;
            }
            // A free cluster would be handed out again while the directory still lives in it.
            if (table_[cluster].nextCluster == fat::kFreeCluster) {
                sound = Refuse("directory data in free cluster %d", cluster);
                break;
            }
            dirCluster[cluster] = 1;
            if (!ReadCluster(cluster, workBuffer_)) {
                sound = false;
                break;
            }
            // The last cluster counts only up to the stored size; what lies behind it is not
            // records.
            const int bytes = dir.storedSize - offset < clusterSize_ ? dir.storedSize - offset : clusterSize_;
            for (int used = 0; sound && used < bytes;) {
                const int part = kRecordSize - filled < bytes - used ? kRecordSize - filled : bytes - used;
                std::memcpy(reinterpret_cast<unsigned char*>(&record) + filled, workBuffer_ + used, static_cast<size_t>(part));
                filled += part;
                used += part;
                if (filled == kRecordSize) {
                    take(record);
                    filled = 0;
                }
            }
            cluster = NextCluster(cluster);
        }
        // Clusters the chain holds past the directory's data are the directory's too: it grows
        // into them. One that another directory already owns (whatever either's stored size)
        // would have this directory's new records overwrite the other's.
        for (int steps = 0; sound && cluster >= 1 && cluster <= allocatedClusters_ && steps < clusterCount_; ++steps) {
            if (table_[cluster].nextCluster == fat::kFreeCluster) break;
            if (dirCluster[cluster]) {
                sound = Refuse("cluster %d holds two directories", cluster);
                break;
            }
            dirCluster[cluster] = 1;
            cluster = NextCluster(cluster);
        }
    }
    return sound;
}

// ============================================================================ creating a container

bool CFatVirtualFileSystem::CreateContainer(int clusterSize, int clusterCount, int rootEntries) {
    // Builds the layout that ReadContainer expects, with no data yet: the allocated count is 0 and
    // the file ends where cluster 1 will start.
    clusterSize_ = clusterSize;
    clusterCount_ = clusterCount;
    rootEntries_ = rootEntries;
    usedRootEntries_ = 0;
    identificationLength_ = fat::kDefaultIdentificationLength;
    allocatedClusters_ = 0;
    dataOffset_ = fat::kIdentificationOffset + identificationLength_ + 4 +
                  static_cast<int>(sizeof(SFatEntry)) * clusterCount_ + kRecordSize * rootEntries_;
    // The trailing parentheses zero-fill the table, the root and the directory marks. No root slot
    // has a name then, and no leftover memory reaches the file.
    table_ = new SFatEntry[static_cast<size_t>(clusterCount_) + 1]();
    root_ = new SFatDirRecord[rootEntries_]();
    workBuffer_ = new unsigned char[clusterSize_];
    directoryClusters_ = new unsigned char[static_cast<size_t>(clusterCount_) + 1]();
    if (table_ == nullptr || root_ == nullptr || workBuffer_ == nullptr || directoryClusters_ == nullptr) return false;

    unsigned char head[fat::kIdentificationOffset];
    std::memcpy(head + fat::kVersionOffset, &fat::kVersion, sizeof fat::kVersion);
    WriteInt(head + fat::kClusterSizeOffset, clusterSize_);
    WriteInt(head + fat::kClusterCountOffset, clusterCount_);
    WriteInt(head + fat::kRootEntriesOffset, rootEntries_);
    WriteInt(head + fat::kUsedRootEntriesOffset, usedRootEntries_);
    WriteInt(head + fat::kMaxNameLengthOffset, fat::kMaxNameLength);
    WriteInt(head + fat::kWindowOffset, fat::kWindowSize);
    // Only holds the field's place for now; WriteMetadata stores the sum computed from the
    // finished file.
    std::memcpy(head + fat::kChecksumOffset, checksum_, sizeof checksum_);
    WriteInt(head + fat::kIdentificationLengthOffset, identificationLength_);
    unsigned char count[4];
    WriteInt(count, allocatedClusters_);
    const unsigned tableBytes = static_cast<unsigned>(sizeof(SFatEntry)) * static_cast<unsigned>(clusterCount_);
    const unsigned rootBytes = static_cast<unsigned>(kRecordSize) * static_cast<unsigned>(rootEntries_);
    CVirtualFileSystem::Write(containerFd_, head, sizeof head);
    CVirtualFileSystem::Write(containerFd_, identification_, static_cast<unsigned>(identificationLength_));
    CVirtualFileSystem::Write(containerFd_, count, sizeof count);
    CVirtualFileSystem::Write(containerFd_, table_ + 1, tableBytes);
    CVirtualFileSystem::Write(containerFd_, root_, rootBytes);
    // The writes above are not checked one by one. A short one leaves the file at another length
    // than dataOffset_, so this single test finds it.
    if (CVirtualFileSystem::Flush(containerFd_) != 0 || CVirtualFileSystem::Length(containerFd_) != dataOffset_) {
        NUK_ASSERT_FATAL("\"%s\": bad size of created filesystem", name_);
        return false;
    }
    return true;
}

void CFatVirtualFileSystem::WriteMetadata() {
    // The writes below move the file away from the cluster it stood at, so the next cluster access
    // has to seek.
    lastCluster_ = -1;
    // Everything from the checksum field to the end of the root is rewritten in layout order. The
    // old checksum goes out first merely to keep the fields behind it in their places.
    if (CVirtualFileSystem::Seek(containerFd_, fat::kChecksumOffset, 0) != fat::kChecksumOffset) {
        NUK_ASSERT_FATAL("\"%s\": error while seeking", name_);
        return;
    }
    unsigned char length[4];
    unsigned char count[4];
    WriteInt(length, identificationLength_);
    WriteInt(count, allocatedClusters_);
    const int tableBytes = static_cast<int>(sizeof(SFatEntry)) * clusterCount_;
    const int rootBytes = kRecordSize * rootEntries_;
    const bool written =
        CVirtualFileSystem::Write(containerFd_, checksum_, sizeof checksum_) == static_cast<int>(sizeof checksum_) &&
        CVirtualFileSystem::Write(containerFd_, length, 4) == 4 &&
        CVirtualFileSystem::Write(containerFd_, identification_, static_cast<unsigned>(identificationLength_)) ==
            identificationLength_ &&
        CVirtualFileSystem::Write(containerFd_, count, 4) == 4 &&
        CVirtualFileSystem::Write(containerFd_, table_ + 1, static_cast<unsigned>(tableBytes)) == tableBytes &&
        CVirtualFileSystem::Write(containerFd_, root_, static_cast<unsigned>(rootBytes)) == rootBytes;
    if (!written) {
        NUK_ASSERT_FATAL("\"%s\": error while writing the metadata", name_);
        return;
    }
    // The sum is taken from the file itself, so it can be computed only after the tables have been
    // written. The second seek then puts it over the old one.
    ComputeChecksum(checksum_, nullptr, nullptr, nullptr);
    if (CVirtualFileSystem::Seek(containerFd_, fat::kChecksumOffset, 0) != fat::kChecksumOffset) {
        NUK_ASSERT_FATAL("\"%s\": error while seeking", name_);
        return;
    }
    if (CVirtualFileSystem::Write(containerFd_, checksum_, sizeof checksum_) != static_cast<int>(sizeof checksum_))
        NUK_ASSERT_FATAL("\"%s\": error while writing the MD5 sum", name_);
}

void CFatVirtualFileSystem::SyncContainerFile() {
    // Meant for a second reader of the same file, as in InitPatchManager. It pushes out staged
    // bytes only; table_ and root_ reach the file through WriteMetadata.
    if (!valid_ || !(mode_ & VFS_WRITE)) return;
    CLockScope lock(lock_);
    // A seek to where the file stands writes what the buffer holds and moves nothing.
    CVirtualFileSystem::Seek(containerFd_, CVirtualFileSystem::Tell(containerFd_), 0);
}

// ============================================================================ clusters

long long CFatVirtualFileSystem::ClusterOffset(int cluster) const {
    // Cluster 1 starts at dataOffset_ itself. With an offset of 5000 and clusters of 1000 bytes,
    // cluster 4 starts at 8000.
    return dataOffset_ + static_cast<long long>(cluster - 1) * clusterSize_;
}

int CFatVirtualFileSystem::NextCluster(int cluster) const {
    // A number outside the table answers the free mark instead of reading beyond the array, so
    // walkers need to test only the answer.
    if (cluster < 1 || cluster > clusterCount_) return fat::kFreeCluster;
    return table_[cluster].nextCluster;
}

// lastCluster_ names the cluster just behind which the container file stands, or is -1 when that
// is unknown. Code that moves the file in another way must restore the position or set it to -1;
// otherwise the next sequential access would skip its seek and hit the wrong bytes.
bool CFatVirtualFileSystem::SeekToCluster(int cluster) {
    // Sequential clusters need no seek: the file stands just after the last one.
    if (lastCluster_ >= 0 && cluster == lastCluster_ + 1) return true;
    if (CVirtualFileSystem::Seek(containerFd_, static_cast<long>(ClusterOffset(cluster)), 0) == ClusterOffset(cluster))
        return true;
    lastCluster_ = -1;
    NUK_ASSERT_FATAL("\"%s\": error while seeking", name_);
    return false;
}

bool CFatVirtualFileSystem::ReadCluster(int cluster, unsigned char* buffer) {
    // All open files share one container descriptor with one position, so the seek and the read
    // must happen under one lock.
    CLockScope lock(lock_);
    if (!SeekToCluster(cluster)) return false;
    if (CVirtualFileSystem::Read(containerFd_, buffer, static_cast<unsigned>(clusterSize_)) != clusterSize_) {
        // After a short read the position is uncertain, so the next access must not rely on it.
        lastCluster_ = -1;
        NUK_ASSERT_FATAL("\"%s\": error reading cluster", name_);
        return false;
    }
    lastCluster_ = cluster;
    return true;
}

bool CFatVirtualFileSystem::WriteCluster(int cluster, const unsigned char* buffer) {
    // Clusters are written whole, so buffer must hold all clusterSize_ bytes. Callers that change
    // a part have loaded or cleared the rest before.
    CLockScope lock(lock_);
    if (!SeekToCluster(cluster)) return false;
    // A cluster is written when it is on disk, never only staged: a full disk fails the write
    // that hit it, while its caller can still take the operation back.
    if (CVirtualFileSystem::Write(containerFd_, buffer, static_cast<unsigned>(clusterSize_)) != clusterSize_ ||
        WriteThrough(containerFd_) != 0) {
        lastCluster_ = -1;
        NUK_ASSERT_FATAL("\"%s\": error writing cluster", name_);
        return false;
    }
    lastCluster_ = cluster;
    return true;
}

// Takes the lowest free cluster, makes it the end of a chain with one reference and links previous
// to it. A previous outside the table, such as -1 for a file without data, links nothing. Answers
// -1 when the table is full or the file cannot grow.
int CFatVirtualFileSystem::AllocateCluster(int previous) {
    CLockScope lock(lock_);
    // No free cluster lies below freeHint_: it moves past each cluster handed out, and FreeChain
    // lowers it again. If it stands at 10 and clusters 7 and 3 are freed, it becomes 3.
    int cluster = freeHint_ > 1 ? freeHint_ : 1;
    while (cluster <= clusterCount_ && table_[cluster].nextCluster != fat::kFreeCluster) ++cluster;
    if (cluster > clusterCount_) {
        // Remembers that the table is full, so later calls fail without a search until FreeChain
        // lowers the hint.
        freeHint_ = cluster;
        NUK_ASSERT_FATAL("\"%s\", Disk full\n", name_);
        return -1;
    }
    if (cluster > allocatedClusters_) {
        // The file grows by whole clusters at its end; the clusters that the allocated count
        // does not yet cover are written as zeros.
        const long long expected = ClusterOffset(allocatedClusters_ + 1);
        if (CVirtualFileSystem::Length(containerFd_) != expected)
            NUK_ASSERT_FATAL("\"%s\": error in add_cluster, bad size", name_);
        if (cluster > allocatedClusters_ + 1) NUK_ASSERT_FATAL("\"%s\": actual cluster is not free", name_);
        std::memset(workBuffer_, 0, static_cast<size_t>(clusterSize_));
        // The count goes up only after each cluster is on disk. If a step fails, the clusters
        // added before it stay counted, and the file is cut back to end just behind them.
        for (int grow = allocatedClusters_ + 1; grow <= cluster; ++grow) {
            // Lengths and offsets of the container are kept as int, so no cluster may end beyond
            // byte 2147483647. Reaching that limit is treated like a full disk.
            if (ClusterOffset(grow) + clusterSize_ > 0x7FFFFFFFLL || !WriteCluster(grow, workBuffer_)) {
                // The count covers only clusters wholly on disk; a torn one at the end goes.
                lastCluster_ = -1;
                TruncateTo(containerFd_, static_cast<int>(ClusterOffset(allocatedClusters_ + 1)));
                NUK_ASSERT_FATAL("\"%s\", Disk full\n", name_);
                return -1;
            }
            allocatedClusters_ = grow;
        }
    }
    table_[cluster].refCount = 1;
    table_[cluster].nextCluster = fat::kEndOfChain;
    // The chain is extended only now, when all failures have already returned, so previous never
    // leads to a cluster that could not be had.
    if (previous >= 1 && previous <= clusterCount_) table_[previous].nextCluster = cluster;
    freeHint_ = cluster + 1;
    return cluster;
}

// Gives up one reference on each cluster of the chain. A cluster that several records share is
// freed only with its last reference. The directory argument says that the chain belongs to a
// directory file, which may free marked clusters.
void CFatVirtualFileSystem::FreeChain(int firstCluster, bool directory) {
    // At most one step per cluster of the table: a chain that loops ends there.
    int cluster = firstCluster;
    for (int steps = 0; steps < clusterCount_ && cluster >= 1 && cluster <= clusterCount_; ++steps) {
        SFatEntry& entry = table_[cluster];
        // Must be read before the entry can be freed, because freeing overwrites the link.
        const int next = entry.nextCluster;
        if (next == fat::kFreeCluster) break;
        // A file whose chain runs into directory records (a broken container) must not free
        // them: a cluster handed out again would have the directory rewritten by its new owner.
        if (!directory && directoryClusters_[cluster]) break;
        if (--entry.refCount <= 0) {
            entry.refCount = 0;
            entry.nextCluster = fat::kFreeCluster;
            // The mark goes with the cluster; left set, it would make WritePlain refuse a file
            // that gets this cluster later.
            directoryClusters_[cluster] = 0;
            if (cluster < freeHint_) freeHint_ = cluster;
        }
        cluster = next;
    }
}

// ============================================================================ records

CFatVirtualFileSystem::ELookup CFatVirtualFileSystem::LookupRecord(const char* directory, const char* name,
                                                                   bool useHash, SRecordRef* out) {
    // Looks in the root array for a root path, else in the name hash if allowed, else through the
    // directory file record by record. kNoDirectory means that the directory itself could not be
    // opened, kAbsent that no usable record of that name was found.
    if (!valid_) return kNoDirectory;
    // The nested OpenKind, Read and Close below take lock_ again, so the lock must let the same
    // thread enter more than once.
    CLockScope lock(lock_);
    if (directory[0] == '.' || (directory[0] != 0 && directory[1] == ':') || (name[0] != 0 && name[1] == ':'))
        log_printf("Warning, extern files are not supported with this version!\n");
    if (directory[0] == 0 || std::strcmp(directory, "!") == 0) {
        const int index = FindRoot(name);
        if (index < 0) return kAbsent;
        out->record = root_[index];
        // Kept so that RewriteRecord can return to the root slot without a search; -1 stands for a
        // record in a directory file.
        out->rootIndex = index;
        return kFound;
    }
    out->rootIndex = -1;
    if (useHash && nameHash_ != nullptr && nameHash_->IsLoaded()) {
        // A miss in the hash settles nothing: the search then goes on in the directory file.
        const int index = nameHash_->Find(directory, name);
        if (index >= 0) {
            const CFatNameHash::SEntry& entry = nameHash_->Get(index);
            SFatDirRecord record{};
            SetRecordName(record, name);
            record.flags = entry.flags;
            record.firstCluster = entry.firstCluster;
            record.storedSize = entry.storedSize;
            record.uncompressedSize = entry.uncompressedSize;
            // The side file is outside input too: values it cannot hold send the lookup
            // to the directory file.
            if (CheckRecord(record)) {
                out->record = record;
                return kFound;
            }
        }
    }
    // Opening the directory looks it up in its own parent, and so on up to the root: "a/b/c.txt"
    // opens "a/b", which opens "a", which is found in root_.
    const int fd = OpenKind(directory, VFS_READ, kKindDirectory, false);
    if (fd < 0) return kNoDirectory;
    ELookup result = kAbsent;
    for (;;) {
        const int got = Read(fd, &out->record, kRecordSize);
        if (got == 0) break;
        if (got != kRecordSize) {
            NUK_ASSERT_FATAL("\"%s\": error reading directory for file", name_);
            break;
        }
        if (NameEquals(out->record, name)) {
            // A record with the right name but impossible sizes or clusters counts as absent, so
            // its values never reach an open file.
            result = CheckRecord(out->record) ? kFound : kAbsent;
            break;
        }
    }
    Close(fd);
    return result;
}

int CFatVirtualFileSystem::FindRoot(const char* name) const {
    // Free slots between used ones cannot match: their first byte is 0, and NameEquals refuses an
    // empty name.
    for (int i = 0; i < usedRootEntries_; ++i)
        if (NameEquals(root_[i], name)) return i;
    return -1;
}

int CFatVirtualFileSystem::CreateRecord(const char* directory, const SFatDirRecord& record, SRecordRef* out) {
    // Does not look for an existing record of the same name. OpenLocked calls this only after a
    // lookup has found none; otherwise a directory could hold the name twice.
    out->record = record;
    if (directory[0] == 0 || std::strcmp(directory, "!") == 0) {
        // A free slot is reused first. Only when there is none does the used count grow, up to the
        // fixed number of root entries.
        int index = 0;
        while (index < usedRootEntries_ && root_[index].name[0] != 0) ++index;
        if (index == usedRootEntries_) {
            if (usedRootEntries_ >= rootEntries_) {
                NUK_ASSERT_FATAL("\"%s\": root directory full\n", name_);
                return -1;
            }
            ++usedRootEntries_;
        }
        root_[index] = record;
        out->rootIndex = index;
        return 0;
    }
    out->rootIndex = -1;
    const int fd = OpenKind(directory, VFS_READ | VFS_WRITE, kKindDirectory, false);
    if (fd < 0) return -1;
    // The first free record, else the end of the directory file.
    SFatDirRecord existing;
    bool placed = true;
    for (;;) {
        const int got = Read(fd, &existing, kRecordSize);
        if (got == 0) break;
        if (got != kRecordSize) {
            NUK_ASSERT_FATAL("\"%s\": error reading directory for file", name_);
            placed = false;
            break;
        }
        if (existing.name[0] == 0) {
            // The read has already passed the free record, so the file steps back to write in its
            // place.
            placed = Seek(fd, -kRecordSize, 1) == 0;
            break;
        }
    }
    // Taken before the write so that a failed one can be cut back. Filling a free slot leaves the
    // size alone, while adding at the end grows the directory by one record.
    const int sizeBefore = files_[fd]->storedSize;
    if (placed && Write(fd, &record, kRecordSize) != kRecordSize) {
        NUK_ASSERT_FATAL("\"%s\": error writing directory for file", name_);
        placed = false;
        // A directory that grew by part of a record (the container filled up midway) would
        // hold a torn record, and a torn directory makes the whole container unreadable: it
        // keeps the size it had.
        ForgetGrowth(files_[fd], sizeBefore);
    }
    // Closing the directory stores its own new size and first cluster in its parent. If that
    // fails, the record counts as not placed.
    if (Close(fd) != 0) placed = false;
    return placed ? 0 : -1;
}

bool CFatVirtualFileSystem::RewriteRecord(const char* directory, const char* name, int rootIndex,
                                          const SFatDirRecord& record, bool erase) {
    // Starts out as zeros, which is what an erased slot holds: an empty name marks it free for
    // CreateRecord. Otherwise the given record is written with its reserved fields cleared.
    SFatDirRecord written{};
    if (!erase) {
        written = record;
        written.reserved1 = 0;
        written.reserved2 = 0;
    }
    if (directory[0] == 0 || std::strcmp(directory, "!") == 0) {
        // The index dates from when the file was opened. If the slot holds another name by now,
        // the root is searched again, so a foreign record is not overwritten.
        if (rootIndex < 0 || rootIndex >= usedRootEntries_ || !NameEquals(root_[rootIndex], name))
            rootIndex = FindRoot(name);
        if (rootIndex < 0) {
            log_printf("Warning, file does not exists in the directory\n");
            return false;
        }
        root_[rootIndex] = written;
        return true;
    }
    const int fd = OpenKind(directory, VFS_READ | VFS_WRITE, kKindDirectory, false);
    if (fd < 0) return false;
    bool done = false;
    SFatDirRecord existing;
    for (;;) {
        const int got = Read(fd, &existing, kRecordSize);
        if (got == 0) {
            log_printf("Warning, file does not exists in the directory\n");
            break;
        }
        if (got != kRecordSize) {
            NUK_ASSERT_FATAL("\"%s\": error reading directory for file", name_);
            break;
        }
        if (!NameEquals(existing, name)) continue;
        // The matching record has just been read, so the file moves back by one record to
        // overwrite it in place.
        if (Seek(fd, -kRecordSize, 1) != 0) {
            NUK_ASSERT_FATAL("\"%s\": error seeking in directory", name_);
            break;
        }
        if (Write(fd, &written, kRecordSize) != kRecordSize) {
            NUK_ASSERT_FATAL("\"%s\": error writing directory for file", name_);
            break;
        }
        done = true;
        break;
    }
    // The directory was open for writing, so its Close rewrites its own record one level up. For a
    // file in "a/b", closing "a/b" changes its record in "a", and closing "a" changes its record
    // in the root.
    if (Close(fd) != 0) done = false;
    // A changed file record must never be served from the name hash's older values.
    if (done && !erase && !(written.flags & fat::FAT_DIRECTORY)) {
        // The name is taken from the record that was written, not from the name searched for, as
        // the two may differ.
        char newName[fat::kMaxNameLength + 1];
        CopyRecordName(written, newName);
        NoteHash(directory, newName, written, true);
    }
    return done;
}

void CFatVirtualFileSystem::NoteHash(const char* directory, const char* name, const SFatDirRecord& record,
                                     bool unique) {
    // Root names are not added, because LookupRecord answers them from root_ before it asks the
    // hash.
    if (nameHash_ == nullptr || !nameHash_->IsLoaded() || directory[0] == 0 || std::strcmp(directory, "!") == 0)
        return;
    nameHash_->Add(directory, name, record.flags, record.storedSize, record.uncompressedSize, record.firstCluster,
                   unique);
}

// ============================================================================ descriptors

CFatVirtualFileSystem::FileInfo* CFatVirtualFileSystem::FindFile(int fd) const {
    // Slot 0 is never filled, so descriptor 0 is in range but reads as no file.
    if (fd < 0 || fd >= kMaxFiles) return nullptr;
    return files_[fd];
}

int CFatVirtualFileSystem::Open(const char* name, int mode, bool useHash) {
    if (name == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null file name (Open)", name_);
        return -1;
    }
    const size_t length = std::strlen(name);
    // A trailing separator names a directory, and directories are opened internally through
    // OpenKind only.
    if (length == 0 || name[length - 1] == '/' || name[length - 1] == '\\') return -1;
    char path[kMaxVfsPath + 1];
    if (!MakeContainerPath(name, path)) return -1;
    if (name[0] == '\\' && name[1] == '\\') log_printf("Warning, extern files are not supported with this version!\n");
    return OpenKind(path, mode, kKindFile, useHash);
}

int CFatVirtualFileSystem::OpenKind(const char* path, int mode, int kind, bool useHash) {
    // The common entry for files and directories. OpenLocked expects lock_ to be held, as it
    // changes the table and the descriptor slots.
    CLockScope lock(lock_);
    return OpenLocked(path, mode, kind, useHash);
}

// Takes ownership of file. When no slot is free the object is deleted here, so a caller that gets
// -1 must not touch it again.
int CFatVirtualFileSystem::TakeDescriptor(FileInfo* file) {
    for (int fd = 1; fd < kMaxFiles; ++fd) {
        if (files_[fd] != nullptr) continue;
        files_[fd] = file;
        ++openFiles_;
        return fd;
    }
    NUK_ASSERT_FATAL("\"%s\": too many opened files", name_);
    delete file;
    return -1;
}

int CFatVirtualFileSystem::OpenLocked(const char* path, int mode, int kind, bool useHash) {
    // One less than the number of slots, because slot 0 is not used: 100 slots would serve 99 open
    // files.
    if (!valid_ || openFiles_ >= kMaxFiles - 1) return -1;
    if (kind == kKindFile && patchManager_ != nullptr) {
        // A patch that has the path replaces this container's file. The FileInfo then only
        // forwards to a descriptor inside the patch, and if the patch cannot open the file there
        // is no fallback to the one here. Directories are not looked up in patches.
        if (CFatVirtualFileSystem* patch = patchManager_->Lookup(path)) {
            const int patchFd = patch->Open(path, mode, true);
            if (patchFd < 0) return -1;
            FileInfo* file = new FileInfo;
            if (file == nullptr) {
                patch->Close(patchFd);
                return -1;
            }
            file->patch = patch;
            file->patchFd = patchFd;
            file->mode = mode;
            const int fd = TakeDescriptor(file);
            // The FileInfo is already deleted, but its destructor does not close the patch's
            // descriptor, so that must happen here.
            if (fd < 0) patch->Close(patchFd);
            return fd;
        }
    }
    if (mode & VFS_APPEND) mode |= VFS_WRITE;
    if ((mode & VFS_WRITE) && !(mode_ & VFS_WRITE)) return -1;

    char buffer[kMaxVfsPath + 1];
    // SplitContainerPath writes into its argument, so it gets a copy. directory and name point
    // into this buffer until the function returns.
    std::snprintf(buffer, sizeof buffer, "%s", path);
    const char* directory;
    const char* name;
    SplitContainerPath(buffer, &directory, &name);
    if (name[0] == 0 || std::strlen(name) > fat::kMaxNameLength) return -1;

    SRecordRef ref;
    const ELookup found = LookupRecord(directory, name, useHash && kind == kKindFile, &ref);
    if (found == kNoDirectory) return -1;
    const bool writing = (mode & VFS_WRITE) != 0;
    const bool truncating = writing && (mode & VFS_TRUNCATE);
    if (found == kFound) {
        const int flags = ref.record.flags;
        const bool isDirectory = (flags & fat::FAT_DIRECTORY) != 0;
        // True when kind and record disagree: a file was asked for and a directory found, or the
        // reverse.
        if ((kind == kKindFile) == isDirectory) return -1;
        if ((flags & fat::FAT_READ_ONLY) && (mode & (VFS_WRITE | VFS_TRUNCATE))) return -1;
        // Compressed data is a sequence of packed blocks that cannot be changed in place, so such
        // a file can only be written anew.
        if ((flags & fat::FAT_COMPRESSED) && writing && !truncating) return -1;
        // More than one reference means that another record uses the same clusters, and writing in
        // place would change both. Truncating is allowed, since FreeChain then drops just this
        // record's reference.
        if (writing && !truncating && ref.record.firstCluster != fat::kNoCluster &&
            table_[ref.record.firstCluster].refCount > 1) {
            log_printf("Soubor je nalinkovany, nelze do nej zapisovat.\n");
            return -1;
        }
    } else if (writing && (mode & (VFS_CREATE | VFS_COMPRESSED))) {
        // The new record has no cluster yet: the first write allocates one, and Close stores its
        // number. kind serves as the record's type flag, and the compressed flag is added for
        // files only.
        SFatDirRecord record{};
        SetRecordName(record, name);
        record.flags = kind | ((mode & VFS_COMPRESSED) && kind == kKindFile ? fat::FAT_COMPRESSED : 0);
        record.firstCluster = fat::kNoCluster;
        if (CreateRecord(directory, record, &ref) != 0) {
            log_printf("Chyba pri vytvareni souboru\n");
            return -1;
        }
    } else {
        return -1;
    }

    // Everything that can fail comes before the truncation changes the table.
    FileInfo* file = new FileInfo;
    if (file == nullptr) return -1;
    file->clusterBuffer = new unsigned char[clusterSize_];
    if (ref.record.flags & fat::FAT_COMPRESSED) {
        file->blockBuffer = new unsigned char[fat::kMaxBlockSize];
        file->window = new unsigned char[fat::kWindowSize];
    }
    // Whatever part of the buffers was allocated is freed by the FileInfo destructor.
    if (file->clusterBuffer == nullptr ||
        ((ref.record.flags & fat::FAT_COMPRESSED) && (file->blockBuffer == nullptr || file->window == nullptr))) {
        delete file;
        return -1;
    }
    if (truncating && found == kFound) {
        // The old clusters are given back now, so the new data may reuse them. The directory
        // record follows when the file is closed.
        if (ref.record.firstCluster != fat::kNoCluster) FreeChain(ref.record.firstCluster, false);
        ref.record.firstCluster = fat::kNoCluster;
        ref.record.storedSize = 0;
        ref.record.uncompressedSize = 0;
    }
    file->mode = mode;
    file->flags = ref.record.flags;
    file->firstCluster = ref.record.firstCluster;
    file->storedSize = ref.record.storedSize;
    file->uncompressedSize = ref.record.uncompressedSize;
    file->rootIndex = ref.rootIndex;
    file->name = name;
    // From here on the root is called "!", which CreateRecord, RewriteRecord and NoteHash accept
    // just like the empty string.
    file->directory = directory[0] != 0 ? directory : "!";
    // Appending starts at the stored end, and the seek loads the last cluster so that new bytes
    // join the old ones in it. A compressed file open for writing is new or truncated, so it
    // stands at its end already.
    if ((mode & VFS_APPEND) && !(file->flags & fat::FAT_COMPRESSED) && !SeekPlain(file, file->storedSize)) {
        delete file;
        return -1;
    }
    return TakeDescriptor(file);
}

int CFatVirtualFileSystem::Close(int fd) {
    CLockScope lock(lock_);
    FileInfo* file = FindFile(fd);
    if (file == nullptr) return -1;
    int result = 0;
    if (file->patch != nullptr) {
        result = file->patch->Close(file->patchFd);
    } else if (file->mode & VFS_WRITE) {
        // The record is built from the FileInfo, whose sizes and first cluster have moved with the
        // writes. Other lookups see the new values only after this step.
        SFatDirRecord record{};
        SetRecordName(record, file->name.GetText());
        record.flags = file->flags;
        record.firstCluster = file->firstCluster;
        record.storedSize = file->storedSize;
        record.uncompressedSize = file->uncompressedSize;
        if (!RewriteRecord(file->directory.GetText(), file->name.GetText(), file->rootIndex, record, false))
            result = -1;
    }
    // The object and its slot are released even when the record could not be stored; the result
    // only reports that failure.
    delete file;
    files_[fd] = nullptr;
    --openFiles_;
    return result;
}

int CFatVirtualFileSystem::Read(int fd, void* buffer, unsigned count) {
    FileInfo* file = FindFile(fd);
    if (file == nullptr || buffer == nullptr) return -1;
    if (file->patch != nullptr) return file->patch->Read(file->patchFd, buffer, count);
    if (!(file->mode & VFS_READ)) return -1;
    // The answer is an int, so a larger request is cut to what an int can count.
    const int wanted = count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(count);
    unsigned char* out = static_cast<unsigned char*>(buffer);
    return (file->flags & fat::FAT_COMPRESSED) ? ReadCompressed(file, out, wanted) : ReadPlain(file, out, wanted);
}

int CFatVirtualFileSystem::Write(int fd, const void* buffer, unsigned count) {
    FileInfo* file = FindFile(fd);
    if (file == nullptr || buffer == nullptr) return -1;
    if (file->patch != nullptr) return file->patch->Write(file->patchFd, buffer, count);
    if (!(file->mode & VFS_WRITE)) return -1;
    // Sizes and positions are int, so a write must not carry them past 2147483647: at position
    // 2147483640 at most 7 bytes are accepted. A compressed file grows at its end, so its unpacked
    // size is what counts there.
    const int reach = (file->flags & fat::FAT_COMPRESSED) ? file->uncompressedSize : file->position;
    if (count > static_cast<unsigned>(0x7FFFFFFF - reach)) return -1;
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    const int n = static_cast<int>(count);
    const int stored = (file->flags & fat::FAT_COMPRESSED) ? WriteCompressed(file, in, n) : WritePlain(file, in, n);
    // A request of which nothing could be stored is a failure (so Putc answers 1 or -1).
    return stored == 0 && n > 0 ? -1 : stored;
}

// ---------------------------------------------------------------------------- plain data

bool CFatVirtualFileSystem::MoveToNextCluster(FileInfo* file, bool forWriting, int bytesToWrite) {
    // Steps to the cluster after the loaded one and fills clusterBuffer for it, adding a cluster
    // when a write reaches the end of the chain. A negative currentCluster means that nothing is
    // loaded, so the step leads to the file's first cluster.
    int next = file->currentCluster < 0 ? file->firstCluster : NextCluster(file->currentCluster);
    // A chain with more clusters than the table can only be a loop.
    if (next != fat::kEndOfChain && file->clusterIndex + 1 >= clusterCount_) {
        NUK_ASSERT_FATAL("\"%s\": bad cluster", name_);
        return false;
    }
    if (next == fat::kEndOfChain) {
        if (!forWriting) {
            NUK_ASSERT_FATAL("\"%s\": bad cluster", name_);
            return false;
        }
        next = AllocateCluster(file->currentCluster);
        if (next < 0) {
            NUK_ASSERT_FATAL("\"%s\": disk full", name_);
            return false;
        }
        // The first cluster has no predecessor to link to it, so the FileInfo keeps its number
        // until Close writes it to the record.
        if (file->currentCluster < 0) file->firstCluster = next;
        // Without this, the part of the new cluster that the write does not reach would receive
        // bytes of the previously loaded one.
        std::memset(file->clusterBuffer, 0, static_cast<size_t>(clusterSize_));
    } else {
        // Writes never follow a chain into a free cluster: it may be handed out again.
        if (next < 1 || next > allocatedClusters_ || (forWriting && table_[next].nextCluster == fat::kFreeCluster)) {
            NUK_ASSERT_FATAL("\"%s\": bad cluster", name_);
            return false;
        }
        // A cluster whose stored bytes the write covers whole need not be read first.
        const long long start = static_cast<long long>(file->clusterIndex + 1) * clusterSize_;
        // With clusters of 1000 bytes and a stored size of 2500, moving to index 2 gives a start
        // of 2000. The cluster holds 500 stored bytes, so a write of 500 or more replaces them
        // all, while a shorter one must load the cluster first to keep the rest.
        if (forWriting && bytesToWrite >= file->storedSize - start)
            std::memset(file->clusterBuffer, 0, static_cast<size_t>(clusterSize_));
        else if (!ReadCluster(next, file->clusterBuffer))
            return false;
    }
    // Marked as soon as a directory enters the cluster for writing, so that WritePlain and
    // FreeChain keep other files' hands off it.
    if (forWriting && (file->flags & fat::FAT_DIRECTORY)) directoryClusters_[next] = 1;
    // Cluster and index advance together and only on success, because the offset into
    // clusterBuffer is derived from the index.
    file->currentCluster = next;
    ++file->clusterIndex;
    return true;
}

int CFatVirtualFileSystem::ReadPlain(FileInfo* file, unsigned char* buffer, int count) {
    if (file->position > file->storedSize) {
        NUK_ASSERT_FATAL("\"%s\": bad position in file", name_);
        return -1;
    }
    // Reads end at the stored size, not at the end of the cluster. At the end available is 0 and
    // the answer is 0.
    const int available = file->storedSize - file->position;
    const int wanted = count < available ? count : available;
    int done = 0;
    while (done < wanted) {
        // With clusters of 1000 bytes, position 2300 in the cluster of index 2 gives offset 300.
        // At position 3000 the offset is 1000, one past the buffer, which means that the next
        // cluster is needed.
        long long offset = file->position - static_cast<long long>(file->clusterIndex) * clusterSize_;
        // The next cluster is loaded only when a byte of it is wanted, so a file that ends exactly
        // on a cluster boundary needs no further cluster in its chain.
        if (file->currentCluster < 0 || offset >= clusterSize_) {
            if (!MoveToNextCluster(file, false, 0)) return done > 0 ? done : -1;
            offset = 0;
        }
        const int room = clusterSize_ - static_cast<int>(offset);
        const int take = room < wanted - done ? room : wanted - done;
        std::memcpy(buffer + done, file->clusterBuffer + offset, static_cast<size_t>(take));
        done += take;
        file->position += take;
    }
    return done;
}

// Each piece is copied into clusterBuffer and the whole cluster is then written. Answers the bytes
// stored, which are fewer than count when a cluster cannot be allocated or written.
int CFatVirtualFileSystem::WritePlain(FileInfo* file, const unsigned char* buffer, int count) {
    int done = 0;
    while (done < count) {
        long long offset = file->position - static_cast<long long>(file->clusterIndex) * clusterSize_;
        if (file->currentCluster < 0 || offset >= clusterSize_) {
            if (!MoveToNextCluster(file, true, count - done)) break;
            offset = 0;
        }
        // Only a broken container lets a file's chain run into a directory's clusters; the
        // file's bytes would become records of that directory.
        if (directoryClusters_[file->currentCluster] && !(file->flags & fat::FAT_DIRECTORY)) {
            NUK_ASSERT_FATAL("\"%s\": file %s would overwrite the directory records in cluster %d\n", name_,
                             file->name.GetText(), file->currentCluster);
            break;
        }
        const int room = clusterSize_ - static_cast<int>(offset);
        const int take = room < count - done ? room : count - done;
        std::memcpy(file->clusterBuffer + offset, buffer + done, static_cast<size_t>(take));
        if (!WriteCluster(file->currentCluster, file->clusterBuffer)) break;
        // Position and size advance only after the cluster is on disk, so a failure leaves them at
        // the last byte stored.
        done += take;
        file->position += take;
        if (file->position > file->storedSize) file->storedSize = file->position;
    }
    return done;
}

bool CFatVirtualFileSystem::SeekPlain(FileInfo* file, int target) {
    // Position 0 has no byte before it and so no cluster to load. The file returns to its unloaded
    // state, and the next access starts at firstCluster.
    if (target == 0) {
        file->currentCluster = -1;
        file->clusterIndex = -1;
        file->position = 0;
        return true;
    }
    // A position on a boundary belongs to the cluster before it: with clusters of 1000 bytes,
    // target 2000 gives index 1 and 2001 gives index 2. Seeking to the end therefore never asks
    // for a cluster that the chain lacks, and the next read or write moves on by itself.
    const int index = (target - 1) / clusterSize_;
    // The wanted cluster is already in the buffer, so only the position changes.
    if (index == file->clusterIndex && file->currentCluster >= 0) {
        file->position = target;
        return true;
    }
    if (index >= clusterCount_) {
        NUK_ASSERT_FATAL("\"%s\": unexpected end of file", name_);
        return false;
    }
    // Forward from the current cluster when it lies before the target, else from the first.
    int cluster = file->firstCluster;
    int at = 0;
    if (file->currentCluster >= 0 && file->clusterIndex < index) {
        cluster = file->currentCluster;
        at = file->clusterIndex;
    }
    // A link below 1 ends the walk early, and the range test that follows turns it into a failure.
    for (; at < index && cluster >= 1; ++at) cluster = NextCluster(cluster);
    if (cluster < 1 || cluster > allocatedClusters_) {
        NUK_ASSERT_FATAL("\"%s\": unexpected end of file", name_);
        return false;
    }
    if (!ReadCluster(cluster, file->clusterBuffer)) return false;
    file->currentCluster = cluster;
    file->clusterIndex = index;
    file->position = target;
    return true;
}

// Takes back a write that failed midway: the file returns to size, and the clusters beyond it
// become free. size is the length the file had before that write.
void CFatVirtualFileSystem::ForgetGrowth(FileInfo* file, int size) {
    const bool directory = (file->flags & fat::FAT_DIRECTORY) != 0;
    // The number of clusters that size needs, rounded up: with 1000 bytes each, 2000 keeps 2
    // clusters and 2001 keeps 3.
    const int keep = size > 0 ? (size - 1) / clusterSize_ + 1 : 0;
    if (keep == 0) {
        if (file->firstCluster != fat::kNoCluster) FreeChain(file->firstCluster, directory);
        file->firstCluster = fat::kNoCluster;
    } else {
        int last = file->firstCluster;
        for (int i = 1; i < keep && last >= 1; ++i) last = NextCluster(last);
        if (last >= 1 && last <= clusterCount_ && table_[last].nextCluster >= 1) {
            // The tail is freed through the link of the last kept cluster, so that link can be
            // replaced by the end mark only afterwards.
            FreeChain(table_[last].nextCluster, directory);
            table_[last].nextCluster = fat::kEndOfChain;
        }
    }
    file->storedSize = size;
    // Moves the file to its new end and thereby away from a loaded cluster that may just have been
    // freed.
    SeekPlain(file, size);
}

// ---------------------------------------------------------------------------- compressed data

int CFatVirtualFileSystem::ReadCompressed(FileInfo* file, unsigned char* buffer, int count) {
    // The record's uncompressed size is the file's length: Length, Eof, digests and reads all
    // answer by it, so no read delivers bytes past it. Blocks that hold more, or end before
    // it, are a damaged container and reported.
    const int remaining = file->uncompressedSize - file->logicalPosition;
    if (count > remaining) {
        count = remaining > 0 ? remaining : 0;
        // Surplus data is noticed only by a read that starts at the stated end. One that crosses
        // the end is merely cut to what remains.
        if (remaining <= 0 && HoldsMoreThanStated(file)) ReportCompressedMismatch(file, "holds more data than");
    }
    int done = 0;
    // Each round either delivers from the inflated window or inflates the next block into it, so
    // one request can span blocks. With 100 bytes held and 250 wanted, it takes 100, inflates, and
    // takes the other 150 if the block holds them.
    while (done < count) {
        if (file->windowPosition >= 0 && file->windowPosition < file->windowEnd) {
            const int held = file->windowEnd - file->windowPosition;
            const int take = held < count - done ? held : count - done;
            std::memcpy(buffer + done, file->window + file->windowPosition, static_cast<size_t>(take));
            file->windowPosition += take;
            file->logicalPosition += take;
            done += take;
            continue;
        }
        // position counts packed bytes in the container, while logicalPosition counts the unpacked
        // bytes delivered. No packed data left with bytes still wanted means that the file is
        // shorter than its record states.
        if (file->position >= file->storedSize) {
            ReportCompressedMismatch(file, "ends before");
            break;
        }
        if (!InflateNextBlock(file)) {
            // Nothing after a damaged block can be trusted: the file ends here.
            file->position = file->storedSize;
            file->windowEnd = file->windowPosition = -1;
            break;
        }
    }
    return done;
}

bool CFatVirtualFileSystem::HoldsMoreThanStated(FileInfo* file) {
    // Called at the stated end, so inflated bytes not yet delivered are already too many.
    if (file->windowPosition >= 0 && file->windowPosition < file->windowEnd) return true;
    // At the stated end, any stored bytes left are one more block.
    return file->position < file->storedSize;
}

void CFatVirtualFileSystem::ReportCompressedMismatch(FileInfo* file, const char* what) {
    // A root file carries "!" as its directory; the message leaves that out and prints the bare
    // name.
    const bool inRoot = std::strcmp(file->directory.GetText(), "!") == 0;
    NUK_ASSERT_FATAL("\"%s\": damaged container: compressed file %s%s%s %s its %d bytes\n", name_,
                     inRoot ? "" : file->directory.GetText(), inRoot ? "" : "/", file->name.GetText(), what,
                     file->uncompressedSize);
}

bool CFatVirtualFileSystem::InflateNextBlock(FileInfo* file) {
    // A stored block is a 4-byte length followed by that many bytes of zlib data. WriteCompressed
    // packs at most kWindowSize bytes into one, so a block it made fits the window when inflated.
    unsigned char sizeBytes[4];
    if (ReadPlain(file, sizeBytes, 4) != 4) {
        NUK_ASSERT_FATAL("\"%s\": can't read size of the compressed block\n", name_);
        return false;
    }
    const int blockSize = ReadInt(sizeBytes);
    // The length comes from the file: a block longer than its buffer is never read into it.
    if (blockSize <= 0 || blockSize > fat::kMaxBlockSize) {
        const bool inRoot = std::strcmp(file->directory.GetText(), "!") == 0;
        NUK_ASSERT_FATAL("\"%s\": compressed block of %d bytes in file %s%s%s does not fit its buffer\n", name_,
                         blockSize, inRoot ? "" : file->directory.GetText(), inRoot ? "" : "/", file->name.GetText());
        return false;
    }
    if (ReadPlain(file, file->blockBuffer, blockSize) != blockSize) {
        NUK_ASSERT_FATAL("\"%s\", can't read compressed block\n", name_);
        return false;
    }
    // Goes in as the room in window and comes back as the number of bytes produced.
    uLongf inflated = fat::kWindowSize;
    int result;
    {
        CLockScope lock(lock_);
        result = uncompress(file->window, &inflated, file->blockBuffer, static_cast<uLong>(blockSize));
    }
    if (result == Z_BUF_ERROR) {
        NUK_ASSERT_FATAL("\"%s\": uncompressed data > window\n", name_);
        return false;
    }
    if (result != Z_OK) {
        NUK_ASSERT_FATAL("\"%s\": uncompress error (%i) in file %s (pos: %i)\n", name_, result, file->name.GetText(),
                         file->logicalPosition);
        return false;
    }
    // Makes the new block the current one. ReadCompressed gets here only when the previous window
    // is used up, so nothing undelivered is lost.
    file->windowEnd = static_cast<int>(inflated);
    file->windowPosition = 0;
    return true;
}

int CFatVirtualFileSystem::WriteCompressed(FileInfo* file, const unsigned char* buffer, int count) {
    int done = 0;
    while (done < count) {
        // Each piece becomes a block of its own that can be inflated without those before it. If
        // the window were 1000 bytes, a write of 2500 would give blocks of 1000, 1000 and 500.
        const int piece = count - done < fat::kWindowSize ? count - done : fat::kWindowSize;
        // Goes in as the room in blockBuffer and comes back as the packed length, which is stored
        // in front of the block.
        uLongf packed = fat::kMaxBlockSize;
        int result;
        {
            CLockScope lock(lock_);
            result = compress(file->blockBuffer, &packed, buffer + done, static_cast<uLong>(piece));
        }
        if (result != Z_OK) {
            NUK_ASSERT_FATAL("\"%s\": compression failed (%i)", name_, result);
            break;
        }
        unsigned char sizeBytes[4];
        WriteInt(sizeBytes, static_cast<int>(packed));
        // The last point at which the file held only whole blocks, to which a failed write
        // returns.
        const int blockStart = file->position;
        if (WritePlain(file, sizeBytes, 4) != 4 ||
            WritePlain(file, file->blockBuffer, static_cast<int>(packed)) != static_cast<int>(packed)) {
            NUK_ASSERT_FATAL("\"%s\": compressed file is not consistent", name_);
            // A torn block would end every later read of the file in an error: the file
            // keeps the whole blocks before it.
            ForgetGrowth(file, blockStart);
            break;
        }
        // Grows by the unpacked piece, and only once the whole block is stored. The packed size
        // has already grown inside WritePlain.
        file->uncompressedSize += piece;
        file->logicalPosition += piece;
        done += piece;
    }
    return done;
}

void CFatVirtualFileSystem::RewindCompressed(FileInfo* file) {
    // Both positions return to 0. The -1 values say that no block is inflated and no cluster
    // loaded, so the next read starts from the first cluster with the first block.
    file->windowEnd = -1;
    file->windowPosition = -1;
    file->position = 0;
    file->logicalPosition = 0;
    file->currentCluster = -1;
    file->clusterIndex = -1;
}

int CFatVirtualFileSystem::SkipCompressed(FileInfo* file, long count) {
    // The blocks do not state their unpacked size, so the way forward is to inflate the data and
    // throw it away. A skip beyond the file's length fails after having read up to its end.
    unsigned char* scrap = new unsigned char[kSkipPiece];
    if (scrap == nullptr) return -1;
    int result = 0;
    while (count > 0) {
        const int piece = count < kSkipPiece ? static_cast<int>(count) : kSkipPiece;
        if (ReadCompressed(file, scrap, piece) != piece) {
            result = -1;
            break;
        }
        count -= piece;
    }
    delete[] scrap;
    return result;
}

// ---------------------------------------------------------------------------- positions

long CFatVirtualFileSystem::Seek(int fd, long offset, int origin) {
    // Answers 0 or -1 and not the new position, which Tell gives.
    FileInfo* file = FindFile(fd);
    if (file == nullptr) return -1;
    if (file->patch != nullptr) return file->patch->Seek(file->patchFd, offset, origin);
    // An empty file has a single position, so only offset 0 succeeds, whatever the origin.
    if (file->storedSize == 0) return offset == 0 ? 0 : -1;
    if (file->flags & fat::FAT_COMPRESSED) {
        // A compressed file can move forward from where it stands, or to an offset from the start
        // by rewinding first. Other seeks are refused, including a relative one by 0 or backwards.
        if (origin == 1 && offset > 0) return SkipCompressed(file, offset);
        if (origin == 0 && offset >= 0) {
            // Blocks are written one after another, so going back in a file being written would
            // put new blocks over earlier ones.
            if (file->mode & VFS_WRITE) return -1;
            RewindCompressed(file);
            return offset > 0 ? SkipCompressed(file, offset) : 0;
        }
        return -1;
    }
    // Calculated in long long so that adding to the position cannot overflow an int. With origin 2
    // the offset counts back from the end: 10 in a file of 100 bytes leads to 90. The end itself
    // is a valid target.
    long long target;
    if (origin == 0) target = offset;
    else if (origin == 1) target = static_cast<long long>(file->position) + offset;
    else if (origin == 2) target = static_cast<long long>(file->storedSize) - offset;
    else return -1;
    if (target < 0 || target > file->storedSize) return -1;
    return SeekPlain(file, static_cast<int>(target)) ? 0 : -1;
}

int CFatVirtualFileSystem::Flush(int fd) {
    FileInfo* file = FindFile(fd);
    if (file == nullptr) return -1;
    if (file->patch != nullptr) return file->patch->Flush(file->patchFd);
    // Nothing waits to be written, as WriteCluster puts each cluster on disk before it returns.
    // The file's new size still reaches its directory only on Close.
    return 0;
}

int CFatVirtualFileSystem::Eof(int fd) {
    FileInfo* file = FindFile(fd);
    if (file == nullptr) return -1;
    if (file->patch != nullptr) return file->patch->Eof(file->patchFd);
    // For compressed files Eof, Tell and Length all count unpacked bytes, so a reader need not
    // know how the file is stored.
    if (file->flags & fat::FAT_COMPRESSED) return file->logicalPosition == file->uncompressedSize ? 1 : 0;
    return file->position == file->storedSize ? 1 : 0;
}

long CFatVirtualFileSystem::Tell(int fd) {
    FileInfo* file = FindFile(fd);
    if (file == nullptr) return -1;
    if (file->patch != nullptr) return file->patch->Tell(file->patchFd);
    return (file->flags & fat::FAT_COMPRESSED) ? file->logicalPosition : file->position;
}

int CFatVirtualFileSystem::Length(int fd) {
    FileInfo* file = FindFile(fd);
    if (file == nullptr) return -1;
    if (file->patch != nullptr) return file->patch->Length(file->patchFd);
    return (file->flags & fat::FAT_COMPRESSED) ? file->uncompressedSize : file->storedSize;
}

int CFatVirtualFileSystem::Getc(int fd) {
    unsigned char byte;
    // The byte is unsigned, so a value of 255 answers 255 and cannot be mistaken for the -1 of a
    // failure or the end.
    return Read(fd, &byte, 1) == 1 ? byte : -1;
}

int CFatVirtualFileSystem::Putc(int c, int fd) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return Write(fd, &byte, 1);
}

int CFatVirtualFileSystem::Gets(char* buffer, unsigned size, int fd) {
    if (buffer == nullptr) return -1;
    // Takes up to size raw bytes: it does not stop at a line end and adds no terminator, so the
    // text ends at the count answered.
    return Read(fd, buffer, size);
}

int CFatVirtualFileSystem::Puts(const char* text, int fd) {
    if (text == nullptr) return -1;
    // The terminator is not written, and an empty text writes nothing and answers 0 on a file open
    // for writing.
    return Write(fd, text, static_cast<unsigned>(std::strlen(text)));
}

int CFatVirtualFileSystem::Ungetc(int fd) {
    FileInfo* file = FindFile(fd);
    if (file == nullptr) return -1;
    if (file->patch != nullptr) return file->patch->Ungetc(file->patchFd);
    NUK_ASSERT_FATAL("\"%s\": unexpected behavior in Ungetc function", name_);
    return 0;
}

int CFatVirtualFileSystem::Peek(int fd) {
    FileInfo* file = FindFile(fd);
    if (file == nullptr) return -1;
    if (file->patch != nullptr) return file->patch->Peek(file->patchFd);
    NUK_ASSERT_FATAL("\"%s\": unexpected behavior in Peek function", name_);
    return 0;
}

// ============================================================================ directories

int CFatVirtualFileSystem::FileExists(const char* name) {
    // Answers 2 for a directory, 1 for a file, 0 for neither and -1 for a null or empty name.
    // DirectoryExists and CreateDir rely on these values.
    if (name == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null file name (FileExists)\n", name_);
        return -1;
    }
    if (name[0] == 0) return -1;
    char path[kMaxVfsPath + 1];
    if (!valid_ || !MakeContainerPath(name, path)) return 0;
    size_t length = std::strlen(path);
    // A trailing slash asks for a directory only: "maps/" answers 2 for a directory called maps
    // and 0 for a file of that name. The slash is then removed, as the records hold names without
    // it.
    const bool directoryOnly = length > 0 && path[length - 1] == '/';
    if (directoryOnly) path[--length] = 0;
    if (IsRootName(path)) return 2;
    // Patches stand in for files, as in OpenLocked, so a path that can only mean a directory is
    // not looked up in them.
    if (!directoryOnly && patchManager_ != nullptr) {
        if (CFatVirtualFileSystem* patch = patchManager_->Lookup(path)) return patch->FileExists(path);
    }
    const char* directory;
    const char* last;
    SplitContainerPath(path, &directory, &last);
    if (last[0] == 0 || std::strlen(last) > fat::kMaxNameLength) return 0;
    SRecordRef ref;
    if (LookupRecord(directory, last, true, &ref) != kFound) return 0;
    if (ref.record.flags & fat::FAT_DIRECTORY) return 2;
    return directoryOnly ? 0 : 1;
}

bool CFatVirtualFileSystem::DirectoryExists(const char* path) {
    if (path == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null dir name (DirectoryExists)\n", name_);
        return false;
    }
    return FileExists(path) == 2;
}

int CFatVirtualFileSystem::MakeDir(const char* name, bool check) {
    if (name == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null dir name (MakeDir)\n", name_);
        return -1;
    }
    // With check set, an existing directory counts as success, whereas CreateDir fails on any name
    // that is already taken.
    if (check && DirectoryExists(name)) return 0;
    return CreateDir(name);
}

int CFatVirtualFileSystem::CreateDir(const char* name) {
    if (name == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null dir name (CreateDir)\n", name_);
        return -1;
    }
    // Anything but 0 ends here: 1 and 2 mean that the name is taken, and -1 that it is empty.
    if (FileExists(name) != 0) return -1;
    char path[kMaxVfsPath + 1];
    if (!MakeContainerPath(name, path)) return -1;
    const size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] == '/') path[length - 1] = 0;
    // Opening with the create flag makes the record, and closing stores it again; the directory
    // file gets no cluster until something is put in it. The parent must exist already, since
    // OpenLocked does not create missing levels.
    const int fd = OpenKind(path, VFS_READ | VFS_WRITE | VFS_CREATE, kKindDirectory, false);
    if (fd < 0) return -1;
    return Close(fd) == 0 ? 0 : -1;
}

bool CFatVirtualFileSystem::OpenDir(const char* path, const char* mask, SDirectory& dir) {
    if (path == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null dir name (OpenDir)\n", name_);
        return false;
    }
    if (!valid_) return false;
    const size_t pathLength = std::strlen(path);
    const bool hasSeparator = pathLength > 0 && (path[pathLength - 1] == '/' || path[pathLength - 1] == '\\');
    // The path as the caller gave it, made to end in a separator. It is stored in dir.path, while
    // the folded container form below serves only to find the directory.
    char listed[sizeof dir.path];
    const int listedLength = pathLength == 0 ? std::snprintf(listed, sizeof listed, "/")
                                             : std::snprintf(listed, sizeof listed, "%s%s", path, hasSeparator ? "" : "/");
    // A path that does not fit is refused, as a cut one would name another directory.
    if (listedLength < 0 || listedLength >= static_cast<int>(sizeof listed)) return false;
    char directory[kMaxVfsPath + 1];
    if (!MakeContainerPath(listed, directory)) return false;
    const size_t length = std::strlen(directory);
    if (length > 0 && directory[length - 1] == '/') directory[length - 1] = 0;

    if (mask == nullptr || mask[0] == 0) mask = "*";
    char expression[CRegExpMask::kPatternBytes];
    if (!MaskToRegExp(mask, expression, static_cast<int>(sizeof expression) - 1)) return false;
    // Ties the match to the end of the name, so that a mask does not accept longer names. One byte
    // of the buffer was held back for this character in the call above.
    std::strcat(expression, "$");

    // Failures up to here have left dir untouched. From now on it is changed, so a listing still
    // open in it is closed first to give back its descriptor.
    if (dir.open) CloseDir(dir);
    delete dir.lowerMatcher;
    delete dir.upperMatcher;
    dir.lowerMatcher = new CRegExpMask;
    dir.upperMatcher = new CRegExpMask;
    bool compiled = false;
    if (dir.lowerMatcher != nullptr && dir.upperMatcher != nullptr) {
        char* lower = dir.lowerMatcher->GetPattern();
        char* upper = dir.upperMatcher->GetPattern();
        // The pattern is compiled once in lower and once in upper case, and ReadDir accepts a
        // match by either. Names written wholly in one case are thus found whatever the case of
        // the mask. The loop includes the terminator.
        for (size_t i = 0; i <= std::strlen(expression); ++i) {
            const char c = expression[i];
            lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        }
        const bool lowerCompiled = dir.lowerMatcher->Compile();
        const bool upperCompiled = dir.upperMatcher->Compile();
        compiled = lowerCompiled || upperCompiled;
    }
    int fd = -1;
    // The root has no directory file, so its listing keeps descriptor -1, and ReadDir walks root_
    // with the cursor instead.
    if (compiled && !IsRootName(directory)) fd = OpenKind(directory, VFS_READ, kKindDirectory, false);
    if (!compiled || (!IsRootName(directory) && fd < 0)) {
        // The matchers would otherwise stay in a listing that was never opened.
        delete dir.lowerMatcher;
        delete dir.upperMatcher;
        dir.lowerMatcher = nullptr;
        dir.upperMatcher = nullptr;
        return false;
    }
    std::memcpy(dir.path, listed, static_cast<size_t>(listedLength) + 1);
    dir.descriptor = fd;
    dir.cursor = 0;
    dir.firstPending = 0;
    dir.open = 1;
    return true;
}

// Answers the next entry, or null at the end or on a closed listing. The pointer leads into
// dir.entry, which the next call overwrites.
CVirtualFileSystem::SFileInfo* CFatVirtualFileSystem::ReadDir(SDirectory& dir) {
    if (!dir.open) return nullptr;
    SFatDirRecord record;
    for (;;) {
        if (dir.descriptor < 0) {
            // Every used root record, past free ones too: a deleted entry hides nothing.
            CLockScope lock(lock_);
            if (dir.cursor >= usedRootEntries_) return nullptr;
            record = root_[dir.cursor++];
        } else if (Read(dir.descriptor, &record, kRecordSize) != kRecordSize) {
            return nullptr;
        }
        if (record.name[0] == 0) continue;
        SFileInfo& entry = dir.entry;
        CopyRecordName(record, entry.name);
        entry.isDir = (record.flags & fat::FAT_DIRECTORY) ? 1 : 0;
        entry.isPlainFile = (record.flags & fat::FAT_FILE) ? 1 : 0;
        entry.isReadOnly = (record.flags & fat::FAT_READ_ONLY) ? 1 : 0;
        entry.size = 0;
        // Directories pass without regard to the mask, so a listing for "*.txt" still shows the
        // subdirectories.
        if (entry.isDir) return &entry;
        if ((dir.lowerMatcher != nullptr && dir.lowerMatcher->Match(entry.name)) ||
            (dir.upperMatcher != nullptr && dir.upperMatcher->Match(entry.name)))
            return &entry;
    }
}

void CFatVirtualFileSystem::CloseDir(SDirectory& dir) {
    // Leaves nulls, descriptor -1 and a cleared open flag, so that ReadDir answers null and a
    // second close finds nothing more to release.
    delete dir.lowerMatcher;
    delete dir.upperMatcher;
    dir.lowerMatcher = nullptr;
    dir.upperMatcher = nullptr;
    if (dir.descriptor >= 0) Close(dir.descriptor);
    dir.descriptor = -1;
    dir.open = 0;
}

// ============================================================================ checksum and identity

void CFatVirtualFileSystem::ComputeChecksum(unsigned char* digest, void* userData, ChecksumCallback start,
                                            ChecksumCallback chunk) {
    if (digest == nullptr || containerFd_ < 0) return;
    CLockScope lock(lock_);
    // Put back at the end, because lastCluster_ stays as it is: the next access to a following
    // cluster skips its seek and counts on the file standing where it was.
    const long position = CVirtualFileSystem::Tell(containerFd_);
    // An upper bound for the progress calls, since hashing starts at kHashedFrom and not at 0. A
    // file of 2500 bytes with pieces of 1000 gives 3; the 1 added stands for the short read that
    // ends the loop.
    const int pieces = CVirtualFileSystem::Length(containerFd_) / fat::kChecksumPiece + 1;
    if (userData != nullptr && start != nullptr) start(userData, 0, pieces);
    unsigned char* piece = new unsigned char[fat::kChecksumPiece];
    Cmd5sum md5;
    if (piece != nullptr && CVirtualFileSystem::Seek(containerFd_, fat::kHashedFrom, 0) == fat::kHashedFrom) {
        for (int done = 1;; ++done) {
            const int got = CVirtualFileSystem::Read(containerFd_, piece, fat::kChecksumPiece);
            if (got > 0) md5.Update(piece, static_cast<unsigned>(got));
            if (userData != nullptr && chunk != nullptr) chunk(userData, done, pieces);
            // A read shorter than a piece, be it the last bytes, none at all or a failure, ends
            // the loop.
            if (got < fat::kChecksumPiece) break;
        }
    }
    delete[] piece;
    md5.Final(digest);
    CVirtualFileSystem::Seek(containerFd_, position, 0);
}

void CFatVirtualFileSystem::SetChecksum(const unsigned char* digest) {
    if (digest != nullptr) std::memcpy(checksum_, digest, sizeof checksum_);
}

void CFatVirtualFileSystem::GetChecksum(unsigned char* digest) {
    if (digest != nullptr) std::memcpy(digest, checksum_, sizeof checksum_);
}

bool CFatVirtualFileSystem::CheckChecksum(const unsigned char* digest) {
    // Compares with the sum held in memory and does not read the file; ComputeChecksum does that.
    return digest != nullptr && std::memcmp(digest, checksum_, sizeof checksum_) == 0;
}

int CFatVirtualFileSystem::InitPatchManager(const char* mask, bool includeSelf) {
    if (mask == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null patch mask (InitPatchManager)\n", name_);
        return -1;
    }
    // Descriptors served by the old patches would outlive them.
    for (int fd = 1; fd < kMaxFiles; ++fd) {
        if (files_[fd] != nullptr && files_[fd]->patch != nullptr) {
            NUK_ASSERT_FATAL("\"%s\": files of the patches are still open (InitPatchManager)\n", name_);
            return -1;
        }
    }
    delete patchManager_;
    patchManager_ = new CVFSPatchManager(mask);
    if (patchManager_ == nullptr) {
        // The description still lists the patches that were just deleted, so it is rebuilt on this
        // path too.
        BuildDescription();
        return -1;
    }
    // A patch opened on this very file reads it from the disk.
    if (includeSelf) SyncContainerFile();
    const int result = patchManager_->Build(includeSelf ? name_ : nullptr);
    BuildDescription();
    return result;
}

bool CFatVirtualFileSystem::HasPatches() { return patchManager_ != nullptr && patchManager_->GetPatchCount() > 0; }

const char* CFatVirtualFileSystem::GetContainerName() { return name_; }

bool CFatVirtualFileSystem::GetFileStat(int, SFileStat& stat) {
    // Each descriptor or name gets the status of the container file itself, as it was when the
    // container was opened.
    stat = status_;
    return true;
}

bool CFatVirtualFileSystem::GetFileStat(const char*, SFileStat& stat) {
    stat = status_;
    return true;
}

bool CFatVirtualFileSystem::GetFileIdentity(const char* name, SFileIdentity& identity) {
    // Found as Open finds a file for reading: the same path, the patch that overrides it, the
    // same record.
    if (name == nullptr) return false;
    const size_t length = std::strlen(name);
    if (length == 0 || name[length - 1] == '/' || name[length - 1] == '\\') return false;
    char path[kMaxVfsPath + 1];
    if (!MakeContainerPath(name, path)) return false;
    // Held over both lookups, so that the table and the records cannot change between finding the
    // file and answering for it.
    CLockScope lock(lock_);
    if (!valid_) return false;
    if (patchManager_ != nullptr)
        if (CFatVirtualFileSystem* patch = patchManager_->Lookup(path)) return patch->GetFileIdentity(path, identity);
    char buffer[kMaxVfsPath + 1];
    std::snprintf(buffer, sizeof buffer, "%s", path);
    const char* directory;
    const char* file;
    SplitContainerPath(buffer, &directory, &file);
    if (file[0] == 0 || std::strlen(file) > fat::kMaxNameLength) return false;
    SRecordRef ref;
    if (LookupRecord(directory, file, true, &ref) != kFound || (ref.record.flags & fat::FAT_DIRECTORY) != 0) return false;
    identity = SFileIdentity();
    identity.container = this;
    // The first cluster identifies the data: two records that share one chain get the same
    // identity, like two links to one inode. An empty file has no cluster, so its path has to tell
    // it apart.
    if (ref.record.firstCluster != fat::kNoCluster) {
        identity.inode = static_cast<unsigned long long>(ref.record.firstCluster);
    } else {
        // The root is written as "!", so an empty file "a.txt" there becomes "!/a.txt".
        identity.entry = directory[0] != 0 ? directory : "!";
        identity.entry += '/';
        identity.entry += file;
    }
    return true;
}

}  // namespace nuk
