#pragma once
// Debugger presence and breakpoints.

namespace platform {

// True when a debugger (a tracer) is attached to this process.
bool IsDebuggerAttached();

// Stops in the attached debugger; does nothing when none is attached, so a report
// answered Retry in a headless run goes on as after Ignore.
void BreakIntoDebugger();

}  // namespace platform
