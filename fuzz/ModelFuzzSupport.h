#pragma once
// Shared by the fuzz targets of model-file readers (material lists, meshes, animated meshes,
// skeletons, models): paths below the scratch folder, the file system their streams open
// files through, and a program manager that knows the parameters generic vertex attributes
// may name.

#include <initializer_list>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"

namespace fuzz {

inline std::string WorkPath(const char* name) { return Work() + "/" + name; }

// Made once per process; set as g_vfs again on every call.
inline nuk::CVirtualFileSystem& FileSystem() {
    static nuk::CVirtualFileSystem* vfs = new nuk::CVirtualFileSystem();
    g_vfs = vfs;
    return *vfs;
}

struct SVertexParam {
    const char* name;
    int semantic;
    unsigned size;
};

// A program manager (kept for the whole process) with each of params registered as floats.
inline CProgramManager* NewProgramManager(std::initializer_list<SVertexParam> params) {
    auto* pm = new CProgramManager();
    for (const SVertexParam& p : params) {
        SParamDesc desc;
        desc.Set(p.name, p.semantic, CProgramManager::PPT_float, p.size, nullptr);
        pm->RegisterParam(desc);
    }
    return pm;
}

}  // namespace fuzz
