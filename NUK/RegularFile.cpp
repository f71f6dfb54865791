#include "NUK/RegularFile.h"

#include "NUK/LogFacility.h"
#include "NUK/vfs_base.h"
#include "platform/FolderListings.h"

#include <cstdio>

namespace nuk {

namespace {

void ReportNotRegular(const char* name) {
    char text[1024];
    std::snprintf(text, sizeof text, "\"%s\": not a regular file\n", name);
    ReportLockGuard guard;
    if (LogFacility* facility = LogFacility::Get()) facility->Report(LOG_LEVEL_ERROR, text);
}

int RefuseNotRegular(const char* name, bool quiet) {
    if (!quiet) ReportNotRegular(name);
    return -1;
}

}  // namespace

int OpenRegularFile(CVirtualFileSystem* fs, const char* name, bool quiet) {
    if (fs == nullptr || name == nullptr) return -1;
    // The look by name and the open find a name missing as written in one listing of its
    // folder, not in one each.
    platform::FolderListingScope listings;
    SFileStat status;
    if (fs->GetFileStat(name, status) && !status.isRegular) return RefuseNotRegular(name, quiet);
    const int fd = fs->Open(name, VFS_READ, true);
    if (fd < 0) return -1;
    // Replaced between the two looks: refused all the same.
    if (fs->GetFileStat(fd, status) && !status.isRegular) {
        fs->Close(fd);
        return RefuseNotRegular(name, quiet);
    }
    return fd;
}

}  // namespace nuk
