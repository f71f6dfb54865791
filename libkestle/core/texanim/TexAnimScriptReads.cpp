#include "libkestle/core/texanim/TexAnimScriptReads.h"

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "NUK/vfs_base.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// Script files opened for reading by this thread (see TexAnimScriptFilesRead).
thread_local long long t_filesRead = 0;
// Frames taken, stopped, ... by this thread's scripts (see TexAnimScriptFrameWork).
thread_local long long t_frameWork = 0;

// Description files opened and names looked for in the file system by this thread (see
// TexAnimVideoFilesRead, TexAnimFileLookups).
thread_local long long t_videoFilesRead = 0;
thread_local long long t_fileLookups = 0;

template <typename T>
using FileMap = std::unordered_map<nuk::SFileIdentity, T, nuk::SFileIdentityHash>;

struct SFailedRead {
    const CTexAnimManager* manager = nullptr;
    STexAnimScriptFrames* frames = nullptr;  // one share, null when none
};

struct SVideoReadKept {
    const CTexAnimManager* manager = nullptr;
    STexAnimVideoRead read;
};

// The makes whose giving back is put off: the list, by id, and the step of that make.
struct SPutOff {
    unsigned long long list;
    unsigned long long at;
};

// Everything the kept reads and the frames they give back hold between calls, in one place.
struct SScriptReadsState {
    unsigned long long scope = 1;
    // The CTexAnimScriptReads open, and the scope that the outermost loads made meanwhile share
    // while nothing is called between them (0: none yet).
    int readScopes = 0;
    unsigned long long loadsScope = 0;
    unsigned long long loads = 0;
    // The timer updates of the managers so far: a read kept from before one holds frames that
    // played on since.
    unsigned long long updates = 0;

    // The scripts read whole since the outermost script began (or, while a CTexAnimScriptReads
    // is open, since the outermost one opened), by the files they read. Forgotten once the
    // outermost script has loaded (or the outermost CTexAnimScriptReads closes): a file may
    // change between two loads.
    FileMap<STexAnimScriptFrames*> read;
    // The files the names found while reads are kept (see TexAnimFileNamed), forgotten with them.
    std::unordered_map<std::string, nuk::SFileIdentity> named;
    // The failed reads kept, by their files, as read keeps the others.
    FileMap<SFailedRead> failed;
    // The video descriptions read while reads are kept, by their files.
    FileMap<SVideoReadKept> videoReads;

    // The frame lists alive, by id: a frame names the list that gave it its length by id, which
    // finds nothing once that list is gone.
    unsigned long long lastListId = 0;
    std::unordered_map<unsigned long long, STexAnimScriptFrames*> lists;

    // The list starting a frame now (0: none, another holder), and the lists whose starts led
    // to it, outermost first (a script's frame that is a script starts its own frames).
    unsigned long long startingBy = 0;
    const CTexAnimFrameStarter* startingThrough = nullptr;  // the innermost starter living

    // The steps that order the makes from kept reads and the claims of frames (see TexAnimStep).
    unsigned long long step = 0;

    // The makes whose giving back is put off, in the order they were made.
    std::vector<SPutOff> putOff;
    bool settling = false;  // what was put off is being given back

    // How often a nested list had frames taken (see NoteNestedChanged).
    unsigned long long nestedChanges = 0;

    // The timer updates and the times set so far: a frame's time moves on only then.
    unsigned long long timeMoves = 0;
};
SScriptReadsState g_state;

