/*
 * Feeds model files written as text through a model manager and checks what comes out: the model's
 * kind, meshes and material ids, the load result, the messages logged, and the text written on
 * saving. Small builders make the pieces of a body, and a shared fixture writes them to a file,
 * loads it, saves the model back and releases it. The fixture's managers are asked what they still
 * hold after the models are released, so the release has to come first. Further tests compare a
 * running work counter or the bytes held at a small and a large size, to show that reading cost
 * grows with the content.
 */
#include "libkestle/core/models/Model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/models/Helper.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/models/TestMaterialManager.h"
#include "support/HeldBytes.h"

namespace {

using models_test::Contains;

// A mesh block of one triangle named name (after the model's MESH keyword).
std::string Triangle(const std::string& name) {
    // The text starts at the name, so the caller puts "MESH " in front. The name stands both at
    // the start and after END_OF_MESH, so a very long name shows up twice in the block.
    return "\"" + name +
           "\"\r\n"
           "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\n"
           "VERTS 3\r\n"
           "0 0 0\r\n"
           "1 0 0\r\n"
           "0 1 0\r\n"
           "GENERIC_ATTRIBS\r\n"
           "GENERIC_ATTRIBS_END\r\n"
           "PRIMITIVE_GEOMETRY_GROUPS 1\r\n"
           "GROUP 0 TYPE_LIST\r\n"
           "COUNT 3\r\n"
           "0 1 2\r\n"
           "END_OF_GROUP 0\r\n"
           "END_OF_MESH \"" +
           name + "\"\r\n";
}

// A data-only material list as its manager writes it (after the model's MATERIAL_LIST).
std::string DummyList(std::initializer_list<const char*> names) {
    // Spaces and line ends are part of the result here, because one test compares a saved model
    // with this text character for character.
    std::string text = "MATERIAL_LIST\r\n";
    // The number is the position in the list, which is what the USES entries of a material table
    // refer to: {"stone", "wood"} gives MATERIAL 0 "stone" and MATERIAL 1 "wood".
    int i = 0;
    for (const char* name : names)
        text += "  MATERIAL " + std::to_string(i++) + " \"" + name + "\"\r\n  END_OF_MATERIAL\r\n";
    return text + "END_OF_MATERIAL_LIST\r\n";
}

// The same list in a looser layout, without indentation and with END_OF_MATERIAL on the material's
// own line. It serves as input for both MODEL and DUMMY_MODEL bodies where the saved list is not
// compared with it. An empty list still gives the opening and closing keywords.
std::string List(std::initializer_list<const char*> names) {
    std::string text = "MATERIAL_LIST\r\n";
    int i = 0;
    for (const char* name : names) text += "MATERIAL " + std::to_string(i++) + " \"" + name + "\" END_OF_MATERIAL\r\n";
    return text + "END_OF_MATERIAL_LIST\r\n";
}

// Fixture with one manager of each sort. models_ gets the addresses of the other three, so it is
// declared after them and is destroyed before them.
class ModelBodyTest : public models_test::ModelTest {
protected:
    // Loads text (tag and body) through the model manager as file name.
    CBasicModelBase* Load(const std::string& name, const std::string& text) {
        // The name matters beyond the file itself, since load errors quote it, as in Model
        // "cut.txt": and so on. A refused body still gives a model here: the failure shows in
        // GetLoadResult() as -1, and the caller has to release that model too.
        WriteTestFile(name, text);
        return models_.Load(name.c_str(), false, false);
    }
    std::string SaveText(CBasicModelBase* model) {
        {
            // The inner block ends the stream's life before the file is read back, and Close()
            // must answer 0, so a failed write shows here and not as a puzzling text difference
            // later.
            txtSaveStream out("out.txt", g_vfs);
            models_.SaveModel(model, out);
            EXPECT_EQ(0, out.Close());
        }
        return ReadTestFile("out.txt");
    }
    void Release(CBasicModelBase*& model) { EXPECT_TRUE(models_.ReleaseModel(model, true)); }

    // The data-only material manager's id of the material called name (made when there is none).
    int DummyId(const char* name) { return dummyMaterials_.AddDummyMaterial(name, ""); }
    // Whether every data-only material was given back: once the unused ones are deleted,
    // only the empty material is left.
    bool AllDummyMaterialsReleased() {
        // Deleting comes before counting: a material that some model still refers to is not
        // unused, survives the deletion and lifts the count above 1. Call this after the models
        // are released.
        dummyMaterials_.DeleteAllUnusedMaterials();
        return dummyMaterials_.GetMaterialCount() == 1;
    }

