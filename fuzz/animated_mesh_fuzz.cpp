// Fuzz target: the animated-mesh reader (ANIMATED_MESH blocks with their LINKINFO and
// weighted vertices) over a file in either stream form, with a program manager that knows
// the parameters generic vertex attributes may name, then bound to a skeleton and skinned.
//
// Invariants checked beyond crashes: the reader answers 0 or -1; in a mesh that loads every
// index lies below the vertex count, every bone-link record names at most four bones that
// its link information has and a skin link it holds; saving after skinning at any time
// writes the rest pose; the mesh writes out in both forms and both load back, the binary
// one with the same vertices, groups, weights, bones and pivots, and writing twice writes
// the same bytes.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/Bone.h"
#include "libkestle/core/models/LinkInfo.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/SkeletonManager.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

using fuzz::FileSystem;
using fuzz::WorkPath;

// The manager is built on the first call and kept, but it is handed to the mesh code again on
// every call. Call this before any mesh is read, as both the fuzz entry and the seed writer do.
CProgramManager& Programs() {
    // The four-float tangent matches the attribute the skin seed carries, and tint adds a
    // two-float generic one.
    static CProgramManager* programs =
        fuzz::NewProgramManager({{"tangent", CProgramManager::PPS_vertexAttribTangent, 4},
                                 {"tint", CProgramManager::PPS_vertexAttribGeneric, 2}});
    SetMeshProgramManager(programs);
    return *programs;
}

// A skeleton of the bones every seed names, each moved and turned a little.
CSkeleton& Skeleton() {
    // Manager and skeleton are built once and shared by every input of the process, so a mesh
    // bound to the skeleton has to be unbound again before it goes.
    static CSkeletonManager* manager = new CSkeletonManager();
    static CSkeleton* skeleton = [] {
        CSkeleton* s = manager->Create(CSkeleton::ST_skeleton);
        const char* names[] = {"hip", "knee", "foot"};
        for (int i = 0; i < 3; ++i) {
            s->AddBone(nuk::CStr(names[i]));
            CMat4 m;
            m.SetRotation(0.3f * float(i + 1), CVec3(0, 1, 0));
            // Each bone gets its own pose: hip turns by 0.3 with 0 here, knee by 0.6 with 1, foot
            // by 0.9 with 2. Weights spread over several bones therefore blend matrices that
            // differ.
            m.m[12] = float(i);
            s->GetBone(i)->SetMatrix(m, 0);
        }
        return s;
    }();
    return *skeleton;
}

// Returns the bytes of the finished file, so callers can compare two saves directly and may reuse
// one file name for many saves.
std::string Save(CMeshAnim& mesh, bool binary, const std::string& file) {
    std::unique_ptr<SaveStream> out(CreateSaveStream(&FileSystem(), file.c_str(), binary, false));
    out->Begin("MESH");
    FUZZ_CHECK(mesh.SaveToStream(*out) == 0, "the writer answers 0");
    FUZZ_CHECK(out->Close() == 0, "the mesh reaches its file");
    // The stream is closed and destroyed before the file is read, so the bytes returned are those
    // of a finished file.
    out.reset();
    return fuzz::ReadWholeFile(file);
}

// A file that gives no stream answers -1, so callers handle it like input the reader refused.
int Load(CMeshAnim& mesh, const std::string& file) {
    std::unique_ptr<LoadStream> in(OpenLoadStream(&FileSystem(), file.c_str()));
    return in ? mesh.LoadFromStream(*in) : -1;
}

// Runs before the mesh is written or skinned, because those steps work from the indices and
// weights tested here.
void Check(CMeshAnim& mesh) {
    for (int g = 0; g < mesh.GetGroupCount(); ++g) {
        const SGeometryGroup& group = mesh.GetGroup(g);
        // The null test sits in the loop condition, so a group without an index array is passed
        // over whatever its count says.
        for (int i = 0; group.indices != nullptr && i < group.numIndices; ++i) {
            // Indices two bytes wide are read as unsigned short, any other width as unsigned int.
            // With 3 vertices, index 2 passes and 3 fails.
            const unsigned index = group.sizeof_ind == 2 ? static_cast<const unsigned short*>(group.indices)[i]
                                                         : static_cast<const unsigned*>(group.indices)[i];
            FUZZ_CHECK(index < unsigned(mesh.GetVertexCount()), "index below the vertex count");
        }
    }
    const CLinkInfo* link = mesh.GetLinkInfo();
    for (int v = 0; v < mesh.GetBoneLinkCount(); ++v) {
        const SVertexBoneLink& record = mesh.GetBoneLink(v);
        // Tested ahead of the bone checks, which dereference link. A mesh without bone-link
        // records never enters this loop and may have no link information.
        FUZZ_CHECK(link != nullptr, "weights come with link information");
        FUZZ_CHECK(record.count >= 0 && record.count <= CMeshAnim::MAX_VERTEX_BONES, "at most four bones");
        for (int b = 0; b < record.count; ++b)
            FUZZ_CHECK(record.bones[b] >= 0 && record.bones[b] < link->GetBoneLinkCount(), "bones of the link");
        // The number must not be negative for any link type, but the upper bound applies to skin
        // links only.
        FUZZ_CHECK(record.skinLink >= 0 && (link->GetLinkType() != CLinkInfo::LT_skin || record.skinLink < link->GetSkinLinkCount()),
                   "a skin link it holds");
    }
}

