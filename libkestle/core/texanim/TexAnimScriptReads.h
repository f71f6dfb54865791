#pragma once
// The reads of script files kept while a model loads (CTexAnimScriptReads) or while one
// outermost script loads. The promise: while reads are kept, a script file that many holders
// name (the textures of many materials, the frames of many scripts) is read once; the scripts
// that name it again are made from that read and share its frames, or, when the read failed,
// fail alike. What the read printed is printed once, where it was read: the scripts made from
// it print nothing of it again, however many name it. The next model reads the file afresh,
// as it may have changed meanwhile.
//
// It also keeps the scopes that say when a kept read still holds frames as a read now would
// make them, and when the frames that scripts share need not be stopped, unloaded or given a
// length again. Everything runs on the main thread.

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/FileIdentity.h"
#include "libkestle/core/texanim/TexAnimFrameLengths.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CMemUsageList;
class CTexAnimBasic;
class CTexAnimManager;

// The length of a script before it is read or given one (an unbound script's read shares it out).
constexpr float kTexAnimScriptLength = 40.f;

// The frames one script read from its file, in order, each holding one use of its animation;
// the script that read it and the scripts made again from that read share it, so that making,
// stopping, starting, measuring and releasing one of them costs a few steps, not one per
// frame. Its frames do not change once read (a script that reads again into a shared list
// reads into a copy).
struct STexAnimScriptFrames {
    explicit STexAnimScriptFrames(CTexAnimManager* owner);
    ~STexAnimScriptFrames();
    STexAnimScriptFrames(const STexAnimScriptFrames&) = delete;
    STexAnimScriptFrames& operator=(const STexAnimScriptFrames&) = delete;

