#pragma once
// CTexAnimBasic: everything bound as a texture is a texture animation. It owns a texture
// descriptor, holds the texture-manager id of what is shown now, and may change that id over
// time. The kinds: a still image (1), an Ogg video (2), a script of frames (3). Animations are
// made, shared, counted and destroyed by the texture-animation manager; holders get them
// from it and give every use back to it.
//
// Times and lengths are float milliseconds.

#include "libkestle/core/texanim/TexAnimDesc.h"

class CMemUsageList;
class CTexAnimCopies;
class CTexAnimManager;
struct STexAnimLengthGroup;

enum {
    TAK_BASE = 0,
    TAK_IMAGE = 1,
    TAK_VIDEO = 2,
    TAK_SCRIPT = 3,
};

class CTexAnimBasic {
public:
    // Releases the animation's texture and what it owns.
    virtual ~CTexAnimBasic();
    CTexAnimBasic(const CTexAnimBasic&) = delete;
    CTexAnimBasic& operator=(const CTexAnimBasic&) = delete;

    // The animation's own descriptor.
    virtual TexAnimDesc* GetDesc();
    // The descriptor of what is shown now (a script: its current frame's).
    virtual TexAnimDesc* GetCurrentDesc();
    // Whether an animation for desc may be shared with this one.
    virtual bool IsEqual(const TexAnimDesc& desc) = 0;
    // Copies desc and loads: 0, or another value when nothing usable was made.
    virtual int Init(const TexAnimDesc& desc) = 0;
    // A script writes its own file in the binary or text form; the other kinds answer 0.
    virtual int Save(bool binary) = 0;
    virtual void Resume() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    // Gives up loaded data while not playing.
    virtual void Unload() = 0;
    virtual void Play() = 0;
    virtual float GetLength() = 0;
    virtual float GetTime() = 0;
    virtual void SetLength(float length) = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual void Pause() = 0;
    virtual void SetTime(float time) = 0;
    // Advances the animation by dt milliseconds.
    virtual void Update(float dt) = 0;
    // Adds the "TexAnimBasic" record; the kinds add theirs after it.
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);
    // The animation as it stands now, for a script that takes frames of its own (see
    // CTexAnimScript::TakeOwnFrames): itself with one more use when every read of its
    // descriptor shares it (it equals its descriptor); otherwise a copy with one use in its
    // manager's list, what a read of its own would have made and played to now. Null when
    // none could be made. copies holds what that taking copied so far.
    virtual CTexAnimBasic* CopyNow(CTexAnimCopies& copies);

    void SetShared(bool value) { m_shared = value; }
    bool IsShared() const { return m_shared; }
    void AddRef() { ++m_usage; }
    void DecRef() { --m_usage; }
    void InitUsage() { m_usage = 1; }
    int GetUsage() const { return m_usage; }

    // Fills the empty descriptor descOut with a deep copy of this animation's descriptor,
    // combine parameters included whatever the mode. A null descOut is reported.
    void GetDescCopy(TexAnimDesc* descOut);

    // The bound flags: real time (the manager's timer advances the animation) or game time.
    // Both set at once is reported.
    void SetBoundToRealTime(bool value);
    void SetBoundToGameTime(bool value);
    // What the scripts made from kept reads gave the animation (see SettleTexAnimFrames).
    bool IsBoundToRealTime() const;
    bool IsBoundToGameTime() const;

    // The texture-manager id of what is shown now, -1 when none.
    int GetTextureId() const { return m_textureId; }
    int GetKind() const { return m_kind; }
    CTexAnimManager* GetManager() const { return m_manager; }

    // The animation's slot in its manager's list, -1 while in none: the manager keeps it, so
    // that a release finds the animation in a step.
    int GetListSlot() const { return m_listSlot; }
    void SetListSlot(int slot) { m_listSlot = slot; }

    // The script frame list (by its id, see STexAnimScriptFrames) that last gave the animation
    // its bound flags, whether it gave it its length too, and at which step (TexAnimStep);
    // 0 when none did. A list that gives the flags alone leaves the length, and the step at
    // which a list last gave one, as they were.
    unsigned long long GetGivenBy() const { return m_givenBy; }
    bool IsLengthGiven() const { return m_lengthGiven; }
    unsigned long long GetClaimedAt() const { return m_claimedAt; }
    unsigned long long GetLengthClaimedAt() const { return m_lengthClaimedAt; }
    void SetGivenBy(unsigned long long list, bool length, unsigned long long step) {
        m_givenBy = list;
        m_lengthGiven = length;
        m_claimedAt = step;
        if (length) m_lengthClaimedAt = step;
    }

    // Where the animation stands among the groups of script frames that keep what lengths
    // they hold (see TexAnimFrameLengths.h), and the length it last noted there.
    struct SLengthPlace {
        STexAnimLengthGroup* group = nullptr;
        unsigned slot = 0;
        float noted = 0.f;
        // Until a sum first needs the groups (see PutTexAnimFramesInGroupsNow): whether a list
        // waiting for them names it (LengthListed), and the step from which it holds its own
        // length (a list that gave it one ended), with the step its group keeps for it.
        unsigned named = 0;                 // how often the list put in groups now names it
        unsigned lastGiven = 0;             // and its last entry that gives a length, plus one
        unsigned long long pass = 0;        // the pass that counted it
        unsigned long long ownFrom = 0;
        unsigned long long ownAt = 0;
    };
    SLengthPlace& LengthPlace() { return m_lengthPlace; }
    // Whether later reads find the animation by equality (-1: not known yet), and whether a list
    // waiting for the groups names it: kept beside the other flags, as every animation has them.
    signed char& SharedByEquality() { return m_sharedByEquality; }
    bool& LengthListed() { return m_lengthListed; }

protected:
    // manager made the animation (not owned; null only in tests of the kinds' logic).
    CTexAnimBasic(CTexAnimManager* manager, int kind);

    // The texture manager of the animation's manager, or null.
    CTextureManager* GetTextureManager() const;
    // The maximum anisotropy that descriptor files express their levels against.
    int GetMaxAnisotropy() const;
    void CheckBoundFlags() const;
    // Appends copy, made by CopyNow, to its manager's list with one use: false when it could
    // not be (the copy is the caller's then).
    bool AdoptCopy(CTexAnimBasic* copy) const;
    // The kinds tell every length they take (NoteTexAnimLength), their first one too.
    void NoteLength(float length);

    int m_textureId = -1;
    int m_kind;
    CTexAnimManager* m_manager;
    bool m_shared = false;
    bool m_lengthGiven = false;  // see GetGivenBy
    signed char m_sharedByEquality = -1;
    bool m_lengthListed = false;
    int m_usage = 0;
    TexAnimDesc m_desc;
    bool m_boundToRealTime = true;
    bool m_boundToGameTime = false;
    int m_listSlot = -1;  // see GetListSlot
    unsigned long long m_givenBy = 0;  // see GetGivenBy
    unsigned long long m_claimedAt = 0;
    unsigned long long m_lengthClaimedAt = 0;
    SLengthPlace m_lengthPlace;
};
