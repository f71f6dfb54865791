#include "platform/StackWalk.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>

namespace platform {

int CaptureCallStack(void** frames, int capacity, int skip) {
    if (frames == nullptr || capacity <= 0) return 0;
    constexpr int kMaxDepth = 2048;
    void* all[kMaxDepth];
    const int depth = backtrace(all, kMaxDepth);
    // Interceptors (sanitizers) may add frames above ours: start after our own frame.
    int own = 0;
    for (int i = 0; i < depth; ++i) {
        Dl_info info;
        if (dladdr(all[i], &info) != 0 && info.dli_saddr == reinterpret_cast<void*>(&CaptureCallStack)) {
            own = i;
            break;
        }
    }
    const int first = own + 1 + skip;
    int count = 0;
    for (int i = first; i < depth && count < capacity; ++i) frames[count++] = all[i];
    return count;
}

bool FindSymbol(const void* address, char* name, size_t nameRoom, int* line) {
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr || nameRoom == 0) return false;
    int status = -1;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    const char* shown = (status == 0 && demangled != nullptr) ? demangled : info.dli_sname;
    std::strncpy(name, shown, nameRoom - 1);
    name[nameRoom - 1] = 0;
    std::free(demangled);
    if (line != nullptr) *line = 0;
    return true;
}

}  // namespace platform
