#include "platform/FolderListings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

thread_local long long t_foldersRead = 0;
thread_local long long t_entriesLookedAt = 0;

// Whether a and b (of one length) are equal without regard to ASCII letter case.
bool EqualWithoutCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// The choice among entries that fold alike: the first in byte order.
bool Precedes(const char* candidate, const char* chosen) { return std::strcmp(candidate, chosen) < 0; }

size_t FoldedHash(const char* text, size_t length) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(FoldCase(text[i]))) * 1099511628211ull;
    return static_cast<size_t>(hash);
}

// One folder's entries as the lookup that first needed them read them: each name after a byte
// of its length, in blocks that never move. The first lookups after the read look through
// them; an index by folded name is made only for a folder looked in more often, so a folder
// looked in once or twice costs little more than a plain read of it.
class CFolderListing {
public:
    static constexpr size_t kLongestName = NAME_MAX;  // the longest name a folder holds
    static_assert(kLongestName <= 255, "a name's length is kept in one byte");

    bool readable = false;  // false: the folder could not be read, nothing is found in it

    // Keeps entry, of at most kLongestName bytes.
    void Add(const char* entry, size_t length) {
        const size_t bytes = length + 2;
        if (room_ < bytes) NewBlock();
        char* at = free_;
        at[0] = static_cast<char>(length);
        std::memcpy(at + 1, entry, length + 1);
        free_ += bytes;
        room_ -= bytes;
        ++count_;
        if (!slots_.empty()) Index(at + 1, length);
    }

    // The entry that wins for name among those equal to it without regard to case, or null.
    const char* Find(const char* name, size_t length) {
        if (slots_.empty() && ++lookups_ <= kLookupsWithoutIndex) {
            const char* best = nullptr;
            t_entriesLookedAt += static_cast<long long>(count_);
            ForEach([&](const char* entry, size_t entryLength) {
                if (entryLength == length && EqualWithoutCase(entry, name, length) &&
                    (best == nullptr || Precedes(entry, best)))
                    best = entry;
            });
            return best;
        }
        if (slots_.empty()) MakeIndex();
        const size_t mask = slots_.size() - 1;
        for (size_t slot = FoldedHash(name, length) & mask; slots_[slot] != nullptr; slot = (slot + 1) & mask) {
            const char* entry = slots_[slot];
            ++t_entriesLookedAt;
            if (LengthOf(entry) == length && EqualWithoutCase(entry, name, length)) return entry;
        }
        return nullptr;
    }

private:
    // Looking through the kept entries costs a few steps each, indexing them several times
    // that: a folder is looked through this many times before it is indexed, so that one
    // looked in only a few times (for an output's name and its temporary one) is never indexed.
    static constexpr unsigned kLookupsWithoutIndex = 8;
    static constexpr size_t kBlockBytes = 64 * 1024;

    struct SBlock {
        std::unique_ptr<char[]> bytes;
        size_t used;  // kept when the next block is begun
    };

    static size_t LengthOf(const char* entry) { return static_cast<unsigned char>(entry[-1]); }

    [[gnu::noinline]] void NewBlock() {
        if (!blocks_.empty()) blocks_.back().used = kBlockBytes - room_;
        blocks_.push_back(SBlock{std::make_unique_for_overwrite<char[]>(kBlockBytes), 0});
        free_ = blocks_.back().bytes.get();
        room_ = kBlockBytes;
    }

    template <class Visit>
    void ForEach(Visit visit) const {
        for (const SBlock& block : blocks_) {
            const char* end = block.bytes.get() + (&block == &blocks_.back() ? kBlockBytes - room_ : block.used);
            for (const char* at = block.bytes.get(); at < end;) {
                const size_t length = static_cast<unsigned char>(at[0]);
                visit(at + 1, length);
                at += length + 2;
            }
        }
    }

    // Open addressing over at least twice as many slots as entries.
    void MakeIndex() {
        size_t room = 16;
        while (room < 2 * count_ + 2) room *= 2;
        slots_.assign(room, nullptr);
        indexed_ = 0;
        t_entriesLookedAt += static_cast<long long>(count_);
        ForEach([this](const char* entry, size_t length) { Insert(entry, length); });
    }

