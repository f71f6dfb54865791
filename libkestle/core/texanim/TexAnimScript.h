#pragma once
// CTexAnimScript: a sequence of frames, each a texture animation of its own (normally an
// image), shown for its length each, once or in a loop. It is described by a ".anim" script,
// a token stream of the TEX_ANIMATION format whose frames are texture descriptor blocks.
//
// Bound to real or game time, the frames follow each other by themselves (each plays for its
// own length; the script moves on when the frame stops). Unbound, the owner selects the frame
// by position (SetTime) or index (SetFrame).
//
// Each script has its own state (playing, time, current frame, loop, bound flags, length). Its
// frames are a list read from its file; the scripts made from one read of a file while the
// outermost script loads (its frames that name that file), or while a model loads (the
// textures of its materials that name that file, see CTexAnimScriptReads), share that list,
// and so the frames in it, as they share any image frame.

#include "NUK/Str.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
// The reads that the scripts made from them share (and the counters of their work).
#include "libkestle/core/texanim/TexAnimScriptReads.h"

class LoadStream;
class SaveStream;

class CTexAnimScript : public CTexAnimBasic {
public:
    explicit CTexAnimScript(CTexAnimManager* manager);
    // Gives its use of the frames back (the frames themselves once no script shares them).
    ~CTexAnimScript() override;

    // The current frame's descriptor (the own one while there is no frame).
    TexAnimDesc* GetCurrentDesc() override;
    // A script is never shared by equality.
    bool IsEqual(const TexAnimDesc&) override { return false; }
    // Copies desc, loads the script file it names and starts it: the load result.
    int Init(const TexAnimDesc& desc) override;
    // Writes the script to its own file in the binary or text form: the writer's result, or
    // -1 when the file cannot be written (also for a name outside the file system's root).
    int Save(bool binary) override;
    void Resume() override {
        TakeOwnFrames();
        m_playing = true;
    }
    // Plays from frame 0.
    void Start() override;
    // Stops every frame and goes back to frame 0. Frames stopped already within the same call
    // (from a script above, sharing the frames) are not stopped again; while the load that read
    // them goes on, those started since they were last stopped are stopped.
    void Stop() override;
    bool IsPlaying() override { return m_playing; }
    void Unload() override;
    void Play() override { Start(); }
    float GetLength() override { return m_length; }
    float GetTime() override { return m_time; }
    // Unbound only: stops and shares len among the frames (frames given that share already
    // within the same call or load, by a script sharing them, are not given it again).
    void SetLength(float length) override;
    void SetLoop(bool loop) override {
        TakeOwnFrames();
        m_loop = loop;
    }
    void Pause() override {
        TakeOwnFrames();
        m_playing = false;
    }
    // Unbound only: selects the frame at position t (0 first, 1 last).
    void SetTime(float t) override;
    void Update(float dt) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    // A copy in its manager's list with the state of this one and copies of its frames as they
    // stand now (frames that several scripts share have one copy, which their copies share).
    CTexAnimBasic* CopyNow(CTexAnimCopies& copies) override;

    // Unbound only: shows frame index.
    void SetFrame(int index);
    // Moves to the next frame when the current one has stopped playing (bound scripts only).
    void StepFrame();
    // Unbound: every frame gets length / frame count; bound: the length is the frames' sum.
    void UpdateLength();
    // Reads the script file that desc names: 0, or -1 after a LOAD_ERROR naming the file.
    int LoadFromFile(const TexAnimDesc& desc);
    int LoadFromStream(LoadStream* s);
    int SaveToStream(SaveStream* s);
    // Gives every frame back and forgets the file name.
    void ReleaseFrames();

    unsigned GetFrameCount() const;
    CTexAnimBasic* GetFrame(unsigned index) const;
    int GetCurrentFrame() const { return m_currAnim; }
    bool GetLoop() const { return m_loop; }
    const nuk::CStr& GetFileName() const { return m_fileName; }

private:
    bool IsBound() const { return m_boundToRealTime || m_boundToGameTime; }
    // Frame index, index < GetFrameCount().
    CTexAnimBasic* Frame(unsigned index) const;
    // Makes frame index the one shown.
    void Show(int index);
    // Starts frame index.
    void StartFrame(unsigned index);
    // Moves on to frame index under the timer, started once for the scripts that step with
    // this one.
    void StepTo(unsigned index);
    // Makes the frame list one that no other script shares (reading appends to it).
    int OwnFrames();
    // A script that shares frames made for a read (scripts, videos, embedded images) with the
    // scripts of other loads (the textures of other materials) plays them as those do while it
    // is treated as they are; before it is treated otherwise (stopped, started, paused,
    // resumed, looped, given a length, unloaded) it takes frames of its own, each a copy of
    // the shared one as it stands now (CopyNow), as a read of its own would have made and
    // played them. Nothing is copied until then.
    void TakeOwnFrames();
    // A script whose read was bound, unbound by the script it is a frame of, shares its length
    // out over the frames as no other script made from that read does: it takes a list of its
    // own first (the same frames), so that what the read gave them is what the read's list
    // gives back at its next make.
    void TakeListToShareOut();
    void StartPlaying();
    void StopPlaying();
    // Reads one data section; 0 at its end keyword, else -1.
    int ReadDataSection(LoadStream* s);
    // Appends the frame of desc, bound as the script is now, shown for duration (0: its own
    // length). 0, or -1 when no frame could be had.
    int AddFrame(const TexAnimDesc& desc, float duration);
    // Makes the script of the frames another script read from its file, as reading that file
    // again would: 0 or -1.
    int MakeFrom(STexAnimScriptFrames* frames);
    // The end of a script: lengths, frame 0 shown. again: the frames were read for another
    // script. 0, or -1 for a script without frames.
    int Finish(bool again);
    // An unbound script made again from a read gives its frames their share of its length once
    // its parent has set its length (see Finish).
    void GiveOwedLength();

    bool m_playing = false;
    float m_length = kTexAnimScriptLength;
    float m_time = 0.f;
    int m_currAnim = 0;
    bool m_loop = false;
    bool m_lengthOwed = false;  // see GiveOwedLength
    STexAnimScriptFrames* m_frames = nullptr;  // one share of the list, null until read
    nuk::CStr m_fileName;
};
