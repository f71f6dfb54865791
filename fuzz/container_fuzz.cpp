// Containers read as the engine reads them: open (with or without the checksum test and the
// name-hash side file), list the whole tree, read every file in pieces of any sizes, seek,
// digest, ask for positions and fragments, serve through a patch manager, and export the
// tree into a folder. Invariants: a read never answers more than asked nor more than the
// file's length, reading again after a rewind gives the same bytes, the digest agrees with
// the bytes read, Eof holds once the length is read, every descriptor closes, and an export
// writes nothing outside its folder and nothing but plain files and folders.

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "NUK/kvfs_hash.h"
#include "NUK/md5.h"
#include "fuzz/ContainerFuzzSupport.h"

namespace {

std::string Md5(const std::string& bytes) {
    nuk::Cmd5sum md5;
    md5.Update(bytes.data(), static_cast<unsigned>(bytes.size()));
    unsigned char digest[16];
    md5.Final(digest);
    return std::string(reinterpret_cast<char*>(digest), 16);
}

// The whole file read in pieces whose sizes come from pieces; complete is set when the read
// reached the file's length without a failure.
std::string ReadPieces(nuk::CFatVirtualFileSystem& fs, int fd, const std::string& pieces, bool& complete) {
    const int length = fs.Length(fd);
    std::string data;
    std::vector<char> buffer(70000);
    complete = false;
    for (size_t i = 0; data.size() < (1u << 20); ++i) {
        const unsigned char code = pieces.empty() ? 0 : static_cast<unsigned char>(pieces[i % pieces.size()]);
        const unsigned asked = code < 200 ? code + 1u : (code - 199u) * 1237u;
        const int got = fs.Read(fd, buffer.data(), asked);
        FUZZ_CHECK(got >= -1 && got <= static_cast<int>(asked), "read " + std::to_string(got) + " of " + std::to_string(asked));
        if (got <= 0) {
            complete = got == 0 && static_cast<int>(data.size()) == length;
            break;
        }
        data.append(buffer.data(), static_cast<size_t>(got));
        FUZZ_CHECK(static_cast<int>(data.size()) <= length,
                   "read " + std::to_string(data.size()) + " bytes of a file of " + std::to_string(length));
    }
    if (complete) FUZZ_CHECK(fs.Eof(fd) == 1, "no Eof after the whole length was read");
    return data;
}

// useHash: the name hash may serve the open. The digest always may, so it is compared with
// the bytes read only when they were read the same way (or there is no side file).
void ExerciseFile(nuk::CFatVirtualFileSystem& fs, const std::string& path, const std::string& pieces, bool useHash,
                  bool sameAsDigest) {
    const int fd = fs.Open(path.c_str(), nuk::VFS_READ, useHash);
    if (fd < 0) return;
    bool complete = false;
    const std::string first = ReadPieces(fs, fd, pieces, complete);
    if (fs.Seek(fd, 0, 0) == 0) {
        bool again = false;
        const std::string second = ReadPieces(fs, fd, pieces.substr(pieces.size() / 2), again);
        if (complete && again) FUZZ_CHECK(first == second, "a second read of " + path + " gave other bytes");
    }
    fs.Seek(fd, 3, 2);
    fs.Seek(fd, -1, 1);
    fs.Seek(fd, 5000, 0);
    fs.Getc(fd);
    char line[32];
    fs.Gets(line, sizeof line, fd);
    fs.Tell(fd);
    fs.GetFilePosInVFS(fd);
    FUZZ_CHECK(fs.Close(fd) == 0, "a read descriptor did not close");

    unsigned char digest[16];
    if (fs.GetFileMD5(nuk::CStr(path.c_str()), digest) && complete && sameAsDigest)
        FUZZ_CHECK(Md5(first) == std::string(reinterpret_cast<char*>(digest), 16), "digest disagrees with the bytes of " + path + " (" + std::to_string(first.size()) + " bytes read)");
    fs.IsFragmented(path.c_str());
    fs.IsCompressed(path.c_str());
}

// Everything below folder, as paths relative to it.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        const std::filesystem::file_status status = it->symlink_status(ignored);
        FUZZ_CHECK(std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status),
                   "an export made something other than a file or folder: " + it->path().string());
        names.insert(std::filesystem::relative(it->path(), folder, ignored).string());
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 21)) return 0;
    const fuzz::SContainerInput input = fuzz::SplitContainerInput(data, size);
    fuzz::ClearReports();
    fuzz::PlaceContainer(input);
    fuzz::InWork inWork;
    const std::set<std::string> before = Listing(fuzz::Work());
    const std::string pieces = input.sideFile.substr(0, 16);
    {
        const int mode = nuk::VFS_READ | ((input.flags & 1) ? 0 : nuk::VFS_NO_CHECKSUM);
        nuk::CFatVirtualFileSystem fs("c.fat", mode);
        if (!fs.IsOpen()) {
            FUZZ_CHECK(fs.Open("a", nuk::VFS_READ, true) == -1, "a refused container opened a file");
            return 0;
        }
        int budget = 400;
        std::vector<std::string> files;
        fuzz::WalkContainer(fs, "", [&](const std::string& path, bool isDirectory) {
            if (!isDirectory) files.push_back(path);
        }, budget);
        for (size_t i = 0; i < files.size() && i < 64; ++i) {
            ExerciseFile(fs, files[i], pieces, false, input.sideFile.empty());
            if (input.flags & 2) ExerciseFile(fs, files[i], pieces, true, true);
        }
        int count = 0;
        fs.GetSize("/", count);
        fs.FileExists("./");
        if (nuk::WinHandle handle = fs.OpenWinHandle(files.empty() ? "x" : files[0].c_str(), true))
            fs.CloseWinHandle(handle);

        if (input.flags & 4) {
            // Exported into out/: nothing may appear anywhere else.
            const std::string out = fuzz::Work() + "/out";
            fs.Extract((input.flags & 8) && !files.empty() ? files[0].c_str() : "", out.c_str(), (input.flags & 16) != 0);
            std::set<std::string> after = Listing(fuzz::Work());
            for (const std::string& name : after) {
                const bool inside = name == "out" || name.rfind("out/", 0) == 0;
                FUZZ_CHECK(inside || before.count(name) != 0, "the export wrote outside its folder: " + name);
            }
            FUZZ_CHECK(Listing(fuzz::Scratch()).count("work") == 1 && std::filesystem::exists(fuzz::Work() + "/c.fat"),
                       "the export touched the scratch folder");
        }
        if (input.flags & 32) {
            fs.InitPatchManager("c.*", true);
            for (size_t i = 0; i < files.size() && i < 16; ++i) ExerciseFile(fs, files[i], pieces, true, true);
        }
        for (int fd = 1; fd < 100; ++fd) fs.Close(fd);  // none is open; stray descriptors fail quietly
    }
    return 0;
}

