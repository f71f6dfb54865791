// The assertion reports, log_printf and the call-stack dump, all through nuk::LogFacility.
//
// A report composes its text in a 64 KB room, hands it to the facility's callback, appends
// the call-stack dump (the first time its site reports in a run) and shows the whole text in
// a message box. Reports from several threads are serialised by the facility's report lock,
// and the location a thread set is the one its own next report names.
//
// A report may be made because memory ran out: the heap has no block to give it then, and a
// stack that would have to grow may find no address space to grow into. So the rooms a report
// composes in are held from the start, beside the program's other static data, and its steps
// keep small frames; a report made while this thread handles a failed allocation looks its
// frames' symbols up without making blocks.

#include "NUK/Assert.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NUK/LogFacility.h"
#include "NUK/alloc_failure.h"
#include "platform/Debugger.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/StackWalk.h"

namespace {

constexpr unsigned kReportRoom = 64 * 1024;
constexpr int kFramesCopied = 50;
constexpr int kMostFrames = 1000;
constexpr unsigned kSymbolNameRoom = 1024;
constexpr unsigned kSearchPathRoom = 4096;
// Frames of the walk's own (interceptors, the capture) skipped before the reporting function.
constexpr int kSkippedFramesRoom = 64;
// Reports made while another of the same thread is composed (its callback reports again),
// counted with the outermost one; a report deeper than that is cut to kDeepReportRoom.
constexpr int kHeldReports = 3;
constexpr unsigned kDeepReportRoom = 512;

// The fatal box: Abort, Retry, Ignore, stop icon, Ignore by default, task-modal, top-most.
constexpr unsigned kFatalBoxStyle = platform::kBoxAbortRetryIgnore | platform::kBoxIconStop |
                                    platform::kBoxDefButton3 | platform::kBoxTaskModal |
                                    platform::kBoxTopMost;
// The release box: the same without an icon.
constexpr unsigned kReleaseBoxStyle = platform::kBoxAbortRetryIgnore | platform::kBoxDefButton3 |
                                      platform::kBoxTaskModal | platform::kBoxTopMost;
static_assert(kFatalBoxStyle == 0x42212 && kReleaseBoxStyle == 0x42202);

constexpr int kAbortExitCode = 66;

// What the program runs before Abort ends the process.
std::atomic<nuk::AbortHook> g_abortHook{nullptr};

// The location this thread set for its next report.
thread_local const char* t_reportFile = nullptr;
thread_local int t_reportLine = -1;

// What a call-stack dump writes its lines with.
struct SDumpRoom {
    void* frames[kMostFrames + 2 + kSkippedFramesRoom];
    char searchPath[kSearchPathRoom];
    char line[kSearchPathRoom + kSymbolNameRoom];
    char name[kSymbolNameRoom];
};

// Rooms held from the start, taken one a report deep. Used under the report lock only, which
// also guards the count in use.
template <class Room>
class CHeldRooms {
public:
    // The next free room, or null when every one is in use.
    Room* Take() { return used_ < kHeldReports ? &rooms_[used_++] : nullptr; }
    void Give() { --used_; }

private:
    Room rooms_[kHeldReports];
    int used_ = 0;
};

struct STextRoom {
    char text[kReportRoom];
};

CHeldRooms<STextRoom> g_textRooms;
CHeldRooms<SDumpRoom> g_dumpRooms;

// A held room for a scope (null when none is free).
template <class Room>
class CRoomScope {
public:
    explicit CRoomScope(CHeldRooms<Room>& rooms) : rooms_(rooms), room_(rooms.Take()) {}
    ~CRoomScope() {
        if (room_ != nullptr) rooms_.Give();
    }
    CRoomScope(const CRoomScope&) = delete;
    CRoomScope& operator=(const CRoomScope&) = delete;
    Room* Get() const { return room_; }

private:
    CHeldRooms<Room>& rooms_;
    Room* room_;
};

// The text room of a report: a held one, or deeper than they go, a small one of its own.
class CReportText {
public:
    CReportText() : held_(g_textRooms) {}
    char* Text() { return held_.Get() != nullptr ? held_.Get()->text : deep_; }
    unsigned Room() const { return held_.Get() != nullptr ? kReportRoom : kDeepReportRoom; }

private:
    CRoomScope<STextRoom> held_;
    char deep_[kDeepReportRoom];
};

const char* OrNullText(const char* text) { return text != nullptr ? text : "(null)"; }

// Appends the formatted text to buffer[0..used), keeping `reserve` bytes free before the end
// of room (besides the terminator); answers the new length.
unsigned AppendFormatted(char* buffer, unsigned used, unsigned room, unsigned reserve, const char* format,
                         va_list args) {
    if (used + reserve + 1 >= room) return used;
    const unsigned space = room - used - reserve;
    const int written = std::vsnprintf(buffer + used, space, format != nullptr ? format : "", args);
    if (written < 0) {
        buffer[used] = 0;
        return used;
    }
    return used + (static_cast<unsigned>(written) < space ? static_cast<unsigned>(written) : space - 1);
}

unsigned AppendPrinted(char* buffer, unsigned used, unsigned room, unsigned reserve, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
unsigned AppendPrinted(char* buffer, unsigned used, unsigned room, unsigned reserve, const char* format, ...) {
    va_list args;
    va_start(args, format);
    used = AppendFormatted(buffer, used, room, reserve, format, args);
    va_end(args);
    return used;
}

// Composes header, the caller's message cut to fit, then "\n"; answers the length.
unsigned ComposeReport(char* text, unsigned used, unsigned room, const char* format, va_list args) {
    used = AppendFormatted(text, used, room, 1, format, args);
    text[used++] = '\n';
    text[used] = 0;
    return used;
}

// Writes the dump's lines: each to the callback, and to out while the copied text fits.
class DumpWriter {
public:
    DumpWriter(nuk::LogFacility* facility, int level, char* out, unsigned room)
        : facility_(facility), level_(level), out_(out), room_(room) {
        if (out_ != nullptr && room_ > 0) out_[0] = 0;
    }
    void ToCallback(const char* line) const {
        if (facility_ != nullptr) facility_->Report(level_, line);
    }
    void ToOut(const char* line) {
        if (full_ || out_ == nullptr) return;
        const std::size_t length = std::strlen(line);
        if (used_ + length >= room_) {
            full_ = true;
            return;
        }
        std::memcpy(out_ + used_, line, length + 1);
        used_ += static_cast<unsigned>(length);
    }
    void ToBoth(const char* line) {
        ToCallback(line);
        ToOut(line);
    }

private:
    nuk::LogFacility* facility_;
    int level_;
    char* out_;
    unsigned room_;
    unsigned used_ = 0;
    bool full_ = false;
};

// The executable's folder: its path up to the last separator, "." when there is none.
void SymbolSearchPath(char* path, std::size_t room) {
    if (platform::ExecutablePath(path, room) == 0) path[0] = 0;
    char* cut = nullptr;
    for (char* p = path; *p != 0; ++p)
        if (*p == '/' || *p == '\\') cut = p;
    if (cut != nullptr)
        *cut = 0;
    else
        std::snprintf(path, room, ".");
}

// name: room for the symbol's name (kSymbolNameRoom).
void FormatFrameLine(const void* pc, char* name, char* line, std::size_t room) {
    int sourceLine = 0;
    const unsigned long long address = reinterpret_cast<unsigned long long>(pc);
    // The names kept for later reports and their demangled forms take blocks; a report of
    // memory that ran out shows the names as the modules hold them.
    const bool found = nuk::HandlingAllocFailure()
                           ? platform::FindSymbolInPlace(pc, name, kSymbolNameRoom)
                           : platform::FindSymbol(pc, name, kSymbolNameRoom, &sourceLine);
    if (!found)
        std::snprintf(line, room, "SymGetSymFromAddr:%i, addr:0x%016llx\n", platform::LastSystemError(), address);
    else if (sourceLine > 0)
        std::snprintf(line, room, "%s at line %i addr:0x%016llx\n", name, sourceLine, address);
    else
        std::snprintf(line, room, "%s at line ??? addr:0x%016llx\n", name, address);
}

// An address inside the function that calls this one.
__attribute__((noinline)) void* CallerAddress() { return __builtin_return_address(0); }

// Whether a report from site (-1: none known) shows its call stack: only the first from a
// site does, so that a report repeated thousands of times by one input costs one line each.
bool TakeFirstWalk(nuk::LogFacility* facility, int site) {
    if (site < 0) return true;
    if (facility->Site(site).walked) return false;
    facility->Site(site).walked = true;
    return true;
}

// Shows the report text and turns the box's answer into the report's answer.
int AskUser(const char* text, const char* caption, unsigned style) {
    switch (platform::ShowMessageBox(text, caption, style)) {
    case platform::kAnswerRetry: return 1;
    case platform::kAnswerIgnore: return 0;
    case platform::kAnswerAbort: return 2;
    default: return -1;
    }
}

}  // namespace

void assert_set_location(const char* file, int line) {
    nuk::ReportLockGuard guard;
    nuk::LogFacility* facility = nuk::LogFacility::Get();
    if (facility == nullptr) return;
    t_reportFile = file;
    t_reportLine = line;
    facility->SetCurrentLocation(file, line);
}

int assert_fatal(const char* format, ...) {
    nuk::ReportLockGuard guard;
    nuk::LogFacility* facility = nuk::LogFacility::Get();
    if (facility == nullptr) return -1;
    facility->SetCurrentLocation(t_reportFile, t_reportLine);

    CReportText room;
    char* text = room.Text();
    unsigned used = AppendPrinted(text, 0, room.Room(), 1, "ver: %s file:%s line:%i ",
                                  OrNullText(facility->Version()), OrNullText(facility->CurrentFile()),
                                  facility->CurrentLine());
    va_list args;
    va_start(args, format);
    used = ComposeReport(text, used, room.Room(), format, args);
    va_end(args);

    facility->Report(nuk::LOG_LEVEL_FATAL_ASSERT, text);
    const int site = facility->FindOrAddSite(facility->CurrentFile(), facility->CurrentLine());
    if (TakeFirstWalk(facility, site))
        dump_call_stack(__builtin_frame_address(0), CallerAddress(), nuk::LOG_LEVEL_FATAL_ASSERT, text + used,
                        room.Room() - used);

    const int answer = AskUser(text, "assert_fatal", kFatalBoxStyle);
    if (answer == 2) {
        if (nuk::AbortHook hook = g_abortHook.load()) hook();
        std::exit(kAbortExitCode);
    }
    return answer;
}

int assert_rls(const char* format, ...) {
    if (nuk::ReportsHeld()) return 0;
    nuk::ReportLockGuard guard;
    nuk::LogFacility* facility = nuk::LogFacility::Get();
    if (facility == nullptr) return -1;
    facility->SetCurrentLocation(t_reportFile, t_reportLine);

    CReportText room;
    char* text = room.Text();
    unsigned used = AppendPrinted(text, 0, room.Room(), 1, "file:%s line:%i ", OrNullText(facility->CurrentFile()),
                                  facility->CurrentLine());
    va_list args;
    va_start(args, format);
    used = ComposeReport(text, used, room.Room(), format, args);
    va_end(args);

    // Sites are only ever appended, so the index stays valid while the box is up.
    const int site = facility->FindOrAddSite(facility->CurrentFile(), facility->CurrentLine());
    if (site >= 0 && facility->Site(site).silenced) return 0;

    facility->Report(nuk::LOG_LEVEL_RLS_ASSERT, text);
    if (TakeFirstWalk(facility, site))
        dump_call_stack(__builtin_frame_address(0), CallerAddress(), nuk::LOG_LEVEL_RLS_ASSERT, text + used,
                        room.Room() - used);

    const int answer = AskUser(text, "assert_rls", kReleaseBoxStyle);
    if (answer != 2) return answer;
    if (site >= 0) facility->Site(site).silenced = true;
    return 0;
}

int log_printf(const char* format, ...) {
    nuk::ReportLockGuard guard;
    nuk::LogFacility* facility = nuk::LogFacility::Get();
    if (facility == nullptr) return -1;
    CReportText room;
    char* text = room.Text();
    text[0] = 0;
    va_list args;
    va_start(args, format);
    AppendFormatted(text, 0, room.Room(), 0, format, args);
    va_end(args);
    facility->Report(nuk::LOG_LEVEL_LOG, text);
    return 1;
}

namespace {

// The dump of frames[0..count) in a held room (see DumpCallStackFrames).
int DumpFrames(SDumpRoom& room, void* const* frames, int count, int level, char* out, unsigned outRoom) {
    DumpWriter writer(nuk::LogFacility::Get(), level, out, outRoom);
    SymbolSearchPath(room.searchPath, sizeof room.searchPath);
    std::snprintf(room.line, sizeof room.line, "SymInit search path: %s\n", room.searchPath);
    writer.ToBoth(room.line);

    int walked = 0;
    for (; walked < count; ++walked) {
        if (walked > kMostFrames) {
            writer.ToCallback("huh, stackDepth vic jak 1000? to asi cyklime\n");
            break;
        }
        FormatFrameLine(frames[walked], room.name, room.line, sizeof room.line);
        writer.ToCallback(room.line);
        if (walked < kFramesCopied) writer.ToOut(room.line);
    }
    if (walked >= kFramesCopied) {
        std::snprintf(room.line, sizeof room.line, "... not shown %i lines\n", walked - kFramesCopied);
        writer.ToOut(room.line);
    }
    std::snprintf(room.line, sizeof room.line, "StackWalk:%i\n", platform::LastSystemError());
    writer.ToBoth(room.line);
    return 0;
}

// The line a dump gives when no held room is free (reports nested deeper than they go).
int DumpWithoutRoom(int level, char* out, unsigned outRoom) {
    DumpWriter writer(nuk::LogFacility::Get(), level, out, outRoom);
    writer.ToBoth("StackWalk: no room for the walk of a report this deep\n");
    return 0;
}

}  // namespace

__attribute__((noinline)) int dump_call_stack(void*, void*, int level, char* out, unsigned room) {
    nuk::ReportLockGuard guard;
    CRoomScope<SDumpRoom> held(g_dumpRooms);
    if (held.Get() == nullptr) return DumpWithoutRoom(level, out, room);
    SDumpRoom& dump = *held.Get();
    // One frame more than a walk may hold tells that it went on past the limit. Skips this
    // function: the walk starts in the reporting function.
    int count = platform::CaptureCallStack(dump.frames, sizeof dump.frames / sizeof dump.frames[0], 1);
    if (count > kMostFrames + 2) count = kMostFrames + 2;
    return DumpFrames(dump, dump.frames, count, level, out, room);
}

namespace nuk {

int DumpCallStackFrames(void* const* frames, int count, int level, char* out, unsigned room) {
    ReportLockGuard guard;
    CRoomScope<SDumpRoom> held(g_dumpRooms);
    if (held.Get() == nullptr) return DumpWithoutRoom(level, out, room);
    return DumpFrames(*held.Get(), frames, count, level, out, room);
}

void DebugBreak() { platform::BreakIntoDebugger(); }

AbortHook SetAbortHook(AbortHook hook) { return g_abortHook.exchange(hook); }

}  // namespace nuk
