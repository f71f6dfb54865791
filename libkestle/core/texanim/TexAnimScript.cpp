#include "libkestle/core/texanim/TexAnimScript.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimManager.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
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

// The scripts being loaded, outermost first: a frame may itself be a script, and a script that
// contains itself (directly or through others, under names that differ) would be loaded
// without end. Nesting and the scripts loaded for one outermost script are bounded.
constexpr int kMaxScriptNesting = 16;
constexpr int kMaxScriptsPerLoad = 1024;
const nuk::CStr* g_loading[kMaxScriptNesting];
int g_loadingCount = 0;
int g_scriptsLoaded = 0;  // since the outermost script began

// Script files opened for reading by this thread (see TexAnimScriptFilesRead).
thread_local long long t_filesRead = 0;

// 0 when name may be loaded now; otherwise -1 after a LOAD_ERROR.
int CheckNesting(const nuk::CStr& name) {
    for (int i = 0; i < g_loadingCount; ++i) {
        if (g_loading[i]->EqualsNoCase(name)) {
            CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "texture animation \"%s\" contains itself\n", name.GetText());
            return -1;
        }
    }
    if (g_loadingCount == 0) g_scriptsLoaded = 0;
    if (g_loadingCount == kMaxScriptNesting || g_scriptsLoaded == kMaxScriptsPerLoad) {
        CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "texture animations nest too deep in \"%s\"\n", name.GetText());
        return -1;
    }
    return 0;
}

}  // namespace

// One script file as read: its frames in order, each with the bound flags in force where it
// stood, and the loop and bound flags of its end.
struct STexAnimScriptRead {
    struct SFrame {
        float duration;
        bool boundToRealTime;
        bool boundToGameTime;
        std::unique_ptr<TexAnimDesc> desc;
        std::string key;  // desc's EqualityBytes
    };
    std::vector<SFrame> frames;
    bool loop = false;
    bool boundToRealTime = false;
    bool boundToGameTime = false;
};

namespace {

// The scripts read whole since the outermost script began, by their names as named: a script
// that many frames name (each frame a script of its own, with frames of its own) is read once
// for all of them. Forgotten once the outermost script has loaded: a file may change between
// two loads.
std::unordered_map<std::string, std::unique_ptr<STexAnimScriptRead>> g_read;

}  // namespace

long long TexAnimScriptFilesRead() { return t_filesRead; }

CTexAnimScript::CTexAnimScript(CTexAnimManager* manager) : CTexAnimBasic(manager, TAK_SCRIPT) {}

CTexAnimScript::~CTexAnimScript() {
    ReleaseFrames();
    m_textureId = -1;
}

void CTexAnimScript::ReleaseFrames() {
    for (CTexAnimBasic* frame : m_frames)
        if (m_manager != nullptr) m_manager->Release(frame);
    m_frames.Clear();
    m_fileName = "";
}

TexAnimDesc* CTexAnimScript::GetCurrentDesc() {
    if (m_frames.Size() == 0) return &m_desc;
    if (m_currAnim < 0 || static_cast<unsigned>(m_currAnim) >= m_frames.Size()) {
        NUK_ASSERT_RLS("currAnim < texList.Size()");
        return &m_desc;
    }
    return m_frames[m_currAnim]->GetDesc();
}

int CTexAnimScript::Init(const TexAnimDesc& desc) {
    m_desc.Copy(desc);
    const int result = LoadFromFile(desc);
    Start();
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
    m_textureId = m_frames[index]->GetTextureId();
}

void CTexAnimScript::Start() {
    m_playing = true;
    if (m_frames.Size() == 0) return;
    m_frames[0]->Start();
    Show(0);
}

void CTexAnimScript::Stop() {
    m_playing = false;
    m_currAnim = 0;
    m_time = 0.f;
    for (CTexAnimBasic* frame : m_frames) frame->Stop();
}

void CTexAnimScript::Unload() {
    if (m_playing) return;
    m_currAnim = 0;
    m_time = 0.f;
    for (CTexAnimBasic* frame : m_frames) frame->Unload();
}

void CTexAnimScript::SetLength(float length) {
    if (IsBound()) return;
    Stop();
    m_length = length;
    UpdateLength();
}

void CTexAnimScript::SetTime(float t) {
    if (IsBound() || m_frames.Size() == 0) return;
    // Positions outside the script (and NaN) select nothing.
    const double position = static_cast<double>(t) * static_cast<double>(m_frames.Size() - 1);
    if (!(position >= 0.0 && position < static_cast<double>(m_frames.Size()))) return;
    const int index = static_cast<int>(position);
    if (index != m_currAnim) Show(index);
}

void CTexAnimScript::SetFrame(int index) {
    if (IsBound()) return;
    if (index != m_currAnim && index >= 0 && static_cast<unsigned>(index) < m_frames.Size()) Show(index);
}

void CTexAnimScript::Update(float dt) {
    if (!m_playing) return;
    m_time += dt;
    if (m_time >= m_length) m_time = std::fmod(m_time, m_length);
    StepFrame();
}

void CTexAnimScript::StepFrame() {
    if (!IsBound()) return;
    if (m_frames.Size() == 0) {
        m_textureId = -1;
        return;
    }
    if (m_currAnim < 0 || static_cast<unsigned>(m_currAnim) >= m_frames.Size()) {
        NUK_ASSERT_FATAL("Index of animation exceeded script length!\n");
        return;
    }
    if (m_frames[m_currAnim]->IsPlaying()) return;
    if (static_cast<unsigned>(m_currAnim) + 1 < m_frames.Size()) {
        ++m_currAnim;
        m_frames[m_currAnim]->Start();
    } else if (m_loop) {
        m_currAnim = 0;
        m_frames[0]->Start();
    } else {
        Stop();
        return;
    }
    m_textureId = m_frames[m_currAnim]->GetTextureId();
}

