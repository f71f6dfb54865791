// End-to-end tests of the converter: the built program is run on model files that the tests
// write, and its exit code, console output and output files are checked.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "support/ModelTexts.h"
#include "support/WaitUntil.h"

namespace {

using converter_test::Bin;
using converter_test::Contains;
using converter_test::ConversionBatch;
using converter_test::TinyTga;
using test_support::SProgramResult;
using test_support::TriangleMeshText;



// Appends one mesh as the binary form holds it, from its name to its closing record; the keyword
// id that opens the mesh is left to the caller, just as the text form puts "MESH " in front of
// TriangleMeshText. The result is compared byte for byte with what the program writes, so the two
// descriptions of the triangle must be changed together.
void TriangleBin(Bin& b, const std::string& name) {
    // The eight numbers after id 2 are the mesh's fixed vertex attributes, 7 and then the sizes 3,
    // 2 and 3, which make 3 + 2 + 3 = 8 floats for a vertex.
    b.Str(name).Id(2).Int(7).Ints({3, 2, 3, 0, 0, 0, 0});
    // Three vertices of 8 floats, 24 in all. The second one, 1 0 0 1 0 0 0 1, is the row that the
    // truncation test looks for in the text form.
    b.Id(3).Int(3).Floats({0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0.5f, 0, 1, 0, 0, 1});
    b.Id(18).Id(30);
    // One geometry group: its number 0, its type, the count 3, the indices 0 1 2 and the group's
    // end with the number again. The counts are written as Int but the indices as Short, so a
    // change of either width shifts all that follows.
    b.Id(4).Int(1).Id(5).Int(0).Id(8).Id(7).Int(3).Short(0).Short(1).Short(2).Id(6).Int(0);
    // The name stands a second time in the closing record, as in END_OF_MESH "lid".
    b.Id(12).Str(name);
}

// A data-only model: two meshes, a list of two materials, one of them with a texture.
std::string DummyModelText() {
    // Spelled as the writer spells it, with CRLF line ends and its indents, because whole output
    // files are compared with this string. Tests also edit it by searching for pieces such as
    // "wood.tga", "VERTS 3" or "0 1 2"; a search finds the first match, which for the mesh pieces
    // lies in "lid", so the order of the meshes matters too.
    return "#!TXT#DUMMY_MODEL#\r\n"
           "DUMMY_MODEL \"crate\"\r\n"
           "EXPORT_VERSION 5\r\n"
           "SOURCE_FILE \"#kstsave#\"\r\n"
           "MATERIAL_LIST\r\n"
           "  MATERIAL 0 \"wood\"\r\n"
           "  TEXTURE 0\r\n"
           "    FILE_NAME \"wood.tga\"\r\n"
           "  END_OF_TEXTURE\r\n"
           "  END_OF_MATERIAL\r\n"
           "  MATERIAL 1 \"metal\"\r\n"
           "  END_OF_MATERIAL\r\n"
           "END_OF_MATERIAL_LIST\r\n"
           "MATERIAL_TABLE\r\n"
           "MESH 0 USES 0\r\n"
           "MESH 1 USES 1\r\n"
           "END_OF_MATERIAL_TABLE\r\n"
           "MESH " + TriangleMeshText("lid") + "MESH " + TriangleMeshText("box") + "END_OF_MODEL\r\n";
}

// The model of DummyModelText put together by hand in the binary form, record for record in the
// same order. Since it does not come from the program, it catches a mistake that the program's
// reader and writer share and that a round trip alone would hide. A change to one of the two
// functions needs the same change in the other.
std::string DummyModelBinary() {
    Bin b;
    // Strings end with a zero byte, so the file starts with the form's tag, then the model
    // keyword, then the model's name.
    b.Str("#!BIN#DUMMY_MODEL#").Str("DUMMY_MODEL").Str("crate");
    b.Id(1).Int(5).Id(3).Str("#kstsave#").Id(4);
    // An id has its meaning only within its block: 1 stood for the export version one line above,
    // and here it opens a material. The texture record with its number and file name lies between
    // the material's name and the id 3 that ends the material.
    b.Id(1).Int(0).Str("wood").Id(4).Int(0).Id(5).Str("wood.tga").Id(8).Id(3);
    // The second material has no texture and so ends right after its name; the id 2 behind it
    // closes the whole list.
    b.Id(1).Int(1).Str("metal").Id(3).Id(2);
    // The material table: each row is mesh number and material number, 0 with 0 and 1 with 1,
    // between the opening id 5 and the closing id 7.
    b.Id(5).Id(8).Int(0).Id(6).Int(0).Id(8).Int(1).Id(6).Int(1).Id(7);
    b.Id(8);
    TriangleBin(b, "lid");
    b.Id(8);
    TriangleBin(b, "box");
    b.Id(10);
    return b.Bytes();
}

// Fixture of the tests below, which name their files relative to the current folder and take root_
// where a full path is needed. WriteDummyModel prepares the usual input, and ExpectEveryCutRefused
// is the shared body of the four tests on cut files.
class MorvaneProgramTest : public converter_test::ConverterTest {
protected:
    static std::string Read(const std::string& name) { return ReadTestFile(name); }
    // Writes the texture along with the model, so that a conversion finds both files. A test that
    // wants the texture to be absent writes DummyModelText itself.
    void WriteDummyModel(const std::string& name) {
        WriteTestFile(name, DummyModelText());
        WriteTestFile("wood.tga", TinyTga());
    }
    // Runs every shardCount-th cut of the dummy model, starting at shard.
    void ExpectEveryCutRefused(bool text, int shard, int shardCount);
};

// ---- Command line and inputs that do not open ----------------------------------------------

TEST_F(MorvaneProgramTest, MissingInputEndsWithTwo) {
    // The exit codes the tests hold the program to: 0 for success, 1 for a wrong command line or
    // an unreadable batch list, 2 for an input that does not open or is no model, 3 for a
    // conversion or a start-up that fails, and 66 for an aborted assertion report.
    const SProgramResult r = Run({"tb", "missing.txt", "out.bin"});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_TRUE(Contains(r.out, "<LOAD_ERROR> modelman: can't open \"missing.txt\"\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Unable to open \"missing.txt\"...\n")) << r.out;
    EXPECT_FALSE(Exists("out.bin"));
}

// The file opens, but its first word begins no model. That counts as an input that cannot be
// opened and gives 2, not the 3 of a model that breaks off later.
TEST_F(MorvaneProgramTest, InputOfAnotherFormatEndsWithTwo) {
    WriteTestFile("skeleton.txt", "SKELETON \"s\"\r\n");
    const SProgramResult r = Run({"tt", "skeleton.txt", "out.txt"});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_FALSE(Exists("out.txt"));
}

TEST_F(MorvaneProgramTest, BinaryInputOfAnotherFormatEndsWithTwo) {
    std::string bytes = DummyModelBinary();
    // The zero byte makes the search miss the header "#!BIN#DUMMY_MODEL#", where the word is
    // followed by '#', and find the keyword string behind it at byte 19. The header therefore
    // still announces a binary model and only the keyword is foreign.
    const std::string tag = std::string("DUMMY_MODEL") + '\0';
    bytes.replace(bytes.find(tag, 6), tag.size(), std::string("SKELETON") + '\0');
    WriteTestFile("skeleton.bin", bytes);
    const SProgramResult r = Run({"bt", "skeleton.bin", "out.txt"});
    EXPECT_EQ(2, r.exitCode) << r.out;
    EXPECT_FALSE(Exists("out.txt"));
}

TEST_F(MorvaneProgramTest, WrongCommandLinesPrintTheUsageAndEndWithOne) {
    std::vector<std::string> many(100, "x");
    // In order: no argument, one too few, an option in capitals, an unknown option, an empty
    // argument that still counts and makes four, a near miss of "batchfile", and a hundred
    // arguments.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"tb", "a.txt"}, {"TB", "a.txt", "b.bin"}, {"xx", "a.txt", "b.bin"}, {"tb", "", "a.txt", "b.bin"},
        {"batch", "list.txt"}, many};
    for (const auto& args : cases) {
        const SProgramResult r = Run(args);
        EXPECT_EQ(1, r.exitCode) << args.size();
        EXPECT_TRUE(Contains(r.out, "<INFO> Usage: Morvane <option> <infile> [<outfile>]\n")) << r.out;
        EXPECT_TRUE(Contains(r.out, "<INFO> Example: Morvane batchfile modellist.txt\n")) << r.out;
        // The prompt is expected here in each case; the wait for the key itself is the subject of
        // UsageWaitsForAKeyOnlyOnATerminal.
        EXPECT_TRUE(Contains(r.out, "<INFO> Press any key to close the window...")) << r.out;
    }
}

