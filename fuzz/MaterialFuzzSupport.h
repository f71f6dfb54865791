#pragma once
// Shared by the fuzz targets of material-list readers: a list read, written in both forms and
// read back, the binary form giving back the very same materials.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NUK/Vector.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace fuzz {

inline std::vector<int> MaterialIds(const nuk::CVector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

// The materials of a list, each once, in the order they first stand: a list whose entries the
// read found equal (two names of one material) holds one id twice, and the writer writes each
// material once.
inline std::vector<int> DistinctMaterials(const std::vector<int>& ids) {
    std::vector<int> distinct;
    for (const int id : ids)
        if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(id);
    return distinct;
}

// Writes the materials of ids to file in the given form (header tag "FUZZ").
inline void WriteMaterialList(IMaterialManager& manager, const std::vector<int>& ids, bool binary,
                              const std::string& file) {
    nuk::CVector<int> positions;
    for (int id : ids) positions.Insert(positions.end(), 1, id);
    std::unique_ptr<SaveStream> out(CreateSaveStream(&FileSystem(), file.c_str(), binary, false));
    out->Begin("FUZZ");
    FUZZ_CHECK(manager.SaveMaterialList(out.get(), positions) == 0, "the writer answers 0");
    FUZZ_CHECK(out->Close() == 0, "the list reaches its file");
}

// Writes the materials of ids and reads the file back into back; false when it does not load.
inline bool WriteAndReadMaterialList(IMaterialManager& manager, const std::vector<int>& ids, bool binary,
                                     std::vector<int>& back) {
    const std::string file = WorkPath("out");
    WriteMaterialList(manager, ids, binary, file);
    std::unique_ptr<LoadStream> in(OpenLoadStream(&FileSystem(), file.c_str()));
    if (!in || manager.LoadMaterialList(in.get()) != 0) return false;
    back = MaterialIds(*manager.GetLoadedIds());
    return true;
}

// Reads the list in input; one that loads must write out in both forms and load back.
inline void RoundTripMaterialList(IMaterialManager& manager, const std::string& input) {
    std::unique_ptr<LoadStream> in(OpenLoadStream(&FileSystem(), input.c_str()));
    if (!in) return;
    const int result = manager.LoadMaterialList(in.get());
    in.reset();
    FUZZ_CHECK(result == 0 || result == -1, "a read answers 0 or -1: " + std::to_string(result));
    if (result != 0) return;
    const std::vector<int> loaded = MaterialIds(*manager.GetLoadedIds());
    std::vector<int> text, first, second;
    FUZZ_CHECK(WriteAndReadMaterialList(manager, loaded, false, text), "the text form written loads back");
    // A texture left out of a material (a file of no known kind) changes it once; from then
    // on it reads back as itself. Text keeps seven digits of a float, so only the binary form
    // must give back the very materials.
    FUZZ_CHECK(WriteAndReadMaterialList(manager, loaded, true, first), "the binary form written loads back");
    FUZZ_CHECK(WriteAndReadMaterialList(manager, first, true, second), "the binary form written again loads back");
    FUZZ_CHECK(DistinctMaterials(second) == DistinctMaterials(first), "materials written and read back are the same materials");
}

}  // namespace fuzz
