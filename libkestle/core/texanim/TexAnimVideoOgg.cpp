/*
 * Plays an Ogg Theora video onto a dynamic texture, with an optional sound stream beside it. A
 * description gives the files and the texture format; loading it registers the video and creates
 * the texture, but no video data is read until the first start. Starting parses the stream
 * headers, shows the first frame on the calling thread and leaves the later ones to a decoding
 * thread. That thread keeps one decoded frame waiting, marked by m_frameReady; Update shows it
 * when the video clock reaches m_time and wakes the thread for the next. m_lock guards the
 * decoder, the ogg state and the flags both threads use, while a separate mutex and condition
 * serve the waiting. At the end of the stream the thread just sets m_reachedEnd, and the next
 * Update stops or loops the video.
 */
#include "libkestle/core/texanim/TexAnimVideoOgg.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/texanim/OggVideoManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimScriptReads.h"
#include "libkestle/core/texanim/YuvConversion.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/multimedia/LockScope.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "libkestle/multimedia/SoundStream.h"

namespace {

// The description's table is in names mode: the binary form stores the words, the ids are
// ours.
enum {
    // The ids start at 1 and are tied to their words by the two arrays below, so the numbers
    // themselves can change freely.
    vw_video_animation = 1, vw_ogg_file, vw_audio_file, vw_audio_gain_ratio, vw_loop, vw_buffer,
    vw_clear_after_stop, vw_preload, vw_texture_options, vw_width, vw_height, vw_format, vw_rgba8,
    vw_rgb5_a1, vw_rgb8, vw_shared_texture, vw_end_of_texture_options, vw_end_of_video_animation
};

// Entry i here belongs to entry i of kIds. A new word needs its id at the same place in the other
// array.
const char* const kWords[] = {"VIDEO_ANIMATION", "OGG_FILE", "AUDIO_FILE", "AUDIO_GAIN_RATIO", "LOOP", "BUFFER",
                              "CLEAR_AFTER_STOP", "PRELOAD", "TEXTURE_OPTIONS", "WIDTH", "HEIGHT", "FORMAT",
                              "RGBA8", "RGB5_A1", "RGB8", "SHARED_TEXTURE", "END_OF_TEXTURE_OPTIONS",
                              "END_OF_VIDEO_ANIMATION"};
const int kIds[] = {vw_video_animation, vw_ogg_file, vw_audio_file, vw_audio_gain_ratio, vw_loop, vw_buffer,
                    vw_clear_after_stop, vw_preload, vw_texture_options, vw_width, vw_height, vw_format,
                    vw_rgba8, vw_rgb5_a1, vw_rgb8, vw_shared_texture, vw_end_of_texture_options,
                    vw_end_of_video_animation};
constexpr int kWordCount = 18;
// This catches a missing entry, but not two entries in the wrong order.
static_assert(sizeof kWords / sizeof kWords[0] == kWordCount && sizeof kIds / sizeof kIds[0] == kWordCount);

CConsole* Console() { return thisApp != nullptr ? thisApp->GetConsole() : nullptr; }

// Shared by the videos of the process; atomic so that the clock can be replaced while a video is
// reading it.
std::atomic<CTexAnimVideoOgg::WallClock> g_wallClock{&CTexAnimVideoOgg::SystemWallClock};

// The copy includes the terminator and is freed with delete[]. The text must not be null; the
// result is null when memory runs out.
char* CopyText(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// One row of BGR pixels stored into an image row of another layout.
void StoreBgrRow(const uint8_t* bgr, int width, int bytesPerPixel, uint8_t* out) {
    switch (bytesPerPixel) {
    case 3: std::memcpy(out, bgr, static_cast<size_t>(width) * 3); break;
    case 4:  // BGRA bytes, opaque
        for (int x = 0; x < width; ++x, bgr += 3, out += 4) {
            out[0] = bgr[0];
            out[1] = bgr[1];
            out[2] = bgr[2];
            out[3] = 255;
        }
        break;
    case 2:  // 1-5-5-5 reversed: alpha in the top bit, then red, green, blue
        for (int x = 0; x < width; ++x, bgr += 3, out += 2) {
            // Each colour keeps its upper five bits. Pure red (0, 0, 255 in BGR order) gives 31 <<
            // 10 = 0x7C00, with the alpha bit 0xFC00, stored low byte first as 00 FC.
            const unsigned v = 0x8000u | (unsigned(bgr[2] >> 3) << 10) | (unsigned(bgr[1] >> 3) << 5) | (bgr[0] >> 3);
            out[0] = static_cast<uint8_t>(v & 0xFF);
            out[1] = static_cast<uint8_t>(v >> 8);
        }
        break;
    // A pixel size with no case here leaves the image row as it was.
    default: break;
    }
}

// The granule position of a stream's first frame: streams from version 3.2.1 on count
// frames from 1.
ogg_int64_t FirstGranulePosition(const th_info& info) {
    // One byte per part makes versions comparable as plain numbers: 3.2.1 becomes 0x030201.
    const unsigned version = unsigned(info.version_major) << 16 | unsigned(info.version_minor) << 8 |
                             info.version_subminor;
    const ogg_int64_t firstFrame = version >= 0x030201 ? 1 : 0;
    // A granule position holds the keyframe's number above the shift and the frames since that
    // keyframe below it. With a shift of 6 the first frame is 1 << 6 = 64 in newer streams and 0
    // in older ones.
    return firstFrame << info.keyframe_granule_shift;
}

}  // namespace

// The Theora structures are initialised here, so the destructor can clear them even if the video
// was never started.
CTexAnimVideoOgg::CTexAnimVideoOgg(CTexAnimManager* manager) : CTexAnimBasic(manager, TAK_VIDEO) {
    NoteLength(m_length);
    m_lock.Init();
    th_info_init(&m_info);
    th_comment_init(&m_comment);
}

// The thread goes first because it uses the decoder, the registry and the lock. The sound follows,
// so that the engine's close callback can't reach a deleted video. The lock goes last.
CTexAnimVideoOgg::~CTexAnimVideoOgg() {
    EndThread();
    StopSound();
    if (COggVideoManager* registry = Registry()) registry->UnregisterVideo(m_registryIndex);
    m_registryIndex = -1;
    delete[] m_sharedTexture;
    m_sharedTexture = nullptr;
    if (m_textureId != -1) {
        if (CTextureManager* texMan = GetTextureManager()) texMan->ReleaseTexture(m_textureId, false);
        m_textureId = -1;
    }
    // This leaves m_info and m_comment freshly initialised, which is why both are cleared once
    // more below.
    ClearOggState();
    th_info_clear(&m_info);
    th_comment_clear(&m_comment);
    delete[] m_yuy2;
    m_lock.Delete();
}

COggVideoManager* CTexAnimVideoOgg::Registry() const {
    return m_manager != nullptr ? m_manager->GetOggVideoManager() : nullptr;
}

// Milliseconds, the unit of the pause offset, the time base and the stall limit in ReadVideoClock.
int64_t CTexAnimVideoOgg::SystemWallClock() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Null brings back the system clock, so the stored pointer can be called without a test.
void CTexAnimVideoOgg::SetWallClock(WallClock clock) { g_wallClock = clock != nullptr ? clock : &SystemWallClock; }

// ---- Description ------------------------------------------------------------------------------

int CTexAnimVideoOgg::Init(const TexAnimDesc& desc) {
    // The description is kept because CopyNow builds a copy by running Init on it again.
    m_desc.Copy(desc);
    return LoadFromFile(m_desc.fileName);
}

// Returns 0 or -1. The first load of a file reads it and keeps the outcome under the file's
// identity and the manager; later loads take their fields from the kept entry and go straight to
// Register.
int CTexAnimVideoOgg::LoadFromFile(const nuk::CStr& fileName) {
    // Kept by the file the name finds, whatever its spelling.
    const nuk::SFileIdentity file = TexAnimFileNamed(fileName);
    if (const STexAnimVideoRead* kept = FindTexAnimVideoRead(file, m_manager)) {
        // No message here: the load that made this entry has already reported the failure.
        if (!kept->usable) return -1;
        TakeDescription(*kept);
        // What this video cannot have (a texture, a place in the registry) is its own to say.
        if (Register() == 0) return 0;
        CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", fileName.GetText());
        return -1;
    }
    LoadStream* s = OpenLoadStream(nullptr, fileName);
    if (s == nullptr) {
        CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "Can't open \"%s\"\n", fileName.GetText());
        // A file that can't be opened gets an entry too, so the next load is decided by the lookup
        // above.
        KeepTexAnimVideoRead(file, m_manager, STexAnimVideoRead());
        return -1;
    }
    CountTexAnimVideoFileRead();
    const bool read = ReadDescription(s) == 0 && CheckSize();
    delete s;
    // Kept before Register runs, because a failure there concerns this one video and must not mark
    // the file's description as bad.
    KeepTexAnimVideoRead(file, m_manager, DescriptionRead(read));
    const int result = read ? Register() : -1;
    if (result != 0) CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", fileName.GetText());
    return result;
}

