// The window model of GUI components: its MODEL block in both token-stream forms, its
// parts loaded through the desktop's model manager under the GUI's texture defaults, the
// strip its parts make along the orientation, and its copies.

#include "libkestle/gui/GUIModel.h"

#include <memory>
#include <string>

#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/TgaWriter.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/gui/ToolTip.h"
#include "libkestle/gui/WndManager.h"
#include "GuiModelFiles.h"
#include "support/GuiFilesTest.h"

namespace {

using gui_model_test::QuadModelText;
using gui_model_test::TexturedModelText;

// A MODEL file whose one mesh has vertices vertices (one triangle drawn).
std::string ManyVertexModelText(int vertices) {
    std::string text =
        "MODEL \"big\" MATERIAL_LIST MATERIAL 0 \"a\" END_OF_MATERIAL END_OF_MATERIAL_LIST "
        "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE "
        "MESH \"n\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS " + std::to_string(vertices);
    text.reserve(text.size() + static_cast<size_t>(vertices) * 8);
    for (int i = 0; i < vertices; ++i) text += i % 2 ? " 1 1 0" : " 0 0 0";
    text += " PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 END_OF_MESH \"n\" END_OF_MODEL";
    return text;
}

class GuiModelTest : public gui_test::GuiFilesTest {
protected:
    // The base set-up comes first, because the steps after it use the harness. The first and last
    // parts are 10 x 8 and the middle one is 20 x 12, so a measured size tells which part it came
    // from.
    void SetUp() override {
        GuiFilesTest::SetUp();
        owner_ = MakeWnd<CGUIWnd>("owner", 0, 0, 100, 100);
        WriteTestFile("first.txt", QuadModelText(10, 8));
        WriteTestFile("middle.txt", QuadModelText(20, 12));
        WriteTestFile("last.txt", QuadModelText(10, 8));
    }
    void TearDown() override {
        delete owner_;
        GuiFilesTest::TearDown();
    }

    CModelManager* Models() { return Desktop()->GetModelManager(); }

    // Reads block (a MODEL block's body) from a text in memory into model.
    static int ReadBlock(CGUIModel& model, const char* block) {
        // The answer is the reader's own: 0 for a block read up to its END_OF_MODEL, -1 for a bad
        // or truncated one.
        std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(block));
        return model.LoadFromSream(*s);
    }
    // Writes model's body and the END_OF_MODEL the window level adds into file.
    static void WriteBlock(CGUIModel& model, const char* file, bool binary) {
        std::unique_ptr<SaveStream> s(CreateSaveStream(g_vfs, nuk::CStr(file), binary, false));
        s->Begin("GUI");
        EXPECT_EQ(0, model.SaveToStream(*s));
        // SaveToStream leaves out the closing key, while the reader fails without one, so it is
        // written here from a keyword table of its own.
        static const char* const kEnd[] = {"END_OF_MODEL"};
        static const int kEndId[] = {1};
        s->SetKeywords(kEnd, kEndId, nullptr, 1);
        s->WriteKeyLine(1);
        EXPECT_EQ(0, s->Close());
    }
    static int ReadBlockFile(CGUIModel& model, const char* file) {
        std::unique_ptr<LoadStream> s(OpenLoadStream(g_vfs, file));
        // -2 sets a file that could not be opened apart from the reader's own -1.
        return s != nullptr ? model.LoadFromSream(*s) : -2;
    }

    CGUIWnd* owner_ = nullptr;  // not listed with the manager: the test deletes it
};

// Orientation is 1 for top-down and 2 for left-right, and when both keys are given the last one
// counts. HasInitialSize tells whether the key was there, not what it held: -3 gives size 0 but
// still counts as given.
TEST_F(GuiModelTest, ModelBlockReadsNamesOrientationAndSize) {
    struct SCase {
        const char* block;
        int answer;
        int initialSize;
        int orientation;
        const char* model0;
        const char* model2;
        bool hasInitialSize;
    };
    const SCase cases[] = {
        {"MODEL0 \"a.txt\" MODEL2 \"c.txt\" INITIAL_SIZE 4 LEFT_RIGHT_ORIENTATION END_OF_MODEL", 0, 4, 2, "a.txt",
         "c.txt", true},
        // A negative size is no size; the default orientation is top-down.
        {"INITIAL_SIZE -3 END_OF_MODEL", 0, 0, 1, "", "", true},
        {"LEFT_RIGHT_ORIENTATION UP_DOWN_ORIENTATION END_OF_MODEL", 0, 0, 1, "", "", false},
        {"END_OF_MODEL", 0, 0, 1, "", "", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.block);
        CGUIModel model(owner_);
        EXPECT_EQ(c.answer, ReadBlock(model, c.block));
        EXPECT_EQ(c.initialSize, model.GetInitialSize());
        EXPECT_EQ(c.orientation, model.GetOrientation());
        EXPECT_STREQ(c.model0, model.GetPartName(0).GetText());
        EXPECT_STREQ(c.model2, model.GetPartName(2).GetText());
        EXPECT_EQ(c.hasInitialSize, model.HasInitialSize());
        // Reading names the parts and loads none.
        EXPECT_FALSE(model.HasPart(0));
    }
}

