#include "libkestle/core/texanim/TexAnimScript.h"

#include "NUK/Assert.h"
#include "NUK/Vector.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimImage.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimScriptReads.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// The script tables are in names mode: the binary form stores the words, the ids are ours.
enum {
    sw_texture = 1, sw_tex_animation, sw_bind_to_real_time, sw_bind_to_game_time, sw_tex_animation_data,
    sw_frame, sw_t_frame, sw_end_of_tex_animation_data, sw_loop, sw_tex_animation_cyclic,
    sw_end_of_tex_animation
};

const char* const kReaderWords[] = {"TEXTURE", "TEX_ANIMATION", "BIND_TO_REAL_TIME", "BIND_TO_GAME_TIME",
                                    "TEX_ANIMATION_DATA", "FRAME", "T_FRAME", "END_OF_TEX_ANIMATION_DATA",
                                    "LOOP", "TEX_ANIMATION_CYCLIC", "END_OF_TEX_ANIMATION"};
const int kReaderIds[] = {sw_texture, sw_tex_animation, sw_bind_to_real_time, sw_bind_to_game_time,
                          sw_tex_animation_data, sw_frame, sw_t_frame, sw_end_of_tex_animation_data,
                          sw_loop, sw_tex_animation_cyclic, sw_end_of_tex_animation};
constexpr int kReaderCount = 11;

// The writer never writes TEX_ANIMATION_CYCLIC.
const char* const kWriterWords[] = {"TEXTURE", "TEX_ANIMATION", "BIND_TO_REAL_TIME", "BIND_TO_GAME_TIME",
                                    "TEX_ANIMATION_DATA", "FRAME", "T_FRAME", "END_OF_TEX_ANIMATION_DATA",
                                    "LOOP", "END_OF_TEX_ANIMATION"};
const int kWriterIds[] = {sw_texture, sw_tex_animation, sw_bind_to_real_time, sw_bind_to_game_time,
                          sw_tex_animation_data, sw_frame, sw_t_frame, sw_end_of_tex_animation_data,
                          sw_loop, sw_end_of_tex_animation};
constexpr int kWriterCount = 10;

void InstallReader(LoadStream* s) { s->SetKeywords(kReaderWords, kReaderIds, nullptr, kReaderCount); }
void InstallWriter(SaveStream* s) { s->SetKeywords(kWriterWords, kWriterIds, nullptr, kWriterCount); }

CConsole* Console() { return thisApp != nullptr ? thisApp->GetConsole() : nullptr; }

// A relative path that stays below the file system's root: no leading separator, no drive,
// no ".." component.
bool StaysInsideRoot(const char* path) {
    if (path == nullptr || path[0] == 0 || path[0] == '/' || path[0] == '\\') return false;
    if (std::strchr(path, ':') != nullptr) return false;
    const char* component = path;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*p == 0) return true;
            component = p + 1;
        }
    }
}

// The scripts being loaded, outermost first, each by its name and the file it found: a frame
// may itself be a script, and a script that contains itself (directly or through others, under
// names that differ, or other spellings of its name) would be loaded without end. Nesting is
// bounded; how many frames name scripts is not, as each file is read once while the outermost
// script loads, however many frames name it.
constexpr int kMaxScriptNesting = 16;
struct SLoading {
    const nuk::CStr* name;
    const nuk::SFileIdentity* file;
};
// What the scripts' loads and calls hold between them, in one place.
struct SScriptLoadState {
    SLoading loading[kMaxScriptNesting];
    int loadingCount = 0;
    // The calls that pass on to every frame nest; the outermost opens a scope (see TexAnimScope).
    int callDepth = 0;
    // A script starts what its load made (Init): part of the load, as far as the frames go.
    bool startingLoaded = false;
};
SScriptLoadState g_load;

bool Loading() { return g_load.loadingCount != 0; }

// The calls that pass on to every frame open a scope of their own, unless a load or another
// such call has one open.
class CFramesCall {
public:
    CFramesCall() {
        if (g_load.callDepth++ == 0 && !Loading()) OpenTexAnimCallScope();
    }
    ~CFramesCall() { --g_load.callDepth; }
    CFramesCall(const CFramesCall&) = delete;
    CFramesCall& operator=(const CFramesCall&) = delete;
};