void CTexAnimScript::UpdateLength() {
    if (!IsBound()) {
        if (m_frames.Size() == 0) return;
        const float each = m_length / static_cast<float>(m_frames.Size());
        for (CTexAnimBasic* frame : m_frames) frame->SetLength(each);
        return;
    }
    float sum = 0.f;
    for (CTexAnimBasic* frame : m_frames) sum += frame->GetLength();
    m_length = sum;
}

CMemUsageList& CTexAnimScript::GetMemUsage(CMemUsageList& list) {
    CTexAnimBasic::GetMemUsage(list);
    list.AddEntry(48 + 4 * static_cast<int>(m_frames.Size()), "TexAnimScript", false);
    for (CTexAnimBasic* frame : m_frames) frame->GetMemUsage(list);
    return list;
}

// ---- Script file ------------------------------------------------------------------------------

int CTexAnimScript::LoadFromFile(const TexAnimDesc& desc) {
    if (CheckNesting(desc.fileName) != 0) {
        m_fileName = desc.fileName;
        return -1;
    }
    const auto known = g_read.find(desc.fileName.GetText());
    int result = 0;
    if (known != g_read.end()) {
        g_loading[g_loadingCount++] = &desc.fileName;
        ++g_scriptsLoaded;
        result = MakeFrom(*known->second);
        --g_loadingCount;
    } else {
        LoadStream* s = OpenLoadStream(nullptr, desc.fileName);
        if (s == nullptr) {
            CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "Can't open \"%s\"\n", desc.fileName.GetText());
            return -1;
        }
        ++t_filesRead;
        // Only a frame's script may be named again while the outermost one loads.
        std::unique_ptr<STexAnimScriptRead> read;
        if (g_loadingCount != 0) read = std::make_unique<STexAnimScriptRead>();
        g_loading[g_loadingCount++] = &desc.fileName;
        ++g_scriptsLoaded;
        result = ReadScript(s, read.get());
        --g_loadingCount;
        if (result != 0) CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", desc.fileName.GetText());
        delete s;
        // A script that fails is kept as its descriptor, which later frames naming it find.
        if (result == 0 && read != nullptr) g_read[desc.fileName.GetText()] = std::move(read);
    }
    if (g_loadingCount == 0) g_read.clear();
    m_fileName = desc.fileName;
    return result;
}

int CTexAnimScript::LoadFromStream(LoadStream* s) { return ReadScript(s, nullptr); }

int CTexAnimScript::ReadScript(LoadStream* s, STexAnimScriptRead* read) {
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
            if (ReadDataSection(s, read) != 0) return -1;
            break;
        case sw_end_of_tex_animation:
            if (read != nullptr) {
                read->loop = m_loop;
                read->boundToRealTime = m_boundToRealTime;
                read->boundToGameTime = m_boundToGameTime;
            }
            return Finish();
        default: return -1;
        }
    }
}

int CTexAnimScript::Finish() {
    UpdateLength();
    m_currAnim = 0;
    // A script without frames has nothing to show.
    if (m_frames.Size() == 0) return -1;
    m_frames[0]->Start();
    Show(0);
    StepFrame();
    return 0;
}

int CTexAnimScript::ReadDataSection(LoadStream* s, STexAnimScriptRead* read) {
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
        if (read == nullptr) {
            if (AddFrame(*desc, nullptr, duration, m_boundToRealTime, m_boundToGameTime) != 0) return -1;
            continue;
        }
        read->frames.push_back({duration, m_boundToRealTime, m_boundToGameTime, std::move(desc), std::string()});
        STexAnimScriptRead::SFrame& frame = read->frames.back();
        frame.key = frame.desc->EqualityBytes();
        if (AddFrame(*frame.desc, &frame.key, duration, m_boundToRealTime, m_boundToGameTime) != 0) return -1;
    }
}

int CTexAnimScript::AddFrame(const TexAnimDesc& desc, const std::string* key, float duration, bool boundToRealTime,
                             bool boundToGameTime) {
    CTexAnimBasic* frame = m_manager != nullptr ? m_manager->Get(desc, true, key) : nullptr;
    if (frame == nullptr) return -1;
    const unsigned before = m_frames.Size();
    m_frames.Insert(m_frames.end(), 1, frame);
    if (m_frames.Size() == before) {
        m_manager->Release(frame);
        return -1;
    }
    frame->Stop();
    frame->SetBoundToGameTime(false);
    frame->SetBoundToRealTime(boundToRealTime);
    frame->SetBoundToGameTime(boundToGameTime);
    if (duration != 0.f) frame->SetLength(duration);
    return 0;
}

int CTexAnimScript::MakeFrom(const STexAnimScriptRead& read) {
    for (const STexAnimScriptRead::SFrame& frame : read.frames)
        if (AddFrame(*frame.desc, &frame.key, frame.duration, frame.boundToRealTime, frame.boundToGameTime) != 0)
            return -1;
    m_loop = read.loop;
    SetBoundToGameTime(false);
    SetBoundToRealTime(read.boundToRealTime);
    SetBoundToGameTime(read.boundToGameTime);
    return Finish();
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
    for (CTexAnimBasic* frame : m_frames) {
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
