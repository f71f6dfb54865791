#include "platform/FolderListings.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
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

// What stat tells of a folder that changes with its entries. A folder stands as this layer
// last saw it while all of it is the same: a change of another program moves its change time
// (which the system stamps finer than it would otherwise once the time has been read), and a
// name added or taken away changes its size on most file systems, a folder's its links.
struct SFolderState {
    int64_t modifySeconds = 0;
    int64_t modifyNanoseconds = 0;
    int64_t changeSeconds = 0;
    int64_t changeNanoseconds = 0;
    int64_t size = 0;
    uint64_t links = 0;
    bool operator==(const SFolderState&) const = default;
};

SFolderState StateOf(const struct stat& status) {
    SFolderState state;
    state.modifySeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    state.modifyNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
    state.changeSeconds = static_cast<int64_t>(status.st_ctim.tv_sec);
    state.changeNanoseconds = static_cast<int64_t>(status.st_ctim.tv_nsec);
    state.size = static_cast<int64_t>(status.st_size);
    state.links = static_cast<uint64_t>(status.st_nlink);
    return state;
}

// One folder's entries as the lookup that first needed them read them, and as changes since
// left them: each name after a byte of its length and before a zero. The read is kept in one
// block of its size, and the entries made later in blocks that grow with what is kept, so a
// listing holds about what its folder does. Blocks never move. The first lookups after the
// read look through the entries; an index by folded name is made for a folder looked in more
// often or changed since, so a folder looked in once or twice costs little more than a plain
// read of it. Entries that fold alike (case twins) are rare: a group of them keeps its members
// in byte order beside its slot, so that adding, finding or taking one of a group of n, and
// telling the one that wins, costs about log n, however many there are.
class CFolderListing {
public:
    static constexpr size_t kLongestName = NAME_MAX;  // the longest name a folder holds
    static_assert(kLongestName <= 255, "a name's length is kept in one byte");

    bool readable = false;  // false: the folder could not be read, nothing is found in it
    int watch = -1;         // the watch that tells its changes, or -1 (see SThreadListings)
    SFolderState seen;      // the folder as this layer last saw it: read, or changed itself
    // The name the last change told by the watch moved into the folder, or "": a name moved
    // out right after it was moved in is how the system tells two entries swapped.
    std::string movedIn;

    // Takes the count entries of a read of the folder, laid out as they are kept.
    void TakeRead(const std::string& bytes, size_t count) {
        if (!bytes.empty()) {
            NewBlock(bytes.size());
            std::memcpy(blocks_.back().bytes.get(), bytes.data(), bytes.size());
            blocks_.back().used = bytes.size();
            used_ = bytes.size();
        }
        count_ = count;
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
        return slots_[SlotOf(name, length)].entry;
    }

    // Keeps entry (of 1 to kLongestName bytes), which now stands in the folder, unless it is
    // kept already.
    void Add(const char* entry, size_t length) {
        if (slots_.empty()) MakeIndex();
        const size_t slot = SlotOf(entry, length);
        SSlot& alike = slots_[slot];
        if (alike.entry == nullptr) {
            alike.entry = Append(entry, length);
            alike.alike = 1;
            if (2 * ++groups_ > slots_.size()) MakeIndex();
            return;
        }
        if (alike.twins == nullptr) {
            if (std::memcmp(alike.entry, entry, length) == 0) return;
            alike.twins = std::make_unique<CTwins>();
            alike.twins->insert(alike.entry);
        } else {
            CountTwinStep(alike);
            if (alike.twins->find(entry) != alike.twins->end()) return;
        }
        alike.twins->insert(Append(entry, length));
        ++alike.alike;
        alike.entry = *alike.twins->begin();
    }

