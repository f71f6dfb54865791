/*
 * Emulates wildcard directory searches on top of POSIX calls. FindFirst splits the pattern, reads
 * all names of the directory at once, sorts them and then takes its first result from FindNext.
 * FindNext walks that list, matches each name and queries the file system only for those that
 * match. The names are therefore a snapshot, while attributes and sizes are as fresh as the call
 * that returns them.
 */
#include "platform/DirSearch.h"

#include "platform/Files.h"
#include "platform/FolderListings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace platform {

// The state between calls: next is the index of the first name not yet examined.
class DirSearch {
public:
    std::string directory;  // system path with a trailing '/', or "" for the current directory
    std::string mask;
    std::vector<std::string> names;  // sorted
    size_t next = 0;
};

namespace {

// '*' and '?' over the whole name; on a mismatch after a '*', the star takes one more
// character and the match resumes (linear in practice, never recursive).
bool MatchGlob(const char* mask, const char* name) {
    const char* starMask = nullptr;
    const char* starName = nullptr;
    while (*name != 0) {
        if (*mask == '*') {
            // Remembers where to resume, with the star standing for nothing at first. For mask
            // "*ab" and name "aab", the first 'a' matches but 'b' then fails on the second 'a';
            // the star takes one character and "ab" matches the rest.
            starMask = ++mask;
            starName = name;
        } else if (*mask != 0 && (*mask == '?' || FoldCase(*mask) == FoldCase(*name))) {
            ++mask;
            ++name;
        } else if (starMask != nullptr) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    // The name is used up here, so the mask matches only if nothing but stars was left in it.
    return *mask == 0;
}

// "." and ".." come first, as the original platform lists them; then byte order.
bool ListedBefore(const std::string& a, const std::string& b) {
    auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb) return ra < rb;
    return a < b;
}

bool FillEntry(const std::string& directory, const std::string& name, SFindEntry* entry) {
    const std::string path = directory + name;
    struct stat st;
    // stat follows symbolic links. A link whose target is gone falls back to lstat and is listed
    // as the link itself; when both fail, the entry no longer exists.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return false;
    // The zero fill supplies the terminator, as at most 255 characters are copied.
    std::memset(entry->name, 0, sizeof entry->name);
    std::memcpy(entry->name, name.c_str(), std::min(name.size(), sizeof entry->name - 1));
    entry->isDirectory = S_ISDIR(st.st_mode);
    entry->isRegular = S_ISREG(st.st_mode);
    entry->isReadOnly = (st.st_mode & S_IWUSR) == 0;
    entry->size = entry->isDirectory ? 0 : static_cast<int64_t>(st.st_size);
    return true;
}

}  // namespace

bool MatchWildcard(const char* mask, const char* name) {
    if (mask == nullptr || name == nullptr) return false;
    // Needed as a special case because the matcher takes the dot literally and "*.*" would miss
    // names without one.
    if (std::strcmp(mask, "*.*") == 0 || std::strcmp(mask, "*") == 0) return true;
    if (MatchGlob(mask, name)) return true;
    // "name.*" also stands for the name without an extension.
    const size_t length = std::strlen(mask);
    if (length >= 2 && mask[length - 2] == '.' && mask[length - 1] == '*') {
        // The stem may hold wildcards itself: "r*.*" is tried again as "r*" and so finds "readme".
        const std::string stem(mask, length - 2);
        return MatchGlob(stem.c_str(), name);
    }
    return false;
}

DirSearch* FindFirst(const char* pattern, SFindEntry* first) {
    if (pattern == nullptr || first == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    const char* split = nullptr;
    // Remembers the last separator of either kind.
    for (const char* p = pattern; *p != 0; ++p)
        if (*p == '/' || *p == '\\') split = p;

    DirSearch* search = new (std::nothrow) DirSearch;
    if (search == nullptr) return nullptr;
    if (split != nullptr) {
        // The separator stays in the directory part, so "/x" searches "/" and not the current
        // directory.
        const std::string written(pattern, static_cast<size_t>(split - pattern) + 1);
        char resolved[kMaxPath];
        if (!ResolvePath(written.c_str(), resolved, sizeof resolved)) {
            delete search;
            errno = ENAMETOOLONG;
            return nullptr;
        }
        search->directory = resolved;
        if (search->directory.empty() || search->directory.back() != '/') search->directory += '/';
    }
    // A pattern that ends in a separator gives an empty mask, which matches no entry, and the
    // search fails with ENOENT.
    search->mask = split != nullptr ? split + 1 : pattern;

    // Only opendir gets ".". The stored directory stays empty, so FillEntry uses the bare name as
    // a relative path.
    DIR* dir = opendir(search->directory.empty() ? "." : search->directory.c_str());
    if (dir == nullptr) {
        delete search;
        return nullptr;
    }
    while (const dirent* entry = readdir(dir)) search->names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(search->names.begin(), search->names.end(), ListedBefore);

    // The caller never receives a search without a first result, so there is nothing to close
    // after a null return.
    if (!FindNext(search, first)) {
        delete search;
        errno = ENOENT;
        return nullptr;
    }
    return search;
}

bool FindNext(DirSearch* search, SFindEntry* entry) {
    if (search == nullptr || entry == nullptr) return false;
    while (search->next < search->names.size()) {
        // The index moves on before the tests, so a name that is skipped is not looked at again.
        const std::string& name = search->names[search->next++];
        if (!MatchWildcard(search->mask.c_str(), name.c_str())) continue;
        if (FillEntry(search->directory, name, entry)) return true;
    }
    return false;
}

void FindClose(DirSearch* search) { delete search; }

}  // namespace platform
