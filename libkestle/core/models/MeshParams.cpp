#include "libkestle/core/models/MeshParams.h"

// No program manager is reachable yet: no parameter is known.

int FindMeshParamId(const char* name) {
    (void)name;
    return -1;
}

bool GetMeshParamDesc(int id, SMeshParamDesc& out, bool quiet) {
    (void)id;
    (void)out;
    (void)quiet;
    return false;
}

const char* GetMeshParamName(int id) {
    (void)id;
    return "";
}