    const unsigned long long id;  // never another list's, while the run lasts
    int shares = 1;  // scripts (and the reads kept) that hold the list
    CTexAnimManager* manager;
    nuk::CVector<CTexAnimBasic*> frames;
    // What the file said at its end, for the scripts made again from it.
    bool loop = false;
    bool boundToRealTime = false;
    bool boundToGameTime = false;
    float boundLength = 0.f;  // the frames' lengths summed when it was read (bound scripts)
    unsigned long long readIn = 0;  // the scope (a load) that read it, or took it over
    unsigned long long load = 0;    // the outermost load that read it
    // Whether a frame is one that the read made for itself (one that no later read would find
    // by equality: a script, a video, an embedded image, each with a state of its own), not
    // one that any read of its descriptor shares. The scripts of another load (another
    // material's texture) share such frames only while they are as the read left them, each
    // taking copies of its own once it is treated otherwise (see CTexAnimScript::TakeOwnFrames).
    bool ownFrames = false;
    // Whether scripts of other loads share the list (and so frames made for the read).
    bool acrossLoads = false;
    // The timer update in which a script sharing the list across loads stepped to a frame, and
    // that frame: the others step with it (see CTexAnimScript::StepFrame).
    unsigned long long steppedIn = ~0ull;
    unsigned steppedTo = 0;
    unsigned long long updates = 0;  // TexAnimUpdates() when it was read
    // While that scope goes on, the frames started through the list since it last stopped
    // them: all it read were stopped as they were read, and within the scope only the scripts
    // made from it start them (each stopped by its parent before the next is made, or, made
    // for no parent, before it is made).
    std::vector<unsigned> started;
    unsigned long long stoppedIn = 0;   // the call that stopped every frame last
    unsigned long long unloadedIn = 0;  // the call that unloaded every frame last
    unsigned long long lengthIn = 0;    // the scope that gave every frame length last
    float length = 0.f;
    unsigned long long lengthMoves = 0;  // TexAnimTimeMoves() then: a frame's time moved since is cut
    std::unique_ptr<CMemUsageList> report;  // the frames' records, made at the first report
    // The frames that another list gave other bound flags or another length since this one
    // gave them theirs (an image that scripts of other files share), each with what this one
    // had given it, and the frames it gave theirs that something else started since: the next
    // script made from the list stops those and gives them back what it gave them, as a read
    // now would. One record a frame; empty while nothing else touches its frames.
    struct SDisplaced {
        CTexAnimBasic* frame;  // one of frames
        bool given;  // given other flags or length (else only started), with what the list gave:
        bool realTime;
        bool gameTime;
        bool lengthGiven;  // a length the list gave (else the frame's own, which it only summed)
        float length;
    };
    std::vector<SDisplaced> displaced;
    std::unordered_map<const CTexAnimBasic*, std::size_t> displacedAt;  // a frame's record
    // The shortest T_FRAME length the read gave a frame whose length it then set again (an
    // unbound list shares its length out; a frame named twice): a frame's time is cut to each
    // length it is given, so the frame given back is given that one before its last.
    std::unordered_map<const CTexAnimBasic*, float> cutTo;
    unsigned long long cutIn = 0;  // TexAnimTimeMoves() when the list's frames were cut last
    // Whether the read has frames it gave no length (FRAME entries): bound, its length is the
    // sum of what its frames hold when a script is made from it.
    bool lengthless = false;
    // Whether the lists of the scripts among its frames are linked to it yet (see SNesting; at
    // its first make).
    bool nestedLinked = false;
    // The step (see TexAnimStep) at which a script was last made from the list, and whether
    // what that make gives the frames back is still put off (see GiveBackTexAnimFramesForMake).
    unsigned long long madeAt = 0;
    bool giveBackPutOff = false;
    // What only lists of scripts nesting scripts need, made when one first does: every list pays
    // a pointer for it.
    struct SNesting {
        // The lists of the scripts among its frames, each by the last place a script sharing it
        // stands at (twice the place; once more for a list shared out after the read it shares):
        // a make of this list makes those lists again first, in that order, as its read read
        // them (see GiveBackTexAnimNestedLists).
        void SetPlace(unsigned long long list, unsigned key) {
            if (firstList == 0 || firstList == list) {
                firstList = list;
                firstKey = key;
                return;
            }
            if (morePlaces == nullptr) morePlaces = std::make_unique<std::unordered_map<unsigned long long, unsigned>>();
            (*morePlaces)[list] = key;
        }
        // The key of list, or false when it has none.
        bool FindPlace(unsigned long long list, unsigned* key) const {
            if (list == firstList) {
                *key = firstKey;
                return true;
            }
            if (morePlaces == nullptr) return false;
            const auto found = morePlaces->find(list);
            if (found == morePlaces->end()) return false;
            *key = found->second;
            return true;
        }
        // The first such list in place, the others (most scripts nest one) in a map.
        unsigned long long firstList = 0;
        unsigned firstKey = 0;
        std::unique_ptr<std::unordered_map<unsigned long long, unsigned>> morePlaces;
        // Those of them that, nested by many lists, are not told to each as they change (see
        // SNested::pulled): it looks at when each changed last as it makes, against
        // givenBackAt, the count of changes of nested lists when it gave them back last.
        std::vector<unsigned long long> pulling;
        unsigned long long givenBackAt = 0;
        // Those that something took frames from since (at any depth), told so: only they are made
        // again. Made at the first.
        struct SChanged {
            std::vector<unsigned long long> lists;
            std::unordered_set<unsigned long long> told;  // the lists, once they are many
            // Adds list unless it is there: false when it was.
            bool Tell(unsigned long long list) {
                constexpr std::size_t kFewLists = 16;
                if (lists.size() < kFewLists) {
                    for (const unsigned long long each : lists)
                        if (each == list) return false;
                } else {
                    if (told.empty()) told.insert(lists.begin(), lists.end());
                    if (!told.insert(list).second) return false;
                }
                lists.push_back(list);
                return true;
            }
            void Clear() {
                lists.clear();
                told.clear();
            }
        };
        std::unique_ptr<SChanged> changed;
    };
    std::unique_ptr<SNesting> nesting;
    SNesting& Nesting() {
        if (nesting == nullptr) nesting = std::make_unique<SNesting>();
        return *nesting;
    }
    // What only lists of nested scripts need, made when one first does.
    struct SNested {
        // The lists (by id) whose scripts are frames sharing this one, while they are few
        // enough to be told of its changes; past that (pulled), each looks at changedAt, the
        // count of changes of nested lists at its last change, as it makes.
        std::vector<unsigned long long> outers;
        bool pulled = false;
        unsigned long long changedAt = 0;
        // The list (one share of it) of the scripts made from this bound read that the
        // scripts they are frames of unbound, which share their lengths out over these frames
        // (see CTexAnimScript::TakeListToShareOut); null until one does.
        STexAnimScriptFrames* sharedOut = nullptr;
        // For such a list: the id of the read it shares out (0: none).
        unsigned long long sharesOutOf = 0;
    };
    std::unique_ptr<SNested> nested;
    SNested& Nested() {
        if (nested == nullptr) nested = std::make_unique<SNested>();
        return *nested;
    }
    // What the list gives its frames, and the groups they stand in (see TexAnimFrameLengths.h).
    STexAnimListLengths lengths;
};

