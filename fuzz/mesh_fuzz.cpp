// Fuzz target: the mesh block reader over a file in either stream form, with a program
// manager that knows the parameters generic vertex attributes may name.
//
// Invariants checked beyond crashes: the reader stops and answers 0 or -1; every index of a
// mesh that loads lies below its vertex count and its groups stay within the announced ones;
// a mesh that loads writes out in both forms, both load back, and the binary form read back
// writes the very same bytes again; a mesh read whole (nothing of its file left out) writes
// back at least as many groups and generic attributes as its text held, and the text it
// writes is written again unchanged once read, and read through the binary form too.

#include <cstdint>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

using fuzz::FileSystem;
using fuzz::WorkPath;

// The program manager of every input: a tangent, a binormal and two generic parameters.
CProgramManager& Programs() {
    static CProgramManager* programs =
        fuzz::NewProgramManager({{"tangent", CProgramManager::PPS_vertexAttribTangent, 4},
                                 {"binormal", CProgramManager::PPS_vertexAttribBinormal, 3},
                                 {"wind", CProgramManager::PPS_vertexAttribGeneric, 4},
                                 {"tint", CProgramManager::PPS_vertexAttribGeneric, 2}});
    SetMeshProgramManager(programs);
    return *programs;
}

void CheckGroups(const CMesh& mesh) {
    FUZZ_CHECK(mesh.GetGroupCount() <= mesh.GetGroupCapacity(), "groups within the announced ones");
    for (int g = 0; g < mesh.GetGroupCount(); ++g) {
        const SGeometryGroup& group = mesh.GetGroup(g);
        for (int i = 0; group.indices != nullptr && i < group.numIndices; ++i) {
            const unsigned index = group.sizeof_ind == 2 ? static_cast<const unsigned short*>(group.indices)[i]
                                                         : static_cast<const unsigned*>(group.indices)[i];
            FUZZ_CHECK(index < unsigned(mesh.GetVertexCount()), "index below the vertex count");
        }
    }
}

// Writes mesh (header tag "MESH") and answers the file's bytes.
std::string Save(CMesh& mesh, bool binary, const std::string& file) {
    std::unique_ptr<SaveStream> out(CreateSaveStream(&FileSystem(), file.c_str(), binary, false));
    out->Begin("MESH");
    FUZZ_CHECK(mesh.SaveToStream(*out) == 0, "the writer answers 0");
    FUZZ_CHECK(out->Close() == 0, "the mesh reaches its file");
    out.reset();
    return fuzz::ReadWholeFile(file);
}

// Loads file into mesh; its reader's answer. *dropped (when given) tells whether the reader
// lost anything of the file, *leftOut whether it left anything out on purpose.
int Load(CMesh& mesh, const std::string& file, bool* dropped = nullptr, bool* leftOut = nullptr) {
    std::unique_ptr<LoadStream> in(OpenLoadStream(&FileSystem(), file.c_str()));
    const int result = in ? mesh.LoadFromStream(*in) : -1;
    // As the model manager reads a mesh file: what follows the block's end is not the mesh's.
    if (result == 0 && !in->DroppedInput()) in->NoteInputAfterEnd();
    if (dropped != nullptr) *dropped = in != nullptr && in->DroppedInput();
    if (leftOut != nullptr) *leftOut = in != nullptr && !in->GetLeftOutInput().empty();
    return result;
}

void RoundTrip(CMesh& mesh) {
    CheckGroups(mesh);
    Save(mesh, false, WorkPath("text"));
    CMesh fromText;
    FUZZ_CHECK(Load(fromText, WorkPath("text")) == 0, "the text form written loads back");
    fromText.SetUsage(0);
    const std::string first = Save(mesh, true, WorkPath("binary"));
    CMesh fromBinary;
    FUZZ_CHECK(Load(fromBinary, WorkPath("binary")) == 0, "the binary form written loads back");
    FUZZ_CHECK(Save(fromBinary, true, WorkPath("again")) == first, "the binary form read back writes the same bytes");
    fromBinary.SetUsage(0);
}

