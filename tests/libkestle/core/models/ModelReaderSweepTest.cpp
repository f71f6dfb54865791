// What the MODEL and DUMMY_MODEL body readers replace or drop of their input is noted where it
// stands, and what is written is the model without it: each keyword given twice with the same
// value (nothing noted), given twice with another value, and given a value the writer writes
// otherwise.

#include <gtest/gtest.h>

#include <string>

#include "libkestle/core/models/ReaderSweepSupport.h"

namespace {

using namespace sweep_test;

using ModelReaderSweepTest = ReaderSweepTest;

// The head keywords of both bodies: the version and the source file are the writer's own,
// a timestamp given again replaces the earlier.
TEST_F(ModelReaderSweepTest, HeadKeywordsGivenTwiceOrWrittenOtherwise) {
    const struct {
        const char* head;     // from line 3 on, before the material list
        const char* without;  // the same model without what is left out
        const char* notes;
    } cases[] = {
        {"EXPORT_VERSION 5\r\nEXPORT_VERSION 5\r\n", "EXPORT_VERSION 5\r\n", ""},
        {"EXPORT_VERSION 4\r\n", "EXPORT_VERSION 5\r\n", "replaced EXPORT_VERSION line 3\n"},
        {"EXPORT_VERSION 6\r\n", "", "replaced EXPORT_VERSION line 3\n"},
        {"EXPORT_VERSION 6\r\nEXPORT_VERSION 5\r\n", "EXPORT_VERSION 5\r\n", "replaced EXPORT_VERSION line 3\n"},
        {"EXPORT_VERSION 5\r\nEXPORT_VERSION 4\r\n", "EXPORT_VERSION 5\r\n", "replaced EXPORT_VERSION line 4\n"},
        {"SOURCE_FILE \"c:/models/ship.max\"\r\n", "SOURCE_FILE \"#kstsave#\"\r\n", "replaced SOURCE_FILE line 3\n"},
        {"SOURCE_FILE \"#kstsave#\"\r\nSOURCE_FILE \"#kstsave#\"\r\n", "", ""},
        {"SOURCE_FILE \"\"\r\n", "", "replaced SOURCE_FILE line 3\n"},
        {"TIMESTAMP \"monday\"\r\nTIMESTAMP \"monday\"\r\n", "TIMESTAMP \"monday\"\r\n", ""},
        {"TIMESTAMP \"monday\"\r\nSOURCE_FILE \"#kstsave#\"\r\nTIMESTAMP \"friday\"\r\n", "TIMESTAMP \"friday\"\r\n",
         "repeated TIMESTAMP line 3\n"},
        {"TIMESTAMP \"monday\"\r\nTIMESTAMP \"\"\r\n", "", "repeated TIMESTAMP line 3\n"},
        {"TIMESTAMP \"\"\r\n", "", ""},
    };
    for (const char* tag : {"MODEL", "DUMMY_MODEL"}) {
        const std::string start = "#!TXT#" + std::string(tag) + "#\r\n" + tag + " \"m\"\r\n";
        const std::string rest = List({"stone"}) + "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\nMESH " +
                                 Triangle("a") + "END_OF_MODEL\r\n";
        for (const auto& c : cases)
            EXPECT_EQ(c.notes, Sweep(start + c.head + rest, start + c.without + rest)) << tag << "\n" << c.head;
    }
    // Only the version the reader keeps is asserted on.
    EXPECT_EQ(2 * 3, kestle_test::CountRls(capture_, "version == MODEL_FORMAT_VERSION"));
}

// Meshes take their materials from the last list read; a material of an earlier list that no
// mesh took is noted at its own MATERIAL keyword as well.
TEST_F(ModelReaderSweepTest, MaterialOfAnEarlierListThatNoMeshUsesIsNoted) {
    const std::string with = "#!TXT#DUMMY_MODEL#\r\nDUMMY_MODEL \"m\"\r\n" + List({"stone", "wood"}) +
                             "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\nMESH " + Triangle("a") +
                             List({"clay"}) + "MATERIAL_TABLE\r\nMESH 1 USES 0\r\nEND_OF_MATERIAL_TABLE\r\nMESH " +
                             Triangle("b") + "END_OF_MODEL\r\n";
    const std::string without = "#!TXT#DUMMY_MODEL#\r\nDUMMY_MODEL \"m\"\r\n" + List({"stone"}) +
                                "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\nMESH " + Triangle("a") +
                                List({"clay"}) + "MATERIAL_TABLE\r\nMESH 1 USES 0\r\nEND_OF_MATERIAL_TABLE\r\nMESH " +
                                Triangle("b") + "END_OF_MODEL\r\n";
    EXPECT_EQ("unused material wood line 6\n", Sweep(with, without));
}

// The binary form notes the same words at their bytes.
TEST_F(ModelReaderSweepTest, BinaryFormNotesTheByteOfTheWord) {
    const float pivot[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 4, 0, 1};
    // MODEL ids: EXPORT_VERSION 1, SOURCE_FILE 3, MATERIAL_LIST 4, MATERIAL_TABLE 5,
    // END_OF_MATERIAL_TABLE 7, BASIC_HELPER 11, END_OF_MODEL 12; the helper's TYPE 1, PIVOT 2,
    // END_OF_HELPER 3; the test list's END_OF_MATERIAL_LIST 2.
    const std::string head = "#!BIN#MODEL#" + BinStr("") + BinStr("MODEL") + BinStr("m");
    const std::string version = BinId(1) + BinInt(4);
    const std::string source = BinId(3) + BinStr("c:/models/ship.max");
    const std::string rest = BinId(4) + BinId(2) + BinId(5) + BinId(7) + BinId(11) + BinStr("h") + BinId(1) + BinInt(0) +
                             BinId(2) + BinMatrix(pivot) + BinId(3) + BinStr("h") + BinId(12);
    WriteTestFile("m.bin", head + version + source + rest);
    CBasicModelBase* model = models_.Load("m.bin", false, false);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(0, model->GetLoadResult());
    EXPECT_EQ("replaced EXPORT_VERSION byte " + std::to_string(head.size()) + "\nreplaced SOURCE_FILE byte " +
                  std::to_string(head.size() + version.size()) + "\n",
              input_notes::InputNotes(model->GetDroppedInput(), model->GetLeftOutInput(), g_vfs, "m.bin"));
    EXPECT_TRUE(models_.ReleaseModel(model, true));
}

}  // namespace