    models_test::TestMaterialManager materials_;
    CDummyMaterialManager dummyMaterials_{nullptr};
    CMeshManager meshes_;
    CModelManager models_{&materials_, &dummyMaterials_, &meshes_};
};

// ---- DUMMY_MODEL -----------------------------------------------------------------------------

TEST_F(ModelBodyTest, DummyModelWritesItsBodyInTheWriterOrder) {
    // The input is already in the exact form the writer gives: tag line, name, version, source
    // file, list, table, meshes. Loading and saving must return it unchanged, so a change in the
    // writer's order or spacing has to be made here as well.
    const std::string text = "#!TXT#DUMMY_MODEL#\r\nDUMMY_MODEL \"box\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n" +
                             DummyList({"stone", "wood"}) +
                             "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nMESH 1 USES 1\r\nEND_OF_MATERIAL_TABLE\r\n"
                             "MESH " + Triangle("a") + "MESH " + Triangle("b") + "END_OF_MODEL\r\n";
    CBasicModelBase* model = Load("box.txt", text);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(MK_dummyModel, model->GetKind());
    EXPECT_EQ(0, model->GetLoadResult());
    // The file holds list positions, while the model holds the manager's ids. DummyId finds the
    // material by name, so the check does not depend on which numbers the manager hands out.
    EXPECT_EQ(DummyId("stone"), model->GetMaterialId(0));
    EXPECT_EQ(DummyId("wood"), model->GetMaterialId(1));
    EXPECT_EQ(text, SaveText(model)) << "written";
    Release(model);
    EXPECT_TRUE(AllDummyMaterialsReleased());
    EXPECT_EQ(0u, meshes_.GetRecordCount());
}

TEST_F(ModelBodyTest, DummyTableRowsAreSortedByMeshIndex) {
    // The row of mesh 1 stands first in the file. Taking rows in file order would give mesh 0 the
    // material "first"; after sorting by mesh index it gets its own row, USES 1, which is
    // "second".
    const std::string text = "DUMMY_MODEL \"m\" " + List({"first", "second"}) +
                             "MATERIAL_TABLE MESH 1 USES 0 MESH 0 USES 1 END_OF_MATERIAL_TABLE MESH " + Triangle("a") +
                             "END_OF_MODEL";
    CBasicModelBase* model = Load("m.txt", text);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(DummyId("second"), model->GetMaterialId(0));
    Release(model);
}

TEST_F(ModelBodyTest, SavingTurnsMaterialIdsIntoListPositionsOfFirstUse) {
    CBasicModelBase* model = models_.CreateModel(MK_dummyModel, false, false);
    auto* dummy = static_cast<CDummyModel*>(model);
    const int seven = DummyId("seven"), four = DummyId("four");
    // "seven" is used twice on purpose. Walking the meshes gives seven position 0 and four
    // position 1, and the third mesh finds seven again, so the list has two entries and the rows
    // read 0, 1, 0.
    for (int id : {seven, four, seven}) dummy->AddMesh(meshes_.CreateMesh(0, nullptr), id);
    const std::string written = SaveText(model);
    EXPECT_TRUE(Contains(written, "  MATERIAL 0 \"seven\"\r\n  END_OF_MATERIAL\r\n  MATERIAL 1 \"four\"\r\n  END_OF_MATERIAL\r\n"))
        << written;
    EXPECT_TRUE(Contains(written, "MESH 0 USES 0\r\nMESH 1 USES 1\r\nMESH 2 USES 0\r\n"));
    // The model was made in code and never given a name, so the writer puts "noname model" in its
    // place.
    EXPECT_TRUE(Contains(written, "DUMMY_MODEL \"noname model\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE")) << written;
    Release(model);
}

TEST_F(ModelBodyTest, UnknownKeywordEndsTheBodyWhichCountsAsRead) {
    // SURPRISE stops the reading with a logged error, yet the load result stays 0 and mesh "a" is
    // kept. This differs from a file that ends too early, which gives -1.
    CBasicModelBase* model = Load("odd.txt", "DUMMY_MODEL \"m\" EXPORT_VERSION 5 " + List({"a"}) +
                                                 "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE MESH " + Triangle("a") +
                                                 "SURPRISE MESH " + Triangle("b") + "END_OF_MODEL");
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(0, model->GetLoadResult());
    EXPECT_EQ(1, model->GetMeshCount());
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "unknown keyword in model \"SURPRISE\"\n")) << MessagesOf(MT_LOAD_ERROR);
    Release(model);
}

// A file cut short is no model read whole, also where the cut falls between two keywords or
// inside the last one.
TEST_F(ModelBodyTest, BodyOrMeshCutShortAtAKeywordIsRefused) {
    const std::string whole = "DUMMY_MODEL \"m\" " + List({"a"}) + "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE MESH " +
                              Triangle("a") + "END_OF_MODEL";
    // cut is the number of characters kept from the front of whole. Adding 6 to the place of
    // END_OF_MODEL leaves the stub END_OF, adding 9 to that of PRIMITIVE_GEOMETRY_GROUPS leaves
    // PRIMITIVE, and taking 3 from that of the table's row leaves MATERIAL_TAB. Which message is
    // due depends on whether the cut falls inside a mesh block or in the model's body outside it.
    const struct {
        size_t cut;
        const char* message;
    } cases[] = {{whole.find("END_OF_MODEL"), "Model \"cut.txt\": the file ends before END_OF_MODEL"},
                 {whole.find("PRIMITIVE_GEOMETRY_GROUPS"), "Mesh \"a\" in \"cut.txt\": the file ends before END_OF_MESH"},
                 // Cut inside the last word: the stub is no unknown keyword but the end of the file.
                 {whole.find("END_OF_MODEL") + 6, "Model \"cut.txt\": the file ends before END_OF_MODEL"},
                 {whole.find("MESH 0 USES") - 3, "Model \"cut.txt\": the file ends before END_OF_MODEL"},
                 {whole.find("PRIMITIVE_GEOMETRY_GROUPS") + 9, "Mesh \"a\" in \"cut.txt\": the file ends before END_OF_MESH"}};
    for (const auto& c : cases) {
        // The console gathers messages over the whole test, so without this a message from an
        // earlier cut could satisfy the check of a later one.
        console_.messages.clear();
        CBasicModelBase* model = Load("cut.txt", whole.substr(0, c.cut));
        ASSERT_NE(nullptr, model);
        EXPECT_EQ(-1, model->GetLoadResult());
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), c.message)) << MessagesOf(MT_LOAD_ERROR);
        Release(model);
    }
}