// The list alive of id, or null.
STexAnimScriptFrames* FindTexAnimFrameList(unsigned long long id);

// The list that is to give frame its bound flags, and its length when length: it becomes the
// frame's giver, and the list that was (when it still lives) notes the frame displaced.
void ClaimTexAnimFrame(STexAnimScriptFrames& list, CTexAnimBasic* frame, bool length);

// list gives frame a length and no flags (an unbound script sharing its length out): it becomes
// the frame's giver as ClaimTexAnimFrame makes it, and, while the frame holds the flags another
// list gave it since this one gave its own, this one keeps its record of what its read gave the
// frame for its next make to give back.
void ClaimTexAnimFrameLength(STexAnimScriptFrames& list, CTexAnimBasic* frame);

// list's read ended: its frames are as it left them, whatever the scripts it nests did to them
// meanwhile.
void EndTexAnimFramesRead(STexAnimScriptFrames& list);
// list read, at place, a script that shares nested (or the list it shares out).
void NoteTexAnimNestedPlace(STexAnimScriptFrames& list, unsigned place, STexAnimScriptFrames& nested);
// A make of list makes the lists of its nested scripts that something took frames from since
// again first (at any depth), as its read would read them; the first frame, which the make
// starts, is given back at once. A step for each such list; the first make links the nested
// lists to list (a step for each) and makes each again.
void GiveBackTexAnimNestedLists(STexAnimScriptFrames& list);

// frame (an image that any read shares) starts: unless the list that gave it its flags starts
// it, that list notes it displaced, as the frame no longer is as its read left it. A start that
// a script among that list's frames makes while a script loads (or starts what it loaded) is
// the list's own: the list gives the frame back first instead, as its read stops the frame
// before it starts it.
void NoteTexAnimFrameStarted(const CTexAnimBasic& frame);
// frame (an image that any read shares) is about to take a length that no list gives it (a
// holder of the image sets it): the list that gave it its length notes it displaced, and gives
// that length back at its next make, as a read of its file would.
void NoteTexAnimFrameLengthSet(CTexAnimBasic& frame);

// ---- Frames given back ------------------------------------------------------------------------
//
// A script made again from a kept read gives its frames back what its read gave them (those
// that something else started or gave other flags or another length since), as a read now
// would. Scripts of files that share image frames, made in turn (the textures of a model's
// materials), would each give back every frame the others took: so while a model loads, what
// each make gives back is put off, bar its first frame, which it starts. The frames get what
// the last of those makes gives each (later makes and reads win over earlier ones) once
// anything looks at them or acts on them otherwise (a holder of an image, a timer update, a
// call on a script, the end of the load); each frame is then given back once however many
// makes came before. The bound flags and the length are decided apart: a list that gives a
// frame its flags alone (a FRAME entry) leaves it the length that the last make or claim
// giving one gave it.

