// The assertion reports, log_printf and the call-stack dump, all through nuk::LogFacility.
//
// A report composes its text in a 64 KB buffer on the reporting thread's stack, hands it to
// the facility's callback, appends the call-stack dump (the first time its site reports in a
// run) and shows the whole text in a message box. Reports from several threads are serialised by the facility's report lock, and the
// location a thread sets is the one its own next report names.

#include "NUK/Assert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NUK/LogFacility.h"
#include "platform/Debugger.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/StackWalk.h"

namespace {

constexpr unsigned kReportRoom = 64 * 1024;
constexpr int kFramesCopied = 50;
constexpr int kMostFrames = 1000;
constexpr unsigned kSymbolNameRoom = 1024;

// The fatal box: Abort, Retry, Ignore, stop icon, Ignore by default, task-modal, top-most.
constexpr unsigned kFatalBoxStyle = platform::kBoxAbortRetryIgnore | platform::kBoxIconStop |
                                    platform::kBoxDefButton3 | platform::kBoxTaskModal |
                                    platform::kBoxTopMost;
// The release box: the same without an icon.
constexpr unsigned kReleaseBoxStyle = platform::kBoxAbortRetryIgnore | platform::kBoxDefButton3 |
                                      platform::kBoxTaskModal | platform::kBoxTopMost;
static_assert(kFatalBoxStyle == 0x42212 && kReleaseBoxStyle == 0x42202);

constexpr int kAbortExitCode = 66;

// The location this thread set for its next report.
thread_local const char* t_reportFile = nullptr;
thread_local int t_reportLine = -1;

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
unsigned ComposeReport(char* text, unsigned used, const char* format, va_list args) {
    used = AppendFormatted(text, used, kReportRoom, 1, format, args);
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

void FormatFrameLine(const void* pc, char* line, std::size_t room) {
    char name[kSymbolNameRoom];
    int sourceLine = 0;
    const unsigned long long address = reinterpret_cast<unsigned long long>(pc);
    if (!platform::FindSymbol(pc, name, sizeof name, &sourceLine))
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

    char text[kReportRoom];
    unsigned used = AppendPrinted(text, 0, kReportRoom, 1, "ver: %s file:%s line:%i ",
                                  OrNullText(facility->Version()), OrNullText(facility->CurrentFile()),
                                  facility->CurrentLine());
    va_list args;
    va_start(args, format);
    used = ComposeReport(text, used, format, args);
    va_end(args);

    facility->Report(nuk::LOG_LEVEL_FATAL_ASSERT, text);
    const int site = facility->FindOrAddSite(facility->CurrentFile(), facility->CurrentLine());
    if (TakeFirstWalk(facility, site))
        dump_call_stack(__builtin_frame_address(0), CallerAddress(), nuk::LOG_LEVEL_FATAL_ASSERT, text + used,
                        kReportRoom - used);

    const int answer = AskUser(text, "assert_fatal", kFatalBoxStyle);
    if (answer == 2) std::exit(kAbortExitCode);
    return answer;
}

int assert_rls(const char* format, ...) {
    if (nuk::ReportsHeld()) return 0;
    nuk::ReportLockGuard guard;
    nuk::LogFacility* facility = nuk::LogFacility::Get();
    if (facility == nullptr) return -1;
    facility->SetCurrentLocation(t_reportFile, t_reportLine);

    char text[kReportRoom];
    unsigned used = AppendPrinted(text, 0, kReportRoom, 1, "file:%s line:%i ", OrNullText(facility->CurrentFile()),
                                  facility->CurrentLine());
    va_list args;
    va_start(args, format);
    used = ComposeReport(text, used, format, args);
    va_end(args);

    // Sites are only ever appended, so the index stays valid while the box is up.
    const int site = facility->FindOrAddSite(facility->CurrentFile(), facility->CurrentLine());
    if (site >= 0 && facility->Site(site).silenced) return 0;

    facility->Report(nuk::LOG_LEVEL_RLS_ASSERT, text);
    if (TakeFirstWalk(facility, site))
        dump_call_stack(__builtin_frame_address(0), CallerAddress(), nuk::LOG_LEVEL_RLS_ASSERT, text + used,
                        kReportRoom - used);

    const int answer = AskUser(text, "assert_rls", kReleaseBoxStyle);
    if (answer != 2) return answer;
    if (site >= 0) facility->Site(site).silenced = true;
    return 0;
}

int log_printf(const char* format, ...) {
    nuk::ReportLockGuard guard;
    nuk::LogFacility* facility = nuk::LogFacility::Get();
    if (facility == nullptr) return -1;
    char text[kReportRoom];
    text[0] = 0;
    va_list args;
    va_start(args, format);
    AppendFormatted(text, 0, kReportRoom, 0, format, args);
    va_end(args);
    facility->Report(nuk::LOG_LEVEL_LOG, text);
    return 1;
}

__attribute__((noinline)) int dump_call_stack(void*, void*, int level, char* out, unsigned room) {
    // One frame more than a walk may hold tells that it went on past the limit.
    void* frames[kMostFrames + 2];
    // Skips this function: the walk starts in the reporting function.
    const int count = platform::CaptureCallStack(frames, kMostFrames + 2, 1);
    return nuk::DumpCallStackFrames(frames, count, level, out, room);
}

namespace nuk {

int DumpCallStackFrames(void* const* frames, int count, int level, char* out, unsigned room) {
    ReportLockGuard guard;
    DumpWriter writer(LogFacility::Get(), level, out, room);
    char searchPath[4096];
    char line[sizeof searchPath + kSymbolNameRoom];
    SymbolSearchPath(searchPath, sizeof searchPath);
    std::snprintf(line, sizeof line, "SymInit search path: %s\n", searchPath);
    writer.ToBoth(line);

    int walked = 0;
    for (; walked < count; ++walked) {
        if (walked > kMostFrames) {
            writer.ToCallback("huh, stackDepth vic jak 1000? to asi cyklime\n");
            break;
        }
        FormatFrameLine(frames[walked], line, sizeof line);
        writer.ToCallback(line);
        if (walked < kFramesCopied) writer.ToOut(line);
    }
    if (walked >= kFramesCopied) {
        std::snprintf(line, sizeof line, "... not shown %i lines\n", walked - kFramesCopied);
        writer.ToOut(line);
    }
    std::snprintf(line, sizeof line, "StackWalk:%i\n", platform::LastSystemError());
    writer.ToBoth(line);
    return 0;
}

void DebugBreak() { platform::BreakIntoDebugger(); }

}  // namespace nuk