// A word too long to read is lost to the reader (it reads on as if the word were empty): the
// model is not what the file holds, so its load fails.
TEST_F(ModelBodyTest, WordTooLongToReadFailsTheLoad) {
    const std::string huge(70000, 'x');
    const std::string tail = "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE MESH ";
    // The long word stands in turn as the model's name, as a mesh's name and as the source file,
    // so the failure must reach the model's load result from the mesh reader as well as from the
    // body itself.
    const std::string texts[] = {
        "DUMMY_MODEL \"" + huge + "\" " + List({"a"}) + tail + Triangle("a") + "END_OF_MODEL",
        "DUMMY_MODEL \"m\" " + List({"a"}) + tail + Triangle(huge) + "END_OF_MODEL",
        "MODEL \"m\" SOURCE_FILE \"" + huge + "\" " + List({"a"}) + tail + Triangle("a") + "END_OF_MODEL"};
    for (const std::string& text : texts) {
        CBasicModelBase* model = Load("long.txt", text);
        ASSERT_NE(nullptr, model);
        EXPECT_EQ(-1, model->GetLoadResult()) << text.substr(0, 20);
        Release(model);
    }
    // The same failure must show through LoadModel, which answers a CModel. The third text is used
    // because it is the one with a MODEL body; the other two are DUMMY_MODEL.
    WriteTestFile("long.txt", texts[2]);
    CModel* model = models_.LoadModel("long.txt", false);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(-1, model->GetLoadResult());
    // Release takes a reference to a CBasicModelBase pointer, and a CModel pointer cannot bind to
    // that, so a variable of the base type is needed.
    CBasicModelBase* base = model;
    Release(base);
}

TEST_F(ModelBodyTest, TimestampIsKeptWhenSetAndNotCopiedByClone) {
    CBasicModelBase* model =
        Load("t.txt", "DUMMY_MODEL \"m\" TIMESTAMP \"1-2-2003 4:5:6\" " + List({}) + "MATERIAL_TABLE END_OF_MATERIAL_TABLE END_OF_MODEL");
    ASSERT_NE(nullptr, model);
    // The timestamp has a fixed place in the output, between the version and the source file,
    // although the text that was loaded had neither of those two.
    EXPECT_TRUE(Contains(SaveText(model), "EXPORT_VERSION 5\r\nTIMESTAMP \"1-2-2003 4:5:6\"\r\nSOURCE_FILE"));
    CBasicModelBase* copy = models_.Duplicate(model, true, 0);
    EXPECT_TRUE(static_cast<CDummyModel*>(copy)->GetTimestamp().IsEmpty());
    Release(copy);
    Release(model);
    // An empty timestamp counts as not set: the saved text has no TIMESTAMP line at all, not one
    // with empty quotes.
    CBasicModelBase* empty = Load("e.txt", "DUMMY_MODEL \"m\" TIMESTAMP \"\" END_OF_MODEL");
    EXPECT_FALSE(Contains(SaveText(empty), "TIMESTAMP"));
    Release(empty);
}

TEST_F(ModelBodyTest, CloneSharesOrCopiesTheMeshes) {
    CBasicModelBase* model =
        Load("c.txt", "MODEL \"m\" " + List({"a"}) + "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE MESH " + Triangle("a") + "END_OF_MODEL");
    ASSERT_NE(nullptr, model);
    // With 0 as the last argument the duplicate points to the same mesh object, whose usage rises
    // to 2, one for each model. With 1, as further down, the duplicate gets a mesh object of its
    // own.
    CBasicModelBase* shared = models_.Duplicate(model, true, 0);
    EXPECT_EQ(model->GetMesh(0), shared->GetMesh(0));
    EXPECT_EQ(2, model->GetMesh(0)->GetUsage());
    CBasicModelBase* copied = models_.Duplicate(model, true, 1);
    EXPECT_NE(model->GetMesh(0), copied->GetMesh(0));
    Release(copied);
    Release(shared);
    Release(model);
    // Shared and copied meshes must both be gone once the three models are released. A usage count
    // raised by sharing but not lowered on release would leave a record here.
    EXPECT_EQ(0u, meshes_.GetRecordCount());
    EXPECT_TRUE(materials_.AllReleased());
}

// ---- MODEL -----------------------------------------------------------------------------------