// The reverse of TakeDescription: a field added to one needs its line in the other, or a video
// loaded from the kept entry would differ from the one that read the file. An unusable read
// carries no fields.
STexAnimVideoRead CTexAnimVideoOgg::DescriptionRead(bool usable) const {
    STexAnimVideoRead read;
    read.usable = usable;
    if (!usable) return read;
    read.oggFile = m_oggFileName;
    read.soundFile = m_soundFileName;
    read.soundGiven = m_soundGiven;
    read.gain = m_gain;
    read.loop = m_loop;
    read.buffered = m_buffered;
    read.clearAfterStop = m_clearAfterStop;
    read.width = m_width;
    read.height = m_height;
    read.format = m_internalFormat;
    // The flag separates a description without a shared texture from one whose name is empty,
    // which the string alone could not do.
    read.sharedTextureGiven = m_sharedTexture != nullptr;
    if (m_sharedTexture != nullptr) read.sharedTexture = m_sharedTexture;
    return read;
}

void CTexAnimVideoOgg::TakeDescription(const STexAnimVideoRead& read) {
    m_oggFileName = read.oggFile;
    m_soundFileName = read.soundFile;
    m_soundGiven = read.soundGiven;
    // As the keyword's read decides it: the sound engine may have come or gone since.
    if (read.soundGiven) m_hasSound = COggVideoManager::GetInitialisedSoundEngine() != nullptr;
    m_gain = read.gain;
    m_loop = read.loop;
    m_buffered = read.buffered;
    m_clearAfterStop = read.clearAfterStop;
    m_width = read.width;
    m_height = read.height;
    m_internalFormat = read.format;
    delete[] m_sharedTexture;
    m_sharedTexture = read.sharedTextureGiven ? CopyText(read.sharedTexture.c_str()) : nullptr;
}

// The way in for a stream that is already open. It neither uses nor makes a kept entry, and the
// stream stays with the caller.
int CTexAnimVideoOgg::LoadFromStream(LoadStream* s) {
    return ReadDescription(s) == 0 ? FinishDescription() : -1;
}