    // Forgets entry, which no longer stands in the folder, when it is kept. The next in byte
    // order among those that fold alike wins after it.
    void Remove(const char* entry, size_t length) {
        if (slots_.empty()) MakeIndex();
        const size_t slot = SlotOf(entry, length);
        SSlot& alike = slots_[slot];
        if (alike.entry == nullptr) return;
        if (alike.twins == nullptr) {
            if (std::memcmp(alike.entry, entry, length) != 0) return;
            Forget(alike.entry);
            EraseSlot(slot);
            --groups_;
        } else {
            CountTwinStep(alike);
            const auto kept = alike.twins->find(entry);
            if (kept == alike.twins->end()) return;
            Forget(*kept);
            alike.twins->erase(kept);
            alike.entry = *alike.twins->begin();
            if (--alike.alike == 1) alike.twins.reset();
        }
        // The room of forgotten entries is given back once it outgrows what is kept.
        if (forgotten_ > count_ + kForgottenBeforeCompacting) Compact();
    }

private:
    // Looking through the kept entries costs a few steps each, indexing them several times
    // that: a folder is looked through this many times before it is indexed, so that one
    // looked in only a few times (for an output's name and its temporary one) is never indexed.
    static constexpr unsigned kLookupsWithoutIndex = 8;
    static constexpr size_t kSmallestBlock = 64;
    static constexpr size_t kForgottenBeforeCompacting = 64;

    struct SBlock {
        std::unique_ptr<char[]> bytes;
        size_t size;
        size_t used;
    };

    // Kept entries in byte order.
    struct SByteOrder {
        using is_transparent = void;
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    using CTwins = std::set<char*, SByteOrder>;

    // The entry that wins among those that fold alike, how many do (a removal needs to know
    // whether it takes the last), and all of them in byte order once there are two.
    struct SSlot {
        char* entry = nullptr;
        size_t alike = 0;
        std::unique_ptr<CTwins> twins;
    };

    static size_t LengthOf(const char* entry) { return static_cast<unsigned char>(entry[-1]); }
    // A forgotten entry keeps its room (the walk steps over it) and loses its first byte, which
    // no name has zero.
    static bool IsForgotten(const char* entry) { return entry[0] == 0; }

    // A step through a group of case twins: about log n entries compared.
    static void CountTwinStep(const SSlot& alike) {
        t_entriesLookedAt += static_cast<long long>(std::bit_width(alike.alike));
    }

    void NewBlock(size_t size) {
        blocks_.push_back(SBlock{std::make_unique_for_overwrite<char[]>(size), size, 0});
    }

    // Lays entry out at the end of the last block, or of a new one as large as all before it.
    char* Append(const char* entry, size_t length) {
        const size_t bytes = length + 2;
        if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes)
            NewBlock(std::max({bytes, kSmallestBlock, used_}));
        SBlock& block = blocks_.back();
        char* at = block.bytes.get() + block.used;
        at[0] = static_cast<char>(length);
        std::memcpy(at + 1, entry, length);
        at[length + 1] = 0;
        block.used += bytes;
        used_ += bytes;
        ++count_;
        return at + 1;
    }

    void Forget(char* entry) {
        entry[0] = 0;
        --count_;
        ++forgotten_;
    }

    template <class Visit>
    void ForEach(Visit visit) const {
        for (const SBlock& block : blocks_) {
            char* const end = block.bytes.get() + block.used;
            for (char* at = block.bytes.get(); at < end;) {
                const size_t length = static_cast<unsigned char>(at[0]);
                if (!IsForgotten(at + 1)) visit(at + 1, length);
                at += length + 2;
            }
        }
    }

    // The slot of the entries that fold as name does, or the free slot where they would go.
    size_t SlotOf(const char* name, size_t length) const {
        const size_t mask = slots_.size() - 1;
        size_t slot = FoldedHash(name, length) & mask;
        for (; slots_[slot].entry != nullptr; slot = (slot + 1) & mask) {
            const char* entry = slots_[slot].entry;
            ++t_entriesLookedAt;
            if (LengthOf(entry) == length && EqualWithoutCase(entry, name, length)) break;
        }
        return slot;
    }