// 0 when name, which found file, may be loaded now; otherwise -1 after a LOAD_ERROR.
int CheckNesting(const nuk::CStr& name, const nuk::SFileIdentity& file) {
    for (int i = 0; i < g_load.loadingCount; ++i) {
        if (*g_load.loading[i].file == file || g_load.loading[i].name->EqualsNoCase(name)) {
            CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "texture animation \"%s\" contains itself\n", name.GetText());
            return -1;
        }
    }
    if (g_load.loadingCount == kMaxScriptNesting) {
        CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "texture animations nest too deep in \"%s\"\n", name.GetText());
        return -1;
    }
    return 0;
}

// Whether the frames that scripts start through list now are noted in list.started: within
// the scope that read it, while a script loads, or between the loads that go on in that scope.
bool Tracking(const STexAnimScriptFrames& list) {
    return list.readIn == TexAnimScope() && (Loading() || InTexAnimLoadsScope());
}

// The same value, -0 and NaN included: the frames keep the bits they were given.
bool SameLength(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void StopFrames(STexAnimScriptFrames& list) {
    if (Loading() && list.readIn == TexAnimScope()) {
        for (unsigned index : list.started) {
            CountTexAnimScriptFrameStep();
            list.frames[index]->Stop();
        }
        list.started.clear();
        return;
    }
    if (!Loading() && list.stoppedIn == TexAnimScope()) return;
    for (CTexAnimBasic* frame : list.frames) {
        CountTexAnimScriptFrameStep();
        frame->Stop();
    }
    list.started.clear();
    list.stoppedIn = TexAnimScope();
}

void UnloadFrames(STexAnimScriptFrames& list) {
    if (!Loading() && list.unloadedIn == TexAnimScope()) return;
    for (CTexAnimBasic* frame : list.frames) {
        CountTexAnimScriptFrameStep();
        frame->Unload();
    }
    list.unloadedIn = TexAnimScope();
}

void GiveLength(STexAnimScriptFrames& list, float length) {
    // Given already within the scope, and no frame's time moved since (a frame set or played
    // past the length is cut to it as a read now would cut it).
    if (list.lengthIn == TexAnimScope() && SameLength(list.length, length) && list.lengthMoves == TexAnimTimeMoves())
        return;
    // What its last make gave back is given first: the length comes after it.
    if (list.giveBackPutOff) SettleTexAnimFramesNow();
    {
        const CTexAnimLengthGiven given(list.lengths.registered);
        for (CTexAnimBasic* frame : list.frames) {
            CountTexAnimScriptFrameStep();
            ClaimTexAnimFrameLength(list, frame);
            frame->SetLength(length);
        }
    }
    ShareTexAnimListLength(list, length, NextTexAnimStep());
    list.length = length;
    list.lengthIn = TexAnimScope();
    list.lengthMoves = TexAnimTimeMoves();
}

// A read kept from an earlier scope (something was called between two loads) becomes one of
// this scope's as a read of it now would: every frame stopped.
void TakeOver(STexAnimScriptFrames& list) {
    if (list.readIn == TexAnimScope()) return;
    for (CTexAnimBasic* frame : list.frames) {
        CountTexAnimScriptFrameStep();
        frame->Stop();
    }
    list.started.clear();
    list.readIn = TexAnimScope();
}

}  // namespace

bool TexAnimScriptLoading() { return Loading() || g_load.startingLoaded; }

// The frame lists copied in one taking of frames (see CTexAnimScript::TakeOwnFrames), by the
// list each copies: the scripts that share a list share its copy, as the scripts one read
// makes share one list. A list of frames that every read shares is shared, not copied.
class CTexAnimCopies {
public:
    CTexAnimCopies() = default;
    ~CTexAnimCopies() {
        for (auto& copied : lists_) UnshareTexAnimScriptFrames(copied.second);
    }
    CTexAnimCopies(const CTexAnimCopies&) = delete;
    CTexAnimCopies& operator=(const CTexAnimCopies&) = delete;

