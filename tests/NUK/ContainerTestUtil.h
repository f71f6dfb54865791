#pragma once
// Test helpers for containers: whole-file reads and writes through a file system, listings,
// report searches, and a builder of small crafted container files.

#include "NUK/kvfs.h"
#include "NUK/md5.h"

#include "ReportCapture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nuk_test {

// Modes the tests use.
constexpr int kPlainWrite = nuk::VFS_WRITE | nuk::VFS_CREATE | nuk::VFS_TRUNCATE;  // 22
constexpr int kPackedWrite = kPlainWrite | nuk::VFS_COMPRESSED;                   // 54
constexpr int kNewContainer = nuk::VFS_READ | nuk::VFS_WRITE | nuk::VFS_CREATE;   // 7
constexpr int kUpdate = nuk::VFS_READ | nuk::VFS_WRITE;                            // 3

// The layout of a new container file: its allocation table, its first root record and its
// data offset (52 + 256 + 1024 * 8 + 128 * 88).
constexpr size_t kTableAt = 52 + 256;
constexpr size_t kRootAt = kTableAt + 1024 * 8;
constexpr int kNewSize = 19764;

inline int32_t IntAt(const std::string& bytes, size_t offset) {
    int32_t value = 0;
    if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

inline void PutInt(std::string& bytes, size_t offset, int32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    std::memcpy(&bytes[offset], &value, 4);
}

inline std::string IntBytes(int32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &value, 4);
    return bytes;
}

inline std::string Md5(const std::string& bytes) {
    nuk::Cmd5sum md5;
    md5.Update(bytes.data(), static_cast<unsigned>(bytes.size()));
    unsigned char digest[16];
    md5.Final(digest);
    return std::string(reinterpret_cast<const char*>(digest), 16);
}

