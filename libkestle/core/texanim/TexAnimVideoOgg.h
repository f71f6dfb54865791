#pragma once
// CTexAnimVideoOgg: a texture whose pixels are the frames of an Ogg/Theora video, optionally
// with a sound track played through the sound engine's stream player. A ".video" file (a
// token stream in names mode) describes it: the Ogg file, the sound file and its gain, loop,
// buffering, clearing after the stop, and the dynamic texture's options.
//
// A decoding thread per video decodes one frame ahead under the video's lock and then waits;
// the main thread's Update shows the frame when the video clock reaches its time (converting
// it from Y'CbCr to BGR into the texture's image and flagging the texture for upload) and
// wakes the thread for the next one. The thread is ended cooperatively and joined: it waits
// holding no lock, and sees the request to end whenever it is woken.
//
// Times and lengths of a video are float seconds: its length (40 by default) and the
// presentation time of the latest decoded frame. The video clock counts 64-bit milliseconds
// of the wall clock with pauses removed; an application stall of more than a second moves
// the clock's base forward, so the video does not skip frames after it.

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <GL/gl.h>

#include <cstdint>

#include "NUK/Str.h"
#include "NUK/lock.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimScriptReads.h"
#include "platform/Thread.h"

class COggVideoManager;
class LoadStream;

class CTexAnimVideoOgg : public CTexAnimBasic {
public:
    // Milliseconds of the wall clock.
    using WallClock = int64_t (*)();
    // Bytes read from the stream at a time.
    static constexpr int kReadSize = 16384;
    // Decoding passes without a frame after which the video counts as ended.
    static constexpr int kIdlePassesAtEnd = 10;
    // The largest coded frame a stream may have (4096 x 4096 pixels).
    static constexpr uint64_t kMaxFramePixels = 4096u * 4096u;

    explicit CTexAnimVideoOgg(CTexAnimManager* manager);
    // Ends and joins the decoding thread, stops the sound, unregisters the video, releases
    // the texture and frees the decoder state.
    ~CTexAnimVideoOgg() override;

    // A video is never shared by equality.
    bool IsEqual(const TexAnimDesc&) override { return false; }
    // Copies desc and loads the description file it names: 0, or -1.
    int Init(const TexAnimDesc& desc) override;
    int Save(bool) override { return 0; }
    // Continues a paused video (the clock skips the pause), or starts one that is not.
    void Resume() override;
    // Parses the headers when needed, shows the first frame, plays and starts the sound. A
    // stream whose headers cannot be parsed, or that ends before its first frame, is
    // reported and the video does not play.
    void Start() override;
    // Stops, rewinds, clears the texture with the clear-after-stop option and stops the
    // sound; a looping video that reached its end starts again.
    void Stop() override;
    bool IsPlaying() override { return m_playing; }
    void Unload() override;
    void Play() override;
    float GetLength() override { return m_length; }
    float GetTime() override;
    void SetLength(float length) override;
    void SetLoop(bool loop) override { m_loop = loop; }
    void Pause() override;
    // Unbound videos only; no seeking.
    void SetTime(float time) override;
    // Stops a video that reached its end; shows the decoded frame once its time has come.
    void Update(float dt) override;
    // A video made afresh from the descriptor (its description file read again) and, when this
    // one was started, played from its start to the frame this one shows, with this one's
    // clock, pause and length.
    CTexAnimBasic* CopyNow(CTexAnimCopies& copies) override;

    // Reads the description file name: 0, or -1 after a LOAD_ERROR ("Can't open" or "Parse
    // error") naming it. While reads are kept (see TexAnimScriptReads.h), a file read before
    // is not read again: its description is taken as read, and a read that failed fails
    // again without a word.
    virtual int LoadFromFile(const nuk::CStr& fileName);
    // Reads the description and, at its end, registers the video and creates its texture:
    // 0, or -1 for anything else than the description's keywords (also "PRELOAD").
    virtual int LoadFromStream(LoadStream* s);

