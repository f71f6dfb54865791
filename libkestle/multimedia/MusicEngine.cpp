/*
 * Plays streamed music and effects on two sound sources, each with a current and a next stream.
 * The public calls mostly record what should happen, as next pointers and fade-out flags, or start
 * a fade; a watcher thread looks every 50 ms, ends what has faded to silence and starts what is
 * next. Both sides work on this state under m_lock, which must allow re-entry by the same thread,
 * because the watcher calls RemoveEffect while holding it. Init creates the player that opens
 * streams, so tracks and effects can be added only after it.
 */
#include "libkestle/multimedia/MusicEngine.h"

#include <AL/al.h>

#include <cstdlib>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/gui/WndManager.h"
#include "libkestle/multimedia/LockScope.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "libkestle/multimedia/SoundLog.h"
#include "libkestle/multimedia/SoundStream.h"

namespace {

// Serves both as the watcher's period and as the divisor that turns effect delays into passes.
constexpr unsigned kWatcherPeriodMs = 50;
// Not 0, because the watcher takes level 0 on a current stream as the end of a fade-out and would
// stop a stream that had just begun.
constexpr float kStartLevel = 0.01f;

// The process-wide state of the track choice; null until an engine's Init.
unsigned* g_randomState = nullptr;

// Indexes such as -1 give null, and so does a slot emptied by DeleteEffect, so callers need a
// single test.
template <class T>
T* SlotAt(const nuk::CVector<T*>& vector, int index) {
    return index >= 0 && static_cast<unsigned>(index) < vector.Size() ? vector[static_cast<unsigned>(index)] : nullptr;
}

}  // namespace

// ------------------------------------------------------------------------------ Records

SMusicTrack::~SMusicTrack() {
    // Closing goes through the player, so tracks have to be destroyed while it still exists;
    // Close(true) keeps to that order.
    if (player != nullptr && streamId != 0) player->Close(streamId);
}

// The style owns its tracks, effects and delay. Emptied effect slots are null, which delete
// ignores.
SStyle::~SStyle() {
    for (SMusicTrack* track : tracks) delete track;
    for (SMusicTrack* effect : effects) delete effect;
    delete delay;
}

SMainStyle::~SMainStyle() {
    for (SStyle* style : styles) delete style;
}

// ------------------------------------------------------------------------------ Life cycle

CMusicEngine::CMusicEngine() : m_lock(new nuk::CCriticalSection) {
    if (m_lock != nullptr) m_lock->Init();
    g_randomState = nullptr;
}

// Close takes the lock, so the lock can go only after it.
CMusicEngine::~CMusicEngine() {
    Close(true);
    if (m_lock != nullptr) m_lock->Delete();
    delete m_lock;
    m_mainStyles.Clear();
}

// Can run again after Close(false), which keeps the sound engine, the player and the styles; the
// last volume and style are then applied again at the end. A call while initialized changes
// nothing.
void CMusicEngine::Init(CSoundEngine* engine) {
    if (m_initialized || m_lock == nullptr) return;
    if (m_soundEngine == nullptr) m_soundEngine = engine;
    if (m_soundEngine == nullptr) return;
    if (m_player == nullptr) m_player = new CSoundStream;
    if (m_player == nullptr) return;
    m_vorbisExtension = alIsExtensionPresent("AL_EXT_vorbis") == AL_TRUE;
    m_player->Start(m_soundEngine, m_vorbisExtension);
    {
        CLockScope lock(*m_lock);
        // Close(false) leaves these pointers as they were, so playback state starts afresh here.
        m_currentTrack = m_nextTrack = nullptr;
        m_currentEffect = m_nextEffect = nullptr;
        m_trackFadeOut = m_effectFadeOut = false;
        m_effectDelay = nullptr;
        m_musicLevel = m_effectsLevel = 1.0f;
    }
    m_musicSource = m_soundEngine->RegisterSource(true);
    m_effectsSource = m_soundEngine->RegisterSource(true);

    // The track choice follows the GUI's seed generator, so a run repeats itself.
    delete g_randomState;
    g_randomState = nullptr;
    CBasicApp* app = GetThisApp();
    CBasicOglWnd* main = app != nullptr ? app->GetMainWnd() : nullptr;
    CGUIWndManager* gui = main != nullptr ? main->GetGUIWndManager() : nullptr;
    // Without an application, main window or GUI the state stays null, and Random falls back to
    // std::rand. The generated state belongs to this code, which deletes it in Close.
    if (gui != nullptr) g_randomState = gui->CreateRandSeedGenerator();

    // Set before the calls below: both SetVolume and a watcher pass return at once while it is
    // false.
    m_initialized = true;
    m_watcher.Start(&CMusicEngine::WatcherEntry, this, kWatcherPeriodMs, "MusicEngine thread started\n");
    SetVolume(m_masterVolume);
    if (m_currentStyleId != -1) SetStyle(m_currentStyleId, false);
}