// Succeeds at END_OF_VIDEO_ANIMATION and fails on the first word that doesn't belong. Values read
// before a failure stay in the members, so they mean something only when this returned 0.
int CTexAnimVideoOgg::ReadDescription(LoadStream* s) {
    if (s == nullptr) return -1;
    s->SetKeywords(kWords, kIds, nullptr, kWordCount);
    if (s->GetKey() != vw_video_animation) return -1;
    // A string must follow the opening word, but its text is not used.
    if (s->GetString() == nullptr) return -1;
    for (;;) {
        const char* text = nullptr;
        switch (s->GetKey()) {
        case vw_ogg_file:
            if ((text = s->GetString()) == nullptr) return -1;
            m_oggFileName = text;
            break;
        case vw_audio_file:
            if ((text = s->GetString()) == nullptr) return -1;
            m_soundFileName = text;
            m_soundGiven = true;
            m_hasSound = COggVideoManager::GetInitialisedSoundEngine() != nullptr;
            break;
        case vw_audio_gain_ratio: m_gain = s->GetFloat(); break;
        // Just the value 1 turns looping on; 0 and 2 both leave it off.
        case vw_loop: m_loop = s->GetInt() == 1; break;
        case vw_buffer: m_buffered = true; break;
        case vw_clear_after_stop: m_clearAfterStop = true; break;
        case vw_texture_options:
            if (ReadOptions(s) != 0) return -1;
            break;
        case vw_end_of_video_animation: return 0;
        default: return -1;  // "PRELOAD" too
        }
    }
}

// Reads on with the word table ReadDescription has set. Width and height are stored as they come
// and are judged by CheckSize once the whole description is read.
int CTexAnimVideoOgg::ReadOptions(LoadStream* s) {
    for (;;) {
        const char* text = nullptr;
        switch (s->GetKey()) {
        case vw_width: m_width = s->GetInt(); break;
        case vw_height: m_height = s->GetInt(); break;
        case vw_format:
            switch (s->GetKey()) {
            case vw_rgba8: m_internalFormat = GL_RGBA8; break;
            case vw_rgb5_a1: m_internalFormat = GL_RGB5_A1; break;
            case vw_rgb8: m_internalFormat = GL_RGB8; break;
            default: return -1;
            }
            break;
        case vw_shared_texture:
            if ((text = s->GetString()) == nullptr) return -1;
            // A second SHARED_TEXTURE replaces the first, whose text would leak without this.
            delete[] m_sharedTexture;
            m_sharedTexture = CopyText(text);
            if (m_sharedTexture == nullptr) return -1;
            break;
        case vw_end_of_texture_options: return 0;
        default: return -1;
        }
    }
}

// LoadFromFile takes these two steps apart, since it has to keep the read's outcome between them.
int CTexAnimVideoOgg::FinishDescription() { return CheckSize() ? Register() : -1; }

bool CTexAnimVideoOgg::CheckSize() const {
    // A size no image can have would only fail later, or ask for a huge block.
    if (m_width < 1 || m_height < 1 || m_width > kMaxImageDimension || m_height > kMaxImageDimension) {
        CConsole::Printf(Console(), MT_LOAD_ERROR, 1, "invalid video texture size %ix%i\n", m_width, m_height);
        return false;
    }
    return true;
}

// Works once per video: an index or texture already held makes it fail. If the texture can't be
// created the registry index stays set, and the destructor gives it back.
int CTexAnimVideoOgg::Register() {
    COggVideoManager* registry = Registry();
    CTextureManager* texMan = GetTextureManager();
    if (registry == nullptr || texMan == nullptr || m_registryIndex != -1 || m_textureId != -1) return -1;
    m_registryIndex = registry->RegisterVideo(m_oggFileName, m_buffered);
    if (m_registryIndex == -1) return -1;
    // The pixels are made when a frame is first shown or the texture first uploaded: a video
    // that never plays costs its description, whatever size it announces.
    const STexParams params = {1, 1, 0, 0, 0, 1};
    m_textureId = texMan->CreateDynamicTexture(m_sharedTexture, m_width, m_height, 0, m_internalFormat, TEX_MUTABLE,
                                               true, &params, false, true);
    return m_textureId != -1 ? 0 : -1;
}

// ---- Playback ---------------------------------------------------------------------------------

void CTexAnimVideoOgg::Resume() {
    if (m_playing) return;
    if (m_paused) {
        m_paused = false;
        // The time spent paused is taken out of the clock. Paused at 5000 and resumed when
        // ElapsedNow gives 8000, the offset grows by 3000 and ElapsedNow gives 5000 again, so the
        // time base stays valid.
        m_pauseOffset += ElapsedNow() - m_elapsedAtPause;
        // m_playing is changed under the lock because the decoding thread reads it there.
        m_lock.Enter();
        m_playing = true;
        m_lock.Leave();
        // The thread may have gone to wait because the video was not playing.
        Wake();
        return;
    }
    Start();
}

// Starts from the beginning of the stream, after the first call or after Stop has reset
// m_initialised. The first frame is decoded right here, so the texture has a picture before the
// thread has done anything.
void CTexAnimVideoOgg::Start() {
    if (Registry() == nullptr || m_registryIndex == -1) return;
    m_lock.Enter();
    if (!m_initialised && !ParseHeaders()) {
        m_lock.Leave();
        return;
    }
    // One call of DecodeFrame may just read a block or feed pages, so it is repeated until a frame
    // is there or the file has no more to give.
    bool exhausted = false;
    while (!m_frameReady && !exhausted) DecodeFrame(&exhausted);
    if (!m_frameReady) {
        m_lock.Leave();
        NUK_ASSERT_RLS("\"%s\": end of file before the first video frame\n", m_oggFileName.GetText());
        return;
    }
    ShowFrame();
    // Frees the place for the next frame; the thread doesn't decode while this flag is set.
    m_frameReady = false;
    m_playing = true;
    m_paused = false;
    m_lock.Leave();
    // One thread serves the video for its whole life. After a stop it is asleep in WaitForWake, so
    // a restart has to wake it.
    if (!m_threadStarted) {
        m_threadStarted = m_thread.Start(&CTexAnimVideoOgg::ThreadBody, this);
        if (!m_threadStarted) NUK_ASSERT_RLS("can't create ogg decode thread\n");
    } else {
        Wake();
    }
    // This opens the sound without playing it. Update starts it together with the next frame it
    // shows.
    StartSound();
}