// An output argument that is just one quote character is taken as an empty name. The command line
// is still complete, so the conversion is announced and then fails with 3 instead of printing the
// usage.
TEST_F(MorvaneProgramTest, LoneQuoteStripsToAnEmptyName) {
    WriteDummyModel("crate.txt");
    const SProgramResult r = Run({"tb", "crate.txt", "\""});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "Converting \"crate.txt\" to \"\" (text to binary)")) << r.out;
}

// A list that cannot be read is a fault of the command line, so both cases end with 1, also the
// missing file, which as a model input would give 2.
TEST_F(MorvaneProgramTest, EmptyOrMissingListFilesPrintTheUsage) {
    WriteTestFile("empty.txt", "");
    SProgramResult r = Run({"batchfile", "empty.txt"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_TRUE(Contains(r.out, "Parse error in \"empty.txt\"")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Usage: Morvane")) << r.out;
    r = Run({"batchfile", "absent.txt"});
    EXPECT_EQ(1, r.exitCode);
    // The message is accepted on either of the two output streams, hence the joined string.
    EXPECT_TRUE(Contains(r.out + r.err, "Unable to open file: absent.txt")) << r.out << r.err;
}

// ---- Conversions, failures and batches -------------------------------------------------------

TEST_F(MorvaneProgramTest, DummyModelConvertsToTheExpectedBytesAndBack) {
    WriteDummyModel("crate.txt");
    SProgramResult r = Run({"tb", "crate.txt", "crate.bin"});
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "<INFO> \n\nConverting \"crate.txt\" to \"crate.bin\" (text to binary)...\n\n\n")) << r.out;
    // Compared with the bytes built by hand, which pins the binary form itself; the next step then
    // reads this same file back.
    EXPECT_EQ(DummyModelBinary(), Read("crate.bin"));
    ExpectCleanShutdown(r);

    r = Run({"bt", "crate.bin", "back.txt"});
    ASSERT_EQ(0, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "(binary to text)...")) << r.out;
    EXPECT_EQ(DummyModelText(), Read("back.txt"));

    // The input is already in the writer's form, so converting text to text must give the same
    // file, byte for byte.
    r = Run({"tt", "crate.txt", "same.txt"});
    ASSERT_EQ(0, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "(text to text)...")) << r.out;
    EXPECT_EQ(DummyModelText(), Read("same.txt"));
    ExpectCleanShutdown(r);
}

TEST_F(MorvaneProgramTest, MissingTextureKeepsItsFileNameInTheOutput) {
    // Only the model is written, without wood.tga beside it. The conversion must still succeed and
    // keep the texture's file name.
    WriteTestFile("crate.txt", DummyModelText());
    const SProgramResult r = Run({"tt", "crate.txt", "out.txt"});
    ASSERT_EQ(0, r.exitCode) << r.out;
    EXPECT_EQ(DummyModelText(), Read("out.txt"));
}

// Both names hold a blank. Each must reach the file system whole, neither split at the blank nor
// cut off there.
TEST_F(MorvaneProgramTest, NamesWithBlanksStayOneArgument) {
    WriteDummyModel("my crate.txt");
    const SProgramResult r = Run({"tb", "my crate.txt", "out put.bin"});
    ASSERT_EQ(0, r.exitCode) << r.out;
    EXPECT_EQ(DummyModelBinary(), Read("out put.bin"));
}

TEST_F(MorvaneProgramTest, OutputThatCannotBeWrittenEndsWithThreeAndLeavesNothing) {
    WriteDummyModel("crate.txt");
    const SProgramResult r = Run({"tb", "crate.txt", "no/such/folder/out.bin"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "Unable to write \"no/such/folder/out.bin\"")) << r.out;
    // The program must not create the missing folders on the way to the output either.
    EXPECT_FALSE(Exists("no"));
}

