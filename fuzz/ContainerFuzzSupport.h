#pragma once
// Shared by the container targets: the input's layout, the files it becomes in the scratch
// folder, and the walk over a container's tree.
//
// Input: [flags][u16 side-file length][side file (the name hash)][container file].

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "NUK/kvfs.h"
#include "fuzz/FuzzSupport.h"

namespace fuzz {

struct SContainerInput {
    unsigned char flags = 0;
    std::string sideFile;
    std::string container;
};

inline SContainerInput SplitContainerInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    SContainerInput input;
    input.flags = in.Byte();
    input.sideFile = in.Bytes(in.U16() % 4096);
    input.container = in.Rest();
    return input;
}

inline std::string JoinContainerInput(unsigned char flags, const std::string& sideFile, const std::string& container) {
    std::string bytes(1, static_cast<char>(flags));
    bytes += static_cast<char>(sideFile.size() & 0xFF);
    bytes += static_cast<char>(sideFile.size() >> 8);
    return bytes + sideFile + container;
}

// Writes the container as Work()/c.fat and its name hash as Work()/c.ht (when it has one).
inline void PlaceContainer(const SContainerInput& input) {
    ClearWork();
    WriteWholeFile(Work() + "/c.fat", input.container.data(), input.container.size());
    if (!input.sideFile.empty()) WriteWholeFile(Work() + "/c.ht", input.sideFile.data(), input.sideFile.size());
}

// Calls visit(path, isDirectory) for every entry of the tree below folder ("" for the root),
// at most maxEntries of them and maxDepth levels deep.
inline void WalkContainer(nuk::CVirtualFileSystem& fs, const std::string& folder,
                          const std::function<void(const std::string&, bool)>& visit, int& budget, int depth = 0) {
    if (depth > 12 || budget <= 0) return;
    nuk::CVirtualFileSystem::SDirectory dir;
    if (!fs.OpenDir(folder.c_str(), "*", dir)) return;
    std::vector<std::pair<std::string, bool>> entries;
    while (nuk::CVirtualFileSystem::SFileInfo* info = fs.ReadDir(dir)) {
        if (--budget <= 0) break;
        const std::string name = fs.InfoName(info);
        if (name == "." || name == "..") continue;
        entries.emplace_back(folder.empty() ? name : folder + "/" + name, fs.InfoIsDir(info));
    }
    fs.CloseDir(dir);
    for (const auto& [path, isDirectory] : entries) {
        visit(path, isDirectory);
        if (isDirectory) WalkContainer(fs, path, visit, budget, depth + 1);
    }
}

}  // namespace fuzz
