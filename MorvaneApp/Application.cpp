#include "MorvaneApp/Application.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterProfile.h"
#include "NUK/Assert.h"
#include "NUK/LogFacility.h"
#include "NUK/alloc_failure.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/DroppedInput.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "platform/Files.h"
#include "platform/FolderListings.h"
#include "platform/Process.h"
#include "platform/ProcessEnd.h"
#include "platform/StartRoom.h"
#include "platform/Terminal.h"

namespace {

const char kVersion[] = "1.2";

// Where each console message type goes: kind 1 the console, 0 nowhere; the maximum level.
const SMsgTypeSetting kMessageTypes[12] = {
    {0, 3, 0},  // <GUI_OK>
    {1, 3, 0},  // <GUI_ERROR>
    {1, 1, 0},  // <INFO>
    {1, 0, 0},  // <DEBUG>
    {1, 3, 0},  // <LOAD_ERROR>
    {1, 2, 0},  // <LOAD_OK>
    {1, 1, 0},  // <WARNING>
    {1, 1, 0},  // <ERROR>
    {1, 1, 0},  // no prefix
    {1, 0, 0},  // <FATAL_ASSERT>
    {1, 0, 0},  // <RLS_ASSERT>
    {1, 0, 0},  // <DBG_ASSERT>
};

// The system path of a file the converter creates or replaces, named as the engine's file
// system takes names: its folders are found without regard to case, the file itself is taken
// at its own name as written (never another whose name differs only in case). Empty when the
// path does not fit.
std::string SystemPath(const char* name) {
    char resolved[platform::kMaxPath];
    if (!platform::ResolvePathForCreate(name, resolved, sizeof resolved)) return std::string();
    return resolved;
}

// The temporary output is made readable by its owner alone. The output is the user's file: it
// keeps the permissions of the file it replaces, or gets those of any new file (the creation
// mask applied to read and write for all). temporaryFile: the descriptor of the file the
// converter made, whatever stands at its name by now; the output's name is outputName in the
// folder open as folder.
void GiveOutputPermissions(int temporaryFile, int folder, const char* outputName) {
    if (temporaryFile < 0) return;
    struct stat existing {};
    mode_t mode;
    if (fstatat(folder, outputName, &existing, 0) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 0777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(temporaryFile, mode);
}

// What an output name stands for.
enum EOutputTarget {
    ot_file,        // a regular file, or a name that holds nothing yet
    ot_notRegular,  // a device, a pipe, a folder...
    ot_linkLoop,    // links that lead back to themselves
};

// Links followed from an output name before it counts as a loop (as the system counts).
constexpr int kMaxOutputLinks = 40;

// Turns the system path of an output into the file it stands for: the final target of its
// links. A link to nothing yet stands for the file it names, which the output creates.
EOutputTarget FindOutputTarget(std::string& path) {
    if (path.empty()) return ot_file;
    std::string current = path;
    for (int links = 0; links <= kMaxOutputLinks; ++links) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0) {
            path = current;
            return ot_file;
        }
        if (!S_ISLNK(status.st_mode)) {
            path = current;
            return S_ISREG(status.st_mode) ? ot_file : ot_notRegular;
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0) return ot_notRegular;
        target[length] = 0;
        // A relative target is relative to the folder of the link.
        const size_t slash = current.rfind('/');
        if (target[0] == '/' || slash == std::string::npos) current = target;
        else current = current.substr(0, slash + 1) + target;
    }
    return ot_linkLoop;
}

// ---- Memory that runs out ---------------------------------------------------------------------
// The engine's operator new answers null after its report when the heap has no block to give,
// and its code cannot go on from there. The converter ends the run at that point instead: the
// conversion in progress fails with an error naming its input, its temporary output is
// removed (the output it would replace stays as it was), a batch stops as at any failing
// command, and the run ends with kResultFailed. What this reads is set by the main thread
// around each conversion and read on whichever thread ran out, so it is kept in atomics; the
// texts it points to live as long as they are set.

std::atomic<IConsole*> g_console{nullptr};                // once the console exists
std::atomic<bool> g_startingUp{false};                    // while the engine starts after it
std::atomic<const char*> g_convertingInput{nullptr};      // the input's name as given
std::atomic<const char*> g_runningList{nullptr};          // the batch list's name

// ---- The temporary output ---------------------------------------------------------------------
// No temporary output outlives the run, however it ends: the conversion renames it or removes
// it, and every other end (memory or the stack running out, a fatal report answered Abort on
// any thread, a signal that ends the process, a fault) removes it on its way. Those ends may
// come in a signal handler, on any thread, so what names it is held in static storage: its
// folder, open from before the file is made until the conversion is over, and its name there.
// Removing it takes an unlink of that name in that folder alone, whatever the length of the
// folder's path.
//
// The name is recorded before the system creates the file, and the thread that creates it says
// when the creation's outcome is known: an end met on another thread meanwhile waits for it
// (the creation is one open and a look at the file it made, which the end signals and the
// faults another program sends, held back on that thread, do not interrupt), so that no moment
// exists at which the file exists unrecorded. The file is made new (a name that holds anything
// already, a file, a link, a device or a pipe, is not opened) and is known from then on by its
// device and inode: an end removes what stands at the name only when it is that file, so that
// another program's file, link or node put at the name is never removed. No end runs on the
// creating thread before the outcome is known, and none removes anything while the file is
// unknown: what stands at the name then may be another program's. The steps on the file later
// (the writer's open, which takes the file made rather than what the name holds by then; the
// rename) claim it the same way, so that an end never removes it in their midst. An end marks
// the run as ending first: from then on no step is taken on the file (none created, opened
// again or renamed into place), and the end removes it once the step under way is over.

// The folder of the output and of its temporary file (a descriptor), the temporary file's name
// there and the output's.
std::atomic<int> g_temporaryOutputFolder{-1};
char g_temporaryOutputName[platform::kMaxPath];
char g_outputName[platform::kMaxPath];
// What g_temporaryOutputName names: a state below, whether the run is ending, and in the bits
// above them the thread that takes a step on the file (to_busy, to_removing) while it does.
enum ETemporaryOutput : uint64_t {
    to_none = 0,      // nothing of ours
    to_busy = 1,      // being created, opened or renamed by name: it may or may not be there
    to_held = 2,      // a file of ours
    to_removing = 3,  // being removed
};
constexpr uint64_t kTemporaryStateBits = 3;
constexpr uint64_t kTemporaryEnding = 4;  // the run ends: no step is taken on the file any more
constexpr unsigned kTemporaryThreadShift = 3;
std::atomic<uint64_t> g_temporaryOutput{to_none};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
// The file the converter made at g_temporaryOutputName, by its device and inode, once known.
std::atomic<bool> g_temporaryOutputKnown{false};
std::atomic<uint64_t> g_temporaryOutputDevice{0};
std::atomic<uint64_t> g_temporaryOutputInode{0};
// The renaming thread has exchanged, or is about to exchange, the temporary file's name and the
// output's, and has not yet settled what the exchange moved (see PutOutputInPlace). The output's
// name held, at the look just before the exchange, the file open (O_PATH) as this descriptor:
// what the exchange brings back to the temporary name, as far as this run can know. Held open
// until the exchange is settled, that file keeps its device and inode: no file another program
// makes meanwhile gets them, as it would once the file is removed (a file system hands a freed
// inode out again at once).
std::atomic<bool> g_namesExchanged{false};
std::atomic<int> g_exchangedOutput{-1};

// What stands at a name in the output's folder, looked at without following a link.
struct SNameHolds {
    int error = 0;         // the system refused the look, for this reason (never ENOENT)
    bool nothing = false;  // the name holds nothing
    mode_t type = 0;       // otherwise the file type bits of what it holds
    uint64_t device = 0;   // and its device and inode
    uint64_t inode = 0;
    bool Is(uint64_t fileDevice, uint64_t fileInode) const {
        return error == 0 && !nothing && device == fileDevice && inode == fileInode;
    }
    // Whether it is the file that holds says (its type, device and inode).
    bool Is(const SNameHolds& holds) const { return type == holds.type && Is(holds.device, holds.inode); }
};

// What a file's status says it is.
SNameHolds HoldsOfStatus(const struct stat& status) {
    SNameHolds holds;
    holds.type = status.st_mode & S_IFMT;
    holds.device = uint64_t(status.st_dev);
    holds.inode = uint64_t(status.st_ino);
    return holds;
}