    // The copy of list (held here until the taking ends), each frame as it stands now; null
    // when one could not be made. always: a list of frames that every read shares is copied too
    // (its frames themselves are shared).
    STexAnimScriptFrames* Of(STexAnimScriptFrames* list, bool always = false) {
        const auto found = lists_.find(list);
        if (found != lists_.end()) return found->second;
        STexAnimScriptFrames* made = list->ownFrames || always ? Copy(*list) : list;
        if (made == nullptr) return nullptr;
        if (made == list) ShareTexAnimScriptFrames(list);
        lists_.emplace(list, made);
        return made;
    }

private:
    STexAnimScriptFrames* Copy(const STexAnimScriptFrames& shared) {
        auto own = std::make_unique<STexAnimScriptFrames>(shared.manager);
        own->loop = shared.loop;
        own->boundToRealTime = shared.boundToRealTime;
        own->boundToGameTime = shared.boundToGameTime;
        own->boundLength = shared.boundLength;
        own->lengthless = shared.lengthless;
        own->readIn = shared.readIn;
        own->load = shared.load;
        own->ownFrames = shared.ownFrames;
        own->updates = shared.updates;
        own->started = shared.started;
        own->stoppedIn = shared.stoppedIn;
        own->unloadedIn = shared.unloadedIn;
        own->lengthIn = shared.lengthIn;
        own->length = shared.length;
        for (CTexAnimBasic* frame : shared.frames) {
            CountTexAnimScriptFrameStep();
            CTexAnimBasic* mine = frame->CopyNow(*this);
            const unsigned before = own->frames.Size();
            if (mine != nullptr) own->frames.Insert(own->frames.end(), 1, mine);
            if (mine == nullptr || own->frames.Size() == before) {
                if (mine != nullptr && shared.manager != nullptr) shared.manager->Release(mine);
                STexAnimScriptFrames* partial = own.release();
                UnshareTexAnimScriptFrames(partial);
                return nullptr;
            }
        }
        return own.release();
    }

    std::unordered_map<const STexAnimScriptFrames*, STexAnimScriptFrames*> lists_;
};

CTexAnimScript::CTexAnimScript(CTexAnimManager* manager) : CTexAnimBasic(manager, TAK_SCRIPT) { NoteLength(m_length); }

CTexAnimScript::~CTexAnimScript() {
    GiveOwedLength();
    ReleaseFrames();
    m_textureId = -1;
}

void CTexAnimScript::ReleaseFrames() {
    UnshareTexAnimScriptFrames(m_frames);
    m_fileName = "";
}

unsigned CTexAnimScript::GetFrameCount() const { return m_frames != nullptr ? m_frames->frames.Size() : 0; }

CTexAnimBasic* CTexAnimScript::GetFrame(unsigned index) const {
    // The frame as the scripts made so far left it.
    SettleTexAnimFrames();
    return index < GetFrameCount() ? m_frames->frames[index] : nullptr;
}

CTexAnimBasic* CTexAnimScript::Frame(unsigned index) const { return m_frames->frames[index]; }

TexAnimDesc* CTexAnimScript::GetCurrentDesc() {
    if (GetFrameCount() == 0) return &m_desc;
    if (m_currAnim < 0 || static_cast<unsigned>(m_currAnim) >= GetFrameCount()) {
        NUK_ASSERT_RLS("currAnim < texList.Size()");
        return &m_desc;
    }
    return Frame(m_currAnim)->GetDesc();
}

int CTexAnimScript::Init(const TexAnimDesc& desc) {
    m_desc.Copy(desc);
    const int result = LoadFromFile(desc);
    const bool before = g_load.startingLoaded;
    g_load.startingLoaded = true;
    StartPlaying();
    g_load.startingLoaded = before;
    return result;
}

int CTexAnimScript::Save(bool binary) {
    if (!StaysInsideRoot(m_fileName.GetText())) {
        CConsole::Printf(Console(), MT_ERROR, 1, "texture animation \"%s\" is not saved outside the file system\n",
                         m_fileName.GetText());
        return -1;
    }
    std::unique_ptr<SaveStream> s(CreateSaveStream(nullptr, m_fileName, binary, false));
    if (!s || s->HasFailed()) return -1;
    // The binary form needs its header to be told from text when the script is loaded again.
    if (binary) s->Begin("TEX_ANIMATION");
    const int result = SaveToStream(s.get());
    if (s->Close() != 0) return -1;
    return result;
}

void CTexAnimScript::Show(int index) {
    m_currAnim = index;
    m_textureId = Frame(index)->GetTextureId();
}

void CTexAnimScript::StartFrame(unsigned index) {
    {
        const CTexAnimFrameStarter starter(m_frames->id);
        Frame(index)->Start();
    }
    if (Tracking(*m_frames)) m_frames->started.push_back(index);
}

void CTexAnimScript::Start() {
    TakeOwnFrames();
    StartPlaying();
}

void CTexAnimScript::StartPlaying() {
    m_playing = true;
    if (GetFrameCount() == 0) return;
    StartFrame(0);
    Show(0);
}

