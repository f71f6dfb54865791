#pragma once
// CTexAnimManager: makes texture animations from descriptors (the kind chosen by the file's
// extension), shares equal image animations, counts their uses, destroys them at the last
// release, advances those bound to real time every 10 ms of the application's frame timer,
// reports their memory, and sets a descriptor's fixed-function texture-unit state around
// the binding of its texture.
//
// Holders get animations only through Get (one use each) or AddRef on one they hold, and
// give every use back through Release. Everything runs on the main thread.

#include <string>
#include <unordered_map>

#include "NUK/Vector.h"

class CMemUsageList;
class COggVideoManager;
class CTexAnimBasic;
class CTextureManager;
class CTimer;
class TexAnimDesc;

// The shared animations the texture-animation managers of the calling thread compared with a
// descriptor in Get. An index by what descriptor equality compares makes that at most one a
// texture, not a pass over every shared animation of its file; tests count it.
long long SharedTexAnimCompareWork();

// The list slots and index entries the texture-animation managers of the calling thread looked
// at or moved to take released animations out of their lists and their index: a release costs
// a step, whatever the animation's place and however many others name its file; tests count it.
long long TexAnimListWork();

class CTexAnimManager {
public:
    // Empty lists; a 10 ms catch-up timer on the application's frame timer (none without an
    // application). texMan (not owned) must outlive the manager.
    explicit CTexAnimManager(CTextureManager* texMan);
    // Removes the timer, reports the animations still held ("some shared texAnims are still
    // used:\n", one line each, the same for the exclusive list, then the release assertion
    // "some texAnims are still used!\n") and deletes every animation of both lists.
    virtual ~CTexAnimManager();
    CTexAnimManager(const CTexAnimManager&) = delete;
    CTexAnimManager& operator=(const CTexAnimManager&) = delete;

    CTextureManager* GetTextureManager() const { return m_texMan; }
    // The registry through which video animations read their Ogg files (owned; null only
    // when it could not be allocated).
    COggVideoManager* GetOggVideoManager() const { return m_oggVideoManager; }
    // The texture manager's maximum anisotropy (1 without a texture manager).
    int GetMaxAnisotropy() const;

    // An animation for desc with one more use, or null. Shared: the first equal animation of
    // the shared list (only image animations are ever equal; an image embedded in the
    // descriptor is never shared), else a new one appended to the shared list. Not shared: a
    // new one in the exclusive list. A texture whose file cannot be loaded keeps its
    // descriptor in an animation that shows nothing, with a warning naming the file.
    CTexAnimBasic* Get(const TexAnimDesc& desc, bool shared);
    // While a reader that names each descriptor kept without its image at the place it read
    // it loads (a model's material list), the warning is left to that reader. Answers the
    // setting replaced, for the reader to put back.
    bool SetKeptDescriptorsNamedByReader(bool named) {
        const bool before = m_keptNamedByReader;
        m_keptNamedByReader = named;
        return before;
    }
    // A new, initialised animation in no list, or null: an embedded image or ".tga", ".dds",
    // ".rawImage" make an image, ".anim" a script, ".video" a video (letter case ignored).
    // Empty names, names without extension and other extensions are reported. When the kind
    // cannot load its file, null.
    CTexAnimBasic* Create(const TexAnimDesc& desc, bool shared);
    // Gives up one use of anim; the last one removes it from its list and deletes it. An
    // animation in neither list is reported ("texAnim not found!\n"). anim becomes null.
    void Release(CTexAnimBasic*& anim);

    // "TexAnimManager" (the manager plus one pointer per animation), then each animation's
    // records, shared ones first. Answers list.
    CMemUsageList& GetMemUsage(CMemUsageList& list);

