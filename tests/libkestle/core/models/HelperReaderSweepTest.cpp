// What the helper readers (BASIC_HELPER, HELPER and the LINKINFO block inside it) replace or
// drop of their input is noted where it stands, and what is written is the helper without it.

#include <gtest/gtest.h>

#include <string>

#include "libkestle/core/models/ReaderSweepSupport.h"

namespace {

using namespace sweep_test;

using HelperReaderSweepTest = ReaderSweepTest;

const char kPivotA[] = "PIVOT 1 0 0 0 0 1 0 4 0 0 1 0.5 0 0 0 1\r\n";
const char kPivotB[] = "PIVOT 1 0 0 0 0 1 0 5 0 0 1 0.5 0 0 0 1\r\n";

// A model of one helper whose block is block (from line 6 on, after its keyword and name).
std::string HelperModel(const std::string& keyword, const std::string& block) {
    return "#!TXT#MODEL#\r\nMODEL \"m\"\r\nMATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\n" + keyword + " \"h\"\r\n" + block +
           "END_OF_HELPER \"h\"\r\nEND_OF_MODEL\r\n";
}

TEST_F(HelperReaderSweepTest, KeywordsGivenTwiceOrWrittenOtherwise) {
    const std::string normal = "LINKINFO LINK_TYPE NORMAL PARENT \"p\" PIVOT 1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1 "
                               "END_OF_PARENT END_OF_LINKINFO\r\n";
    const std::string otherParent = "LINKINFO LINK_TYPE NORMAL PARENT \"q\" PIVOT 1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1 "
                                    "END_OF_PARENT END_OF_LINKINFO\r\n";
    const struct {
        const char* keyword;  // BASIC_HELPER or HELPER
        std::string block;
        std::string without;
        const char* notes;
    } cases[] = {
        // PIVOT: the last one is the helper's.
        {"BASIC_HELPER", std::string("TYPE 0\r\n") + kPivotA + kPivotA, std::string("TYPE 0\r\n") + kPivotA, ""},
        {"BASIC_HELPER", std::string("TYPE 0\r\n") + kPivotA + kPivotB, std::string("TYPE 0\r\n") + kPivotB,
         "repeated PIVOT line 7\n"},
        // The first PIVOT gives the value kept: only the one between goes.
        {"BASIC_HELPER", std::string(kPivotA) + "TYPE 0\r\n" + kPivotB + kPivotA, kPivotA, "repeated PIVOT line 8\n"},
        {"BASIC_HELPER", "PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\nPIVOT -0 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n",
         "PIVOT -0 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n", "repeated PIVOT line 6\n"},
        {"HELPER", std::string("TYPE 1\r\n") + kPivotA + kPivotA + normal, std::string(kPivotA) + normal, ""},
        {"HELPER", std::string("TYPE 1\r\n") + kPivotA + kPivotB + normal, std::string(kPivotB) + normal,
         "repeated PIVOT line 7\n"},
        // TYPE: the helper's kind gives it.
        {"BASIC_HELPER", "TYPE 1\r\n", "", "unused value TYPE line 6\n"},
        {"HELPER", "TYPE 0\r\nTYPE 1\r\n" + normal, normal, "unused value TYPE line 6\n"},
        // LINKINFO: the last one is the helper's.
        {"HELPER", normal + normal, normal, ""},
        {"HELPER", normal + otherParent, otherParent, "repeated LINKINFO line 6\n"},
        // A bone link's pivot is kept without its scale and with the last row 0 0 0 1.
        {"HELPER",
         "LINKINFO LINK_TYPE NORMAL PARENT \"p\" PIVOT 2 0 0 1 0 2 0 2 0 0 2 3 0 0 0 1 END_OF_PARENT END_OF_LINKINFO\r\n",
         "LINKINFO LINK_TYPE NORMAL PARENT \"p\" PIVOT 1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1 END_OF_PARENT END_OF_LINKINFO\r\n",
         "replaced PIVOT line 6\n"},
        {"HELPER",
         "LINKINFO LINK_TYPE SKIN BONES 2 BONE \"a\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_BONE\r\n"
         "BONE \"b\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 7 1 END_OF_BONE END_OF_BONES END_OF_LINKINFO\r\n",
         "LINKINFO LINK_TYPE SKIN BONES 2 BONE \"a\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_BONE\r\n"
         "BONE \"b\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_BONE END_OF_BONES END_OF_LINKINFO\r\n",
         "replaced PIVOT line 7\n"},
        {"HELPER", normal, normal, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.notes, Sweep(HelperModel(c.keyword, c.block), HelperModel(c.keyword, c.without)))
            << c.keyword << "\n" << c.block;
}

// The binary form notes the earlier PIVOT at its byte.
TEST_F(HelperReaderSweepTest, BinaryFormNotesTheEarlierPivotAtItsByte) {
    const float a[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 4, 0, 1};
    const float b[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
    // MODEL ids: MATERIAL_LIST 4, BASIC_HELPER 11, END_OF_MODEL 12; the helper's PIVOT 2 and
    // END_OF_HELPER 3; the test list's END_OF_MATERIAL_LIST 2.
    const std::string head = "#!BIN#MODEL#" + BinStr("") + BinStr("MODEL") + BinStr("m") + BinId(4) + BinId(2) +
                             BinId(11) + BinStr("h");
    WriteTestFile("m.bin", head + BinId(2) + BinMatrix(a) + BinId(2) + BinMatrix(b) + BinId(3) + BinStr("h") + BinId(12));
    CBasicModelBase* model = models_.Load("m.bin", false, false);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(0, model->GetLoadResult());
    EXPECT_EQ("repeated PIVOT byte " + std::to_string(head.size()) + "\n",
              input_notes::InputNotes(model->GetDroppedInput(), model->GetLeftOutInput(), g_vfs, "m.bin"));
    EXPECT_TRUE(models_.ReleaseModel(model, true));
}

}  // namespace
