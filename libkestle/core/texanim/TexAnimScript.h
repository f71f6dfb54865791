#pragma once
// CTexAnimScript: a sequence of frames, each a texture animation of its own (normally an
// image), shown for its length each, once or in a loop. It is described by a ".anim" script,
// a token stream of the TEX_ANIMATION format whose frames are texture descriptor blocks.
//
// Bound to real or game time, the frames follow each other by themselves (each plays for its
// own length; the script moves on when the frame stops). Unbound, the owner selects the frame
// by position (SetTime) or index (SetFrame).

#include <string>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "libkestle/core/texanim/TexAnimBasic.h"

class LoadStream;
class SaveStream;
// What a script file read held (defined with the reader).
struct STexAnimScriptRead;

// Script files opened for reading by this thread. A script whose frames name one script file
// reads it once while it loads, however many of its frames (or theirs) name it; tests count
// it.
long long TexAnimScriptFilesRead();

class CTexAnimScript : public CTexAnimBasic {
public:
    explicit CTexAnimScript(CTexAnimManager* manager);
    // Gives every frame back to the manager.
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
    void Resume() override { m_playing = true; }
    // Plays from frame 0.
    void Start() override;
    // Stops every frame and goes back to frame 0.
    void Stop() override;
    bool IsPlaying() override { return m_playing; }
    void Unload() override;
    void Play() override { Start(); }
    float GetLength() override { return m_length; }
    float GetTime() override { return m_time; }
    // Unbound only: stops and shares len among the frames.
    void SetLength(float length) override;
    void SetLoop(bool loop) override { m_loop = loop; }
    void Pause() override { m_playing = false; }
    // Unbound only: selects the frame at position t (0 first, 1 last).
    void SetTime(float t) override;
    void Update(float dt) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;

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

    unsigned GetFrameCount() const { return m_frames.Size(); }
    CTexAnimBasic* GetFrame(unsigned index) const { return index < m_frames.Size() ? m_frames[index] : nullptr; }
    int GetCurrentFrame() const { return m_currAnim; }
    bool GetLoop() const { return m_loop; }
    const nuk::CStr& GetFileName() const { return m_fileName; }

private:
    bool IsBound() const { return m_boundToRealTime || m_boundToGameTime; }
    // Makes frame index the one shown.
    void Show(int index);
    // LoadFromStream, keeping in read (when given) what the file held.
    int ReadScript(LoadStream* s, STexAnimScriptRead* read);
    // Reads one data section; 0 at its end keyword, else -1.
    int ReadDataSection(LoadStream* s, STexAnimScriptRead* read);
    // Appends the frame of desc (whose EqualityBytes are key, or null) bound as given, shown
    // for duration (0: its own length). 0, or -1 when no frame could be had.
    int AddFrame(const TexAnimDesc& desc, const std::string* key, float duration, bool boundToRealTime,
                 bool boundToGameTime);
    // Makes the script of what a file read held, as reading it again would: 0 or -1.
    int MakeFrom(const STexAnimScriptRead& read);
    // The end of a script: lengths, frame 0 shown. 0, or -1 for a script without frames.
    int Finish();

    bool m_playing = false;
    float m_length = 40.f;
    float m_time = 0.f;
    int m_currAnim = 0;
    bool m_loop = false;
    nuk::CVector<CTexAnimBasic*> m_frames;  // one use of each held
    nuk::CStr m_fileName;
};