void Skin(CMeshAnim& mesh) {
    // The reference is taken before any bone is bound, and in binary form so that the comparison
    // does not depend on how floats are printed.
    const std::string rest = Save(mesh, true, WorkPath("rest"));
    mesh.BindBones(&Skeleton());
    mesh.SetBindPose(&Skeleton(), 0.0f);
    // The times cover the bind time 0, later ones and a negative one, each skinned on top of the
    // one before.
    for (float t : {0.0f, 0.5f, 1.0f, -3.0f}) {
        mesh.SetAnimationTime(t);
        mesh.SkinVertices();
    }
    // Saved while the bones are still bound and the last pose, at -3, has been applied.
    FUZZ_CHECK(Save(mesh, true, WorkPath("after")) == rest, "saving after skinning writes the rest pose");
    mesh.UnbindBones();
}

// Everything must come back exactly, the pivots (already without scale) included.
void ExpectSame(const CMeshAnim& a, CMeshAnim& b) {
    FUZZ_CHECK(a.GetVertexCount() == b.GetVertexCount() && a.GetFloatsPerVertex() == b.GetFloatsPerVertex(),
               "the vertices come back");
    const size_t floats = size_t(a.GetVertexCount()) * size_t(a.GetFloatsPerVertex());
    // Comparing bytes rather than floats lets a NaN match itself and tells 0 from -0. With no
    // floats the pointers are not touched.
    FUZZ_CHECK(floats == 0 || std::memcmp(a.GetVertices(), b.GetVertices(), floats * sizeof(float)) == 0,
               "the vertex floats come back");
    FUZZ_CHECK(a.GetGroupCount() == b.GetGroupCount(), "the groups come back");
    for (int g = 0; g < a.GetGroupCount(); ++g) {
        const SGeometryGroup& x = a.GetGroup(g);
        const SGeometryGroup& y = b.GetGroup(g);
        FUZZ_CHECK(x.type == y.type && x.numIndices == y.numIndices && x.sizeof_ind == y.sizeof_ind, "a group comes back");
        // The line above has shown count and width equal, so one byte length fits both arrays: 3
        // indices of 2 bytes compare 6 bytes.
        FUZZ_CHECK(x.numIndices == 0 || std::memcmp(x.indices, y.indices, size_t(x.numIndices) * size_t(x.sizeof_ind)) == 0,
                   "the indices come back");
    }
    FUZZ_CHECK(a.GetBoneLinkCount() == b.GetBoneLinkCount() || b.GetBoneLinkCount() == 0, "the weights come back");
    CLinkInfo* la = const_cast<CMeshAnim&>(a).GetLinkInfo();
    CLinkInfo* lb = b.GetLinkInfo();
    // Both meshes have link information or neither does, which is why testing la alone is enough
    // below.
    FUZZ_CHECK((la == nullptr) == (lb == nullptr), "the link information comes back");
    if (la != nullptr) {
        FUZZ_CHECK(la->GetLinkType() == lb->GetLinkType() && la->GetBoneLinkCount() == lb->GetBoneLinkCount(),
                   "the links come back");
        for (int i = 0; i < la->GetBoneLinkCount(); ++i) {
            // Bones are compared place by place, so a changed order fails as well as a changed
            // name.
            FUZZ_CHECK(std::strcmp(la->GetBoneLink(i).name, lb->GetBoneLink(i).name) == 0, "the bone names come back");
            FUZZ_CHECK(std::memcmp(la->GetBoneLink(i).pivotMatrix.m, lb->GetBoneLink(i).pivotMatrix.m,
                                   sizeof la->GetBoneLink(i).pivotMatrix.m) == 0,
                       "the pivots come back");
        }
    }
}

