// Writes on a fuzzed container: whatever container opens for writing takes new folders and
// files (plain and compressed), appends, truncations, links and moves, and still opens after
// it is closed, with its checksum sound and every file written whole reading back as written.
//
// Input: the layout of ContainerFuzzSupport.h; the side file's first bytes are the script.

#include <string>
#include <utility>
#include <vector>

#include "fuzz/ContainerFuzzSupport.h"

namespace {

constexpr int kPlainWrite = nuk::VFS_WRITE | nuk::VFS_CREATE | nuk::VFS_TRUNCATE;  // 22
constexpr int kPackedWrite = kPlainWrite | nuk::VFS_COMPRESSED;                   // 54
constexpr int kAppend = nuk::VFS_WRITE | nuk::VFS_APPEND;                          // 10

std::string Bytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>((seed >> 16) % 7 == 0 ? seed >> 8 : 'a' + (seed >> 16) % 26);
    }
    return bytes;
}

// Writes bytes as name with mode; true when all of it was stored and the file closed.
bool Put(nuk::CFatVirtualFileSystem& fs, const std::string& name, const std::string& bytes, int mode) {
    const int fd = fs.Open(name.c_str(), mode, true);
    if (fd < 0) return false;
    const int written = fs.Write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
    return fs.Close(fd) == 0 && written == static_cast<int>(bytes.size());
}

std::string Get(nuk::CFatVirtualFileSystem& fs, const std::string& name) {
    const int fd = fs.Open(name.c_str(), nuk::VFS_READ, false);
    if (fd < 0) return "<missing>";
    std::string data;
    std::vector<char> buffer(65536);
    for (int got; (got = fs.Read(fd, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0 && data.size() < (4u << 20);)
        data.append(buffer.data(), static_cast<size_t>(got));
    fs.Close(fd);
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 21)) return 0;
    fuzz::SContainerInput input = fuzz::SplitContainerInput(data, size);
    fuzz::ClearReports();
    // The side file's bytes drive the writes; the container has no name hash here.
    const std::string script = input.sideFile;
    input.sideFile.clear();
    fuzz::PlaceContainer(input);
    fuzz::InWork inWork;
    fuzz::InputReader in(reinterpret_cast<const uint8_t*>(script.data()), script.size());

    // What must read back as written after the container is closed and opened again.
    std::vector<std::pair<std::string, std::string>> kept;
    {
        nuk::CFatVirtualFileSystem fs("c.fat", nuk::VFS_READ | nuk::VFS_WRITE | nuk::VFS_NO_CHECKSUM);
        if (!fs.IsOpen()) return 0;
        int budget = 200;
        std::vector<std::string> files;
        fuzz::WalkContainer(fs, "", [&](const std::string& path, bool isDirectory) {
            if (!isDirectory) files.push_back(path);
        }, budget);
        const std::string existing = files.empty() ? std::string("absent") : files[in.Below(static_cast<unsigned>(files.size()))];

        for (int step = 0; step < 8; ++step) {
            const unsigned op = in.Byte() % 9;
            const std::string bytes = Bytes(in.U16() % 6000, static_cast<unsigned>(step + 1));
            const std::string name = "fz" + std::to_string(step);
            switch (op) {
            case 0:
                if (Put(fs, name, bytes, kPlainWrite)) kept.emplace_back(name, bytes);
                break;
            case 1:
                if (Put(fs, name, bytes, kPackedWrite)) kept.emplace_back(name, bytes);
                break;
            case 2:
                if (fs.MakeDir("fzdir", true) == 0 && Put(fs, "fzdir/" + name, bytes, kPlainWrite))
                    kept.emplace_back("fzdir/" + name, bytes);
                break;
            case 3: Put(fs, existing, bytes, kAppend); break;
            case 4: Put(fs, existing, bytes, kPlainWrite); break;
            case 5: fs.Link(existing.c_str(), (name + ".link").c_str()); break;
            case 6:
                if (!kept.empty() && fs.Rename(kept.back().first.c_str(), ("moved/" + name).c_str()))
                    kept.back().first = "moved/" + name;
                break;
            case 7: fs.Rename(existing.c_str(), (name + ".moved").c_str()); break;
            default: fs.ForceDir(("deep/" + name + "/a/b").c_str()); break;
            }
        }
        // A file written later may have replaced an earlier one's data only through its own
        // name; every kept file still reads as written while the container is open.
        for (const auto& [name, bytes] : kept) FUZZ_CHECK(Get(fs, name) == bytes, "written file reads back wrong: " + name);
    }
    fuzz::ClearReports();
    nuk::CFatVirtualFileSystem again("c.fat", nuk::VFS_READ);
    FUZZ_CHECK(again.IsOpen(), "a container closed after writes no longer opens: " +
                                   (fuzz::Reports().empty() ? std::string() : fuzz::Reports().front()));
    FUZZ_CHECK(!fuzz::Reported("bad CRC"), "a container closed after writes has a bad checksum");
    for (const auto& [name, bytes] : kept) FUZZ_CHECK(Get(again, name) == bytes, "written file lost on reopening: " + name);
    return 0;
}

// A container made by the engine's own writer, with scripts that reach every operation.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    fuzz::ClearWork();
    const std::string path = fuzz::Work() + "/seed.fat";
    {
        nuk::CFatVirtualFileSystem fs(path.c_str(), nuk::VFS_READ | nuk::VFS_WRITE | nuk::VFS_CREATE);
        fs.MakeDir("data", false);
        Put(fs, "data/a.txt", Bytes(2500, 1), kPlainWrite);
        Put(fs, "data/b.txt", Bytes(120000, 2), kPackedWrite);
        Put(fs, "top.txt", Bytes(10, 3), kPlainWrite);
    }
    const std::string container = fuzz::ReadWholeFile(path);
    std::string script("\x00\x00", 2);
    for (int op = 0; op < 9; ++op) script += std::string(1, static_cast<char>(op)) + std::string("\x10\x04", 2);
    sink.Add("writes", JoinContainerInput(0, script, container));
    sink.Add("writes-new", JoinContainerInput(0, script, ""));
}