// list notes frame displaced: given, by a list that gives it other flags or length (what list
// gave it is kept); else started by something else. The first record of a frame holds what
// list gave it; a later one only says it was given since.
// list (or the lists it nests) had frames taken since: the lists nesting scripts that share it
// make it again at their next make, and so on outwards, each told once until it does. A list
// that many lists nest (one nested script over many images, named by the frames of many
// scripts) is not told to each at each change: each looks at when it changed last as it makes
// (see SNesting::pulled), so a change costs a few steps however many lists nest it.
void NoteNestedChanged(STexAnimScriptFrames& list) {
    if (list.nested == nullptr || (list.nested->outers.empty() && !list.nested->pulled)) return;
    STexAnimScriptFrames::SNested& changed = *list.nested;
    changed.changedAt = ++g_state.nestedChanges;
    if (changed.pulled) return;
    for (const unsigned long long id : changed.outers) {
        ++t_frameWork;
        const auto outer = g_state.lists.find(id);
        if (outer == g_state.lists.end()) continue;
        STexAnimScriptFrames::SNesting& nesting = outer->second->Nesting();
        if (nesting.changed == nullptr) nesting.changed = std::make_unique<STexAnimScriptFrames::SNesting::SChanged>();
        const bool first = nesting.changed->lists.empty();
        if (!nesting.changed->Tell(list.id)) continue;
        if (first) NoteNestedChanged(*outer->second);
    }
}

void NoteDisplaced(STexAnimScriptFrames& list, CTexAnimBasic* frame, bool given) {
    NoteNestedChanged(list);
    const auto [at, added] = list.displacedAt.try_emplace(frame, list.displaced.size());
    if (!added && (!given || list.displaced[at->second].given)) return;
    const STexAnimScriptFrames::SDisplaced record{frame,
                                                  given,
                                                  frame->IsBoundToRealTime(),
                                                  frame->IsBoundToGameTime(),
                                                  frame->IsLengthGiven(),
                                                  frame->GetLength()};
    if (added)
        list.displaced.push_back(record);
    else
        list.displaced[at->second] = record;
}

// Takes frame's record out of list into *record: false when the list has none for it.
bool TakeRecord(STexAnimScriptFrames& list, const CTexAnimBasic* frame, STexAnimScriptFrames::SDisplaced* record) {
    const auto found = list.displacedAt.find(frame);
    if (found == list.displacedAt.end()) return false;
    const std::size_t index = found->second;
    *record = list.displaced[index];
    list.displacedAt.erase(found);
    if (index + 1 != list.displaced.size()) {
        list.displaced[index] = list.displaced.back();
        list.displacedAt[list.displaced[index].frame] = index;
    }
    list.displaced.pop_back();
    return true;
}

// Puts record back among list's.
void KeepRecord(STexAnimScriptFrames& list, const STexAnimScriptFrames::SDisplaced& record) {
    list.displacedAt[record.frame] = list.displaced.size();
    list.displaced.push_back(record);
}

// Gives the frame of record the length list gave it, as the read did: after the shortest one
// the read gave it first, if another.
// An unbound list's read shares out the length a script has before its holder sets one: what
// a holder of one of its scripts shared out since is not what a read gives.
void GiveLengthOf(const STexAnimScriptFrames& list, const STexAnimScriptFrames::SDisplaced& record) {
    if (!list.cutTo.empty()) {
        const auto cut = list.cutTo.find(record.frame);
        if (cut != list.cutTo.end()) record.frame->SetLength(cut->second);
    }
    record.frame->SetLength(list.lengths.everyGiven && list.frames.Size() != 0
                                ? kTexAnimScriptLength / static_cast<float>(list.frames.Size())
                                : record.length);
}

// Stops the frame of record and gives it back what list gave it.
void GiveBack(STexAnimScriptFrames& list, const STexAnimScriptFrames::SDisplaced& record) {
    CountTexAnimScriptFrameStep();
    const CTexAnimLengthGiven givingBack;
    CTexAnimBasic* frame = record.frame;
    frame->Stop();
    // Only started, or given anew by the list since: flags and length, or a length alone while
    // the frame holds the flags the list gave it (see ClaimTexAnimFrameLength).
    if (!record.given) return;
    if (frame->GetGivenBy() == list.id && frame->IsBoundToRealTime() == record.realTime &&
        frame->IsBoundToGameTime() == record.gameTime)
        return;
    ClaimTexAnimFrame(list, frame, record.lengthGiven);
    frame->SetBoundToGameTime(false);
    frame->SetBoundToRealTime(record.realTime);
    frame->SetBoundToGameTime(record.gameTime);
    if (record.lengthGiven) GiveLengthOf(list, record);
}