// The first case has a key the block does not know. The others end too early: after a value,
// before the value of INITIAL_SIZE, before the name of MODEL1, and with no text at all; these four
// share one report.
TEST_F(GuiModelTest, BadOrTruncatedModelBlockFailsWithItsReport) {
    struct SCase {
        const char* block;
        const char* message;
    };
    const SCase cases[] = {
        {"MODEL0 \"a.txt\" TEXT END_OF_MODEL", "Incorrect key in CGUIModel::LoadFromSream(), tmp: TEXT\n"},
        {"MODEL0 \"a.txt\" INITIAL_SIZE 2", "in CGUIModel::LoadFromSream(): no END_OF_MODEL\n"},
        {"INITIAL_SIZE", "in CGUIModel::LoadFromSream(): no END_OF_MODEL\n"},
        {"MODEL1", "in CGUIModel::LoadFromSream(): no END_OF_MODEL\n"},
        {"", "in CGUIModel::LoadFromSream(): no END_OF_MODEL\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.block);
        CGUIModel model(owner_);
        BeginConsoleCapture();
        EXPECT_EQ(-1, ReadBlock(model, c.block));
        const std::string console = ConsoleText();
        EXPECT_NE(std::string::npos, console.find(c.message)) << console;
        EXPECT_NE(std::string::npos, console.find("<GUI_ERROR>")) << console;
    }
}

// 2147483647 still fits a 32-bit int, so it is the key's own range that cuts it to 1000000. The
// block counts as read all the same and the answer stays 0.
TEST_F(GuiModelTest, ASizeBeyondTheRangeIsReportedUnderItsKey) {
    WriteTestFile("size.txt", "INITIAL_SIZE 2147483647 END_OF_MODEL");
    CGUIModel model(owner_);
    BeginConsoleCapture();
    EXPECT_EQ(0, ReadBlockFile(model, "size.txt"));
    const std::string console = ConsoleText();
    EXPECT_NE(std::string::npos, console.find("INITIAL_SIZE 2147483647 lies outside -1000000..1000000; 1000000 is used"))
        << console;
    EXPECT_EQ(1000000, model.GetInitialSize());
}

// Part 0 is unnamed and part 2 fails to load, so only MODEL1 is written, and the other two come
// back with empty names.
TEST_F(GuiModelTest, WrittenBlockHoldsLoadedPartsOnlyAndReadsBackInBothForms) {
    CGUIModel model(owner_);
    model.SetOrientation(CGUIModel::MO_leftRight);
    BeginConsoleCapture();
    EXPECT_NE(nullptr, model.SetModel1("middle.txt"));
    // A part whose file does not load keeps its name and is not written.
    EXPECT_EQ(nullptr, model.SetModel2("missing.txt"));
    EXPECT_NE(std::string::npos, ConsoleText().find("Failed to load model in CGUIModel::LoadModel()\n"));
    EXPECT_STREQ("missing.txt", model.GetPartName(2).GetText());

    WriteBlock(model, "block.txt", false);
    // The exact text pins the format: the header carries the name given to Begin, lines end in CR
    // LF, and INITIAL_SIZE is written even when it is 0.
    EXPECT_EQ("#!TXT#GUI#\r\nINITIAL_SIZE 0\r\nMODEL1 \"middle.txt\"\r\nLEFT_RIGHT_ORIENTATION\r\nEND_OF_MODEL\r\n",
              ReadTestFile("block.txt"));
    // The binary round has to come last: both rounds write the same file, and the check after the
    // loop looks at the binary form left in it.
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        WriteBlock(model, "block.bin", binary);
        CGUIModel back(owner_);
        ASSERT_EQ(0, ReadBlockFile(back, "block.bin"));
        EXPECT_EQ(CGUIModel::MO_leftRight, back.GetOrientation());
        EXPECT_STREQ("", back.GetPartName(0).GetText());
        EXPECT_STREQ("middle.txt", back.GetPartName(1).GetText());
        EXPECT_STREQ("", back.GetPartName(2).GetText());
    }
    // The binary form stores the keywords by name.
    EXPECT_NE(std::string::npos, ReadTestFile("block.bin").find("LEFT_RIGHT_ORIENTATION"));
}

