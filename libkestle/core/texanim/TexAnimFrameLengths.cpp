#include "libkestle/core/texanim/TexAnimFrameLengths.h"

#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimScriptReads.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

// What splits a group off its parent: a list's claim of some of its frames (how often the
// list names them, whether it gives them a length, whether that length is what they hold now),
// or lengths set on some of them by something else (list 0).
struct STexAnimLengthKey {
    unsigned long long list = 0;
    unsigned named = 0;
    bool gives = false;
    bool holdsIt = false;

    bool operator==(const STexAnimLengthKey& other) const {
        return list == other.list && named == other.named && gives == other.gives && holdsIt == other.holdsIt;
    }
};

// A group's few values (its frames, its children): the first kept in place, as most
// groups hold a frame or two and have no children, and the room given back as they go, as a
// group's frames move on to the groups split off it.
template <class T>
class CGroupValues {
public:
    CGroupValues() = default;
    ~CGroupValues() { Free(); }
    CGroupValues(const CGroupValues&) = delete;
    CGroupValues& operator=(const CGroupValues&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return room_ > 1 ? many_ : &one_; }
    T* end() { return begin() + size_; }
    const T* begin() const { return room_ > 1 ? many_ : &one_; }
    const T* end() const { return begin() + size_; }
    T& operator[](std::size_t i) { return begin()[i]; }
    const T& operator[](std::size_t i) const { return begin()[i]; }
    T& back() { return begin()[size_ - 1]; }
    void push_back(T value) {
        if (size_ == room_) Resize(room_ == 0 ? 1 : 2 * room_);
        begin()[size_++] = value;
    }
    void pop_back() {
        --size_;
        if (room_ > 1 && size_ <= room_ / 4) Resize(size_ <= 1 ? 1 : 2 * size_);
    }
    void clear() {
        Free();
        size_ = 0;
        room_ = 0;
    }

private:
    void Free() {
        if (room_ > 1) delete[] many_;
    }
    void Resize(unsigned room) {
        T* const before = room_ > 1 ? many_ : nullptr;
        const T* const from = begin();
        if (room > 1) {
            T* const values = new T[room];
            std::copy(from, from + size_, values);
            many_ = values;
        } else {
            one_ = size_ != 0 ? from[0] : T();
        }
        delete[] before;
        room_ = room;
    }

    union {
        T one_ = T();
        T* many_;
    };
    unsigned size_ = 0;
    unsigned room_ = 0;  // 1: one_ holds the value
};

// Frames that the same lists name the same way, and what they hold: what their source list
// gave them, or (source 0) their own lengths.
struct STexAnimLengthGroup {
    // First, as a sum that walks frames one by one looks at this alone.
    unsigned long long source = 0;  // the list whose lengths they hold once given back
    STexAnimLengthGroup* parent = nullptr;
    STexAnimLengthKey key;          // what split it off its parent
    unsigned childSlot = 0;         // its place among its parent's children
    unsigned records = 0;           // lists that recorded it
    unsigned long long made = 0;    // stamp (see SRecord::since)
    CGroupValues<CTexAnimBasic*> frames;
    CExactFloatSum held;            // what the frames hold themselves
    unsigned long long sourceAt = 0;
    // What each list that was the source would give the frames, kept as the frames change: the
    // changes since the log's start, counted from changesBefore. Made for the first source whose
    // lengths are not all one (most groups never have one).
    struct SSourceSum {
        unsigned long long list;
        unsigned long long registration;  // of the list's lengths
        CExactFloatSum sum;
        unsigned long long syncedTo;
        bool fresh;
    };
    struct SChange {
        const CTexAnimBasic* frame;
        bool joined;
    };
    struct SSourceSums {
        std::vector<SSourceSum> sums;
        std::vector<SChange> changes;
        unsigned long long changesBefore = 0;
    };
    std::unique_ptr<SSourceSums> sourceSums;
    CGroupValues<STexAnimLengthGroup*> children;
    // The stamp after which the groups split off it are those of the lists that recorded it
    // last: a child made before is not theirs, and takes none of their frames.
    unsigned long long recordedSince = 0;
    unsigned long long recordedPass = 0;  // the registration that recorded it last
    // The parts of a list being put in groups that stand in it (see RegisterTexAnimFrameList).
    unsigned long long pass = 0;
    unsigned firstPart = 0;  // the first of them, plus one (0: none)
};

namespace {

struct SChildKey {
    const STexAnimLengthGroup* parent;
    STexAnimLengthKey key;
    bool operator==(const SChildKey& other) const { return parent == other.parent && key == other.key; }
};

// The children are found by their parent and key, which each holds itself: the table holds
// the groups alone.
struct SChildKeyHash {
    using is_transparent = void;
    std::size_t operator()(const SChildKey& k) const {
        std::size_t h = std::hash<const void*>()(k.parent);
        h = h * 1000003u ^ std::hash<unsigned long long>()(k.key.list);
        h = h * 1000003u ^ (std::size_t(k.key.named) << 2 | std::size_t(k.key.gives) << 1 | std::size_t(k.key.holdsIt));
        return h;
    }
    std::size_t operator()(const STexAnimLengthGroup* group) const { return (*this)(SChildKey{group->parent, group->key}); }
};

struct SChildKeyEqual {
    using is_transparent = void;
    static SChildKey KeyOf(const SChildKey& k) { return k; }
    static SChildKey KeyOf(const STexAnimLengthGroup* group) { return SChildKey{group->parent, group->key}; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return KeyOf(a) == KeyOf(b);
    }
};

// A change of what one frame holds (see STexAnimFrameLengthsState::valueLog).
struct SValueChange {
    const CTexAnimBasic* frame;
    float before;
    float after;
};

// The state of the frame lengths, all of it: one instance (g_lengths), on the main thread.
struct STexAnimFrameLengthsState {
    // The frames of no list yet: every read takes its frames out of it.
    STexAnimLengthGroup root;
    std::unordered_set<STexAnimLengthGroup*, SChildKeyHash, SChildKeyEqual> children;
    unsigned long long stamp = 0;
    unsigned long long groups = 0;
    unsigned long long passes = 0;  // lists put in groups (see RegisterTexAnimFrameList)
    // The work of the sums (see TexAnimLengthSumWork).
    unsigned long long sumWork = 0;
    // Lengths set now are given by a list, and whether its groups say so already (see
    // CTexAnimLengthGiven).
    bool byList = false;
    bool given = false;
    // The lists whose reads took frames not yet put in groups.
    std::vector<STexAnimScriptFrames*> reading;
    // Whether the frames of the lists registered are in groups. Until a sum or a length set
    // otherwise first needs them, the lists registered wait (in no order, each knowing its
    // place) and their frames stand in none; once no frame stands in a group, they wait again.
    bool grouped = false;
    std::vector<STexAnimScriptFrames*> waiting;
    unsigned long long latestMake = 0;    // the step of the latest make of a list giving lengths
    unsigned long long waitingSince = 0;  // the step at which the lists began to wait, last

