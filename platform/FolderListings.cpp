#include "platform/FolderListings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace platform {

namespace {

// One folder's entries by folded name, each with the spelling that wins among those that fold
// to it.
using FolderIndex = std::unordered_map<std::string, std::string>;

// A folder, whatever path names it.
struct SFolderKey {
    uint64_t device;
    uint64_t inode;
    bool operator==(const SFolderKey& other) const { return device == other.device && inode == other.inode; }
};

struct SFolderKeyHash {
    size_t operator()(const SFolderKey& key) const { return std::hash<uint64_t>()(key.inode * 31 + key.device); }
};

struct SThreadListings {
    int scopes = 0;  // scopes open on this thread
    std::unordered_map<SFolderKey, FolderIndex, SFolderKeyHash> folders;
};

thread_local SThreadListings t_listings;
thread_local long long t_foldersRead = 0;

std::string Folded(const char* text, size_t length) {
    std::string folded(text, length);
    for (char& c : folded) c = FoldCase(c);
    return folded;
}

// Whether a and b (of one length) are equal without regard to ASCII letter case.
bool EqualWithoutCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// The choice among entries that fold alike: the first in byte order.
bool Precedes(const char* candidate, const char* chosen) { return std::strcmp(candidate, chosen) < 0; }

// Takes entry into index (as a folder's entries are taken: the first in byte order wins).
void AddEntry(FolderIndex& index, const char* entry, size_t length) {
    const auto [spelling, first] = index.try_emplace(Folded(entry, length), entry, length);
    if (!first && Precedes(entry, spelling->second.c_str())) spelling->second.assign(entry, length);
}

const char* SystemDirectory(const char* directory) { return directory[0] != 0 ? directory : "."; }

bool KeyOf(const char* directory, SFolderKey* key) {
    struct stat status;
    if (stat(SystemDirectory(directory), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    *key = SFolderKey{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return true;
}

// Calls visit(name, length) for every entry of directory. False when it cannot be read.
template <class Visit>
bool ReadFolder(const char* directory, Visit visit) {
    DIR* dir = opendir(SystemDirectory(directory));
    if (dir == nullptr) return false;
    ++t_foldersRead;
    while (const dirent* entry = readdir(dir)) visit(entry->d_name, std::strlen(entry->d_name));
    closedir(dir);
    return true;
}

// The index of directory, read at its first lookup in the scope; null when it is no folder. A
// folder that cannot be read has an empty one: nothing is found in it for the scope.
const FolderIndex* IndexOf(const char* directory) {
    SFolderKey key;
    if (!KeyOf(directory, &key)) return nullptr;
    const auto [at, added] = t_listings.folders.try_emplace(key);
    FolderIndex& index = at->second;
    if (added) ReadFolder(directory, [&index](const char* entry, size_t length) { AddEntry(index, entry, length); });
    return &index;
}

// Splits the system path of an entry into its folder (as ResolvePath names folders: "" for the
// current one) and its name; false when it names no entry of a folder.
bool SplitEntry(const char* path, std::string* folder, std::string* name) {
    std::string whole(path);
    while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
    const size_t slash = whole.rfind('/');
    *name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    *folder = slash == std::string::npos ? std::string() : whole.substr(0, slash == 0 ? 1 : slash);
    return !name->empty() && *name != "." && *name != "..";
}

// The listing of the folder that holds the entry at path, when one is kept; its name in name.
FolderIndex* ListingHolding(const char* path, std::string* name, SFolderKey* key) {
    if (t_listings.folders.empty() || path == nullptr) return nullptr;
    std::string folder;
    if (!SplitEntry(path, &folder, name) || !KeyOf(folder.c_str(), key)) return nullptr;
    const auto at = t_listings.folders.find(*key);
    return at != t_listings.folders.end() ? &at->second : nullptr;
}

}  // namespace

FolderListingScope::FolderListingScope() { ++t_listings.scopes; }

FolderListingScope::~FolderListingScope() {
    if (--t_listings.scopes == 0 && !t_listings.folders.empty()) t_listings.folders.clear();
}

bool FindNameWithoutCase(const char* directory, char* name, size_t nameLength) {
    if (t_listings.scopes > 0) {
        const FolderIndex* index = IndexOf(directory);
        if (index == nullptr) return false;
        const auto found = index->find(Folded(name, nameLength));
        if (found == index->end()) return false;
        std::memcpy(name, found->second.data(), nameLength);
        return true;
    }
    char best[256] = {};
    bool found = false;
    ReadFolder(directory, [&](const char* entry, size_t length) {
        if (length != nameLength || !EqualWithoutCase(entry, name, length)) return;
        if (!found || Precedes(entry, best)) {
            std::memcpy(best, entry, length + 1);
            found = true;
        }
    });
    if (found) std::memcpy(name, best, nameLength);
    return found;
}

void NoteEntryMade(const char* path) {
    std::string name;
    SFolderKey key;
    if (FolderIndex* index = ListingHolding(path, &name, &key)) AddEntry(*index, name.data(), name.size());
}

void NoteEntryGone(const char* path) {
    // The spelling that wins in its place may be another one left in the folder: it is read
    // again at its next lookup.
    std::string name;
    SFolderKey key;
    if (ListingHolding(path, &name, &key) != nullptr) t_listings.folders.erase(key);
}

long long FolderReadWork() { return t_foldersRead; }

}  // namespace platform