// Parts are counted, not copied: "first.txt" and "FIRST.txt" give the manager's one CModel.
// Dropping the last use brings the count to 0 but leaves the model registered, so the pointer can
// still be read after the inner block.
TEST_F(GuiModelTest, PartsShareTheManagersModelAndReleaseItWithoutDeleting) {
    CModel* shared = nullptr;
    {
        CGUIModel a(owner_);
        CGUIModel b(owner_);
        shared = a.SetModel0("first.txt");
        ASSERT_NE(nullptr, shared);
        EXPECT_EQ(shared, b.SetModel0("FIRST.txt"));
        EXPECT_EQ(2, shared->GetUsage());
        // Naming the part anew with an empty name releases it and says nothing.
        BeginConsoleCapture();
        EXPECT_EQ(nullptr, b.SetModel0(""));
        EXPECT_EQ("", ConsoleText());
        EXPECT_EQ(1, shared->GetUsage());
        EXPECT_FALSE(b.HasPart(0));
    }
    // Unused, still registered for the next window that asks for it.
    EXPECT_TRUE(Models()->IsRegistered(shared, nullptr));
    EXPECT_EQ(0, shared->GetUsage());
}

// The guard changes the defaults for its lifetime only. The filter values 5 and 3 differ from the
// guard's 0, so a missing restore would show, and the part that fails to load checks that the
// defaults come back on that path too.
TEST_F(GuiModelTest, TextureDefaultsAreNearestWhileLoadingAndRestoredAfter) {
    CTextureManager* textures = Desktop()->GetTextureManager();
    textures->SetDefaultFilters(CTextureManager::tf_linear, 5);
    textures->SetDefaultMipmaps(false);
    {
        CGUIModelTextureDefaults defaults(textures);
        EXPECT_EQ(0, textures->GetDefaultTexParams().min_filter);
        EXPECT_EQ(0, textures->GetDefaultTexParams().mag_filter);
        EXPECT_FALSE(textures->GetDefaultMipmaps());
    }
    EXPECT_EQ(5, textures->GetDefaultTexParams().min_filter);
    EXPECT_EQ(CTextureManager::tf_linear, textures->GetDefaultTexParams().mag_filter);
    // Mipmaps are on after the guard although they were off before it; only the filters return to
    // their earlier values.
    EXPECT_TRUE(textures->GetDefaultMipmaps());

    CGUIModel model(owner_);
    textures->SetDefaultFilters(CTextureManager::tf_linear, 3);
    ASSERT_NE(nullptr, model.SetModel0("first.txt"));
    EXPECT_EQ(nullptr, model.SetModel1("missing.txt"));
    EXPECT_EQ(3, textures->GetDefaultTexParams().min_filter);
    EXPECT_EQ(CTextureManager::tf_linear, textures->GetDefaultTexParams().mag_filter);
    EXPECT_TRUE(textures->GetDefaultMipmaps());
}