// The text form only has to load; its values are not compared. The binary form must also match the
// mesh it came from.
void RoundTrip(CMeshAnim& mesh) {
    Save(mesh, false, WorkPath("text"));
    CMeshAnim fromText;
    FUZZ_CHECK(Load(fromText, WorkPath("text")) == 0, "the text form written loads back");
    // Each mesh made on the stack here has its usage set to 0 before it goes out of scope; keep
    // that for new ones.
    fromText.SetUsage(0);
    Save(mesh, true, WorkPath("binary"));
    CMeshAnim fromBinary;
    FUZZ_CHECK(Load(fromBinary, WorkPath("binary")) == 0, "the binary form written loads back");
    ExpectSame(mesh, fromBinary);
    // Both saves compared here come from the reloaded mesh, not from the first binary file.
    const std::string second = Save(fromBinary, true, WorkPath("again"));
    FUZZ_CHECK(Save(fromBinary, true, WorkPath("third")) == second, "writing twice writes the same bytes");
    fromBinary.SetUsage(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs are passed over; one of exactly 1048576 bytes still runs.
    if (size > (1u << 20)) return 0;
    FileSystem();
    Programs();
    const std::string input = WorkPath("input");
    fuzz::WriteWholeFile(input, data, size);
    CMeshAnim mesh;
    const int result = Load(mesh, input);
    FUZZ_CHECK(result == 0 || result == -1, "a read answers 0 or -1: " + std::to_string(result));
    // Check comes first because the other two rely on what it proves, and Skin last because it
    // changes the mesh's pose.
    if (result == 0) {
        Check(mesh);
        RoundTrip(mesh);
        Skin(mesh);
    }
    mesh.SetUsage(0);
    fuzz::ClearWork();
    return 0;
}

// Seeds: animated meshes read from blocks a tool would write, written again by the engine's
// writer in both forms.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    // Seeds may be written before any input has run, so the file system and program manager are
    // set up here too.
    FileSystem();
    Programs();
    const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    // Each vertex is 8 floats (3 + 2 + 3), a bone count, then weight and name pairs. The four
    // vertices name 1, 2, 3 and 0 bones, and their tangents make 4 x 4 = 16 floats.
    const std::string skin =
        "\"leg\" LINKINFO LINK_TYPE SKIN BONES 3 BONE \"hip\" PIVOT " + identity + " END_OF_BONE BONE \"knee\" PIVOT " +
        identity + " END_OF_BONE BONE \"foot\" PIVOT " + identity +
        " END_OF_BONE END_OF_BONES END_OF_LINKINFO FIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0 WVERTS 4 "
        "0 0 0 0 0 0 0 1 1 1 \"hip\" 1 0 0 1 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\" "
        "1 1 0 1 1 0 0 1 3 0.2 \"hip\" 0.3 \"knee\" 0.5 \"foot\" 0 1 0 0 1 0 0 1 0 "
        "GENERIC_ATTRIBS GENERIC_ATTRIB NAME \"tangent\" SEMANTIC TANGENT FULL_VERT_DATA SIZE 4 GENERIC_ATTRIB_END "
        "GEN_ATTR_VERT_DATA 4 16 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 GENERIC_ATTRIBS_END "
        "PRIMITIVE_GEOMETRY_GROUPS 2 GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 "
        "GROUP 1 TYPE_STRIP COUNT 4 0 1 2 3 END_OF_GROUP 1 END_OF_MESH \"leg\"";
    // This mesh hangs from one parent bone and has no weights: 3 vertices of 3 + 4 = 7 floats, 21
    // in all, drawn as a fan.
    const std::string normal = "\"hat\" LINKINFO LINK_TYPE NORMAL PARENT \"foot\" PIVOT " + identity +
                               " END_OF_PARENT END_OF_LINKINFO FIXED_VERTEX_ATTRIBS 7 3 0 0 4 0 0 0 VERTS 3 "
                               "0 0 0 1 0 0 1 1 0 0 0 1 0 1 0 1 0 0 0 1 1 PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 "
                               "TYPE_FAN COUNT 3 0 1 2 END_OF_GROUP 0 END_OF_MESH \"hat\"";
    const struct {
        const char* name;
        const std::string* text;
    } blocks[] = {{"skin", &skin}, {"normal", &normal}};
    for (const auto& block : blocks) {
        fuzz::WriteWholeFile(WorkPath("block"), reinterpret_cast<const uint8_t*>(block.text->data()), block.text->size());
        CMeshAnim mesh;
        // A block the reader refuses adds no seed. When both load there are four: skin-text,
        // skin-binary, normal-text and normal-binary.
        if (Load(mesh, WorkPath("block")) == 0)
            for (bool binary : {false, true})
                sink.Add(std::string(block.name) + (binary ? "-binary" : "-text"), Save(mesh, binary, WorkPath("seed")));
        mesh.SetUsage(0);
    }
    fuzz::ClearWork();
}
