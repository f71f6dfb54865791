#pragma once
// nuk::LogFacility: the single sink of the assertion reports and of log_printf.
//
// One instance per process, reached through LogFacility::Get() (null until it is constructed
// and after it is destroyed; reports are silent then). It holds the callback the application
// installs (the console turns each report into a message), the version text shown in fatal
// reports, the source location of the report in progress and the release-assertion sites.
// Reports come from any thread: they are serialised by ReportLock(), which every use of the
// facility takes, and each thread's reports carry the location that thread set.

#include "NUK/Vector.h"

namespace nuk {

// Report levels handed to the callback.
enum {
    LOG_LEVEL_DEBUG_ASSERT = 0,
    LOG_LEVEL_RLS_ASSERT = 1,
    LOG_LEVEL_FATAL_ASSERT = 2,
    LOG_LEVEL_LOG = 3,
    LOG_LEVEL_ERROR = 4,
};

// Receives every report: level, the text (NUL-terminated, valid during the call) and the user
// data given at construction. The result is not used.
typedef int (*LogCallback)(int level, const char* text, void* userData);

// A source location that has raised an assertion report.
struct SAssertSite {
    char file[264];  // NUL-terminated copy of the source file name (cut to fit)
    int line;
    bool silenced;   // true once the user answered Abort here
    bool walked;     // true once a report from here has shown its call stack
};

class LogFacility {
public:
    // Registers this instance as the process's facility. When one exists already it reports
    // "multiple instances of nuk::LogFacility not allowed!" through it, and the first stays
    // registered. Copies version and userName (either may be null); callback may be null.
    LogFacility(void* userData, LogCallback callback, const char* version, const char* userName);
    // Frees everything this instance holds; unregisters it when it is the registered one.
    ~LogFacility();
    LogFacility(const LogFacility&) = delete;
    LogFacility& operator=(const LogFacility&) = delete;

    // The registered facility, or null. Callers hold ReportLock() while they use it.
    static LogFacility* Get();
    // The process-wide lock of all reports; recursive, so a callback may report again.
    static void EnterReportLock();
    static void LeaveReportLock();

    // Hands text to the callback with level (nothing when there is no callback).
    void Report(int level, const char* text) const;

    const char* Version() const { return version_; }       // null when none was given
    void* UserData() const { return userData_; }
    const char* CurrentFile() const { return currentFile_; }  // null before any report
    int CurrentLine() const { return currentLine_; }          // -1 before any report
    void SetCurrentLocation(const char* file, int line) {
        currentFile_ = file;
        currentLine_ = line;
    }

    // Index of the site record of (file, line): the first whose file equals file (ASCII case
    // ignored) and whose line equals line; a new record (not silenced) is appended when none
    // matches. Answers -1 when the record could not be stored (while this thread handles a
    // failed allocation: when the room held at construction for 64 records is full).
    int FindOrAddSite(const char* file, int line);
    SAssertSite& Site(int index) { return (*sites_)[static_cast<unsigned>(index)]; }
    unsigned SiteCount() const { return sites_ != nullptr ? sites_->Size() : 0; }

    // The extra texts: the user name, when one was given.
    int ExtraTextCount() const { return extraTextCount_; }
    const char* ExtraText(int i) const { return extraTexts_[i]; }

private:
    void* userData_;
    LogCallback callback_;
    char* version_ = nullptr;
    const char* currentFile_ = nullptr;
    int currentLine_ = -1;
    CVector<SAssertSite>* sites_ = nullptr;
    char** extraTexts_ = nullptr;
    int extraTextCount_ = 0;
};

// Holds the report lock for a scope.
class ReportLockGuard {
public:
    ReportLockGuard() { LogFacility::EnterReportLock(); }
    ~ReportLockGuard() { LogFacility::LeaveReportLock(); }
    ReportLockGuard(const ReportLockGuard&) = delete;
    ReportLockGuard& operator=(const ReportLockGuard&) = delete;
};

// Reports held back on the calling thread: a reader that was refused its input at some place
// (and whose caller reports that place) meets the end there, and what it reports of that end
// is not the file's fault. While held, the thread's release assertions answer Ignore unshown
// and its console messages are not shown; fatal assertions are. Each hold is released once.
void HoldReports();
void ReleaseReports();
bool ReportsHeld();

}  // namespace nuk