    // Frees slot, moving back the entries after it that would no longer be found past it.
    void EraseSlot(size_t slot) {
        const size_t mask = slots_.size() - 1;
        for (size_t next = (slot + 1) & mask; slots_[next].entry != nullptr; next = (next + 1) & mask) {
            const size_t home = FoldedHash(slots_[next].entry, LengthOf(slots_[next].entry)) & mask;
            // The entry at next stays when its home lies after the free slot, up to next.
            const bool stays = slot <= next ? slot < home && home <= next : slot < home || home <= next;
            if (stays) continue;
            slots_[slot] = std::move(slots_[next]);
            slot = next;
        }
        slots_[slot] = SSlot{};
    }

    // Open addressing over at least twice as many slots as entries.
    void MakeIndex() {
        size_t room = 16;
        while (room < 2 * count_ + 2) room *= 2;
        slots_.clear();
        slots_.resize(room);
        groups_ = 0;
        t_entriesLookedAt += static_cast<long long>(count_);
        ForEach([this](char* entry, size_t length) {
            SSlot& alike = slots_[SlotOf(entry, length)];
            if (alike.entry == nullptr) {
                alike.entry = entry;
                alike.alike = 1;
                ++groups_;
                return;
            }
            if (alike.twins == nullptr) {
                alike.twins = std::make_unique<CTwins>();
                alike.twins->insert(alike.entry);
            }
            CountTwinStep(alike);
            alike.twins->insert(entry);
            ++alike.alike;
            alike.entry = *alike.twins->begin();
        });
    }

    // Lays the kept entries out again in one block of their size, and indexes them.
    void Compact() {
        std::string bytes;
        bytes.reserve(used_);
        ForEach([&](const char* entry, size_t length) {
            bytes += static_cast<char>(length);
            bytes.append(entry, length + 1);
        });
        const size_t count = count_;
        slots_.clear();  // the groups point into the blocks
        blocks_.clear();
        used_ = 0;
        forgotten_ = 0;
        TakeRead(bytes, count);
        MakeIndex();
    }

    std::vector<SBlock> blocks_;
    size_t used_ = 0;                // bytes laid out in the blocks, forgotten entries included
    size_t count_ = 0;               // entries kept
    size_t forgotten_ = 0;           // entries forgotten whose room is not given back yet
    unsigned lookups_ = 0;           // lookups answered without the index
    std::vector<SSlot> slots_;       // entries by folded name; empty until it is made
    size_t groups_ = 0;              // the slots taken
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

// The listings of one thread, and what tells it of their folders' changes: one inotify
// instance, made at the first listing a scope keeps, and a watch on each listed folder, added
// before the folder is read, so that every change after the read is told. Each lookup first
// takes what the watches told since the last one. The outermost scope's end takes the watches
// away; the instance stays for the thread's next scopes, and is closed as the thread ends:
// closing one waits for the system to let go of it (some milliseconds, more on a busy
// machine), which a scope around each open of a file would pay again and again.
struct SThreadListings {
    SThreadListings() = default;
    SThreadListings(const SThreadListings&) = delete;
    SThreadListings& operator=(const SThreadListings&) = delete;
    ~SThreadListings() {
        if (notifications >= 0) close(notifications);
    }

