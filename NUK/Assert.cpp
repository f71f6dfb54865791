#include "NUK/Assert.h"

#include "platform/Debugger.h"

// Placeholder until the log facility lands: every report is silent, as before the
// facility exists.
void assert_set_location(const char*, int) {}
int assert_fatal(const char*, ...) { return -1; }
int assert_rls(const char*, ...) { return -1; }
int log_printf(const char*, ...) { return -1; }
int dump_call_stack(void*, void*, int, char* out, unsigned room) {
    if (out != nullptr && room > 0) out[0] = 0;
    return 0;
}

namespace nuk {
void DebugBreak() { platform::BreakIntoDebugger(); }
}  // namespace nuk
