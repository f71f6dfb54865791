// The program manager's GL side: capabilities, compiling, linking, making programs current
// and sending parameter values.

#include "NUK/Assert.h"
#include "libkestle/core/shaders/ProgramManager.h"

void CProgramManager::SetCaps(const CGLExtensions*, bool, bool) {
    m_vertexUsable = false;
    m_fragmentUsable = false;
    m_glslUsable = false;
}

void CProgramManager::CompileShader(SShader&, const std::string&, const std::string&) {}
void CProgramManager::LinkProgram(SProgram&) {}
void CProgramManager::DeleteShaderObject(SShader& shader) { shader.object = 0; }
void CProgramManager::DeleteProgramObject(SProgram& program) { program.object = 0; }

bool CProgramManager::PrepareProgram(int progId, std::vector<SGenericAttrib>*, std::vector<STogglableEffect>&,
                                     std::vector<CTexAnimBasic*>*) {
    if (!IsProgramWorking(progId)) {
        NUK_ASSERT_RLS("IsProgramWorking(progId)");
        return false;
    }
    return true;
}

bool CProgramManager::UnPrepareProgram(int progId) {
    if (!IsProgramWorking(progId)) {
        NUK_ASSERT_RLS("IsProgramWorking(progId)");
        return false;
    }
    return true;
}

bool CProgramManager::GetParamLocation(unsigned, SProgramParam& param) {
    if (param.location == -1) param.location = -2;
    return param.location != -2;
}

bool SProgramParam::Apply(unsigned, unsigned, unsigned, bool*, std::vector<SGenericAttrib>*, bool, int, bool,
                          const SProgramParam*) {
    const bool wasChanged = changed;
    changed = false;
    return wasChanged;
}

bool SProgramParam::IsUpToDate(unsigned, int, int, const SProgramParam*) const { return false; }