// Looks at name in the folder open as folder. Async-signal-safe.
SNameHolds LookAt(int folder, const char* name) {
    SNameHolds holds;
    struct stat status {};
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) holds.nothing = true;
        else holds.error = errno;
        return holds;
    }
    return HoldsOfStatus(status);
}

// Looks at name in the folder open as folder, not following a link, through a descriptor that
// holds what it finds (O_PATH: a pipe is not waited on, a device not opened, a lease not
// broken), and says what that is from the descriptor. *held: the descriptor, the caller's to
// close (-1 when the name holds nothing or the look was refused).
SNameHolds HoldWhatStandsAt(int folder, const char* name, int* held) {
    SNameHolds holds;
    *held = openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (*held < 0) {
        if (errno == ENOENT) holds.nothing = true;
        else holds.error = errno;
        return holds;
    }
    struct stat status {};
    if (fstat(*held, &status) != 0) {
        holds.error = errno;
        close(*held);
        *held = -1;
        return holds;
    }
    return HoldsOfStatus(status);
}

// Whether holds is the file the descriptor file holds (its type, device and inode, from the
// descriptor). Async-signal-safe.
bool IsHeldFile(const SNameHolds& holds, int file) {
    struct stat status {};
    return file >= 0 && fstat(file, &status) == 0 && holds.Is(HoldsOfStatus(status));
}

// Whether what name holds is the file the converter made as its temporary output, known since its
// creation. Async-signal-safe.
bool IsTheFileMade(const SNameHolds& holds) {
    return g_temporaryOutputKnown.load() && holds.Is(g_temporaryOutputDevice.load(), g_temporaryOutputInode.load());
}

// Whether what stands at name in the temporary output's folder now (not followed, if a link) is
// the file the converter made as its temporary output. Async-signal-safe.
bool HoldsTheFileMade(const char* name) {
    return g_temporaryOutputKnown.load() && IsTheFileMade(LookAt(g_temporaryOutputFolder.load(), name));
}

// Whether what stands at g_temporaryOutputName now is the file the converter made there.
// Async-signal-safe.
bool TemporaryOutputIsOurs() { return HoldsTheFileMade(g_temporaryOutputName); }