    // ---- What changed since ----
    // The lengths' version moves on with every change of what some frame of a list holds once
    // given back: a make that changes it, a read's claim of frames other lists name, a length
    // set otherwise on a frame in a group, a list's lengths read or shared out anew, a list's
    // end. Frames moving between groups change nothing. A list keeps its last sum with the
    // version it was found at. The list whose make was the last change is known (0: the last
    // change was something else), and how many changes were not makes.
    unsigned long long lengthsVersion = 1;
    unsigned long long otherChanges = 0;
    unsigned long long lastChangeBy = 0;
    // The changes of what one frame holds (a read's claim of a frame other lists name, a length
    // set on a frame that holds its own), logged since the last change of another kind (from
    // version loggedFrom on; each moves the version on, so the i-th made version loggedFrom +
    // i + 1): a list whose last sum is as recent as that finds its sum again from the changes of
    // its own frames since, at the cost of the log since then.
    std::vector<SValueChange> valueLog;
    unsigned long long loggedFrom = 1;
    // Changes of the lengths that frames of their own (made for a read alone) hold.
    unsigned long long ownLengths = 0;
    unsigned long long registrations = 0;
    // The lengths the lists that give some frames a length give: how many give each one length
    // alone (by its bits), and how many give lengths of their own. While all give one length, a
    // make of a list whose frames all hold a list's length already changes nothing.
    std::unordered_map<unsigned, unsigned long long> giverLengths;
    unsigned long long giversOfManyLengths = 0;
    // The lists whose last make has not yet set itself as the source in its groups, by id, and
    // the latest step among them: the sources are set when a sum or a read needs them.
    std::vector<unsigned long long> pending;
    unsigned long long pendingLatest = 0;
    // The lists whose last make's sources are not set yet (pending may still name some whose
    // sources were set since, or that ended), counted from the moment the frames were put in
    // groups (a list ending while they wait is no more counted: the count starts anew then).
    unsigned long long pendingCount = 0;
};

STexAnimFrameLengthsState g_lengths;

// What a group adds to the work of the sums.
constexpr unsigned long long kGroupWork = 4;
// The longest the log of changes of one frame's length grows.
constexpr std::size_t kValueLogLongest = std::size_t(1) << 16;

// While the lists wait, a read's claim of a frame changes what the frame holds once given back
// only where it changes the length the frame holds now (which NoteTexAnimLength notes) or where
// a make came since the frame's claim before (its giving back may be put off, so that the frame
// holds the make's length, not the one noted): since the lists began to wait, such a make.
bool MadeWhileWaiting() { return g_lengths.latestMake > g_lengths.waitingSince; }
// What the groups made at once are split by: nothing a list's claim of frames splits off (no
// list has this id).
constexpr unsigned long long kMadeAtOnce = ~0ull;

unsigned long long MarkGiven(const STexAnimScriptFrames& list);
bool MarkedGiven(const STexAnimScriptFrames& list, CTexAnimBasic* frame, unsigned long long pass);

CTexAnimBasic::SLengthPlace& PlaceOf(const CTexAnimBasic* frame) {
    return const_cast<CTexAnimBasic*>(frame)->LengthPlace();
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What lengths keeps for the cases only some lists meet, made now when not yet.
STexAnimListLengths::SKept& Kept(STexAnimListLengths& lengths) {
    if (lengths.kept == nullptr) lengths.kept = std::make_unique<STexAnimListLengths::SKept>();
    return *lengths.kept;
}

// lengths' sum is sum now.
void KeepSum(STexAnimListLengths& lengths, const CExactFloatSum& sum) {
    if (lengths.sums == nullptr) lengths.sums = std::make_unique<STexAnimListLengths::SSums>();
    lengths.sums->summedExactly = sum;
    lengths.sums->summed = sum.Rounded();
    lengths.sums->summedVersion = g_lengths.lengthsVersion;
}

// The lengths' version lengths' last sum was found at (0: none).
unsigned long long SummedVersion(const STexAnimListLengths& lengths) {
    return lengths.sums != nullptr ? lengths.sums->summedVersion : 0;
}

// Whether list's read left frame to a later claim within the read (see SKept::taken).
bool Taken(const STexAnimListLengths& lengths, const CTexAnimBasic* frame) {
    return lengths.kept != nullptr && !lengths.kept->taken.empty() && lengths.kept->taken.count(frame) != 0;
}

unsigned BitsOf(float value) {
    unsigned bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A change of lengths of another kind: the log starts anew.
void ForgetValueLog() {
    g_lengths.valueLog.clear();
    g_lengths.loggedFrom = g_lengths.lengthsVersion;
}

void ChangeLengths() {
    ++g_lengths.lengthsVersion;
    ++g_lengths.otherChanges;
    g_lengths.lastChangeBy = 0;
    ForgetValueLog();
}

void ChangeLengthsBy(const STexAnimScriptFrames& list) {
    ++g_lengths.lengthsVersion;
    g_lengths.lastChangeBy = list.id;
    ForgetValueLog();
}

// What frame holds now changes from before to after.
void ChangeFrameLength(const CTexAnimBasic& frame, float before, float after) {
    if (SameBits(before, after)) return;
    if (g_lengths.valueLog.size() == kValueLogLongest) {
        ChangeLengths();
        return;
    }
    ++g_lengths.lengthsVersion;
    ++g_lengths.otherChanges;
    g_lengths.lastChangeBy = 0;
    g_lengths.valueLog.push_back({&frame, before, after});
}

// list gives its frames lengths as lengths says now (kind 0: none; 1: one, length; 2: many).
void CountGiver(STexAnimListLengths& lengths, int kind, float length) {
    if (lengths.giverKind == 1) {
        const auto at = g_lengths.giverLengths.find(lengths.lengthBits);
        if (at != g_lengths.giverLengths.end() && --at->second == 0) g_lengths.giverLengths.erase(at);
    } else if (lengths.giverKind == 2) {
        --g_lengths.giversOfManyLengths;
    }
    lengths.giverKind = kind;
    lengths.lengthBits = kind == 1 ? BitsOf(length) : 0;
    if (kind == 1)
        ++g_lengths.giverLengths[lengths.lengthBits];
    else if (kind == 2)
        ++g_lengths.giversOfManyLengths;
}

bool GiversGiveOneLength() { return g_lengths.giversOfManyLengths == 0 && g_lengths.giverLengths.size() <= 1; }

// A change of group's frames, for the sums kept of it (none kept: only counted).
void LogChange(STexAnimLengthGroup& group, const CTexAnimBasic* frame, bool joined) {
    if (group.sourceSums == nullptr) return;
    STexAnimLengthGroup::SSourceSums& kept = *group.sourceSums;
    kept.changes.push_back({frame, joined});
    // A log longer than the frames costs more to go through than to sum them again.
    if (kept.changes.size() > 2 * group.frames.size() + 64) {
        kept.changesBefore += kept.changes.size();
        kept.changes.clear();
    }
}

void Join(STexAnimLengthGroup& group, CTexAnimBasic* frame) {
    CTexAnimBasic::SLengthPlace& place = frame->LengthPlace();
    place.group = &group;
    place.slot = static_cast<unsigned>(group.frames.size());
    group.frames.push_back(frame);
    group.held.Add(place.noted);
    LogChange(group, frame, true);
}

void Leave(CTexAnimBasic* frame) {
    CTexAnimBasic::SLengthPlace& place = frame->LengthPlace();
    STexAnimLengthGroup& group = *place.group;
    CTexAnimBasic* last = group.frames.back();
    group.frames[place.slot] = last;
    last->LengthPlace().slot = place.slot;
    group.frames.pop_back();
    group.held.Add(place.noted, -1);
    LogChange(group, frame, false);
    place.group = nullptr;
}

// Frees group and the parents it leaves with nothing, once nothing holds them.
void FreeIfUnused(STexAnimLengthGroup* group) {
    while (group != &g_lengths.root && group->frames.empty() && group->children.empty() && group->records == 0) {
        STexAnimLengthGroup* parent = group->parent;
        STexAnimLengthGroup* moved = parent->children.back();
        parent->children[group->childSlot] = moved;
        moved->childSlot = group->childSlot;
        parent->children.pop_back();
        const auto entry = g_lengths.children.find(SChildKey{parent, group->key});
        if (entry != g_lengths.children.end() && *entry == group) g_lengths.children.erase(entry);
        delete group;
        --g_lengths.groups;
        group = parent;
    }
}

// The group split off group by key (made when there is none yet). It holds what group holds.
STexAnimLengthGroup* Child(STexAnimLengthGroup* group, const STexAnimLengthKey& key) {
    const auto at = g_lengths.children.find(SChildKey{group, key});
    // A child made before the lists that recorded group last does not hold their frames, nor
    // does one that lists recorded themselves (its frames are theirs too): a frame taken out of
    // group goes to a child of its own then.
    if (at != g_lengths.children.end() && (*at)->made > group->recordedSince && (*at)->recordedSince == 0) return *at;
    auto* child = new STexAnimLengthGroup;
    child->parent = group;
    child->key = key;
    child->childSlot = static_cast<unsigned>(group->children.size());
    child->made = ++g_lengths.stamp;
    child->source = group->source;
    child->sourceAt = group->sourceAt;
    group->children.push_back(child);
    if (at != g_lengths.children.end()) g_lengths.children.erase(at);
    g_lengths.children.insert(child);
    ++g_lengths.groups;
    return child;
}

void Move(CTexAnimBasic* frame, STexAnimLengthGroup* to) {
    CountTexAnimScriptFrameStep();
    STexAnimLengthGroup* from = frame->LengthPlace().group;
    if (from == to) return;
    if (from != nullptr) Leave(frame);
    Join(*to, frame);
    if (from != nullptr) FreeIfUnused(from);
}

// Visits the groups of record: its group and what split off it since, all the way down. A
// visit that returns false ends the walk (false then).
template <class Visit>
bool VisitRecord(const STexAnimListLengths::SRecord& record, Visit&& visit) {
    const auto go = [&](STexAnimLengthGroup& group) {
        if constexpr (std::is_same_v<decltype(visit(group)), bool>)
            return visit(group);
        else
            return visit(group), true;
    };
    CountTexAnimScriptFrameStep();
    if (!go(*record.group)) return false;
    if (record.group->children.empty()) return true;
    // The groups lie anywhere in memory: each is asked for as it is put on the pending list,
    // so that a walk of many waits for memory once, not once a group.
    std::vector<STexAnimLengthGroup*> pending;
    for (STexAnimLengthGroup* child : record.group->children) {
        if (child->made <= record.since) continue;
        __builtin_prefetch(child);
        pending.push_back(child);
    }
    while (!pending.empty()) {
        STexAnimLengthGroup* group = pending.back();
        pending.pop_back();
        CountTexAnimScriptFrameStep();
        if (!go(*group)) return false;
        // Most are leaves; a group's children are found once, then walked.
        std::size_t children = group->children.size();
        if (children == 0) continue;
        for (STexAnimLengthGroup* const* child = group->children.begin(); children-- > 0; ++child) {
            __builtin_prefetch(*child);
            pending.push_back(*child);
        }
    }
    return true;
}

// What list gives frame, one of the frames it gives a length.
float LengthGiven(const STexAnimScriptFrames& list, const CTexAnimBasic* frame) {
    if (list.lengths.oneLength) return list.lengths.length;
    const STexAnimListLengths::SKept* kept = list.lengths.kept.get();
    if (kept == nullptr) return PlaceOf(frame).noted;
    const auto given = kept->given.find(frame);
    return given != kept->given.end() ? given->second.length : PlaceOf(frame).noted;
}

// What frame, of group, holds once given back: what its group's source gives it, or its own.
float ValueIn(const STexAnimLengthGroup& group, const CTexAnimBasic* frame) {
    const STexAnimScriptFrames* source = group.source != 0 ? FindTexAnimFrameList(group.source) : nullptr;
    return source != nullptr ? LengthGiven(*source, frame) : PlaceOf(frame).noted;
}

// What frame holds changes from what it held in group to after, as a claim or a length set
// says: logged, while the sources of the groups are all set (no make waits); otherwise the
// change is of another kind (the sums that follow look at the groups).
void ChangeFrameLengthIn(const STexAnimLengthGroup& group, const CTexAnimBasic& frame, float after) {
    if (g_lengths.pendingCount != 0) {
        ChangeLengths();
        return;
    }
    ChangeFrameLength(frame, ValueIn(group, &frame), after);
}

// What group's frames hold once given back.
CExactFloatSum SourceSum(STexAnimLengthGroup& group) {
    if (group.source == 0) return group.held;
    const STexAnimScriptFrames* list = FindTexAnimFrameList(group.source);
    if (list == nullptr) return group.held;
    if (list->lengths.oneLength) {
        CExactFloatSum all;
        all.Add(list->lengths.length, static_cast<long long>(group.frames.size()));
        return all;
    }
    // Sums kept for lists gone, or for lengths a list read anew since, are nobody's.
    STexAnimLengthGroup::SSourceSum* kept = nullptr;
    if (group.sourceSums == nullptr) group.sourceSums = std::make_unique<STexAnimLengthGroup::SSourceSums>();
    STexAnimLengthGroup::SSourceSums& sums = *group.sourceSums;
    for (std::size_t i = 0; i < sums.sums.size();) {
        STexAnimLengthGroup::SSourceSum& sum = sums.sums[i];
        const STexAnimScriptFrames* of = sum.list == group.source ? list : FindTexAnimFrameList(sum.list);
        if (of == nullptr || of->lengths.registration != sum.registration) {
            sum = std::move(sums.sums.back());
            sums.sums.pop_back();
            continue;
        }
        if (sum.list == group.source) kept = &sum;
        ++i;
    }
    if (kept == nullptr) {
        sums.sums.push_back({group.source, list->lengths.registration, CExactFloatSum(), 0, true});
        kept = &sums.sums.back();
    }
    const unsigned long long now = sums.changesBefore + sums.changes.size();
    if (kept->fresh || kept->syncedTo < sums.changesBefore) {
        kept->sum = CExactFloatSum();
        for (const CTexAnimBasic* frame : group.frames) {
            CountTexAnimScriptFrameStep();
            kept->sum.Add(LengthGiven(*list, frame));
        }
    } else {
        for (std::size_t i = kept->syncedTo - sums.changesBefore; i < sums.changes.size(); ++i) {
            CountTexAnimScriptFrameStep();
            kept->sum.Add(LengthGiven(*list, sums.changes[i].frame), sums.changes[i].joined ? 1 : -1);
        }
    }
    kept->fresh = false;
    kept->syncedTo = now;
    return kept->sum;
}

// Whether later reads find frame by equality (an image), rather than making one of their own.
bool SharedByEquality(CTexAnimBasic* frame) {
    signed char& shared = frame->SharedByEquality();
    if (shared < 0) shared = CTexAnimManager::MayEqualLater(frame, *frame->GetDesc()) ? 1 : 0;
    return shared != 0;
}

// Sets list's last make, if not yet, as the source of the groups it gives lengths, where nothing
// later (a claim, a length set otherwise) set theirs.
void ApplyMake(STexAnimScriptFrames& list) {
    const unsigned long long step = list.lengths.pendingAt;
    // Frames waiting for their groups find their makes when the groups are made.
    if (step == 0 || !g_lengths.grouped) return;
    list.lengths.pendingAt = 0;
    --g_lengths.pendingCount;
    for (const STexAnimListLengths::SRecord& record : list.lengths.records) {
        if (!record.gives) continue;
        VisitRecord(record, [&](STexAnimLengthGroup& group) {
            if (step <= group.sourceAt) return;
            group.source = list.id;
            group.sourceAt = step;
        });
    }
}

// Sets the sources of the makes not yet set that came after step.
void ApplyMakesAfter(unsigned long long step) {
    if (g_lengths.pendingLatest <= step || !g_lengths.grouped) return;
    std::vector<unsigned long long> pending;
    pending.swap(g_lengths.pending);
    g_lengths.pendingLatest = 0;
    for (const unsigned long long id : pending) {
        STexAnimScriptFrames* list = FindTexAnimFrameList(id);
        if (list == nullptr || list->lengths.pendingAt == 0) continue;
        if (list->lengths.pendingAt > step) {
            ApplyMake(*list);
            continue;
        }
        g_lengths.pending.push_back(id);
        g_lengths.pendingLatest = std::max(g_lengths.pendingLatest, list->lengths.pendingAt);
    }
}

void ApplyMakes() { ApplyMakesAfter(0); }

// How list takes frame now: whether it gives it a length (given: its entries do, the last
// claiming it at step claimed), and whether that length is the one the frame holds (no make or
// later claim took it since).
STexAnimLengthKey KeyOf(const STexAnimScriptFrames& list, CTexAnimBasic* frame, unsigned named, bool everyGiven,
                        bool given, unsigned long long claimed) {
    STexAnimLengthKey key;
    key.list = list.id;
    key.named = named;
    // A frame made for the read alone holds its own length, whatever the list gives it.
    if (!SharedByEquality(frame)) return key;
    key.gives = everyGiven || given;
    const STexAnimLengthGroup* group = PlaceOf(frame).group;
    const unsigned long long sourceAt = group != nullptr ? group->sourceAt : 0;
    key.holdsIt = given && claimed == frame->GetLengthClaimedAt() &&
                  (claimed > sourceAt || (group != nullptr && group->source == list.id));
    return key;
}

// Keeps list's entry index in its maps of frames given lengths and named.
void MapEntry(STexAnimScriptFrames& list, unsigned index) {
    STexAnimListLengths& lengths = list.lengths;
    const CTexAnimBasic* frame = list.frames[index];
    STexAnimListLengths::SKept& kept = Kept(lengths);
    ++kept.named[frame];
    if (index < lengths.entries.size() && lengths.entries[index].length != 0.f)
        kept.given[frame] = {lengths.entries[index].length, lengths.entries[index].claimed};
}

void StopReading(STexAnimScriptFrames& list) {
    if (!list.lengths.reading) return;
    list.lengths.reading = false;
    for (std::size_t i = 0; i < g_lengths.reading.size(); ++i) {
        if (g_lengths.reading[i] != &list) continue;
        g_lengths.reading[i] = g_lengths.reading.back();
        g_lengths.reading.pop_back();
        break;
    }
}

// A group that frames were put in while a list read (a sum looked), now registered: when its
// parent was left with nothing else (the list named all its frames), the frames go back to the
// parent, so that the reads of lists that each name the same frames while a sum looks leave
// one group, not a chain of empty ones that every sum and make over them would walk. The
// parent, or the group itself.
STexAnimLengthGroup* TakeBackIntoParent(STexAnimLengthGroup* group) {
    STexAnimLengthGroup* parent = group->parent;
    if (parent == &g_lengths.root || !parent->frames.empty() || parent->children.size() != 1 || !group->children.empty() ||
        group->records != 0 || parent->recordedSince >= group->made)
        return group;
    while (!group->frames.empty()) {
        CountTexAnimScriptFrameStep();
        CTexAnimBasic* frame = group->frames.back();
        Leave(frame);
        Join(*parent, frame);
    }
    if (group->sourceAt > parent->sourceAt) {
        parent->source = group->source;
        parent->sourceAt = group->sourceAt;
    }
    FreeIfUnused(group);
    return parent;
}

// Puts the frames that the lists reading now took since into their groups: a sum looks.
void PlaceReadFrames() {
    for (STexAnimScriptFrames* list : g_lengths.reading) {
        STexAnimListLengths& lengths = list->lengths;
        // Makes after its claims decide what the frames it claimed hold.
        if (lengths.firstClaim != 0) ApplyMakesAfter(lengths.firstClaim - 1);
        // From the first sum that looks on, the read keeps what it names and gives.
        if (!lengths.mapped) {
            lengths.mapped = true;
            for (unsigned i = 0; i < list->frames.Size(); ++i) MapEntry(*list, i);
        }
        for (unsigned i = lengths.placed; i < list->frames.Size(); ++i) {
            CTexAnimBasic* frame = list->frames[i];
            STexAnimListLengths::SKept& kept = Kept(lengths);
            const auto named = kept.named.find(frame);
            const auto given = kept.given.find(frame);
            const bool gives = given != kept.given.end();
            const STexAnimLengthKey key = KeyOf(*list, frame, named != kept.named.end() ? named->second : 1, false,
                                                gives, gives ? given->second.claimed : 0);
            STexAnimLengthGroup* group = frame->LengthPlace().group;
            if (group != nullptr && group->key == key) continue;
            // A frame alone in its group (lists named it alone before) stays there: the read's
            // claim is the group's, and the read finds it a whole group when it is registered.
            const bool alone = group != nullptr && group != &g_lengths.root && group->frames.size() == 1;
            STexAnimLengthGroup* to = alone ? group : Child(group != nullptr ? group : &g_lengths.root, key);
            if (key.holdsIt) {
                // A frame that lists named before holds the read's length now.
                if (group != nullptr && group != &g_lengths.root) ChangeFrameLengthIn(*group, *frame, LengthGiven(*list, frame));
                to->source = list->id;
                to->sourceAt = NextTexAnimStep();
            }
            if (to != group) Move(frame, to);
        }
        lengths.placed = list->frames.Size();
    }
}

// Whether frame, of group, holds what its group says a list gives it (not its own length).
bool GivesWhatItsGroupSays(const STexAnimLengthGroup& group, const CTexAnimBasic& frame) {
    if (group.source == 0) return false;
    const STexAnimScriptFrames* list = FindTexAnimFrameList(group.source);
    return list != nullptr && (list->lengths.oneLength ||
                               (list->lengths.kept != nullptr && list->lengths.kept->given.count(&frame) != 0));
}

// The sum of list at a make that came right after a make of a list that gives every frame it
// names a length, or after makes that changed nothing since: each frame holds what list gives
// it, or, made for the read alone, its own length, or what that list gives it. It depends on
// the two lists' lengths alone, so it is found once for the two (at the cost of list's entries)
// and kept. False when the last change was something else, or that list leaves a frame out.
bool SumAfterCoveringMake(STexAnimScriptFrames& list, CExactFloatSum* sum) {
    STexAnimListLengths& lengths = list.lengths;
    if (lengths.madeVersion != g_lengths.lengthsVersion) return false;
    const unsigned long long by = lengths.changedBefore;
    if (by == 0 || by == list.id) return false;
    // A list that changes lengths by its make is registered, and an unbound one has shared its
    // length out by then (at its read's end); list, summed, is bound.
    STexAnimScriptFrames* covering = FindTexAnimFrameList(by);
    if (covering == nullptr) return false;
    if (lengths.kept != nullptr) {
        const auto known = lengths.kept->covered.find(by);
        // (Its own lengths change only as it is read again, which forgets what it kept.)
        if (known != lengths.kept->covered.end() && known->second.byRegistration == covering->lengths.registration &&
            known->second.ownLengths == g_lengths.ownLengths) {
            *sum = known->second.sum;
            return known->second.covers;
        }
    }
    // Which of its frames the covering list gives a length, then which it gives one itself,
    // marked on the frames.
    const unsigned count = list.frames.Size();
    std::vector<char> coveringGives(count);
    const unsigned long long coveringPass = MarkGiven(*covering);
    for (unsigned i = 0; i < count; ++i) coveringGives[i] = MarkedGiven(*covering, list.frames[i], coveringPass);
    const unsigned long long pass = MarkGiven(list);
    CExactFloatSum exact;
    bool covers = true;
    for (unsigned i = 0; covers && i < count; ++i) {
        CountTexAnimScriptFrameStep();
        ++g_lengths.sumWork;
        CTexAnimBasic* frame = list.frames[i];
        if (!SharedByEquality(frame))
            exact.Add(PlaceOf(frame).noted);
        else if (MarkedGiven(list, frame, pass))
            exact.Add(LengthGiven(list, frame));
        else if (coveringGives[i] != 0)
            exact.Add(LengthGiven(*covering, frame));
        else
            covers = false;
    }
    Kept(lengths).covered[by] = {covering->lengths.registration, g_lengths.ownLengths, covers, exact};
    *sum = exact;
    return covers;
}

// The sum of list found again from its last sum and the changes of what its frames hold since,
// when every change since was of one frame and they are fewer than its frames. False otherwise.
// None of those changes is of a frame it gives a length: a list is summed only at its read's
// end and at its makes, and the make of one that gives a length moves the version on after any
// other change.
bool SumFromChanges(STexAnimScriptFrames& list, CExactFloatSum* sum) {
    STexAnimListLengths& lengths = list.lengths;
    if (SummedVersion(lengths) == 0 || SummedVersion(lengths) < g_lengths.loggedFrom) return false;
    const auto since = g_lengths.valueLog.begin() + static_cast<std::ptrdiff_t>(std::min<unsigned long long>(
                                                lengths.sums->summedVersion - g_lengths.loggedFrom, g_lengths.valueLog.size()));
    if (static_cast<std::size_t>(g_lengths.valueLog.end() - since) > list.frames.Size()) return false;
    STexAnimListLengths::SKept& kept = Kept(lengths);
    if (!lengths.namesOfMade) {
        lengths.namesOfMade = true;
        for (CTexAnimBasic* frame : list.frames) {
            CountTexAnimScriptFrameStep();
            ++kept.namesOf[frame];
        }
    }
    *sum = lengths.sums->summedExactly;
    for (auto change = since; change != g_lengths.valueLog.end(); ++change) {
        CountTexAnimScriptFrameStep();
        ++g_lengths.sumWork;
        const auto named = kept.namesOf.find(change->frame);
        if (named == kept.namesOf.end()) continue;
        sum->Add(change->after, named->second);
        sum->Add(change->before, -static_cast<long long>(named->second));
    }
    return true;
}

// list's records go, at the cost of the records alone: the groups whose source it is find it
// gone (their frames hold what it gave them, given back before it went), and the sums kept of
// its lengths are no one's (see SourceSum).
void DropRecords(STexAnimScriptFrames& list) {
    if (list.lengths.records.empty()) return;
    std::vector<STexAnimListLengths::SRecord> records;
    records.swap(list.lengths.records);
    for (const STexAnimListLengths::SRecord& record : records) {
        CountTexAnimScriptFrameStep();
        --record.group->records;
        FreeIfUnused(record.group);
    }
}

// How many of list's entries its registration put (or puts) in groups: a read again appends.
unsigned RegisteredCount(const STexAnimScriptFrames& list) {
    return list.lengths.registered ? std::min(list.lengths.registeredCount, list.frames.Size()) : 0u;
}

// The sum of what list's frames hold once given back (the makes set in their groups), frame by
// frame: a step each.
CExactFloatSum SumFrameByFrame(const STexAnimScriptFrames& list) {
    CExactFloatSum sum;
    const unsigned count = RegisteredCount(list);
    g_lengths.sumWork += count;
    // The lists that frames hold the lengths of, found once each for many frames: the frames
    // of a list walked so hold what one of a few lists gave them, mostly (a short list keeps
    // the last one alone). Each counts the frames that hold its one length, added at once.
    struct SFound {
        unsigned long long id;
        const STexAnimScriptFrames* list;
        long long holding;
    };
    constexpr unsigned kFoundKept = 256;  // a power of two
    SFound found[kFoundKept];
    const unsigned slots = count >= 64 ? kFoundKept : 1;
    const unsigned long long slotMask = slots - 1;
    for (unsigned slot = 0; slot < slots; ++slot) found[slot] = {0, nullptr, 0};
    const auto addHolding = [&](const SFound& source) {
        if (source.holding != 0) sum.Add(source.list->lengths.length, source.holding);
    };
    // The frames and their groups lie anywhere in memory: each is asked for some frames ahead
    // of its turn, so that a walk of many waits for memory once, not once a frame.
    constexpr unsigned kAhead = 16;
    CTexAnimBasic* const* const frames = list.frames.begin();
    for (unsigned i = 0; i < count; ++i) {
        CountTexAnimScriptFrameStep();
        if (i + kAhead < count) {
            __builtin_prefetch(&frames[i + kAhead]->LengthPlace());
            __builtin_prefetch(frames[i + kAhead / 2]->LengthPlace().group);
        }
        const CTexAnimBasic* frame = frames[i];
        const STexAnimLengthGroup* group = PlaceOf(frame).group;
        const unsigned long long id = group != nullptr ? group->source : 0;
        if (id == 0) {
            sum.Add(PlaceOf(frame).noted);
            continue;
        }
        SFound& source = found[id & slotMask];
        if (source.id != id) {
            ++g_lengths.sumWork;
            addHolding(source);
            source = {id, FindTexAnimFrameList(id), 0};
        }
        if (source.list == nullptr)
            sum.Add(PlaceOf(frame).noted);
        else if (source.list->lengths.oneLength)
            ++source.holding;
        else
            sum.Add(LengthGiven(*source.list, frame));
    }
    for (unsigned slot = 0; slot < slots; ++slot) addHolding(found[slot]);
    return sum;
}

// The sum of what list's frames hold once given back (the makes set in their groups): by its
// groups, a few steps each, while they are fewer than a quarter of its frames; otherwise frame
// by frame, as a group costs about what four frames do (a list whose frames stand in groups of
// their own: each in a pair of scripts no other frame is in). A sum by the groups that meets
// too many stops there; the list's later sums go frame by frame while its groups were many
// last time and the groups alive are too.
CExactFloatSum SumOfGroupsOrFrames(STexAnimScriptFrames& list) {
    STexAnimListLengths& lengths = list.lengths;
    const unsigned long long most = RegisteredCount(list) / 4 + 1;
    if (lengths.sums != nullptr && lengths.sums->groupsSeen > most && g_lengths.groups > most) return SumFrameByFrame(list);
    CExactFloatSum sum;
    unsigned long long seen = 0;
    bool whole = true;
    for (const STexAnimListLengths::SRecord& record : lengths.records) {
        whole = VisitRecord(record, [&](STexAnimLengthGroup& group) {
            if (++seen > most) return false;
            g_lengths.sumWork += kGroupWork;
            sum.AddSum(SourceSum(group), record.named);
            return true;
        });
        if (!whole) break;
    }
    if (lengths.sums == nullptr) lengths.sums = std::make_unique<STexAnimListLengths::SSums>();
    lengths.sums->groupsSeen = seen;
    return whole ? sum : SumFrameByFrame(list);
}

// Counts, on the frames themselves, how often list's first count entries name each and its
// last entry among them that gives a length (plus one); pass marks this count.
void CountEntries(const STexAnimScriptFrames& list, unsigned count, unsigned long long pass) {
    const STexAnimListLengths& lengths = list.lengths;
    for (unsigned i = 0; i < count; ++i) {
        CTexAnimBasic::SLengthPlace& place = list.frames[i]->LengthPlace();
        if (place.pass != pass) {
            place.pass = pass;
            place.named = 0;
            place.lastGiven = 0;
        }
        ++place.named;
        if (i < lengths.entries.size() && lengths.entries[i].length != 0.f) place.lastGiven = i + 1;
    }
}

// Whether list, registered, gives frame a length, lastGiven being as CountEntries found it: a
// length its read gave that a later claim within the read took is not the list's.
bool GivesFrame(const STexAnimScriptFrames& list, CTexAnimBasic* frame, unsigned lastGiven) {
    if (!SharedByEquality(frame)) return false;
    if (list.lengths.everyGiven) return true;
    return lastGiven != 0 && !Taken(list.lengths, frame);
}

// Marks on list's frames which of them it gives a length (see MarkedGiven), at a step for each
// of its entries: the pass that marked them.
unsigned long long MarkGiven(const STexAnimScriptFrames& list) {
    const unsigned long long pass = ++g_lengths.passes;
    CountEntries(list, list.frames.Size(), pass);
    return pass;
}

// Whether list gives frame a length, as MarkGiven's pass marked its frames (and frame is
// shared by equality: a frame made for the read alone holds its own length).
bool MarkedGiven(const STexAnimScriptFrames& list, CTexAnimBasic* frame, unsigned long long pass) {
    const CTexAnimBasic::SLengthPlace& place = frame->LengthPlace();
    return place.pass == pass && GivesFrame(list, frame, place.lastGiven);
}

// The latest step at which list, registered while the frames wait, gave a frame it gives a
// length what it gives (its last make, or its read's claim at step claimed, 0: none), and the
// step the frame's group keeps for it: a claim's is the registration's, as a claim holds from
// then on (a make between the claim and the registration takes the frame all the same).
struct SGivingStep {
    unsigned long long order = 0;
    unsigned long long at = 0;
};

SGivingStep StepGiving(const STexAnimScriptFrames& list, unsigned long long claimed) {
    const STexAnimListLengths& lengths = list.lengths;
    if (lengths.pendingAt > claimed) return {lengths.pendingAt, lengths.pendingAt};
    if (claimed != 0) return {claimed, lengths.registeredAt};
    return {};
}

// frame holds its own length from step on.
void OwnFrom(CTexAnimBasic* frame, const SGivingStep& step) {
    CTexAnimBasic::SLengthPlace& place = frame->LengthPlace();
    if (step.order <= place.ownFrom) return;
    place.ownFrom = step.order;
    place.ownAt = step.at;
}

void Unwait(STexAnimScriptFrames& list) {
    const std::size_t slot = list.lengths.waitingSlot;
    if (slot >= g_lengths.waiting.size() || g_lengths.waiting[slot] != &list) return;
    g_lengths.waiting[slot] = g_lengths.waiting.back();
    g_lengths.waiting[slot]->lengths.waitingSlot = slot;
    g_lengths.waiting.pop_back();
}

// Visits each frame of list's registered entries once, in the order first named, with how
// often they name it and the pass that counted them (CountEntries: the place's lastGiven is its
// last entry that gives a length), at a step each.
template <class Visit>
void VisitRegisteredFrames(const STexAnimScriptFrames& list, Visit&& visit) {
    const unsigned count = RegisteredCount(list);
    const unsigned long long pass = ++g_lengths.passes;
    CountEntries(list, count, pass);
    for (unsigned i = 0; i < count; ++i) {
        CTexAnimBasic* frame = list.frames[i];
        CTexAnimBasic::SLengthPlace& place = frame->LengthPlace();
        if (place.named == 0) continue;  // seen
        CountTexAnimScriptFrameStep();
        const unsigned named = place.named;
        place.named = 0;
        visit(frame, place, named, pass);
    }
}

struct SNodeKey {
    unsigned parent;
    unsigned long long list;
    unsigned named;
    bool gives;
    bool operator==(const SNodeKey& other) const {
        return parent == other.parent && list == other.list && named == other.named && gives == other.gives;
    }
};

struct SNodeKeyHash {
    std::size_t operator()(const SNodeKey& k) const {
        std::size_t h = std::hash<unsigned long long>()(k.list);
        h = h * 1000003u ^ std::hash<unsigned>()(k.parent);
        h = h * 1000003u ^ (std::size_t(k.named) << 1 | std::size_t(k.gives));
        return h;
    }
};

struct SMadeKey {
    unsigned node;
    unsigned long long source;
    unsigned long long sourceAt;
    bool operator==(const SMadeKey& other) const {
        return node == other.node && source == other.source && sourceAt == other.sourceAt;
    }
};

struct SMadeKeyHash {
    std::size_t operator()(const SMadeKey& k) const {
        std::size_t h = std::hash<unsigned long long>()(k.sourceAt);
        h = h * 1000003u ^ std::hash<unsigned long long>()(k.source);
        h = h * 1000003u ^ std::hash<unsigned>()(k.node);
        return h;
    }
};

// Puts the frames of the lists waiting in groups, at once: a sum (or a length set otherwise)
// needs them. Frames that the same lists name the same way, holding what the same step gave
// them, share a group: a frame holds, once given back, what the latest step gave it among the
// makes and claims of the lists that give it a length and the end of one that gave it its last
// (its own length then), as the groups kept all along would say. Costs the lists' entries.
void PutWaitingFramesInGroups() {
    if (g_lengths.grouped) return;
    g_lengths.grouped = true;
    std::vector<STexAnimScriptFrames*> lists;
    lists.swap(g_lengths.waiting);
    // The frames met, and what was found of each: its node, and the latest step giving it what
    // it holds (the step its group keeps, and the list; 0: its own length). A frame waiting
    // stands in no group, so its place's slot says where it stands among them.
    struct SFound {
        unsigned node;
        unsigned long long winningStep;
        unsigned long long sourceAt;
        unsigned long long source;
    };
    std::vector<CTexAnimBasic*> frames;
    std::vector<SFound> found;
    // A frame's node: the lists that name it so far and how; node 0 is none.
    std::unordered_map<SNodeKey, unsigned, SNodeKeyHash> nodes;
    for (STexAnimScriptFrames* list : lists) {
        VisitRegisteredFrames(*list, [&](CTexAnimBasic* frame, CTexAnimBasic::SLengthPlace& place, unsigned named,
                                         unsigned long long) {
            if (place.slot >= frames.size() || frames[place.slot] != frame) {
                place.slot = static_cast<unsigned>(frames.size());
                frames.push_back(frame);
                found.push_back({0, place.ownFrom, place.ownAt, 0});
            }
            SFound& of = found[place.slot];
            const bool gives = GivesFrame(*list, frame, place.lastGiven);
            of.node = nodes.try_emplace(SNodeKey{of.node, list->id, named, gives}, static_cast<unsigned>(nodes.size() + 1))
                          .first->second;
            if (!gives) return;
            const SGivingStep step =
                StepGiving(*list, place.lastGiven != 0 ? list->lengths.entries[place.lastGiven - 1].claimed : 0);
            if (step.order > of.winningStep) {
                of.winningStep = step.order;
                of.sourceAt = step.at;
                of.source = list->id;
            }
        });
    }
    // Every make is set now.
    for (STexAnimScriptFrames* list : lists) list->lengths.pendingAt = 0;
    g_lengths.pending.clear();
    g_lengths.pendingLatest = 0;
    g_lengths.pendingCount = 0;
    std::unordered_map<SMadeKey, STexAnimLengthGroup*, SMadeKeyHash> groups;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const SFound& of = found[i];
        const auto [at, added] = groups.try_emplace(SMadeKey{of.node, of.source, of.sourceAt}, nullptr);
        if (added) {
            auto* group = new STexAnimLengthGroup;
            group->parent = &g_lengths.root;
            group->key.list = kMadeAtOnce;
            group->childSlot = static_cast<unsigned>(g_lengths.root.children.size());
            group->made = ++g_lengths.stamp;
            group->source = of.source;
            group->sourceAt = of.sourceAt;
            g_lengths.root.children.push_back(group);
            ++g_lengths.groups;
            at->second = group;
        }
        Join(*at->second, frames[i]);
    }
    for (STexAnimScriptFrames* list : lists) {
        VisitRegisteredFrames(*list, [&](CTexAnimBasic* frame, CTexAnimBasic::SLengthPlace& place, unsigned named,
                                         unsigned long long pass) {
            STexAnimLengthGroup* group = place.group;
            if (group->recordedPass == pass) return;
            group->recordedPass = pass;
            ++group->records;
            list->lengths.records.push_back({group, 0, named, GivesFrame(*list, frame, place.lastGiven)});
        });
    }
    for (STexAnimScriptFrames* list : lists) {
        for (STexAnimListLengths::SRecord& record : list->lengths.records) {
            record.since = g_lengths.stamp;
            record.group->recordedSince = g_lengths.stamp;
        }
    }
    // The lists reading now put in groups what they read from their registered frames on, at
    // the next sum or at their registration.
    for (STexAnimScriptFrames* list : g_lengths.reading) list->lengths.placed = RegisteredCount(*list);
}

// A sum looks while the frames wait for their groups: a claim of a frame that a list put off
// names, by a list reading now, changes what that list's frames hold.
void NoteReadClaims() {
    bool changed = false;
    for (STexAnimScriptFrames* list : g_lengths.reading) {
        STexAnimListLengths& lengths = list->lengths;
        for (unsigned i = lengths.placed; i < list->frames.Size(); ++i) {
            CountTexAnimScriptFrameStep();
            if (i < lengths.entries.size() && lengths.entries[i].length != 0.f && list->frames[i]->LengthListed())
                changed = true;
        }
        lengths.placed = list->frames.Size();
    }
    if (changed && MadeWhileWaiting()) ChangeLengths();
}

// list, registered while the frames wait for their groups, ends: the frames it gave their
// lengths last hold their own from then on. (A list ends reading only by its registration.)
void ForgetWaitingList(STexAnimScriptFrames& list) {
    STexAnimListLengths& lengths = list.lengths;
    const unsigned count = RegisteredCount(list);
    if (lengths.registered) {
        // A frame's entries claim in the order read: the latest step giving it is its last
        // make or its last entry's claim.
        for (unsigned i = 0; i < count && lengths.givesAny; ++i) {
            const bool entryGives = i < lengths.entries.size() && lengths.entries[i].length != 0.f;
            if (!entryGives && !lengths.everyGiven) continue;
            CountTexAnimScriptFrameStep();
            CTexAnimBasic* frame = list.frames[i];
            if (!SharedByEquality(frame)) continue;
            if (!lengths.everyGiven && Taken(lengths, frame)) continue;
            OwnFrom(frame, StepGiving(list, entryGives ? lengths.entries[i].claimed : 0));
        }
        Unwait(list);
    }
}

// list's read ended while the frames wait for their groups (its entries counted on the frames):
// what it gives is kept, its frames marked as named by a list waiting. What other lists' frames
// hold changes where it claimed frames such lists name. read: it noted its entries as it read
// them (versionAtRead is this read's).
void RegisterWaiting(STexAnimScriptFrames& list, bool everyGiven, bool read) {
    STexAnimListLengths& lengths = list.lengths;
    lengths.namesOthers = false;
    lengths.givesAny = false;
    bool claimsOthers = false;
    // The frames lists named before, shared by equality, and those of them it gives a length.
    unsigned long long namedBefore = 0;
    unsigned long long namedBeforeGiven = 0;
    // From the last entry back: a frame's first entry met is its last, and the first that
    // gives a length met, its last that does. place.named says whether a list named the frame
    // before this one.
    const unsigned long long pass = ++g_lengths.passes;
    for (unsigned i = list.frames.Size(); i-- > 0;) {
        CTexAnimBasic* frame = list.frames[i];
        CTexAnimBasic::SLengthPlace& place = frame->LengthPlace();
        const bool entryGives = i < lengths.entries.size() && lengths.entries[i].length != 0.f;
        if (place.pass != pass) {
            CountTexAnimScriptFrameStep();
            place.pass = pass;
            place.lastGiven = 0;
            place.named = frame->LengthListed() && SharedByEquality(frame) ? 1 : 0;
            lengths.namesOthers = lengths.namesOthers || frame->LengthListed();
            frame->LengthListed() = true;
            namedBefore += place.named;
            if (everyGiven && SharedByEquality(frame)) lengths.givesAny = true;
        } else if (place.lastGiven != 0) {
            continue;
        }
        if (!entryGives) continue;
        place.lastGiven = i + 1;
        const bool shared = SharedByEquality(frame);
        bool given = true;
        // A length the read gave that a later claim within the read took (a nested script's
        // over the same image): the read leaves the frame that one, so the list gives it none.
        if (!everyGiven && shared && lengths.entries[i].claimed != frame->GetLengthClaimedAt()) {
            given = false;
            Kept(lengths).taken.insert(frame);
        }
        if (given && !lengths.oneLength) Kept(lengths).given[frame] = {lengths.entries[i].length, lengths.entries[i].claimed};
        lengths.givesAny = lengths.givesAny || (shared && given);
        claimsOthers = claimsOthers || (place.named != 0 && shared && given);
        if (place.named != 0 && given) ++namedBeforeGiven;
    }
    lengths.waitingSlot = g_lengths.waiting.size();
    lengths.registeredAt = NextTexAnimStep();
    g_lengths.waiting.push_back(&list);
    lengths.registered = true;
    CountGiver(lengths, !lengths.givesAny ? 0 : lengths.oneLength ? 1 : 2, lengths.length);
    // Its claims are the latest of the frames it gives a length (those that nested reads
    // claimed since are not its), unless a make came after them: then its lengths are what
    // those frames hold now, as after a make of it.
    const bool latestClaims = !everyGiven && (lengths.firstClaim == 0 || g_lengths.latestMake < lengths.firstClaim);
    // Unless nothing changed while it read (its claims left every length as it was), it is the
    // last change: by its list, when its claims are the latest.
    if (claimsOthers && (MadeWhileWaiting() || !read || lengths.versionAtRead != g_lengths.lengthsVersion)) {
        if (latestClaims)
            ChangeLengthsBy(list);
        else
            ChangeLengths();
    }
    lengths.holdsWhatItNames = latestClaims && namedBefore == namedBeforeGiven;
    lengths.registeredVersion = g_lengths.lengthsVersion;
}

// The sum of list when it holds what it names (see STexAnimListLengths::holdsWhatItNames) and
// nothing changed since it was registered: each frame holds what list gives it, or its own
// length. A step for each of its entries. False otherwise.
bool SumOfWhatItHolds(STexAnimScriptFrames& list, CExactFloatSum* sum) {
    STexAnimListLengths& lengths = list.lengths;
    if (!lengths.holdsWhatItNames || lengths.registeredVersion != g_lengths.lengthsVersion) return false;
    const unsigned long long pass = MarkGiven(list);
    for (unsigned i = 0, count = RegisteredCount(list); i < count; ++i) {
        CountTexAnimScriptFrameStep();
        ++g_lengths.sumWork;
        CTexAnimBasic* frame = list.frames[i];
        sum->Add(MarkedGiven(list, frame, pass) ? LengthGiven(list, frame) : PlaceOf(frame).noted);
    }
    return true;
}

// Once no frame stands in a group, the groups wait again: every frame of a list registered
// stands in one (a list without frames needs none), as do the frames a read going on put in
// groups, and a make not yet set is of a list whose records hold its groups.
void WaitAgainWhenEmpty() {
    if (!g_lengths.grouped || g_lengths.groups != 0) return;
    g_lengths.grouped = false;
    g_lengths.pending.clear();
    g_lengths.pendingLatest = 0;
    g_lengths.waitingSince = NextTexAnimStep();
}

}  // namespace

CTexAnimLengthGiven::CTexAnimLengthGiven(bool inGroups) : byListBefore_(g_lengths.byList), givenBefore_(g_lengths.given) {
    g_lengths.byList = true;
    g_lengths.given = inGroups;
}

CTexAnimLengthGiven::~CTexAnimLengthGiven() {
    g_lengths.byList = byListBefore_;
    g_lengths.given = givenBefore_;
}

namespace {

// NoteTexAnimFrameRead for an entry that gives a length, or the first of a read, or one that
// a sum looked at meanwhile.
[[gnu::noinline]] void NoteEntryRead(STexAnimScriptFrames& list, bool given, float length, unsigned long long claimed) {
    STexAnimListLengths& lengths = list.lengths;
    if (!lengths.reading) {
        lengths.reading = true;
        lengths.versionAtRead = g_lengths.lengthsVersion;
        g_lengths.reading.push_back(&list);
    }
    // Entries taken over from an earlier read give nothing.
    const unsigned index = list.frames.Size() - 1;
    // Entries past the last that gives a length give none: a read of no lengths keeps none.
    if (given) {
        if (lengths.entries.size() != index) lengths.entries.resize(index);
        lengths.entries.push_back({length, claimed});
        if (lengths.entriesGive && !SameBits(length, lengths.entryLength)) lengths.entriesOfOneLength = false;
        lengths.entriesGive = true;
        lengths.entryLength = length;
    }
    if (given && (lengths.firstClaim == 0 || claimed < lengths.firstClaim)) lengths.firstClaim = claimed;
    if (lengths.mapped) MapEntry(list, index);
}

// NoteTexAnimLength for a frame in a group, or one that a list waiting for its groups names set
// otherwise than by a list.
[[gnu::noinline]] void NoteLengthOfFrameListed(CTexAnimBasic& anim, float length);

}  // namespace

void NoteTexAnimFrameRead(STexAnimScriptFrames& list, bool given, float length, unsigned long long claimed) {
    // Most entries of a read give no length and need nothing more of it.
    const STexAnimListLengths& lengths = list.lengths;
    if (given || !lengths.reading || lengths.mapped) NoteEntryRead(list, given, length, claimed);
}

void RegisterTexAnimFrameList(STexAnimScriptFrames& list, bool everyGiven) {
    STexAnimListLengths& lengths = list.lengths;
    const bool read = lengths.reading;
    StopReading(list);
    // A list read again: its last make is set where it was, before its records go (which
    // needs its groups); then its lengths are the new read's.
    const bool again = lengths.registered;
    if (again) PutWaitingFramesInGroups();
    ApplyMake(list);
    // Makes after its claims decide what the frames it claimed hold.
    if (lengths.firstClaim != 0) ApplyMakesAfter(lengths.firstClaim - 1);
    DropRecords(list);
    lengths.kept.reset();
    lengths.namesOfMade = false;
    lengths.sums.reset();
    lengths.mapped = false;
    lengths.everyGiven = everyGiven;
    lengths.registration = ++g_lengths.registrations;
    lengths.madeVersion = 0;
    // How often each frame is named and its last entry that gives it a length, counted on the
    // frames themselves; and whether every length the list gives is one.
    const bool oneLength = lengths.entriesOfOneLength;
    const bool anyGiven = lengths.entriesGive;
    const float length = lengths.entryLength;
    // (A frame named twice keeps its last length: unequal earlier lengths only cost a map.) An
    // unbound list read again keeps the length it shared out until it shares one anew.
    const bool shareKept = everyGiven && list.lengthIn != 0;
    lengths.oneLength = shareKept || (oneLength && anyGiven);
    lengths.length = shareKept ? list.length : length;
    lengths.registeredCount = list.frames.Size();
    lengths.holdsWhatItNames = false;
    if (!g_lengths.grouped) {
        RegisterWaiting(list, everyGiven, read);
        return;
    }
    const unsigned long long pass = ++g_lengths.passes;
    CountEntries(list, list.frames.Size(), pass);
    // The frames by the group they stand in (the frames of no list yet: the root) and how the
    // list takes them, in the order first named; each group lists its parts.
    struct SPart {
        STexAnimLengthGroup* group;
        STexAnimLengthKey key;
        unsigned count;           // its frames
        STexAnimLengthGroup* to;  // where they go
        unsigned next;            // the next part in its group, plus one (0: none)
    };
    std::vector<SPart> parts;
    // Each frame (named once here) and its part.
    std::vector<std::pair<CTexAnimBasic*, unsigned>> partOf;
    partOf.reserve(list.frames.Size());
    // The frames that lists named before which hold the read's length now, and what they held.
    struct SClaimed {
        const CTexAnimBasic* frame;
        float before;
    };
    std::vector<SClaimed> claimed;
    for (CTexAnimBasic* frame : list.frames) {
        CTexAnimBasic::SLengthPlace& place = frame->LengthPlace();
        if (place.named == 0) continue;  // seen
        bool given = place.lastGiven != 0;
        // A length the read gave that a later claim within the read took (a nested script's
        // over the same image): the read leaves the frame that one, so the list gives it none.
        if (given && !everyGiven && lengths.entries[place.lastGiven - 1].claimed != frame->GetLengthClaimedAt() &&
            SharedByEquality(frame)) {
            given = false;
            Kept(lengths).taken.insert(frame);
        }
        const STexAnimLengthKey key = KeyOf(list, frame, place.named, everyGiven, given,
                                            given ? lengths.entries[place.lastGiven - 1].claimed : 0);
        if (given && !lengths.oneLength)
            Kept(lengths).given[frame] = {lengths.entries[place.lastGiven - 1].length, lengths.entries[place.lastGiven - 1].claimed};
        place.named = 0;
        STexAnimLengthGroup* group = place.group != nullptr ? place.group : &g_lengths.root;
        if (key.holdsIt && group != &g_lengths.root && group->source != list.id) claimed.push_back({frame, ValueIn(*group, frame)});
        if (group->pass != pass) {
            group->pass = pass;
            group->firstPart = 0;
        }
        unsigned part = group->firstPart;
        while (part != 0 && !(parts[part - 1].key == key)) part = parts[part - 1].next;
        if (part == 0) {
            parts.push_back({group, key, 0, group, group->firstPart});
            part = group->firstPart = static_cast<unsigned>(parts.size());
        }
        ++parts[part - 1].count;
        partOf.emplace_back(frame, part - 1);
    }
    // A part that is a whole group stays there, as does one that the list's frames were put in
    // while it read (a sum looked meanwhile); any other takes a group of its own, which frames
    // put there while it read may have taken already: each group is recorded once.
    bool claimsOthers = false;
    lengths.namesOthers = false;
    lengths.givesAny = false;
    for (SPart& part : parts) {
        STexAnimLengthGroup* to = part.group;
        // Frames that lists named before (the root holds those of none, and a group the
        // list's frames were put in while it read holds frames it took from such groups).
        const bool placedWhileRead = to != &g_lengths.root && to->key == part.key;
        const bool namedBefore = to != &g_lengths.root && (!placedWhileRead || to->parent != &g_lengths.root);
        lengths.namesOthers = lengths.namesOthers || namedBefore;
        if (placedWhileRead) to = TakeBackIntoParent(to);
        if (!placedWhileRead && (to == &g_lengths.root || parts[to->firstPart - 1].next != 0 || part.count != to->frames.size()))
            to = Child(part.group, part.key);
        part.to = to;
        if (part.key.holdsIt) {
            to->source = list.id;
            to->sourceAt = NextTexAnimStep();
            claimsOthers = claimsOthers || namedBefore;
        }
        lengths.givesAny = lengths.givesAny || part.key.gives;
        if (to->recordedPass == pass) continue;
        to->recordedPass = pass;
        ++to->records;
        lengths.records.push_back({to, 0, part.key.named, part.key.gives});
    }
    for (const auto& [frame, part] : partOf)
        if (parts[part].to != parts[part].group) Move(frame, parts[part].to);
    // Groups split off these from now on are the list's too; older ones are not.
    for (STexAnimListLengths::SRecord& record : lengths.records) {
        record.since = g_lengths.stamp;
        record.group->recordedSince = g_lengths.stamp;
    }
    lengths.registered = true;
    CountGiver(lengths, !lengths.givesAny ? 0 : lengths.oneLength ? 1 : 2, lengths.length);
    // What the frames of other lists hold changes only where its claims took them, or where
    // lengths it gave before are its no more.
    if (again || (claimsOthers && g_lengths.pendingCount != 0)) {
        ChangeLengths();
        return;
    }
    for (const SClaimed& claim : claimed) ChangeFrameLength(*claim.frame, claim.before, LengthGiven(list, claim.frame));
}

void MakeTexAnimListTheLengthSource(STexAnimScriptFrames& list, unsigned long long step) {
    STexAnimListLengths& lengths = list.lengths;
    lengths.changedBefore = g_lengths.lastChangeBy;
    if (lengths.givesAny) {
        g_lengths.latestMake = std::max(g_lengths.latestMake, step);
        // Nothing changed since its last make; or every list gives one length, and every frame
        // it gives one held a list's since its last make: it changes nothing.
        const bool again = lengths.madeVersion == g_lengths.lengthsVersion;
        const bool same = lengths.madeVersion != 0 && lengths.otherChangesAtMake == g_lengths.otherChanges && GiversGiveOneLength();
        if (!again && !same) ChangeLengthsBy(list);
        // Its groups learn it when a sum or a read needs it (ApplyMakes).
        if (lengths.pendingAt == 0) {
            g_lengths.pending.push_back(list.id);
            ++g_lengths.pendingCount;
        }
        lengths.pendingAt = step;
        g_lengths.pendingLatest = std::max(g_lengths.pendingLatest, step);
    }
    lengths.madeVersion = g_lengths.lengthsVersion;
    lengths.otherChangesAtMake = g_lengths.otherChanges;
}

void ShareTexAnimListLength(STexAnimScriptFrames& list, float length, unsigned long long step) {
    STexAnimListLengths& lengths = list.lengths;
    if (!lengths.registered) return;
    lengths.oneLength = true;
    lengths.length = length;
    if (lengths.kept != nullptr) lengths.kept->given.clear();
    lengths.registration = ++g_lengths.registrations;
    CountGiver(lengths, lengths.givesAny ? 1 : 0, length);
    ChangeLengths();
    MakeTexAnimListTheLengthSource(list, step);
}

float SumTexAnimFrameLengths(STexAnimScriptFrames& list) {
    if (g_lengths.grouped)
        PlaceReadFrames();
    else
        NoteReadClaims();
    STexAnimListLengths& lengths = list.lengths;
    if (SummedVersion(lengths) == g_lengths.lengthsVersion) return lengths.sums->summed;
    CExactFloatSum sum;
    if (!SumOfWhatItHolds(list, &sum) && !SumAfterCoveringMake(list, &sum) && !SumFromChanges(list, &sum)) {
        if (!g_lengths.grouped) {
            PutWaitingFramesInGroups();
            PlaceReadFrames();
        }
        // A list read a moment ago whose frames no list named before holds nothing a make set.
        if (lengths.namesOthers || lengths.madeVersion != 0) ApplyMakes();
        sum = SumOfGroupsOrFrames(list);
    }
    KeepSum(lengths, sum);
    return lengths.sums->summed;
}

void NoteTexAnimFrameLengthsSummed(STexAnimScriptFrames& list, const CExactFloatSum& sum) {
    // A read going on (the script nesting this one) holds frames it claimed, which its
    // registration notes among the changes only later: a sum kept now would count them twice.
    if (!g_lengths.reading.empty()) return;
    KeepSum(list.lengths, sum);
}

void ForgetTexAnimFrameList(STexAnimScriptFrames& list) {
    if (list.lengths.forgotten) return;
    list.lengths.forgotten = true;
    StopReading(list);
    if (!g_lengths.grouped) {
        ForgetWaitingList(list);
    } else {
        // The groups it gives lengths know it as their source, which they find gone: their
        // frames hold what it gave them.
        ApplyMake(list);
        DropRecords(list);
    }
    CountGiver(list.lengths, 0, 0.f);
    if (list.lengths.givesAny) ChangeLengths();
    WaitAgainWhenEmpty();
}

void NoteTexAnimLength(CTexAnimBasic& anim, float length) {
    CTexAnimBasic::SLengthPlace& place = anim.LengthPlace();
    if (place.group == nullptr) {
        // A frame of a list waiting for its groups: a length a list sets changes what it holds;
        // one set otherwise makes it hold a length of its own, which the groups tell.
        if (!g_lengths.grouped && anim.LengthListed()) {
            if (!g_lengths.given) {
                NoteLengthOfFrameListed(anim, length);
                return;
            }
            if (!SameBits(place.noted, length)) ChangeLengths();
        }
        // In no group: nothing but what it holds.
        place.noted = length;
        return;
    }
    NoteLengthOfFrameListed(anim, length);
}

namespace {

void NoteLengthOfFrameListed(CTexAnimBasic& anim, float length) {
    CTexAnimBasic::SLengthPlace& place = anim.LengthPlace();
    const float before = place.noted;
    // A frame of a list waiting for its groups, set by something else than a list.
    if (!g_lengths.grouped && anim.LengthListed() && !g_lengths.given) PutWaitingFramesInGroups();
    STexAnimLengthGroup* group = place.group;
    if (group == nullptr) {
        place.noted = length;
        return;
    }
    // Set otherwise than by a list, it holds a length of its own: what the makes set before
    // comes first.
    if (!g_lengths.given) ApplyMakes();
    if (group->source != 0 && FindTexAnimFrameList(group->source) == nullptr) group->source = 0;
    // What it holds changes: a length of its own set (by a list giving back or claiming what
    // its group does not say it gives, or by something else), or what it held its own.
    if (!g_lengths.given || (!SameBits(before, length) && !GivesWhatItsGroupSays(*group, anim)))
        ChangeFrameLengthIn(*group, anim, length);
    place.noted = length;
    if (!SameBits(before, length)) {
        group->held.Add(before, -1);
        group->held.Add(length);
        if (!SharedByEquality(&anim)) ++g_lengths.ownLengths;
    }
    if (group->source == 0 || g_lengths.given) return;
    // Set by something else than a list (a holder of the image): the frame holds a length of
    // its own, until a list gives it one again. Alone in its group, the group holds it;
    // otherwise the frame goes to the group's child of such frames. Frames set so before, which
    // the make that gave the group its source gave theirs too, hold what the group's hold: they
    // go back to it (once each), so that the frames set so stand in one child however many
    // makes came between.
    STexAnimLengthGroup* own = group;
    if (group->frames.size() != 1) {
        own = Child(group, STexAnimLengthKey{});
        if (own->source != 0 && own->source == group->source && own->sourceAt == group->sourceAt &&
            own->children.empty()) {
            while (!own->frames.empty()) {
                CountTexAnimScriptFrameStep();
                CTexAnimBasic* back = own->frames.back();
                Leave(back);
                Join(*group, back);
            }
        }
        // A source of their own since (a make of a list that names them apart): frames set
        // anew go below them.
        while (own->source != 0 && !own->frames.empty()) own = Child(own, STexAnimLengthKey{});
    }
    own->source = 0;
    own->sourceAt = NextTexAnimStep();
    if (own != group) Move(&anim, own);
}

}  // namespace

void ForgetTexAnimFrame(CTexAnimBasic& anim) {
    STexAnimLengthGroup* group = anim.LengthPlace().group;
    if (group == nullptr) return;
    Leave(&anim);
    FreeIfUnused(group);
    WaitAgainWhenEmpty();
}

bool TexAnimLengthGivenByList() { return g_lengths.byList; }

unsigned long long TexAnimLengthGroups() { return g_lengths.groups; }

unsigned long long TexAnimLengthSumWork() { return g_lengths.sumWork; }

void PutTexAnimFramesInGroupsNow() { PutWaitingFramesInGroups(); }