TEST_F(ModelBodyTest, ModelTableIsMadeDenseAndRowsOfTheEmptyMaterialAreLeftOut) {
    // Four meshes, but rows for meshes 2 and 0 alone. Meshes 1 and 3 get material id 0, the empty
    // material, so that each mesh has an entry, and on saving these two get no row. The rows that
    // are written come out in mesh order, 0 before 2.
    const std::string text = "MODEL \"ship\" " + List({"hull", "sail"}) +
                             "MATERIAL_TABLE MESH 2 USES 1 MESH 0 USES 0 END_OF_MATERIAL_TABLE "
                             "MESH " + Triangle("a") + "MESH " + Triangle("b") + "MESH " + Triangle("c") +
                             "MESH " + Triangle("d") + "END_OF_MODEL";
    CBasicModelBase* model = Load("ship.txt", text);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(MK_model, model->GetKind());
    ASSERT_EQ(4, model->GetMeshCount());
    EXPECT_EQ(materials_.IdOf("hull"), model->GetMaterialId(0));
    EXPECT_EQ(0, model->GetMaterialId(1));
    EXPECT_EQ(materials_.IdOf("sail"), model->GetMaterialId(2));
    EXPECT_EQ(0, model->GetMaterialId(3));
    const std::string written = SaveText(model);
    EXPECT_TRUE(Contains(written, "#!TXT#MODEL#\r\nMODEL \"ship\"\r\n")) << written;
    EXPECT_TRUE(Contains(written, "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nMESH 2 USES 1\r\nEND_OF_MATERIAL_TABLE\r\n")) << written;
    Release(model);
    EXPECT_TRUE(materials_.AllReleased());
}

// Each mesh finds its table row in a step: a model of n meshes with a row each looks at about
// n rows, not n * n.
TEST_F(ModelBodyTest, FindingAMeshRowDoesNotPassOverTheWholeTable) {
    auto rowsPerMesh = [&](int count) {
        std::string text = "MODEL \"many\" " + List({"hull", "sail"}) + "MATERIAL_TABLE\r\n";
        // Read in falling order, so that the rows are sorted before use.
        for (int i = count - 1; i >= 0; --i)
            text += "MESH " + std::to_string(i) + " USES " + std::to_string(i % 2) + "\r\n";
        text += "END_OF_MATERIAL_TABLE\r\n";
        for (int i = 0; i < count; ++i) text += "MESH " + Triangle("t");
        text += "END_OF_MODEL\r\n";
        // The counter runs on from load to load, so the work of this load is the difference
        // between its values before and after.
        const long long before = MaterialTableRowWork();
        CBasicModelBase* model = Load("many.txt", text);
        const double perMesh = double(MaterialTableRowWork() - before) / count;
        EXPECT_NE(nullptr, model);
        // A plain return takes the place of ASSERT_NE, which leaves by a return without a value
        // and so cannot be used in a lambda that answers a number.
        if (model == nullptr) return perMesh;
        EXPECT_EQ(count, model->GetMeshCount());
        // Two meshes from each end are looked at. Row i was given material i % 2, so even meshes
        // must have "hull" and odd ones "sail", even though the rows were read backwards.
        for (int i : {0, 1, count - 2, count - 1})
            EXPECT_EQ(materials_.IdOf(i % 2 == 0 ? "hull" : "sail"), model->GetMaterialId(i)) << i;
        Release(model);
        return perMesh;
    };
    const double small = rowsPerMesh(500);
    const double large = rowsPerMesh(4000);
    // Guards the comparison after it: if the counter did not count, both figures would be 0 and
    // the upper bound would hold without showing anything.
    EXPECT_GE(small, 1.0);
    // From 500 to 4000 meshes is a factor of 8. A search over the whole table for each mesh would
    // raise the rows per mesh about eightfold, well past the 1.5 allowed here.
    EXPECT_LE(large, small * 1.5) << "500 meshes: " << small << " rows each, 4000: " << large;
}

