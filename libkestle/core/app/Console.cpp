#include "libkestle/core/app/Console.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "NUK/Assert.h"
#include "NUK/LogFacility.h"
#include "platform/Terminal.h"

namespace {

const char* const kPrefixes[LAST_MSG] = {
    "<GUI_OK>",       "<GUI_ERROR>",  "<INFO>",       "<DEBUG>",   "<LOAD_ERROR>",
    "<LOAD_OK>",      "<WARNING>",    "<ERROR>",      "",          "<FATAL_ASSERT>",
    "<RLS_ASSERT>",   "<DBG_ASSERT>", "<NUK_LOG>",    "",
};

constexpr int kKindConsole = 1;
constexpr int kKindFirstLogFile = 2;
constexpr int kKindLastLogFile = kKindFirstLogFile + CConsole::kMaxLogFiles - 1;

bool IsLogFileKind(int kind) { return kind >= kKindFirstLogFile && kind <= kKindLastLogFile; }

// Formats into buffer (room bytes, room > 0): the text is cut to room - 1 characters and
// always terminated. Answers the length kept.
unsigned FormatInto(char* buffer, unsigned room, const char* format, va_list args) {
    const int produced = std::vsnprintf(buffer, room, format, args);
    buffer[room - 1] = 0;
    if (produced < 0) {
        buffer[0] = 0;
        return 0;
    }
    // A %c of 0 ends the text where the terminal would have ended it.
    return static_cast<unsigned>(std::strlen(buffer));
}

// Where messages are composed, held from the start for every console rather than taken on the
// caller's stack: the console reports memory that ran out, when a stack that would have to
// grow may find no address space to grow into. One thread composes at a time; a thread that
// prints again while it composes (a failure inside the printing) uses a small buffer of its own.
struct SMessageRoom {
    std::mutex lock;
    char buffer[CConsole::kMessageBufferSize];
};
SMessageRoom g_messageRoom;
constexpr unsigned kNestedMessageSize = 512;
thread_local bool t_composing = false;

// A console write of this thread that wrote less than asked while it composed: reported once
// the buffer is free, since the report is printed through the console.
struct SShortWrite {
    bool pending = false;
    unsigned length = 0;
    size_t written = 0;
};
thread_local SShortWrite t_shortWrite;

void ReportShortWrite(unsigned length, size_t written) {
    // The report comes back to the console through the log facility; a console that cannot
    // write reports once, not again for the report's own text.
    static thread_local bool reportingShortWrite = false;
    if (written != length && !reportingShortWrite) {
        reportingShortWrite = true;
        NUK_ASSERT_RLS("requested %i to write, %i written", static_cast<int>(length), static_cast<int>(written));
        reportingShortWrite = false;
    }
}

}  // namespace

// ---------------------------------------------------------------- creation

CConsole* CConsole::Create(int logFileCount, const SLogFileSpec* logFiles, int msgTypeCount,
                           const SMsgTypeSetting* msgTypes, int mirrorKind) {
    // The checked operator new answers null after its report.
    return new CConsole(logFileCount, logFiles, msgTypeCount, msgTypes, mirrorKind);
}

CConsole::CConsole(int logFileCount, const SLogFileSpec* logFiles, int msgTypeCount,
                   const SMsgTypeSetting* msgTypes, int mirrorKind)
    : mirrorKind_(IsLogFileKind(mirrorKind) ? mirrorKind : 0) {
    if (logFiles == nullptr) logFileCount = 0;
    for (int i = 0; i < kMaxLogFiles && i < logFileCount; ++i) {
        const char* name = logFiles[i].fileName;
        if (name == nullptr || name[0] == 0) continue;
        logFiles_[i].fileName = name;
        // A file that cannot be opened (or a path too long to take) stays closed, and the
        // messages of its kind are dropped.
        logFiles_[i].file.Open(name, logFiles[i].commit != 0);
    }
    if (msgTypes == nullptr) msgTypeCount = 0;
    for (int i = 0; i < LAST_MSG; ++i) {
        if (i < msgTypeCount)
            types_[i] = {msgTypes[i].kind, msgTypes[i].maxLevel, 0};
        else
            types_[i] = {-1, 0, 0};
    }
}

CConsole::~CConsole() {
    for (SLogFileEntry& entry : logFiles_) entry.file.Close();
}

bool CConsole::IsLogFileOpen(int index) const {
    return index >= 0 && index < kMaxLogFiles && logFiles_[index].file.IsOpen();
}

// ---------------------------------------------------------------- writing

int CConsole::Write(const char* text) {
    if (text == nullptr) {
        WriteConsoleText("Passed NULL string", sizeof "Passed NULL string" - 1, 0);
        return 1;
    }
    WriteConsoleText(text, static_cast<unsigned>(std::strlen(text)), 0);
    return 0;
}