// Exchanges what the temporary output's name and the output's name hold, in one step: 0, or
// the system's reason (EINVAL: the file system cannot exchange names). Async-signal-safe.
int ExchangeOutputNames() {
    const int folder = g_temporaryOutputFolder.load();
    return renameat2(folder, g_temporaryOutputName, folder, g_outputName, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// The system's id of the calling thread (gettid: async-signal-safe), with state.
uint64_t ThisThreadDoing(ETemporaryOutput state) {
    return uint64_t(syscall(SYS_gettid)) << kTemporaryThreadShift | state;
}

// Removes the temporary output, if one exists, once no step on it on another thread is under
// way; ending: the run ends, and no step is taken on the file from now on. Async-signal-safe.
void RemoveTemporaryOutputFor(bool ending) {
    for (;;) {
        uint64_t now = g_temporaryOutput.load();
        const uint64_t state = now & kTemporaryStateBits;
        const uint64_t endingBit = (now & kTemporaryEnding) | (ending ? kTemporaryEnding : 0);
        if (state == to_none) {
            if ((now & kTemporaryEnding) == endingBit || g_temporaryOutput.compare_exchange_strong(now, endingBit))
                return;
            continue;
        }
        if (state == to_held) {
            if (!g_temporaryOutput.compare_exchange_strong(now, ThisThreadDoing(to_removing) | endingBit)) continue;
        } else if ((now >> kTemporaryThreadShift) != (ThisThreadDoing(to_none) >> kTemporaryThreadShift)) {
            // Another thread takes a step on it (creates, opens, renames or removes it): one
            // that ends soon. The run's end is marked first, so that it takes no further step.
            if ((now & kTemporaryEnding) != endingBit && !g_temporaryOutput.compare_exchange_strong(now, now | endingBit))
                continue;
            const timespec pause{0, 100 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        // Stopped between the exchange of the two names and its settling: while the output's
        // name holds the file made and the temporary name the file the output's held at the
        // look before the exchange (held open since), they go back, so that the output stays
        // as it was. Names that hold anything else (another program's, another run's) stay as
        // they are, and so does a settled exchange, whose temporary name holds nothing.
        if (g_namesExchanged.load() && HoldsTheFileMade(g_outputName) &&
            IsHeldFile(LookAt(g_temporaryOutputFolder.load(), g_temporaryOutputName), g_exchangedOutput.load()))
            ExchangeOutputNames();
        // Held and taken, or this thread was stopped by this end in the midst of a step on it:
        // the name loses the file the converter made, never what another program put there.
        if (TemporaryOutputIsOurs()) unlinkat(g_temporaryOutputFolder.load(), g_temporaryOutputName, 0);
        g_temporaryOutput.store(to_none | endingBit);
        return;
    }
}

// The conversion removes its temporary output: the run goes on.
void RemoveTemporaryOutput() { RemoveTemporaryOutputFor(false); }

// The run ends (memory or the stack ran out, a report answered Abort, a signal, a fault):
// the temporary output is removed, and no other is created. Async-signal-safe.
void RemoveTemporaryOutputAtEnd() { RemoveTemporaryOutputFor(true); }

// An end of the run has begun on another thread (a signal taken there, memory that ran out
// there): it removes the temporary output and ends the process. The calling thread takes no
// further step, and does not end the run otherwise (by a failed conversion's exit code, say)
// while that end is under way.
void AwaitAnEndUnderWay() {
    if ((g_temporaryOutput.load() & kTemporaryEnding) == 0) return;
    for (;;) pause();
}

// Names the conversion of input as the one in progress for its scope.
class CConversionInProgress {
public:
    explicit CConversionInProgress(const char* input) { g_convertingInput.store(input); }
    ~CConversionInProgress() { Done(); }
    CConversionInProgress(const CConversionInProgress&) = delete;
    CConversionInProgress& operator=(const CConversionInProgress&) = delete;
    // Opens the folder at the system path folderPath, where the output and its temporary file
    // are named from now on (Folder), until Done: 0, or why it could not be opened (errno).
    int OpenFolder(const std::string& folderPath) {
        m_folder = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return m_folder >= 0 ? 0 : errno;
    }
    // The descriptor of the output's folder, or -1.
    int Folder() const { return m_folder; }
    // Creates the temporary output at temporaryName in the output's folder, where the output is
    // outputName, as a new file, recorded from before it comes into being: 0, or why it could
    // not be created (errno; EEXIST when anything stands at that name already, a link to
    // nothing among them). The file stays open (File) until Done. The end signals and the
    // faults another program sends are held back on this thread meanwhile
    // (platform::CEndSignalsHeld, faults too).
    int CreateTemporary(const std::string& outputName, const std::string& temporaryName) {
        if (m_folder < 0) return EBADF;
        if (temporaryName.size() >= sizeof g_temporaryOutputName || outputName.size() >= sizeof g_outputName)
            return ENAMETOOLONG;
        // Nothing of ours is there (or the run is ending, and creates nothing): from now on an
        // end on another thread waits for the outcome before it reads the name.
        uint64_t none = to_none;
        if (!g_temporaryOutput.compare_exchange_strong(none, ThisThreadDoing(to_busy))) {
            AwaitAnEndUnderWay();
            return EINTR;
        }
        g_temporaryOutputKnown.store(false);
        g_temporaryOutputFolder.store(m_folder);
        std::memcpy(g_temporaryOutputName, temporaryName.c_str(), temporaryName.size() + 1);
        std::memcpy(g_outputName, outputName.c_str(), outputName.size() + 1);
        // Only a file that this open makes: whatever stands at the name already, a link
        // (followed nowhere), a device or a pipe (never waited on for a reader), is refused.
        int fd = openat(m_folder, g_temporaryOutputName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        int error = fd >= 0 ? 0 : errno;
        struct stat made {};
        if (fd >= 0 && fstat(fd, &made) != 0) {
            // Made a moment ago, but not known: not kept.
            error = errno;
            unlinkat(m_folder, g_temporaryOutputName, 0);
            close(fd);
            fd = -1;
        }
        if (fd >= 0) {
            g_temporaryOutputDevice.store(uint64_t(made.st_dev));
            g_temporaryOutputInode.store(uint64_t(made.st_ino));
            g_temporaryOutputKnown.store(true);
            m_file = fd;
        }
        Release(fd >= 0);
        return error;
    }
    // The system descriptor of the temporary output made (open for writing), or -1.
    int File() const { return m_file; }
    // Claims the temporary output for a step on it (the writer's open, the rename): an end on
    // another thread waits until Release. An end under way on another thread: the
    // step is not taken, and the calling thread waits for the end.
    bool Claim() {
        uint64_t held = to_held;
        if (g_temporaryOutput.compare_exchange_strong(held, ThisThreadDoing(to_busy))) return true;
        AwaitAnEndUnderWay();
        return false;
    }
    // The step on the file is over: it is there, or not (not created, or renamed). An end
    // marked meanwhile stays marked, and removes the file.
    void Release(bool there) {
        const uint64_t busy = ThisThreadDoing(to_busy);
        uint64_t now = g_temporaryOutput.load();
        while ((now & ~kTemporaryEnding) == busy &&
               !g_temporaryOutput.compare_exchange_weak(now, (there ? to_held : to_none) | (now & kTemporaryEnding))) {
        }
    }
    // The output is in place, or the temporary one removed: nothing is left to undo. (A
    // removal another thread has begun goes on; a run that ends stays so.)
    void Done() {
        uint64_t held = to_held;
        g_temporaryOutput.compare_exchange_strong(held, to_none);
        g_convertingInput.store(nullptr);
        if (m_file >= 0) close(m_file);
        m_file = -1;
        if (m_folder < 0) return;
        // An end under way on another thread removes the file through the folder: it ends the
        // run, and the folder stays open for it. Once nothing of ours is recorded, no end looks
        // at the folder.
        if ((g_temporaryOutput.load() & kTemporaryStateBits) != to_none) AwaitAnEndUnderWay();
        g_temporaryOutputFolder.store(-1);
        close(m_folder);
        m_folder = -1;
    }

private:
    int m_file = -1;    // the temporary output made, open for writing
    int m_folder = -1;  // the output's folder (O_PATH)
};

// The file system the output's writer opens its file through. The temporary output's name
// opens the file the converter made there (a descriptor of its own on it), never what stands
// at that name by then: another program that put a link or a file of its own in its place
// gets nothing written through it. Other names open as in any file system.
class CMadeFileSystem : public nuk::CVirtualFileSystem {
public:
    // name: the temporary output's name as the writer is given it; file: the file made, whose
    // descriptor stays the caller's.
    CMadeFileSystem(const std::string& name, int file) : m_name(name), m_file(file) {}

    int Open(const char* name, int mode, bool useHash) override {
        if (name == nullptr || m_file < 0 || m_name != name) return CVirtualFileSystem::Open(name, mode, useHash);
        return OpenSystemFile(fcntl(m_file, F_DUPFD_CLOEXEC, 0), mode);
    }

private:
    std::string m_name;
    int m_file;
};

// Temporary names tried for one output: ".<process id>.tmp" after the output's name, then
// ".<process id>.1.tmp" to ".<process id>.99.tmp" while another program holds the name.
constexpr int kTemporaryNames = 100;

// The suffix of the temporary name of the given try (0 to kTemporaryNames - 1).
std::string TemporarySuffix(int attempt) {
    char suffix[48];
    if (attempt == 0) std::snprintf(suffix, sizeof suffix, ".%ld.tmp", long(getpid()));
    else std::snprintf(suffix, sizeof suffix, ".%ld.%d.tmp", long(getpid()), attempt);
    return suffix;
}

// The longest name a file can have in the folder open as folder (255 bytes on most file
// systems): the temporary output's name is cut short to it, and an output's name longer than it
// is refused. Only a name's own length counts: the output and its temporary file are named in
// their folder, whatever the length of the folder's path.
size_t NameRoom(int folder) {
    long nameMax = fpathconf(folder, _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    return std::min(size_t(nameMax), sizeof g_temporaryOutputName - 1);
}

// The temporary name of the given try (0 to kTemporaryNames - 1) for the output named base: its
// name followed by the try's suffix, the name cut short before the suffix (at the start of a
// character, so that a UTF-8 sequence stays whole) when the whole would be longer than
// nameRoom bytes. Empty when not even the suffix fits.
std::string TemporaryName(const std::string& base, int attempt, size_t nameRoom) {
    const std::string suffix = TemporarySuffix(attempt);
    if (suffix.size() > nameRoom) return std::string();
    const size_t separator = base.find_last_of("/\\");
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    size_t nameLength = base.size() - nameStart;
    if (nameLength + suffix.size() > nameRoom) {
        nameLength = nameRoom - suffix.size();
        while (nameLength > 0 && (static_cast<unsigned char>(base[nameStart + nameLength]) & 0xC0) == 0x80) --nameLength;
    }
    return base.substr(0, nameStart + nameLength) + suffix;
}

// ---- Putting the output in place ------------------------------------------------------------
// The output takes its name by a rename of the temporary file, in their folder, once the
// folder's path is found to name the folder still (another program may have moved it, and put
// something else at its path, while the model was converted: the output would take its name
// where the user no longer names it). Only the file made takes the output's name, and it
// replaces only a regular file: whatever another program puts at either name meanwhile, even at
// the very moment of the rename, is neither replaced nor moved back nor removed, where the file
// system can exchange two names (Linux's local file systems). The output's name is looked at
// through a descriptor that holds the file there (its type, device and inode taken from the
// descriptor, which keeps them that file's until the exchange is settled); then that file and
// the file made exchange names in one step, and both names are looked at again. Runs of the
// converter into one output do this one at a time (see CFolderLock): to one another they are
// not another program. A name is moved back or removed only while it holds what the exchange
// put there: the output's name the file made, the temporary name the file the look before found
// (the output replaced, which loses that name). Anything else found at either name (another
// program's file or node, or, without the lock, another run's output, put there before the
// exchange or after it) leaves both names as they stand, and the run fails naming
// what it found. A name that holds nothing is taken by a rename that replaces nothing, after
// which the output's name holds the file made and the temporary name nothing, else the same. A
// look the system refuses fails the run with its reason, the names as they stand. What no look
// can close is the moment between a look and the call after it: what another program puts at a
// name then is taken for what the look found (exchanged, removed, or put back at an end of the
// run). Where the file system cannot exchange names, the output's name is looked at and the
// rename replaces what it holds: what another program puts there between the two is replaced as
// a file would be.

// How putting the output in place ended.
enum EPutInPlace {
    pp_inPlace,         // the output's name holds the file made
    pp_notRegular,      // the output's name holds what is not a regular file, left there; the file
                        // made keeps its temporary name
    pp_replaced,        // the temporary name held something else than the file made (another
                        // program removed it or put something of its own there)
    pp_refused,         // the system refused the rename, or a look at a name (error)
    pp_folderMoved,     // the path of the output's folder names another folder now, or nothing
    pp_outputTaken,     // once renamed, the output's name holds something else than the file made
                        // (found), or nothing
    pp_temporaryTaken,  // once exchanged, the temporary name holds something else than what the
                        // exchange put there (found)
};
struct SPutInPlace {
    EPutInPlace outcome;
    int error = 0;           // pp_refused: the system's reason
    mode_t found = 0;        // pp_outputTaken, pp_temporaryTaken: the file type found (0: nothing)
    bool namesLeft = false;  // a rename went through, and both names are left as they stand
};

// Looks at the output's name, each followed by the rename that fits what it held, while
// another program makes something appear there or go between the look and the rename.
constexpr int kOutputNameLooks = 16;

// Whether the file system (or the system) has no rename that exchanges, or that replaces
// nothing.
bool CannotExchangeNames(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// The rename refused for error: nothing at the temporary name, a folder there, or anything
// else than the file made, is another program's doing.
SPutInPlace RenameRefused(int folder, int error) {
    if (error == EISDIR) return {pp_notRegular};
    if (error == ENOENT || error == ENOTDIR) return {pp_replaced};
    const SNameHolds temporary = LookAt(folder, g_temporaryOutputName);
    if (temporary.error == 0 && !IsTheFileMade(temporary)) return {pp_replaced};
    return {pp_refused, error};
}

// After a rename or an exchange of the two names went through. The output's name holds the file
// made, and the temporary name what the exchange brought back (the file at the output's name
// that the look before it found, held open as exchanged since) or, after a rename (exchanged
// -1), nothing. The temporary name loses the output replaced, or a second name of the file made
// (another program made the output's name one before the rename, which then did nothing).
// Anything else at either name, or a look refused, leaves both as they stand.
SPutInPlace SettlePutInPlace(int folder, int exchanged) {
    const SNameHolds output = LookAt(folder, g_outputName);
    if (output.error != 0) return {pp_refused, output.error, 0, true};
    if (!IsTheFileMade(output)) return {pp_outputTaken, 0, output.type, true};
    const SNameHolds temporary = LookAt(folder, g_temporaryOutputName);
    if (temporary.error != 0) return {pp_refused, temporary.error, 0, true};
    if (temporary.nothing) return {pp_inPlace};
    const bool outputReplaced = IsHeldFile(temporary, exchanged);
    if (!outputReplaced && !IsTheFileMade(temporary)) return {pp_temporaryTaken, 0, temporary.type, true};
    if (unlinkat(folder, g_temporaryOutputName, 0) != 0) {
        const int error = errno;
        // The output replaced goes back to its name, and the file made, at the temporary name,
        // is removed with the failed conversion.
        if (outputReplaced) ExchangeOutputNames();
        return {pp_refused, error};
    }
    return {pp_inPlace};
}

// Where the file system cannot exchange names: the look, then a rename that replaces what the
// name holds.
SPutInPlace RenameOverTheOutput(int folder) {
    const SNameHolds output = LookAt(folder, g_outputName);
    if (output.error != 0) return {pp_refused, output.error};
    if (!output.nothing && output.type != S_IFREG) return {pp_notRegular};
    if (renameat(folder, g_temporaryOutputName, folder, g_outputName) != 0) return RenameRefused(folder, errno);
    return SettlePutInPlace(folder, -1);
}

// Whether the path folderPath still names the folder open as folder: pp_inPlace when it does,
// pp_folderMoved, or pp_refused when it cannot be looked at.
SPutInPlace FolderStillAtItsPath(int folder, const char* folderPath) {
    struct stat opened {};
    struct stat named {};
    if (fstat(folder, &opened) != 0) return {pp_refused, errno};
    if (stat(folderPath, &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {pp_folderMoved};
        return {pp_refused, errno};
    }
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return {pp_folderMoved};
    return {pp_inPlace};
}

// Puts the temporary output (the file made, at its name in the folder open as folder, whose
// path is folderPath) in place of the output. Called with the file claimed, its temporary name
// holding it a moment ago.
SPutInPlace PutOutputInPlace(int folder, const char* folderPath) {
    const SPutInPlace folderFound = FolderStillAtItsPath(folder, folderPath);
    if (folderFound.outcome != pp_inPlace) return folderFound;
    for (int look = 0; look < kOutputNameLooks; ++look) {
        int held = -1;
        const SNameHolds output = HoldWhatStandsAt(folder, g_outputName, &held);
        if (output.error != 0) return {pp_refused, output.error};
        if (!output.nothing && output.type != S_IFREG) {
            close(held);
            return {pp_notRegular};
        }
        if (output.nothing) {
            if (renameat2(folder, g_temporaryOutputName, folder, g_outputName, RENAME_NOREPLACE) == 0)
                return SettlePutInPlace(folder, -1);
            const int error = errno;
            if (error == EEXIST) continue;  // something came meanwhile: looked at again
            if (CannotExchangeNames(error)) return RenameOverTheOutput(folder);
            return RenameRefused(folder, error);
        }
        // An end of the run on this thread from here until the exchange is settled puts the
        // names back while they hold what the exchange put there (RemoveTemporaryOutputFor),
        // the earlier output known by the descriptor that holds it.
        g_exchangedOutput.store(held);
        g_namesExchanged.store(true);
        const int error = ExchangeOutputNames();
        SPutInPlace settled{pp_inPlace};
        if (error == 0) settled = SettlePutInPlace(folder, held);
        g_namesExchanged.store(false);
        g_exchangedOutput.store(-1);
        close(held);
        if (error == 0) return settled;
        if (error == ENOENT) {
            // The output went meanwhile (looked at again), or the temporary file.
            const SNameHolds temporary = LookAt(folder, g_temporaryOutputName);
            if (temporary.error != 0) return {pp_refused, temporary.error};
            if (IsTheFileMade(temporary)) continue;
            return {pp_replaced};
        }
        if (CannotExchangeNames(error)) return RenameOverTheOutput(folder);
        return RenameRefused(folder, error);
    }
    return {pp_refused, EEXIST};
}

// ---- Runs into one output, one at a time ---------------------------------------------------
// Runs of the converter into one output at once would each take the other's output for another
// program's file at its names, and fail leaving the earlier output at a temporary name. They put
// their outputs in place one at a time instead: each holds an exclusive lock (flock) on the
// output's folder, open for reading for it, from before its look at the folder's path until the
// exchange is settled; the last to take it puts its output in place last. The lock needs no
// file of its own, and goes with its descriptor, however the run ends. Taken only around those
// few calls, it is waited for within kFolderLockMinutes, which only a holder held back (a run
// stopped while it holds it, another program that holds it for its own ends) outlasts: past
// that the conversion fails saying so, its output not put in place. Where the folder cannot be
// opened for reading, or its file system has no such lock (flock refused: some network and
// user-space file systems), the output is put in place without it.

// How long a run waits for another's lock on the output's folder.
constexpr int kFolderLockMinutes = 2;
// The pauses between tries of the lock: the first, and the longest they grow to.
constexpr long kFolderLockFirstPauseNs = 100 * 1000;
constexpr long kFolderLockLongestPauseNs = 20 * 1000 * 1000;

// How taking the lock ended.
enum EFolderLock {
    fl_taken,     // held, until LetGo or the run's end
    fl_none,      // no such lock here: the output is put in place without it
    fl_timedOut,  // another holder kept it kFolderLockMinutes
};

// The lock on the output's folder, held for its scope once taken.
class CFolderLock {
public:
    CFolderLock() = default;
    ~CFolderLock() { LetGo(); }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    // Takes the lock on the folder open as folder (O_PATH), waiting for another holder to let it
    // go, within kFolderLockMinutes. Tried again after a pause while another holds it (no
    // blocking call: a signal ends the run from any thread meanwhile as at any other moment).
    EFolderLock Take(int folder) {
        const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return fl_none;
        timespec start {};
        clock_gettime(CLOCK_MONOTONIC, &start);
        long pauseNs = kFolderLockFirstPauseNs;
        for (;;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                m_fd = fd;
                return fl_taken;
            }
            const int error = errno;
            if (error == EINTR) continue;
            if (error != EWOULDBLOCK) {
                close(fd);
                return fl_none;
            }
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec - start.tv_sec >= time_t(kFolderLockMinutes) * 60) {
                close(fd);
                return fl_timedOut;
            }
            const timespec pause{0, pauseNs};
            nanosleep(&pause, nullptr);
            pauseNs = std::min(pauseNs * 2, kFolderLockLongestPauseNs);
        }
    }
    // Lets the lock go, when held.
    void LetGo() {
        if (m_fd < 0) return;
        flock(m_fd, LOCK_UN);
        close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;  // the folder, open for reading, locked
};

// What the converter's errors call a file of the given type (file type bits).
const char* KindOfFile(mode_t type) {
    switch (type) {
    case S_IFREG: return "a file";
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a pipe";
    case S_IFLNK: return "a link";
    case S_IFCHR:
    case S_IFBLK: return "a device";
    case S_IFSOCK: return "a socket";
    default: return "a file of an unknown type";
    }
}

// Tells why the output did not take its name, where the outcome says it (a refusal is told
// with the reason of a write).
void ReportNotPutInPlace(IConsole* console, const char* outFile, const std::string& temporary, const SPutInPlace& put) {
    switch (put.outcome) {
    // Nor is anything but a file replaced that another program put at the output's name since it
    // was checked (a device, a pipe, a socket, a folder, a link).
    case pp_notRegular: CConsole::Printf(console, MT_ERROR, 1, "\"%s\": not a regular file\n", outFile); break;
    case pp_replaced:
        CConsole::Printf(console, MT_ERROR, 1,
                         "\"%s\": its temporary file \"%s\" was removed or replaced by another program\n", outFile,
                         temporary.c_str());
        break;
    case pp_folderMoved:
        CConsole::Printf(console, MT_ERROR, 1,
                         "\"%s\": its folder was moved or replaced by another program while it was converted\n",
                         outFile);
        break;
    case pp_outputTaken:
        if (put.found == 0)
            CConsole::Printf(console, MT_ERROR, 1,
                             "\"%s\": as the output took its name, another program took it from there\n", outFile);
        else
            CConsole::Printf(console, MT_ERROR, 1,
                             "\"%s\": as the output took its name, another program put %s there\n", outFile,
                             KindOfFile(put.found));
        break;
    case pp_temporaryTaken:
        CConsole::Printf(console, MT_ERROR, 1,
                         "\"%s\": as the output took its name, another program put %s at its temporary name \"%s\"\n",
                         outFile, KindOfFile(put.found), temporary.c_str());
        break;
    case pp_inPlace:
    case pp_refused: break;
    }
}

// Names the engine's start as the step in progress for its scope.
class CStartingUp {
public:
    CStartingUp() { g_startingUp.store(true); }
    ~CStartingUp() { g_startingUp.store(false); }
    CStartingUp(const CStartingUp&) = delete;
    CStartingUp& operator=(const CStartingUp&) = delete;
};

// Ends the run because memory ran out; what says how ("out of memory (...)"). Writes through
// the console, whose message buffer is held from its creation, or straight to the standard
// error before the console exists; _exit, since nothing of the engine can be trusted to shut
// down from here (nor need be: the files it writes are only the temporary output, removed
// here).
[[noreturn]] void EndOutOfMemory(const char* what) {
    // A failure of this thread while it ends the run: end it without the rest.
    static thread_local bool ending = false;
    if (ending) {
        RemoveTemporaryOutputAtEnd();
        _exit(kResultFailed);
    }
    ending = true;
    // Another thread that runs out meanwhile waits for the first one to end the run.
    static std::atomic_flag claimed;  // clear
    if (claimed.test_and_set()) {
        for (;;) pause();
    }
    // A reader may have held this thread's messages back; the end is no reader's to hide.
    while (nuk::ReportsHeld()) nuk::ReleaseReports();

    IConsole* console = g_console.load();
    const char* input = g_convertingInput.load();
    if (console == nullptr) {
        char line[128];
        const int length = std::snprintf(line, sizeof line, "Unable to go on: %s\n", what);
        if (length > 0 && write(STDERR_FILENO, line, std::min(size_t(length), sizeof line - 1)) < 0) {
            // Nothing is left to tell it with.
        }
    } else if (input != nullptr) {
        CConsole::Printf(console, MT_ERROR, 1, "Unable to convert \"%s\": %s\n", input, what);
    } else if (g_startingUp.load()) {
        CConsole::Printf(console, MT_ERROR, 1, "Unable to start the engine: %s\n", what);
    } else {
        CConsole::Printf(console, MT_ERROR, 1, "Unable to go on: %s\n", what);
    }
    RemoveTemporaryOutputAtEnd();
    if (const char* list = g_runningList.load())
        CConsole::Printf(console, MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", list);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(kResultFailed);
}

// The allocation failure handler.
void EndOnExhaustedMemory(std::size_t size) {
    char what[96];
    std::snprintf(what, sizeof what, "out of memory (%zu bytes asked)", size);
    EndOutOfMemory(what);
}

// The handler of the main thread's stack running out, on a stack of its own. The stack either
// reached its limit (within the arguments and environment above it and a frame's reach), or
// found no address space to grow into before it.
void EndOnExhaustedStack(const platform::SStackExhausted& exhausted) {
    constexpr size_t kKilobyte = 1024;
    constexpr size_t kNearItsLimit = 64 * kKilobyte;
    char what[128];
    if (exhausted.limit != 0 && exhausted.used + kNearItsLimit >= exhausted.limit)
        std::snprintf(what, sizeof what, "out of memory (the stack reached its limit of %zu KB)",
                      exhausted.limit / kKilobyte);
    else
        std::snprintf(what, sizeof what, "out of memory (the stack could not grow past %zu KB)",
                      exhausted.used / kKilobyte);
    EndOutOfMemory(what);
}

// The deepest the main thread's stack goes below main's frame in a run: measured, 76 KB (a
// model refused at a word, its report naming it), 67 KB for a conversion and 33 KB for the
// engine's start; half as much again, for paths not measured. The stack limit must leave this
// beside what the stack holds when main begins (the arguments, the environment).
constexpr uint64_t kStackNeeded = 112 * 1024;

// The main thread's stack grows as it is used, into address space that must still be free
// then: memory that runs out under an address-space limit would leave the report of it no room
// to grow into. The stack is grown once, at start, by this much (less what the stack limit
// does not leave), so that the deeper steps of a conversion and the report of a refused block
// find their room already mapped.
constexpr uint64_t kStackGrownAtStart = 256 * 1024;
// Kept below the room grown, short of the stack limit: the frames of the call that grows it.
constexpr uint64_t kStackGrowthMargin = 8 * 1024;

__attribute__((noinline)) void GrowStackAtStart(const platform::SStartRoom& stack) {
    uint64_t size = kStackGrownAtStart;
    if (stack.limit != 0) size = std::min(size, stack.Left() > kStackGrowthMargin ? stack.Left() - kStackGrowthMargin : 0);
    if (size == 0) return;
    volatile char* room = static_cast<volatile char*>(__builtin_alloca(size));
    // The lowest byte is touched: the stack's mapping then reaches it, the pages between
    // made only when used.
    room[0] = 0;
    (void)room[0];
}

// The line of a start that a limit cannot hold, such as "Unable to start the engine: out of
// memory (an address-space limit of 250 MB leaves 217 MB, the start needs 334 MB)"; limitName
// is the limit with its article, the figures in units of unitBytes named unitName (what is
// needed rounded up, the rest down).
void FormatStartRefusal(char* out, size_t size, const char* limitName, const platform::SStartRoom& room,
                        uint64_t unitBytes, const char* unitName) {
    std::snprintf(out, size,
                  "Unable to start the engine: out of memory (%s limit of %llu %s leaves %llu %s, the start needs %llu "
                  "%s)\n",
                  limitName, (unsigned long long)(room.limit / unitBytes), unitName,
                  (unsigned long long)(room.Left() / unitBytes), unitName,
                  (unsigned long long)(room.needed / unitBytes + (room.needed % unitBytes != 0 ? 1 : 0)), unitName);
}

// Why input lost fails a conversion, after "is": a number or a word the reads cannot hold
// says so; any other word is one the model has no place for.
const char* LostReason(EDroppedInputKind kind) {
    return kind == di_outOfRange || kind == di_tooLong ? LeftOutReason(kind) : "not read into the model";
}

}  // namespace

// ---- Command line ----------------------------------------------------------------------------

char* NextCommandLineToken(char* text, int& position) {
    if (position == -1 || text == nullptr) return nullptr;
    bool quoted = false;
    int i = 0;
    for (; text[i] != 0; ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (text[i] == ' ' && !quoted) break;
    }
    position = text[i] == 0 ? -1 : i + 1;
    text[i] = 0;
    return text;
}

void StripQuotes(nuk::CStr& text) {
    const char* chars = text.GetText();
    if (chars[0] != '"') return;
    const unsigned length = text.Length();
    // A lone quote has no last character to lose besides itself: it strips to "".
    nuk::CStr stripped;
    if (length >= 2) stripped.Assign(chars + 1, length - 2);
    text = stripped;
}

CMorvaneApp::CMorvaneApp(void* instance, char* commandLine, const SConverterProfile& profile)
    : CBasicApp(instance, nullptr), m_profile(profile) {
    int position = 0;
    char* at = commandLine;
    while (char* token = NextCommandLineToken(at, position)) {
        if (m_argumentCount >= kMaxArguments) {
            m_tooManyArguments = true;
            break;
        }
        m_arguments[m_argumentCount++] = token;
        if (position == -1) break;
        at += position;
        position = 0;
    }
}

CMorvaneApp::~CMorvaneApp() = default;

// ---- Start-up --------------------------------------------------------------------------------

int CMorvaneApp::Init(int logFileCount, const SLogFileSpec* logFiles, int msgTypeCount,
                      const SMsgTypeSetting* msgTypes, int mirrorKind, const char* version, const char* userName) {
    const int result = CBasicApp::Init(logFileCount, logFiles, msgTypeCount, msgTypes, mirrorKind, version, userName);
    CConfigFile* config = GetConfig();
    if (result != 0 || GetConsole() == nullptr || config == nullptr) {
        std::fprintf(stderr, "Unable to start the engine: no console or configuration\n");
        return -1;
    }
    // From here on, memory that runs out is told through the console, as any other error.
    g_console.store(GetConsole());
    CStartingUp startingUp;
    for (const char* key : {"vert_progs", "fragm_progs", "vert_shaders", "fragm_shaders"}) config->SetBool(key, false, -1);
    if (!HasRoomToStart()) return -1;

    // A hidden, borderless window: its OpenGL context creates every resource manager.
    m_desktopWnd = m_profile.createDesktop(GetInstance());
    if (m_desktopWnd == nullptr) return -1;
    const int created = m_desktopWnd->CreateGL(1.0f, 0, 0, 0, 0, false, true, false, false, nullptr);
    // Listed in any case, so that shutdown destroys what was made.
    AddWindow(m_desktopWnd);
    if (created != 0) {
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "Unable to start the engine: no OpenGL window\n");
        return -1;
    }
    SetMainWnd(m_desktopWnd);
    CProgramManager* programs = m_desktopWnd->GetProgramManager();
    if (GetModelManager() == nullptr || programs == nullptr) {
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "Unable to start the engine: its resource managers are missing\n");
        return -1;
    }
    // Programs are compiled at their first use, which a conversion never reaches.
    programs->SetDelayedLoading(true);
    programs->Load(nullptr, m_profile.effectListName);
    return 0;
}

bool CMorvaneApp::HasRoomToStart() {
    // The converter never draws: llvmpipe's rendering threads (one per processor unless the
    // user says otherwise) would only wait, each with a thread of its compute pool, and take
    // 144 MB of address space apiece from the room a conversion has under a limit.
    setenv("LP_NUM_THREADS", "0", 0);
    // The driver does not survive every allocation that a limit refuses while it starts: a
    // start a limit cannot hold ends here, before the driver is loaded, naming each such limit.
    platform::SGlStartRoom room;
    if (platform::GlStartFits(&room)) return true;
    constexpr uint64_t kMegabyte = uint64_t(1) << 20;
    const struct {
        const char* name;
        const platform::SStartRoom& room;
    } kLimits[] = {{"an address-space", room.addressSpace}, {"a data", room.data}};
    for (const auto& limit : kLimits) {
        if (limit.room.Fits()) continue;
        char line[192];
        FormatStartRefusal(line, sizeof line, limit.name, limit.room, kMegabyte, "MB");
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "%s", line);
    }
    return false;
}

CModelManager* CMorvaneApp::GetModelManager() const {
    return m_desktopWnd != nullptr ? m_desktopWnd->GetModelManager() : nullptr;
}

// ---- Commands --------------------------------------------------------------------------------

int CMorvaneApp::RunCommandLine() {
    int result = kResultBadCommand;
    if (m_tooManyArguments) {
        result = kResultBadCommand;
    } else if (m_argumentCount == 3) {
        if (std::strcmp(m_arguments[1], "batchfile") == 0) result = ExecuteBatchFile(m_arguments[2]);
    } else if (m_argumentCount == 4) {
        result = ExecuteCommand(m_arguments[1], m_arguments[2], m_arguments[3]);
    }
    if (result == kResultBadCommand) {
        PrintUsage();
        return kResultUsage;
    }
    return result;
}

int CMorvaneApp::ExecuteCommand(nuk::CStr option, nuk::CStr inFile, nuk::CStr outFile) {
    StripQuotes(option);
    StripQuotes(inFile);
    StripQuotes(outFile);
    const char* in = inFile.GetText();
    const char* out = outFile.GetText();
    if (option == "tb") {
        CConsole::Printf(GetConsole(), MT_INFO, 0, "\n\nConverting \"%s\" to \"%s\" (text to binary)...\n\n\n", in, out);
        return ConvertToBinary(in, out);
    }
    if (option == "tt") {
        CConsole::Printf(GetConsole(), MT_INFO, 0, "\n\nConverting \"%s\" to \"%s\" (text to text)...\n\n\n", in, out);
        return ConvertToText(in, out);
    }
    if (option == "bt") {
        CConsole::Printf(GetConsole(), MT_INFO, 0, "\n\nConverting \"%s\" to \"%s\" (binary to text)...\n\n\n", in, out);
        return ConvertToText(in, out);
    }
    return kResultBadCommand;
}

int CMorvaneApp::ConvertToBinary(const char* inFile, const char* outFile) { return Convert(inFile, outFile, true); }

int CMorvaneApp::ConvertToText(const char* inFile, const char* outFile) { return Convert(inFile, outFile, false); }

int CMorvaneApp::Convert(const char* inFile, const char* outFile, bool binary) {
    CConversionInProgress inProgress(inFile);
    // A name missing as written is looked up in one listing of its folder, read once for the
    // whole conversion (and for a whole batch: see ExecuteBatch): a model that names many
    // missing textures costs one read of their folder, not one per name. The listing follows
    // the files this conversion writes, and a folder that another program changed is read
    // again, so a later batch line finds what this one wrote.
    platform::FolderListingScope listings;
    CModelManager* models = GetModelManager();
    CBasicModelBase* model = models->Load(inFile, false, false);
    if (model == nullptr) {
        CConsole::Printf(GetConsole(), MT_INFO, 0, "Unable to open \"%s\"...\n", inFile);
        DropUnusedResources();
        return kResultCannotOpen;
    }
    if (model->GetLoadResult() != 0) {
        // A reader that fails at a word it has no place for (a keyword out of place, a word it
        // does not know, a number it refused) noted where the word stands: the failure names
        // its line (or byte) and the word.
        if (model->GetDroppedInput().dropped)
            ReportDroppedInput(inFile, model->GetDroppedInput());
        else
            CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1, "Unable to convert \"%s\": the model could not be read\n", inFile);
        models->ReleaseModel(model, false);
        DropUnusedResources();
        return kResultFailed;
    }
    // The engine keeps a model whose readers left something out; the converter writes only
    // a model that holds its whole file.
    if (!HoldsItsWholeFile(inFile, *model)) {
        models->ReleaseModel(model, false);
        DropUnusedResources();
        return kResultFailed;
    }

    // The output goes through a link to the file the link names (created when it does not
    // exist yet). Only a regular file (or a new one) is replaced: a device, a pipe or a folder
    // of that name is left as it is, and links that loop are refused.
    const std::string namedPath = SystemPath(outFile);
    std::string outputPath = namedPath;
    const EOutputTarget target = FindOutputTarget(outputPath);
    if (target != ot_file) {
        CConsole::Printf(GetConsole(), MT_ERROR, 1,
                         target == ot_linkLoop ? "\"%s\": its links lead back to themselves\n"
                                               : "\"%s\": not a regular file\n",
                         outFile);
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "Unable to write \"%s\"\n", outFile);
        models->ReleaseModel(model, false);
        DropUnusedResources();
        return kResultFailed;
    }

    // The output and its temporary file are named in their folder, opened once: only a name's
    // own length counts, not its folder's path. The folder listings know entries by path.
    const size_t slash = outputPath.rfind('/');
    const std::string folderPath =
        slash == std::string::npos ? "." : slash == 0 ? "/" : outputPath.substr(0, slash);
    const std::string outputName = slash == std::string::npos ? outputPath : outputPath.substr(slash + 1);
    const std::string entryFolder = slash == std::string::npos ? std::string() : outputPath.substr(0, slash + 1);

    // The output appears under its name only once every byte of it is written and closed.
    // The temporary file is created first: when that fails, the output the user named is
    // refused with the reason, before the writer would report a file the user never named. It
    // is a file the converter makes: a name another program holds already (a file, a link, a
    // device, a pipe) is left as it is, and the next name of the pattern is tried. A path the
    // system does not take whole, and a name its folder does not allow, are refused before
    // anything is written.
    int createError = namedPath.empty() || namedPath.size() >= platform::kMaxPath ? ENAMETOOLONG
                                                                                   : inProgress.OpenFolder(folderPath);
    size_t nameRoom = 0;
    if (createError == 0) {
        nameRoom = NameRoom(inProgress.Folder());
        createError = outputName.empty() ? ENOENT : outputName.size() > nameRoom ? ENAMETOOLONG : EEXIST;
    }
    const std::string temporaryBase = outputPath == namedPath ? std::string(outFile) : outputPath;
    std::string firstTemporary;
    std::string temporary;
    std::string temporaryName;
    for (int attempt = 0; attempt < kTemporaryNames && createError == EEXIST; ++attempt) {
        const std::string tried = TemporaryName(temporaryBase, attempt, nameRoom);
        if (tried.empty()) {
            createError = ENAMETOOLONG;
            break;
        }
        // A name cut short to the output's own name is not a temporary one.
        const std::string triedName = tried.substr(tried.find_last_of("/\\") + 1);
        if (triedName == outputName) continue;
        temporary = tried;
        temporaryName = triedName;
        if (firstTemporary.empty()) firstTemporary = temporary;
        // The listings of its folder see the change as ours.
        platform::NoteEntryChanging((entryFolder + temporaryName).c_str());
        // The file and the record that removes it at any end of the run come into being
        // together: no end runs on this thread before the creation's outcome is recorded.
        platform::CEndSignalsHeld held(true);
        createError = inProgress.CreateTemporary(outputName, temporaryName);
    }
    const std::string temporaryEntry = entryFolder + temporaryName;
    // Told once it is recorded: memory that runs out while the listings take it removes it.
    if (createError == 0) platform::NoteEntryMade(temporaryEntry.c_str());
    if (createError != 0) {
        ReportTemporaryRefused(outFile, firstTemporary, temporary, inProgress.Folder(), createError);
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "Unable to write \"%s\"\n", outFile);
        models->ReleaseModel(model, false);
        inProgress.Done();
        DropUnusedResources();
        return kResultFailed;
    }
    // The writer writes the file made, whatever its name holds by now.
    CMadeFileSystem madeFile(temporary, inProgress.File());
    std::unique_ptr<SaveStream> out;
    if (inProgress.Claim()) {
        out.reset(CreateSaveStream(&madeFile, temporary.c_str(), binary, false));
        inProgress.Release(true);
    }
    bool written = out != nullptr && !out->HasFailed();
    if (written) models->SaveModel(model, *out);
    models->ReleaseModel(model, false);
    if (out != nullptr) written = out->Close() == 0 && written;
    // Why the system refused the output's bytes (0: it gave no reason).
    const int writeError = out != nullptr && !written ? out->GetFailureReason() : 0;
    out.reset();
    if (written) GiveOutputPermissions(inProgress.File(), inProgress.Folder(), outputName.c_str());
    int renameError = 0;
    bool namesLeft = false;
    // Another run into the same output puts its own in place first, while it holds the lock.
    CFolderLock folderLock;
    if (written && folderLock.Take(inProgress.Folder()) == fl_timedOut) {
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "\"%s\": its folder stayed locked by another program for %d minutes\n",
                         outFile, kFolderLockMinutes);
        written = false;
    }
    if (written) {
        const bool claimed = inProgress.Claim();
        // Only the file made goes into place: whatever another program put at its name
        // meanwhile stays where it is, and the output stays as it was. A look the system
        // refuses fails the conversion with its reason.
        SPutInPlace put{pp_refused};
        if (claimed) {
            const SNameHolds temporaryHolds = LookAt(inProgress.Folder(), g_temporaryOutputName);
            if (temporaryHolds.error != 0) put = {pp_refused, temporaryHolds.error};
            else if (!IsTheFileMade(temporaryHolds)) put = {pp_replaced};
            else {
                platform::NoteEntryChanging(temporaryEntry.c_str());
                platform::NoteEntryChanging(outputPath.c_str());
                put = PutOutputInPlace(inProgress.Folder(), folderPath.c_str());
                if (put.outcome == pp_inPlace) platform::NoteEntryGone(temporaryEntry.c_str());
                else platform::NoteEntryMade(temporaryEntry.c_str());
                platform::NoteEntryMade(outputPath.c_str());
            }
        }
        // Settled: the next run may put its output in place (before this one's report, which
        // may wait for whoever reads it).
        folderLock.LetGo();
        ReportNotPutInPlace(GetConsole(), outFile, temporary, put);
        renameError = put.outcome == pp_refused ? put.error : 0;
        namesLeft = put.namesLeft;
        if (claimed) inProgress.Release(put.outcome != pp_inPlace);
        written = put.outcome == pp_inPlace;
    }
    if (!written) {
        // The system's reason, as a folder's refusal names its own.
        if (writeError != 0 || renameError != 0)
            CConsole::Printf(GetConsole(), MT_ERROR, 1, "\"%s\": cannot be written (%s)\n", outFile,
                             std::strerror(writeError != 0 ? writeError : renameError));
        // What the names hold once a rename went through is no longer only this run's.
        if (namesLeft)
            CConsole::Printf(GetConsole(), MT_ERROR, 1,
                             "\"%s\": its name and its temporary name \"%s\" are left as they stand\n", outFile,
                             temporary.c_str());
        platform::NoteEntryChanging(temporaryEntry.c_str());
        RemoveTemporaryOutput();
        platform::NoteEntryGone(temporaryEntry.c_str());
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "Unable to write \"%s\"\n", outFile);
    }
    inProgress.Done();
    DropUnusedResources();
    return written ? kResultOk : kResultFailed;
}

