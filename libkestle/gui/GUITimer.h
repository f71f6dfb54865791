#pragma once
// SGUITimer: one GUI timer of a component, kept by the GUI window manager over a counting
// timer of the application's system timer.

#include <functional>

#include "NUK/Str.h"

class CGUICmdTarget;
class CTimer;

// Called with the number of whole periods that passed.
using GUITimerHandler = std::function<void(unsigned periods)>;

struct SGUITimer {
    // Running, nothing elapsed; the name is copied. systemTimer is where systemId lives.
    SGUITimer(CTimer* systemTimer, int systemId, int timerId, CGUICmdTarget* target, GUITimerHandler handler,
              const char* name, bool repeat);
    // Stops it.
    ~SGUITimer();
    SGUITimer(const SGUITimer&) = delete;
    SGUITimer& operator=(const SGUITimer&) = delete;

    // When running: the system timer is removed, its id becomes -1, the timer is stopped.
    void Stop();
    // Runs again on a new system timer.
    void Restart(int newSystemId, bool newRepeat);
    void AddElapsed(unsigned ms);
    void Invoke(unsigned periods);
    // Takes the id out of the target's list of timer ids.
    void EraseFromTarget();

    GUITimerHandler handler;
    CGUICmdTarget* target;
    CTimer* systemTimer;
    int systemTimerId;
    int timerId;
    bool repeat;
    bool stopped = false;
    unsigned elapsed = 0;
    nuk::CStr name;
};