int CConsole::WriteConsoleText(const char* text, unsigned length, unsigned short colour) {
    if (colour != 0) platform::SetOutputColour(colour);
    const size_t written = platform::WriteStandardOutput(text, length);
    if (colour != 0) platform::SetOutputColour(platform::kTextDefault);
    if (written == length) return 0;
    if (t_composing)
        t_shortWrite = {true, length, static_cast<size_t>(written)};
    else
        ReportShortWrite(length, written);
    return 0;
}

void CConsole::WriteLogFile(int index, const char* text, unsigned length) {
    // A committed file reaches the disk inside Write.
    logFiles_[index].file.Write(text, length);
}

void CConsole::WriteStatus(const char* text) { platform::WriteStatusLine(text); }

int CConsole::PrintText(const char* format, ...) {
    if (format == nullptr) return Write(nullptr);
    char buffer[kTextBufferSize];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, sizeof buffer, format, args);
    va_end(args);
    return Write(buffer);
}

int CConsole::Printf(IConsole* console, int msgType, int level, const char* format, ...) {
    if (format == nullptr) return -1;
    if (console == nullptr || nuk::ReportsHeld()) return 0;
    va_list args;
    va_start(args, format);
    const int result = console->PrintfList(msgType, level, format, args);
    va_end(args);
    return result;
}

int CConsole::PrintfList(int msgType, int level, const char* format, va_list args) {
    if (format == nullptr) return -1;
    if (nuk::ReportsHeld()) return 0;
    if (msgType < 0 || msgType >= LAST_MSG) return 0;
    const STypeEntry& type = types_[msgType];
    if (type.kind < kKindConsole || type.kind > kKindLastLogFile || level > type.maxLevel) return 0;
    if (IsLogFileKind(type.kind) && !IsLogFileOpen(type.kind - kKindFirstLogFile)) return 0;
    char nested[kNestedMessageSize];
    char* buffer = nested;
    unsigned room = sizeof nested;
    const bool outermost = !t_composing;
    std::unique_lock<std::mutex> guard(g_messageRoom.lock, std::defer_lock);
    if (outermost) {
        guard.lock();
        buffer = g_messageRoom.buffer;
        room = sizeof g_messageRoom.buffer;
        t_composing = true;
    }
    const char* prefix = kPrefixes[msgType];
    unsigned length = static_cast<unsigned>(std::strlen(prefix));
    std::memcpy(buffer, prefix, length);
    if (length != 0) buffer[length++] = ' ';
    length += FormatInto(buffer + length, room - length, format, args);

    if (IsLogFileKind(type.kind)) {
        WriteLogFile(type.kind - kKindFirstLogFile, buffer, length);
    } else {
        if (mirrorKind_ != 0 && IsLogFileOpen(mirrorKind_ - kKindFirstLogFile))
            WriteLogFile(mirrorKind_ - kKindFirstLogFile, buffer, length);
        WriteConsoleText(buffer, length, type.colour);
    }
    if (!outermost) return 0;
    t_composing = false;
    guard.unlock();
    if (t_shortWrite.pending) {
        t_shortWrite.pending = false;
        ReportShortWrite(t_shortWrite.length, t_shortWrite.written);
    }
    return 0;
}

// ---------------------------------------------------------------- settings

void CConsole::FlushLogFiles() {
    for (SLogFileEntry& entry : logFiles_)
        if (entry.file.IsOpen()) entry.file.Flush();
}

void CConsole::SetTopmost(bool) {
    // A terminal has no window of ours to raise.
}

void CConsole::SetTypeColour(int msgType, unsigned short attribute) {
    if (msgType < 0 || msgType >= LAST_MSG) {
        NUK_ASSERT_RLS("msgType >= 0 && msgType < LAST_MSG");
        return;
    }
    types_[msgType].colour = attribute;
}

// ---------------------------------------------------------------- reports

int CConsole::ReportCallback(int reportLevel, const char* text, void* console) {
    static const int kTypeOfLevel[] = {MT_DBG_ASSERT, MT_RLS_ASSERT, MT_FATAL_ASSERT, MT_NUK_LOG,
                                       MT_ERROR};
    IConsole* target = static_cast<CConsole*>(console);
    if (text == nullptr) text = "";
    if (reportLevel >= 0 && reportLevel < static_cast<int>(sizeof kTypeOfLevel / sizeof kTypeOfLevel[0]))
        Printf(target, kTypeOfLevel[reportLevel], 0, "%s", text);
    else
        Printf(target, MT_ERROR, 0, "unknown assert type:%i with msg:%s\n", reportLevel, text);
    return 0;
}