void CTexAnimScript::Stop() {
    TakeOwnFrames();
    StopPlaying();
}

void CTexAnimScript::StopPlaying() {
    const CFramesCall call;
    m_playing = false;
    m_currAnim = 0;
    m_time = 0.f;
    if (m_frames != nullptr) StopFrames(*m_frames);
}

void CTexAnimScript::Unload() {
    const CFramesCall call;
    if (m_playing) return;
    TakeOwnFrames();
    m_currAnim = 0;
    m_time = 0.f;
    if (m_frames != nullptr) UnloadFrames(*m_frames);
}

void CTexAnimScript::SetLength(float length) {
    const CFramesCall call;
    if (IsBound()) return;
    TakeOwnFrames();
    TakeListToShareOut();
    StopPlaying();
    m_length = length;
    NoteLength(length);
    UpdateLength();
}

void CTexAnimScript::SetTime(float t) {
    if (IsBound() || GetFrameCount() == 0) return;
    // Positions outside the script (and NaN) select nothing.
    const double position = static_cast<double>(t) * static_cast<double>(GetFrameCount() - 1);
    if (!(position >= 0.0 && position < static_cast<double>(GetFrameCount()))) return;
    const int index = static_cast<int>(position);
    if (index != m_currAnim) Show(index);
}

void CTexAnimScript::SetFrame(int index) {
    if (IsBound()) return;
    if (index != m_currAnim && index >= 0 && static_cast<unsigned>(index) < GetFrameCount()) Show(index);
}

void CTexAnimScript::Update(float dt) {
    if (!m_playing) return;
    m_time += dt;
    if (m_time >= m_length) m_time = std::fmod(m_time, m_length);
    StepFrame();
}

void CTexAnimScript::StepFrame() {
    if (!IsBound()) return;
    if (GetFrameCount() == 0) {
        m_textureId = -1;
        return;
    }
    if (m_currAnim < 0 || static_cast<unsigned>(m_currAnim) >= GetFrameCount()) {
        NUK_ASSERT_FATAL("Index of animation exceeded script length!\n");
        return;
    }
    if (Frame(m_currAnim)->IsPlaying()) return;
    if (static_cast<unsigned>(m_currAnim) + 1 < GetFrameCount()) {
        ++m_currAnim;
        StepTo(m_currAnim);
    } else if (m_loop) {
        m_currAnim = 0;
        StepTo(0);
    } else {
        // Every script sharing the frames gets there in the same update.
        StopPlaying();
        return;
    }
    m_textureId = Frame(m_currAnim)->GetTextureId();
}

void CTexAnimScript::StepTo(unsigned index) {
    // The scripts that share frames across loads are treated alike, and so step alike, in the
    // same timer update: the first starts the frame, as a read of its own would have started
    // its own frame once; the others find it started.
    STexAnimScriptFrames& list = *m_frames;
    const bool together = !Loading() && list.acrossLoads;
    if (together && list.steppedIn == TexAnimUpdates() && list.steppedTo == index) return;
    StartFrame(index);
    if (!together) return;
    list.steppedIn = TexAnimUpdates();
    list.steppedTo = index;
}

void CTexAnimScript::UpdateLength() {
    const CFramesCall call;
    const unsigned count = GetFrameCount();
    if (!IsBound()) {
        if (count != 0 && !m_lengthOwed) GiveLength(*m_frames, m_length / static_cast<float>(count));
        return;
    }
    // Frames given no length hold what the scripts made before gave them, which, while what
    // those makes give back is put off, the groups of frames tell without giving anything back.
    // The sum is exact, rounded once, as a make finds it.
    if (m_frames != nullptr && m_frames->lengths.registered && TexAnimGiveBackPutOff()) {
        m_length = SumTexAnimFrameLengths(*m_frames);
    } else {
        // Frames of one length one after the other (most scripts' frames are) are added at once.
        CExactFloatSum sum;
        float run = 0.f;
        long long runLength = 0;
        for (unsigned i = 0; i < count; ++i) {
            CountTexAnimScriptFrameStep();
            const float length = Frame(i)->GetLength();
            if (runLength != 0 && std::memcmp(&length, &run, sizeof length) == 0) {
                ++runLength;
                continue;
            }
            if (runLength != 0) sum.Add(run, runLength);
            run = length;
            runLength = 1;
        }
        if (runLength != 0) sum.Add(run, runLength);
        m_length = sum.Rounded();
        // Nothing put off: the frames hold what the groups say, and the next make that finds
        // nothing changed since takes this sum.
        if (m_frames != nullptr && m_frames->lengths.registered) NoteTexAnimFrameLengthsSummed(*m_frames, sum);
    }
    NoteLength(m_length);
}

