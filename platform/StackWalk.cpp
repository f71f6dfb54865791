#include "platform/StackWalk.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {

int CaptureCallStack(void** frames, int capacity, int skip) {
    if (frames == nullptr || capacity <= 0) return 0;
    // Walked into the caller's room, which may be all a report of memory that ran out has:
    // interceptors (sanitizers) may add frames above ours, so the frames before the first
    // one kept are found, then moved out of the way.
    const int depth = backtrace(frames, capacity);
    int own = -1;
    for (int i = 0; i < depth; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) != 0 && info.dli_saddr == reinterpret_cast<void*>(&CaptureCallStack)) {
            own = i;
            break;
        }
    }
    const int first = (own >= 0 ? own : 0) + 1 + skip;
    if (first >= depth) return 0;
    std::memmove(frames, frames + first, sizeof(void*) * size_t(depth - first));
    return depth - first;
}

void PrepareCallStackCapture() {
    // The first walk of a process loads the unwinder, which takes blocks.
    void* frames[4];
    backtrace(frames, 4);
}

bool FindSymbolInPlace(const void* address, char* name, size_t nameRoom) {
    if (nameRoom == 0) return false;
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) return false;
    std::strncpy(name, info.dli_sname, nameRoom - 1);
    name[nameRoom - 1] = 0;
    return true;
}

namespace {

struct SSymbol {
    bool found = false;
    std::string name;  // demangled when possible
};

// Counted outside the cache's lock: a report made while the cache is held looks up too.
std::atomic<unsigned long long> g_lookups{0};

SSymbol LookUpSymbol(const void* address) {
    g_lookups.fetch_add(1, std::memory_order_relaxed);
    SSymbol symbol;
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) return symbol;
    int status = -1;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    symbol.found = true;
    symbol.name = (status == 0 && demangled != nullptr) ? demangled : info.dli_sname;
    std::free(demangled);
    return symbol;
}

// Reports name the same functions again and again, and a lookup scans the whole symbol table of
// its module: names are kept by address for as long as no module is loaded or unloaded (either
// can put other code at an address kept).
struct SSymbolCache {
    std::mutex lock;
    unsigned long long adds = 0;
    unsigned long long subs = 0;
    std::unordered_map<const void*, SSymbol> symbols;
};

// Never destroyed: a report may come while the process exits.
SSymbolCache& SymbolCache() {
    static SSymbolCache* cache = new SSymbolCache;
    return *cache;
}

int ReadModuleCounts(dl_phdr_info* info, size_t, void* out) {
    auto* counts = static_cast<unsigned long long*>(out);
    counts[0] = info->dlpi_adds;
    counts[1] = info->dlpi_subs;
    return 1;  // the counts are the same in every module's record
}

}  // namespace

bool FindSymbol(const void* address, char* name, size_t nameRoom, int* line) {
    if (nameRoom == 0) return false;
    SSymbol looked;
    const SSymbol* symbol = &looked;
    SSymbolCache& cache = SymbolCache();
    // A report made while the cache is held (a crash inside a lookup) looks up without it.
    std::unique_lock<std::mutex> guard(cache.lock, std::try_to_lock);
    if (guard.owns_lock()) {
        unsigned long long counts[2] = {0, 0};
        dl_iterate_phdr(&ReadModuleCounts, counts);
        if (counts[0] != cache.adds || counts[1] != cache.subs || cache.symbols.size() >= kMostCachedSymbols) {
            cache.symbols.clear();
            cache.adds = counts[0];
            cache.subs = counts[1];
        }
        auto it = cache.symbols.find(address);
        if (it == cache.symbols.end()) it = cache.symbols.emplace(address, LookUpSymbol(address)).first;
        symbol = &it->second;
    } else {
        looked = LookUpSymbol(address);
    }
    if (!symbol->found) return false;
    std::strncpy(name, symbol->name.c_str(), nameRoom - 1);
    name[nameRoom - 1] = 0;
    if (line != nullptr) *line = 0;
    return true;
}

SSymbolCacheCounts GetSymbolCacheCounts() {
    SSymbolCacheCounts counts;
    SSymbolCache& cache = SymbolCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    counts.lookups = g_lookups.load(std::memory_order_relaxed);
    counts.kept = cache.symbols.size();
    return counts;
}

}  // namespace platform