// Bytes that compress poorly and differ at every position (a small linear generator).
inline std::string Noise(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Bytes that compress well.
inline std::string Text(size_t size) {
    std::string bytes;
    bytes.reserve(size);
    for (size_t i = 0; bytes.size() < size; ++i) bytes += "line " + std::to_string(i) + " of the text\n";
    bytes.resize(size);
    return bytes;
}

// Writes data as name (mode 22 or 54) in one request; true when all of it was stored and
// the descriptor closed cleanly.
inline bool PutFile(nuk::CVirtualFileSystem& fs, const char* name, const std::string& data, int mode = kPlainWrite) {
    const int fd = fs.Open(name, mode, true);
    if (fd < 0) return false;
    const bool written = fs.Write(fd, data.data(), static_cast<unsigned>(data.size())) == static_cast<int>(data.size());
    return fs.Close(fd) == 0 && written;
}

// The whole file read in pieces of piece bytes, or "<missing>" when it does not open.
inline std::string GetFile(nuk::CVirtualFileSystem& fs, const char* name, unsigned piece = 4096) {
    const int fd = fs.Open(name, nuk::VFS_READ, true);
    if (fd < 0) return "<missing>";
    std::string data;
    std::vector<char> buffer(piece);
    for (;;) {
        const int got = fs.Read(fd, buffer.data(), piece);
        if (got <= 0) break;
        data.append(buffer.data(), static_cast<size_t>(got));
    }
    fs.Close(fd);
    return data;
}

// Names a listing yields in order; "<failed>" when it does not open.
inline std::vector<std::string> List(nuk::CVirtualFileSystem& fs, const char* path, const char* mask = "*") {
    nuk::CVirtualFileSystem::SDirectory dir;
    if (!fs.OpenDir(path, mask, dir)) return {"<failed>"};
    std::vector<std::string> names;
    while (nuk::CVirtualFileSystem::SFileInfo* info = fs.ReadDir(dir)) names.push_back(fs.InfoName(info));
    fs.CloseDir(dir);
    return names;
}

// True when some report of level holds fragment.
inline bool Reported(const ReportCapture& capture, int level, const std::string& fragment) {
    for (const SReport& report : capture.Reports())
        if (report.level == level && report.text.find(fragment) != std::string::npos) return true;
    return false;
}
inline bool Fatal(const ReportCapture& capture, const std::string& fragment) {
    return Reported(capture, nuk::LOG_LEVEL_FATAL_ASSERT, fragment);
}
inline bool Logged(const ReportCapture& capture, const std::string& text) {
    for (const SReport& report : capture.Reports())
        if (report.level == nuk::LOG_LEVEL_LOG && report.text == text) return true;
    return false;
}

// A container file assembled byte by byte, small geometry by default.
struct SCraftedContainer {
    int clusterSize = 64;
    int clusterCount = 8;
    int rootEntries = 4;
    int identificationLength = 256;
    float version = 1.0f;
    int maxNameLength = 64;
    int window = 50000;
    std::vector<nuk::SFatEntry> table;        // clusterCount entries once Fit() ran
    std::vector<nuk::SFatDirRecord> root;     // rootEntries records once Fit() ran
    std::vector<std::string> clusters;        // cluster n at index n - 1, each clusterSize bytes

    SCraftedContainer() { Fit(); }

    void Fit() {
        table.resize(static_cast<size_t>(clusterCount), nuk::SFatEntry{0, 0});
        root.resize(static_cast<size_t>(rootEntries), nuk::SFatDirRecord{});
    }

    static nuk::SFatDirRecord Record(const char* name, int flags, int first, int stored, int uncompressed = 0) {
        nuk::SFatDirRecord record{};
        std::strncpy(record.name, name, sizeof record.name);
        record.flags = flags;
        record.firstCluster = first;
        record.storedSize = stored;
        record.uncompressedSize = uncompressed;
        return record;
    }

    // Stores data in a chain of new clusters (consecutive numbers, linked) and answers the
    // first cluster; the chain's entries get reference count 1.
    int AddChain(const std::string& data) {
        const int first = static_cast<int>(clusters.size()) + 1;
        const size_t count = data.empty() ? 0 : (data.size() - 1) / static_cast<size_t>(clusterSize) + 1;
        for (size_t i = 0; i < count; ++i) {
            std::string cluster = data.substr(i * static_cast<size_t>(clusterSize), static_cast<size_t>(clusterSize));
            cluster.resize(static_cast<size_t>(clusterSize), '\0');
            clusters.push_back(cluster);
            const int number = first + static_cast<int>(i);
            table[static_cast<size_t>(number - 1)] = nuk::SFatEntry{1, i + 1 < count ? number + 1 : -1};
        }
        return count > 0 ? first : -1;
    }

    static std::string RecordBytes(const nuk::SFatDirRecord& record) {
        return std::string(reinterpret_cast<const char*>(&record), sizeof record);
    }

    // The file; with checksum the MD5 field is filled, so that a normal open finds it sound.
    std::string Bytes(bool checksum = true) const {
        std::string bytes;
        bytes.append(reinterpret_cast<const char*>(&version), 4);
        bytes += IntBytes(clusterSize) + IntBytes(clusterCount) + IntBytes(rootEntries) + IntBytes(0) +
                 IntBytes(maxNameLength) + IntBytes(window) + std::string(16, '\0') + IntBytes(identificationLength);
        bytes += std::string(static_cast<size_t>(identificationLength > 0 ? identificationLength : 0), '\0');
        bytes += IntBytes(static_cast<int32_t>(clusters.size()));
        for (const nuk::SFatEntry& entry : table) bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
        for (const nuk::SFatDirRecord& record : root) bytes += RecordBytes(record);
        for (const std::string& cluster : clusters) bytes += cluster;
        if (checksum) {
            const std::string digest = Md5(bytes.substr(44));
            bytes.replace(28, 16, digest);
        }
        return bytes;
    }
};

}  // namespace nuk_test