void CTexAnimScript::GiveOwedLength() {
    if (!m_lengthOwed) return;
    const CFramesCall call;
    m_lengthOwed = false;
    if (GetFrameCount() != 0) GiveLength(*m_frames, m_length / static_cast<float>(GetFrameCount()));
}

CMemUsageList& CTexAnimScript::GetMemUsage(CMemUsageList& list) {
    CTexAnimBasic::GetMemUsage(list);
    list.AddEntry(48 + 4 * static_cast<int>(GetFrameCount()), "TexAnimScript", false);
    if (m_frames == nullptr || m_frames->frames.Size() == 0) return list;
    // What a frame reports does not change while it lives: the list reports its frames once.
    if (m_frames->report == nullptr) {
        auto report = std::make_unique<CMemUsageList>();
        for (CTexAnimBasic* frame : m_frames->frames) {
            CountTexAnimScriptFrameStep();
            frame->GetMemUsage(*report);
        }
        m_frames->report = std::move(report);
    }
    return list.Merge(*m_frames->report);
}

// ---- Script file ------------------------------------------------------------------------------

int CTexAnimScript::LoadFromFile(const TexAnimDesc& desc) {
    if (!Loading()) BeginTexAnimOutermostLoad();
    // The reads are kept by the file that the name finds, whatever its spelling.
    const nuk::SFileIdentity file = TexAnimFileNamed(desc.fileName);
    const SLoading loading{&desc.fileName, &file};
    if (CheckNesting(desc.fileName, file) != 0) {
        m_fileName = desc.fileName;
        return -1;
    }
    // What a read prints is printed once, where the file is read: a script made again from the
    // read, or failing again as it failed, prints nothing of it (as a texture found equal to one
    // held prints nothing of its load).
    STexAnimScriptFrames* failedFrames = nullptr;
    if (FindFailedTexAnimScriptRead(file, m_manager, &failedFrames)) {
        // The frames the read took before it failed are treated as a read now treats them:
        // each stopped (those started or changed since) and given what the read gave it, and
        // the first started, as the script's start starts it. A first frame made for the read
        // alone is nobody else's: the failed read started it.
        if (failedFrames != nullptr) {
            g_load.loading[g_load.loadingCount++] = loading;
            CTexAnimBasic* first = failedFrames->frames.Size() != 0 ? failedFrames->frames[0] : nullptr;
            const bool firstStarts = first != nullptr && CTexAnimManager::MayEqualLater(first, *first->GetDesc());
            GiveBackTexAnimNestedLists(*failedFrames);
            GiveBackTexAnimFramesForMake(*failedFrames, firstStarts, false);
            TakeOver(*failedFrames);
            StopFrames(*failedFrames);
            if (firstStarts) {
                const CTexAnimFrameStarter starter(failedFrames->id);
                first->Start();
                if (Tracking(*failedFrames)) failedFrames->started.push_back(0);
            }
            --g_load.loadingCount;
        }
        m_fileName = desc.fileName;
        return -1;
    }
    STexAnimScriptFrames* const known = FindTexAnimScriptRead(file, m_manager);
    int result = 0;
    // A read is made again for a script while what a read now would make is what it holds:
    // within the outermost load that read it; at any time while its frames are all shared by
    // equality (any read shares them); and, for a script made for no parent (a material's
    // texture), while nothing was called and no timer moved the frames on since it was read.
    // The scripts of other loads then share frames that a read makes for itself, until one is
    // treated otherwise than the others (see TakeOwnFrames).
    const auto asReadNow = [&](const STexAnimScriptFrames& read) {
        return read.load == TexAnimLoads() || !read.ownFrames ||
               (g_load.loadingCount == 0 && read.readIn == TexAnimScope() && read.updates == TexAnimUpdates());
    };
    if (known != nullptr && asReadNow(*known)) {
        STexAnimScriptFrames* frames = known;
        if (frames->ownFrames && frames->load != TexAnimLoads()) frames->acrossLoads = true;
        g_load.loading[g_load.loadingCount++] = loading;
        GiveBackTexAnimNestedLists(*frames);
        GiveBackTexAnimFramesForMake(*frames, true, true);
        TakeOver(*frames);
        // A script made for no parent (a material's texture) does itself what reading it
        // does to the frames: stops each (those started since they were last stopped) before
        // it starts its first, and gives each its share of its length.
        const bool outermost = g_load.loadingCount == 1;
        if (outermost) StopFrames(*frames);
        result = MakeFrom(frames);
        if (outermost) GiveOwedLength();
        --g_load.loadingCount;
    } else {
        LoadStream* s = OpenLoadStream(nullptr, desc.fileName);
        if (s == nullptr) {
            CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "Can't open \"%s\"\n", desc.fileName.GetText());
            return -1;
        }
        CountTexAnimScriptFileRead();
        g_load.loading[g_load.loadingCount++] = loading;
        result = LoadFromStream(s);
        --g_load.loadingCount;
        // The frames are as the read left them: what the scripts it nests took from it while it
        // read is not taken from it since.
        if (m_frames != nullptr) EndTexAnimFramesRead(*m_frames);
        if (result != 0) CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", desc.fileName.GetText());
        delete s;
        // A failed read gives its frames what it read of them all the same.
        if (result != 0 && m_frames != nullptr && m_frames->lengths.reading) RegisterTexAnimFrameList(*m_frames, false);
        // Only a frame's script may be named again while the outermost one loads; while reads
        // are kept, the outermost one too. A script that fails is kept as its descriptor,
        // which later frames naming it find; its read is kept too, and each script that names
        // it again fails alike.
        if (Loading() || TexAnimScriptReadsKept()) {
            if (result == 0)
                KeepTexAnimScriptRead(file, m_frames);
            else
                KeepFailedTexAnimScriptRead(file, m_manager, m_frames);
        }
    }
    if (!Loading() && !TexAnimScriptReadsKept()) ForgetTexAnimScriptReads();
    m_fileName = desc.fileName;
    return result;
}