// Gives the frame of record back the length list gave it, and nothing else: a later make
// gives it its flags (and stops it, when it does).
void GiveBackLength(const STexAnimScriptFrames& list, const STexAnimScriptFrames::SDisplaced& record) {
    CountTexAnimScriptFrameStep();
    const CTexAnimLengthGiven givingBack;
    GiveLengthOf(list, record);
}

// A make whose list does not give the frame of record back (a later make or claim decides it)
// still gave it its length first, which cut its time (a frame's time is cut to each length it is
// given, whatever the order): it is cut so, and keeps the length it holds.
void CutTimeAsGiven(const STexAnimScriptFrames& list, const STexAnimScriptFrames::SDisplaced& record) {
    CountTexAnimScriptFrameStep();
    const CTexAnimLengthGiven givingBack;
    const float length = record.frame->GetLength();
    GiveLengthOf(list, record);
    record.frame->SetLength(length);
}

// Whether list gives frame, one of its own, a length: one its record holds, when something took
// the frame since, or, while the list is its giver, the one it holds (*length, when asked).
bool GivesLength(const STexAnimScriptFrames& list, CTexAnimBasic* frame, float* length = nullptr) {
    const auto found = list.displacedAt.find(frame);
    if (found != list.displacedAt.end()) {
        const STexAnimScriptFrames::SDisplaced& record = list.displaced[found->second];
        // A frame only started since is still the list's (a frame given since has a record
        // that says so).
        if (record.given) {
            if (record.lengthGiven && length != nullptr) *length = record.length;
            return record.lengthGiven;
        }
    }
    if (frame->GetGivenBy() != list.id || !frame->IsLengthGiven()) return false;
    if (length != nullptr) *length = frame->GetLength();
    return true;
}

}  // namespace

STexAnimScriptFrames::STexAnimScriptFrames(CTexAnimManager* owner) : id(++g_state.lastListId), manager(owner) {
    g_state.lists.emplace(id, this);
}

STexAnimScriptFrames::~STexAnimScriptFrames() {
    ForgetTexAnimFrameList(*this);
    g_state.lists.erase(id);
}

STexAnimScriptFrames* FindTexAnimFrameList(unsigned long long id) {
    const auto found = g_state.lists.find(id);
    return found != g_state.lists.end() ? found->second : nullptr;
}

void ClaimTexAnimFrame(STexAnimScriptFrames& list, CTexAnimBasic* frame, bool length) {
    if (frame->GetGivenBy() == list.id) {
        if (length) frame->SetGivenBy(list.id, true, ++g_state.step);
        return;
    }
    if (frame->GetGivenBy() != 0) {
        const auto giver = g_state.lists.find(frame->GetGivenBy());
        if (giver != g_state.lists.end()) NoteDisplaced(*giver->second, frame, true);
    }
    // The list gives the frame anew (an unbound script sharing its length out after a nested
    // script took the frame): what it gave before is no longer what it gives, and the next
    // list that takes the frame notes what it gives now. That something else had the frame
    // meanwhile still stops it at the list's next make, as a read stops it.
    if (!list.displaced.empty()) {
        const auto record = list.displacedAt.find(frame);
        if (record != list.displacedAt.end()) list.displaced[record->second].given = false;
    }
    frame->SetGivenBy(list.id, length, ++g_state.step);
}

void ClaimTexAnimFrameLength(STexAnimScriptFrames& list, CTexAnimBasic* frame) {
    // Another list gave the frame other flags since this one gave it its own: the frame keeps
    // them, as it does under a holder's length, and this list keeps its record of what its read
    // gave the frame, which its next make gives back as its read would.
    if (frame->GetGivenBy() == list.id || list.displaced.empty()) {
        ClaimTexAnimFrame(list, frame, true);
        return;
    }
    const bool realTime = frame->IsBoundToRealTime();  // what was put off given back first
    const bool gameTime = frame->IsBoundToGameTime();
    const auto record = list.displacedAt.find(frame);
    const bool flagsElsewhere = record != list.displacedAt.end() && list.displaced[record->second].given &&
                                (realTime != list.displaced[record->second].realTime ||
                                 gameTime != list.displaced[record->second].gameTime);
    ClaimTexAnimFrame(list, frame, true);
    if (flagsElsewhere) list.displaced[list.displacedAt.find(frame)->second].given = true;
}