void CMorvaneApp::ReportTemporaryRefused(const char* outFile, const std::string& firstTemporary,
                                         const std::string& lastTemporary, int folder, int openError) {
    int error = openError;
    if (error == ENOENT && folder >= 0) {
        // The folder is there (it was opened): one that still refuses the name (a system
        // folder) is not a missing one, unless it was removed since.
        struct stat status {};
        if (fstat(folder, &status) == 0 && status.st_nlink > 0) error = EINVAL;
    }
    switch (error) {
    case ENOENT: CConsole::Printf(GetConsole(), MT_ERROR, 1, "\"%s\": its folder does not exist\n", outFile); break;
    case ENOTDIR:
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "\"%s\": a part of its folder's path is a file, not a folder\n",
                         outFile);
        break;
    case EEXIST:
        CConsole::Printf(GetConsole(), MT_ERROR, 1,
                         "\"%s\": cannot be created there (its temporary names, \"%s\" to \"%s\", are all taken)\n",
                         outFile, firstTemporary.c_str(), lastTemporary.c_str());
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "\"%s\": its folder cannot be written (%s)\n", outFile,
                         std::strerror(openError));
        break;
    default:
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "\"%s\": cannot be created there (%s)\n", outFile,
                         std::strerror(openError));
        break;
    }
}

