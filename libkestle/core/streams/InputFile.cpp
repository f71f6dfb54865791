#include "libkestle/core/streams/InputFile.h"

#include "NUK/LogFacility.h"
#include "NUK/vfs_base.h"

#include <cstdio>

namespace {

void ReportNotRegular(const char* name) {
    char text[1024];
    std::snprintf(text, sizeof text, "\"%s\": not a regular file\n", name);
    nuk::ReportLockGuard guard;
    if (nuk::LogFacility* facility = nuk::LogFacility::Get()) facility->Report(nuk::LOG_LEVEL_ERROR, text);
}

}  // namespace

int OpenInputFile(nuk::CVirtualFileSystem* vfs, const char* name) {
    nuk::CVirtualFileSystem* fs = vfs != nullptr ? vfs : g_vfs;
    if (fs == nullptr || name == nullptr) return -1;
    nuk::SFileStat status;
    if (fs->GetFileStat(name, status) && !status.isRegular) {
        ReportNotRegular(name);
        return -1;
    }
    const int fd = fs->Open(name, nuk::VFS_READ, true);
    if (fd < 0) return -1;
    // Replaced between the two looks: refused all the same.
    if (fs->GetFileStat(fd, status) && !status.isRegular) {
        fs->Close(fd);
        ReportNotRegular(name);
        return -1;
    }
    return fd;
}