void EndTexAnimFramesRead(STexAnimScriptFrames& list) {
    list.displaced.clear();
    list.displacedAt.clear();
    if (list.nesting == nullptr) return;
    if (list.nesting->changed != nullptr) list.nesting->changed->Clear();
    list.nesting->givenBackAt = g_state.nestedChanges;
}

void NoteTexAnimNestedPlace(STexAnimScriptFrames& list, unsigned place, STexAnimScriptFrames& nested) {
    if (nested.nested != nullptr && nested.nested->sharesOutOf != 0) {
        list.Nesting().SetPlace(nested.nested->sharesOutOf, 2 * place);
        list.Nesting().SetPlace(nested.id, 2 * place + 1);
        return;
    }
    list.Nesting().SetPlace(nested.id, 2 * place);
}

namespace {

// nested, at key among list's, is linked to it: told of its changes from now on (or looked at,
// past a few lists nesting it), and changed for it now, as what took its images before is not
// known.
void LinkNested(STexAnimScriptFrames& list, STexAnimScriptFrames& nested) {
    // Past this many lists nesting one, they look at its changes themselves.
    constexpr std::size_t kToldOuters = 8;
    STexAnimScriptFrames::SNesting& outer = *list.nesting;
    if (outer.changed == nullptr) outer.changed = std::make_unique<STexAnimScriptFrames::SNesting::SChanged>();
    outer.changed->Tell(nested.id);
    STexAnimScriptFrames::SNested& nesting = nested.Nested();
    if (nesting.pulled) {
        outer.pulling.push_back(nested.id);
        return;
    }
    nesting.outers.push_back(list.id);
    if (nesting.outers.size() <= kToldOuters) return;
    nesting.pulled = true;
    for (const unsigned long long id : nesting.outers)
        if (STexAnimScriptFrames* nester = FindTexAnimFrameList(id)) nester->Nesting().pulling.push_back(nested.id);
    std::vector<unsigned long long>().swap(nesting.outers);
}

// The lists of list's nested scripts are linked to it at its first make, so that a read made
// into one script pays nothing for them: a step for each of them, once.
void LinkNestedLists(STexAnimScriptFrames& list) {
    if (list.nestedLinked || list.nesting == nullptr) return;
    list.nestedLinked = true;
    STexAnimScriptFrames::SNesting& nesting = *list.nesting;
    std::vector<std::pair<unsigned long long, unsigned>> places;
    if (nesting.firstList != 0) places.emplace_back(nesting.firstList, nesting.firstKey);
    if (nesting.morePlaces != nullptr) places.insert(places.end(), nesting.morePlaces->begin(), nesting.morePlaces->end());
    for (const auto& [id, key] : places) {
        ++t_frameWork;
        STexAnimScriptFrames* nested = FindTexAnimFrameList(id);
        if (nested == nullptr) continue;
        LinkNested(list, *nested);
        // A list its scripts shared out since the read (their parent unbound and timed them)
        // comes after it.
        STexAnimScriptFrames* out = nested->nested != nullptr ? nested->nested->sharedOut : nullptr;
        unsigned known = 0;
        if (out == nullptr || nesting.FindPlace(out->id, &known)) continue;
        nesting.SetPlace(out->id, key | 1u);
        LinkNested(list, *out);
    }
}

}  // namespace