// Each model gets an image of its own, so that the settings of one load cannot show up in the
// record read for the other.
TEST_F(GuiModelTest, TexturesOfGuiModelsAreUnfilteredAndWithoutMipmaps) {
    for (const char* image : {"gui.tga", "scene.tga"}) {
        CTgaWriter tga(4, 4, 24, 200, 100, 50);
        ASSERT_EQ(0, tga.Save(image));
    }
    WriteTestFile("gui.txt", TexturedModelText("gui.tga"));
    WriteTestFile("scene.txt", TexturedModelText("scene.tga"));
    CTextureManager* textures = Desktop()->GetTextureManager();
    // Goes from the model's first material to the texture in its slot 0 and on to the manager's
    // record, where the settings used for the load are kept.
    auto textureOf = [&](CModel* model) {
        IMaterialManager* materials = model->GetMaterialManager();
        return textures->GetRecord(materials->GetTextureId(model->GetMaterialId(0), 0));
    };
    CGUIModel model(owner_);
    CModel* gui = model.SetModel0("gui.txt");
    ASSERT_NE(nullptr, gui);
    const STextureRecord* guiTexture = textureOf(gui);
    ASSERT_NE(nullptr, guiTexture);
    EXPECT_EQ(0, guiTexture->texParams.min_filter);
    EXPECT_EQ(0, guiTexture->texParams.mag_filter);
    EXPECT_FALSE(guiTexture->mipmaps);
    // The same kind of file loaded by the rest of the engine keeps the engine's defaults.
    CModel* scene = Models()->LoadModel("scene.txt", true);
    ASSERT_NE(nullptr, scene);
    const STextureRecord* sceneTexture = textureOf(scene);
    ASSERT_NE(nullptr, sceneTexture);
    EXPECT_NE(0, sceneTexture->texParams.min_filter);
    EXPECT_TRUE(sceneTexture->mipmaps);
    CBasicModelBase* release = scene;
    Models()->ReleaseModel(release, true);
}

// Along the orientation the strip is the first part, the middle part as many times as the initial
// size says, and the last part. Across it, it measures as much as the middle part, the largest one
// here.
TEST_F(GuiModelTest, StripTilesTheMiddlePartAlongTheOrientation) {
    CGUIModel model(owner_);
    ASSERT_NE(nullptr, model.SetModel0("first.txt"));
    int width = -1;
    int height = -1;
    // Without a middle part the first part's size.
    ASSERT_TRUE(model.GetStripSize(width, height));
    EXPECT_EQ(10, width);
    EXPECT_EQ(8, height);
    ASSERT_NE(nullptr, model.SetModel1("middle.txt"));
    ASSERT_NE(nullptr, model.SetModel2("last.txt"));
    EXPECT_EQ(20, model.GetMiddlePartWidth());
    EXPECT_EQ(12, model.GetMiddlePartHeight());
    model.SetInitialSize(3);

    struct SCase {
        int orientation;
        bool sized;
        int width, height;
    };
    // Left-right gives 10 + 60 + 10 = 80 across, top-down 8 + 36 + 8 = 52 down. Without an
    // orientation there is no strip and the outputs keep the -1 set before the call.
    const SCase cases[] = {
        {CGUIModel::MO_leftRight, true, 10 + 3 * 20 + 10, 12},
        {CGUIModel::MO_topDown, true, 20, 8 + 3 * 12 + 8},
        {CGUIModel::MO_none, false, -1, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.orientation);
        model.SetOrientation(c.orientation);
        width = height = -1;
        EXPECT_EQ(c.sized, model.GetStripSize(width, height));
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
    }

    // Asked lengths are cut to whole middle parts: (length, tiles, fitted length) left-right.
    const int fits[][3] = {{80, 3, 80}, {99, 3, 80}, {100, 4, 100}, {39, 0, 20}, {5, 0, 20}, {-7, 0, 20}};
    // The ends take 10 + 10 = 20 and each tile 20. 99 leaves 79, which holds 3 tiles, so 80 fits,
    // while 100 leaves 80 and holds 4. Lengths too short for a tile give 0, not a negative count,
    // and the fitted length stays at 20.
    for (const auto& fit : fits) {
        SCOPED_TRACE(fit[0]);
        EXPECT_EQ(fit[1], model.TileCountForLength(fit[0], CGUIModel::MO_leftRight));
        EXPECT_EQ(fit[2], model.FitLength(fit[0], CGUIModel::MO_leftRight));
    }
    EXPECT_EQ(2, model.TileCountForLength(41, CGUIModel::MO_topDown));  // 8 + 2 x 12 + 8 = 40
}

