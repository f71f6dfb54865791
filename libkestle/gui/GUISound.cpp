/*
 * Ties a sound file to the sound engine by a handle that Register obtains, Play uses and Release
 * gives back.
 */
#include "libkestle/gui/GUISound.h"

#include "libkestle/multimedia/NewSoundEngine.h"

void CGUISound::Register(CSoundEngine* engine) {
    // The old handle is overwritten, so Release comes before a second Register.
    if (engine != nullptr && !m_fileName.IsEmpty())
        m_handle = static_cast<unsigned>(engine->RegisterSound(m_fileName, false));
}

void CGUISound::Play(CSoundEngine* engine, int source) const {
    if (engine != nullptr) engine->PlaySound(source, static_cast<int>(m_handle));
}

void CGUISound::Release(CSoundEngine* engine) {
    if (engine != nullptr) engine->DeregisterSound(static_cast<int>(m_handle));
    m_handle = 0;
}