void GiveBackTexAnimNestedLists(STexAnimScriptFrames& list) {
    LinkNestedLists(list);
    if (list.nesting == nullptr) return;
    STexAnimScriptFrames::SNesting& nesting = *list.nesting;
    const unsigned long long since = nesting.givenBackAt;
    nesting.givenBackAt = g_state.nestedChanges;
    for (const unsigned long long id : nesting.pulling) {
        ++t_frameWork;
        const auto found = g_state.lists.find(id);
        if (found == g_state.lists.end() || found->second->nested->changedAt <= since) continue;
        if (nesting.changed == nullptr) nesting.changed = std::make_unique<STexAnimScriptFrames::SNesting::SChanged>();
        nesting.changed->Tell(id);
    }
    if (nesting.changed == nullptr || nesting.changed->lists.empty()) return;
    // The lists told, in their places (giving them back may tell this list of others).
    std::vector<std::pair<unsigned, STexAnimScriptFrames*>> lists;
    for (const unsigned long long id : nesting.changed->lists) {
        ++t_frameWork;
        unsigned place = 0;
        const auto found = g_state.lists.find(id);
        if (nesting.FindPlace(id, &place) && found != g_state.lists.end()) lists.emplace_back(place, found->second);
    }
    nesting.changed->Clear();
    if (lists.size() > 1)
        std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The make starts the list's first frame: what the nested lists give it back is given now.
    CTexAnimBasic* first = list.frames.Size() != 0 ? list.frames[0] : nullptr;
    for (const auto& [place, nested] : lists) {
        GiveBackTexAnimNestedLists(*nested);
        if (first != nullptr && !nested->displaced.empty()) {
            STexAnimScriptFrames::SDisplaced record;
            if (TakeRecord(*nested, first, &record)) GiveBack(*nested, record);
        }
        GiveBackTexAnimFramesForMake(*nested, false, false);
    }
}

void NoteTexAnimFrameStarted(const CTexAnimBasic& frame) {
    // Another holder acts on the frame: it finds what the makes gave it.
    if (g_state.startingBy == 0) SettleTexAnimFramesNow();
    if (frame.GetGivenBy() == 0 || frame.GetGivenBy() == g_state.startingBy) return;
    const auto giver = g_state.lists.find(frame.GetGivenBy());
    if (giver == g_state.lists.end()) return;
    CTexAnimBasic* started = const_cast<CTexAnimBasic*>(&frame);
    // While a script loads or starts what it loaded, a script among the giver's frames that
    // starts the frame (the giver's own image) starts it for the giver, as the giver's read
    // starts it after it claimed and stopped it: what the giver is to give the frame back is
    // given now, before the start, not after it when the make's giving back is settled.
    if (TexAnimScriptLoading() &&
        CTexAnimFrameStarter::StartsThrough(frame.GetGivenBy())) {
        STexAnimScriptFrames::SDisplaced record;
        if (TakeRecord(*giver->second, started, &record)) GiveBack(*giver->second, record);
        return;
    }
    // The frames a list gives flags are its own: the record names one it holds.
    NoteDisplaced(*giver->second, started, false);
}

void NoteTexAnimFrameLengthSet(CTexAnimBasic& frame) {
    // A list's claim or its giving back sets what the list gives.
    if (TexAnimLengthGivenByList()) return;
    // Another holder acts on the frame: it finds what the makes gave it.
    SettleTexAnimFramesNow();
    if (frame.GetGivenBy() == 0 || !frame.IsLengthGiven()) return;
    const auto giver = g_state.lists.find(frame.GetGivenBy());
    if (giver == g_state.lists.end()) return;
    // The giver keeps what it gave (flags and length), and no list gives the frame its length
    // meanwhile.
    NoteDisplaced(*giver->second, &frame, true);
    frame.SetGivenBy(0, true, ++g_state.step);
}

CTexAnimFrameStarter::CTexAnimFrameStarter(unsigned long long id) : id_(id), outer_(g_state.startingThrough) {
    g_state.startingBy = id;
    g_state.startingThrough = this;
}

bool CTexAnimFrameStarter::StartsThrough(unsigned long long id) {
    for (const CTexAnimFrameStarter* starter = g_state.startingThrough; starter != nullptr; starter = starter->outer_)
        if (starter->id_ == id) return true;
    return false;
}

CTexAnimFrameStarter::~CTexAnimFrameStarter() {
    g_state.startingThrough = outer_;
    g_state.startingBy = outer_ != nullptr ? outer_->id_ : 0;
}

void ShareTexAnimScriptFrames(STexAnimScriptFrames* frames) { ++frames->shares; }