// Bodies of many parts cost in proportion to their parts: each row makes a body of count
// parts, and the steps its counter sees per part stay flat from the smaller count to the
// larger, whatever order the tables, meshes and materials come in.
TEST_F(ModelBodyTest, ManyTablesOrMaterialsCostInProportionToWhatTheBodyHolds) {
    // count one-row tables in the order rowOf gives (table i names mesh rowOf(i, count)),
    // each before mesh i when interleaved, else all before the meshes.
    auto tables = [](const char* body, std::function<int(int, int)> rowOf, bool interleaved) {
        // Captures by copy, because the lambda is kept in the cases below and runs after the call
        // that made it has returned; references to body, rowOf and interleaved would then dangle.
        return [=](int count) {
            std::string text = std::string(body) + " \"many\" " + List({"hull", "sail"});
            std::string meshes;
            for (int i = 0; i < count; ++i) {
                const int mesh = rowOf(i, count);
                const std::string table = "MATERIAL_TABLE MESH " + std::to_string(mesh) + " USES " +
                                          std::to_string(mesh % 2) + " END_OF_MATERIAL_TABLE\r\n";
                // Interleaved, a mesh can be read before the table that names it. With 4 parts in
                // falling order the first mesh follows the table of mesh 3, and the row of mesh 0
                // comes last, so the reader has to take in new rows while meshes are already
                // arriving.
                if (interleaved) text += table + "MESH " + Triangle("t");
                else {
                    text += table;
                    meshes += "MESH " + Triangle("t");
                }
            }
            return text + meshes + "END_OF_MODEL\r\n";
        };
    };
    const auto rising = [](int i, int) { return i; };
    const auto falling = [](int i, int count) { return count - 1 - i; };
    // 7919 is a prime that divides neither 250 nor 2000, so the tables name each mesh exactly
    // once, in mixed order: with 250 parts, tables 0, 1 and 2 name meshes 0, 169 and 88. A count
    // that is a multiple of 7919 would send every table to mesh 0.
    const auto scattered = [](int i, int count) { return int((long long)i * 7919 % count); };
    // A data-only list of count materials, of which only the first is used.
    const auto unusedMaterials = [](int count) {
        // List takes its names as a braced list fixed in the source, so a list whose length is
        // known at run time is put together here. The names all differ, so none can be merged with
        // another.
        std::string text = "DUMMY_MODEL \"unused\" MATERIAL_LIST\r\n";
        for (int i = 0; i < count; ++i)
            text += "MATERIAL " + std::to_string(i) + " \"material " + std::to_string(i) + "\" END_OF_MATERIAL\r\n";
        return text + "END_OF_MATERIAL_LIST\r\nMATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE MESH " + Triangle("t") +
               "END_OF_MODEL\r\n";
    };
    // One row for each shape of body: text builds it for a given count, and work reads the running
    // counter that matters for it. In each row large is 8 times small, so a cost that grows with
    // the square of the count would show as about 8 times the steps per part.
    const struct {
        const char* what;
        std::function<std::string(int)> text;
        long long (*work)();
        int meshes;  // in the model read, -1: count
        int small, large;
    } cases[] = {
        {"model, tables in rising order", tables("MODEL", rising, false), MaterialTableRowWork, -1, 250, 2000},
        {"model, tables in falling order", tables("MODEL", falling, false), MaterialTableRowWork, -1, 250, 2000},
        {"model, tables scattered", tables("MODEL", scattered, false), MaterialTableRowWork, -1, 250, 2000},
        {"model, a table before each mesh", tables("MODEL", rising, true), MaterialTableRowWork, -1, 250, 2000},
        {"model, falling tables between meshes", tables("MODEL", falling, true), MaterialTableRowWork, -1, 250, 2000},
        {"data-only model, tables in falling order", tables("DUMMY_MODEL", falling, false), MaterialTableRowWork, -1,
         250, 2000},
        {"data-only model, falling tables between meshes", tables("DUMMY_MODEL", falling, true), MaterialTableRowWork,
         -1, 250, 2000},
        {"data-only model, scattered tables between meshes", tables("DUMMY_MODEL", scattered, true),
         MaterialTableRowWork, -1, 250, 2000},
        // The data-only manager holds at most 3,000 materials.
        {"data-only model, unused materials", unusedMaterials, CDummyMaterialManager::NameCompareWork, 1, 300, 2400},
    };
    for (const auto& c : cases) {
        auto workPerPart = [&](int count) {
            const long long before = c.work();
            CBasicModelBase* model = Load("many.txt", c.text(count));
            const double perPart = double(c.work() - before) / count;
            EXPECT_NE(nullptr, model) << c.what;
            if (model == nullptr) return perPart;
            // Cheap reading must not come from dropping parts. The bodies made of tables must
            // yield as many meshes as tables, and the body with unused materials its single mesh.
            EXPECT_EQ(c.meshes == -1 ? count : c.meshes, model->GetMeshCount()) << c.what;
            Release(model);
            return perPart;
        };
        const double small = workPerPart(c.small);
        const double large = workPerPart(c.large);
        EXPECT_GE(small, 1.0) << c.what;
        EXPECT_LE(large, small * 1.5) << c.what << ": " << c.small << " parts: " << small << " steps each, "
                                      << c.large << ": " << large;
    }
    // The unused materials of the long lists count here too: a reference kept on one of them would
    // stop its deletion and leave more than the empty material.
    EXPECT_TRUE(AllDummyMaterialsReleased());
}

// The material managers of the test below: each notes what the program held when the reader
// gave the first mesh its material (its table read by then).
struct SHeldAtFirstMesh {
    long long before = 0;
    // -1 means nothing noted yet. The test sets it back before each load; if the load never gives
    // out a material it stays -1.
    long long held = -1;
    void Note() {
        // Just the first call after a reset is noted. Later references come when the reader may
        // already have changed what it holds.
        if (held < 0) held = test_support::HeldBytes() - before;
    }
};
// Derives from both, so one object can be passed to the model manager as its material manager and
// to the test as the place where the figure is kept.
struct SNotingMaterials : models_test::TestMaterialManager, SHeldAtFirstMesh {
    bool AddRefMaterial(int id) override {
        // Noted before the call is passed on, so memory the manager itself may take for the
        // reference is not part of the figure.
        Note();
        return TestMaterialManager::AddRefMaterial(id);
    }
};
struct SNotingDummyMaterials : CDummyMaterialManager, SHeldAtFirstMesh {
    SNotingDummyMaterials() : CDummyMaterialManager(nullptr) {}
    bool AddRefMaterial(int id) override {
        Note();
        return CDummyMaterialManager::AddRefMaterial(id);
    }
};

