// Fuzz target: the MODEL block reader of GUI window models, over a file in either stream
// form (a text file may begin with its first keyword and no header), and the models the block
// names, loaded through a desktop's managers (no window, no GL context).
//
// Input: [u16 block length][the block file][the model file]. The model file is placed under
// every name the block gives its parts (names inside the work folder only).
//
// Invariants checked beyond crashes: the reader stops and answers 0 or -1; the initial size
// is never negative and the orientation is top-down or left-right; reading loads no model; a
// block that reads writes out in both forms and reads back with the same initial size and
// orientation; the binary form read back writes the very same bytes again. The parts loaded
// by name keep their names, have no mesh the graphics root cannot index nor one of a negative
// extent, write out with their
// names and read back naming the same parts; once released and swept no model and no mesh
// stays registered.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/Wnd.h"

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

// A desktop without a window or GL context, made once: its managers load the parts (textures
// are read, never uploaded).
CDesktopWnd& Desktop() {
    static CDesktopWnd* desktop = [] {
        FileSystem();
        auto* made = new CDesktopWnd(nullptr, nullptr, 0, 0, 64, 64);
        FUZZ_CHECK(made->CreateManagers(false, false, 1, 1.0f) == 0, "the desktop's managers");
        made->GetTextureManager()->Init(nullptr, 0);
        SetMeshProgramManager(made->GetProgramManager());
        return made;
    }();
    return *desktop;
}

// The component that owns the window models whose parts load.
CGUIWnd& Owner() {
    static CGUIWnd* owner = new CGUIWnd(&Desktop());
    return *owner;
}

struct SInput {
    std::string block;
    std::string model;
};

SInput Split(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    SInput input;
    input.block = in.Bytes(in.U16());
    input.model = in.Rest();
    return input;
}

std::string Join(const std::string& block, const std::string& model) {
    std::string bytes(1, static_cast<char>(block.size() & 0xFF));
    bytes += static_cast<char>((block.size() >> 8) & 0xFF);
    return bytes + block + model;
}

// Whether a part name stays inside the work folder (relative, no "..", no drive).
bool IsWorkName(const std::string& name) {
    return !name.empty() && name.size() < 200 && name[0] != '/' && name[0] != '\\' &&
           name.find("..") == std::string::npos && name.find(':') == std::string::npos;
}

// The model file under every name of read's parts that stays inside the work folder.
void PlaceModelFile(const CGUIModel& read, const std::string& model) {
    for (int i = 0; i < CGUIModel::kPartCount; ++i) {
        std::string name = read.GetPartName(i).GetText();
        if (!IsWorkName(name)) continue;
        for (char& c : name) c = c == '\\' ? '/' : c;
        const std::filesystem::path path = std::filesystem::path(fuzz::Work()) / name;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        fuzz::WriteWholeFile(path.string(), model.data(), model.size());
    }
}

// The parts read names inside the work folder, loaded by name into a window model of the owner; it is written with them and
// read back, released, and the managers swept.
void LoadParts(const CGUIModel& read) {
    {
        CGUIModel shown(&Owner());
        shown.SetOrientation(read.GetOrientation());
        shown.SetInitialSize(read.GetInitialSize());
        for (int i = 0; i < CGUIModel::kPartCount; ++i) {
            // Names outside the work folder would read the machine's own files.
            const nuk::CStr& name = read.GetPartName(i);
            if (!IsWorkName(name.GetText())) continue;
            shown.SetModelPart(i, name);
            FUZZ_CHECK(shown.GetPartName(i) == name, "a part keeps the name it was loaded by");
            CModel* part = shown.GetPart(i);
            for (int m = 0; part != nullptr && m < part->GetMeshCount(); ++m) {
                const CMesh* mesh = part->GetMesh(m);
                if (mesh == nullptr) continue;
                FUZZ_CHECK(mesh->GetVertexCount() <= CGUIModel::kMaxPartMeshVertices,
                           "a part with a mesh the graphics root cannot index");
                int width = -1, height = -1;
                mesh->GetExtent(width, height);
                FUZZ_CHECK(width >= 0 && height >= 0, "a mesh extent below 0");
            }
        }
        int width = 0, height = 0;
        shown.GetStripSize(width, height);
        shown.TileCountForLength(width, shown.GetOrientation());
        shown.HitTest(width / 2, height / 2);
        Save(shown, false, WorkPath("parts"));
        CGUIModel back(nullptr);
        FUZZ_CHECK(Load(back, WorkPath("parts")) == 0, "a block with loaded parts reads back");
        for (int i = 0; i < CGUIModel::kPartCount; ++i)
            if (shown.HasPart(i)) FUZZ_CHECK(back.GetPartName(i) == shown.GetPartName(i), "a loaded part's name reads back");
    }
    Desktop().DeleteUnusedResources();
    CModelManager& models = *Desktop().GetModelManager();
    FUZZ_CHECK(models.GetSharedCount() == 0 && models.GetExclusiveCount() == 0, "a released part stays registered");
    FUZZ_CHECK(Desktop().GetMeshManager()->GetRecordCount() == 0, "a mesh of a released part stays registered");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 17)) return 0;
    FileSystem();
    const SInput split = Split(data, size);
    // Part names are looked up from the work folder.
    fuzz::InWork inWork;
    const std::string input = WorkPath("input");
    fuzz::WriteWholeFile(input, split.block.data(), split.block.size());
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
        PlaceModelFile(model, split.model);
        LoadParts(model);
    }
    fuzz::ClearWork();
    return 0;
}