TEST_F(MorvaneProgramTest, OutputInAReadOnlyFolderEndsWithThree) {
    WriteDummyModel("crate.txt");
    if (geteuid() == 0) {
        // Folder permissions do not stop root, but /proc takes no new file from anyone.
        const SProgramResult r = Run({"tb", "crate.txt", "/proc/morvane-out.bin"});
        EXPECT_EQ(3, r.exitCode) << r.out;
        EXPECT_TRUE(Contains(r.out, "/proc/morvane-out.bin")) << r.out;
        EXPECT_FALSE(std::filesystem::exists("/proc/morvane-out.bin"));
        return;
    }
    std::filesystem::create_directory("locked");
    // The folder can be listed and entered but takes no new file.
    chmod("locked", 0500);
    const SProgramResult r = Run({"tb", "crate.txt", "locked/out.bin"});
    // The permissions are given back before the checks, so that the folder can be emptied and
    // removed whatever they find.
    chmod("locked", 0700);
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(std::filesystem::is_empty("locked"));
}

TEST_F(MorvaneProgramTest, TruncatedInputIsNotWrittenAndAnExistingOutputSurvives) {
    const std::string whole = DummyModelText();
    // The text searched for is the second vertex row of "lid", so the file ends after one of the
    // three vertices it announces.
    WriteTestFile("cut.txt", whole.substr(0, whole.find("1 0 0 1 0 0 0 1")));
    WriteTestFile("wood.tga", TinyTga());
    // An output from before has to survive a failed conversion, which rules out that the program
    // empties the output file before it has read the whole input.
    WriteTestFile("out.bin", "precious");
    const SProgramResult r = Run({"tb", "cut.txt", "out.bin"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "cut.txt")) << r.out;
    EXPECT_EQ("precious", Read("out.bin"));
    ExpectCleanShutdown(r);
    // The folder is searched for a temporary file that the failed run may have left.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_FALSE(Contains(entry.path().filename().string(), ".tmp")) << entry.path();
}

// A file cut anywhere, inside a word or between two, is refused (or not taken for a model at
// all) and leaves nothing behind; only the whole file converts. A batch stops at its first
// failure, so each cut needs a run of the program of its own; the cuts are dealt out over four
// tests that can run side by side.
static std::vector<size_t> CutPoints(const std::string& whole, bool text) {
    // Text: three characters into the first word of every other line; binary: every 17th byte.
    std::vector<size_t> cuts;
    if (text) {
        int lineNumber = 0;
        // Each line end found gives the line behind it a chance to be cut; the very first line is
        // not among them, and the last line end is passed over because nothing follows it. The
        // first cut leaves the header line and "DUM" of DUMMY_MODEL. The cap at size - 1 makes
        // sure that at least one byte is lost.
        for (size_t end = whole.find('\n'); end != std::string::npos && end + 1 < whole.size(); end = whole.find('\n', end + 1))
            if (lineNumber++ % 2 == 0) cuts.push_back(std::min(whole.size() - 1, whole.find_first_not_of(' ', end + 1) + 3));
    } else {
        // Cuts fall at 5, 22, 39 and so on. The first leaves only "#!BIN"; the second keeps the 19
        // bytes of the header string and "DUM" of the keyword.
        for (size_t at = 5; at < whole.size(); at += 17) cuts.push_back(at);
    }
    return cuts;
}

// Takes the cuts shard, shard + shardCount, shard + 2 * shardCount and so on, runs the program
// once for each and checks the exit code, the messages and the folder's content. All cuts are
// covered only if the callers together pass every shard from 0 to shardCount - 1.
void MorvaneProgramTest::ExpectEveryCutRefused(bool text, int shard, int shardCount) {
    WriteTestFile("wood.tga", TinyTga());
    const std::string whole = text ? DummyModelText() : DummyModelBinary();
    const std::vector<size_t> cuts = CutPoints(whole, text);
    // Guards against a loop that passes because there was hardly anything to run.
    ASSERT_GT(cuts.size(), 8u);
    for (size_t i = shard; i < cuts.size(); i += shardCount) {
        const size_t cut = cuts[i];
        // Each cut starts without an output, so a file found after the run can only come from that
        // run.
        std::filesystem::remove("out");
        WriteTestFile("cut.in", whole.substr(0, cut));
        // The input has the same neutral name in both forms; the option alone tells the program
        // which form to read.
        const SProgramResult r = Run({text ? "tb" : "bt", "cut.in", "out"});
        // A cut near the start can leave something that is not recognised as a model, which gives
        // 2; a later one breaks off the reading and gives 3.
        EXPECT_TRUE(r.exitCode == 3 || r.exitCode == 2) << cut << r.out;
        EXPECT_TRUE(Contains(r.out, "\"cut.in\"")) << cut << r.out;
        EXPECT_FALSE(Contains(r.out, "non-dealocated")) << cut << r.out;
        EXPECT_FALSE(Contains(r.out, "still registered")) << cut << r.out;
        // The complete listing is compared, so an output or a stray file of any other name fails
        // the test as well. Names starting with a dot are left out, and the rest is sorted because
        // a directory is listed in no particular order.
        const std::vector<std::string> expected = {"cut.in", "shaders", "wood.tga"};
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().filename().string()[0] != '.') names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(expected, names) << cut;
    }
}

// The halves are dealt alternately: this test takes cuts 0, 2, 4 and the next one 1, 3, 5, so each
// of them reaches from the start of the file to its end.
TEST_F(MorvaneProgramTest, TextCutAnywhereIsRefusedWithoutOutputFirstHalf) { ExpectEveryCutRefused(true, 0, 2); }
TEST_F(MorvaneProgramTest, TextCutAnywhereIsRefusedWithoutOutputSecondHalf) { ExpectEveryCutRefused(true, 1, 2); }
TEST_F(MorvaneProgramTest, BinaryCutAnywhereIsRefusedWithoutOutputFirstHalf) { ExpectEveryCutRefused(false, 0, 2); }
TEST_F(MorvaneProgramTest, BinaryCutAnywhereIsRefusedWithoutOutputSecondHalf) { ExpectEveryCutRefused(false, 1, 2); }

