#pragma once
// Linked into a test program: the system calls by which the file layer follows folders answer
// as on a system that gives less, while a test asks (support/FolderSystemCalls.cpp). Both are
// off unless set, and every call is then the system's own.

namespace test_support {

// inotify_add_watch fails with ENOSPC, as when the user's watches are used up.
void RefuseFolderWatches(bool refuse);

// stat and fstat answer a folder's modification and change times as zero, as a file system
// that keeps no times for folders (or stamps them so coarsely that a change goes unseen).
void HideFolderTimes(bool hide);

// Sets both for a scope, and clears them at its end.
class FolderCallsScope {
public:
    FolderCallsScope(bool refuseWatches, bool hideTimes) {
        RefuseFolderWatches(refuseWatches);
        HideFolderTimes(hideTimes);
    }
    ~FolderCallsScope() {
        RefuseFolderWatches(false);
        HideFolderTimes(false);
    }
    FolderCallsScope(const FolderCallsScope&) = delete;
    FolderCallsScope& operator=(const FolderCallsScope&) = delete;
};

}  // namespace test_support
