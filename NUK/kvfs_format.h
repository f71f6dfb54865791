#pragma once
// The container file, byte by byte: constants and the two records of its tables.
//
// A container is one file with five areas in this order (all numbers little-endian):
//   header (44 bytes: version, geometry, checksum), identification length and area,
//   allocated-cluster count, allocation table (cluster count x 8 bytes),
//   root directory (root entries x 88 bytes), clusters (cluster 1 first).
// The records below are copied to and from the file as they lie in memory, hence the size
// checks and the little-endian host this code is built for.

#include <bit>
#include <cstdint>

namespace nuk {

static_assert(std::endian::native == std::endian::little,
              "container records are copied to and from the file as they lie in memory");

namespace fat {

// Header offsets.
constexpr int kVersionOffset = 0;
constexpr int kClusterSizeOffset = 4;
constexpr int kClusterCountOffset = 8;
constexpr int kRootEntriesOffset = 12;
constexpr int kUsedRootEntriesOffset = 16;  // stored, never trusted
constexpr int kMaxNameLengthOffset = 20;
constexpr int kWindowOffset = 24;
constexpr int kChecksumOffset = 28;  // 16 bytes of MD5
constexpr int kHashedFrom = 44;      // the checksum covers every byte from here to the end
constexpr int kIdentificationLengthOffset = 44;
constexpr int kIdentificationOffset = 48;

constexpr float kVersion = 1.0f;  // bytes 00 00 80 3F
constexpr int kChecksumSize = 16;

// Geometry of a new container.
constexpr int kDefaultClusterSize = 1024;
constexpr int kDefaultClusterCount = 1024;
constexpr int kDefaultRootEntries = 128;
constexpr int kDefaultIdentificationLength = 256;

// Values every container must carry.
constexpr int kMaxNameLength = 64;
constexpr int kWindowSize = 50000;       // most bytes one compressed block inflates to
constexpr int kMaxBlockSize = 100012;    // most bytes of one compressed block
// A reader keeps the first 256 identification bytes; it accepts at most 2048 more.
constexpr int kMaxIdentificationLength = kDefaultIdentificationLength + 2048;
// Largest cluster size accepted: one cluster is buffered per open file.
constexpr int kMaxClusterSize = 1 << 24;

// Piece size of the checksum walk.
constexpr int kChecksumPiece = 262144;

// Record flags.
enum : int {
    FAT_FILE = 1,
    FAT_DIRECTORY = 2,
    FAT_READ_ONLY = 4,
    FAT_COMPRESSED = 8,
};

// Allocation-table values of the next-cluster field.
constexpr int kEndOfChain = -1;
constexpr int kFreeCluster = 0;
// First cluster of an entry without data.
constexpr int kNoCluster = -1;

}  // namespace fat

// One allocation-table entry: entry k of the file describes cluster k + 1.
struct SFatEntry {
    int32_t refCount;     // records whose chain passes through the cluster; 0 when free
    int32_t nextCluster;  // next cluster of the chain, -1 at its end, 0 when free
};
static_assert(sizeof(SFatEntry) == 8, "allocation-table entries are 8 bytes");

// One directory record: the root directory is an array of them, and so is the whole content
// of every subdirectory file.
struct SFatDirRecord {
    char name[fat::kMaxNameLength];  // lower case, zero-padded; no terminator at 64 characters;
                                     // a first byte 0 marks a free record
    int32_t reserved1;               // 0
    int32_t flags;                   // fat::FAT_FILE, FAT_DIRECTORY, FAT_READ_ONLY, FAT_COMPRESSED
    int32_t reserved2;               // 0
    int32_t firstCluster;            // -1 without data
    int32_t storedSize;              // bytes held by the cluster chain
    int32_t uncompressedSize;        // compressed files: the inflated total; else 0
};
static_assert(sizeof(SFatDirRecord) == 88, "directory records are 88 bytes");

}  // namespace nuk