// The output is made as any file a user's program makes (the creation mask decides who may
// read it); an output that is replaced keeps the permissions it had.
TEST_F(MorvaneProgramTest, OutputGetsTheUsualPermissionsOrKeepsItsOwn) {
    WriteDummyModel("crate.txt");
    WriteTestFile("wood.tga", TinyTga());
    // The mask belongs to the whole process and is inherited by the programs it starts, so it is
    // set before the runs. It is put back before the first ASSERT, which could leave the test
    // early and pass the changed mask on to later tests.
    const mode_t mask = umask(022);
    SProgramResult r = Run({"tb", "crate.txt", "new.bin"});
    WriteTestFile("old.bin", "old");
    // 0640 differs from the 0644 that a new file gets under this mask, so the check can tell kept
    // permissions from fresh ones.
    chmod("old.bin", 0640);
    const SProgramResult replaced = Run({"tb", "crate.txt", "old.bin"});
    umask(mask);
    ASSERT_EQ(0, r.exitCode) << r.out;
    ASSERT_EQ(0, replaced.exitCode) << replaced.out;
    struct stat made {}, kept {};
    ASSERT_EQ(0, stat("new.bin", &made));
    ASSERT_EQ(0, stat("old.bin", &kept));
    // The mask 022 takes the write bits for group and others from 0666, which leaves 0644. The
    // 07777 drops the file type bits that st_mode also holds.
    EXPECT_EQ(0644u, made.st_mode & 07777u);
    EXPECT_EQ(0640u, kept.st_mode & 07777u);
    EXPECT_EQ(DummyModelBinary(), Read("old.bin"));
}

// The output is written through a link to the file the link names; an output that names no
// regular file (here a pipe) is refused and left as it is, never replaced by a file.
TEST_F(MorvaneProgramTest, OutputThroughALinkReachesItsFileAndAPipeIsRefused) {
    WriteDummyModel("crate.txt");
    WriteTestFile("wood.tga", TinyTga());
    std::filesystem::create_directory("store");
    WriteTestFile("store/crate.bin", "old");
    // The link's target is relative and counts from the folder of the link.
    std::filesystem::create_symlink("store/crate.bin", "link.bin");
    SProgramResult r = Run({"tb", "crate.txt", "link.bin"});
    ASSERT_EQ(0, r.exitCode) << r.out;
    // Renaming a finished file onto the link's own name would turn the link into a plain file and
    // leave the old content in the store.
    EXPECT_TRUE(std::filesystem::is_symlink("link.bin"));
    EXPECT_EQ(DummyModelBinary(), Read("store/crate.bin"));
    // The store must hold the one file and nothing else, so no temporary file may stay beside the
    // link's target either.
    EXPECT_EQ((std::vector<std::string>{"crate.bin"}), [] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("store")) names.push_back(entry.path().filename().string());
        return names;
    }());

    // Nobody reads from this pipe, so a plain open for writing would block. The program has to
    // notice what the name stands for before it opens it that way.
    ASSERT_EQ(0, mkfifo("pipe", 0600));
    r = Run({"tb", "crate.txt", "pipe"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "<ERROR> Unable to write \"pipe\"\n")) << r.out;
    EXPECT_TRUE(std::filesystem::is_fifo("pipe"));
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_FALSE(Contains(entry.path().filename().string(), ".tmp")) << entry.path();
}