void UnshareTexAnimScriptFrames(STexAnimScriptFrames*& frames) {
    if (frames == nullptr) return;
    // What its last make gives its frames back is theirs before the list goes.
    if (frames->shares == 1 && frames->giveBackPutOff) SettleTexAnimFramesNow();
    if (--frames->shares == 0) {
        if (frames->nested != nullptr) UnshareTexAnimScriptFrames(frames->nested->sharedOut);
        // The list's lengths go while its frames are still there to learn it.
        ForgetTexAnimFrameList(*frames);
        for (CTexAnimBasic* frame : frames->frames) {
            ++t_frameWork;
            if (frames->manager != nullptr) frames->manager->Release(frame);
        }
        delete frames;
    }
    frames = nullptr;
}

CTexAnimScriptReads::CTexAnimScriptReads() { ++g_state.readScopes; }

CTexAnimScriptReads::~CTexAnimScriptReads() {
    if (--g_state.readScopes != 0) return;
    g_state.loadsScope = 0;
    SettleTexAnimFramesNow();
    ForgetTexAnimScriptReads();
}

void ForgetTexAnimScriptReads(const CTexAnimManager* manager) {
    SettleTexAnimFramesNow();
    for (auto read = g_state.videoReads.begin(); read != g_state.videoReads.end();) {
        if (read->second.manager == manager)
            read = g_state.videoReads.erase(read);
        else
            ++read;
    }
    for (auto read = g_state.read.begin(); read != g_state.read.end();) {
        if (read->second->manager != manager) {
            ++read;
            continue;
        }
        UnshareTexAnimScriptFrames(read->second);
        read = g_state.read.erase(read);
    }
    for (auto read = g_state.failed.begin(); read != g_state.failed.end();) {
        if (read->second.manager == manager) {
            UnshareTexAnimScriptFrames(read->second.frames);
            read = g_state.failed.erase(read);
        } else
            ++read;
    }
}

void NoteTexAnimsUpdated() {
    SettleTexAnimFrames();
    ++g_state.updates;
    ++g_state.timeMoves;
}

void NoteTexAnimTimeSet() { ++g_state.timeMoves; }

unsigned long long TexAnimTimeMoves() { return g_state.timeMoves; }

long long TexAnimScriptFilesRead() { return t_filesRead; }

void CountTexAnimScriptFileRead() { ++t_filesRead; }

long long TexAnimScriptFrameWork() { return t_frameWork; }

void CountTexAnimScriptFrameStep() { ++t_frameWork; }

// ---- Scopes -----------------------------------------------------------------------------------

unsigned long long TexAnimScope() { return g_state.scope; }

void OpenTexAnimCallScope() {
    SettleTexAnimFrames();
    ++g_state.scope;
}

void BeginTexAnimOutermostLoad() {
    ++g_state.loads;
    if (InTexAnimLoadsScope()) return;
    ++g_state.scope;
    if (g_state.readScopes != 0) g_state.loadsScope = g_state.scope;
}

unsigned long long TexAnimLoads() { return g_state.loads; }

unsigned long long TexAnimUpdates() { return g_state.updates; }

bool TexAnimScriptReadsKept() { return g_state.readScopes != 0; }

bool InTexAnimLoadsScope() { return g_state.readScopes != 0 && g_state.loadsScope == g_state.scope; }

// ---- The reads kept ---------------------------------------------------------------------------

nuk::SFileIdentity TexAnimFileNamed(const nuk::CStr& name) {
    const bool kept = TexAnimScriptReadsKept() || TexAnimScriptLoading();
    if (kept) {
        const auto named = g_state.named.find(name.GetText());
        if (named != g_state.named.end()) return named->second;
    }
    nuk::SFileIdentity file;
    ++t_fileLookups;
    if (g_vfs == nullptr || !g_vfs->GetFileIdentity(name.GetText(), file)) {
        // No file to read: known by its name as written (no system file has an entry).
        file = nuk::SFileIdentity();
        file.entry = name.GetText();
        return file;
    }
    if (kept) g_state.named[name.GetText()] = file;
    return file;
}

long long TexAnimFileLookups() { return t_fileLookups; }

