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
    TexAnimPrinted printed;
    STexAnimScriptFrames* frames = nullptr;  // one share, null when none
};

// The failed reads kept, by their names as named, as g_read keeps the others.
std::unordered_map<std::string, SFailedRead> g_failed;

// The frame lists alive, by id: a frame names the list that gave it its length by id, which
// finds nothing once that list is gone.
unsigned long long g_lastListId = 0;
std::unordered_map<unsigned long long, STexAnimScriptFrames*> g_lists;

// The list starting a frame now (0: none, another holder).
unsigned long long g_startingBy = 0;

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

}  // namespace

STexAnimScriptFrames::STexAnimScriptFrames(CTexAnimManager* owner) : id(++g_lastListId), manager(owner) {
    g_lists.emplace(id, this);
}

STexAnimScriptFrames::~STexAnimScriptFrames() { g_lists.erase(id); }

void ClaimTexAnimFrame(STexAnimScriptFrames& list, CTexAnimBasic* frame, bool length) {
    if (frame->GetGivenBy() == list.id) {
        if (length) frame->SetGivenBy(list.id, true);
        return;
    }
    if (frame->GetGivenBy() != 0) {
        const auto giver = g_lists.find(frame->GetGivenBy());
        if (giver != g_lists.end()) NoteDisplaced(*giver->second, frame, true);
    }
    frame->SetGivenBy(list.id, length);
}

void NoteTexAnimFrameStarted(const CTexAnimBasic& frame) {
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
    ForgetTexAnimScriptReads();
}

void ForgetTexAnimScriptReads(const CTexAnimManager* manager) {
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

void NoteTexAnimsUpdated() { ++g_updates; }

long long TexAnimScriptFilesRead() { return t_filesRead; }

void CountTexAnimScriptFileRead() { ++t_filesRead; }

long long TexAnimScriptFrameWork() { return t_frameWork; }

void CountTexAnimScriptFrameStep() { ++t_frameWork; }

// ---- Scopes -----------------------------------------------------------------------------------

unsigned long long TexAnimScope() { return g_scope; }

void OpenTexAnimCallScope() { ++g_scope; }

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

const TexAnimPrinted* FindFailedTexAnimScriptRead(const nuk::CStr& name, const CTexAnimManager* manager,
                                                  STexAnimScriptFrames** frames) {
    *frames = nullptr;
    if (g_failed.empty()) return nullptr;
    const auto failed = g_failed.find(name.GetText());
    if (failed == g_failed.end() || failed->second.manager != manager) return nullptr;
    *frames = failed->second.frames;
    return &failed->second.printed;
}

bool KeepFailedTexAnimScriptRead(const nuk::CStr& name, const CTexAnimManager* manager, TexAnimPrinted printed,
                                 STexAnimScriptFrames* frames) {
    if (frames != nullptr) ShareTexAnimScriptFrames(frames);
    SFailedRead& failed = g_failed[name.GetText()];
    UnshareTexAnimScriptFrames(failed.frames);  // one of another manager's, or of an earlier load
    failed.manager = manager;
    failed.printed = std::move(printed);
    failed.frames = frames;
    return true;
}

void AddToFailedTexAnimScriptRead(const nuk::CStr& name, const CTexAnimManager* manager, const TexAnimPrinted& printed) {
    const auto failed = g_failed.find(name.GetText());
    if (failed == g_failed.end() || failed->second.manager != manager) return;
    failed->second.printed.insert(failed->second.printed.end(), printed.begin(), printed.end());
}

void ForgetTexAnimScriptReads() {
    std::unordered_map<std::string, STexAnimScriptFrames*> reads;
    reads.swap(g_read);
    for (auto& read : reads) UnshareTexAnimScriptFrames(read.second);
    std::unordered_map<std::string, SFailedRead> failed;
    failed.swap(g_failed);
    for (auto& read : failed) UnshareTexAnimScriptFrames(read.second.frames);
}
