/*
 * Answers questions about shader parameters by passing them to a program manager, which is looked
 * up anew on each call. One set by hand takes precedence over the main window's; it is only
 * borrowed and is not deleted here. Without a manager the lookups give -1, false or an empty name.
 */
#include "libkestle/core/models/MeshParams.h"

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/shaders/ProgramManager.h"

namespace {
CProgramManager* s_programs = nullptr;
}

void SetMeshProgramManager(CProgramManager* programs) { s_programs = programs; }

CProgramManager* GetMeshProgramManager() {
    if (s_programs != nullptr) return s_programs;
    CBasicOglWnd* window = thisApp != nullptr ? thisApp->GetMainWnd() : nullptr;
    return window != nullptr ? window->GetProgramManager() : nullptr;
}

int FindMeshParamId(const char* name) {
    CProgramManager* programs = GetMeshProgramManager();
    return programs != nullptr && name != nullptr ? programs->GetParamId(name) : -1;
}

bool GetMeshParamDesc(int id, SMeshParamDesc& out, bool quiet) {
    CProgramManager* programs = GetMeshProgramManager();
    // A quiet lookup stops at the parameter count, so GetParam is not asked: with 10 parameters,
    // id 10 is refused here.
    if (programs == nullptr || id < 0 || (quiet && id >= programs->GetParamCount())) return false;
    const SParamDesc* desc = programs->GetParam(id);
    if (desc == nullptr) return false;
    out.semantic = desc->semantic;
    out.type = desc->type;
    out.size = int(desc->size);
    return true;
}

const char* GetMeshParamName(int id) {
    CProgramManager* programs = GetMeshProgramManager();
    const char* name = programs != nullptr && id >= 0 ? programs->GetParamName(id) : nullptr;
    return name != nullptr ? name : "";
}
