/*
 * Saves a FreeImage bitmap as a JPEG through four stdio callbacks, so that the platform layer
 * resolves the path and creates the file while FreeImage only encodes into the open stream.
 */
#include "libkestle/core/render/JpegFile.h"

#include <FreeImage.h>

#include <cerrno>
#include <cstdio>

#include "platform/Files.h"

namespace {

// FreeImage's file calls over a stdio stream.
unsigned DLL_CALLCONV ReadStream(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
}

unsigned DLL_CALLCONV WriteStream(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return static_cast<unsigned>(std::fwrite(buffer, size, count, static_cast<std::FILE*>(handle)));
}

int DLL_CALLCONV SeekStream(fi_handle handle, long offset, int origin) {
    return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
}

long DLL_CALLCONV TellStream(fi_handle handle) { return std::ftell(static_cast<std::FILE*>(handle)); }

}  // namespace

bool SaveJpegFile(FIBITMAP* bitmap, const char* name, int flags) {
    char path[platform::kMaxPath];
    // A null name gives EINVAL and a name that does not resolve into path gives ENAMETOOLONG;
    // neither creates a file.
    if (name == nullptr || !platform::ResolvePathForCreate(name, path, sizeof path)) {
        errno = name == nullptr ? EINVAL : ENAMETOOLONG;
        return false;
    }
    std::FILE* file = platform::CreateSystemFileStream(path);
    if (file == nullptr) return false;
    FreeImageIO io{ReadStream, WriteStream, SeekStream, TellStream};
    // ferror catches a failed stream write even if FreeImage reports success. The fclose below
    // stands first in its condition so that the stream is closed after a failed save too.
    bool saved = FreeImage_SaveToHandle(FIF_JPEG, bitmap, &io, file, flags) != 0 && std::ferror(file) == 0;
    const int error = errno;
    // A write that the closing flush could not complete fails too.
    saved = std::fclose(file) == 0 && saved;
    if (!saved && errno == 0) errno = error;
    return saved;
}
