#include "NUK/LogFacility.h"

#include <cstring>
#include <new>

#include "NUK/Assert.h"
#include "NUK/alloc_failure.h"
#include "platform/RecursiveLock.h"
#include "platform/StackWalk.h"

namespace nuk {
namespace {

LogFacility* g_facility = nullptr;

// Sites a report may record without asking the heap: the room is taken at construction, so
// that the report of memory that ran out finds its site's record (see FindOrAddSite).
constexpr unsigned kSitesHeld = 64;

// Built on first use and never destroyed: reports may come from exit handlers and from
// threads that outlive the static destructors.
platform::RecursiveLock& ReportLock() {
    alignas(platform::RecursiveLock) static unsigned char storage[sizeof(platform::RecursiveLock)];
    static platform::RecursiveLock* lock = ::new (storage) platform::RecursiveLock;
    return *lock;
}

// A heap copy of text, or null for null (or when the copy cannot be had).
char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

bool SameFileName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

}  // namespace

LogFacility::LogFacility(void* userData, LogCallback callback, const char* version, const char* userName)
    : userData_(userData), callback_(callback) {
    // Everything is in place before the instance becomes visible to other threads.
    sites_ = new CVector<SAssertSite>;
    if (sites_ != nullptr) {
        sites_->Resize(kSitesHeld, SAssertSite{});
        sites_->Resize(0, SAssertSite{});
    }
    // The dump of a report walks the stack; the first walk of a process takes blocks.
    platform::PrepareCallStackCapture();
    version_ = CopyText(version);
    if (userName != nullptr) {
        extraTexts_ = new char*[1];
        if (extraTexts_ != nullptr) {
            extraTexts_[0] = CopyText(userName);
            extraTextCount_ = 1;
        }
    }
    ReportLockGuard guard;
    if (g_facility != nullptr) {
        assert_set_location(__FILE__, __LINE__);
        if (assert_fatal("multiple instances of nuk::LogFacility not allowed!") == 1) DebugBreak();
    } else {
        g_facility = this;
    }
}

LogFacility::~LogFacility() {
    ReportLockGuard guard;
    delete[] version_;
    delete sites_;
    for (int i = 0; i < extraTextCount_; ++i) delete[] extraTexts_[i];
    delete[] extraTexts_;
    // A second instance was never registered: the first one stays.
    if (g_facility == this) g_facility = nullptr;
}

LogFacility* LogFacility::Get() { return g_facility; }

namespace {
thread_local int t_reportHolds = 0;
}

void HoldReports() { ++t_reportHolds; }
void ReleaseReports() {
    if (t_reportHolds > 0) --t_reportHolds;
}
bool ReportsHeld() { return t_reportHolds > 0; }

void LogFacility::EnterReportLock() { ReportLock().Enter(); }
void LogFacility::LeaveReportLock() { ReportLock().Leave(); }

void LogFacility::Report(int level, const char* text) const {
    if (callback_ != nullptr) callback_(level, text, userData_);
}

int LogFacility::FindOrAddSite(const char* file, int line) {
    if (sites_ == nullptr) return -1;
    SAssertSite wanted = {};
    if (file != nullptr) std::strncpy(wanted.file, file, sizeof wanted.file - 1);
    wanted.line = line;
    // Compared as stored, so that a file name longer than a record holds still finds its record.
    for (unsigned i = 0; i < sites_->Size(); ++i) {
        const SAssertSite& site = (*sites_)[i];
        if (site.line == line && SameFileName(site.file, wanted.file)) return static_cast<int>(i);
    }
    const unsigned count = sites_->Size();
    // A report of memory that ran out asks the heap for nothing: past the room held, its
    // site goes unrecorded (it then shows its call stack each time).
    if (count == sites_->Capacity() && HandlingAllocFailure()) return -1;
    sites_->Insert(sites_->end(), 1, wanted);
    return sites_->Size() > count ? static_cast<int>(count) : -1;
}

}  // namespace nuk