TEST_F(MorvaneProgramTest, BinaryInputCutShortIsRefused) {
    const std::string whole = DummyModelBinary();
    // The last 40 bytes reach back into the mesh "box", so the header, the materials and the first
    // mesh are whole and the break comes late in the file.
    WriteTestFile("cut.bin", whole.substr(0, whole.size() - 40));
    const SProgramResult r = Run({"bt", "cut.bin", "out.txt"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_FALSE(Exists("out.txt"));
}

TEST_F(MorvaneProgramTest, RefusedMeshIsNotWritten) {
    std::string text = DummyModelText();
    // Both strings are 7 characters long, and the first match is the index row of "lid". With 3
    // vertices the valid indices are 0 to 2, so 7 is out of range.
    text.replace(text.find("0 1 2\r\n"), 7, "0 1 7\r\n");
    WriteTestFile("bad.txt", text);
    WriteTestFile("wood.tga", TinyTga());
    const SProgramResult r = Run({"tt", "bad.txt", "out.txt"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "Mesh \"lid\" in \"bad.txt\": GROUP 0 holds index 7 past its 3 vertices")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Unable to convert \"bad.txt\"")) << r.out;
    EXPECT_FALSE(Exists("out.txt"));
    ExpectCleanShutdown(r);
}

// The engine keeps the model read up to an unknown word; the converter writes no model that
// left a word of its file out, and names the word and its line.
TEST_F(MorvaneProgramTest, UnknownKeywordInTheBodyFailsTheConversion) {
    std::string text = DummyModelText();
    // The 12 is the length of END_OF_MODEL. The unknown word takes the place of the end, so
    // everything before it is a complete model and the word alone causes the failure.
    text.replace(text.find("END_OF_MODEL"), 12, "SURPRISE");
    WriteTestFile("odd.txt", text);
    WriteTestFile("wood.tga", TinyTga());
    WriteTestFile("out.txt", "kept from before");
    const SProgramResult r = Run({"tt", "odd.txt", "out.txt"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "<LOAD_ERROR> unknown keyword in model \"SURPRISE\"\n")) << r.out;
    // The expected line is the number of line ends in front of the word plus one, since lines
    // count from 1.
    const long long line = std::count(text.begin(), text.begin() + long(text.find("SURPRISE")), '\n') + 1;
    EXPECT_TRUE(Contains(r.out, "Unable to convert \"odd.txt\": line " + std::to_string(line) +
                                    ", \"SURPRISE\", is not read into the model"))
        << r.out;
    EXPECT_EQ("kept from before", Read("out.txt"));
    ExpectCleanShutdown(r);
}

TEST_F(MorvaneProgramTest, BatchRunsOneCommandPerLine) {
    WriteDummyModel("crate.txt");
    // The list mixes both kinds of line end and holds an empty line, an indented line that is only
    // a comment, and a comment behind a command. The second command reads what the first one
    // writes, so the order of the lines is tested as well.
    WriteTestFile("list.txt", "tb crate.txt crate.bin\n\n  ; the binary back to text\r\nbt crate.bin crate2.txt ; again\r\n");
    const SProgramResult r = Run({"batchfile", "list.txt"});
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_TRUE(ConversionBatch::WarningsAre(converter_test::ConversionReport(r.out, "crate.txt", "crate.bin"), {}));
    EXPECT_TRUE(ConversionBatch::WarningsAre(converter_test::ConversionReport(r.out, "crate.bin", "crate2.txt"), {}));
    EXPECT_EQ(DummyModelBinary(), Read("crate.bin"));
    EXPECT_EQ(DummyModelText(), Read("crate2.txt"));
    ExpectCleanShutdown(r);
}

// The second of three commands fails: the first output stays, the third command is not run, and
// the exit code is the 2 of the failed conversion, although a parse error is reported for the list
// too.
TEST_F(MorvaneProgramTest, BatchStopsAtTheFirstFailure) {
    WriteDummyModel("crate.txt");
    WriteTestFile("list.txt", "tt crate.txt a.txt\ntt missing.txt b.txt\ntt crate.txt c.txt");
    const SProgramResult r = Run({"batchfile", "list.txt"});
    EXPECT_EQ(2, r.exitCode) << r.out;
    EXPECT_TRUE(Exists("a.txt"));
    EXPECT_FALSE(Exists("b.txt"));
    EXPECT_FALSE(Exists("c.txt"));
    EXPECT_TRUE(Contains(r.out, "<LOAD_ERROR> Parse error in \"list.txt\"\n")) << r.out;
}

// A word of the list too long to read is no end of the list: the batch fails there instead of
// ending as done with the rest of its commands never run.
TEST_F(MorvaneProgramTest, BatchWordTooLongToReadIsAParseError) {
    WriteDummyModel("crate.txt");
    // The overlong word stands where the second command's input name belongs, between two good
    // commands. The exit code is 1, for a fault of the list, and not 2 as for an input that is
    // missing.
    WriteTestFile("list.txt", "tt crate.txt a.txt\ntt " + std::string(70000, 'z') + " b.txt\ntt crate.txt c.txt");
    const SProgramResult r = Run({"batchfile", "list.txt"});
    EXPECT_EQ(1, r.exitCode) << r.out;
    EXPECT_TRUE(Exists("a.txt"));
    EXPECT_FALSE(Exists("c.txt"));
    EXPECT_TRUE(Contains(r.out, "<LOAD_ERROR> Parse error in \"list.txt\"\n")) << r.out;
}

TEST_F(MorvaneProgramTest, ConversionsInABatchAreIndependent) {
    // Two models whose materials share a name but not a texture, and whose meshes share names.
    std::string other = DummyModelText();
    // The search hits the file name and not the material's name "wood", so the two models share
    // the material name but not the texture.
    other.replace(other.find("wood.tga"), 8, "pine.tga");
    other.replace(other.find("\"crate\""), 7, "\"chest\"");
    WriteDummyModel("crate.txt");
    WriteTestFile("chest.txt", other);
    WriteTestFile("pine.tga", TinyTga());
    // The reference comes from a run of its own. In the batch the chest follows the crate within
    // one process, so a material or mesh kept from the crate would make chest.bin differ from it.
    ASSERT_EQ(0, Run({"tb", "chest.txt", "alone.bin"}).exitCode);
    ConversionBatch batch;
    batch.Add("tb", "crate.txt", "crate.bin");
    batch.Add("tb", "chest.txt", "chest.bin");
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    EXPECT_TRUE(batch.EachWarned(r));
    EXPECT_EQ(Read("alone.bin"), Read("chest.bin"));
    EXPECT_EQ(DummyModelBinary(), Read("crate.bin"));
    ExpectCleanShutdown(r);
}

// ---- MODEL files, generic attributes, the example --------------------------------------------

// A mesh block of two vertices with a per-vertex tangent and a state-only "wind" attribute.
std::string GenericText(const std::string& name, const std::string& attribName) {
    // The block starts behind the word MESH, as TriangleMeshText does. The state data 1 2 3 4 are
    // the four values of "wind"; the vertex data announce 4 floats for a vertex and 8 in all, for
    // 2 vertices. The data rows run on into the next keyword on the same line, which is the
    // writer's own layout and is needed for the comparisons.
    return "\"" + name +
           "\"\r\n"
           "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\n"
           "VERTS 2\r\n"
           "0 0 0\r\n"
           "1 1 1\r\n"
           "GENERIC_ATTRIBS\r\n"
           "  GENERIC_ATTRIB\r\n"
           "    NAME \"wind\"\r\n"
           "    SEMANTIC GENERIC\r\n"
           "    STATE_ONLY\r\n"
           "    SIZE 4\r\n"
           "  GENERIC_ATTRIB_END\r\n"
           "  GENERIC_ATTRIB\r\n"
           "    NAME \"" + attribName +
           "\"\r\n"
           "    SEMANTIC TANGENT\r\n"
           "    FULL_VERT_DATA\r\n"
           "    SIZE 4\r\n"
           "  GENERIC_ATTRIB_END\r\n"
           "  GEN_ATTR_STATE_DATA 4\r\n"
           "  1 2 3 4 GEN_ATTR_VERT_DATA 4 8\r\n"
           "  1 0 0 1 0 1 0 1 GENERIC_ATTRIBS_END\r\n"
           "PRIMITIVE_GEOMETRY_GROUPS 0\r\n"
           "END_OF_MESH \"" + name + "\"\r\n";
}

// Two meshes, but the material table has a row only for mesh 1, the painted one, so "bare" goes
// through without a material. The material itself has no texture. The parameter names the
// attribute with vertex data, which lets a test put in a good or an unknown name.
std::string PaintedModelText(const std::string& attribName) {
    return "#!TXT#MODEL#\r\n"
           "MODEL \"pair\"\r\n"
           "EXPORT_VERSION 5\r\n"
           "SOURCE_FILE \"#kstsave#\"\r\n"
           "MATERIAL_LIST\r\n"
           "  MATERIAL 0 \"paint\"\r\n"
           "    TWO_SIDED\r\n"
           "    BLENDMODE BM_NONE\r\n"
           "    ALPHATEST 0\r\n"
           "  END_OF_MATERIAL\r\n"
           "END_OF_MATERIAL_LIST\r\n"
           "MATERIAL_TABLE\r\n"
           "MESH 1 USES 0\r\n"
           "END_OF_MATERIAL_TABLE\r\n"
           "MESH " + TriangleMeshText("bare") + "MESH " + GenericText("painted", attribName) + "END_OF_MODEL\r\n";
}

TEST_F(MorvaneProgramTest, ModelWithGenericAttributesAndAnEmptyMaterialRoundTrips) {
    WriteTestFile("pair.txt", PaintedModelText("tangent"));
    ConversionBatch batch;
    batch.Add("tb", "pair.txt", "pair.bin");
    batch.Add("bt", "pair.bin", "back.txt");
    batch.Add("tt", "pair.txt", "same.txt");
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    ExpectCleanShutdown(r);
    EXPECT_TRUE(batch.EachWarned(r));
    // The length is given because the literal holds zero bytes and would otherwise end at the
    // first: 12 characters and a zero, 5 and a zero, then the 4 of "pair", 23 in all.
    EXPECT_EQ(std::string("#!BIN#MODEL#\0MODEL\0pair\0", 23), Read("pair.bin").substr(0, 23));
    EXPECT_EQ(PaintedModelText("tangent"), Read("back.txt"));
    EXPECT_EQ(PaintedModelText("tangent"), Read("same.txt"));
}

// The model is the one that round-trips above except for the attribute's name. A NAME must be a
// shader parameter, and one that is not fails the whole conversion.
TEST_F(MorvaneProgramTest, GenericAttributeOfAnUnknownParameterIsRefused) {
    WriteTestFile("pair.txt", PaintedModelText("nothing"));
    const SProgramResult r = Run({"tb", "pair.txt", "pair.bin"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "generic attribute NAME \"nothing\" is no shader parameter")) << r.out;
    EXPECT_FALSE(Exists("pair.bin"));
}

TEST_F(MorvaneProgramTest, ExampleModelComesBackUnchanged) {
    // Files already in the test's folder may have the same names as the example's; without
    // overwrite_existing the copy would end in an error at the first of them.
    std::filesystem::copy(MORVANE_EXAMPLES, ".",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    const std::string original = Read("ship.txt");
    ConversionBatch batch;
    batch.Add("tb", "ship.txt", "ship.bin");
    batch.Add("bt", "ship.bin", "back.txt");
    batch.Add("tt", "ship.txt", "copy.txt");
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    ExpectCleanShutdown(r);
    EXPECT_TRUE(batch.EachWarned(r));
    EXPECT_EQ(original, Read("back.txt"));
    EXPECT_EQ(original, Read("copy.txt"));
    // What the writer of the body promises: the helper ahead of the meshes, one row per mesh.
    EXPECT_TRUE(Contains(original, "MESH 0 USES 0\r\nMESH 1 USES 1\r\nEND_OF_MATERIAL_TABLE\r\nBASIC_HELPER \"mast_top\""));
    EXPECT_TRUE(Contains(original, "BLENDMODE BM_DEFAULT"));
}

TEST_F(MorvaneProgramTest, AbortedReportForAMissingListEndsWithSixtySix) {
    // The setting reaches the program through its environment. The same command ends with 1 in
    // EmptyOrMissingListFilesPrintTheUsage; the value "ignore" is set again before the check so
    // that a failure here does not change later tests.
    setenv("MORVANE_ASSERT", "abort", 1);
    const SProgramResult r = Run({"batchfile", "absent.txt"});
    setenv("MORVANE_ASSERT", "ignore", 1);
    EXPECT_EQ(66, r.exitCode) << r.out << r.err;
}

// The older keywords of both bodies and of the mesh block are read, and written the way the
// writer writes them today.
TEST_F(MorvaneProgramTest, OlderKeywordsAreReadAndWrittenInTheWritersForm) {
    // The input has no header line and stands on a single line: the reader goes by words, not by
    // lines.
    WriteTestFile("old.txt",
                  "DUMMY_MODEL \"old\" EXPORT_VERSION 5 TIMESTAMP \"3-4-2005 6:7:8\" SOURCE_FILE \"max/old.max\" "
                  "MATERIAL_LIST MATERIAL 0 \"plain\" END_OF_MATERIAL END_OF_MATERIAL_LIST "
                  "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE "
                  "MESH \"fan\" VERTEX_TYPE 3 MATERIAL_REF 0 NO_MATERIAL_REF "
                  "VERTS 4 0 0 0 0 0 0 0 1 1 0 0 1 0 0 0 1 1 1 0 1 1 0 0 1 0 1 0 0 1 0 0 1 "
                  "PRIMITIVE_GEOMETRY_GROUPS 2 GROUP 0 TYPE_FAN COUNT 4 0 1 2 3 END_OF_GROUP 0 "
                  "GROUP 1 TYPE_QUADS COUNT 4 0 1 2 3 END_OF_GROUP 1 END_OF_MESH \"fan\" END_OF_MODEL");
    const SProgramResult r = Run({"tt", "old.txt", "new.txt"});
    ASSERT_EQ(0, r.exitCode) << r.out;
    // What the writer changes: it adds the header, writes VERTEX_TYPE 3 as the attributes 7 3 2 3,
    // drops MATERIAL_REF and NO_MATERIAL_REF, adds an empty block of generic attributes and puts
    // its own mark in place of the source file's name. The time stamp, the 4 vertices of 8 floats
    // and both groups come through as they were.
    EXPECT_EQ("#!TXT#DUMMY_MODEL#\r\n"
              "DUMMY_MODEL \"old\"\r\n"
              "EXPORT_VERSION 5\r\n"
              "TIMESTAMP \"3-4-2005 6:7:8\"\r\n"
              "SOURCE_FILE \"#kstsave#\"\r\n"
              "MATERIAL_LIST\r\n"
              "  MATERIAL 0 \"plain\"\r\n"
              "  END_OF_MATERIAL\r\n"
              "END_OF_MATERIAL_LIST\r\n"
              "MATERIAL_TABLE\r\n"
              "MESH 0 USES 0\r\n"
              "END_OF_MATERIAL_TABLE\r\n"
              "MESH \"fan\"\r\n"
              "FIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\n"
              "VERTS 4\r\n"
              "0 0 0 0 0 0 0 1\r\n"
              "1 0 0 1 0 0 0 1\r\n"
              "1 1 0 1 1 0 0 1\r\n"
              "0 1 0 0 1 0 0 1\r\n"
              "GENERIC_ATTRIBS\r\n"
              "GENERIC_ATTRIBS_END\r\n"
              "PRIMITIVE_GEOMETRY_GROUPS 2\r\n"
              "GROUP 0 TYPE_FAN\r\n"
              "COUNT 4\r\n"
              "0 1 2 3\r\n"
              "END_OF_GROUP 0\r\n"
              "GROUP 1 TYPE_QUADS\r\n"
              "COUNT 4\r\n"
              "0 1 2 3\r\n"
              "END_OF_GROUP 1\r\n"
              "END_OF_MESH \"fan\"\r\n"
              "END_OF_MODEL\r\n",
              Read("new.txt"));
    ExpectCleanShutdown(r);
}

TEST_F(MorvaneProgramTest, HelpersOfBothKindsComeBackUnchanged) {
    // A HELPER carries link information and a BASIC_HELPER does not. The pivot in the link is the
    // identity, which needs no rewriting, so the conversions are expected to give no warning. The
    // helpers stand ahead of the mesh because the writer puts them there.
    const std::string text =
        "#!TXT#MODEL#\r\n"
        "MODEL \"gunner\"\r\n"
        "EXPORT_VERSION 5\r\n"
        "SOURCE_FILE \"#kstsave#\"\r\n"
        "MATERIAL_LIST\r\n"
        "END_OF_MATERIAL_LIST\r\n"
        "MATERIAL_TABLE\r\n"
        "END_OF_MATERIAL_TABLE\r\n"
        "HELPER \"muzzle\"\r\n"
        "  TYPE 1\r\n"
        "  PIVOT 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1\r\n"
        "  LINKINFO LINK_TYPE NORMAL\r\n"
        "    PARENT \"hand\"\r\n"
        "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n"
        "    END_OF_PARENT\r\n"
        "  END_OF_LINKINFO\r\n"
        "END_OF_HELPER \"muzzle\"\r\n"
        "BASIC_HELPER \"sight\"\r\n"
        "  TYPE 0\r\n"
        "  PIVOT 1 0 0 0 0 1 0 0 0 0 1 0.25 0 0 0 1\r\n"
        "END_OF_HELPER \"sight\"\r\n"
        "MESH " + TriangleMeshText("body") + "END_OF_MODEL\r\n";
    WriteTestFile("gunner.txt", text);
    ConversionBatch batch;
    batch.Add("tb", "gunner.txt", "gunner.bin");
    batch.Add("bt", "gunner.bin", "back.txt");
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    ExpectCleanShutdown(r);
    EXPECT_TRUE(batch.EachWarned(r));
    EXPECT_EQ(text, Read("back.txt"));
}

TEST_F(MorvaneProgramTest, StartUpWithoutOpenGLEndsWithThreeAndWritesNothing) {
    WriteDummyModel("crate.txt");
    // Mesa finds no driver: the window's context cannot be made.
    setenv("MESA_LOADER_DRIVER_OVERRIDE", "no-such-driver", 1);
    // The program inherits both variables. They are removed right after the run and before any
    // check, so that later tests start with a working driver again.
    setenv("LIBGL_DRIVERS_PATH", "/no/such/folder", 1);
    const SProgramResult r = Run({"tt", "crate.txt", "out.txt"});
    unsetenv("MESA_LOADER_DRIVER_OVERRIDE");
    unsetenv("LIBGL_DRIVERS_PATH");
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "<ERROR> Unable to start the engine: no OpenGL window\n")) << r.out;
    // The start-up fails before the first conversion is even announced.
    EXPECT_FALSE(Contains(r.out, "Converting")) << r.out;
    EXPECT_FALSE(Exists("out.txt"));
}

