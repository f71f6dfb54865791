// Fuzz target: the MODEL block reader of GUI window models, over a file in either stream
// form (a text file may begin with its first keyword and no header).
//
// Invariants checked beyond crashes: the reader stops and answers 0 or -1; the initial size
// is never negative and the orientation is top-down or left-right; a block that reads writes
// out in both forms and reads back with the same initial size and orientation; the binary
// form read back writes the very same bytes again.

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUIModel.h"

namespace {

using fuzz::FileSystem;
using fuzz::WorkPath;

const char* const kEndWord[] = {"END_OF_MODEL"};
const int kEndId[] = {1};

// Writes model's block body and its end keyword (header tag "GUI"); the file's bytes.
std::string Save(CGUIModel& model, bool binary, const std::string& file) {
    std::unique_ptr<SaveStream> out(CreateSaveStream(&FileSystem(), file.c_str(), binary, false));
    out->Begin("GUI");
    FUZZ_CHECK(model.SaveToStream(*out) == 0, "the writer answers 0");
    out->SetKeywords(kEndWord, kEndId, nullptr, 1);
    out->WriteKeyLine(1);
    FUZZ_CHECK(out->Close() == 0, "the block reaches its file");
    out.reset();
    return fuzz::ReadWholeFile(file);
}

int Load(CGUIModel& model, const std::string& file) {
    std::unique_ptr<LoadStream> in(OpenLoadStream(&FileSystem(), file.c_str()));
    return in ? model.LoadFromSream(*in) : -1;
}

void CheckSame(const CGUIModel& read, const CGUIModel& back) {
    FUZZ_CHECK(back.GetInitialSize() == read.GetInitialSize(), "the initial size reads back");
    FUZZ_CHECK(back.GetOrientation() == read.GetOrientation(), "the orientation reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    FileSystem();
    const std::string input = WorkPath("input");
    fuzz::WriteWholeFile(input, data, size);
    // No owner: reading loads no model, and nothing is loaded without a desktop.
    CGUIModel model(nullptr);
    const int result = Load(model, input);
    FUZZ_CHECK(result == 0 || result == -1, "a read answers 0 or -1: " + std::to_string(result));
    FUZZ_CHECK(model.GetInitialSize() >= 0, "the initial size is never negative");
    FUZZ_CHECK(model.GetOrientation() == CGUIModel::MO_topDown || model.GetOrientation() == CGUIModel::MO_leftRight,
               "a read orientation is top-down or left-right");
    for (int i = 0; i < CGUIModel::kPartCount; ++i) FUZZ_CHECK(!model.HasPart(i), "reading loads no model");
    if (result == 0) {
        Save(model, false, WorkPath("text"));
        CGUIModel fromText(nullptr);
        FUZZ_CHECK(Load(fromText, WorkPath("text")) == 0, "the text form written reads back");
        CheckSame(model, fromText);
        const std::string first = Save(model, true, WorkPath("binary"));
        CGUIModel fromBinary(nullptr);
        FUZZ_CHECK(Load(fromBinary, WorkPath("binary")) == 0, "the binary form written reads back");
        CheckSame(model, fromBinary);
        FUZZ_CHECK(Save(fromBinary, true, WorkPath("again")) == first, "the binary form read back writes the same");
    }
    fuzz::ClearWork();
    return 0;
}

// Seeds: blocks written by the block writer in both forms, and blocks naming parts (the
// writer writes only loaded parts, which need a desktop).
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    FileSystem();
    for (const int orientation : {CGUIModel::MO_none, CGUIModel::MO_topDown, CGUIModel::MO_leftRight}) {
        CGUIModel model(nullptr);
        model.SetOrientation(orientation);
        model.SetInitialSize(orientation * 3);
        const std::string name = "o" + std::to_string(orientation);
        sink.Add(name + ".txt", Save(model, false, WorkPath("seed")));
        sink.Add(name + ".bin", Save(model, true, WorkPath("seed")));
    }
    sink.Add("parts.txt",
             "MODEL0 \"interface/a.txt\"\nMODEL1 \"b.txt\"\nMODEL2 \"c\"\nINITIAL_SIZE -3\nLEFT_RIGHT_ORIENTATION\n"
             "END_OF_MODEL\n");
    sink.Add("cut.txt", "MODEL0 \"a.txt\" INITIAL_SIZE");
    fuzz::ClearWork();
}
