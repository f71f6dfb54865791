/*
 * Keeps a sorted array of path hashes with directory-record values and answers lookups by
 * bisection instead of by comparing path text. Loading replaces the array with the decoded side
 * file and raises the loaded flag as its last step, so a load that fails part way leaves lookups
 * answering -1. Lookups and additions derive the hash the same way and share one bisection, which
 * works only while the array stays in ascending hash order. An index from a lookup holds until the
 * next addition, clear or load, since these shift or drop entries.
 */
#include "NUK/kvfs_hash.h"

#include "NUK/Assert.h"
#include "NUK/RegularFile.h"
#include "NUK/vfs_base.h"
#include "NUK/vfs_path.h"

#include <cstdio>
#include <cstring>

namespace nuk {

namespace {

constexpr int kRecordBytes = 21;  // five ints and the unique byte
constexpr int kMaxSideFileName = 259;

// The cast through signed char fixes the result whatever the platform's plain char is: byte 0xE9
// counts as -23, and the sum wraps modulo 2^32.
unsigned Step(unsigned h, char c) { return h * 65599u + static_cast<unsigned>(static_cast<signed char>(c)); }

// Records lie 21 bytes apart, so their ints are mostly unaligned; memcpy reads them without an
// aligned access, in the host's byte order.
int ReadInt(const unsigned char* p) {
    int value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

CFatNameHash::CFatNameHash() : loaded_(0) {}

CFatNameHash::~CFatNameHash() = default;

unsigned CFatNameHash::HashPath(const char* path) {
    if (path == nullptr) return 0;
    if (*path == '/') ++path;
    unsigned h = 0;
    for (; *path != 0; ++path) h = Step(h, *path);
    return h;
}

// Must give the same value as HashPath on the joined text: directory "a" and name "b" hash as
// "a/b", while an empty directory and "b" hash as "b".
unsigned CFatNameHash::HashKey(const char* directory, const char* name) {
    if (directory == nullptr) directory = "";
    if (name == nullptr) name = "";
    // The key is directory + "/" + name, its leading '/' skipped: with an empty directory
    // the key is the name alone.
    unsigned h = 0;
    const char* p = directory;
    if (*p == '/') ++p;
    const bool slashLeads = *directory == 0;
    for (; *p != 0; ++p) h = Step(h, *p);
    if (!slashLeads) h = Step(h, '/');
    for (p = name; *p != 0; ++p) h = Step(h, *p);
    return h;
}

void CFatNameHash::SideFileName(const char* containerName, char* out, unsigned size) {
    char base[kMaxSideFileName + 1];
    SplitPath(containerName, nullptr, base, nullptr, 0, sizeof base, 0);
    std::snprintf(out, size, "%s.ht", base);
}

bool CFatNameHash::Load(const char* containerName) {
    Clear();
    // Room for the longest base name (259), ".ht" and the terminating zero.
    char sideName[kMaxSideFileName + 4];
    SideFileName(containerName, sideName, sizeof sideName);

    CVirtualFileSystem files;
    const int fd = OpenRegularFile(&files, sideName);
    if (fd < 0) return false;
    const int length = files.Length(fd);
    unsigned char countBytes[4];
    int count = -1;
    if (files.Read(fd, countBytes, sizeof countBytes) == 4) count = ReadInt(countBytes);
    // The count is checked against the file before anything is sized by it.
    if (count < 0 || static_cast<long long>(count) * kRecordBytes > length - 4LL) {
        NUK_ASSERT_FATAL("\"%s\": bad name hash file (%d records in %d bytes)\n", sideName, count, length);
        files.Close(fd);
        return false;
    }
    unsigned char* records = count > 0 ? new unsigned char[static_cast<size_t>(count) * kRecordBytes] : nullptr;
    const int wanted = count * kRecordBytes;
    const bool complete = count == 0 || (records != nullptr && files.Read(fd, records, static_cast<unsigned>(wanted)) == wanted);
    files.Close(fd);
    if (!complete) {
        delete[] records;
        NUK_ASSERT_FATAL("\"%s\": error reading name hash file\n", sideName);
        return false;
    }
    SEntry entry;
    entries_.Resize(static_cast<unsigned>(count), entry);
    if (entries_.Size() != static_cast<unsigned>(count)) {
        delete[] records;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = records + static_cast<size_t>(i) * kRecordBytes;
        SEntry& e = entries_[static_cast<unsigned>(i)];
        e.hash = static_cast<unsigned>(ReadInt(p));
        e.flags = ReadInt(p + 4);
        e.storedSize = ReadInt(p + 8);
        e.uncompressedSize = ReadInt(p + 12);
        e.firstCluster = ReadInt(p + 16);
        e.unique = p[20] != 0 ? 1 : 0;
        // Two records of one hash cannot both stand for their path.
        if (i > 0 && entries_[static_cast<unsigned>(i - 1)].hash == e.hash) {
            e.unique = 0;
            entries_[static_cast<unsigned>(i - 1)].unique = 0;
        }
    }
    delete[] records;
    loaded_ = 1;
    return true;
}

// Among equal hashes this lands on the first: for 20 in {10, 20, 20, 30} the range shrinks to
// [0,2), [0,1), then [1,1), giving 1. A hash above all others gives Size(), which callers must
// test before indexing.
unsigned CFatNameHash::LowerBound(unsigned hash) const {
    unsigned first = 0;
    unsigned last = entries_.Size();
    while (first < last) {
        const unsigned middle = first + (last - first) / 2;
        if (entries_[middle].hash < hash) first = middle + 1;
        else last = middle;
    }
    return first;
}

int CFatNameHash::Find(const char* directory, const char* name) const {
    if (!loaded_) return -1;
    const unsigned hash = HashKey(directory, name);
    const unsigned index = LowerBound(hash);
    if (index >= entries_.Size()) return -1;
    const SEntry& e = entries_[index];
    return e.hash == hash && e.unique ? static_cast<int>(index) : -1;
}

const CFatNameHash::SEntry& CFatNameHash::Get(int index) const {
    if (index < 0 || static_cast<unsigned>(index) >= entries_.Size()) {
        NUK_ASSERT_FATAL("%i: invalid index into filesystem hash table\n", index);
        // Static, so the returned reference stays valid after the call.
        static const SEntry empty;
        return empty;
    }
    return entries_[static_cast<unsigned>(index)];
}

void CFatNameHash::Add(const char* directory, const char* name, int flags, int storedSize,
                       int uncompressedSize, int firstCluster, bool unique) {
    const unsigned hash = HashKey(directory, name);
    const unsigned index = LowerBound(hash);
    if (index < entries_.Size() && entries_[index].hash == hash) {
        // The old values stay in place; clearing the mark alone makes Find pass over them.
        entries_[index].unique = 0;
        return;
    }
    SEntry entry;
    entry.hash = hash;
    entry.flags = flags;
    entry.storedSize = storedSize;
    entry.uncompressedSize = uncompressedSize;
    entry.firstCluster = firstCluster;
    entry.unique = unique ? 1 : 0;
    // Inserting at the lower bound keeps the ascending order that bisection needs.
    entries_.Insert(entries_.begin() + index, 1, entry);
}

void CFatNameHash::Clear() {
    entries_.Clear();
    loaded_ = 0;
}

}  // namespace nuk