// A mesh keeps neither an old MATERIAL entry nor a default colour: the conversion fails.
// A mesh's own MATERIAL entry and DEFAULT_COLOR are read and left out: the model's material
// table gives the mesh its material. The conversion warns, naming the line, and writes the
// model as it is without them.
TEST_F(MorvaneProgramTest, MeshMaterialAndColourAreLeftOutWithAWarning) {
    WriteTestFile("wood.tga", TinyTga());
    WriteTestFile("plain.txt", DummyModelText());
    const struct {
        const char* entry;
        bool reported;  // the reader's own report of the old entry
    } kCases[] = {{"MATERIAL 3 \"old\"", true}, {"DEFAULT_COLOR 1 0 0", false}};
    // One batch: the model without the entries, then each case.
    ConversionBatch batch;
    // The model without the entries goes first and gives the output the cases are compared with.
    // Case i is therefore report i + 1 of the batch.
    batch.Add("tt", "plain.txt", "plain.out");
    std::vector<std::string> lines;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        std::string text = DummyModelText();
        // The entry gets a line of its own ahead of the first VERTS 3, inside the mesh "lid".
        text.replace(text.find("VERTS 3"), 7, std::string(kCases[i].entry) + "\r\nVERTS 3");
        // Counted in the changed text, where the entry already stands, because that is the file
        // the program reads.
        lines.push_back(std::to_string(1 + std::count(text.begin(), text.begin() + long(text.find(kCases[i].entry)), '\n')));
        const std::string n = std::to_string(i);
        WriteTestFile("old" + n + ".txt", text);
        batch.Add("tt", "old" + n + ".txt", "new" + n + ".txt", kCases[i].entry);
    }
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    EXPECT_FALSE(Contains(batch.Report(r, 0), "<WARNING>")) << batch.Report(r, 0);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        const std::string file = "old" + std::to_string(i) + ".txt";
        const std::string out = batch.Report(r, i + 1);
        // The warning names the keyword alone, so the entry is cut at its first blank: MATERIAL 3
        // "old" gives MATERIAL.
        const std::string keyword(c.entry, std::strchr(c.entry, ' '));
        EXPECT_TRUE(ConversionBatch::WarningsAre(
            out, {"\"" + file + "\": line " + lines[i] + ", \"" + keyword +
                  "\", is left out: the model's material table gives the mesh its material"}))
            << c.entry;
        // Only the MATERIAL entry makes the reader give this extra report; for DEFAULT_COLOR the
        // text must be absent, so the comparison checks both directions.
        EXPECT_EQ(c.reported, Contains(out, "huh? tohle se snad uz nepouziva, ne? " + file)) << c.entry << "\n" << out;
        // One entry gives one warning, with no second one for the other mesh or for the writing.
        EXPECT_EQ(1u, converter_test::CountOf(out, "<WARNING>")) << c.entry << "\n" << out;
        EXPECT_TRUE(Contains(out, "<WARNING> \"" + file + "\": line " + lines[i] + ", \"" + keyword +
                                      "\", is left out: the model's material table gives the mesh its material"))
            << c.entry << "\n" << out;
        // Apart from the warning the entry must leave no trace, so the output equals that of the
        // plain model.
        EXPECT_EQ(Read("plain.out"), Read("new" + std::to_string(i) + ".txt")) << c.entry;
    }
}