// A mesh read whole (what it left out on purpose aside) writes back every group and generic
// attribute of its input; the text it writes holds nothing left out and is a fixpoint of text
// to text, and text to binary to text gives that text again.
void CheckReadWhole(CMesh& mesh, const std::string& input) {
    const std::string text = Save(mesh, false, WorkPath("text"));
    if (test_support::IsNarrowText(input)) fuzz::CheckKeepsBlocks(input, text);
    CMesh fromText;
    bool dropped = false;
    bool leftOut = false;
    FUZZ_CHECK(Load(fromText, WorkPath("text"), &dropped, &leftOut) == 0, "the text form written loads back");
    FUZZ_CHECK(!dropped, "the text form written loads back without input lost");
    FUZZ_CHECK(!leftOut, "the text form written holds nothing to leave out");
    FUZZ_CHECK(Save(fromText, false, WorkPath("text-again")) == text, "the text written is a fixpoint of tt");
    Save(fromText, true, WorkPath("text-binary"));
    fromText.SetUsage(0);
    CMesh viaBinary;
    FUZZ_CHECK(Load(viaBinary, WorkPath("text-binary"), &dropped) == 0 && !dropped, "tb of that text loads back whole");
    FUZZ_CHECK(Save(viaBinary, false, WorkPath("binary-text")) == text, "bt of tb gives the text tt gives");
    viaBinary.SetUsage(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FileSystem();
    Programs();
    const std::string input = WorkPath("input");
    fuzz::WriteWholeFile(input, data, size);
    CMesh mesh;
    bool dropped = false;
    const int result = Load(mesh, input, &dropped);
    FUZZ_CHECK(result == 0 || result == -1, "a read answers 0 or -1: " + std::to_string(result));
    if (result == 0) RoundTrip(mesh);
    if (result == 0 && !dropped) CheckReadWhole(mesh, std::string(reinterpret_cast<const char*>(data), size));
    mesh.SetUsage(0);
    fuzz::ClearWork();
    return 0;
}

// Seeds: meshes made in code and written by the mesh writer in both forms.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    FileSystem();
    Programs();
    for (int kind = 0; kind < 3; ++kind) {
        CMesh mesh;
        mesh.SetName(kind == 0 ? "triangle" : kind == 1 ? "coloured" : "generic");
        const int layouts[3][vfa_Count] = {{3, 2, 3, 0, 0, 0, 0}, {3, 0, 0, 4, 2, 0, 0}, {3, 0, 0, 0, 0, 0, 0}};
        mesh.SetVertexType(layouts[kind], 1.f);
        mesh.ResetVertices(4);
        float vertex[16] = {};
        for (int v = 0; v < 4; ++v) {
            for (int f = 0; f < mesh.GetFloatsPerVertex(); ++f) vertex[f] = float(v + f) * 0.5f;
            mesh.AddVertex(vertex);
        }
        mesh.ResetGroups(2);
        unsigned short list[3] = {0, 1, 2}, strip[4] = {0, 1, 2, 3};
        SGeometryGroup group;
        group.type = PT_LIST;
        group.numIndices = 3;
        group.indices = list;
        mesh.SetGeometryGroup(group, 0);
        group.type = kind == 1 ? PT_QUADS : PT_STRIP;
        group.numIndices = 4;
        group.indices = strip;
        mesh.SetGeometryGroup(group, 1);
        if (kind == 2) {
            CProgramManager& pm = Programs();
            const float wind[4] = {1, 2, 3, 4}, tint[2] = {5, 6}, tangent[4] = {1, 0, 0, 1};
            mesh.AddVertexGenericAttrib(pm.GetParamId("wind"), true, wind);
            mesh.AddVertexGenericAttrib(pm.GetParamId("tint"), true, tint);
            mesh.AddVertexGenericAttrib(pm.GetParamId("tangent"), false, tangent);
            mesh.AddVertexGenericAttrib(pm.GetParamId("binormal"), false, nullptr);
        }
        for (bool binary : {false, true})
            sink.Add(std::string(mesh.GetName().GetText()) + (binary ? "-binary" : "-text"),
                     Save(mesh, binary, WorkPath("seed")));
        mesh.SetUsage(0);
    }
    fuzz::ClearWork();
}
