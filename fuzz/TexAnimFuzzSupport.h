#pragma once
// Shared by the texture-animation and video fuzz targets: the work folder as the current one
// (frames and videos are named relative to it), its file system as the global one, and the
// texture and animation managers.

#include <unistd.h>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"

namespace texanim_fuzz {

struct SManagers {
    explicit SManagers(int maxAniso) {
        if (chdir(fuzz::Work().c_str()) != 0) fuzz::Fail(__FILE__, __LINE__, "chdir", fuzz::Work());
        g_vfs = &files;
        texMan.Init(nullptr, maxAniso);
    }
    nuk::CVirtualFileSystem files;
    CTextureManager texMan{false, false, 1};
    CTexAnimManager anims{&texMan};
};

}  // namespace texanim_fuzz
