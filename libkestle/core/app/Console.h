#pragma once
// The console: where the engine's messages go. Every message has a type, which decides its
// prefix, its destination (the console itself or one of up to five log files) and its
// colour, and a level, which filters it against the type's highest level.
//
// The console writes to standard output exactly what it would show: the prefix, one blank,
// the text, with no line end added (callers end their formats with "\n"). Colours appear
// only when standard output is a terminal; the status line goes to standard error and only
// when that is a terminal. Log files are created afresh, with the directories of their path.
//
// Printf composes a message in a buffer held from the start, not on the caller's stack: the
// console reports memory that ran out, when a stack that would have to grow may find no
// address space to grow into. Threads take turns at it, so the messages of several threads
// never interleave.

#include <cstdarg>

#include "NUK/Str.h"
#include "platform/LogFile.h"

// Message types.
enum {
    MT_GUI_OK = 0,       // "<GUI_OK>"
    MT_GUI_ERROR = 1,    // "<GUI_ERROR>"
    MT_INFO = 2,         // "<INFO>"
    MT_DEBUG = 3,        // "<DEBUG>"
    MT_LOAD_ERROR = 4,   // "<LOAD_ERROR>"
    MT_LOAD_OK = 5,      // "<LOAD_OK>"
    MT_WARNING = 6,      // "<WARNING>"
    MT_ERROR = 7,        // "<ERROR>"
    MT_TEXT = 8,         // no prefix
    MT_FATAL_ASSERT = 9, // "<FATAL_ASSERT>"
    MT_RLS_ASSERT = 10,  // "<RLS_ASSERT>"
    MT_DBG_ASSERT = 11,  // "<DBG_ASSERT>"
    MT_NUK_LOG = 12,     // "<NUK_LOG>"
    MT_TEXT_2 = 13,      // no prefix
    LAST_MSG = 14
};

// Where a message type goes: kind 1 the console, kinds 2 to 6 log file kind - 2, any other
// kind nowhere. A message passes when its level is at most maxLevel.
struct SMsgTypeSetting {
    int kind;
    int maxLevel;
    int reserved;  // not read
};

// One log file: its path ('/' or '\' separated) and whether every message is committed to
// disk before Printf returns.
struct SLogFileSpec {
    const char* fileName;
    int commit;
};

// What the engine calls on a console.
class IConsole {
public:
    virtual ~IConsole() = default;

    // Shows the first line of text as the status line (top-left corner of the terminal on
    // standard error, the cursor put back); nothing when standard error is not a terminal.
    virtual void WriteStatus(const char* text) = 0;
    // Writes text unchanged to the console. Answers 0; a null text writes
    // "Passed NULL string" and answers 1.
    virtual int Write(const char* text) = 0;
    // Formats into 1024 bytes (at most 1023 characters kept), then Write. Answers as Write.
    __attribute__((format(printf, 2, 3))) virtual int PrintText(const char* format, ...) = 0;
    // A typed message with its arguments in a list; see CConsole::Printf.
    virtual int PrintfList(int msgType, int level, const char* format, va_list args) = 0;
    // Hands every open log file's buffered text to the system.
    virtual void FlushLogFiles() = 0;
    // Keeps the console window above the others or not.
    virtual void SetTopmost(bool on) = 0;
    // The colour of msgType's messages (a text attribute of platform/Terminal.h; 0 leaves
    // the colour as it is). msgType outside 0..LAST_MSG-1 is reported and changes nothing.
    virtual void SetTypeColour(int msgType, unsigned short attribute) = 0;
};

class CConsole : public IConsole {
public:
    static constexpr int kMaxLogFiles = 5;
    static constexpr unsigned kMessageBufferSize = 65536;  // prefix, blank and text, terminated
    static constexpr unsigned kTextBufferSize = 1024;      // PrintText's buffer

    // A new console (owned by the caller, deleted with delete), or null when it cannot be
    // allocated. The first logFileCount entries of logFiles (at most 5) are opened, a file
    // without a name or that cannot be opened staying closed; message type i takes
    // msgTypes[i] for i below msgTypeCount (at most LAST_MSG), the others are dropped.
    // mirrorKind 2 to 6 copies every console message into log file mirrorKind - 2 as well;
    // any other value copies nothing. A null array counts as empty.
    static CConsole* Create(int logFileCount, const SLogFileSpec* logFiles, int msgTypeCount,
                            const SMsgTypeSetting* msgTypes, int mirrorKind);
    ~CConsole() override;
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    // A typed message: the type's prefix, one blank when the prefix is not empty, then format
    // expanded over the arguments, cut so that the whole fits kMessageBufferSize - 1 bytes.
    // Dropped when console is null, msgType is outside 0..LAST_MSG-1, the type's kind is not
    // 1..6, level exceeds the type's maxLevel, or the type's log file is not open. Answers -1
    // for a null format, else 0.
    static int Printf(IConsole* console, int msgType, int level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // The log facility's report callback; console is the CConsole given to the facility.
    // Report levels 0 to 4 become types MT_DBG_ASSERT, MT_RLS_ASSERT, MT_FATAL_ASSERT,
    // MT_NUK_LOG and MT_ERROR, printed with level 0 and the text unchanged; another report
    // level prints "unknown assert type:%i with msg:%s\n" as MT_ERROR. Answers 0.
    static int ReportCallback(int reportLevel, const char* text, void* console);

    void WriteStatus(const char* text) override;
    int Write(const char* text) override;
    __attribute__((format(printf, 2, 3))) int PrintText(const char* format, ...) override;
    int PrintfList(int msgType, int level, const char* format, va_list args) override;
    void FlushLogFiles() override;
    void SetTopmost(bool on) override;
    void SetTypeColour(int msgType, unsigned short attribute) override;

    // The settings as stored at creation.
    int GetMirrorKind() const { return mirrorKind_; }
    bool IsLogFileOpen(int index) const;

private:
    struct STypeEntry {
        int kind;
        int maxLevel;
        unsigned short colour;  // 0: the colour is not changed
    };
    struct SLogFileEntry {
        nuk::CStr fileName;
        platform::LogFile file;
    };

    CConsole(int logFileCount, const SLogFileSpec* logFiles, int msgTypeCount,
             const SMsgTypeSetting* msgTypes, int mirrorKind);

    // Writes length bytes of text to log file index when it is open.
    void WriteLogFile(int index, const char* text, unsigned length);
    // Writes length bytes to the console in colour (0: the current colour).
    int WriteConsoleText(const char* text, unsigned length, unsigned short colour);

    STypeEntry types_[LAST_MSG];
    int mirrorKind_;                     // 0, or 2 to 6
    SLogFileEntry logFiles_[kMaxLogFiles];
};