// In the binary form the warning names the byte where the left-out keyword stands.
TEST_F(MorvaneProgramTest, LeftOutInputOfTheBinaryFormIsNamedByItsByte) {
    WriteTestFile("wood.tga", TinyTga());
    WriteTestFile("plain.bin", DummyModelBinary());
    std::string bytes = DummyModelBinary();
    // The length 4 takes in the zero byte that ends the name in the file.
    const std::string lid("lid\0", 4);
    // The first match is the name that opens the mesh, not the one in its closing record. The
    // offset just behind it is where the new keyword goes, and it is also the byte, counted from
    // 0, that the warning has to name.
    const size_t at = bytes.find(lid) + lid.size();
    bytes.insert(at, Bin().Id(17).Floats({1, 0, 0}).Bytes());  // DEFAULT_COLOR 1 0 0
    WriteTestFile("old.bin", bytes);
    ConversionBatch batch;
    batch.Add("bt", "plain.bin", "plain.txt");
    batch.Add("bt", "old.bin", "new.txt");
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    EXPECT_FALSE(Contains(batch.Report(r, 0), "<WARNING>")) << batch.Report(r, 0);
    const std::string out = batch.Report(r, 1);
    EXPECT_TRUE(ConversionBatch::WarningsAre(
        out, {"\"old.bin\": byte " + std::to_string(at) +
              ", \"DEFAULT_COLOR\", is left out: the model's material table gives the mesh its material"}));
    EXPECT_EQ(1u, converter_test::CountOf(out, "<WARNING>")) << out;
    EXPECT_TRUE(Contains(out, "<WARNING> \"old.bin\": byte " + std::to_string(at) +
                                  ", \"DEFAULT_COLOR\", is left out: the model's material table gives the mesh its material"))
        << out;
    EXPECT_EQ(Read("plain.txt"), Read("new.txt"));
}