bool CMorvaneApp::HoldsItsWholeFile(const char* inFile, const CBasicModelBase& model) {
    // Input lost fails the conversion; input left out on purpose (the model is whole without
    // it) is one warning per kind and word, at its first place, and past the places kept one
    // per kind, at the first place of the rest.
    if (model.GetDroppedInput().dropped) {
        ReportDroppedInput(inFile, model.GetDroppedInput());
        return false;
    }
    // In the order of their places: a block notes what it left out as it learns it, a
    // keyword given again only at the block's end.
    SLeftOutInputs leftOut = model.GetLeftOutInput();
    std::stable_sort(leftOut.begin(), leftOut.end(),
                     [](const SDroppedInput& a, const SDroppedInput& b) { return a.offset < b.offset; });
    std::vector<long long> offsets;
    for (const SDroppedInput& place : leftOut)
        if (place.text) offsets.push_back(place.offset);
    std::vector<long long> lines;
    LinesOfText(g_vfs, inFile, offsets, lines);
    size_t textPlace = 0;
    for (const SDroppedInput& place : leftOut) {
        char where[64];
        if (place.text) std::snprintf(where, sizeof where, "line %lld", lines[textPlace++]);
        else std::snprintf(where, sizeof where, "byte %lld", place.offset);
        // Input kept as read is written back as it stands: its warning says what it is
        // instead of "left out".
        const bool several = place.restOfKind && place.repeats > 0;
        const std::string what = IsKeptAsRead(place.kind)
                                     ? std::string(KeptAsReadText(place.kind, several))
                                     : std::string(several ? "are" : "is") + " left out: " + LeftOutReason(place.kind);
        if (several) {
            CConsole::Printf(GetConsole(), MT_WARNING, 1, "\"%s\": %s, \"%s\", and %i more places of its kind %s\n",
                             inFile, where, place.word, place.repeats, what.c_str());
            continue;
        }
        char more[64] = "";
        if (place.repeats > 0) std::snprintf(more, sizeof more, " (%i places in all)", place.repeats + 1);
        CConsole::Printf(GetConsole(), MT_WARNING, 1, "\"%s\": %s, \"%s\", %s%s\n", inFile, where, place.word,
                         what.c_str(), more);
    }
    return true;
}