namespace {

// A side file with one entry for directory/name, as the container reader expects it.
std::string SideFile(const char* directory, const char* name, int flags, int stored, int uncompressed, int first) {
    std::string bytes;
    auto put = [&](unsigned value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
    put(1);
    put(nuk::CFatNameHash::HashKey(directory, name));
    put(static_cast<unsigned>(flags));
    put(static_cast<unsigned>(stored));
    put(static_cast<unsigned>(uncompressed));
    put(static_cast<unsigned>(first));
    bytes += '\x01';
    return bytes;
}

}  // namespace

// Containers made by the engine's own container writer: plain and compressed files, nested
// folders, a link and a rename.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    fuzz::ClearWork();
    const std::string path = fuzz::Work() + "/seed.fat";
    {
        nuk::CFatVirtualFileSystem fs(path.c_str(), nuk::VFS_READ | nuk::VFS_WRITE | nuk::VFS_CREATE);
        auto put = [&](const char* name, const std::string& bytes, int mode) {
            const int fd = fs.Open(name, mode, true);
            if (fd < 0) return;
            fs.Write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
            fs.Close(fd);
        };
        std::string text;
        for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of a text file\n";
        fs.MakeDir("models", false);
        fs.MakeDir("models/ships", false);
        put("readme.txt", "a small file", 22);
        put("models/ships/hull.txt", text, 22);
        put("models/packed.txt", text + text, 54);
        fs.Link("models/ships/hull.txt", "models/hull-link.txt");
        fs.Rename("readme.txt", "models/readme.txt");
    }
    const std::string container = fuzz::ReadWholeFile(path);
    sink.Add("container", JoinContainerInput(0x07, "", container));
    sink.Add("container-export", JoinContainerInput(0x1c, "", container));
    sink.Add("container-patches", JoinContainerInput(0x21, "", container));
    sink.Add("container-hash", JoinContainerInput(0x02, SideFile("models/ships", "hull.txt", 1, 100, 0, 2), container));
}