TEST_F(GuiModelTest, ComponentTakesTheSizeOfItsWindowModel) {
    CGUIWnd* wnd = MakeWnd<CGUIWnd>("sized", 0, 0, 5, 5);
    auto* model = new CGUIModel(wnd);
    wnd->SetWindowModel(model);
    ASSERT_EQ(0, ReadBlock(*model, "MODEL0 \"first.txt\" MODEL1 \"middle.txt\" MODEL2 \"last.txt\" "
                                     "INITIAL_SIZE 3 LEFT_RIGHT_ORIENTATION END_OF_MODEL"));
    // Reading the block only stored the names, so each part is set to its own name here to load
    // it.
    for (int i = 0; i < CGUIModel::kPartCount; ++i) model->SetModelPart(i, model->GetPartName(i));
    wnd->UpdateBoundingBox();
    EXPECT_EQ(80, wnd->GetWidth());
    EXPECT_EQ(12, wnd->GetHeight());
    // Hits follow the parts' meshes, not the component's rectangle: 10 x 8, three tiles of
    // 20 x 12, 10 x 8.
    const struct {
        int x, y;
        bool hit;
    } points[] = {{5, 4, true}, {5, 10, false}, {15, 10, true}, {65, 11, true}, {75, 4, true}, {75, 10, false},
                  {80, 4, false}, {-1, 4, false}};
    // The first part covers x from 0 to 10, the tiles 10 to 70 and the last part 70 to 80. So y =
    // 10 misses at x = 5 and 75, where the parts are only 8 high, but hits at 15. x = 80 is
    // already past the edge.
    for (const auto& p : points) EXPECT_EQ(p.hit, wnd->HitTest(p.x, p.y, false)) << p.x << "," << p.y;

    // An asked length is cut to whole middle parts, and the tile count follows.
    EXPECT_EQ(100, wnd->FitLengthToModel(119, CGUIModel::MO_leftRight));
    // FitLengthToModel only calculates: (119 - 20) / 20 gives 4 whole tiles and a length of 100,
    // but the model keeps its 3. SetLengthFitToModel below gives the same answer and also applies
    // it.
    EXPECT_EQ(3, model->GetInitialSize());
    EXPECT_EQ(100, wnd->SetLengthFitToModel(119, CGUIModel::MO_leftRight));
    EXPECT_EQ(4, model->GetInitialSize());
    EXPECT_EQ(100, wnd->GetWidth());

    // A block that asked for no tiles keeps the component's size; a bar that draws nothing
    // when empty takes none.
    model->SetInitialSize(0);
    // The two ends alone would be 20 wide, yet the component's 100 is kept, until
    // SetDrawNothingWhenZero makes zero tiles mean zero size.
    wnd->UpdateBoundingBox();
    EXPECT_EQ(100, wnd->GetWidth());
    model->SetDrawNothingWhenZero(true);
    wnd->UpdateBoundingBox();
    EXPECT_EQ(0, wnd->GetWidth());
    EXPECT_EQ(0, wnd->GetHeight());
    delete wnd;
}

// The window makes its CGUIModel when a part is first named and drops it when the last name is
// cleared, so a pointer from GetWindowModel must not be kept across SetModelPart. Without a model
// the getters answer with an empty name and size 0.
TEST_F(GuiModelTest, EditorModelPartsMakeAndDropTheWindowModel) {
    CGUIWnd* wnd = AddMainWnd<CGUIWnd>("edited", 10, 10, 50, 50);
    EXPECT_STREQ("", wnd->GetModelPartName(1).GetText());
    EXPECT_EQ(0, wnd->GetComponentSize());
    CModel* middle = wnd->SetModelPart(1, "middle.txt");
    ASSERT_NE(nullptr, middle);
    ASSERT_NE(nullptr, wnd->GetWindowModel());
    EXPECT_FALSE(wnd->HasNoModelFlag());
    EXPECT_STREQ("middle.txt", wnd->GetModelPartName(1).GetText());
    // Top-down by default, no tiles yet: only the width of the middle part.
    EXPECT_EQ(20, wnd->GetWidth());
    // There are no end parts and 0 tiles, so nothing adds height; two tiles below give 2 x 12 =
    // 24.
    EXPECT_EQ(0, wnd->GetHeight());
    wnd->SetComponentSize(2);
    EXPECT_EQ(24, wnd->GetHeight());
    // The same name again changes nothing.
    EXPECT_EQ(middle, wnd->SetModelPart(1, "middle.txt"));
    EXPECT_EQ(1, middle->GetUsage());

    // Fit without an orientation: the first part stretched to the component, and back.
    wnd->SetModelPart(0, "first.txt");
    // The base length comes from part 0, which is 10 x 8, though a middle part of 20 x 12 is
    // loaded too.
    EXPECT_EQ(10, wnd->GetModelBaseLength(CGUIModel::MO_leftRight));
    EXPECT_EQ(8, wnd->GetModelBaseLength(CGUIModel::MO_topDown));
    wnd->SetModelOrientation(CGUIModel::MO_none);
    wnd->SetWidth(40, true);
    wnd->SetHeight(16, true);
    // Type 1 stretches the first part to the component: 40 / 10 = 4 across and 16 / 8 = 2 down.
    // Setting the scale works the other way and gives a width of 10 x 1.5 = 15.
    wnd->SetModelScaleType(1);
    EXPECT_FLOAT_EQ(4.0f, wnd->GetModelScaleX());
    EXPECT_FLOAT_EQ(2.0f, wnd->GetModelScaleY());
    wnd->SetModelScaleX(1.5f);
    EXPECT_EQ(15, wnd->GetWidth());

    // Naming every part empty drops the window model: the dummy style draws again.
    wnd->SetModelPart(1, "");
    // Part 0 is still named, so clearing part 1 is not enough to drop the model.
    ASSERT_NE(nullptr, wnd->GetWindowModel());
    wnd->SetModelPart(0, "");
    EXPECT_EQ(nullptr, wnd->GetWindowModel());
    EXPECT_TRUE(wnd->HasNoModelFlag());
    EXPECT_EQ(0, middle->GetUsage());
    Advance(1);  // the frame rebuilds the window's graphics without the model
}

