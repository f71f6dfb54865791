#include "libkestle/core/texanim/TexAnimScriptReads.h"

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimManager.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace {

// Script files opened for reading by this thread (see TexAnimScriptFilesRead).
thread_local long long t_filesRead = 0;
// Frames taken, stopped, ... by this thread's scripts (see TexAnimScriptFrameWork).
thread_local long long t_frameWork = 0;

unsigned long long g_scope = 1;
// The CTexAnimScriptReads open, and the scope that the outermost loads made meanwhile share
// while nothing is called between them (0: none yet).
int g_readScopes = 0;
unsigned long long g_loadsScope = 0;
unsigned long long g_loads = 0;
// The timer updates of the managers so far: a read kept from before one holds frames that
// played on since.
unsigned long long g_updates = 0;

// The scripts read whole since the outermost script began (or, while a CTexAnimScriptReads is
// open, since the outermost one opened), by their names as named. Forgotten once the outermost
// script has loaded (or the outermost CTexAnimScriptReads closes): a file may change between
// two loads.
std::unordered_map<std::string, STexAnimScriptFrames*> g_read;

struct SFailedRead {
    const CTexAnimManager* manager = nullptr;
    STexAnimScriptFrames* frames = nullptr;  // one share, null when none
};

// The failed reads kept, by their names as named, as g_read keeps the others.
std::unordered_map<std::string, SFailedRead> g_failed;

// The video descriptions read while reads are kept, by their names as named.
struct SVideoReadKept {
    const CTexAnimManager* manager = nullptr;
    STexAnimVideoRead read;
};
std::unordered_map<std::string, SVideoReadKept> g_videoReads;
thread_local long long t_videoFilesRead = 0;

// The frame lists alive, by id: a frame names the list that gave it its length by id, which
// finds nothing once that list is gone.
unsigned long long g_lastListId = 0;
std::unordered_map<unsigned long long, STexAnimScriptFrames*> g_lists;

// The list starting a frame now (0: none, another holder).
unsigned long long g_startingBy = 0;

// The steps that order the makes from kept reads and the claims of frames (see TexAnimStep).
unsigned long long g_step = 0;

// The makes whose giving back is put off, in the order they were made: the list, by id, and
// the step of that make.
struct SPutOff {
    unsigned long long list;
    unsigned long long at;
};
std::vector<SPutOff> g_putOff;
bool g_settling = false;  // what was put off is being given back

// list notes frame displaced: given, by a list that gives it other flags or length (what list
// gave it is kept); else started by something else. The first record of a frame holds what
// list gave it; a later one only says it was given since.
void NoteDisplaced(STexAnimScriptFrames& list, CTexAnimBasic* frame, bool given) {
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

// Stops the frame of record and gives it back what list gave it: true when that was bound
// flags alone, so that a bound list's length sums its frames again (they may hold others now).
bool GiveBack(STexAnimScriptFrames& list, const STexAnimScriptFrames::SDisplaced& record) {
    CountTexAnimScriptFrameStep();
    CTexAnimBasic* frame = record.frame;
    frame->Stop();
    // Only started, or given anew by the list since.
    if (!record.given || frame->GetGivenBy() == list.id) return false;
    ClaimTexAnimFrame(list, frame, record.lengthGiven);
    frame->SetBoundToGameTime(false);
    frame->SetBoundToRealTime(record.realTime);
    frame->SetBoundToGameTime(record.gameTime);
    if (!record.lengthGiven) return true;
    frame->SetLength(record.length);
    return false;
}

// A bound list's length is the sum of its frames' lengths again.
void SumLength(STexAnimScriptFrames& list) {
    if (!(list.boundToRealTime || list.boundToGameTime)) return;
    float sum = 0.f;
    for (CTexAnimBasic* frame : list.frames) {
        CountTexAnimScriptFrameStep();
        sum += frame->GetLength();
    }
    list.boundLength = sum;
}

}  // namespace

STexAnimScriptFrames::STexAnimScriptFrames(CTexAnimManager* owner) : id(++g_lastListId), manager(owner) {
    g_lists.emplace(id, this);
}

STexAnimScriptFrames::~STexAnimScriptFrames() { g_lists.erase(id); }

void ClaimTexAnimFrame(STexAnimScriptFrames& list, CTexAnimBasic* frame, bool length) {
    if (frame->GetGivenBy() == list.id) {
        if (length) frame->SetGivenBy(list.id, true, ++g_step);
        return;
    }
    if (frame->GetGivenBy() != 0) {
        const auto giver = g_lists.find(frame->GetGivenBy());
        if (giver != g_lists.end()) NoteDisplaced(*giver->second, frame, true);
    }
    frame->SetGivenBy(list.id, length, ++g_step);
}

void NoteTexAnimFrameStarted(const CTexAnimBasic& frame) {
    // Another holder acts on the frame: it finds what the makes gave it.
    if (g_startingBy == 0) SettleTexAnimFramesNow();
    if (frame.GetGivenBy() == 0 || frame.GetGivenBy() == g_startingBy) return;
    const auto giver = g_lists.find(frame.GetGivenBy());
    // The frames a list gives flags are its own: the record names one it holds.
    if (giver != g_lists.end()) NoteDisplaced(*giver->second, const_cast<CTexAnimBasic*>(&frame), false);
}

CTexAnimFrameStarter::CTexAnimFrameStarter(unsigned long long id) : before_(g_startingBy) { g_startingBy = id; }

CTexAnimFrameStarter::~CTexAnimFrameStarter() { g_startingBy = before_; }

void ShareTexAnimScriptFrames(STexAnimScriptFrames* frames) { ++frames->shares; }

void UnshareTexAnimScriptFrames(STexAnimScriptFrames*& frames) {
    if (frames == nullptr) return;
    if (--frames->shares == 0) {
        for (CTexAnimBasic* frame : frames->frames) {
            ++t_frameWork;
            if (frames->manager != nullptr) frames->manager->Release(frame);
        }
        delete frames;
    }
    frames = nullptr;
}

CTexAnimScriptReads::CTexAnimScriptReads() { ++g_readScopes; }

CTexAnimScriptReads::~CTexAnimScriptReads() {
    if (--g_readScopes != 0) return;
    g_loadsScope = 0;
    SettleTexAnimFramesNow();
    ForgetTexAnimScriptReads();
}

void ForgetTexAnimScriptReads(const CTexAnimManager* manager) {
    SettleTexAnimFramesNow();
    for (auto read = g_videoReads.begin(); read != g_videoReads.end();) {
        if (read->second.manager == manager)
            read = g_videoReads.erase(read);
        else
            ++read;
    }
    for (auto read = g_read.begin(); read != g_read.end();) {
        if (read->second->manager != manager) {
            ++read;
            continue;
        }
        UnshareTexAnimScriptFrames(read->second);
        read = g_read.erase(read);
    }
    for (auto read = g_failed.begin(); read != g_failed.end();) {
        if (read->second.manager == manager) {
            UnshareTexAnimScriptFrames(read->second.frames);
            read = g_failed.erase(read);
        } else
            ++read;
    }
}

void NoteTexAnimsUpdated() {
    SettleTexAnimFrames();
    ++g_updates;
}

long long TexAnimScriptFilesRead() { return t_filesRead; }

void CountTexAnimScriptFileRead() { ++t_filesRead; }

long long TexAnimScriptFrameWork() { return t_frameWork; }

void CountTexAnimScriptFrameStep() { ++t_frameWork; }

// ---- Scopes -----------------------------------------------------------------------------------

unsigned long long TexAnimScope() { return g_scope; }

void OpenTexAnimCallScope() {
    SettleTexAnimFrames();
    ++g_scope;
}

void BeginTexAnimOutermostLoad() {
    ++g_loads;
    if (InTexAnimLoadsScope()) return;
    ++g_scope;
    if (g_readScopes != 0) g_loadsScope = g_scope;
}

unsigned long long TexAnimLoads() { return g_loads; }

unsigned long long TexAnimUpdates() { return g_updates; }

bool TexAnimScriptReadsKept() { return g_readScopes != 0; }

bool InTexAnimLoadsScope() { return g_readScopes != 0 && g_loadsScope == g_scope; }

// ---- The reads kept ---------------------------------------------------------------------------

STexAnimScriptFrames* FindTexAnimScriptRead(const nuk::CStr& name, const CTexAnimManager* manager) {
    const auto known = g_read.find(name.GetText());
    return known != g_read.end() && known->second->manager == manager ? known->second : nullptr;
}

void KeepTexAnimScriptRead(const nuk::CStr& name, STexAnimScriptFrames* frames) {
    ShareTexAnimScriptFrames(frames);
    STexAnimScriptFrames*& kept = g_read[name.GetText()];
    UnshareTexAnimScriptFrames(kept);  // one of another manager's, or of an earlier load read anew
    kept = frames;
}

bool FindFailedTexAnimScriptRead(const nuk::CStr& name, const CTexAnimManager* manager,
                                 STexAnimScriptFrames** frames) {
    *frames = nullptr;
    if (g_failed.empty()) return false;
    const auto failed = g_failed.find(name.GetText());
    if (failed == g_failed.end() || failed->second.manager != manager) return false;
    *frames = failed->second.frames;
    return true;
}

void KeepFailedTexAnimScriptRead(const nuk::CStr& name, const CTexAnimManager* manager, STexAnimScriptFrames* frames) {
    if (frames != nullptr) ShareTexAnimScriptFrames(frames);
    SFailedRead& failed = g_failed[name.GetText()];
    UnshareTexAnimScriptFrames(failed.frames);  // one of another manager's, or of an earlier load
    failed.manager = manager;
    failed.frames = frames;
}

void ForgetTexAnimScriptReads() {
    SettleTexAnimFramesNow();
    g_videoReads.clear();
    std::unordered_map<std::string, STexAnimScriptFrames*> reads;
    reads.swap(g_read);
    for (auto& read : reads) UnshareTexAnimScriptFrames(read.second);
    std::unordered_map<std::string, SFailedRead> failed;
    failed.swap(g_failed);
    for (auto& read : failed) UnshareTexAnimScriptFrames(read.second.frames);
}

// ---- Video descriptions -----------------------------------------------------------------------

const STexAnimVideoRead* FindTexAnimVideoRead(const nuk::CStr& name, const CTexAnimManager* manager) {
    if (g_videoReads.empty()) return nullptr;
    const auto known = g_videoReads.find(name.GetText());
    return known != g_videoReads.end() && known->second.manager == manager ? &known->second.read : nullptr;
}

void KeepTexAnimVideoRead(const nuk::CStr& name, const CTexAnimManager* manager, STexAnimVideoRead read) {
    if (!TexAnimScriptReadsKept() && !TexAnimScriptLoading()) return;
    SVideoReadKept& kept = g_videoReads[name.GetText()];
    kept.manager = manager;
    kept.read = std::move(read);
}

long long TexAnimVideoFilesRead() { return t_videoFilesRead; }

void CountTexAnimVideoFileRead() { ++t_videoFilesRead; }

// ---- Frames given back ------------------------------------------------------------------------

unsigned long long TexAnimStep() { return g_step; }

void GiveBackTexAnimFrames(STexAnimScriptFrames& list) {
    if (list.displaced.empty()) return;
    std::vector<STexAnimScriptFrames::SDisplaced> displaced;
    displaced.swap(list.displaced);
    list.displacedAt.clear();
    bool resum = false;
    for (const STexAnimScriptFrames::SDisplaced& record : displaced) resum = GiveBack(list, record) || resum;
    if (resum) SumLength(list);
}

void GiveBackTexAnimFramesForMake(STexAnimScriptFrames& list, bool firstStarts) {
    if ((list.boundToRealTime || list.boundToGameTime) && list.lengthless) {
        // Its length sums what its frames hold now, which what was put off may change.
        SettleTexAnimFramesNow();
        GiveBackTexAnimFrames(list);
        list.madeAt = ++g_step;
        return;
    }
    STexAnimScriptFrames::SDisplaced first;
    if (firstStarts && list.frames.Size() != 0 && TakeRecord(list, list.frames[0], &first)) GiveBack(list, first);
    list.madeAt = ++g_step;
    // Nothing put off and nothing displaced: its frames are as its read left them.
    if (g_putOff.empty() && list.displaced.empty()) return;
    list.giveBackPutOff = true;
    g_putOff.push_back({list.id, list.madeAt});
}

void SettleTexAnimFrames() {
    if (!g_putOff.empty() && !TexAnimScriptLoading()) SettleTexAnimFramesNow();
}

void SettleTexAnimFramesNow() {
    if (g_putOff.empty() || g_settling) return;
    g_settling = true;
    std::vector<SPutOff> putOff;
    putOff.swap(g_putOff);
    // The lists whose last make is put off, the last made first.
    std::vector<STexAnimScriptFrames*> lists;
    for (auto entry = putOff.rbegin(); entry != putOff.rend(); ++entry) {
        const auto found = g_lists.find(entry->list);
        if (found == g_lists.end()) continue;  // no script holds the list any more
        STexAnimScriptFrames& list = *found->second;
        if (list.madeAt != entry->at) continue;  // made again since: that make decides
        list.giveBackPutOff = false;
        lists.push_back(&list);
    }
    // Each frame takes what the last make of a list that holds it gives it, unless a list
    // claimed it after that make (a read, a length given): the list whose make decides, by id
    // (0: the frame stays as it stands). One list decides every frame it holds but those.
    std::unordered_map<const CTexAnimBasic*, unsigned long long> decidedBy;
    for (STexAnimScriptFrames* list : lists) {
        if (lists.size() > 1) {
            for (CTexAnimBasic* frame : list->frames) {
                CountTexAnimScriptFrameStep();
                const auto [decided, added] = decidedBy.try_emplace(frame, list->id);
                if (added && frame->GetClaimedAt() > list->madeAt) decided->second = 0;
            }
        }
        const auto decides = [&](const CTexAnimBasic* frame) {
            if (lists.size() == 1) return frame->GetClaimedAt() <= list->madeAt;
            const auto decided = decidedBy.find(frame);
            return decided != decidedBy.end() && decided->second == list->id;
        };
        std::vector<STexAnimScriptFrames::SDisplaced> displaced;
        displaced.swap(list->displaced);
        list->displacedAt.clear();
        bool resum = false;
        for (const STexAnimScriptFrames::SDisplaced& record : displaced) {
            // The frames a later make or claim decides stay displaced for this list.
            if (decides(record.frame))
                resum = GiveBack(*list, record) || resum;
            else
                KeepRecord(*list, record);
        }
        if (resum) SumLength(*list);
    }
    g_settling = false;
}