// The rows of a material table are held once while the body is read: a table of many rows in
// rising order (as the writer writes it) costs the reader its rows and nothing besides, in both
// bodies. Rows that name no mesh are left out, so one mesh does.
TEST_F(ModelBodyTest, MaterialTableRowsAreHeldOnce) {
    SNotingMaterials materials;
    SNotingDummyMaterials dummyMaterials;
    // A model manager of its own, because the fixture's models_ is tied to the material managers
    // that note nothing. The mesh manager is shared with the fixture.
    CModelManager models(&materials, &dummyMaterials, &meshes_);
    const auto heldWithRows = [&](const char* body, SHeldAtFirstMesh& noting, int rows) {
        std::string text = std::string(body) + " \"rows\" " + List({"a"}) + "MATERIAL_TABLE\r\n";
        for (int i = 0; i < rows; ++i) text += "MESH " + std::to_string(i) + " USES 0\r\n";
        text += "END_OF_MATERIAL_TABLE\r\nMESH " + Triangle("t") + "END_OF_MODEL\r\n";
        WriteTestFile("rows.txt", text);
        noting.held = -1;
        // Taken after the text is built and the file written. The string is still alive when the
        // figure is noted, so its bytes stand on both sides of the difference and drop out; what
        // remains is what the load itself holds.
        noting.before = test_support::HeldBytes();
        CBasicModelBase* model = models.Load("rows.txt", false, false);
        EXPECT_NE(nullptr, model) << body;
        if (model != nullptr) {
            EXPECT_EQ(0, model->GetLoadResult()) << body;
            EXPECT_TRUE(models.ReleaseModel(model, true)) << body;
        }
        return noting.held;
    };
    // A power of two: the rows' room is then exactly their count.
    constexpr int kRows = 1 << 15;
    // 32768 rows times the size of one row, worked out in long long to match the byte counts it is
    // compared with.
    const long long rowBytes = kRows * (long long)sizeof(CMaterialTableRows::SRow);
    for (const auto& [body, noting] : {std::pair<const char*, SHeldAtFirstMesh*>{"MODEL", &materials},
                                       std::pair<const char*, SHeldAtFirstMesh*>{"DUMMY_MODEL", &dummyMaterials}}) {
        // A load with a single row measures what any such body costs: stream, model, list and
        // mesh. Taking it from the large load leaves the cost of the rows.
        const long long one = heldWithRows(body, *noting, 1);
        const long long many = heldWithRows(body, *noting, kRows);
        // A quarter over the plain size of the rows is allowed for small extras. A second copy of
        // the rows would bring the figure to about twice rowBytes and fail.
        EXPECT_LE(many - one, rowBytes + rowBytes / 4)
            << body << ": " << many - one << " bytes held for " << kRows << " rows of " << rowBytes << " bytes";
    }
    dummyMaterials.DeleteAllUnusedMaterials();
}

// A table read after some meshes serves the meshes after it; rows of earlier meshes and
// rows past the last mesh stay unused.
TEST_F(ModelBodyTest, TableReadBetweenMeshesServesTheMeshesAfterIt) {
    // The second table adds to the first and does not replace it: mesh 2 gets "sail" from the
    // second, while mesh 3 still gets "deck" from the first. Meshes 1 and 4 have no row in either
    // table and get id 0.
    const std::string text = "MODEL \"late\" " + List({"hull", "sail", "deck"}) +
                             "MATERIAL_TABLE MESH 3 USES 2 MESH 0 USES 0 END_OF_MATERIAL_TABLE "
                             "MESH " + Triangle("a") + "MESH " + Triangle("b") +
                             "MATERIAL_TABLE MESH 7 USES 0 MESH 2 USES 1 END_OF_MATERIAL_TABLE "
                             "MESH " + Triangle("c") + "MESH " + Triangle("d") + "MESH " + Triangle("e") +
                             "END_OF_MODEL";
    CBasicModelBase* model = Load("late.txt", text);
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(5, model->GetMeshCount());
    EXPECT_EQ(materials_.IdOf("hull"), model->GetMaterialId(0));
    EXPECT_EQ(0, model->GetMaterialId(1));
    EXPECT_EQ(materials_.IdOf("sail"), model->GetMaterialId(2));
    EXPECT_EQ(materials_.IdOf("deck"), model->GetMaterialId(3));
    EXPECT_EQ(0, model->GetMaterialId(4));
    Release(model);
}

TEST_F(ModelBodyTest, ModelWithoutTableOrListGivesEveryMeshTheEmptyMaterial) {
    CBasicModelBase* model = Load("bare.txt", "MODEL \"m\" MESH " + Triangle("a") + "END_OF_MODEL");
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(0, model->GetLoadResult());
    EXPECT_EQ(0, model->GetMaterialId(0));
    // The lack of a table is reported once, but it is no load error: the result stays 0 and the
    // mesh is kept.
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "matIds"));
    Release(model);
}