void CMorvaneApp::ReportDroppedInput(const char* inFile, const SDroppedInput& dropped) {
    if (dropped.kind == di_endOfInput) {
        // Named where the file ends (its last line, or its size in bytes) and by the block the
        // reading was inside there.
        char where[64];
        if (dropped.text) std::snprintf(where, sizeof where, "line %lld", LastLineOfText(g_vfs, inFile));
        else std::snprintf(where, sizeof where, "byte %lld", dropped.offset);
        if (dropped.word[0] != 0)
            CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1, "Unable to convert \"%s\": %s, the file ends inside %s\n", inFile,
                             where, dropped.word);
        else
            CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1,
                             "Unable to convert \"%s\": %s, the file ends before the model does\n", inFile, where);
    } else if (dropped.text) {
        CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1, "Unable to convert \"%s\": line %lld, \"%s\", is %s\n", inFile,
                         LineOfText(g_vfs, inFile, dropped.offset), dropped.word, LostReason(dropped.kind));
    } else if (dropped.word[0] != 0) {
        CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1, "Unable to convert \"%s\": byte %lld, \"%s\", is %s\n", inFile,
                         dropped.offset, dropped.word, LostReason(dropped.kind));
    } else {
        CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1, "Unable to convert \"%s\": the bytes from %lld on are not read into the model\n",
                         inFile, dropped.offset);
    }
}