// Acts on a playing video alone; a paused one is left as it is. The decoder and its tables
// survive, so that ParseHeaders can use a header snapshot at the next start.
void CTexAnimVideoOgg::Stop() {
    if (!m_playing) return;
    m_lock.Enter();
    m_playing = false;
    if (m_threadStarted) {
        if (COggVideoManager* registry = Registry()) registry->CloseVideo(m_registryIndex);
        ogg_sync_clear(&m_sync);
        if (m_decoder != nullptr) {
            // The first frame after the headers gets the granule position it had in the first
            // run, so a restarted video has the same frame times.
            ogg_int64_t first = FirstGranulePosition(m_info);
            th_decode_ctl(m_decoder, TH_DECCTL_SET_GRANPOS, &first, sizeof first);
        }
        m_time = 0.f;
        m_granulePos = -1;
        // -1 makes the next ReadVideoClock take a new base, so the restarted video counts from
        // zero.
        m_timeBase = -1;
        m_frameReady = false;
        m_soundStarted = false;
        m_initialised = false;
    }
    if (m_clearAfterStop) ClearTexture();
    // Worked out before m_reachedEnd is cleared. A video stopped before its end doesn't loop.
    const bool restart = m_loop && m_reachedEnd;
    m_reachedEnd = false;
    m_lock.Leave();
    StopSound();
    // Comes after StopSound: StartSound returns at once while a close callback is still
    // registered, and the sound would not be opened anew.
    if (restart) Resume();
}

void CTexAnimVideoOgg::Unload() {
    if (m_playing) Stop();
}

void CTexAnimVideoOgg::Play() {
    if (!m_playing) Resume();
}

// This is the time in seconds of the newest decoded frame, unless SetTime or SetLength has changed
// it. It can be ahead of the picture on the texture.
float CTexAnimVideoOgg::GetTime() {
    CLockScope scope(m_lock);
    return m_time;
}

void CTexAnimVideoOgg::SetLength(float length) {
    m_length = length;
    NoteLength(length);
    CLockScope scope(m_lock);
    // The largest float below the length: subtracting the smallest normal float would leave
    // any length above it unchanged.
    if (m_time >= length) m_time = std::nextafter(length, -INFINITY);
}

// A decoded frame that is still waiting is kept and shown after Resume. The thread goes to sleep
// on the next pass that finds m_playing false.
void CTexAnimVideoOgg::Pause() {
    if (!m_playing) return;
    m_elapsedAtPause = ElapsedNow();
    m_lock.Enter();
    m_playing = false;
    m_lock.Leave();
    m_paused = true;
}

// Does not seek. It moves the moment at which the waiting frame is due, and the next decoded frame
// sets m_time from the stream again.
void CTexAnimVideoOgg::SetTime(float time) {
    if (m_boundToRealTime || m_boundToGameTime) return;
    NoteTexAnimTimeSet();
    CLockScope scope(m_lock);
    m_time = time;
}

bool CTexAnimVideoOgg::HasReachedEnd() {
    CLockScope scope(m_lock);
    return m_reachedEnd;
}

bool CTexAnimVideoOgg::IsFrameReady() {
    CLockScope scope(m_lock);
    return m_frameReady;
}

// The elapsed time passed in is not used, as frames are timed by the wall clock. One call shows
// one frame at most, so a late video catches up over several calls and drops nothing.
void CTexAnimVideoOgg::Update(float /*dt*/) {
    // The thread can't end the video itself: Stop touches the texture and the sound and may start
    // a loop. After a loop m_playing is true again and the update goes on.
    if (HasReachedEnd()) Stop();
    if (!m_playing) return;
    bool shown = false;
    m_lock.Enter();
    // m_frameReady is tested first, so the clock is read just while a frame waits. The first
    // reading sets the base and gives 0; a frame with time 0.04 is then due 40 milliseconds later.
    if (m_frameReady && ReadVideoClock() >= m_time) {
        ShowFrame();
        m_frameReady = false;
        shown = true;
    }
    m_lock.Leave();
    if (!shown) return;
    Wake();
    // The sound begins once per run, with the first frame shown here, so that both start together.
    if (m_hasSound && !m_soundStarted && m_soundStreamId != 0) {
        COggVideoManager* registry = Registry();
        if (CSoundStream* player = registry != nullptr ? registry->GetSoundStream() : nullptr) {
            player->Play(m_soundStreamId, m_soundSource);
            m_soundStarted = true;
        }
    }
}

int64_t CTexAnimVideoOgg::ElapsedNow() const { return g_wallClock.load()() - m_pauseOffset; }

// Gives seconds since the time base. With a base of 1000 and a last reading of 4000, a reading at
// 9000 is a gap of 5000: the base moves to 6000 and the result stays at 3.0 seconds. A gap of
// exactly 1000 still counts as playing time.
double CTexAnimVideoOgg::ReadVideoClock() {
    const int64_t now = ElapsedNow();
    if (m_timeBase == -1) {
        m_timeBase = now;
        m_lastReading = now;
    }
    // A stall of the application does not make the video skip what it did not show.
    if (now - m_lastReading > 1000) m_timeBase += now - m_lastReading;
    // Updated after the comparison, which needs the previous reading.
    m_lastReading = now;
    return static_cast<double>(now - m_timeBase) * 0.001;
}

