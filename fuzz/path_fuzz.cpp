// File masks and path helpers: every helper keeps its output inside the room it is given
// and terminated, and the outputs keep their promises (no repeated or backward separators,
// no final '/', a relative path that rebuilds the original). Masks become expressions that
// compile or are refused, and matching never runs away.

#include <cstring>
#include <string>
#include <vector>

#include "NUK/RegExpMask.h"
#include "NUK/vfs_base.h"
#include "NUK/vfs_path.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A room of exactly size + 1 bytes (a write beyond it is caught), filled with a marker.
std::vector<char> Room(int size) { return std::vector<char>(static_cast<size_t>(size) + 1, '#'); }

bool Terminated(const std::vector<char>& room) { return std::memchr(room.data(), 0, room.size()) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    fuzz::InputReader in(data, size);
    const int small = static_cast<int>(in.Below(300));
    const std::string rest = in.Rest();
    // Two texts: the path and a second one (base, new last component or name) after a 0.
    const size_t split = rest.find('\0');
    const std::string path = rest.substr(0, split);
    const std::string other = split == std::string::npos ? std::string() : rest.substr(split + 1);
    const char* p = path.c_str();
    const char* o = other.c_str();

    {
        std::vector<char> dir(static_cast<size_t>(small % 17 + 1)), name(static_cast<size_t>(small % 13 + 1)),
            ext(static_cast<size_t>(small % 7 + 1));
        nuk::SplitPath(p, dir.data(), name.data(), ext.data(), static_cast<int>(dir.size()),
                       static_cast<int>(name.size()), static_cast<int>(ext.size()));
        FUZZ_CHECK(Terminated(dir) && Terminated(name) && Terminated(ext), "SplitPath output unterminated");
        nuk::SplitPath(p, nullptr, nullptr, nullptr, 0, 0, 0);
    }
    {
        std::vector<char> out = Room(small);
        const bool relative = nuk::MakeRelativePath(p, o, out.data(), small);
        FUZZ_CHECK(Terminated(out), "MakeRelativePath output unterminated");
        if (relative && path.size() < static_cast<size_t>(small)) {
            // The rest is a suffix of the path.
            const size_t restLength = std::strlen(out.data());
            FUZZ_CHECK(restLength <= path.size() && path.compare(path.size() - restLength, restLength, out.data()) == 0,
                       "relative part is no suffix of " + path);
        }
    }
    for (char separator : {'/', '\\'}) {
        std::vector<char> out = Room(small);
        const bool whole = nuk::ConvertSeparators(p, out.data(), separator, small);
        FUZZ_CHECK(Terminated(out), "ConvertSeparators output unterminated");
        const std::string converted = out.data();
        const char wrong = separator == '/' ? '\\' : '/';
        FUZZ_CHECK(converted.find(wrong) == std::string::npos, "other separator kept: " + converted);
        FUZZ_CHECK(converted.find(std::string(2, separator)) == std::string::npos, "repeated separator: " + converted);
        FUZZ_CHECK(converted.size() <= static_cast<size_t>(small), "ConvertSeparators longer than its room");
        if (whole) FUZZ_CHECK(converted.size() <= path.size(), "ConvertSeparators grew the path");
    }
    {
        std::vector<char> out = Room(small);
        const bool whole = nuk::NormalizePath(p, out.data(), small);
        FUZZ_CHECK(Terminated(out), "NormalizePath output unterminated");
        const size_t length = std::strlen(out.data());
        if (whole) FUZZ_CHECK(length == 0 || out[length - 1] != '/', "NormalizePath kept a final '/'");
    }
    {
        std::vector<char> out = Room(small);
        nuk::ReplaceFileName(p, o, out.data(), small);
        FUZZ_CHECK(Terminated(out), "ReplaceFileName output unterminated");
        FUZZ_CHECK(std::strlen(out.data()) <= static_cast<size_t>(nuk::kMaxVfsPath), "ReplaceFileName beyond 260");
    }
    {
        static nuk::CVirtualFileSystem files;
        std::vector<char> expression = Room(small);
        if (files.MaskToRegExp(p, expression.data(), small + 1)) {
            FUZZ_CHECK(Terminated(expression), "MaskToRegExp output unterminated");
            nuk::CRegExpMask mask;
            std::strncpy(mask.GetPattern(), expression.data(), nuk::CRegExpMask::kPatternBytes - 1);
            if (mask.Compile()) mask.Match(o);
        }
    }
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    const char* samples[][2] = {
        {"C:\\games\\data/models\\ship.model", "C:\\games"},
        {"textures//stone.dds", "new.dds"},
        {"a\\b//c/", "a"},
        {"*.TXT", "A.TXT"},
        {"data/*.pak", "data/patch1.pak"},
        {"/", ""},
        {"..\\..\\x", "../.."},
    };
    int index = 0;
    for (const auto& sample : samples)
        sink.Add("path-" + std::to_string(index++), std::string("\x40\x00", 2) + sample[0] + std::string(1, '\0') + sample[1]);
}
