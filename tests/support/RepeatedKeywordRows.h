#pragma once
// The keywords a reader takes again, each given many times with other values, as the texts of
// the blocks that hold them: one row per keyword (or pair of keywords that share a value), for
// the work-count tests of both builds. A row's text gives its keyword at `places` places, the
// last of them with the value the block keeps, so that every reader reads it to its end.
// The table holds every keyword the readers track as given again (every CGivenKeyword and
// every slot of a CKeywordPlaces in libkestle/ and legacy/): a keyword a reader starts to
// track gets its row here.

#include <functional>
#include <string>
#include <vector>

namespace repeat_rows {

// The reader a row's text is for.
enum class EReader {
    mesh,          // a MESH block, after its keyword
    animatedMesh,  // an ANIMATED_MESH block, after its keyword
    basicHelper,   // a BASIC_HELPER block, after its keyword
    helper,        // a HELPER block, after its keyword
    skeleton,      // a skeleton file
    model,         // a model file
    materialList,  // a material list after its MATERIAL_LIST keyword (a header line before it)
    dummyList,     // a data-only material list, the same
    texture,       // a texture descriptor, after TEXTURE n
};

struct SRow {
    std::string what;
    EReader reader;
    const char* word;  // a word noted as left out at some of the places
    std::function<std::string(int places)> text;
    int places = 0;  // the smaller size of the row's two, when not the table's
    // How many places are noted under word: every place but the last, when each gives a value
    // other than the last one's.
    std::function<int(int places)> noted = [](int places) { return places - 1; };
    // The keyword keeps its first value: each place is compared with that value alone, a
    // step no counter sees. Every other row counts its steps.
    bool firstKept = false;
};

// The rows of the mesh blocks, animated ones, helpers, bones and models; withSize: the
// build's generic attributes carry SIZE (the older build's do not, and keep four-float slots).
std::vector<SRow> ModelRows(bool withSize);

// The rows of materials, their effect sections and blend blocks, texture descriptors and
// data-only materials.
std::vector<SRow> MaterialRows();

}  // namespace repeat_rows
