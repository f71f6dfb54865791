// Fuzz target: the mesh block reader over a file in either stream form, with a program
// manager that knows a few generic-attribute parameters.
//
// Invariants checked beyond crashes: every index of a mesh that loads lies below its vertex
// count, the group count stays within the announced groups, and a mesh that loads writes out
// and loads back to the same text.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

struct SFixture {
    SFixture() {
        char templ[] = "/tmp/mesh-fuzz-XXXXXX";
        if (mkdtemp(templ) == nullptr || chdir(templ) != 0) std::abort();
        g_vfs = new nuk::CVirtualFileSystem();
        const struct {
            const char* name;
            int semantic;
            unsigned size;
        } params[] = {{"tangent", CProgramManager::PPS_vertexAttribTangent, 3},
                      {"binormal", CProgramManager::PPS_vertexAttribBinormal, 3},
                      {"wind", CProgramManager::PPS_vertexAttribGeneric, 4},
                      {"tint", CProgramManager::PPS_vertexAttribGeneric, 2}};
        for (const auto& p : params) {
            SParamDesc desc;
            desc.Set(p.name, p.semantic, CProgramManager::PPT_float, p.size, nullptr);
            programs.RegisterParam(desc);
        }
        SetMeshProgramManager(&programs);
    }
    CProgramManager programs;
};

void WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (size != 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

std::string ReadFile(const char* name) {
    std::string bytes;
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

void CheckIndices(const CMesh& mesh) {
    if (mesh.GetGroupCount() > mesh.GetGroupCapacity()) std::abort();
    for (int g = 0; g < mesh.GetGroupCount(); ++g) {
        const SGeometryGroup& group = mesh.GetGroup(g);
        for (int i = 0; group.indices != nullptr && i < group.numIndices; ++i) {
            const unsigned index = group.sizeof_ind == 2 ? static_cast<const unsigned short*>(group.indices)[i]
                                                         : static_cast<const unsigned*>(group.indices)[i];
            if (index >= unsigned(mesh.GetVertexCount())) std::abort();
        }
    }
}

std::string SaveText(CMesh& mesh, const char* name) {
    {
        std::unique_ptr<SaveStream> out(CreateSaveStream(nullptr, name, false, false));
        mesh.SaveToStream(*out);
    }
    return ReadFile(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFixture fixture;
    WriteFile("input", data, size);
    std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, "input"));
    if (!s) return 0;
    CMesh mesh;
    const int result = mesh.LoadFromStream(*s);
    s.reset();
    if (result == 0) {
        CheckIndices(mesh);
        const std::string text = SaveText(mesh, "first");
        std::unique_ptr<LoadStream> back(OpenLoadStream(nullptr, "first"));
        CMesh again;
        if (!back || again.LoadFromStream(*back) != 0) std::abort();
        back.reset();
        if (SaveText(again, "second") != text) std::abort();
        again.SetUsage(0);
    }
    mesh.SetUsage(0);
    return 0;
}