int CTexAnimScript::LoadFromStream(LoadStream* s) {
    if (OwnFrames() != 0) return -1;
    InstallReader(s);
    if (s->GetKey() != sw_tex_animation) return -1;
    if (s->GetString() == nullptr) return -1;
    SetBoundToRealTime(false);
    SetBoundToGameTime(false);
    for (;;) {
        switch (s->GetKey()) {
        case sw_bind_to_real_time:
            SetBoundToGameTime(false);
            SetBoundToRealTime(true);
            break;
        case sw_bind_to_game_time:
            SetBoundToRealTime(false);
            SetBoundToGameTime(true);
            break;
        case sw_loop: m_loop = s->GetInt() == 1; break;
        case sw_tex_animation_cyclic: m_loop = true; break;
        case sw_tex_animation_data:
            if (ReadDataSection(s) != 0) return -1;
            break;
        case sw_end_of_tex_animation:
            m_frames->loop = m_loop;
            m_frames->boundToRealTime = m_boundToRealTime;
            m_frames->boundToGameTime = m_boundToGameTime;
            return Finish(false);
        default: return -1;
        }
    }
}

int CTexAnimScript::OwnFrames() {
    if (m_frames != nullptr && m_frames->shares == 1) {
        // The frames read now claim theirs after what the last make gave back.
        if (m_frames->giveBackPutOff) SettleTexAnimFramesNow();
        m_frames->report.reset();  // the frames read now report too
        return 0;
    }
    auto own = std::make_unique<STexAnimScriptFrames>(m_manager);
    own->readIn = TexAnimScope();
    own->load = TexAnimLoads();
    own->updates = TexAnimUpdates();
    own->cutIn = TexAnimTimeMoves();
    if (m_frames != nullptr) {
        own->ownFrames = m_frames->ownFrames;
        // A read appends to the frames read before; the scripts that share those keep them.
        own->frames = m_frames->frames;
        if (own->frames.Size() != m_frames->frames.Size()) return -1;
        for (CTexAnimBasic* frame : own->frames) {
            CountTexAnimScriptFrameStep();
            frame->AddRef();
        }
        UnshareTexAnimScriptFrames(m_frames);
    }
    m_frames = own.release();
    return 0;
}