STexAnimScriptFrames* FindTexAnimScriptRead(const nuk::SFileIdentity& file, const CTexAnimManager* manager) {
    if (g_state.read.empty()) return nullptr;
    const auto known = g_state.read.find(file);
    return known != g_state.read.end() && known->second->manager == manager ? known->second : nullptr;
}

void KeepTexAnimScriptRead(const nuk::SFileIdentity& file, STexAnimScriptFrames* frames) {
    ShareTexAnimScriptFrames(frames);
    STexAnimScriptFrames*& kept = g_state.read[file];
    UnshareTexAnimScriptFrames(kept);  // one of another manager's, or of an earlier load read anew
    kept = frames;
}

bool FindFailedTexAnimScriptRead(const nuk::SFileIdentity& file, const CTexAnimManager* manager,
                                 STexAnimScriptFrames** frames) {
    *frames = nullptr;
    if (g_state.failed.empty()) return false;
    const auto failed = g_state.failed.find(file);
    if (failed == g_state.failed.end() || failed->second.manager != manager) return false;
    *frames = failed->second.frames;
    return true;
}

void KeepFailedTexAnimScriptRead(const nuk::SFileIdentity& file, const CTexAnimManager* manager,
                                 STexAnimScriptFrames* frames) {
    if (frames != nullptr) ShareTexAnimScriptFrames(frames);
    SFailedRead& failed = g_state.failed[file];
    UnshareTexAnimScriptFrames(failed.frames);  // one of another manager's, or of an earlier load
    failed.manager = manager;
    failed.frames = frames;
}

void ForgetTexAnimScriptReads() {
    SettleTexAnimFramesNow();
    g_state.videoReads.clear();
    g_state.named.clear();
    FileMap<STexAnimScriptFrames*> reads;
    reads.swap(g_state.read);
    for (auto& read : reads) UnshareTexAnimScriptFrames(read.second);
    FileMap<SFailedRead> failed;
    failed.swap(g_state.failed);
    for (auto& read : failed) UnshareTexAnimScriptFrames(read.second.frames);
}

// ---- Video descriptions -----------------------------------------------------------------------

const STexAnimVideoRead* FindTexAnimVideoRead(const nuk::SFileIdentity& file, const CTexAnimManager* manager) {
    if (g_state.videoReads.empty()) return nullptr;
    const auto known = g_state.videoReads.find(file);
    return known != g_state.videoReads.end() && known->second.manager == manager ? &known->second.read : nullptr;
}

void KeepTexAnimVideoRead(const nuk::SFileIdentity& file, const CTexAnimManager* manager, STexAnimVideoRead read) {
    if (!TexAnimScriptReadsKept() && !TexAnimScriptLoading()) return;
    SVideoReadKept& kept = g_state.videoReads[file];
    kept.manager = manager;
    kept.read = std::move(read);
}

long long TexAnimVideoFilesRead() { return t_videoFilesRead; }

void CountTexAnimVideoFileRead() { ++t_videoFilesRead; }

// ---- Frames given back ------------------------------------------------------------------------

unsigned long long TexAnimStep() { return g_state.step; }

unsigned long long NextTexAnimStep() { return ++g_state.step; }

namespace {

// A frame a list gave a shorter length before its last (a frame named twice, or given its
// share of an unbound script's length) may play on past the shorter one (under the timer, or
// set to a time); a read now cuts its time to it, whoever gives the frame its flags now. The
// list's frames are cut so at a make once a time moved since they were cut last (each move of
// the timer costs every animation already), and only such frames.
void CutPlayedTimes(STexAnimScriptFrames& list) {
    if (list.cutTo.empty() || list.cutIn == g_state.timeMoves) return;
    list.cutIn = g_state.timeMoves;
    const CTexAnimLengthGiven givingBack;
    for (const auto& [frame, cut] : list.cutTo) {
        CountTexAnimScriptFrameStep();
        CTexAnimBasic* played = const_cast<CTexAnimBasic*>(frame);
        const float length = played->GetLength();
        played->SetLength(cut);
        played->SetLength(length);
    }
}

}  // namespace