    // The texture-unit state of anim's current descriptor (environment colour, texture
    // matrix, coordinate generation with its planes), then its texture bound on the active
    // unit.
    void PrepareTexAnim(CTexAnimBasic* anim);
    // The texture-environment mode (and the combine state), then PrepareTexAnim.
    void PrepareTexAnimEnv(CTexAnimBasic* anim);
    // Undoes PrepareTexAnim on the active unit; the environment mode stays.
    void UnPrepareTexAnim(CTexAnimBasic* anim);

    // The frame timer's callback: UpdateAll with 10 ms.
    static void TimerCallback(int timerId, void* manager);
    // Update(dt) for every animation bound to real time: the exclusive list, then the shared
    // list, each in order.
    void UpdateAll(int timerId, float dt);

    // The slot of anim in the exclusive or the shared list, or -1.
    int FindIndex(CTexAnimBasic* anim, bool exclusive) const;
    // Takes anim out of that list; the others keep their order.
    void RemoveFromList(CTexAnimBasic* anim, bool exclusive);
    // Appends anim, made by a script as a copy of one of its frames (never indexed), to the
    // list of its kind with one use: false when the list could not grow.
    bool Adopt(CTexAnimBasic* anim);
    // Moves anim to the end of its list: UpdateAll updates it after every animation before.
    void MoveToEnd(CTexAnimBasic* anim);

    // Whether a descriptor met later may be found equal to anim, made or found for desc:
    // scripts, videos, embedded images and descriptors holding a float that is not a number
    // are equal to none. What answers false is kept out of every search for equals: this
    // manager's index, and the material buckets that compare their textures.
    static bool MayEqualLater(CTexAnimBasic* anim, const TexAnimDesc& desc);

    unsigned GetSharedCount() const { return m_shared.live; }
    unsigned GetExclusiveCount() const { return m_exclusive.live; }

private:
    // Create; *loadFailed is set when nothing was made because the file could not be loaded,
    // its name included (none, no extension, an extension of no kind).
    CTexAnimBasic* CreateAnim(const TexAnimDesc& desc, bool shared, bool* loadFailed);
    // The animation that keeps desc when its kind could not load it.
    CTexAnimBasic* KeepDescriptor(const TexAnimDesc& desc, bool shared);
    // The animations of a list in the order they were appended. A removed one leaves an empty
    // (null) slot behind, so that a removal moves nothing; the slots close up once the empty
    // ones outnumber the animations, which keeps the list within twice its animations and
    // costs each removal a step on the whole.
    struct SAnimList {
        nuk::CVector<CTexAnimBasic*> slots;
        unsigned live = 0;  // the slots that hold an animation
    };
    // Appends anim to list; false when the list could not grow (reported by the vector).
    static bool Append(SAnimList& list, CTexAnimBasic* anim);
    // Closes up the empty slots of list when they outnumber its animations.
    static void CloseUp(SAnimList& list);
    void ReportStillUsed(const SAnimList& list, const char* heading) const;
    // Indexes anim, just appended to the shared list for desc, under key (desc's
    // EqualityBytes), when a later Get may answer it (MayEqualLater).
    void IndexShared(CTexAnimBasic* anim, const TexAnimDesc& desc, std::string key);
    void UnindexShared(CTexAnimBasic* anim);

    SAnimList m_shared;
    SAnimList m_exclusive;
    // The shared animations a Get may answer, by the bytes of what descriptor equality
    // compares (TexAnimDesc::EqualityBytes): a descriptor meets only its equals, and the one
    // animation of its key is the first equal one of the list, since Get makes no other while
    // it stands. m_sharedKeys gives each indexed animation its key, for its release.
    std::unordered_map<std::string, CTexAnimBasic*> m_sharedIndex;
    std::unordered_map<const CTexAnimBasic*, const std::string*> m_sharedKeys;
    CTextureManager* m_texMan;
    int m_timerId = -1;
    CTimer* m_timer = nullptr;  // the frame timer the timer is registered on
    COggVideoManager* m_oggVideoManager = nullptr;  // owned
    bool m_keptNamedByReader = false;  // see SetKeptDescriptorsNamedByReader
};