void CMorvaneApp::DropUnusedResources() {
    if (m_desktopWnd == nullptr) return;
    // Data-only materials are shared by name: one left over would give the next model of a
    // batch its texture. The window's sweep leaves them alone, so they go first, then the
    // window deletes unused models, meshes, materials and the textures they held.
    if (CModelManager* models = GetModelManager()) models->DeleteUnusedModels();
    if (CMeshManager* meshes = m_desktopWnd->GetMeshManager()) meshes->DeleteUnusedMeshes();
    if (CDummyMaterialManager* dummies = m_desktopWnd->GetDummyMaterialManager()) dummies->DeleteAllUnusedMaterials();
    m_desktopWnd->DeleteUnusedResources();
}

// ---- Batch -----------------------------------------------------------------------------------

int CMorvaneApp::ExecuteBatchFile(nuk::CStr listFile) {
    std::string text;
    if (!ReadListFile(listFile.GetText(), text)) {
        assert_set_location("MorvaneApp/Application", 141);
        if (assert_fatal("Unable to open file: %s\n", listFile.GetText()) == 1) nuk::DebugBreak();
        return kResultBadCommand;
    }
    g_runningList.store(listFile.GetText());
    const int result = ExecuteBatch(listFile.GetText(), text);
    g_runningList.store(nullptr);
    if (result != 0) CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", listFile.GetText());
    return result;
}