    [[gnu::noinline]] void Index(const char* entry, size_t length) {
        if (2 * (indexed_ + 1) > slots_.size()) MakeIndex();  // takes every entry, this one included
        else Insert(entry, length);
    }

    // Takes entry into the index: it joins the entries that fold alike, and wins when it comes
    // first in byte order.
    void Insert(const char* entry, size_t length) {
        const size_t mask = slots_.size() - 1;
        size_t slot = FoldedHash(entry, length) & mask;
        for (; slots_[slot] != nullptr; slot = (slot + 1) & mask) {
            const char* other = slots_[slot];
            if (LengthOf(other) != length || !EqualWithoutCase(other, entry, length)) continue;
            if (Precedes(entry, other)) slots_[slot] = entry;
            return;
        }
        slots_[slot] = entry;
        ++indexed_;
    }

    std::vector<SBlock> blocks_;
    char* free_ = nullptr;            // the unused room of the last block
    size_t room_ = 0;
    size_t count_ = 0;                // entries kept
    unsigned lookups_ = 0;            // lookups answered without the index
    std::vector<const char*> slots_;  // entries by folded name; empty until it is made
    size_t indexed_ = 0;              // the slots taken
};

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
    std::unordered_map<SFolderKey, CFolderListing, SFolderKeyHash> folders;
};

thread_local SThreadListings t_listings;

const char* SystemDirectory(const char* directory) { return directory[0] != 0 ? directory : "."; }

bool KeyOf(const char* directory, SFolderKey* key) {
    struct stat status;
    if (stat(SystemDirectory(directory), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    *key = SFolderKey{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return true;
}

// Reads directory whole for the entry that wins for the first nameLength bytes of name, and
// copies its spelling over them; keep, when given, takes every entry. False when none matches
// or the folder cannot be read.
bool ReadFolderFor(const char* directory, char* name, size_t nameLength, CFolderListing* keep) {
    DIR* dir = opendir(SystemDirectory(directory));
    if (dir == nullptr) return false;
    ++t_foldersRead;
    if (keep != nullptr) keep->readable = true;
    char best[256] = {};
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        ++t_entriesLookedAt;
        const size_t length = std::strlen(entry->d_name);
        if (keep != nullptr) keep->Add(entry->d_name, length);
        if (length != nameLength || !EqualWithoutCase(entry->d_name, name, length)) continue;
        if (!found || Precedes(entry->d_name, best)) {
            std::memcpy(best, entry->d_name, length + 1);
            found = true;
        }
    }
    closedir(dir);
    if (found) std::memcpy(name, best, nameLength);
    return found;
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
CFolderListing* ListingHolding(const char* path, std::string* name, SFolderKey* key) {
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
    if (t_listings.scopes == 0) return ReadFolderFor(directory, name, nameLength, nullptr);
    SFolderKey key;
    if (!KeyOf(directory, &key)) return false;
    const auto [at, first] = t_listings.folders.try_emplace(key);
    CFolderListing& listing = at->second;
    if (first) return ReadFolderFor(directory, name, nameLength, &listing);
    const char* found = listing.readable ? listing.Find(name, nameLength) : nullptr;
    if (found == nullptr) return false;
    std::memcpy(name, found, nameLength);
    return true;
}

void NoteEntryMade(const char* path) {
    std::string name;
    SFolderKey key;
    CFolderListing* listing = ListingHolding(path, &name, &key);
    if (listing == nullptr) return;
    if (name.size() <= CFolderListing::kLongestName) listing->Add(name.data(), name.size());
    else t_listings.folders.erase(key);  // no folder holds such a name: read it again if asked
}

void NoteEntryGone(const char* path) {
    // The spelling that wins in its place may be another one left in the folder: it is read
    // again at its next lookup.
    std::string name;
    SFolderKey key;
    if (ListingHolding(path, &name, &key) != nullptr) t_listings.folders.erase(key);
}

long long FolderReadWork() { return t_foldersRead; }

long long FolderEntryWork() { return t_entriesLookedAt; }

}  // namespace platform
