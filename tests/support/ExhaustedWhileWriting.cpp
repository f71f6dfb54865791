// Loaded into a converter through LD_PRELOAD: memory runs out while the converter writes its
// output. It stands in front of the system's write: once a write to a file whose name ends in
// ".tmp" (the converter's temporary output) has gone through, so that the file holds part of
// the output, it asks the program's own operator new for a block no heap gives. The program's
// allocator then fails as it would on a real shortage, from within the writer, through its
// own report and failure handler. Only the first such write asks: when the program goes on
// after a refused block, the rest of its output is written as usual.
//
// In a sanitized program the address sanitizer's allocator must answer null to the block
// (allocator_may_return_null=1), and its check that its runtime comes first among the
// loaded libraries must be off (verify_asan_link_order=0); a plain program's malloc refuses
// it by itself.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using NewFunction = void* (*)(std::size_t);

// A block larger than any heap gives, and than any address space holds.
constexpr std::size_t kNoHeapGives = SIZE_MAX / 4;

std::atomic<bool> g_asked{false};

bool WritesTemporaryFile(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target);
    return length >= 4 && size_t(length) < sizeof target && std::memcmp(target + length - 4, ".tmp", 4) == 0;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static const WriteFunction system = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const ssize_t written = system(fd, buffer, count);
    if (written > 0 && !g_asked.load() && WritesTemporaryFile(fd) && !g_asked.exchange(true)) {
        // The program's operator new (the first definition in the global lookup order: the
        // program's own when it replaces the standard one), not this library's reference,
        // which the compiler could drop along with the unused block.
        const int savedErrno = errno;
        if (const auto programNew = reinterpret_cast<NewFunction>(dlsym(RTLD_DEFAULT, "_Znwm"))) {
            void* volatile block = programNew(kNoHeapGives);
            (void)block;
        }
        errno = savedErrno;
    }
    return written;
}
