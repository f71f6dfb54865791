#include "libkestle/gui/WndManager.h"

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/multimedia/MusicEngine.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "NUK/Assert.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace {

// Written and read by the main thread only, like every GUI state.
unsigned g_guiTime = 0;

}  // namespace

unsigned GetGUITime() { return g_guiTime; }

CGUIWndManager::CGUIWndManager() { CGUIWndManager::CreateSoundSystem(); }

CGUIWndManager::~CGUIWndManager() {
    CGUIWndManager::ShutdownSound();
    delete m_randSeedGenerator;
    m_randSeedGenerator = nullptr;
}

void CGUIWndManager::CreateSoundSystem() {
    // The checked operator new answers null after its report: the GUI then has no sound.
    m_soundEngine = new CSoundEngine;
    // The older build has no music engine.
    if (!GetBuildProfile().noMusicEngine) m_musicEngine = new CMusicEngine;
}

void CGUIWndManager::InitSound() {
    CBasicApp* app = GetThisApp();
    CConfigFile* config = app != nullptr ? app->GetConfig() : nullptr;
    if (m_soundEngine == nullptr) return;
    const bool noSound = config != nullptr && config->GetBoolDefault("nosound", false);
    if (!noSound) {
        if (config != nullptr && config->GetBoolDefault("system/sound", false))
            m_soundEngine->InitSoftware();
        else
            m_soundEngine->InitHardware();
        if (m_musicEngine != nullptr) m_musicEngine->Init(m_soundEngine);
    }
    m_guiSoundSource = m_soundEngine->RegisterSource(false);
    m_soundEngine->SetSourceUserValue(m_guiSoundSource, 2);
    m_soundEngine->SetSourceRelative(m_guiSoundSource, true);
}

void CGUIWndManager::ShutdownSound() {
    if (m_musicEngine != nullptr) m_musicEngine->Stop(false);
    if (m_soundEngine != nullptr && m_soundEngine->IsSourceValid(m_guiSoundSource))
        m_soundEngine->DeregisterSource(m_guiSoundSource);
    m_guiSoundSource = -1;
    delete m_musicEngine;
    m_musicEngine = nullptr;
    delete m_soundEngine;
    m_soundEngine = nullptr;
}

unsigned CGUIWndManager::GetRandomSeed() { return 0; }

int CGUIWndManager::Rand() {
    if (m_randSeedGenerator == nullptr) {
        NUK_ASSERT_RLS("RandSeedGenerator has not been created yet\n");
        return 0;
    }
    *m_randSeedGenerator = *m_randSeedGenerator * 214013u + 2531011u;
    return static_cast<int>((*m_randSeedGenerator >> 16) & 0x7FFFu);
}

unsigned* CGUIWndManager::CreateRandSeedGenerator() {
    unsigned* state = new unsigned;
    if (state != nullptr) *state = static_cast<unsigned>(Rand());
    return state;
}

void CGUIWndManager::Init(CDesktopWnd* desktop) {
    m_desktop = desktop;
    CBasicApp* app = GetThisApp();
    CConfigFile* config = app != nullptr ? app->GetConfig() : nullptr;
    // A replay draws the numbers of its recording, which started from seed 0.
    m_randomSeed = config != nullptr && config->IsString("replay") ? 0 : GetRandomSeed();
    delete m_randSeedGenerator;
    m_randSeedGenerator = new unsigned;
    if (m_randSeedGenerator != nullptr) *m_randSeedGenerator = m_randomSeed;
    InitSound();
    m_frameRateLimit = config != nullptr && config->IsInt("fpslimit") ? config->GetInt("fpslimit")
                                                                      : kDefaultFrameRateLimit;
}

void CGUIWndManager::ProcessMessage(int id, int /*a*/, int /*b*/, int /*c*/, int /*d*/, int /*e*/) {
    if (id == kMsgQuitRequest && CanQuit()) PostQuit();
}

bool CGUIWndManager::CanQuit() { return true; }

void CGUIWndManager::PostQuit() {
    const platform::WindowHandle window = m_desktop != nullptr ? m_desktop->GetHWnd() : 0;
    if (window == 0 || !platform::PostToWindow(window, platform::kMsgAppEndLoop, 0, 0))
        platform::PostToThread(platform::CurrentThreadId(), platform::kMsgAppEndLoop, 0, 0);
}

void CGUIWndManager::LimitFrameRate(CTimer* frameTimer) {
    unsigned elapsed = static_cast<unsigned>(frameTimer->Tick());
    // A limit above 1000 leaves no frame short enough to wait for; none below 1 is a limit.
    if (m_frameRateLimit > 0) {
        const unsigned frameMs = 1000u / static_cast<unsigned>(m_frameRateLimit);
        if (elapsed < frameMs) {
            platform::SleepMilliseconds(frameMs - elapsed);
            elapsed += static_cast<unsigned>(frameTimer->Tick());
        }
    }
    frameTimer->Update(elapsed);
    AdvanceTimers(elapsed);
}

void CGUIWndManager::AdvanceTimers(unsigned ms) { g_guiTime += ms; }
