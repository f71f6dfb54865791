#pragma once
// nuk::CFatNameHash: a shortcut from the path of a file in a container subdirectory to the
// values of its directory record, so that opening it needs no walk through directory files.
//
// The table comes from a side file in the current directory named after the container
// (its file name without directory and extension, then ".ht"); without one the table stays
// unloaded and is never consulted. Entries are sorted by hash; a hash that stands for more
// than one known path is marked not unique and answers no lookup, so the caller falls back
// to the directory files. The table answers record values only: its caller checks them
// against the container before use.
//
// Side file layout (little-endian): int count, then count records of 21 bytes each
// {hash, flags, stored size, uncompressed size, first cluster (4 bytes each), unique (1 byte)}.

#include "NUK/Vector.h"

namespace nuk {

class CFatNameHash {
public:
    struct SEntry {
        unsigned hash = 0;
        int flags = 0;
        int storedSize = 0;
        int uncompressedSize = 0;
        int firstCluster = -1;
        unsigned char unique = 0;  // 1 while exactly one path is known for the hash
    };

    // Empty and not loaded.
    CFatNameHash();
    ~CFatNameHash();
    CFatNameHash(const CFatNameHash&) = delete;
    CFatNameHash& operator=(const CFatNameHash&) = delete;

    // Reads the side file of the container whose OS path is containerName, in place of any
    // table held. Answers whether a table was loaded: false when the side file does not
    // open, and false after a report naming the side file when its count does not match its
    // length. Entries whose hash appears more than once in the file are marked not unique.
    bool Load(const char* containerName);
    // The side file of containerName that Load reads: its name without directory and
    // extension (at most 259 characters) + ".ht", in the current directory.
    static void SideFileName(const char* containerName, char* out, unsigned size);

    // Index of the unique entry for the path directory + "/" + name, or -1 when the hash is
    // absent, not unique, or the table is not loaded.
    int Find(const char* directory, const char* name) const;

    // Entry index (0 <= index < Size()); another index is reported ("%i: invalid index into
    // filesystem hash table\n") and answers an empty entry.
    const SEntry& Get(int index) const;

    // Records the values of directory + "/" + name: a hash not in the table gets a new entry
    // with these values and unique; a hash already present is marked not unique, whatever
    // the path, so that it answers no further lookup.
    void Add(const char* directory, const char* name, int flags, int storedSize,
             int uncompressedSize, int firstCluster, bool unique);

    // Drops every entry and unloads the table: every later lookup goes to the directory
    // files. Used when whole directories move, which no single entry can follow.
    void Clear();

    bool IsLoaded() const { return loaded_ != 0; }
    unsigned Size() const { return entries_.Size(); }

    // Hash of a path: a leading '/' skipped, then h = h * 65599 + c over the characters taken
    // as signed bytes, in 32-bit unsigned arithmetic. The empty path hashes to 0.
    static unsigned HashPath(const char* path);
    // The hash of directory + "/" + name without building the text.
    static unsigned HashKey(const char* directory, const char* name);

private:
    // First index whose hash is not below hash (bisection over the sorted entries).
    unsigned LowerBound(unsigned hash) const;

    CVector<SEntry> entries_;  // sorted ascending by hash
    unsigned char loaded_;     // 1 once a side file was read
};

}  // namespace nuk