    // ---- State for callers and tests -------------------------------------------------------
    bool IsInitialised() const { return m_initialised; }
    bool IsPaused() const { return m_paused; }
    bool GetLoop() const { return m_loop; }
    bool IsBuffered() const { return m_buffered; }
    bool GetClearAfterStop() const { return m_clearAfterStop; }
    bool HasSound() const { return m_hasSound; }
    bool IsSoundStarted() const { return m_soundStarted; }
    float GetGain() const { return m_gain; }
    int GetSoundStreamId() const { return m_soundStreamId; }
    int GetSoundSource() const { return m_soundSource; }
    bool HasReachedEnd();
    bool IsFrameReady();
    int GetRegistryIndex() const { return m_registryIndex; }
    const nuk::CStr& GetOggFileName() const { return m_oggFileName; }
    const nuk::CStr& GetSoundFileName() const { return m_soundFileName; }
    int GetOptionWidth() const { return m_width; }
    int GetOptionHeight() const { return m_height; }
    GLenum GetOptionFormat() const { return m_internalFormat; }
    const char* GetSharedTextureName() const { return m_sharedTexture; }
    // The picture size of the stream, 0 before its headers were parsed.
    int GetPictureWidth() const { return m_headersParsed ? static_cast<int>(m_info.pic_width) : 0; }
    int GetPictureHeight() const { return m_headersParsed ? static_cast<int>(m_info.pic_height) : 0; }
    bool HasDecodingThread() const { return m_threadStarted; }
    // Frames shown since construction.
    int GetShownFrameCount() const { return m_shownFrames; }
    // Tests replace the wall clock; the default reads the system time.
    static void SetWallClock(WallClock clock);
    static int64_t SystemWallClock();

private:
    int ReadOptions(LoadStream* s);
    // Reads the description up to its end keyword: 0, or -1 (nothing registered).
    int ReadDescription(LoadStream* s);
    // Whether the size is one an image can have (else reported).
    bool CheckSize() const;
    // Registers the video and creates its texture: 0 or -1.
    int Register();
    // CheckSize, then Register.
    int FinishDescription();
    // What the description read holds, and the description read taken.
    STexAnimVideoRead DescriptionRead(bool usable) const;
    void TakeDescription(const STexAnimVideoRead& read);
    COggVideoManager* Registry() const;

    // Header parsing and decoding; all under m_lock.
    bool ParseHeaders();
    bool ParseFromSnapshot();
    bool ParseFromStart();
    // Reads kReadSize bytes into the synchronisation state: the count (0 at the end).
    int ReadIntoSync();
    // One attempt: a packet decoded (true when that made a frame), or one read whose pages
    // went to the stream. *readNothing tells that the attempt found the stream exhausted.
    bool DecodeFrame(bool* readNothing);
    void ClearDecoder();
    void ClearOggState();

    // Converts the decoded frame into the texture's image and flags it (main thread).
    void ShowFrame();
    void ClearTexture();
    int64_t ElapsedNow() const;
    double ReadVideoClock();

    void StartSound();
    void StopSound();
    static void SoundEngineClosing(void* video);

    // Decoding thread.
    static void ThreadBody(platform::Worker& self, void* video);
    void DecodeLoop(platform::Worker& self);
    // Waits until woken or asked to end: false when asked to end.
    bool WaitForWake(platform::Worker& self);
    void Wake();
    void EndThread();

    // Flags shared with the decoding thread are read and written under m_lock.
    bool m_initialised = false;
    bool m_playing = false;
    bool m_paused = false;
    float m_length = 40.f;
    float m_time = 0.f;
    nuk::CStr m_oggFileName;
    nuk::CStr m_soundFileName;
    int m_registryIndex = -1;
    bool m_streamFound = false;
    bool m_headersParsed = false;  // m_info holds the stream's headers
    bool m_buffered = false;

    bool m_soundGiven = false;  // the description named a sound file
    bool m_hasSound = false;
    bool m_soundStarted = false;
    float m_gain = 1.f;
    int m_soundStreamId = 0;
    int m_soundSource = -1;
    int m_closeCallback = -1;

    bool m_loop = false;
    bool m_reachedEnd = false;
    bool m_clearAfterStop = false;
    bool m_frameReady = false;
    ogg_int64_t m_granulePos = -1;

    int64_t m_timeBase = -1;
    int64_t m_lastReading = 0;
    int64_t m_elapsedAtPause = 0;
    int64_t m_pauseOffset = 0;

    int m_width = 16;
    int m_height = 16;
    GLenum m_internalFormat = GL_RGB8;
    char* m_sharedTexture = nullptr;  // owned

    // YUY2 rows of the part of the picture that fits the texture.
    uint8_t* m_yuy2 = nullptr;  // owned
    int m_yuy2Pitch = 0;
    int m_yuy2Columns = 0;
    int m_yuy2Rows = 0;
    int m_shownFrames = 0;
    ogg_int64_t m_shownGranulePos = -1;  // of the frame shown last

    ogg_sync_state m_sync = {};
    ogg_page m_page = {};
    ogg_stream_state m_stream = {};
    bool m_streamInitialised = false;
    th_dec_ctx* m_decoder = nullptr;
    ogg_packet m_packet = {};
    th_info m_info = {};
    th_comment m_comment = {};

    nuk::CCriticalSection m_lock;
    platform::Worker m_thread;
    bool m_threadStarted = false;
    // The decoding thread's wake-up: set by Wake, consumed by WaitForWake.
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeSignal;
    bool m_wakeRequested = false;
    bool m_endRequested = false;
};