// ---- Headers and decoding ---------------------------------------------------------------------

void CTexAnimVideoOgg::ClearDecoder() {
    if (m_decoder != nullptr) th_decode_free(m_decoder);
    m_decoder = nullptr;
    // Cleared and initialised again, because the next header parse has to fill empty structures.
    th_info_clear(&m_info);
    th_comment_clear(&m_comment);
    th_info_init(&m_info);
    th_comment_init(&m_comment);
    m_headersParsed = false;
}

void CTexAnimVideoOgg::ClearOggState() {
    ClearDecoder();
    // The flag tells whether m_stream holds buffers of its own; before a Theora stream is found
    // there are none to free.
    if (m_streamInitialised) ogg_stream_clear(&m_stream);
    std::memset(&m_stream, 0, sizeof m_stream);
    m_streamInitialised = false;
    m_streamFound = false;
    ogg_sync_clear(&m_sync);
}

// Returns the bytes added. End of file, a failed read and a missing buffer all give 0, so callers
// treat them alike as nothing more to read. It changes m_sync, so m_lock must be held once the
// thread runs.
int CTexAnimVideoOgg::ReadIntoSync() {
    COggVideoManager* registry = Registry();
    char* buffer = ogg_sync_buffer(&m_sync, kReadSize);
    if (registry == nullptr || buffer == nullptr) return 0;
    const int got = registry->ReadVideo(m_registryIndex, buffer, kReadSize);
    if (got <= 0) return 0;
    ogg_sync_wrote(&m_sync, got);
    return got;
}

bool CTexAnimVideoOgg::ParseHeaders() {
    COggVideoManager* registry = Registry();
    // A snapshot brings back the sync and stream state but no decoder, so it is used just when the
    // decoder of an earlier run is still there. If restoring fails, the headers are parsed from
    // the file.
    const bool restored = m_streamFound && m_decoder != nullptr && registry->HasHeaderSnapshot(m_registryIndex)
                              ? ParseFromSnapshot()
                              : false;
    if (!restored && !ParseFromStart()) return false;
    // Captured directly after the headers, together with the file position, so it includes pages
    // that were read along with them but not yet decoded.
    if (m_buffered && !registry->HasHeaderSnapshot(m_registryIndex)) {
        SOggVideoHeaderSnapshot* snapshot =
            SOggVideoHeaderSnapshot::Capture(m_sync, m_stream, registry->GetVideoPosition(m_registryIndex));
        // The registry owns the snapshot once it accepts it; a refused one is still ours to
        // delete.
        if (snapshot != nullptr && !registry->SetHeaderSnapshot(m_registryIndex, snapshot)) delete snapshot;
    }
    // The part of the picture that fits the texture is converted; the rest of a larger
    // frame is cut off.
    CTextureManager* texMan = GetTextureManager();
    const CRawImage* image = texMan != nullptr ? texMan->GetTextureImage(m_textureId) : nullptr;
    if (image == nullptr) return false;
    const int columns = std::min(static_cast<int>(m_info.pic_width), image->GetWidth());
    const int rows = std::min(static_cast<int>(m_info.pic_height), image->GetHeight());
    // YUY2 packs two pixels into four bytes, and an odd last column takes a full pair: 5 columns
    // need 3 pairs, or 12 bytes.
    const int pitch = ((columns + 1) / 2) * 4;
    // A restart with the same size keeps its block.
    if (m_yuy2 == nullptr || columns != m_yuy2Columns || rows != m_yuy2Rows) {
        delete[] m_yuy2;
        // The YUY2 rows, then one row of BGR pixels for images of other layouts.
        const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(rows) + 3 * static_cast<size_t>(columns);
        m_yuy2 = new (std::nothrow) uint8_t[bytes + 1];
        const bool made = m_yuy2 != nullptr;
        // Zero sizes after a failed allocation keep the members in step with the null pointer.
        m_yuy2Pitch = made ? pitch : 0;
        m_yuy2Columns = made ? columns : 0;
        m_yuy2Rows = made ? rows : 0;
        if (!made) return false;
    }
    m_initialised = true;
    return true;
}

bool CTexAnimVideoOgg::ParseFromSnapshot() {
    COggVideoManager* registry = Registry();
    const SOggVideoHeaderSnapshot* snapshot = registry->GetHeaderSnapshot(m_registryIndex);
    // Restore writes into m_stream, which must therefore have been set up by an earlier parse.
    if (snapshot == nullptr || !m_streamInitialised) return false;
    if (!snapshot->Restore(&m_sync, &m_stream)) return false;
    // The restored sync state already holds the data before this position, so reading has to go on
    // exactly there.
    registry->SeekVideo(m_registryIndex, snapshot->position);
    return true;
}

