#pragma once
// CGUISound: a sound file that a GUI component plays (on the mouse coming over it, on a drop,
// on a press): the file name and, once registered with the GUI's sound engine, its handle.

#include "NUK/Str.h"

class CSoundEngine;

class CGUISound {
public:
    CGUISound() = default;
    // The same file, not yet registered: a copy registers its own handle.
    CGUISound(const CGUISound& other) : m_fileName(other.m_fileName) {}
    CGUISound& operator=(const CGUISound&) = delete;

    // With an engine and a file name: the handle becomes the engine's registration.
    void Register(CSoundEngine* engine);
    // Plays on source; nothing without an engine.
    void Play(CSoundEngine* engine, int source) const;
    // Deregisters with an engine; the handle becomes 0 in any case.
    void Release(CSoundEngine* engine);

    unsigned GetHandle() const { return m_handle; }
    const nuk::CStr& GetFileName() const { return m_fileName; }
    nuk::CStr& FileName() { return m_fileName; }

private:
    unsigned m_handle = 0;
    nuk::CStr m_fileName;
};