    int scopes = 0;  // scopes open on this thread
    std::unordered_map<SFolderKey, CFolderListing, SFolderKeyHash> folders;
    int notifications = -1;         // the inotify instance, or -1
    bool notificationsRefused = false;  // the system gave none this scope: not asked again
    std::unordered_map<int, SFolderKey> watched;  // the folder of each watch
};

thread_local SThreadListings t_listings;

const char* SystemDirectory(const char* directory) { return directory[0] != 0 ? directory : "."; }

bool KeyOf(const char* directory, SFolderKey* key, SFolderState* state) {
    struct stat status;
    if (stat(SystemDirectory(directory), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    *key = SFolderKey{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    *state = StateOf(status);
    return true;
}

// The changes of a folder's entries a watch tells, and the ends of the watch.
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;

// Watches the folder open as dir for the listing of key, or answers -1 when the system gives
// no watch (watches or instances used up, no inotify, no /proc to name the open folder by).
// The watch is on the folder read, whatever its path names by then.
int WatchFolder(DIR* dir, const SFolderKey& key) {
    if (t_listings.notifications < 0) {
        if (t_listings.notificationsRefused) return -1;
        t_listings.notifications = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (t_listings.notifications < 0) {
            t_listings.notificationsRefused = true;
            return -1;
        }
    }
    char opened[64];
    std::snprintf(opened, sizeof opened, "/proc/self/fd/%d", dirfd(dir));
    const int watch = inotify_add_watch(t_listings.notifications, opened, kWatchedChanges);
    if (watch < 0) return -1;
    t_listings.watched[watch] = key;
    return watch;
}

// Applies one told change to the listing of its folder, or drops a listing that can no longer
// follow its folder.
void ApplyChange(const inotify_event& event) {
    const auto watched = t_listings.watched.find(event.wd);
    if (watched == t_listings.watched.end()) return;
    const SFolderKey key = watched->second;
    if (event.mask & IN_IGNORED) t_listings.watched.erase(watched);  // the watch is gone
    const auto at = t_listings.folders.find(key);
    if (at == t_listings.folders.end()) return;
    CFolderListing& listing = at->second;
    if (listing.watch != event.wd) return;  // a listing that follows by the stat check alone
    // The folder went (its inode may come back as another folder), its file system went, or
    // the watch did: what comes after is told no more.
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
        t_listings.folders.erase(at);
        return;
    }
    if (event.len == 0 || !(event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))) return;
    const size_t length = strnlen(event.name, event.len);
    const bool in = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
    // Two entries swapped (renameat2 with RENAME_EXCHANGE) are told as a move from the first
    // name to the second and one from the second to the first, after which both stand: taken
    // by name, the second would be gone. A name moved out right after it was moved in is read
    // again (a rename and its reverse cost that too).
    if ((event.mask & IN_MOVED_FROM) && listing.movedIn.size() == length &&
        std::memcmp(listing.movedIn.data(), event.name, length) == 0) {
        t_listings.folders.erase(at);
        return;
    }
    if (event.mask & IN_MOVED_TO)
        listing.movedIn.assign(event.name, length);
    else
        listing.movedIn.clear();
    if (!listing.readable || length == 0 || length > CFolderListing::kLongestName) return;
    if (in)
        listing.Add(event.name, length);
    else
        listing.Remove(event.name, length);
}

// Takes every change told since the last call, this thread's own among them, into the
// listings. When the system lost some (its queue was full), every listing is read again.
void TakeChanges() {
    if (t_listings.notifications < 0) return;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = read(t_listings.notifications, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EAGAIN: nothing more
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if (event.mask & IN_Q_OVERFLOW) {
                t_listings.folders.clear();
            } else {
                // The name follows the record in the buffer, which is aligned for it.
                ApplyChange(*reinterpret_cast<const inotify_event*>(buffer + at));
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
}

// Reads directory whole for the entry that wins for the first nameLength bytes of name, and
// copies its spelling over them; when listings are kept, keeps every entry in the listing of
// the folder read, watched from before the read. False when none matches or the folder cannot
// be read.
bool ReadFolderFor(const char* directory, char* name, size_t nameLength, bool keep) {
    DIR* dir = opendir(SystemDirectory(directory));
    if (dir == nullptr) return false;
    ++t_foldersRead;
    CFolderListing* listing = nullptr;
    if (keep) {
        struct stat status;
        if (fstat(dirfd(dir), &status) == 0) {
            const SFolderKey key{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
            const int watch = WatchFolder(dir, key);
            // The state after the watch: a change between the two is both read and told.
            if (watch < 0 || fstat(dirfd(dir), &status) == 0) {
                listing = &t_listings.folders[key];
                *listing = CFolderListing();
                listing->watch = watch;
                listing->seen = StateOf(status);
            }
        }
    }
    char best[256] = {};
    bool found = false;
    std::string kept;  // what the listing takes, as it keeps it
    size_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        ++t_entriesLookedAt;
        const size_t length = std::strlen(entry->d_name);
        if (listing != nullptr) {
            kept += static_cast<char>(length);
            kept.append(entry->d_name, length + 1);
            ++count;
        }
        if (length != nameLength || !EqualWithoutCase(entry->d_name, name, length)) continue;
        if (!found || Precedes(entry->d_name, best)) {
            std::memcpy(best, entry->d_name, length + 1);
            found = true;
        }
    }
    closedir(dir);
    if (listing != nullptr) {
        listing->readable = true;
        listing->TakeRead(kept, count);
    }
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

// The listing of the folder that holds the entry at path, when one is kept; its name in name,
// and the folder as it stands now in state.
CFolderListing* ListingHolding(const char* path, std::string* name, SFolderKey* key, SFolderState* state) {
    if (t_listings.folders.empty() || path == nullptr) return nullptr;
    std::string folder;
    if (!SplitEntry(path, &folder, name) || !KeyOf(folder.c_str(), key, state)) return nullptr;
    const auto at = t_listings.folders.find(*key);
    return at != t_listings.folders.end() ? &at->second : nullptr;
}

// After a change of this layer's own at path: a watched listing of its folder is told it by
// its watch, and keeps the folder's state as the change left it, so that the stat check does
// not take the change for another program's. A listing without a watch cannot tell the change
// from one another program made meanwhile: it is read again at its next lookup.
void NoteEntryChanged(const char* path) {
    std::string name;
    SFolderKey key;
    SFolderState state;
    CFolderListing* listing = ListingHolding(path, &name, &key, &state);
    if (listing == nullptr) return;
    if (listing->watch < 0) {
        t_listings.folders.erase(key);
        return;
    }
    listing->seen = state;
}

}  // namespace

FolderListingScope::FolderListingScope() { ++t_listings.scopes; }

FolderListingScope::~FolderListingScope() {
    if (--t_listings.scopes != 0) return;
    if (!t_listings.folders.empty()) {
        // The table's own room goes too: a batch that read many folders keeps none of it.
        decltype(t_listings.folders) none;
        t_listings.folders.swap(none);
    }
    if (!t_listings.watched.empty()) {
        for (const auto& watch : t_listings.watched) inotify_rm_watch(t_listings.notifications, watch.first);
        decltype(t_listings.watched) none;
        t_listings.watched.swap(none);
        // What the watches told since the last lookup, and the ends of the watches, are no
        // scope's: the next one begins with nothing told.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t got = read(t_listings.notifications, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
        }
    }
    t_listings.notificationsRefused = false;
}

bool FindNameWithoutCase(const char* directory, char* name, size_t nameLength) {
    if (t_listings.scopes == 0) return ReadFolderFor(directory, name, nameLength, false);
    SFolderKey key;
    SFolderState state;
    if (!KeyOf(directory, &key, &state)) return false;
    // The state is taken before the changes told: every change it shows is told by then.
    TakeChanges();
    const auto at = t_listings.folders.find(key);
    if (at == t_listings.folders.end()) return ReadFolderFor(directory, name, nameLength, true);
    if (!(at->second.seen == state)) {
        // Changed since this layer last saw it, by another program (or another machine on a
        // network file system, which no watch tells): read again.
        t_listings.folders.erase(at);
        return ReadFolderFor(directory, name, nameLength, true);
    }
    CFolderListing& listing = at->second;
    const char* found = listing.readable ? listing.Find(name, nameLength) : nullptr;
    if (found == nullptr) return false;
    std::memcpy(name, found, nameLength);
    return true;
}

void NoteEntryChanging(const char* path) {
    std::string name;
    SFolderKey key;
    SFolderState state;
    const CFolderListing* listing = ListingHolding(path, &name, &key, &state);
    if (listing != nullptr && !(listing->seen == state)) t_listings.folders.erase(key);
}

void NoteEntryMade(const char* path) { NoteEntryChanged(path); }

void NoteEntryGone(const char* path) { NoteEntryChanged(path); }

long long FolderReadWork() { return t_foldersRead; }

long long FolderEntryWork() { return t_entriesLookedAt; }

}  // namespace platform