int CTexAnimScript::Finish(bool again) {
    if (!again) {
        // Its frames go in their groups, an unbound list's all given the length it shares out.
        RegisterTexAnimFrameList(*m_frames, !IsBound());
        UpdateLength();
        m_frames->boundLength = m_length;
    } else if (IsBound()) {
        m_length = m_frames->boundLength;
        NoteLength(m_length);
    } else {
        // The frames got this share when they were read; the parent that made this script
        // sets its length next, often to the share the scripts before gave the frames: the
        // share is given then, once (AddFrame).
        m_lengthOwed = true;
    }
    m_currAnim = 0;
    // A script without frames has nothing to show.
    if (GetFrameCount() == 0) return -1;
    StartFrame(0);
    Show(0);
    StepFrame();
    return 0;
}

int CTexAnimScript::ReadDataSection(LoadStream* s) {
    for (;;) {
        float duration = 0.f;
        switch (s->GetKey()) {
        case sw_frame: break;
        case sw_t_frame: duration = s->GetFloat(); break;
        case sw_end_of_tex_animation_data: return 0;
        default:
            CConsole::Printf(Console(), MT_LOAD_ERROR, 0, "Incorrect key in TEX_ANIMATION_DATA, tmp: %s\n",
                             s->GetTokenBuffer());
            return -1;
        }
        auto desc = std::make_unique<TexAnimDesc>(GetTextureManager());
        if (s->GetKey() != sw_texture)
            NUK_ASSERT_RLS("TEXTURE expected, error before \"%s\"\n", s->GetTokenBuffer());
        // A frame is made from what its block holds, even when the block has an error.
        desc->LoadFromStream(s, GetMaxAnisotropy());
        InstallReader(s);
        if (AddFrame(*desc, duration) != 0) return -1;
    }
}

int CTexAnimScript::AddFrame(const TexAnimDesc& desc, float duration) {
    CTexAnimBasic* frame = m_manager != nullptr ? m_manager->Get(desc, true) : nullptr;
    if (frame == nullptr) return -1;
    nuk::CVector<CTexAnimBasic*>& frames = m_frames->frames;
    const unsigned before = frames.Size();
    frames.Insert(frames.end(), 1, frame);
    if (frames.Size() == before) {
        m_manager->Release(frame);
        return -1;
    }
    // A frame that no later read would find (made for this read, with a state of its own).
    signed char& shared = frame->SharedByEquality();
    if (shared < 0) shared = CTexAnimManager::MayEqualLater(frame, *frame->GetDesc()) ? 1 : 0;
    if (shared == 0) m_frames->ownFrames = true;
    if (duration == 0.f) m_frames->lengthless = true;
    CountTexAnimScriptFrameStep();
    // A length this read sets again (an unbound script shares its length out at its end; a
    // frame named twice) is kept when it is the shortest, for the frame given back.
    if (duration != 0.f && duration == duration) {
        const bool again = frame->GetGivenBy() == m_frames->id && frame->IsLengthGiven();
        if (again || !IsBound()) {
            const auto [cut, added] = m_frames->cutTo.try_emplace(frame, duration);
            if (again && added) cut->second = frame->GetLength();
            // A length that is not a number cuts nothing.
            if (duration < cut->second || cut->second != cut->second) cut->second = duration;
        }
    }
    ClaimTexAnimFrame(*m_frames, frame, duration != 0.f);
    NoteTexAnimFrameRead(*m_frames, duration != 0.f, duration, frame->GetLengthClaimedAt());
    frame->Stop();
    frame->SetBoundToGameTime(false);
    frame->SetBoundToRealTime(m_boundToRealTime);
    frame->SetBoundToGameTime(m_boundToGameTime);
    if (duration != 0.f) {
        const CTexAnimLengthGiven given;
        frame->SetLength(duration);
    }
    if (frame->GetKind() == TAK_SCRIPT) {
        auto* script = static_cast<CTexAnimScript*>(frame);
        script->GiveOwedLength();
        if (script->m_frames != nullptr) NoteTexAnimNestedPlace(*m_frames, before, *script->m_frames);
    }
    return 0;
}

void CTexAnimScript::TakeOwnFrames() {
    if (m_frames == nullptr || !m_frames->acrossLoads || m_frames->shares == 1 || m_manager == nullptr) return;
    CTexAnimCopies copies;
    STexAnimScriptFrames* own = copies.Of(m_frames);
    // No room: it goes on sharing them, as the others do.
    if (own == nullptr) return;
    ShareTexAnimScriptFrames(own);
    UnshareTexAnimScriptFrames(m_frames);
    m_frames = own;
    // The manager updates a script's frames before it, as it would the frames it read.
    m_manager->MoveToEnd(this);
}