void CMusicEngine::Close(bool full) {
    // The watcher is stopped before the lock is taken, since a pass needs that lock to finish and
    // could not end while it is held here.
    if (!m_watcher.Stop()) NUK_ASSERT_FATAL("can't kill music engine watcher\n");
    SoundPrintf(MT_INFO, "MusicEngine thread killed\n");
    if (m_lock == nullptr) return;
    {
        CLockScope lock(*m_lock);
        if (m_player != nullptr) {
            if (m_currentTrack != nullptr) m_player->Stop(m_currentTrack->streamId);
            if (m_currentEffect != nullptr) m_player->Stop(m_currentEffect->streamId);
        }
        // A stream forgotten while it faded out still has buffers on its source: the sources
        // let them go before the player deletes them.
        if (m_initialized && m_soundEngine != nullptr) {
            if (m_soundEngine->IsSourceValid(m_musicSource)) m_soundEngine->StopSource(m_musicSource);
            if (m_soundEngine->IsSourceValid(m_effectsSource)) m_soundEngine->StopSource(m_effectsSource);
        }
        if (full) {
            // These point into the styles about to be deleted, so they are cleared first.
            m_currentTrack = m_nextTrack = nullptr;
            m_currentEffect = m_nextEffect = nullptr;
            m_trackFadeOut = m_effectFadeOut = false;
            m_effectDelay = nullptr;
            // Must come before the player is deleted, as each track closes its stream through it.
            DestroyStyles();
            m_selectedMainStyle = -1;
            delete m_player;
            m_player = nullptr;
        } else if (m_player != nullptr) {
            m_player->Shutdown(false);
        }
    }
    // The source ids hold only between Init and Close, so a second Close skips this.
    if (m_initialized && m_soundEngine != nullptr) {
        m_soundEngine->DeregisterSource(m_musicSource);
        m_soundEngine->DeregisterSource(m_effectsSource);
        m_musicSource = m_effectsSource = -1;
    }
    if (full) m_soundEngine = nullptr;
    delete g_randomState;
    g_randomState = nullptr;
    m_vorbisExtension = false;
    m_initialized = false;
}

// Deleting a main style cascades through its styles to their tracks and effects, whose destructors
// close the streams.
void CMusicEngine::DestroyStyles() {
    for (SMainStyle* mainStyle : m_mainStyles) delete mainStyle;
    m_mainStyles.Clear();
}

// ------------------------------------------------------------------------------ Set-up

int CMusicEngine::AddMainStyle(const nuk::CStr& name) {
    SMainStyle* mainStyle = new SMainStyle;
    if (mainStyle == nullptr) return -1;
    mainStyle->name = name;
    CLockScope lock(*m_lock);
    m_mainStyles.Insert(m_mainStyles.end(), 1, mainStyle);
    // The index serves as the id. Main styles are not removed singly, so it holds until
    // Close(true).
    return static_cast<int>(m_mainStyles.Size()) - 1;
}

int CMusicEngine::AddStyle(int mainStyle, const nuk::CStr& name, bool fade) {
    CLockScope lock(*m_lock);
    SMainStyle* main = SlotAt(m_mainStyles, mainStyle);
    if (main == nullptr) return -1;
    SStyle* style = new SStyle;
    if (style == nullptr) return -1;
    style->name = name;
    style->fade = fade;
    main->styles.Insert(main->styles.end(), 1, style);
    return static_cast<int>(main->styles.Size()) - 1;
}

int CMusicEngine::AddTrack(int mainStyle, int style, const nuk::CStr& fileName) {
    CLockScope lock(*m_lock);
    SStyle* target = StyleAt(mainStyle, style);
    return target == nullptr ? -1 : AddStream(target->tracks, target->liveTracks, fileName);
}

int CMusicEngine::AddEffect(int mainStyle, int style, const nuk::CStr& fileName) {
    CLockScope lock(*m_lock);
    SStyle* target = StyleAt(mainStyle, style);
    return target == nullptr ? -1 : AddStream(target->effects, target->liveEffects, fileName);
}

