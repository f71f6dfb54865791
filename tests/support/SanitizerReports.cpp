// Linked into every test binary: the sanitizers' reports (an invalid access, undefined
// behaviour, a leak at exit) go to the standard error the binary started with, not to whatever
// file descriptor 2 names when one is made. A test that captures the console (gtest's
// CaptureStderr puts a file of its own in place of descriptor 2) would otherwise take the report
// into its capture, and a binary that then ends by the report would end with nothing said of
// why. A child made by fork reports there too; a death test that reads a report runs in the
// threadsafe style (a fresh start of the binary, whose descriptor 2 the death test reads). A
// report path the user chose (log_path in the sanitizers' options) is left as it is. Read only
// by sanitized builds.

#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

using SetReportFd = void (*)(void*);

// Each sanitizer runtime loaded keeps a report file of its own (the address sanitizer's, with
// the leak checker, and the undefined-behaviour sanitizer's are two libraries), and each its own
// descriptor of the standard error the binary started with: the undefined-behaviour
// sanitizer, set up at its first report, then sets the address sanitizer's report file back to
// descriptor 2, closing the descriptor that one held. A handful at most.
constexpr int kMostRuntimes = 8;
struct SRuntime {
    SetReportFd setReportFd;
    int reports;  // a descriptor of the starting standard error, apart from descriptor 2
};
SRuntime g_runtimes[kMostRuntimes];
int g_runtimeCount = 0;

void SendReportsThere() {
    // Each runtime's report file is told its process too: in a child made by fork, the same
    // descriptor (inherited) serves the child.
    for (int i = 0; i < g_runtimeCount; ++i)
        g_runtimes[i].setReportFd(reinterpret_cast<void*>(static_cast<intptr_t>(g_runtimes[i].reports)));
}

// The names of the libraries loaded (as the loader holds them), gathered first: each is opened
// again (already loaded) outside the loader's walk, which holds its lock.
constexpr int kMostLibraries = 512;
const char* g_libraries[kMostLibraries];
int g_libraryCount = 0;

int GatherLibrary(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' && g_libraryCount < kMostLibraries)
        g_libraries[g_libraryCount++] = info->dlpi_name;
    return 0;
}

void AddSetterOf(const char* name) {
    void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return;
    const auto setter = reinterpret_cast<SetReportFd>(dlsym(library, "__sanitizer_set_report_fd"));
    dlclose(library);
    if (setter == nullptr || g_runtimeCount == kMostRuntimes) return;
    for (int i = 0; i < g_runtimeCount; ++i)
        if (g_runtimes[i].setReportFd == setter) return;
    // Not passed on to the programs the tests start: theirs is their own descriptor 2.
    const int reports = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (reports < 0) return;
    g_runtimes[g_runtimeCount++] = SRuntime{setter, reports};
}

__attribute__((constructor)) void KeepReportsOnTheStartingStandardError() {
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const char* options = std::getenv(variable);
        if (options != nullptr && std::strstr(options, "log_path") != nullptr) return;
    }
    dl_iterate_phdr(&GatherLibrary, nullptr);
    for (int i = 0; i < g_libraryCount; ++i) AddSetterOf(g_libraries[i]);
    SendReportsThere();
    // Without this, a runtime in a child made by fork takes the descriptor for its parent's
    // and writes its report to a file named after the child's process id.
    pthread_atfork(nullptr, nullptr, &SendReportsThere);
}

}  // namespace

#endif