void GiveBackTexAnimFramesForMake(STexAnimScriptFrames& list, bool firstStarts, bool sums) {
    STexAnimScriptFrames::SDisplaced first;
    if (firstStarts && list.frames.Size() != 0 && !list.displaced.empty() && TakeRecord(list, list.frames[0], &first))
        GiveBack(list, first);
    CutPlayedTimes(list);
    list.madeAt = ++g_state.step;
    // From now on the frames it gives a length hold its lengths, once given back.
    MakeTexAnimListTheLengthSource(list, list.madeAt);
    if (sums && (list.boundToRealTime || list.boundToGameTime) && list.lengthless)
        list.boundLength = SumTexAnimFrameLengths(list);
    // Nothing put off and nothing displaced: its frames are as its read left them.
    if (g_state.putOff.empty() && list.displaced.empty()) return;
    list.giveBackPutOff = true;
    g_state.putOff.push_back({list.id, list.madeAt});
}

bool TexAnimGiveBackPutOff() { return !g_state.putOff.empty(); }

void SettleTexAnimFrames() {
    if (!g_state.putOff.empty() && !TexAnimScriptLoading()) SettleTexAnimFramesNow();
}

void SettleTexAnimFramesNow() {
    if (g_state.putOff.empty() || g_state.settling) return;
    g_state.settling = true;
    std::vector<SPutOff> putOff;
    putOff.swap(g_state.putOff);
    // The lists whose last make is put off, the last made first.
    std::vector<STexAnimScriptFrames*> lists;
    for (auto entry = putOff.rbegin(); entry != putOff.rend(); ++entry) {
        const auto found = g_state.lists.find(entry->list);
        if (found == g_state.lists.end()) continue;  // no script holds the list any more
        STexAnimScriptFrames& list = *found->second;
        if (list.madeAt != entry->at) continue;  // made again since: that make decides
        list.giveBackPutOff = false;
        lists.push_back(&list);
    }
    // Each frame takes the bound flags that the last make of a list holding it gives it, and
    // the length that the last make of a list giving it one gives it, unless a list claimed
    // them after that make (a read, a length given): the lists whose makes decide, by id (0:
    // the frame keeps what it holds). One list decides every frame it holds but those.
    constexpr unsigned long long kUndecided = ~0ull;
    struct SDecided {
        unsigned long long flags = kUndecided;
        unsigned long long length = kUndecided;
    };
    std::unordered_map<const CTexAnimBasic*, SDecided> decided;
    if (lists.size() > 1) {
        for (STexAnimScriptFrames* list : lists) {
            for (CTexAnimBasic* frame : list->frames) {
                CountTexAnimScriptFrameStep();
                SDecided& by = decided[frame];
                if (by.flags == kUndecided) by.flags = frame->GetClaimedAt() <= list->madeAt ? list->id : 0;
                if (by.length == kUndecided && GivesLength(*list, frame))
                    by.length = frame->GetLengthClaimedAt() <= list->madeAt ? list->id : 0;
            }
        }
    }
    for (STexAnimScriptFrames* list : lists) {
        const auto decides = [&](const CTexAnimBasic* frame, bool length) {
            if (lists.size() == 1)
                return (length ? frame->GetLengthClaimedAt() : frame->GetClaimedAt()) <= list->madeAt;
            const SDecided& by = decided.find(frame)->second;
            return (length ? by.length : by.flags) == list->id;
        };
        std::vector<STexAnimScriptFrames::SDisplaced> displaced;
        displaced.swap(list->displaced);
        list->displacedAt.clear();
        for (const STexAnimScriptFrames::SDisplaced& record : displaced) {
            if (decides(record.frame, false)) {
                GiveBack(*list, record);
                continue;
            }
            // Another make gives it its flags (or a claim since): this one may still give it
            // its length, or cut its time to it. It stays displaced for this list.
            if (record.given && record.lengthGiven) {
                if (decides(record.frame, true))
                    GiveBackLength(*list, record);
                else
                    CutTimeAsGiven(*list, record);
            }
            KeepRecord(*list, record);
        }
    }
    g_state.settling = false;
}