int CMorvaneApp::ExecuteBatch(const char* listName, const std::string& text) {
    int result = kResultBadCommand;  // a list without commands is a command line without one
    // The folder listings are kept from one line to the next while their folders stay as the
    // converter left them: lines whose outputs go to one folder read it once, not once each
    // (a read that would hold every earlier line's output).
    platform::FolderListingScope listings;
    int lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++lineNumber;

        // The words of one line, read by the same rules as any token text (quotes, and ';'
        // starting a comment); a line never lends words to the next one.
        std::unique_ptr<LoadStream> words(CreateLoadStreamFromString(line.c_str()));
        nuk::CStr tokens[3];
        int count = 0;
        for (const char* word = words->GetString(); word != nullptr; word = words->GetString()) {
            if (count < 3) tokens[count] = word;
            ++count;
        }
        if (words->RefusedInput()) {
            CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1, "\"%s\", line %i: a word too long to read\n", listName,
                             lineNumber);
            return kResultUsage;
        }
        if (count == 0) continue;  // blank or comment
        if (count != 3) {
            CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1,
                             "\"%s\", line %i: %i words, a command takes three (option, input, output)\n", listName,
                             lineNumber, count);
            return kResultUsage;
        }
        result = ExecuteCommand(tokens[0], tokens[1], tokens[2]);
        if (result != kResultOk) return result;
    }
    return result;
}

bool CMorvaneApp::ReadListFile(const char* name, std::string& text) {
    const int fd = OpenInputFile(g_vfs, name);
    if (fd < 0) return false;
    const int length = g_vfs->Length(fd);
    text.assign(size_t(length > 0 ? length : 0), '\0');
    const bool read = length >= 0 && (length == 0 || g_vfs->Read(fd, text.data(), unsigned(length)) == length);
    g_vfs->Close(fd);
    if (!read) return false;
    // A list saved as UTF-16LE (with its byte order mark): each unit cut to its low byte, as
    // the engine reads wide token text.
    if (text.size() >= 2 && (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE) {
        std::string narrow;
        for (size_t i = 2; i + 1 < text.size(); i += 2) narrow += text[i];
        text = narrow;
    }
    // The token text ends at a character 0, as the list did for the engine's reader.
    text.resize(std::strlen(text.c_str()));
    return true;
}

void CMorvaneApp::PrintUsage() {
    IConsole* console = GetConsole();
    CConsole::Printf(console, MT_INFO, 0, "Morvane %s - model file converter\n", kVersion);
    CConsole::Printf(console, MT_INFO, 0, "Converts model files from/to text/binary file.\n");
    CConsole::Printf(console, MT_INFO, 0, "Usage: Morvane <option> <infile> [<outfile>]\n");
    CConsole::Printf(console, MT_INFO, 0,
                     "Options: \n\ttb - text to binary\n\ttt - text to text\n\tbt - binary to text\n\tbatchfile - "
                     "infile contains a list of single-line commands\n");
    CConsole::Printf(console, MT_INFO, 0, "Example: Morvane tb zizala.txt zizala.bin\n");
    CConsole::Printf(console, MT_INFO, 0, "Example: Morvane batchfile modellist.txt\n");
    CConsole::Printf(console, MT_INFO, 0, "Press any key to close the window...");
    platform::WaitForKeyPress();
}

// ---- Entry point -----------------------------------------------------------------------------

int main(int argc, char** argv) {
    // Before any step that goes deep: a stack limit that cannot hold the run ends it here. The
    // console does not exist yet: its line is written as the console would write it.
    platform::SStartRoom stack = platform::MainStackRoom();
    stack.needed = kStackNeeded;
    if (!stack.Fits()) {
        char line[192] = "<ERROR> ";
        const size_t prefix = std::strlen(line);
        FormatStartRefusal(line + prefix, sizeof line - prefix, "a stack", stack, 1024, "KB");
        platform::WriteStandardOutput(line, std::strlen(line));
        return kResultFailed;
    }
    // Whatever ends the run removes the temporary output of a conversion in progress.
    platform::InstallEndHandlers(&RemoveTemporaryOutputAtEnd, &EndOnExhaustedStack);
    nuk::SetAbortHook(&RemoveTemporaryOutputAtEnd);
    // The command line as one text: the arguments joined by blanks, an argument that holds a
    // blank or is empty in quotes, so that the tokenizer gives each back whole.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        const std::string argument = argv[i];
        if (argument.empty() || argument.find(' ') != std::string::npos) commandLine += '"' + argument + '"';
        else commandLine += argument;
    }
    GrowStackAtStart(stack);
    nuk::SetAllocFailureHandler(&EndOnExhaustedMemory);
    std::unique_ptr<char[]> buffer(new char[commandLine.size() + 1]);
    std::memcpy(buffer.get(), commandLine.c_str(), commandLine.size() + 1);

    g_vfs = new nuk::CVirtualFileSystem;
    char userName[257] = "";
    if (!platform::UserName(userName, sizeof userName)) std::strcpy(userName, "unknown");

    const SConverterProfile& profile = InstallConverterProfile();
    CMorvaneApp* app = new CMorvaneApp(nullptr, buffer.get(), profile);
    int result = kResultFailed;
    if (app->Init(0, nullptr, 12, kMessageTypes, 1, kVersion, userName) == 0) result = app->RunCommandLine();
    // A signal taken on another thread as the last conversion ended ends the run as it would.
    AwaitAnEndUnderWay();
    g_console.store(nullptr);
    delete app;
    delete g_vfs;
    g_vfs = nullptr;
    return result;
}