// Finds the Theora stream, reads its three headers and makes the decoder. Whatever an earlier run
// left is dropped first, and each way out after the first read frees the setup data.
bool CTexAnimVideoOgg::ParseFromStart() {
    COggVideoManager* registry = Registry();
    const char* name = m_oggFileName.GetText();
    ClearOggState();
    ogg_sync_init(&m_sync);
    registry->CloseVideo(m_registryIndex);

    // Allocated by th_decode_headerin while it parses; th_setup_free accepts null, so the early
    // exits need no test.
    th_setup_info* setup = nullptr;
    int headers = 0;
    bool exhausted = false;
    bool bosPagesDone = false;
    // Beginning-of-stream pages: the first Theora stream among them is the video's.
    while (!bosPagesDone) {
        if (ReadIntoSync() == 0) {
            exhausted = true;
            break;
        }
        while (ogg_sync_pageout(&m_sync, &m_page) > 0) {
            // The beginning pages of all streams come before any other page, so the first page of
            // another kind ends the search.
            if (!ogg_page_bos(&m_page)) {
                // This page is already out of the sync buffer and may hold the next header, so it
                // has to be passed on now or it would be lost.
                if (m_streamFound) ogg_stream_pagein(&m_stream, &m_page);
                bosPagesDone = true;
                break;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&m_page));
            ogg_stream_pagein(&test, &m_page);
            ogg_packet packet;
            // Each beginning page is tried in a stream of its own; a positive result from
            // th_decode_headerin means that it accepted the packet as a Theora header.
            if (!m_streamFound && ogg_stream_packetout(&test, &packet) > 0 &&
                th_decode_headerin(&m_info, &m_comment, &setup, &packet) > 0) {
                // The plain copy takes over the buffers of the test stream, so that one is not
                // cleared on this path.
                m_stream = test;
                m_streamInitialised = true;
                m_streamFound = true;
                headers = 1;
            } else {
                ogg_stream_clear(&test);
            }
        }
    }
    if (!m_streamFound) {
        if (exhausted)
            NUK_ASSERT_RLS("\"%s\": end of file while searching for codec headers.\n", name);
        else
            NUK_ASSERT_RLS("\"%s\": error parsing ogg video headers; corrupt stream?\n", name);
        th_setup_free(setup);
        return false;
    }
    // The comment and setup headers.
    while (headers < 3) {
        ogg_packet packet;
        const int got = ogg_stream_packetout(&m_stream, &packet);
        // th_decode_headerin gives 0 for the first video packet, which is an error while headers
        // are still due. A gap is fatal here too, unlike in DecodeFrame, because a lost header
        // can't be skipped.
        if (got < 0 || (got > 0 && th_decode_headerin(&m_info, &m_comment, &setup, &packet) <= 0)) {
            NUK_ASSERT_RLS("\"%s\": error parsing ogg video headers; corrupt stream?\n", name);
            th_setup_free(setup);
            return false;
        }
        if (got > 0) {
            ++headers;
            continue;
        }
        // Pages already in memory are used up before the file is read again.
        if (ogg_sync_pageout(&m_sync, &m_page) > 0) {
            ogg_stream_pagein(&m_stream, &m_page);  // pages of other streams are refused here
            continue;
        }
        if (ReadIntoSync() == 0) {
            NUK_ASSERT_RLS("\"%s\": end of file while searching for codec headers.\n", name);
            th_setup_free(setup);
            return false;
        }
    }
    // The decoder keeps several whole frames: a header may announce far more than any video
    // texture shows.
    if (static_cast<uint64_t>(m_info.frame_width) * m_info.frame_height > kMaxFramePixels) {
        NUK_ASSERT_RLS("\"%s\": video frame of %ux%u pixels is too large\n", name, m_info.frame_width,
                       m_info.frame_height);
        th_setup_free(setup);
        return false;
    }
    // The decoder keeps nothing of the setup data, so it is freed whether or not the allocation
    // worked.
    m_decoder = th_decode_alloc(&m_info, setup);
    th_setup_free(setup);
    if (m_decoder == nullptr) {
        NUK_ASSERT_RLS("\"%s\": error parsing ogg video headers; corrupt stream?\n", name);
        return false;
    }
    m_headersParsed = true;
    return true;
}

// Does one step: decodes a packet, feeds the pages at hand or reads one block. True means a new
// frame is ready; readNothing is set when no step was possible. The caller holds m_lock and calls
// it while no frame is waiting, since a new frame would replace that one.
bool CTexAnimVideoOgg::DecodeFrame(bool* readNothing) {
    *readNothing = false;
    if (m_decoder == nullptr || !m_streamInitialised) {
        *readNothing = true;
        return false;
    }
    const int got = ogg_stream_packetout(&m_stream, &m_packet);
    if (got > 0) {
        ogg_int64_t granulePos = -1;
        const int result = th_decode_packetin(m_decoder, &m_packet, &granulePos);
        // TH_DUPFRAME repeats the previous picture but has a time of its own, so it counts as a
        // frame.
        if (result != 0 && result != TH_DUPFRAME) return false;  // a damaged packet shows nothing
        m_granulePos = granulePos;
        m_time = static_cast<float>(th_granule_time(m_decoder, granulePos));
        m_frameReady = true;
        return true;
    }
    if (got < 0) return false;  // a gap in the stream; the next packet follows
    // Pages already read (the headers' reads may have brought the whole file) go first.
    bool fed = false;
    while (ogg_sync_pageout(&m_sync, &m_page) > 0) {
        ogg_stream_pagein(&m_stream, &m_page);
        fed = true;
    }
    // Leaves the new packets to the next call, so no more of the file is loaded than is needed.
    if (fed) return false;
    if (ReadIntoSync() == 0) {
        *readNothing = true;
        return false;
    }
    while (ogg_sync_pageout(&m_sync, &m_page) > 0) ogg_stream_pagein(&m_stream, &m_page);
    return false;
}

// ---- Frames on the texture --------------------------------------------------------------------