// A model of one triangle written by the desktop's model manager in either form.
std::string ModelFile(bool binary) {
    CModelManager& models = *Desktop().GetModelManager();
    auto* model = static_cast<CModel*>(models.CreateModel(MK_model, false, true));
    model->SetName("tile");
    model->AddMesh(fuzz::NewTriangle(*Desktop().GetMeshManager(), "tile"), 0);
    std::unique_ptr<SaveStream> out(CreateSaveStream(&FileSystem(), WorkPath("model").c_str(), binary, false));
    const bool saved = models.SaveModel(model, *out) == 0 && out->Close() == 0;
    out.reset();
    CBasicModelBase* release = model;
    models.ReleaseModel(release, true);
    Desktop().DeleteUnusedResources();
    return saved ? fuzz::ReadWholeFile(WorkPath("model")) : std::string();
}

// Seeds: blocks written by the block writer in both forms, blocks naming parts with a model
// file written by the model manager, and blocks with loaded parts as the writer writes them.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    FileSystem();
    fuzz::InWork inWork;
    for (const int orientation : {CGUIModel::MO_none, CGUIModel::MO_topDown, CGUIModel::MO_leftRight}) {
        CGUIModel model(nullptr);
        model.SetOrientation(orientation);
        model.SetInitialSize(orientation * 3);
        const std::string name = "o" + std::to_string(orientation);
        sink.Add(name + ".txt", Join(Save(model, false, WorkPath("seed")), ""));
        sink.Add(name + ".bin", Join(Save(model, true, WorkPath("seed")), ""));
    }
    const std::string models[2] = {ModelFile(false), ModelFile(true)};
    sink.Add("parts.txt",
             Join("MODEL0 \"interface/a.txt\"\nMODEL1 \"b.txt\"\nMODEL2 \"c\"\nINITIAL_SIZE -3\n"
                  "LEFT_RIGHT_ORIENTATION\nEND_OF_MODEL\n",
                  models[0]));
    sink.Add("cut.txt", Join("MODEL0 \"a.txt\" INITIAL_SIZE", models[1]));
    for (const bool binary : {false, true}) {
        const std::string& model = models[binary ? 1 : 0];
        fuzz::WriteWholeFile(WorkPath("tile.txt"), model.data(), model.size());
        {
            CGUIModel shown(&Owner());
            shown.SetModel0("tile.txt");
            shown.SetModel1("tile.txt");
            shown.SetOrientation(CGUIModel::MO_leftRight);
            shown.SetInitialSize(2);
            sink.Add(binary ? "tiles.bin" : "tiles.txt", Join(Save(shown, binary, WorkPath("seed")), model));
        }
        Desktop().DeleteUnusedResources();
    }
    // Tile counts at an int's extremes, and parts two billion units long.
    const std::string longQuad =
        "MODEL \"m\" MATERIAL_LIST MATERIAL 0 \"a\" END_OF_MATERIAL END_OF_MATERIAL_LIST "
        "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE MESH \"n\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 4 "
        "0 0 0 2000000000 0 0 2000000000 2000000000 0 0 2000000000 0 PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST "
        "COUNT 6 0 2 1 0 3 2 END_OF_GROUP 0 END_OF_MESH \"n\" END_OF_MODEL";
    for (const char* size : {"2147483647", "-2147483648", "-100000"}) {
        for (const char* orientation : {"LEFT_RIGHT_ORIENTATION", "UP_DOWN_ORIENTATION"}) {
            const std::string block = std::string("MODEL0 \"tile.txt\" MODEL1 \"tile.txt\" MODEL2 \"tile.txt\" ") +
                                      orientation + " INITIAL_SIZE " + size + " END_OF_MODEL\n";
            const std::string name = std::string("extreme-") + (size[0] == '-' ? size + 1 : size) + "-" + orientation;
            sink.Add(name + ".txt", Join(block, models[0]));
            sink.Add(name + "-long.txt", Join(block, longQuad));
        }
    }
    fuzz::ClearWork();
}