// A step: the makes and the claims of frames are ordered by it. NextTexAnimStep takes the next.
unsigned long long TexAnimStep();
unsigned long long NextTexAnimStep();

// A script is made again from list: gives back its first frame now when firstStarts (the make
// starts it), and the others now or later (see above). sums: the script takes the list's
// length, which for a bound list of frames given no length is the sum of what its frames hold
// once the make gave them back (list.boundLength): found from the groups its frames stand in
// (SumTexAnimFrameLengths), without giving anything back.
void GiveBackTexAnimFramesForMake(STexAnimScriptFrames& list, bool firstStarts, bool sums);
// Whether what a make gives back is put off now.
bool TexAnimGiveBackPutOff();
// Gives back now what the makes put off, unless a script is loading (its makes and reads order
// themselves). Called before anything looks at or acts on a frame from outside the loads.
void SettleTexAnimFrames();
// The same, while a script loads too.
void SettleTexAnimFramesNow();
// Whether a script is loading now, or starting what its load made (defined with the scripts).
bool TexAnimScriptLoading();

// While one lives, the frames started are started by the list of id (and through the lists of
// the ones living before it).
class CTexAnimFrameStarter {
public:
    explicit CTexAnimFrameStarter(unsigned long long id);
    ~CTexAnimFrameStarter();
    CTexAnimFrameStarter(const CTexAnimFrameStarter&) = delete;
    CTexAnimFrameStarter& operator=(const CTexAnimFrameStarter&) = delete;

    // Whether the frames started now are started through the list of id (by it, or by a
    // script among the frames it starts).
    static bool StartsThrough(unsigned long long id);

private:
    unsigned long long id_;
    const CTexAnimFrameStarter* outer_;  // the one living before it
};

// One more share of frames.
void ShareTexAnimScriptFrames(STexAnimScriptFrames* frames);
// Gives up one share of frames (null allowed); the last one gives every frame back. frames
// becomes null.
void UnshareTexAnimScriptFrames(STexAnimScriptFrames*& frames);

// While one is open, every script file read is kept until the outermost one closes: the
// scripts that name a file again (the textures of many materials, the frames of many scripts)
// are made from its one read and share its frames. A model's load opens one, so that a script
// named by many of its materials is read once for the model; the next load reads the file
// afresh, as it may have changed meanwhile. The scripts may play between the loads; what else
// holds their frames leaves them be meanwhile (nothing plays while a model loads). Scopes
// nest; everything runs on the main thread.
class CTexAnimScriptReads {
public:
    CTexAnimScriptReads();
    ~CTexAnimScriptReads();
    CTexAnimScriptReads(const CTexAnimScriptReads&) = delete;
    CTexAnimScriptReads& operator=(const CTexAnimScriptReads&) = delete;
};

// Gives back the reads kept of the scripts of manager, which ends: their frames are its.
void ForgetTexAnimScriptReads(const CTexAnimManager* manager);

// A manager's timer moved its animations on: a read kept before no longer holds frames as a
// read now would make them.
void NoteTexAnimsUpdated();
// An animation's time was set (SetTime), and how often that or a timer update happened so far:
// a frame's time moves on only then.
void NoteTexAnimTimeSet();
unsigned long long TexAnimTimeMoves();

// Script files opened for reading by this thread. A script whose frames name one script file
// reads it once while it loads, however many of its frames (or theirs) name it; tests count
// it.
long long TexAnimScriptFilesRead();
void CountTexAnimScriptFileRead();

// The frames the scripts of this thread took, stopped, unloaded, measured, gave a length,
// reported, wrote or gave back, one step each. The scripts made again from one read of a file
// share its frames, so each of them costs a few steps, not one per frame; tests count it.
long long TexAnimScriptFrameWork();
void CountTexAnimScriptFrameStep();

// ---- Scopes ---------------------------------------------------------------------------------
//
// A scope is the load of one outermost script, or, outside loads, one call of a script's Stop,
// Unload, SetLength or UpdateLength with all that it passes on to frames that are scripts.
// Within a scope nothing starts a frame again once it was stopped (outside loads), lengthens
// its time, or changes a length but the scripts' own calls: a frame list stopped, unloaded or
// given a length within the scope need not be again. 0 is no scope.