TEST_F(ModelBodyTest, HelpersAreWrittenBeforeTheMeshes) {
    // Written exactly as the saver lays it out, with its two-space indents, because the same
    // string is looked for in the saved text. In the input it follows the mesh; in the output it
    // must stand between the table and the mesh.
    const std::string helper =
        "BASIC_HELPER \"gun\"\r\n  TYPE 0\r\n  PIVOT 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1\r\nEND_OF_HELPER \"gun\"\r\n";
    const std::string text = "MODEL \"m\" " + List({}) + "MATERIAL_TABLE END_OF_MATERIAL_TABLE MESH " + Triangle("a") +
                             helper + "END_OF_MODEL";
    CBasicModelBase* model = Load("h.txt", text);
    ASSERT_NE(nullptr, model);
    auto* full = static_cast<CModel*>(model);
    ASSERT_EQ(1, full->GetHelperCount());
    EXPECT_EQ(0, full->FindHelperIndex("gun"));
    // The file gives the matrix row by row and the helper stores it column by column: the fourth
    // number of the PIVOT line, 5, ends up in m[12].
    EXPECT_EQ(5.f, full->FindHelper("gun")->GetPivot().m[12]);
    const std::string written = SaveText(model);
    EXPECT_TRUE(Contains(written, "END_OF_MATERIAL_TABLE\r\n" + helper + "MESH \"a\"")) << written;
    Release(model);
}

TEST_F(ModelBodyTest, BasicHelperWithoutPivotKeepsTheIdentityAndAnyClosingName) {
    CBasicHelper helper;
    // The helper is read straight from a string, without a model around it, and the text starts
    // after the helper's keyword. The closing name "other" differs from "h" and is accepted.
    std::unique_ptr<LoadStream> s(CreateLoadStreamFromString("\"h\" TYPE 1 END_OF_HELPER \"other\""));
    EXPECT_EQ(0, helper.LoadFromStream(*s));
    EXPECT_EQ(1.f, helper.GetPivot().m[0]);
    // TYPE 1 in the text has no effect on the answer: a CBasicHelper reports type 0, and so does
    // its copy.
    EXPECT_EQ(0, helper.GetType());
    CBasicHelper copy(helper);
    EXPECT_EQ(0, copy.GetType());
    EXPECT_EQ(-1, helper.BindSkeleton(nullptr));
}

// Parts of a model body that cannot be read refuse the load, naming the file; nothing the
// refused body made stays registered.
TEST_F(ModelBodyTest, RefusedBodiesNameTheFileAndLeaveNothingBehind) {
    // A material number must be a position in the list that was read: with one material, 1, 5 and
    // -2 are refused, and with no list even 0 is. The other rows break a table's mesh index, a
    // mesh, a helper or the list itself. Each body is wrapped in its tag, a name and END_OF_MODEL
    // further down.
    const struct {
        const char* tag;
        std::string body;
        std::string message;
    } cases[] = {
        {"DUMMY_MODEL", List({"a"}) + "MATERIAL_TABLE MESH 0 USES 1 END_OF_MATERIAL_TABLE MESH " + Triangle("a"),
         "mesh 0 uses material 1 of a list of 1"},
        {"DUMMY_MODEL", "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE MESH " + Triangle("a"), "mesh 0 uses material 0 of a list of 0"},
        {"MODEL", List({"a"}) + "MATERIAL_TABLE MESH 0 USES -2 END_OF_MATERIAL_TABLE MESH " + Triangle("a"),
         "mesh 0 uses material -2 of a list of 1"},
        {"MODEL", List({"a"}) + "MATERIAL_TABLE MESH 0 USES 5 END_OF_MATERIAL_TABLE MESH " + Triangle("a"),
         "mesh 0 uses material 5"},
        {"MODEL", "MATERIAL_TABLE MESH -1 USES 0 END_OF_MATERIAL_TABLE", "MATERIAL_TABLE names mesh -1 below 0"},
        {"MODEL", "MATERIAL_TABLE MESH 1 USES 0 MESH 1 USES 0 END_OF_MATERIAL_TABLE", "MATERIAL_TABLE names mesh 1 twice"},
        {"MODEL", "MESH \"m\" VERTS 9 1 2 3", "Failed to load mesh 0"},
        {"MODEL", "ANIMATED_MESH \"a\" WVERTS 1 0 0 0 0 0 0 0 0 0", "Failed to load mesh 0"},
        {"MODEL", "HELPER \"h\" TYPE 1 POINT END_OF_HELPER \"h\"", "Failed to load helper"},
        {"MODEL", "HELPER \"h\" LINKINFO LINK_TYPE SKIN BONES -4", "Failed to load helper"},
        {"MODEL", "BASIC_HELPER \"h\" POINT", "Failed to load helper"},
        {"MODEL", "MATERIAL_LIST MATERIAL 0 \"x\" BROKEN", "Unable to load material list"},
        {"DUMMY_MODEL", "MATERIAL_LIST END_OF_MATERIAL", "its material list was refused"},
    };
    for (const auto& c : cases) {
        console_.messages.clear();
        CBasicModelBase* model = Load("bad.txt", std::string(c.tag) + " \"m\" " + c.body + " END_OF_MODEL");
        ASSERT_NE(nullptr, model) << c.body;
        EXPECT_EQ(-1, model->GetLoadResult()) << c.body;
        const std::string errors = MessagesOf(MT_LOAD_ERROR);
        EXPECT_TRUE(Contains(errors, "Model \"bad.txt\": " + c.message)) << c.body << "\n" << errors;
        Release(model);
        // Checked inside the loop, right after the release, so a mesh left registered is pinned to
        // the body that left it.
        EXPECT_EQ(0u, meshes_.GetRecordCount()) << c.body;
    }
    // Unlike the console messages, the captured reports are not cleared between cases, so these
    // are totals over the loop: one for the broken list in a MODEL body, and two for the bodies
    // whose mesh fails, MESH and ANIMATED_MESH.
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "Unable to load material list"));
    EXPECT_EQ(2, kestle_test::CountRls(capture_, "Failed to load mesh \"bad.txt\""));
}

