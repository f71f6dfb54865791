#pragma once
// Shared by the fuzz targets of model-file readers (material lists, meshes, animated meshes,
// skeletons, models): paths below the scratch folder, the file system their streams open
// files through, a program manager that knows the parameters generic vertex attributes may
// name, and the block count of a model text.

#include <cstring>
#include <initializer_list>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/DroppedInput.h"
#include "tests/support/ModelTextBlocks.h"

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

// A registered plain mesh of one triangle (positions, texture coordinates and normals) in one
// list group, named name.
inline CMesh* NewTriangle(CMeshManager& meshes, const char* name) {
    CMesh* mesh = meshes.CreateMesh(CMeshManager::MT_plain, nullptr);
    mesh->SetName(name);
    const int layout[vfa_Count] = {3, 2, 3, 0, 0, 0, 0};
    mesh->SetVertexType(layout, 1.f);
    mesh->ResetVertices(3);
    for (int v = 0; v < 3; ++v) {
        const float vertex[8] = {float(v), float(v % 2), 0, 0.5f, 0.5f, 0, 0, 1};
        mesh->AddVertex(vertex);
    }
    mesh->ResetGroups(1);
    unsigned short indices[3] = {0, 1, 2};
    SGeometryGroup group;
    group.type = PT_LIST;
    group.numIndices = 3;
    group.indices = indices;
    mesh->SetGeometryGroup(group, 0);
    return mesh;
}

// Checks that written holds at least as many of each block as input (both narrow texts),
// less the blocks the reader left out on purpose (leftOut: how many of each word's blocks).
inline void CheckKeepsBlocks(const std::string& input, const std::string& written,
                             const test_support::SBlockCounts& leftOut = {}) {
    const test_support::SBlockCounts before = test_support::CountTextBlocks(input);
    const test_support::SBlockCounts after = test_support::CountTextBlocks(written);
    for (const auto& [word, count] : before) {
        const auto found = after.find(word);
        const int kept = found != after.end() ? found->second : 0;
        const auto left = leftOut.find(word);
        const long long expected = (long long)count - (left != leftOut.end() ? left->second : 0);
        FUZZ_CHECK(kept >= expected, "a read without a note of input lost keeps every " + word + " block it does not leave out: " +
                                         std::to_string(count) + " read, " + std::to_string(kept) + " written");
    }
}

// The token of the narrow text input that begins at or after at (white space and ';' comments
// passed over).
inline std::string TokenAt(const std::string& input, size_t at) {
    for (;;) {
        while (at < input.size() && (input[at] == ' ' || (input[at] >= '\t' && input[at] <= '\r'))) ++at;
        if (at >= input.size() || input[at] != ';') break;
        while (at < input.size() && input[at] != '\r' && input[at] != 0) ++at;
    }
    size_t end = at;
    while (end < input.size() && input[end] != 0 && input[end] != ' ' && !(input[end] >= '\t' && input[end] <= '\r'))
        ++end;
    return input.substr(at, end - at);
}

// The blocks a model's reader left out on purpose, by block word: every block of a list
// material it left out (unused, equal to one before it, or a data-only one of a name given
// before), counted in input (the narrow text read) from the material's MATERIAL keyword to
// its END_OF_MATERIAL, and each EFFECT line or PARAMETER block of a PROGRAM section at whose
// keyword a note stands. Materials noted only as further places of one note, or past the
// places kept, cannot be found: any number of the blocks a material holds is allowed then.
inline test_support::SBlockCounts LeftOutBlocks(const SLeftOutInputs& leftOut, const std::string& input) {
    test_support::SBlockCounts blocks;
    const auto allowAnyMaterialBlocks = [&] {
        for (const char* word : {"MATERIAL", "TEXTURE", "EFFECT", "PARAMETER"}) blocks[word] = 1 << 30;
    };
    for (const SDroppedInput& place : leftOut) {
        if (place.restOfKind) {
            allowAnyMaterialBlocks();  // the entry of a kind past the places kept counts notes of any word
            continue;
        }
        // A texture block noted under its own word (one given again, or holding nothing a
        // data-only material keeps) is left out whole, at each of its places.
        if (std::strcmp(place.word, "TEXTURE") == 0 && (place.kind == di_repeatedKeyword || place.kind == di_unusedValue)) {
            if (blocks["TEXTURE"] < (1 << 30)) blocks["TEXTURE"] += place.repeats + 1;
            continue;
        }
        if (IsKeptAsRead(place.kind)) continue;  // written back as read: no block goes
        if (place.kind != di_unusedMaterial && place.kind != di_equalMaterial && place.kind != di_emptyMaterial &&
            place.kind != di_sameNameMaterial) {
            // A note at an EFFECT line or a PARAMETER block of a PROGRAM section: that block goes
            // (further places of the note are not known: any number of such blocks then).
            if (!place.text || size_t(place.offset) >= input.size()) continue;
            const std::string word = TokenAt(input, size_t(place.offset));
            if (word != "EFFECT" && word != "PARAMETER") continue;
            if (place.repeats > 0) blocks[word] = 1 << 30;
            else if (blocks[word] < (1 << 30)) ++blocks[word];
            continue;
        }
        if (place.repeats > 0 || !place.text || size_t(place.offset) >= input.size()) {
            allowAnyMaterialBlocks();
            continue;
        }
        size_t end = size_t(place.offset);
        for (;;) {
            end = input.find("END_OF_MATERIAL", end);
            if (end == std::string::npos || end + 15 >= input.size() || input[end + 15] != '_') break;
            end += 15;
        }
        const size_t stop = end == std::string::npos ? input.size() : end;
        for (const auto& [word, count] : test_support::CountTextBlocks(input.substr(size_t(place.offset), stop - size_t(place.offset))))
            if (blocks[word] < (1 << 30)) blocks[word] += count;
    }
    return blocks;
}

}  // namespace fuzz
