#pragma once
// The lengths the frames of script frame lists hold once every make put off is given back, and
// the bound length of a list of them, without giving anything back.
//
// Scripts made from kept reads give their frames back what their reads gave them only once
// something looks (see GiveBackTexAnimFramesForMake). A bound script whose frames its file gives
// no length (FRAME entries) is as long as what its frames hold then: what the last script that
// gave each frame a length gave it. Scripts over the same images, named in turn by a model's
// materials, each make that sum again.
//
// So the frames are kept in groups, each of the frames that the same lists name the same way
// (as often, each giving a length or not): a list's frames are a few groups, however many frames
// it holds. Each group holds what one list gave its frames last, or, none giving one since, what
// the frames hold themselves; a make's list becomes that list in each group it gives lengths
// (once a sum or a read needs it: makes over the same frames in turn set it once), and a sum
// adds up each group's lengths, kept per group and list as the groups change. A read (which
// names its frames anew) splits the groups it names part of, at the cost of its own frames.
//
// The groups are made only once a sum needs them, or a length is set on a frame by something
// else than a list: until then a read costs its entries and nothing more, and a list's end its
// own entries. They are made in one pass over what the lists registered since read (what each
// frame holds once given back is what the latest step gave it: a make of a list that gives it a
// length, a read's claim, or the end of a list that gave it its length, after which it holds its
// own); from then on they are kept as below, until no list is left in them.
//
// Most sums need no group: the lengths' version moves on with every change of what some frame
// holds, and a list keeps its last sum with the version it was found at. What a sum costs:
// - a few steps when nothing changed since the list's last sum;
// - a few steps after the make of a list that gives every frame this one shares a length, or
//   after the read of one whose claims are the latest of those frames (the first time for that
//   pair of lists, a step for each of this list's entries; kept for every such list, however
//   many come in turn);
// - a step for each of its entries when nothing changed since its read, which gave every frame
//   that lists named before a length (a read that waits for its groups);
// - a step for each change since, when every change since was of one frame (a read's claim, a
//   length a holder set) and they are fewer than the list's frames;
// - otherwise a few steps for each group its frames stand in, while they are fewer than a
//   quarter of its entries, or else a step for each of its entries (a group costs what some
//   four frames do: where each holds a frame or two, adding up the frames one by one costs
//   less), plus the groups of the makes not yet set (each make's once).
// A make costs a few steps: one of a list whose frames all hold its lengths already, or, while
// every list giving lengths gives one and the same, that has made before, moves no version.
// The sums are exact (CExactFloatSum), so that grouping does not change them: a bound script's
// length is the exact sum of its frames' lengths, rounded once.
//
// Everything runs on the main thread.

#include "libkestle/core/texanim/ExactFloatSum.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CTexAnimBasic;
struct STexAnimScriptFrames;
struct STexAnimLengthGroup;

// What one list gives its frames and where its frames stand in the groups; held by the list.
struct STexAnimListLengths {
    // Its read's entries, as its frames are (an entry taken over from an earlier read gives
    // none): the length each gives its frame (0: none) and the step of that claim.
    struct SEntry {
        float length = 0.f;
        unsigned long long claimed = 0;
    };
    // Up to its last entry that gives a length. A read's entries mostly give one length each,
    // claimed at one step after another: kept so as their first step and length alone, until an
    // entry is not (then one by one), so that a list costs its entries nothing more than that.
    class CEntries {
    public:
        std::size_t size() const { return count_; }
        SEntry operator[](std::size_t i) const {
            return each_ != nullptr ? (*each_)[i] : SEntry{length_, firstClaimed_ + i};
        }
        // Entries added so give no length.
        void resize(std::size_t count) {
            if (count > count_ || each_ != nullptr) {
                Each().resize(count);
            } else if (count == 0) {
                length_ = 0.f;
                firstClaimed_ = 0;
            }
            count_ = static_cast<unsigned>(count);
        }
        void push_back(const SEntry& entry) {
            if (count_ == 0 && each_ == nullptr) {
                length_ = entry.length;
                firstClaimed_ = entry.claimed;
            } else if (each_ != nullptr || !SameLength(entry.length, length_) || entry.claimed != firstClaimed_ + count_) {
                Each().push_back(entry);
            }
            ++count_;
        }