// A mesh of exactly 65535 vertices still loads and one more is refused. The refused part keeps its
// name, as a missing file does, so a name alone does not tell that a part is loaded.
TEST_F(GuiModelTest, PartWithMoreVerticesThanSixteenBitIndicesReachIsRefused) {
    WriteTestFile("big.txt", ManyVertexModelText(CGUIModel::kMaxPartMeshVertices + 1));
    WriteTestFile("edge.txt", ManyVertexModelText(CGUIModel::kMaxPartMeshVertices));
    CGUIModel model(owner_);
    BeginConsoleCapture();
    EXPECT_EQ(nullptr, model.SetModel0("big.txt"));
    const std::string console = ConsoleText();
    EXPECT_NE(std::string::npos, console.find("\"big.txt\": mesh 0 has 65536 vertices, more than 65535")) << console;
    EXPECT_STREQ("big.txt", model.GetPartName(0).GetText());
    EXPECT_NE(nullptr, model.SetModel1("edge.txt"));
}

// The copy takes over the names, size, orientation and colour and loads the parts by name. The
// part loaded in the source is shared, so its usage goes from 1 to 2. The missing one is tried
// again, fails with a report and keeps its name.
TEST_F(GuiModelTest, CopyLoadsThePartsAgainByName) {
    CGUIModel source(owner_);
    ASSERT_NE(nullptr, source.SetModel0("first.txt"));
    source.SetModel2("missing.txt");
    source.SetOrientation(CGUIModel::MO_leftRight);
    source.SetInitialSize(2);
    source.SetColor(0.5f, 0.25f, 1.0f, 0.75f);
    CGUIWnd* other = MakeWnd<CGUIWnd>("other", 0, 0, 10, 10);
    BeginConsoleCapture();
    {
        CGUIModel copy(source, other);
        EXPECT_NE(std::string::npos, ConsoleText().find("Failed to load model2 while coppying controls.\n"));
        EXPECT_EQ(other, copy.GetOwner());
        EXPECT_EQ(source.GetPart(0), copy.GetPart(0));
        EXPECT_EQ(2, source.GetPart(0)->GetUsage());
        EXPECT_FALSE(copy.HasPart(2));
        EXPECT_STREQ("missing.txt", copy.GetPartName(2).GetText());
        EXPECT_EQ(2, copy.GetInitialSize());
        EXPECT_EQ(CGUIModel::MO_leftRight, copy.GetOrientation());
        EXPECT_EQ(0.25f, copy.GetColor()[1]);
    }
    // A copy of a model without any part name has nothing to load.
    CGUIModel empty(owner_);
    CGUIModel emptyCopy(empty, other);
    EXPECT_EQ(1, Rls("Attempt to reload empty models for GUI component\n"));
    delete other;
}

TEST_F(GuiModelTest, MemoryReportCountsTheNames) {
    CGUIModel model(owner_);
    EXPECT_EQ(0, ReadBlock(model, "MODEL0 \"abc\" MODEL2 \"de\" END_OF_MODEL"));
    CMemUsageList list;
    model.GetMemUsage(list);
    ASSERT_EQ(1u, list.Size());
    EXPECT_STREQ("GUIModel", list[0].className);
    // 92 for the model itself, then each name with its ending zero: "abc" takes 4 and "de" 3. The
    // empty name of part 1 adds nothing.
    EXPECT_EQ(92 + 4 + 3, list[0].byteCount);
}