TEST_F(ModelBodyTest, MisplacedKeywordInATableEndsTheBody) {
    // After MESH 0 the table needs USES, but another MESH follows. Inside a table this fails the
    // load, whereas an unknown word between the parts of a body just ends the reading.
    CBasicModelBase* model = Load("t.txt", "MODEL \"m\" MATERIAL_TABLE MESH 0 MESH END_OF_MODEL");
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(-1, model->GetLoadResult());
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "unexpected key near \"MESH\"\n"));
    Release(model);
}

TEST_F(ModelBodyTest, OtherVersionIsReportedButRead) {
    // Version 4 where the writer puts 5: the difference gives one report, and the load still
    // answers 0.
    CBasicModelBase* model = Load("v.txt", "DUMMY_MODEL \"m\" EXPORT_VERSION 4 END_OF_MODEL");
    EXPECT_EQ(0, model->GetLoadResult());
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "version == MODEL_FORMAT_VERSION"));
    Release(model);
}

TEST_F(ModelBodyTest, MoreMeshesThanRowsInADummyModelStayOut) {
    CBasicModelBase* model = Load("d.txt", "DUMMY_MODEL \"m\" " + List({"a"}) +
                                               "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE MESH " + Triangle("a") +
                                               "MESH " + Triangle("b") + "END_OF_MODEL");
    EXPECT_EQ(0, model->GetLoadResult());
    // Mesh "b" has no row, and a data-only model leaves such a mesh out, where a MODEL body would
    // keep it with the empty material. The single mesh record seen while the model is alive shows
    // that the mesh left out is not kept registered either.
    EXPECT_EQ(1, model->GetMeshCount());
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "problem with material table! (NO_MATERIAL_REF?)\n"));
    EXPECT_EQ(1u, meshes_.GetRecordCount());
    Release(model);
    EXPECT_EQ(0u, meshes_.GetRecordCount());
}

TEST_F(ModelBodyTest, BoundingBoxIsTheUnionOfTheMeshBoxes) {
    CBasicModelBase* model = Load("b.txt", "MODEL \"m\" MESH \"a\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 2 -1 0 0 1 2 3 "
                                           "END_OF_MESH \"a\" END_OF_MODEL");
    float box[6];
    model->GetBoundingBox(box);
    // The three largest coordinates come first, then the three smallest: the points (-1, 0, 0) and
    // (1, 2, 3) give 1 2 3 -1 0 0.
    EXPECT_EQ((std::vector<float>{1, 2, 3, -1, 0, 0}), std::vector<float>(box, box + 6));
    model->Translate(1, 2, 3);
    model->GetBoundingBox(box);
    // Moving by (1, 2, 3) shifts both corners: the upper one from (1, 2, 3) to (2, 4, 6), the
    // lower one from (-1, 0, 0) to (0, 2, 3). The box has to follow the move without any further
    // call.
    EXPECT_EQ((std::vector<float>{2, 4, 6, 0, 2, 3}), std::vector<float>(box, box + 6));
    Release(model);
}

TEST_F(ModelBodyTest, HitTestTakesTheNearestMeshAndAreaSumsTheMeshes) {
    // Two triangles at z 0 and z 2, both covering the line x = y = 0.25 along z.
    const std::string far = "MESH \"far\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 3 0 0 0 1 0 0 0 1 0 "
                            "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 END_OF_MESH \"far\" ";
    const std::string near = "MESH \"near\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 3 0 0 2 1 0 2 0 1 2 "
                             "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 END_OF_MESH \"near\" ";
    // The far mesh is put first in the file, so a test that stopped at the first mesh it hit would
    // answer z = 0 and not 2.
    CBasicModelBase* model = Load("hit.txt", "MODEL \"m\" " + far + near + "END_OF_MODEL");
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(0, model->GetLoadResult());
    // Each triangle has two sides of length 1 at a right angle, so an area of 0.5, and the two add
    // up to 1.
    EXPECT_FLOAT_EQ(1.f, model->GetSurfaceArea());
    CVec3 hit(0, 0, 0), normal(0, 0, 0);
    // The ray starts at z = 5 and runs down, meeting the near triangle after 3 units and the far
    // one after 5. The second ray, at x = y = 5, passes beside both and must answer false.
    EXPECT_TRUE(model->HitTest(CVec3(0.25f, 0.25f, 5), CVec3(0, 0, -1), hit, 0.f, 100.f, &normal, nullptr, 0.f));
    EXPECT_FLOAT_EQ(2.f, hit.z);
    EXPECT_FALSE(model->HitTest(CVec3(5, 5, 5), CVec3(0, 0, -1), hit, 0.f, 100.f, nullptr, nullptr, 0.f));
    Release(model);
}

}  // namespace
