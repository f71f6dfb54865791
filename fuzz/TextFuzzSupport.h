#pragma once
// Shared by the fuzz targets of the font readers (font table, kerning pairs): the scratch
// folder made the current one, where the readers find their fixed paths, with Debian's
// DejaVu Sans as the default font and as "interface/fonts/sans.ttf", and the file system
// their streams open files through.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"

namespace fuzz {

// Made once per process: the scratch folder as the current folder with the fonts in place.
inline nuk::CVirtualFileSystem& FontFolder() {
    static nuk::CVirtualFileSystem* vfs = [] {
        if (chdir(Scratch().c_str()) != 0) Fail(__FILE__, __LINE__, "chdir", Scratch());
        const std::string font = ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (font.empty()) Fail(__FILE__, __LINE__, "font", "fonts-dejavu-core is not installed");
        for (const char* folder : {"interface", "interface/fonts", "interface/fonts/configs"})
            if (mkdir(folder, 0700) != 0 && errno != EEXIST) Fail(__FILE__, __LINE__, "mkdir", folder);
        WriteWholeFile("interface/fonts/default.ttf", font.data(), font.size());
        WriteWholeFile("interface/fonts/sans.ttf", font.data(), font.size());
        return new nuk::CVirtualFileSystem();
    }();
    g_vfs = vfs;
    return *vfs;
}

}  // namespace fuzz
