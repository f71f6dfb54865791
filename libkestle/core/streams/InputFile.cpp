/*
 * Hands the open to nuk::OpenRegularFile, with g_vfs standing in for a null vfs.
 */
#include "libkestle/core/streams/InputFile.h"

#include "NUK/RegularFile.h"
#include "NUK/vfs_base.h"

int OpenInputFile(nuk::CVirtualFileSystem* vfs, const char* name) {
    return nuk::OpenRegularFile(vfs != nullptr ? vfs : g_vfs, name);
}