TEST_F(GuiModelTest, AWindowReportsItsTextItsModelItselfThenItsChildren) {
    CGUIWnd* wnd = MakeWnd<CGUIWnd>("reported", 0, 0, 50, 50);
    auto* model = new CGUIModel(wnd);
    wnd->SetWindowModel(model);
    ASSERT_NE(nullptr, model->SetModel0("first.txt"));
    AddChild<CGUIWnd>(wnd, "child", 0, 0, 10, 10);
    CMemUsageList list;
    wnd->GetMemUsage(list);
    // The child's own text and window entries join the labels its parent opened.
    ASSERT_EQ(3u, list.Size());
    EXPECT_STREQ("GUIText", list[0].className);
    // The window and its child add one text object each under the same label, while only the
    // window has a model.
    EXPECT_EQ(2, list[0].objectCount);
    EXPECT_STREQ("GUIModel", list[1].className);
    EXPECT_EQ(1, list[1].objectCount);
    EXPECT_EQ(92 + 10, list[1].byteCount);
    EXPECT_STREQ("GUIWnd", list[2].className);
    EXPECT_EQ(868 + 4 + 868, list[2].byteCount);
    delete wnd;
}

class GuiModelTexAnimTest : public GuiModelTest {
protected:
    // A window model on wnd whose first part is a quad of its own file and its own texture
    // (file + ".tga"), so that no other part shares its texture animation, which plays since
    // the load.
    CModel* GiveTexturedModel(CGUIDrawable* wnd, const std::string& file) {
        // The image name is the whole file name plus the ending, so own.txt uses own.txt.tga.
        CTgaWriter tga(4, 4, 24, 200, 100, 50);
        EXPECT_EQ(0, tga.Save((file + ".tga").c_str()));
        WriteTestFile(file, TexturedModelText(file + ".tga"));
        auto* model = new CGUIModel(wnd);
        wnd->SetWindowModel(model);
        return model->SetModel0(file.c_str());
    }
    static bool IsPlaying(CModel* part) {
        return part->GetMaterialManager()->IsTexAnimPlaying(part->GetMaterialId(0));
    }
};

// Both models play from their load on, so they are stopped first; otherwise the restart could not
// be seen. StopModelTexAnims on the window reaches its child as well.
TEST_F(GuiModelTexAnimTest, ANewTextColourStatePlaysTheWindowsOwnModelAgain) {
    CGUIWnd* wnd = AddMainWnd<CGUIWnd>("stated", 0, 0, 50, 50);
    CModel* own = GiveTexturedModel(wnd, "own.txt");
    CGUIWnd* child = AddChild<CGUIWnd>(wnd, "child", 0, 0, 10, 10);
    CModel* childs = GiveTexturedModel(child, "child.txt");
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, childs);
    EXPECT_TRUE(IsPlaying(own));
    wnd->StopModelTexAnims();
    EXPECT_FALSE(IsPlaying(own));
    EXPECT_FALSE(IsPlaying(childs));
    wnd->SetTextColorState(1);
    EXPECT_TRUE(IsPlaying(own));
    EXPECT_FALSE(IsPlaying(childs));  // the window's own model only
}

// Showing restarts the child's model too, unlike the text colour state in the test above. The tool
// tip must be hidden at the start, so that Show really changes its state.
TEST_F(GuiModelTexAnimTest, ShowingTheToolTipPlaysItsModelAndItsChildrensAgain) {
    CGUIToolTip& tip = *Gui().GetToolTip();
    ASSERT_TRUE(tip.IsHidden());
    CModel* own = GiveTexturedModel(&tip, "tip.txt");
    CGUIWnd* child = AddChild<CGUIWnd>(&tip, "child", 0, 0, 10, 10);
    CModel* childs = GiveTexturedModel(child, "child.txt");
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, childs);
    tip.StopModelTexAnims();
    ASSERT_FALSE(IsPlaying(own));
    ASSERT_FALSE(IsPlaying(childs));
    tip.Show();
    EXPECT_TRUE(IsPlaying(own));
    EXPECT_TRUE(IsPlaying(childs));
}

}  // namespace