// Expects the caller to hold the lock. The new id is the position in the list, which is why
// entries must not be moved later.
int CMusicEngine::AddStream(nuk::CVector<SMusicTrack*>& list, int& liveCount, const nuk::CStr& fileName) {
    if (m_player == nullptr) return -1;
    const int streamId = m_player->Open(fileName);
    if (streamId == 0) return -1;
    SMusicTrack* track = new SMusicTrack;
    if (track == nullptr) {
        // No track owns the stream yet, so it has to be closed by hand.
        m_player->Close(streamId);
        return -1;
    }
    track->id = static_cast<int>(list.Size());
    track->fileName = fileName;
    track->player = m_player;
    track->streamId = streamId;
    list.Insert(list.end(), 1, track);
    ++liveCount;
    return track->id;
}

bool CMusicEngine::SetEffectDelay(int mainStyle, int style, unsigned minimumMs, unsigned maximumMs) {
    CLockScope lock(*m_lock);
    SStyle* target = StyleAt(mainStyle, style);
    if (target == nullptr) return false;
    // An existing delay object is reused, because m_effectDelay may point at it. New bounds in it
    // count from the next draw, while an object created for the style already selected takes
    // effect with the next SetStyle.
    if (target->delay == nullptr) target->delay = new SEffectDelay;
    if (target->delay == nullptr) return false;
    target->delay->minimum = minimumMs;
    target->delay->maximum = maximumMs;
    return true;
}

// Only records the choice; what is playing goes on until SetStyle is called.
bool CMusicEngine::SelectMainStyle(int mainStyle) {
    CLockScope lock(*m_lock);
    if (SlotAt(m_mainStyles, mainStyle) == nullptr) return false;
    m_selectedMainStyle = mainStyle;
    return true;
}

// The state is shared by the whole process, so a seed set here governs the track choice of all
// engines in it.
void CMusicEngine::SetRandomSeed(unsigned seed) {
    if (g_randomState == nullptr) g_randomState = new unsigned;
    if (g_randomState != nullptr) *g_randomState = seed;
}

// Advances the shared state and returns 15 of its upper bits, a value from 0 to 32767. With state
// 1 the next state is 214013 + 2531011 = 2745024, and shifting right by 16 gives 41.
int CMusicEngine::Random() {
    if (g_randomState == nullptr) return std::rand();
    *g_randomState = *g_randomState * 214013u + 2531011u;
    return static_cast<int>((*g_randomState >> 16) & 0x7FFFu);
}

// ------------------------------------------------------------------------------ Styles

SMainStyle* CMusicEngine::SelectedMainStyle() const { return SlotAt(m_mainStyles, m_selectedMainStyle); }

SStyle* CMusicEngine::SelectedStyle() const {
    SMainStyle* main = SelectedMainStyle();
    return main != nullptr ? SlotAt(main->styles, main->selectedStyle) : nullptr;
}

SStyle* CMusicEngine::StyleAt(int mainStyle, int style) const {
    SMainStyle* main = SlotAt(m_mainStyles, mainStyle);
    return main != nullptr ? SlotAt(main->styles, style) : nullptr;
}

const SStyle* CMusicEngine::GetStyle(int mainStyle, int style) const { return StyleAt(mainStyle, style); }

// Draws a starting slot, then walks the ring to the first track whose id is not excludeId. With
// three tracks, a draw of 2 and excludeId 2, the walk reaches slot 0 and returns it. With one
// track the walk has no steps, so the excluded track itself is repeated. An excludeId of -1 rules
// out none.
SMusicTrack* CMusicEngine::ChooseTrack(const SStyle* style, int excludeId) const {
    if (style == nullptr || style->liveTracks <= 0) return nullptr;
    const int count = static_cast<int>(style->tracks.Size());
    const int first = Random() % style->liveTracks;
    SMusicTrack* chosen = SlotAt(style->tracks, first);
    if (chosen != nullptr && chosen->id != excludeId) return chosen;
    for (int i = (first + 1) % count; i != first; i = (i + 1) % count) {
        SMusicTrack* track = SlotAt(style->tracks, i);
        if (track != nullptr && track->id != excludeId) return track;
    }
    return chosen;
}