void CTexAnimVideoOgg::ShowFrame() {
    CTextureManager* texMan = GetTextureManager();
    CRawImage* image = texMan != nullptr ? texMan->GetTextureImage(m_textureId) : nullptr;
    // If one of these is missing nothing is drawn, and the shown granule position stays where it
    // was.
    if (image == nullptr || image->GetImageData() == nullptr || m_yuy2 == nullptr || m_decoder == nullptr) return;
    th_ycbcr_buffer planes;
    // The planes point into the decoder's own memory and change with the next packet, so the
    // conversion has to finish under m_lock.
    if (th_decode_ycbcr_out(m_decoder, planes) != 0) return;
    const int originX = static_cast<int>(m_info.pic_x);
    const int originY = static_cast<int>(m_info.pic_y);
    // The smallest of the three limits wins: the conversion buffer, the image, and what the plane
    // holds right of the picture's origin. A plane 112 wide with its origin at 8 gives at most 104
    // columns.
    const int columns = std::min(m_yuy2Columns, std::min(image->GetWidth(), planes[0].width - originX));
    const int rows = std::min(m_yuy2Rows, std::min(image->GetHeight(), planes[0].height - originY));
    if (columns <= 0 || rows <= 0) return;
    // Found from the plane sizes: 4:2:0 halves the colour planes both ways, 4:2:2 in width alone,
    // and 4:4:4 not at all.
    const int shiftX = planes[1].width < planes[0].width ? 1 : 0;
    const int shiftY = planes[1].height < planes[0].height ? 1 : 0;
    PackYuy2({planes[0].data, planes[0].stride}, {planes[1].data, planes[1].stride},
             {planes[2].data, planes[2].stride}, shiftX, shiftY, originX, originY, columns, rows, m_yuy2,
             m_yuy2Pitch);
    uint8_t* pixels = image->GetImageData();
    const int pitch = image->GetRowPitch();
    const int bytesPerPixel = image->GetBytesPerPixel();
    // Three bytes per pixel is what Yuy2ToBgr writes, so the whole picture is converted straight
    // into the image.
    if (bytesPerPixel == 3) {
        Yuy2ToBgr(m_yuy2, m_yuy2Pitch, columns, rows, pixels, pitch, YUV_BT601);
    } else {
        // Row by row through the spare row after the YUY2 rows.
        uint8_t* bgrRow = m_yuy2 + static_cast<size_t>(m_yuy2Pitch) * static_cast<size_t>(m_yuy2Rows);
        for (int d = 0; d < rows; ++d) {
            // The order of the rows is turned over here: with 4 rows, image row 0 gets source row
            // 3 and image row 3 gets source row 0.
            const uint8_t* source = m_yuy2 + static_cast<size_t>(rows - 1 - d) * static_cast<size_t>(m_yuy2Pitch);
            Yuy2ToBgr(source, m_yuy2Pitch, columns, 1, bgrRow, 0, YUV_BT601);
            StoreBgrRow(bgrRow, columns, bytesPerPixel, pixels + static_cast<size_t>(d) * static_cast<size_t>(pitch));
        }
    }
    texMan->SetTextureModified(m_textureId);
    ++m_shownFrames;
    // CopyNow decodes a copy forward until it shows this same position.
    m_shownGranulePos = m_granulePos;
}

void CTexAnimVideoOgg::ClearTexture() {
    CTextureManager* texMan = GetTextureManager();
    CRawImage* image = texMan != nullptr ? texMan->GetTextureImage(m_textureId) : nullptr;
    if (image == nullptr || image->GetImageData() == nullptr) return;
    std::memset(image->GetImageData(), 0, static_cast<size_t>(image->GetDataSize()));
    texMan->SetTextureModified(m_textureId);
}

// ---- Sound ------------------------------------------------------------------------------------

void CTexAnimVideoOgg::StartSound() {
    // A registered close callback marks the sound as set up, so a second call can't take another
    // source or stream.
    if (!m_hasSound || m_closeCallback != -1) return;
    COggVideoManager* registry = Registry();
    if (registry->GetSoundStream() == nullptr) registry->CreateSoundStream();
    CSoundStream* player = registry->GetSoundStream();
    CSoundEngine* engine = player != nullptr ? player->GetEngine() : nullptr;
    // A player kept from an engine that has closed since plays nothing more.
    if (engine == nullptr || engine != COggVideoManager::GetInitialisedSoundEngine()) {
        // Also keeps Update from trying to play it.
        m_hasSound = false;
        return;
    }
    // Registered first, so an engine that closes later makes this video let go of its source and
    // stream.
    m_closeCallback = engine->AddCloseCallback(&CTexAnimVideoOgg::SoundEngineClosing, this);
    m_soundSource = engine->RegisterSource(true);
    engine->SetSourceVolume(m_soundSource, m_gain);
    engine->SetSourceRelative(m_soundSource, true);
    engine->UpdateSource(m_soundSource);
    m_soundStreamId = player->Open(m_soundFileName);
}

// Reached from Stop, from the destructor and from the closing engine. The first call resets
// m_closeCallback, and further ones return at once.
void CTexAnimVideoOgg::StopSound() {
    if (m_closeCallback == -1) return;
    COggVideoManager* registry = Registry();
    CSoundStream* player = registry != nullptr ? registry->GetSoundStream() : nullptr;
    CSoundEngine* engine = player != nullptr ? player->GetEngine() : nullptr;
    if (player != nullptr) {
        // The stream is stopped and closed before the source it plays on is given back.
        player->Stop(m_soundStreamId);
        player->Close(m_soundStreamId);
    }
    if (engine != nullptr) {
        engine->DeregisterSource(m_soundSource);
        engine->RemoveCloseCallback(m_closeCallback);
    }
    m_soundStreamId = 0;
    m_soundSource = -1;
    m_closeCallback = -1;
    m_soundStarted = false;
}

// The pointer is the video StartSound registered. StopSound removes that callback while it is
// still running.
void CTexAnimVideoOgg::SoundEngineClosing(void* video) { static_cast<CTexAnimVideoOgg*>(video)->StopSound(); }

// ---- Decoding thread --------------------------------------------------------------------------

