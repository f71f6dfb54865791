/*
 * Cuts and rewrites path text in buffers the caller owns, without touching a file system or
 * keeping state between calls. Splitting, base removal and file name replacement write through one
 * bounded copy, which cuts and terminates. Separator conversion has its own loop, and normalizing
 * and then name replacement build on its result, passing its cut flag along.
 */
#include "NUK/vfs_path.h"

#include <cstring>

namespace nuk {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Copies n characters of p into out (room bytes with the terminator), cut to fit.
void CopyCut(char* out, int room, const char* p, size_t n) {
    if (out == nullptr || room <= 0) return;
    // The early return keeps room - 1 from going negative before the cast. With room 4 and n 10,
    // three characters are kept and the terminator takes the fourth byte.
    const size_t keep = n < static_cast<size_t>(room - 1) ? n : static_cast<size_t>(room - 1);
    std::memcpy(out, p, keep);
    out[keep] = 0;
}

}  // namespace

void SplitPath(const char* path, char* directory, char* name, char* extension,
               int directorySize, int nameSize, int extensionSize) {
    if (path == nullptr) path = "";
    const size_t length = std::strlen(path);
    size_t restStart = 0;
    // i stays one past the character tested, so the unsigned count stops at 0 without wrapping.
    // "a/b.c" gives restStart 2 and directory "a".
    for (size_t i = length; i > 0; --i)
        if (IsSeparator(path[i - 1])) {
            restStart = i;
            break;
        }
    // The separator at restStart - 1; none or the first character leaves no directory.
    const size_t directoryLength = restStart > 1 ? restStart - 1 : 0;
    CopyCut(directory, directorySize, path, directoryLength);

    const char* rest = path + restStart;
    // Searching only rest keeps a dot in a directory out of it: "a.b/c" has no extension, while
    // ".cfg" has an empty name.
    const char* dot = std::strrchr(rest, '.');
    const size_t nameLength = dot != nullptr ? static_cast<size_t>(dot - rest) : std::strlen(rest);
    CopyCut(name, nameSize, rest, nameLength);
    if (dot != nullptr) CopyCut(extension, extensionSize, dot + 1, std::strlen(dot + 1));
    else CopyCut(extension, extensionSize, "", 0);
}

bool MakeRelativePath(const char* path, const char* base, char* out, int size) {
    if (path == nullptr) path = "";
    if (base == nullptr) base = "";
    const size_t pathLength = std::strlen(path);
    const size_t baseLength = std::strlen(base);
    bool relative = baseLength > 0 && baseLength <= pathLength;
    for (size_t i = 0; relative && i < baseLength; ++i)
        if (FoldCase(path[i]) != FoldCase(base[i])) relative = false;
    const char* rest = path;
    if (relative) {
        rest = path + baseLength;
        if (!IsSeparator(base[baseLength - 1]) && IsSeparator(*rest)) ++rest;
    }
    CopyCut(out, size + 1, rest, std::strlen(rest));
    return relative;
}

bool ConvertSeparators(const char* path, char* out, char separator, int size) {
    if (out == nullptr || size < 0) return false;
    if (path == nullptr) path = "";
    int written = 0;
    bool fits = true;
    for (const char* p = path; *p != 0; ++p) {
        const bool isSeparator = IsSeparator(*p);
        // Testing before the size check lets "a//" fit in size 2, since the second separator needs
        // no room. Output never overtakes input, so out may be path itself.
        if (isSeparator && written > 0 && out[written - 1] == separator) continue;
        if (written == size) {
            fits = false;
            break;
        }
        out[written++] = isSeparator ? separator : *p;
    }
    out[written] = 0;
    return fits;
}

bool NormalizePath(const char* path, char* out, int size) {
    const bool fits = ConvertSeparators(path, out, '/', size);
    // Nothing was written in these cases, so out must not be read.
    if (out == nullptr || size < 0) return false;
    const size_t length = std::strlen(out);
    if (length > 0 && out[length - 1] == '/') out[length - 1] = 0;
    return fits;
}

bool ReplaceFileName(const char* path, const char* newLast, char* out, int size) {
    if (out == nullptr || size < 0) return false;
    if (newLast == nullptr) newLast = "";
    if (size > kMaxVfsPath) size = kMaxVfsPath;
    bool fits = NormalizePath(path, out, size);
    char* slash = std::strrchr(out, '/');
    char* last = slash != nullptr ? slash + 1 : out;
    // For "ab/cd" and size 10, last is at offset 3, leaving room for 7 characters.
    const size_t room = static_cast<size_t>(size) - static_cast<size_t>(last - out);
    const size_t newLength = std::strlen(newLast);
    if (newLength > room) fits = false;
    CopyCut(last, static_cast<int>(room) + 1, newLast, newLength);
    return fits;
}

}  // namespace nuk
