/*
 * Ties a counting system timer to a component's callback: time and calls come in from outside
 * through AddElapsed and Invoke, and Stop and Restart exchange the system timer under the same
 * object.
 */
#include "libkestle/gui/GUITimer.h"

#include <utility>

#include "libkestle/core/app/Timer.h"
#include "libkestle/gui/CmdTarget.h"

SGUITimer::SGUITimer(CTimer* systemTimer_, int systemId, int timerId_, CGUICmdTarget* target_,
                     GUITimerHandler handler_, const char* name_, bool repeat_)
    : handler(std::move(handler_)), target(target_), systemTimer(systemTimer_), systemTimerId(systemId),
      timerId(timerId_), repeat(repeat_), name(name_) {}

SGUITimer::~SGUITimer() { Stop(); }

void SGUITimer::Stop() {
    if (stopped) return;
    if (systemTimer != nullptr && systemTimerId >= 0) systemTimer->RemoveTimer(systemTimerId);
    systemTimerId = -1;
    stopped = true;
}

// Overwrites the system id without removing the old system timer, so Stop has to come first.
// elapsed carries over.
void SGUITimer::Restart(int newSystemId, bool newRepeat) {
    systemTimerId = newSystemId;
    repeat = newRepeat;
    stopped = false;
}

void SGUITimer::AddElapsed(unsigned ms) {
    if (!stopped) elapsed += ms;
}

void SGUITimer::Invoke(unsigned periods) {
    if (handler) handler(periods);
}

void SGUITimer::EraseFromTarget() {
    if (target != nullptr) target->EraseTimerId(timerId);
}