void CTexAnimScript::TakeListToShareOut() {
    if (m_frames == nullptr || m_frames->shares == 1 || m_manager == nullptr) return;
    // A read unbound shares its length out itself: every script made from it does so alike.
    if (!m_frames->boundToRealTime && !m_frames->boundToGameTime) return;
    // The scripts made from the read that their parents unbound share one list of their own,
    // as the scripts made from it share the read's.
    STexAnimScriptFrames::SNested& nesting = m_frames->Nested();
    if (nesting.sharedOut == nullptr) {
        CTexAnimCopies copies;
        STexAnimScriptFrames* own = copies.Of(m_frames, true);
        // No room: it goes on sharing them.
        if (own == nullptr) return;
        ShareTexAnimScriptFrames(own);
        own->Nested().sharesOutOf = m_frames->id;
        nesting.sharedOut = own;
    }
    STexAnimScriptFrames* own = nesting.sharedOut;
    ShareTexAnimScriptFrames(own);
    UnshareTexAnimScriptFrames(m_frames);
    m_frames = own;
    m_manager->MoveToEnd(this);
}

CTexAnimBasic* CTexAnimScript::CopyNow(CTexAnimCopies& copies) {
    if (m_manager == nullptr) return nullptr;
    STexAnimScriptFrames* frames = nullptr;
    if (m_frames != nullptr && (frames = copies.Of(m_frames)) == nullptr) return nullptr;
    auto* copy = new (std::nothrow) CTexAnimScript(m_manager);
    if (copy == nullptr) return nullptr;
    copy->m_desc.Copy(m_desc);
    copy->SetShared(m_shared);
    copy->m_boundToRealTime = m_boundToRealTime;
    copy->m_boundToGameTime = m_boundToGameTime;
    // After its frames in the list: updated after them, as the script it copies.
    if (!m_manager->Adopt(copy)) {
        delete copy;
        return nullptr;
    }
    copy->m_textureId = m_textureId;
    copy->m_playing = m_playing;
    copy->m_length = m_length;
    copy->NoteLength(m_length);
    copy->m_time = m_time;
    copy->m_currAnim = m_currAnim;
    copy->m_loop = m_loop;
    copy->m_lengthOwed = m_lengthOwed;
    copy->m_fileName = m_fileName;
    if (frames != nullptr) ShareTexAnimScriptFrames(frames);
    copy->m_frames = frames;
    // It shows the copy of the frame this one shows.
    if (frames != nullptr && frames != m_frames) {
        for (unsigned i = 0; i < frames->frames.Size(); ++i) {
            if (Frame(i)->GetTextureId() != m_textureId) continue;
            copy->m_textureId = frames->frames[i]->GetTextureId();
            break;
        }
    }
    return copy;
}

int CTexAnimScript::MakeFrom(STexAnimScriptFrames* frames) {
    UnshareTexAnimScriptFrames(m_frames);
    ShareTexAnimScriptFrames(frames);
    m_frames = frames;
    m_loop = frames->loop;
    SetBoundToGameTime(false);
    SetBoundToRealTime(frames->boundToRealTime);
    SetBoundToGameTime(frames->boundToGameTime);
    return Finish(true);
}

int CTexAnimScript::SaveToStream(SaveStream* s) {
    InstallWriter(s);
    s->WriteKeyStringLine(sw_tex_animation, "noname");
    s->IncIndent();
    s->WriteKeyIntLine(sw_loop, m_loop ? 1 : 0);
    if (m_boundToRealTime) s->WriteKeyLine(sw_bind_to_real_time);
    if (m_boundToGameTime) s->WriteKeyLine(sw_bind_to_game_time);
    s->WriteKeyLine(sw_tex_animation_data);
    s->IncIndent();
    for (unsigned i = 0; i < GetFrameCount(); ++i) {
        CTexAnimBasic* frame = Frame(i);
        CountTexAnimScriptFrameStep();
        s->WriteKeyFloatLine(sw_t_frame, frame->GetLength());
        s->IncIndent();
        s->WriteKeyLine(sw_texture);
        frame->GetDesc()->SaveToStream(s, -1, GetMaxAnisotropy());
        InstallWriter(s);
        s->DecIndent();
    }
    s->DecIndent();
    s->WriteKeyLine(sw_end_of_tex_animation_data);
    s->DecIndent();
    s->WriteKeyLine(sw_end_of_tex_animation);
    return 0;
}