TEST_F(MorvaneProgramTest, BinormalAttributeRoundTrips) {
    std::string text = PaintedModelText("binormal");
    text.replace(text.find("SEMANTIC TANGENT"), 16, "SEMANTIC BINORMAL");
    // The search includes FULL_VERT_DATA because "wind", which stands earlier, also has a SIZE 4
    // that must stay as it is.
    const std::string size = "FULL_VERT_DATA\r\n    SIZE 4";
    text.replace(text.find(size), size.size(), "FULL_VERT_DATA\r\n    SIZE 3");
    // With 3 floats for each of the 2 vertices the announced total falls from 8 to 6, and each row
    // loses its fourth value: 1 0 0 1 0 1 0 1 becomes 1 0 0 0 1 0.
    const std::string perVertex = "GEN_ATTR_VERT_DATA 4 8\r\n  1 0 0 1 0 1 0 1";
    text.replace(text.find(perVertex), perVertex.size(), "GEN_ATTR_VERT_DATA 3 6\r\n  1 0 0 0 1 0");
    WriteTestFile("binormal.txt", text);
    ConversionBatch batch;
    batch.Add("tb", "binormal.txt", "binormal.bin");
    batch.Add("bt", "binormal.bin", "back.txt");
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    EXPECT_TRUE(batch.EachWarned(r));
    EXPECT_EQ(text, Read("back.txt"));
}

// On a terminal the usage waits for one key press, then the program ends.
TEST_F(MorvaneProgramTest, UsageWaitsForAKeyOnlyOnATerminal) {
    // A pseudo terminal plays the user's console: the program gets its far end as input and the
    // test types at this one. O_NOCTTY keeps it from becoming the test's own controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // Access has to be granted and the far end unlocked before anything can open it under the name
    // that ptsname gives.
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    const std::string terminal = ptsname(master);
    const std::string outPath = root_.string() + "/usage.out";
    // One argument is too few, so the program goes straight to the usage. Its output goes to a
    // file, which can be read while the program still waits.
    const pid_t pid = test_support::StartProgram(MORVANE_PROGRAM, {"tb"}, root_.string(), terminal, outPath, outPath);
    ASSERT_GT(pid, 0);
    // Waits until the prompt is out, then presses a key.
    const bool prompted = test_support::WaitUntil([&] {
        return Contains(Read(outPath), "Press any key to close the window...");
    });
    int status = 0;
    EXPECT_TRUE(prompted);
    // With WNOHANG the call returns 0 as long as the program runs and its pid once it has ended.
    // The prompt is already out at this point, so 0 means that the program is still there after
    // asking.
    EXPECT_EQ(0, waitpid(pid, &status, WNOHANG)) << "ended without waiting for the key";
    // A single character without a line end: the program has to take it as it comes and not wait
    // for a whole line.
    EXPECT_EQ(1, write(master, "k", 1));
    const bool ended = test_support::AwaitProgram(pid, MORVANE_PROGRAM " tb", &status);
    // Closed only after the wait, since closing this end hangs up the terminal and could end the
    // program in another way than by the key.
    close(master);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
}

}  // namespace