SMusicTrack* CMusicEngine::ChooseEffect(const SStyle* style, int excludeId) const {
    if (style == nullptr || style->liveEffects <= 0) return nullptr;
    const int count = static_cast<int>(style->effects.Size());
    // Uses std::rand rather than Random, so drawing effects does not advance a seeded track
    // sequence.
    const int first = std::rand() % style->liveEffects;
    auto usable = [excludeId](const SMusicTrack* effect) {
        return effect != nullptr && effect->enabled && effect->id != excludeId;
    };
    SMusicTrack* chosen = SlotAt(style->effects, first);
    if (usable(chosen)) return chosen;
    // The draw covers liveEffects but the walk covers all slots, including emptied ones. With
    // slots 0 to 3, slot 1 emptied and a draw of 1, it moves on to slot 2.
    for (int i = (first + 1) % count; i != first; i = (i + 1) % count)
        if (usable(SlotAt(style->effects, i))) return SlotAt(style->effects, i);
    // Nothing else fits, so the drawn effect may repeat, unless it is disabled or waiting to be
    // removed.
    return chosen != nullptr && chosen->enabled && !chosen->removing ? chosen : nullptr;
}

// ------------------------------------------------------------------------------ Operations

void CMusicEngine::SetVolume(float volume) {
    // Before Init the call does nothing, and the value is not kept for later either.
    if (!m_initialized) return;
    m_soundEngine->SetSourceVolume(m_musicSource, volume);
    m_soundEngine->UpdateSource(m_musicSource);
    m_soundEngine->SetSourceVolume(m_effectsSource, volume);
    m_soundEngine->UpdateSource(m_effectsSource);
    m_masterVolume = volume;
}

// Selects a style and leaves the actual change to the watcher. If the current track is already one
// of the style's, it keeps playing and any fade-out under way is turned back up. Otherwise the
// style becomes the selected one, new streams are queued as next and the current ones are marked
// to fade out.
bool CMusicEngine::SetStyle(int styleId, bool keepCurrent) {
    if (SelectedMainStyle() == nullptr) {
        NUK_ASSERT_RLS("can't set style; no valid mainstyle set\n");
        return false;
    }
    CLockScope lock(*m_lock);
    SMainStyle* main = SelectedMainStyle();
    bool result = false;
    SStyle* given = SlotAt(main->styles, styleId);
    bool holdsCurrent = false;
    if (given != nullptr && m_currentTrack != nullptr)
        for (SMusicTrack* track : given->tracks)
            if (track == m_currentTrack) holdsCurrent = true;
    if (m_currentTrack != nullptr && !m_styleUnset && holdsCurrent) {
        // The current track belongs to the style: it only comes back to full level.
        m_soundEngine->FadeSource(m_musicSource, m_musicLevel, kFadeMs);
        m_nextTrack = ChooseTrack(SelectedStyle(), m_currentTrack->id);
        result = true;
    } else {
        m_styleUnset = false;
        if (given == nullptr) {
            NUK_ASSERT_RLS("%i: invalid style id\n", styleId);
        } else {
            main->selectedStyle = styleId;
            result = true;
            // With keepCurrent the queued next streams stay too: they still get their turn, and
            // the picks made after them come from the new style.
            if (!keepCurrent) {
                m_nextTrack = ChooseTrack(given, m_currentTrack != nullptr ? m_currentTrack->id : -1);
                m_nextEffect = ChooseEffect(given, m_currentEffect != nullptr ? m_currentEffect->id : -1);
                // A fade-out is asked for only when something is current; on an idle channel the
                // watcher can start the next stream directly.
                if (m_currentTrack != nullptr) m_trackFadeOut = true;
                if (m_currentEffect != nullptr) m_effectFadeOut = true;
            }
        }
    }
    // Without a selected style there is nothing to take over.
    if (SStyle* selected = SelectedStyle()) {
        // Borrowed from the style, which keeps ownership.
        m_effectDelay = selected->delay;
        // A lone track is looped by the player itself. A lone effect is looped only when no pause
        // is wanted, since a looping stream does not end and the pause would get no turn.
        m_singleTrack = selected->tracks.Size() == 1;
        m_singleEffect = selected->effects.Size() == 1 &&
                         (selected->delay == nullptr || (selected->delay->minimum == 0 && selected->delay->maximum == 0));
        // Remembered so that a later Init can set the style again.
        if (result) m_currentStyleId = styleId;
    }
    return result;
}

bool CMusicEngine::GetFadeFlag() {
    if (SelectedMainStyle() == nullptr) {
        NUK_ASSERT_RLS("can't get fade flag; no valid main style set");
        return false;
    }
    SStyle* style = SelectedStyle();
    if (style == nullptr) {
        NUK_ASSERT_RLS("can't get fade flag; no valid style set\n");
        return false;
    }
    return style->fade;
}