void CTexAnimVideoOgg::ThreadBody(platform::Worker& self, void* video) {
    static_cast<CTexAnimVideoOgg*>(video)->DecodeLoop(self);
}

// Each pass does one decoding step under the lock, then decides outside it whether to sleep or go
// on. It sleeps while the video isn't playing, while a frame waits to be shown and after the end.
void CTexAnimVideoOgg::DecodeLoop(platform::Worker& self) {
    int idlePasses = 0;
    while (!self.StopRequested()) {
        m_lock.Enter();
        const bool playing = m_playing;
        bool exhausted = false;
        if (playing && !m_frameReady) DecodeFrame(&exhausted);
        bool ready = m_frameReady;
        // Released on every pass, so Update can get in between two packets. It must also be free
        // before WaitForWake, or the threads that wake this one would block on it.
        m_lock.Leave();
        if (!playing) {
            if (!WaitForWake(self)) return;
            continue;
        }
        if (ready) {
            idlePasses = 0;
            if (!WaitForWake(self)) return;
            m_lock.Enter();
            // A wake may come from Resume with the frame still waiting, so the flag is looked at
            // again before decoding goes on.
            ready = m_frameReady;
            m_lock.Leave();
            if (ready) continue;
        } else if (!exhausted) {
            continue;  // a packet or a read that made no frame yet is progress
        }
        // Passes that found the stream exhausted, counted since the last frame. At the count
        // the video has ended; the thread waits until it is started again and counts anew,
        // so an exhausted stream never keeps it busy.
        if (++idlePasses >= kIdlePassesAtEnd) {
            m_lock.Enter();
            // Update sees this on its next call and runs Stop, which clears it.
            m_reachedEnd = true;
            m_lock.Leave();
            idlePasses = 0;
            if (!WaitForWake(self)) return;
        }
    }
}

// False tells the thread to end. The request is a flag, so a Wake that comes before the wait isn't
// lost, and several of them count as one.
bool CTexAnimVideoOgg::WaitForWake(platform::Worker& self) {
    std::unique_lock<std::mutex> hold(m_wakeMutex);
    m_wakeSignal.wait(hold, [this] { return m_wakeRequested || m_endRequested; });
    m_wakeRequested = false;
    return !m_endRequested && !self.StopRequested();
}

void CTexAnimVideoOgg::Wake() {
    std::lock_guard<std::mutex> hold(m_wakeMutex);
    // Set under the mutex, so it can't fall between the waiting thread's test and its sleep.
    m_wakeRequested = true;
    m_wakeSignal.notify_one();
}

// Two signals are needed: the stop request ends a running loop, and m_endRequested gets a sleeping
// thread out of its wait.
void CTexAnimVideoOgg::EndThread() {
    if (!m_threadStarted) return;
    m_thread.RequestStop();
    {
        std::lock_guard<std::mutex> hold(m_wakeMutex);
        m_endRequested = true;
        m_wakeSignal.notify_one();
    }
    // The caller must not hold m_lock here, as the thread may need it to finish its pass.
    m_thread.Join();
    m_threadStarted = false;
    CConsole::Printf(Console(), MT_INFO, 0, "ogg decode thread killed\n");
}

// ---- Copies ----------------------------------------------------------------------------------

CTexAnimBasic* CTexAnimVideoOgg::CopyNow(CTexAnimCopies& /*copies*/) {
    // A decoder can't be duplicated, so the copy is a new video made from the same description,
    // which then decodes forward to the frame this one shows.
    if (m_manager == nullptr) return nullptr;
    auto* copy = new (std::nothrow) CTexAnimVideoOgg(m_manager);
    if (copy == nullptr) return nullptr;
    copy->SetShared(m_shared);
    // Adopt hands the copy to the manager. Until it succeeds the copy is ours, and deleting it
    // gives back its texture and its place in the registry.
    if (copy->Init(m_desc) != 0 || !m_manager->Adopt(copy)) {
        delete copy;
        return nullptr;
    }
    // These may have changed since loading, so they replace what Init took from the description.
    copy->m_boundToRealTime = m_boundToRealTime;
    copy->m_boundToGameTime = m_boundToGameTime;
    copy->m_length = m_length;
    copy->NoteLength(m_length);
    copy->m_loop = m_loop;
    // The state is read under this video's lock, which is released before the copy's is taken; the
    // two are not held together.
    m_lock.Enter();
    const bool started = m_initialised;
    const bool playing = m_playing;
    const ogg_int64_t shown = m_shownGranulePos;
    m_lock.Leave();
    // Without parsed headers, before the first start or after a stop, there is no frame to catch
    // up with.
    if (!started) return copy;
    copy->Start();
    copy->m_lock.Enter();
    // Frame by frame to the one this video shows (the decoding thread waits for the lock).
    while (copy->m_initialised && copy->m_shownGranulePos != shown) {
        bool exhausted = false;
        while (!copy->m_frameReady && !exhausted) copy->DecodeFrame(&exhausted);
        // The stream gave out before the wanted frame came; the copy keeps the last one it could
        // show.
        if (!copy->m_frameReady) break;
        copy->ShowFrame();
        copy->m_frameReady = false;
    }
    copy->m_playing = copy->m_initialised && playing;
    copy->m_lock.Leave();
    copy->m_paused = m_paused;
    // With the same clock state, the copy's next frame falls due at the same moment as this
    // video's.
    copy->m_timeBase = m_timeBase;
    copy->m_lastReading = m_lastReading;
    copy->m_elapsedAtPause = m_elapsedAtPause;
    copy->m_pauseOffset = m_pauseOffset;
    // The copy's thread may have gone to sleep on the frame that Start or the loop above has used
    // up since.
    copy->Wake();
    return copy;
}
