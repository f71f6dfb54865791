#pragma once
// The shader parameters that generic vertex attributes of meshes feed. A mesh names the
// parameter in its file and keeps its id; the description (semantic, type, size) comes from
// the program manager, loaded from the shader-effect configuration at start-up. Without a program
// manager no parameter is known.

// Parameter semantics of generic vertex attributes and the float type.
enum {
    kParamSemanticTangent = 6,   // PPS_vertexAttribTangent
    kParamSemanticBinormal = 7,  // PPS_vertexAttribBinormal
    kParamSemanticGeneric = 8,   // PPS_vertexAttribGeneric
    kParamTypeFloat = 1          // PPT_float
};

struct SMeshParamDesc {
    int semantic = 0;
    int type = 0;
    int size = 0;  // floats
};

class CProgramManager;

// The program manager the lookups use: the one set here, else the main window's (null when
// there is none).
void SetMeshProgramManager(CProgramManager* programs);
CProgramManager* GetMeshProgramManager();

// The id of the parameter called name, or -1.
int FindMeshParamId(const char* name);
// The description of parameter id; false (out untouched) when there is none. quiet suppresses
// the program manager's own report of a missing parameter.
bool GetMeshParamDesc(int id, SMeshParamDesc& out, bool quiet = false);
// The name of parameter id, or "" when there is none.
const char* GetMeshParamName(int id);