// Cuts the track off only when neither the caller nor the selected style wants a fade. Otherwise
// the track stays current while its level sinks, and the watcher stops it at 0. Clearing the next
// track keeps another from following.
void CMusicEngine::StopTrack(bool fade) {
    if (m_player == nullptr || m_soundEngine == nullptr) return;
    CLockScope lock(*m_lock);
    if (m_currentTrack != nullptr) {
        SStyle* style = SelectedStyle();
        const bool styleFades = style != nullptr && style->fade;
        if (!styleFades && !fade) {
            m_player->Stop(m_currentTrack->streamId);
            m_currentTrack = nullptr;
        } else {
            m_soundEngine->FadeSource(m_musicSource, 0.0f, kFadeMs);
        }
    }
    m_nextTrack = nullptr;
}

void CMusicEngine::Stop(bool fade) {
    // StopTrack takes and releases the lock itself, before it is taken here for the effects.
    StopTrack(fade);
    if (m_player == nullptr || m_soundEngine == nullptr) return;
    CLockScope lock(*m_lock);
    if (m_currentEffect != nullptr) m_soundEngine->FadeSource(m_effectsSource, 0.0f, kFadeMs);
    // Forgotten at once, unlike a fading track, so the watcher will not stop its stream at level
    // 0; Close stops the source itself for this case.
    m_currentEffect = nullptr;
    m_nextEffect = nullptr;
}

// Empties the slot instead of erasing it, so the other ids still match their positions: removing 1
// of 0, 1 and 2 leaves 0 and 2 in place with liveEffects at 2. The caller must first drop its
// current and next pointers to the effect.
void CMusicEngine::DeleteEffect(SStyle& style, int id) {
    SMusicTrack* effect = SlotAt(style.effects, id);
    if (effect == nullptr) return;
    style.effects[static_cast<unsigned>(id)] = nullptr;
    --style.liveEffects;
    delete effect;
}

void CMusicEngine::RemoveEffect(int effectId) {
    if (SelectedMainStyle() == nullptr) {
        NUK_ASSERT_RLS("can't delete effect; no main style set\n");
        return;
    }
    CLockScope lock(*m_lock);
    // A playing effect is removed in two steps: it is marked and faded here, and at level 0 the
    // watcher clears m_currentEffect and calls this method again, which then gets through to
    // DeleteEffect.
    if (m_currentEffect != nullptr && m_currentEffect->id == effectId) {
        m_currentEffect->removing = true;
        m_soundEngine->FadeSource(m_effectsSource, 0.0f, kFadeMs);
        return;
    }
    // In a style with one effect the next can be the same object as the current one, so this
    // pointer must go before the deletion.
    if (m_nextEffect != nullptr && m_nextEffect->id == effectId) m_nextEffect = nullptr;
    SStyle* style = SelectedStyle();
    if (style == nullptr) {
        NUK_ASSERT_RLS("can't remove effect; no valid style set\n");
        return;
    }
    DeleteEffect(*style, effectId);
}

// ------------------------------------------------------------------------------ Watcher

void CMusicEngine::WatcherEntry(void* engine) { static_cast<CMusicEngine*>(engine)->WatcherPass(); }

void CMusicEngine::WatcherPass() {
    if (m_lock == nullptr) return;
    // Held for the whole pass, so the streams cannot be deleted or replaced between the checks and
    // the calls on them.
    CLockScope lock(*m_lock);
    if (!m_initialized || m_player == nullptr || m_soundEngine == nullptr) return;
    SStyle* style = SelectedStyle();
    MusicChannelPass(style);
    EffectsChannelPass(style);
}