// The scope now.
unsigned long long TexAnimScope();
// A call outside loads opens a scope of its own.
void OpenTexAnimCallScope();
// An outermost load begins: it opens a scope of its own, unless reads are kept and it follows
// another load with no call between them (then what the loads before left of the frames read,
// which they stopped, started and gave a length, holds for it too).
void BeginTexAnimOutermostLoad();
// The outermost loads so far: the load of each read is known.
unsigned long long TexAnimLoads();
// The timer updates of the managers so far.
unsigned long long TexAnimUpdates();
// Whether reads are kept (a CTexAnimScriptReads is open).
bool TexAnimScriptReadsKept();
// Whether the scope now is one that the outermost loads share while reads are kept.
bool InTexAnimLoadsScope();

// ---- The reads kept -------------------------------------------------------------------------
//
// A read is kept by the file it read, not by the name that found it: the names that find one
// file (in another letter case, through "./" or "sub/..", a second link to it) find its one
// read, while each holder keeps its name as written.

// The file that name finds in the global file system as a read of it would (see
// nuk::SFileIdentity); a name that finds none is known by itself as written. While reads are
// kept (or a script loads), a name is looked for once: the names that found files are kept
// with the reads, and forgotten with them.
nuk::SFileIdentity TexAnimFileNamed(const nuk::CStr& name);
// The names this thread looked for in the file system so far (see TexAnimFileNamed); tests
// count it.
long long TexAnimFileLookups();

// The read kept of file for manager's scripts, or null.
STexAnimScriptFrames* FindTexAnimScriptRead(const nuk::SFileIdentity& file, const CTexAnimManager* manager);
// Keeps the read of file, the frames list, for the scripts that name it next.
void KeepTexAnimScriptRead(const nuk::SFileIdentity& file, STexAnimScriptFrames* frames);
// Whether a failed read of file is kept for manager's scripts; frames gets the frames it read
// before it failed (null: none).
bool FindFailedTexAnimScriptRead(const nuk::SFileIdentity& file, const CTexAnimManager* manager,
                                 STexAnimScriptFrames** frames);
// Keeps that the read of file by manager's script failed, having read frames (a share of them
// is kept; null allowed).
void KeepFailedTexAnimScriptRead(const nuk::SFileIdentity& file, const CTexAnimManager* manager,
                                 STexAnimScriptFrames* frames);
// Forgets every read kept: the scripts made from them keep their frames.
void ForgetTexAnimScriptReads();

// ---- Video descriptions ---------------------------------------------------------------------
//
// A video's description file is read as a script file is: while reads are kept (a model
// loads, or a script does), a file that many holders name (the textures of many materials,
// the frames of many scripts, each a video of its own) is read once, and printed for once;
// each video named again takes what its read found.

// What the read of a description file found.
struct STexAnimVideoRead {
    bool usable = false;  // read whole, with a size an image can have; else the read printed why
    nuk::CStr oggFile;
    nuk::CStr soundFile;
    bool soundGiven = false;
    float gain = 1.f;
    bool loop = false;
    bool buffered = false;
    bool clearAfterStop = false;
    int width = 0;
    int height = 0;
    unsigned format = 0;
    bool sharedTextureGiven = false;
    std::string sharedTexture;
};

// The read kept of file (see TexAnimFileNamed) for manager's videos, or null.
const STexAnimVideoRead* FindTexAnimVideoRead(const nuk::SFileIdentity& file, const CTexAnimManager* manager);
// Keeps read, of file by manager's video, while reads are kept (else nothing).
void KeepTexAnimVideoRead(const nuk::SFileIdentity& file, const CTexAnimManager* manager, STexAnimVideoRead read);
// Description files opened for reading by this thread; tests count it.
long long TexAnimVideoFilesRead();
void CountTexAnimVideoFileRead();