    private:
        static bool SameLength(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
        // The entries one by one from now on.
        std::vector<SEntry>& Each() {
            if (each_ == nullptr) {
                each_ = std::make_unique<std::vector<SEntry>>();
                each_->reserve(count_ + 1);
                for (std::size_t i = 0; i < count_; ++i) each_->push_back({length_, firstClaimed_ + i});
            }
            return *each_;
        }

        unsigned count_ = 0;  // no more than the list's frames
        float length_ = 0.f;
        unsigned long long firstClaimed_ = 0;
        std::unique_ptr<std::vector<SEntry>> each_;
    };
    CEntries entries;
    // Whether its entries gave lengths, and all the one length entryLength (kept as they are read).
    float entryLength = 0.f;
    bool entriesGive : 1 = false;
    bool entriesOfOneLength : 1 = true;
    bool mapped : 1 = false;  // kept->given and kept->named kept as it reads
    // The one length it gives every frame it gives one (length): an unbound list's share, or
    // the one length of all its entries.
    bool oneLength : 1 = false;
    bool registered : 1 = false;
    bool forgotten : 1 = false;  // ended (ForgetTexAnimFrameList)
    // Registered while the frames wait: whether each frame it names that lists named before is
    // one it gives a length by the latest claim, so that until the lengths' version moves on
    // from registeredVersion its frames hold its lengths or their own.
    bool holdsWhatItNames : 1 = false;
    bool reading : 1 = false;  // frames read but not yet put in groups
    // Whether it names frames that lists named before it (at its registration): the makes of
    // those may set what they hold. Until its first make, no list named its frames since.
    bool namesOthers : 1 = false;
    bool everyGiven : 1 = false;  // an unbound list: it gives all its frames a length
    bool givesAny : 1 = false;    // some of its records give their frames a length
    bool namesOfMade : 1 = false;    // kept->namesOf made
    // What it counts among the lengths the lists give: 0 nothing, 1 one length (lengthBits),
    // 2 lengths of their own.
    int giverKind : 3 = 0;
    float length = 0.f;
    unsigned lengthBits = 0;
    // Its frames when it was registered (a read again appends), and those put in groups while
    // it read.
    unsigned registeredCount = 0;
    unsigned placed = 0;
    // The groups its frames stood in when it was registered, with their descendants made since.
    struct SRecord {
        STexAnimLengthGroup* group;
        unsigned long long since;  // groups split off it after this stamp are the list's too
        unsigned named;            // how often the list names each of its frames
        bool gives;                // whether it gives them a length
    };
    std::vector<SRecord> records;
    // While its frames wait for their groups, its place among the lists that wait.
    std::size_t waitingSlot = 0;
    unsigned long long registeredAt = 0;  // the step of that registration (a claim's group keeps it)
    unsigned long long registeredVersion = 0;
    unsigned long long versionAtRead = 0;  // the lengths' version as its read began
    unsigned long long firstClaim = 0;  // the step of its read's first claim of a length (0: none)
    // Which registration (or length shared out) its lengths are of: what was kept of them
    // before is not theirs.
    unsigned long long registration = 0;
    // Its last make since it was registered: the lengths' version right after it (0: none), the list whose make was the last
    // change of lengths before it (0: something else was), and the count of the changes other
    // than makes then. A make whose sources are not yet set in its groups: its step (0: none).
    unsigned long long madeVersion = 0;
    unsigned long long changedBefore = 0;
    unsigned long long otherChangesAtMake = 0;
    unsigned long long pendingAt = 0;
    // Its last sum (exact, and rounded) and the lengths' version it was found at, and how many
    // groups its last sum by its groups visited: made at its first sum, as most lists (timed
    // ones, those no holder makes) are never summed. None: no sum, and no groups seen.
    struct SSums {
        CExactFloatSum summedExactly;
        float summed = 0.f;
        unsigned long long summedVersion = 0;
        unsigned long long groupsSeen = 0;
    };
    std::unique_ptr<SSums> sums;
    // What only some lists need, made when one first does (see Kept in the .cpp): every list of
    // a model pays a pointer for them.
    struct SGiven {
        float length;
        unsigned long long claimed;
    };
    struct SCovered {
        unsigned long long byRegistration;
        unsigned long long ownLengths;    // the count of changes of lengths frames of their own hold
        bool covers;
        CExactFloatSum sum;
    };
    struct SKept {
        // The frames it gives a length, each with its last entry's: kept only for a list whose
        // lengths are not all one, and, while it reads, once a sum looked meanwhile (with how
        // often it names each frame so far).
        std::unordered_map<const CTexAnimBasic*, SGiven> given;
        std::unordered_map<const CTexAnimBasic*, unsigned> named;
        // How often it names each frame, made when a sum first finds it from changes of frames.
        std::unordered_map<const CTexAnimBasic*, unsigned> namesOf;
        // Its sums after the make of a list that gives every frame it shares a length (see
        // SumTexAnimFrameLengths), by that list: one for each list whose make came before one
        // of its own, as many as its makes at most.
        std::unordered_map<unsigned long long, SCovered> covered;
        // The frames its read gave a length that a later claim within the read took (a nested
        // script's): it gives them none. Empty but for such reads.
        std::unordered_set<const CTexAnimBasic*> taken;
    };
    std::unique_ptr<SKept> kept;
};

// A read's entry: the frame it appended last, given length (claimed at step claimed) when
// given. Called as the read takes the frame (after the claim).
void NoteTexAnimFrameRead(STexAnimScriptFrames& list, bool given, float length, unsigned long long claimed);
// list's read ended (read whole or failed): its frames are put in their groups. everyGiven: an
// unbound list read whole, which shares its length out to all its frames next. Costs the
// list's entries, plus the makes not yet set that came after its first claim (each once).
void RegisterTexAnimFrameList(STexAnimScriptFrames& list, bool everyGiven);
// A make from list (or its length shared out anew, then length) at step: the frames it gives a
// length hold its lengths from now on. A few steps (see above).
void MakeTexAnimListTheLengthSource(STexAnimScriptFrames& list, unsigned long long step);
void ShareTexAnimListLength(STexAnimScriptFrames& list, float length, unsigned long long step);
// The exact sum of what list's frames hold once given back, rounded once; costs as above.
float SumTexAnimFrameLengths(STexAnimScriptFrames& list);
// list's frames, summed one by one while nothing given back is put off (they hold what the
// groups say), come to sum now.
void NoteTexAnimFrameLengthsSummed(STexAnimScriptFrames& list, const CExactFloatSum& sum);
// list ends: its records go, at a step each (and its make not yet set, once); while the
// frames wait for their groups, a step for each of its entries. Called once its frames are
// released at the latest (again, it does nothing).
void ForgetTexAnimFrameList(STexAnimScriptFrames& list);

// An animation's length is now length: the kinds call it as their length changes. Given by a
// list's claim or giving back (see CTexAnimLengthGiven), it is what the groups already say;
// set otherwise, the animation holds a length of its own. A few steps; set otherwise, plus the
// makes not yet set (each once).
void NoteTexAnimLength(CTexAnimBasic& anim, float length);
// An animation ends.
void ForgetTexAnimFrame(CTexAnimBasic& anim);
// Whether the lengths set now are given by a list (see CTexAnimLengthGiven).
bool TexAnimLengthGivenByList();
// The groups alive, for tests: they stay few and go with their frames.
unsigned long long TexAnimLengthGroups();
// The work of the sums so far, for tests: a unit for each entry or change a sum looks at and for
// each list a sum frame by frame looks up, and four for each group it adds up (what a group
// costs against a frame summed by itself).
unsigned long long TexAnimLengthSumWork();
// The groups are made now, as when a sum first needs them (for tests: the sums and makes
// after hold whenever they are made). Costs the entries of the lists registered since.
void PutTexAnimFramesInGroupsNow();

// While one lives, lengths set are given by a list (its claims, its giving back); inGroups: a
// list whose frames are kept in groups, which say what it gives (a copy of a list taken for a
// holder is in none: its frames hold the lengths it sets as their own).
class CTexAnimLengthGiven {
public:
    explicit CTexAnimLengthGiven(bool inGroups = true);
    ~CTexAnimLengthGiven();
    CTexAnimLengthGiven(const CTexAnimLengthGiven&) = delete;
    CTexAnimLengthGiven& operator=(const CTexAnimLengthGiven&) = delete;

private:
    bool byListBefore_;
    bool givenBefore_;
};