// Runs in a fixed order: finish a fade-out that reached silence, begin one that was asked for,
// then start the next track if none is playing. A style change therefore takes one pass to begin
// the fade and a later one to stop the old track and start the new. A track that ends by itself
// gives way in the same manner.
void CMusicEngine::MusicChannelPass(SStyle* style) {
    if (m_nextTrack == nullptr && !m_trackFadeOut && m_currentTrack == nullptr) return;
    // If the music level is itself 0, silence does not mean that a fade-out has ended, so the
    // track goes on.
    if (m_currentTrack != nullptr && m_soundEngine->IsSourceAtLevel(m_musicSource, 0.0f) && m_musicLevel != 0.0f) {
        m_player->Stop(m_currentTrack->streamId);
        m_soundEngine->SetSourceLevel(m_musicSource, kStartLevel);
        m_soundEngine->UpdateSource(m_musicSource);
        m_currentTrack = nullptr;
    }
    if (m_trackFadeOut) {
        m_soundEngine->FadeSource(m_musicSource, 0.0f, kFadeMs);
        m_trackFadeOut = false;
    }
    if ((m_currentTrack == nullptr || !m_player->IsPlaying(m_currentTrack->streamId)) && m_nextTrack != nullptr) {
        m_currentTrack = m_nextTrack;
        const bool fade = style != nullptr && style->fade;
        // The level is set before Play, so the track does not begin at the level the last one left
        // behind.
        m_soundEngine->SetSourceLevel(m_musicSource, fade ? kStartLevel : m_musicLevel);
        m_soundEngine->UpdateSource(m_musicSource);
        m_player->Play(m_currentTrack->streamId, m_musicSource);
        m_player->SetLoop(m_currentTrack->streamId, m_singleTrack);
        if (fade) m_soundEngine->FadeSource(m_musicSource, m_musicLevel, kFadeMs);
        // The follower is picked as soon as a track starts, which keeps the music going without
        // further calls.
        m_nextTrack = ChooseTrack(style, m_currentTrack->id);
    }
}

// Counts a pause in watcher passes, one step per call, and answers true while it lasts. The first
// call arms it, the second draws the length, and the next ones count. With both bounds at 200 the
// limit is 4, so six calls hold and the seventh lets the effect start. A limit of 0 still holds
// for three calls.
bool CMusicEngine::EffectPauseHolds() {
    SEffectDelay* delay = m_effectDelay;
    if (delay == nullptr) return false;
    if (!delay->active) {
        delay->active = true;
        delay->restartPending = true;
        return true;
    }
    if (delay->restartPending) {
        unsigned value = delay->minimum;
        // The maximum itself is not reached: bounds of 1000 and 3000 give 1000 to 2999 ms, which
        // is a limit of 20 to 59 passes.
        if (delay->maximum > delay->minimum) value += static_cast<unsigned>(std::rand()) % (delay->maximum - delay->minimum);
        delay->limit = value / kWatcherPeriodMs;
        delay->counter = 0;
        delay->step = 1;
        delay->restartPending = false;
        return true;
    }
    if (delay->step != 0) {
        delay->counter += delay->step;
        if (delay->counter >= delay->limit) delay->step = 0;
        return true;
    }
    // Disarmed here, so the next pause draws a new length.
    delay->active = false;
    return false;
}

// Follows the same order as the music channel, with three differences: a pause comes before each
// start, effects begin at full level without a fade-in, and a marked effect is deleted once it is
// silent.
void CMusicEngine::EffectsChannelPass(SStyle* style) {
    if (m_nextEffect == nullptr && !m_effectFadeOut && m_currentEffect == nullptr) return;
    if (m_currentEffect != nullptr && m_soundEngine->IsSourceAtLevel(m_effectsSource, 0.0f) &&
        m_effectsLevel != 0.0f) {
        SMusicTrack* effect = m_currentEffect;
        m_player->Stop(effect->streamId);
        m_soundEngine->SetSourceLevel(m_effectsSource, kStartLevel);
        m_soundEngine->UpdateSource(m_effectsSource);
        // Cleared before RemoveEffect is called; otherwise that would find the effect still
        // current and merely start another fade.
        m_currentEffect = nullptr;
        if (effect->removing) RemoveEffect(effect->id);
    }
    if (m_effectFadeOut) {
        m_soundEngine->FadeSource(m_effectsSource, 0.0f, kFadeMs);
        m_effectFadeOut = false;
    }
    if ((m_currentEffect != nullptr && m_player->IsPlaying(m_currentEffect->streamId)) || m_nextEffect == nullptr)
        return;
    // Reached only when an effect is due and none is playing, so the pause is counted from the end
    // of the last one.
    if (EffectPauseHolds()) return;
    // Happens when a marked effect was also queued as the next and ended by itself before its fade
    // reached 0; it must not be started again.
    if (m_nextEffect->removing) {
        m_nextEffect = nullptr;
        return;
    }
    m_currentEffect = m_nextEffect;
    m_soundEngine->SetSourceLevel(m_effectsSource, m_effectsLevel);
    m_soundEngine->UpdateSource(m_effectsSource);
    m_player->Play(m_currentEffect->streamId, m_effectsSource);
    m_player->SetLoop(m_currentEffect->streamId, m_singleEffect);
    m_nextEffect = ChooseEffect(style, m_currentEffect->id);
    m_effectFadeOut = false;
}
