/*
 * Exercises CConfigFile from the outside: keys and nested structs are created through
 * slash-separated paths, written as text or binary, read back, and set from command lines. Trees
 * reach the tests by setters, by LoadText from a string, or by LoadDefault and LoadFile from files
 * in the test's file system; they are mostly compared through their written text. Complaints
 * arrive on two channels, the messages collected in console_ and the reports caught by a
 * ReportCapture. Order matters where files are compared: a save stream has to be closed, or an
 * auto-saving config destroyed at the end of its inner block, before the file's bytes are read.
 */
#include "libkestle/core/app/ConfigFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NUK/ReportCapture.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "tests/libkestle/core/app/ConfigTestSupport.h"

namespace {

using config_test::ConfigTest;

// Only read from here: FixtureCopy puts its bytes into the test's own config.cfg, which is what
// the tests then load.
const std::string kFixture = std::string(MORVANE_TEST_DATA) + "/app/config.cfg";

// What the fixture reads back as in the text form: the GKEY 0 key has no bit in common with
// the group mask, and the comment is gone.
const char kFixtureWritten[] =
    "#!TXT#CFG_FILE#\r\n"
    "STRUCT \"root\"\r\n"
    "    KEY \"gamma\" FLOAT 0.5\r\n"
    "    GKEY 2 \"fpslimit\" INT 60\r\n"
    "    KEY \"language\" STRING \"en\"\r\n"
    "    KEY \"clipMouse\" BOOL TRUE\r\n"
    "    STRUCT \"system\"\r\n"
    "        KEY \"gamma\" FLOAT 0.8\r\n"
    "        KEY \"use_shaders\" BOOL FALSE\r\n"
    "        KEY \"ramp\" AFLOAT 3 0 0.25 1\r\n"
    "    END_OF_STRUCT \"system\"\r\n"
    "    STRUCT \"RemoteDataAddr\"\r\n"
    "        KEY \"Ip\" STRING \"10.0.0.1\"\r\n"
    "        KEY \"Port\" INT 8080\r\n"
    "        KEY \"User\" STRING \"builder\"\r\n"
    "        KEY \"Passwd\" STRING \"pa55-Word\"\r\n"
    "    END_OF_STRUCT \"RemoteDataAddr\"\r\n"
    "    KEY \"sizes\" AINT 2 640 480\r\n"
    "END_OF_STRUCT \"root\"\r\n";

// Helpers that move a config between memory and bytes. The file system vfs_, the message list
// console_ and the functions that read and write test files come from the base class.
class ConfigFileTest : public ConfigTest {
protected:
    // cfg written through a save stream of the given form into name; the file's bytes.
    std::string WriteToFile(CConfigFile& cfg, const char* name, bool binary) {
        // The same stream interface serves both forms, so a test picks text or binary with one
        // flag and needs no second path.
        std::unique_ptr<SaveStream> ss(CreateSaveStream(vfs_.get(), name, binary, false));
        EXPECT_EQ(0, cfg.Write(ss.get()));
        // Closing is checked apart from Write because a stream may fail only when it finishes. The
        // stream is then destroyed before the file is read, so that nothing is still pending in
        // it.
        EXPECT_EQ(0, ss->Close());
        ss.reset();
        return ReadTestFile(name);
    }
    // Stands in for comparing two trees: equal text means the same keys, types, groups, nesting
    // and order. Keys of group 0 and structs marked as not saved do not show in it, so tests ask
    // for those separately. Each call overwrites written.cfg.
    std::string WrittenText(CConfigFile& cfg) { return WriteToFile(cfg, "written.cfg", false); }

    // Reads a struct's text (STRUCT and name first) into cfg; the answer of Load.
    static int LoadText(CConfigFile& cfg, const char* text, int mask) {
        // Load expects the stream to stand behind the struct's keyword and name, so both are
        // consumed here. The name is dropped and not given to cfg; the texts therefore use the
        // name cfg already has, which is "root" for a new object.
        std::unique_ptr<LoadStream> ls(CreateLoadStreamFromString(text));
        EXPECT_STREQ("STRUCT", ls->GetString(nullptr));
        EXPECT_NE(nullptr, ls->GetString(nullptr));
        return cfg.Load(ls.get(), mask);
    }

    std::string FixtureCopy() {
        // Copies the bytes as they are, so line ends and comments of the fixture reach the reader
        // unchanged.
        const std::string bytes = ReadTestFile(kFixture);
        WriteTestFile("config.cfg", bytes);
        return bytes;
    }
};

// ---- Written text and round trips ------------------------------------------------------------

TEST_F(ConfigFileTest, WritesTheTreeAsIndentedKeywordLines) {
    CConfigFile cfg;
    cfg.SetFloat("gamma", 0.5f);
    cfg.SetInt("system/antialiasing", 1);
    cfg.SetBool("clipMouse", false);
    // The value holds two quotes and one backslash; each of the three gets a backslash in front in
    // the written line, or the reader would end the string too early.
    cfg.SetString("title", "say \"hi\" \\ there");
    cfg.SetString("empty", "");
    const float ramp[] = {1.f, 2.5f, -3.f};
    cfg.SetFloatArray("ramp", ramp, 3);
    const int sizes[] = {4, -5};
    // The first 2 is the element count and the second the group, hence the line GKEY 2 "sizes"
    // AINT 2 4 -5. The keys set without a group are written with plain KEY.
    cfg.SetIntArray("sizes", sizes, 2, 2);
    cfg.SetInt("hidden", 7, 0);  // group 0 is never written
    cfg.SetInt("a/b/c", 1);      // 12 columns: a TAB and four blanks
    cfg.GetStruct("unused", true);  // a struct without entries is left out
    EXPECT_EQ(
        "#!TXT#CFG_FILE#\r\n"
        "STRUCT \"root\"\r\n"
        "    KEY \"gamma\" FLOAT 0.5\r\n"
        "    STRUCT \"system\"\r\n"
        "        KEY \"antialiasing\" INT 1\r\n"
        "    END_OF_STRUCT \"system\"\r\n"
        "    KEY \"clipMouse\" BOOL FALSE\r\n"
        "    KEY \"title\" STRING \"say \\\"hi\\\" \\\\ there\"\r\n"
        "    KEY \"empty\" STRING \"\"\r\n"
        "    KEY \"ramp\" AFLOAT 3 1 2.5 -3\r\n"
        "    GKEY 2 \"sizes\" AINT 2 4 -5\r\n"
        "    STRUCT \"a\"\r\n"
        "        STRUCT \"b\"\r\n"
        "\t    KEY \"c\" INT 1\r\n"
        "        END_OF_STRUCT \"b\"\r\n"
        "    END_OF_STRUCT \"a\"\r\n"
        "END_OF_STRUCT \"root\"\r\n",
        WrittenText(cfg));
}

// Pins the exact file format, so a change that reader and writer make together still fails here,
// where a round trip alone would pass.
TEST_F(ConfigFileTest, WritesBothFormsByteForByte) {
    CConfigFile cfg;
    // Loading from text also sets the LOAD_ANYWAY flag, which both forms then have to carry. Mask
    // 0 reads keys of any group.
    ASSERT_EQ(0, LoadText(cfg,
                          "STRUCT \"root\" LOAD_ANYWAY GKEY 2 \"n\" INT 258 KEY \"f\" FLOAT 0.5 KEY \"b\" BOOL TRUE "
                          "KEY \"s\" STRING \"hi\" STRUCT \"sub\" KEY \"a\" AINT 2 1 -1 END_OF_STRUCT \"sub\" "
                          "END_OF_STRUCT \"root\"",
                          0));
    const struct {
        bool binary;
        // The binary text contains NUL bytes, so its length of 174 is passed explicitly; without
        // it the string would end at the first NUL. As an example of the number layout, 258 is
        // 0x102 and appears as 02 01 00 00. The '1' of the bool sits in a literal of its own,
        // because \0 directly followed by 1 would be read as one octal escape.
        std::string bytes;
    } kCases[] = {
        {false,
         "#!TXT#CFG_FILE#\r\n"
         "STRUCT \"root\"\r\n"
         "    LOAD_ANYWAY\r\n"
         "    GKEY 2 \"n\" INT 258\r\n"
         "    KEY \"f\" FLOAT 0.5\r\n"
         "    KEY \"b\" BOOL TRUE\r\n"
         "    KEY \"s\" STRING \"hi\"\r\n"
         "    STRUCT \"sub\"\r\n"
         "        KEY \"a\" AINT 2 1 -1\r\n"
         "    END_OF_STRUCT \"sub\"\r\n"
         "END_OF_STRUCT \"root\"\r\n"},
        // Keywords as their words (names mode), numbers little-endian, bools as '1' / '0'.
        {true, std::string("#!BIN#CFG_FILE#\0"
                           "STRUCT\0root\0"
                           "LOAD_ANYWAY\0"
                           "GKEY\0\x02\0\0\0n\0INT\0\x02\x01\0\0"
                           "KEY\0f\0FLOAT\0\0\0\0\x3f"
                           "KEY\0b\0BOOL\0" "1"
                           "KEY\0s\0STRING\0hi\0"
                           "STRUCT\0sub\0"
                           "KEY\0a\0AINT\0\x02\0\0\0\x01\0\0\0\xff\xff\xff\xff"
                           "END_OF_STRUCT\0sub\0"
                           "END_OF_STRUCT\0root\0",
                           174)},
    };
    // Both forms are loaded with the same call, which is not told the form and has to find it from
    // the file. The copy is compared with the text bytes in either case, so the binary file must
    // yield the same tree as the text file.
    for (const auto& c : kCases) {
        EXPECT_EQ(c.bytes, WriteToFile(cfg, "forms.cfg", c.binary)) << c.binary;
        CConfigFile copy;
        EXPECT_EQ(0, copy.LoadDefault(vfs_.get(), "forms.cfg", 0)) << c.binary;
        EXPECT_EQ(kCases[0].bytes, WrittenText(copy)) << c.binary;
    }
}

TEST_F(ConfigFileTest, FixtureReadsBackToItsWrittenText) {
    FixtureCopy();
    CConfigFile cfg;
    EXPECT_EQ(0, cfg.LoadDefault(vfs_.get(), "config.cfg", 0));
    EXPECT_EQ(kFixtureWritten, WrittenText(cfg));
    // The GKEY 0 key was read; it only stays out of files.
    EXPECT_STREQ("this run only", cfg.GetString("session"));
    EXPECT_EQ(0, cfg.GetGroup("session", CFG_STRING));
    EXPECT_EQ(2, cfg.GetGroup("fpslimit", CFG_INT));
}

TEST_F(ConfigFileTest, TextAndBinaryFormsRoundTripToTheSameTree) {
    FixtureCopy();
    CConfigFile original;
    ASSERT_EQ(0, original.LoadDefault(vfs_.get(), "config.cfg", 0));
    original.SetString("empty", "");  // an empty string must not end a binary read
    // A third has no finite decimal form, so the text form has to round it. The value is compared
    // with the tolerance of EXPECT_FLOAT_EQ, but writing the copy again must give identical text.
    original.SetFloat("third", 1.f / 3.f);
    // Comes behind the empty string in the file, so it would be lost if reading stopped there. In
    // binary an empty string is nothing but its terminating NUL.
    original.SetInt("after/empty", 5);
    const std::string text = WrittenText(original);

    for (bool binary : {false, true}) {
        const std::string bytes = WriteToFile(original, "copy.cfg", binary);
        if (binary) {
            // 16 bytes are the 15 characters of the header and the NUL that ends it.
            EXPECT_EQ(0, bytes.compare(0, 16, std::string("#!BIN#CFG_FILE#\0", 16)));
        }
        CConfigFile copy;
        EXPECT_EQ(0, copy.LoadDefault(vfs_.get(), "copy.cfg", 0)) << binary;
        EXPECT_EQ(text, WrittenText(copy)) << binary;
        EXPECT_FLOAT_EQ(1.f / 3.f, copy.GetFloat("third"));
        EXPECT_EQ(5, copy.GetInt("after/empty"));
    }
}

TEST_F(ConfigFileTest, EveryTruncationLoadsCleanly) {
    FixtureCopy();
    CConfigFile original;
    ASSERT_EQ(0, original.LoadDefault(vfs_.get(), "config.cfg", 0));
    for (bool binary : {false, true}) {
        const std::string bytes = WriteToFile(original, "whole.cfg", binary);
        // Tries each prefix from the empty file up to one byte short, so cuts also fall inside the
        // header, a number, a quoted string and an array count. Either result is accepted; what
        // counts is that loading returns at each length with one of the two.
        for (size_t length = 0; length < bytes.size(); ++length) {
            WriteTestFile("cut.cfg", bytes.substr(0, length));
            CConfigFile cut;
            const int result = cut.LoadDefault(vfs_.get(), "cut.cfg", 0);
            EXPECT_TRUE(result == 0 || result == -1) << binary << " " << length;
        }
    }
}

// ---- Typed keys and defaulted getters ---------------------------------------------------------

TEST_F(ConfigFileTest, DefaultedGetterCreatesTheKeyAndItsStructsOnce) {
    CConfigFile cfg;
    EXPECT_EQ(7, cfg.GetIntDefault("a/b/c", 7));
    // The first call stored 7, so the default 9 is ignored. A getter with a default therefore
    // changes the tree when the key is missing.
    EXPECT_EQ(7, cfg.GetIntDefault("a/b/c", 9));
    ASSERT_NE(nullptr, cfg.FindStruct("a"));
    ASSERT_NE(nullptr, cfg.FindStruct("a/b"));
    // Compares addresses: the path must have built one chain of structs, with the "a" found from
    // the root being the very parent of "b".
    EXPECT_EQ(cfg.FindStruct("a"), cfg.FindStruct("a/b")->GetParent());
    EXPECT_TRUE(cfg.FindStruct("a/b")->IsInt("c"));

    EXPECT_STREQ("en", cfg.GetStringDefault("language", "en"));
    EXPECT_STREQ("en", cfg.GetStringDefault("language", "de"));
    EXPECT_FLOAT_EQ(0.5f, cfg.GetFloatDefault("system/gamma", 0.5f));
    EXPECT_FLOAT_EQ(0.5f, cfg.GetFloatDefault("system/gamma", 0.9f));
    EXPECT_TRUE(cfg.GetBoolDefault("system/use_shaders", true));
    EXPECT_TRUE(cfg.GetBoolDefault("system/use_shaders", false));
}

TEST_F(ConfigFileTest, KeyIsItsNameAndTypeTogether) {
    CConfigFile cfg;
    cfg.SetInt("x", 3);
    EXPECT_TRUE(cfg.GetBoolDefault("x", true));  // a BOOL x is made beside the INT x
    EXPECT_EQ(3, cfg.GetInt("x"));
    EXPECT_TRUE(cfg.IsBool("x"));
    EXPECT_FALSE(cfg.IsString("x"));
    cfg.SetString("x", "text");
    EXPECT_STREQ("text", cfg.GetString("x"));
    // INT, BOOL and STRING x are three entries under one name. That is why GetGroup and SetGroup
    // ask for the type as well as the path.
    EXPECT_EQ(3u, cfg.GetEntryCount());
}

TEST_F(ConfigFileTest, MissingKeysReadAsZeroAndSettersOfExistingKeysMakeNothing) {
    CConfigFile cfg;
    EXPECT_EQ(0, cfg.GetInt("nope/x"));
    EXPECT_EQ(0.f, cfg.GetFloat("x"));
    EXPECT_FALSE(cfg.GetBool("x"));
    EXPECT_EQ(nullptr, cfg.GetString("x"));
    // Starts as a pointer that is not null and is never dereferenced, so the null found afterwards
    // proves that the getter wrote to it even for a missing key.
    float* values = reinterpret_cast<float*>(&cfg);
    EXPECT_EQ(0, cfg.GetFloatArray("x", &values));
    EXPECT_EQ(nullptr, values);

    EXPECT_EQ(0, cfg.SetExistingInt("x", 4));
    EXPECT_STREQ("#undef", cfg.SetExistingString("x", "v"));
    EXPECT_EQ(nullptr, cfg.SetExistingFloatArray("s/x", nullptr, 2));
    // The count also covers structs: the refused "s/x" must not have left an empty "s" behind.
    EXPECT_EQ(0u, cfg.GetEntryCount());

    cfg.SetInt("x", 1, 4);
    EXPECT_EQ(6, cfg.SetExistingInt("x", 6));
    EXPECT_EQ(6, cfg.GetInt("x"));
    EXPECT_EQ(4, cfg.GetGroup("x", CFG_INT));
    cfg.SetInt("x", 2);  // group -1 keeps the group
    EXPECT_EQ(4, cfg.GetGroup("x", CFG_INT));
    // SetGroup answers with the group the key had before, here 4 and not the new 8. For a missing
    // key it answers -1, which is also what GetGroup gives for a key without a group, so -1 alone
    // does not tell the two apart.
    EXPECT_EQ(4, cfg.SetGroup("x", CFG_INT, 8));
    EXPECT_EQ(-1, cfg.SetGroup("y", CFG_INT, 8));
}

TEST_F(ConfigFileTest, ArraysAreStoredAndResized) {
    CConfigFile cfg;
    const float three[] = {1.f, 2.f, 3.f};
    cfg.SetFloatArray("v", three, 3);
    float* stored = nullptr;
    ASSERT_EQ(3, cfg.GetFloatArray("v", &stored));
    EXPECT_EQ(2.f, stored[1]);
    const float five[] = {5.f, 6.f, 7.f, 8.f, 9.f};
    cfg.SetFloatArray("v", five, 5);
    // The pointer is fetched again after each change, because resizing from 3 to 5 elements may
    // move the array and leave the old pointer dangling.
    ASSERT_EQ(5, cfg.GetFloatArray("v", &stored));
    EXPECT_EQ(9.f, stored[4]);
    // A shorter copy of its own elements.
    cfg.SetFloatArray("v", stored + 3, 2);
    // The source, stored + 3, pointed at the 8 and 9 inside the very array being replaced. The
    // setter has to take them over before it gives up or overwrites the old storage.
    ASSERT_EQ(2, cfg.GetFloatArray("v", &stored));
    EXPECT_EQ(8.f, stored[0]);
    EXPECT_EQ(9.f, stored[1]);
    int* ints = nullptr;
    // The name exists, but only as a float array; asked for as an int array it counts as missing
    // and has no elements.
    EXPECT_EQ(0, cfg.GetIntArray("v", &ints));
}

TEST_F(ConfigFileTest, OverlongPathIsRefusedWithoutCreatingAnything) {
    nuk_test::ReportCapture capture;
    CConfigFile cfg;
    // 600 + 1 + 600 gives 1201 characters, above the 1023 that are still accepted below. Each half
    // alone would fit, so it is the length of the whole path that decides.
    const std::string path = std::string(600, 'a') + "/" + std::string(600, 'b');
    EXPECT_STREQ("#undef", cfg.SetString(path.c_str(), "v"));
    // The default is still returned, but unlike with a path that fits it is not stored.
    EXPECT_EQ(5, cfg.GetIntDefault(path.c_str(), 5));
    EXPECT_EQ(nullptr, cfg.GetStruct(path.c_str(), true));
    EXPECT_EQ(0u, cfg.GetEntryCount());
    // Four reports for three calls: one refused call can report more than once, so the number of
    // reports is not the number of failures.
    EXPECT_EQ(4u, capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT).size());
    // 1023 characters still make a key.
    const std::string longest = std::string(500, 'a') + "/" + std::string(522, 'b');
    // 500 + 1 + 522 is exactly 1023 characters, the longest path that works.
    cfg.SetInt(longest.c_str(), 3);
    EXPECT_EQ(3, cfg.GetInt(longest.c_str()));
}

// ---- Saved flags and own files ------------------------------------------------------------------

TEST_F(ConfigFileTest, StructsThatAreNotSavedStayOutOfTheFile) {
    CConfigFile cfg;
    cfg.SetInt("k", 1);
    cfg.SetInt("kept/a", 2);
    cfg.SetInt("dropped/b", 3);
    cfg.SetInt("dropped/inner/c", 4);
    // The flag is set on "dropped" alone. Its child "inner" disappears too, since a child is
    // written only as part of its parent.
    cfg.FindStruct("dropped")->SetNoSave(true);
    EXPECT_EQ(
        "#!TXT#CFG_FILE#\r\nSTRUCT \"root\"\r\n    KEY \"k\" INT 1\r\n"
        "    STRUCT \"kept\"\r\n        KEY \"a\" INT 2\r\n    END_OF_STRUCT \"kept\"\r\n"
        "END_OF_STRUCT \"root\"\r\n",
        WrittenText(cfg));
    cfg.SetNoSave(true);  // the root's own keys are still written, its structs are not
    EXPECT_EQ("#!TXT#CFG_FILE#\r\nSTRUCT \"root\"\r\n    KEY \"k\" INT 1\r\nEND_OF_STRUCT \"root\"\r\n",
              WrittenText(cfg));
}

TEST_F(ConfigFileTest, StructWithItsOwnFileIsSavedThereInstead) {
    // Has no #!TXT# header line and is still read as text. The saved file below does have one,
    // which shows that the whole file was written anew.
    WriteTestFile("video.cfg", "STRUCT \"video\" KEY \"width\" INT 640 END_OF_STRUCT \"video\"");
    CConfigFile cfg;
    cfg.SetInt("k", 1);
    CConfigFile* video = cfg.GetStruct("video", true);
    // Loading into a sub-struct ties that struct to the file, and the parent's file leaves it out
    // from then on.
    ASSERT_EQ(0, video->LoadFile(nullptr, "video.cfg", 0, false));
    EXPECT_STREQ("video.cfg", video->GetFileName().GetText());
    video->SetInt("height", 480);
    EXPECT_EQ("#!TXT#CFG_FILE#\r\nSTRUCT \"root\"\r\n    KEY \"k\" INT 1\r\nEND_OF_STRUCT \"root\"\r\n",
              WrittenText(cfg));
    // Both configs are still alive here, so the new height reached the file without waiting for a
    // destructor.
    EXPECT_EQ(
        "#!TXT#CFG_FILE#\r\nSTRUCT \"video\"\r\n    KEY \"width\" INT 640\r\n    KEY \"height\" INT 480\r\n"
        "END_OF_STRUCT \"video\"\r\n",
        ReadTestFile("video.cfg"));
}

// ---- Reading -------------------------------------------------------------------------------------

TEST_F(ConfigFileTest, MaskedLoadOnlyOverwritesExistingKeysOfItsGroups) {
    CConfigFile cfg;
    cfg.SetInt("mine", 1, 2);
    cfg.SetInt("other", 1, 1);
    // With mask 2 only "mine" changes: it exists and is in group 2. "other" is in group 1, and 1 &
    // 2 is 0, so it stays 1. "new" has the right group but does not exist yet, and a masked load
    // creates no keys; "plain" is missing as well.
    EXPECT_EQ(0, LoadText(cfg,
                          "STRUCT \"root\" GKEY 2 \"mine\" INT 10 GKEY 1 \"other\" INT 10 GKEY 2 \"new\" INT 10 "
                          "KEY \"plain\" INT 10 END_OF_STRUCT \"root\"",
                          2));
    EXPECT_EQ(10, cfg.GetInt("mine"));
    EXPECT_EQ(1, cfg.GetInt("other"));
    EXPECT_FALSE(cfg.IsInt("new"));
    EXPECT_FALSE(cfg.IsInt("plain"));

    CConfigFile anyway;
    // LOAD_ANYWAY lifts both limits for its struct: "new" does not exist and its group 1 does not
    // match mask 2, yet it is created and keeps group 1.
    EXPECT_EQ(0, LoadText(anyway, "STRUCT \"root\" LOAD_ANYWAY GKEY 1 \"new\" INT 10 END_OF_STRUCT \"root\"", 2));
    EXPECT_EQ(10, anyway.GetInt("new"));
    EXPECT_TRUE(anyway.IsLoadAnyway());
    EXPECT_EQ(1, anyway.GetGroup("new", CFG_INT));
}

TEST_F(ConfigFileTest, ExistingKeyKeepsItsGroupWhenRead) {
    CConfigFile cfg;
    // Keys set without a group now get 4, as "old" does. Loading does not use this value: "new"
    // below ends up with -1, not 4.
    cfg.SetCurrentGroup(4);
    cfg.SetInt("old", 1);
    EXPECT_EQ(0, LoadText(cfg, "STRUCT \"root\" GKEY 2 \"old\" INT 5 KEY \"new\" INT 6 END_OF_STRUCT \"root\"", 0));
    EXPECT_EQ(5, cfg.GetInt("old"));
    EXPECT_EQ(4, cfg.GetGroup("old", CFG_INT));
    EXPECT_EQ(-1, cfg.GetGroup("new", CFG_INT));  // a new key takes the file's group
}

struct SReadCase {
    const char* name;
    const char* text;
    // What Load returns: 0 also when the input simply ends or a nested struct is bad, -1 when this
    // struct's own text is broken.
    int result;
    // Missing keys read as 0, so the 3 expected in each row shows that the key was really stored.
    int loadedX;       // GetInt("x") afterwards
    bool reported;     // a LOAD_ERROR message
};

// Two rules run through the rows. Input that just ends is no error: complete items stay, the
// unfinished one is dropped and nothing is reported. A broken item stops the struct but keeps what
// came before, so in "unknown token" x stays 3 and the later 4 is not read. In "bad nested struct"
// only the inner struct fails at junk; the root goes on behind it, reads x and returns 0, although
// a message was given.
const SReadCase kReadCases[] = {
    {"ends inside the struct", "STRUCT \"root\" KEY \"x\" INT 3", 0, 3, false},
    {"ends inside a key", "STRUCT \"root\" KEY \"x\" INT 3 KEY \"y\" INT", 0, 3, false},
    {"unknown token", "STRUCT \"root\" KEY \"x\" INT 3 BOGUS KEY \"x\" INT 4 END_OF_STRUCT \"root\"", -1, 3, true},
    {"wrong end name", "STRUCT \"root\" KEY \"x\" INT 3 END_OF_STRUCT \"other\"", -1, 3, true},
    {"unknown type skips the item",
     "STRUCT \"root\" KEY \"y\" DOUBLE KEY \"x\" INT 3 END_OF_STRUCT \"root\"", 0, 3, false},
    {"empty tokens are skipped", "STRUCT \"root\" \"\" KEY \"x\" INT 3 \"\" END_OF_STRUCT \"root\"", 0, 3, false},
    {"negative count", "STRUCT \"root\" KEY \"x\" INT 3 KEY \"a\" AINT -1 END_OF_STRUCT \"root\"", -1, 3, true},
    {"count beyond the input",
     "STRUCT \"root\" KEY \"x\" INT 3 KEY \"a\" AFLOAT 2000000000 1 2 END_OF_STRUCT \"root\"", -1, 3, true},
    {"array cut by the end", "STRUCT \"root\" KEY \"x\" INT 3 KEY \"a\" AINT 3 1 2", 0, 3, false},
    {"bad nested struct", "STRUCT \"root\" STRUCT \"s\" junk KEY \"x\" INT 3", 0, 3, true},
};

TEST_F(ConfigFileTest, MalformedInputKeepsWhatWasReadBefore) {
    for (const SReadCase& c : kReadCases) {
        // The console is shared by the rows, so messages of the row before would count as reported
        // here.
        console_.messages.clear();
        CConfigFile cfg;
        EXPECT_EQ(c.result, LoadText(cfg, c.text, 0)) << c.name;
        EXPECT_EQ(c.loadedX, cfg.GetInt("x")) << c.name;
        EXPECT_FALSE(cfg.IsInt("y")) << c.name;
        bool reported = false;
        for (const config_test::SMessage& m : console_.messages)
            if (m.type == MT_LOAD_ERROR && m.level == 1) reported = true;
        EXPECT_EQ(c.reported, reported) << c.name;
    }
}

TEST_F(ConfigFileTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    std::string text = "STRUCT \"root\"";
    // The structs are never closed; the names are left unquoted, which the reader accepts too. A
    // reader that called itself for each level without a limit would go 100000 calls deep.
    for (int i = 0; i < 100000; ++i) text += " STRUCT s";
    CConfigFile cfg;
    // Other than a bad token in a nested struct, which leaves the outer result at 0, too much
    // depth fails the load right up to the root. It gives one message in total, not one for each
    // level left.
    EXPECT_EQ(-1, LoadText(cfg, text.c_str(), 0));
    ASSERT_EQ(1u, console_.messages.size());
    EXPECT_EQ("\"\": config structs nested deeper than 256\n", console_.messages[0].text);
}

TEST_F(ConfigFileTest, NestedStructOfAnExistingNameIsReadIntoIt) {
    CConfigFile cfg;
    cfg.SetInt("s/a", 1);
    EXPECT_EQ(0, LoadText(cfg, "STRUCT \"root\" STRUCT \"s\" KEY \"b\" INT 2 END_OF_STRUCT \"s\" END_OF_STRUCT \"root\"",
                          0));
    // Only "s" is counted in the root, not the keys inside it. A second struct of the same name
    // would make this 2.
    EXPECT_EQ(1u, cfg.GetEntryCount());
    EXPECT_EQ(1, cfg.GetInt("s/a"));
    EXPECT_EQ(2, cfg.GetInt("s/b"));
}

// ---- Files ----------------------------------------------------------------------------------------

TEST_F(ConfigFileTest, MissingDefaultFileIsADebugMessage) {
    CConfigFile cfg;
    // A new config starts with auto-save on. The attempt to load a default file switches it off
    // even when the file is missing, as the check further down shows.
    EXPECT_TRUE(cfg.IsAutoSave());
    EXPECT_EQ(-1, cfg.LoadDefault(vfs_.get(), "config.cfg", 0));
    ASSERT_EQ(1u, console_.messages.size());
    EXPECT_EQ(MT_DEBUG, console_.messages[0].type);
    EXPECT_EQ(1, console_.messages[0].level);
    EXPECT_EQ("\"config.cfg\": default config file doesn't exist\n", console_.messages[0].text);
    EXPECT_FALSE(cfg.IsAutoSave());
    EXPECT_EQ(0u, cfg.GetEntryCount());
}

TEST_F(ConfigFileTest, DefaultFileGivesTheStructItsNameAndIsNeverWrittenBack) {
    WriteTestFile("config.cfg", "STRUCT \"settings\" KEY \"x\" INT 1 END_OF_STRUCT \"settings\"");
    {
        CConfigFile cfg;
        EXPECT_EQ(0, cfg.LoadDefault(vfs_.get(), "config.cfg", 0));
        EXPECT_STREQ("settings", cfg.GetName().GetText());
        EXPECT_FALSE(cfg.IsAutoSave());
        // A default file is read without becoming the config's own file, so there is no target to
        // save to.
        EXPECT_EQ(-1, cfg.Save(vfs_.get()));  // no file of its own
        // Changes the tree so that a write-back at the end of the block would show in the file.
        cfg.SetInt("x", 2);
    }
    EXPECT_EQ("STRUCT \"settings\" KEY \"x\" INT 1 END_OF_STRUCT \"settings\"", ReadTestFile("config.cfg"));

    // Begins with a key instead of a STRUCT keyword and name, so the load fails before any key is
    // taken.
    WriteTestFile("config.cfg", "KEY \"x\" INT 1");
    CConfigFile other;
    EXPECT_EQ(-1, other.LoadDefault(vfs_.get(), "config.cfg", 0));
    EXPECT_EQ(0, other.GetInt("x"));
}

TEST_F(ConfigFileTest, OwnFileIsWrittenBackAtTheEnd) {
    WriteTestFile("my.cfg", "STRUCT \"root\" KEY \"x\" INT 1 END_OF_STRUCT \"root\"");
    {
        CConfigFile cfg;
        // The last argument is true here, and the file is written back when cfg is destroyed at
        // the end of the block. The config starts as "root", the name the file's struct carries
        // too.
        EXPECT_EQ(0, cfg.LoadFile(vfs_.get(), "my.cfg", 0, true));
        EXPECT_EQ(1, cfg.GetInt("x"));
        cfg.SetInt("x", 2);
    }
    EXPECT_EQ("#!TXT#CFG_FILE#\r\nSTRUCT \"root\"\r\n    KEY \"x\" INT 2\r\nEND_OF_STRUCT \"root\"\r\n",
              ReadTestFile("my.cfg"));
}

TEST_F(ConfigFileTest, FileOfAnotherStructIsNotReadNorOverwritten) {
    const std::string foreign = "STRUCT \"video\" KEY \"x\" INT 1 END_OF_STRUCT \"video\"";
    WriteTestFile("video.cfg", foreign);
    WriteTestFile("model.txt", "#!TXT#MODEL#\r\nMODEL\r\n");
    {
        CConfigFile cfg;
        // The first file holds a struct named "video" while cfg is "root"; the second has the
        // header of another kind of file. The answer 1 says that the line contained --config-file,
        // not that a file was loaded.
        EXPECT_EQ(1, cfg.ParseCommandLineText("--config-file video.cfg --config-file model.txt"));
        EXPECT_EQ(0, cfg.GetInt("x"));
        EXPECT_FALSE(cfg.IsAutoSave());
        // A refused file must not become the config's own file, or the destructor would replace
        // foreign data with this tree.
        EXPECT_TRUE(cfg.GetFileName().IsEmpty());
        cfg.SetInt("y", 3);
    }
    EXPECT_EQ(foreign, ReadTestFile("video.cfg"));
    EXPECT_EQ("#!TXT#MODEL#\r\nMODEL\r\n", ReadTestFile("model.txt"));
    EXPECT_EQ(2u, console_.messages.size());
}

TEST_F(ConfigFileTest, UnopenableFileIsAFatalReport) {
    nuk_test::ReportCapture capture;
    CConfigFile cfg;
    // A file asked for by name has to exist: LoadDefault gives just a debug message for a missing
    // one, LoadFile makes a fatal report and still returns -1 to its caller.
    EXPECT_EQ(-1, cfg.LoadFile(vfs_.get(), "absent.cfg", 0, true));
    EXPECT_EQ(1, capture.CountFatal("\"absent.cfg\": can't open config file\n"));
}

TEST_F(ConfigFileTest, MemoryRecordCountsTheStructAndItsEntries) {
    CConfigFile cfg;
    cfg.SetInt("a", 1);
    cfg.SetInt("b/c", 1);  // the sub-struct is not counted with it
    CMemUsageList list;
    cfg.GetMemUsage(list);
    const SMemUsageRecord* record = list.Find("ConfigFile");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, record->objectCount);
    // The two entries are "a" and the struct "b". The key "c" belongs to "b" and is left to that
    // struct's own record.
    EXPECT_EQ(int(sizeof(CConfigFile) + 2 * sizeof(CConfigEntry) + 5 + 1), record->byteCount);
}

// ---- Command line ------------------------------------------------------------------------------------

struct SOptionCase {
    const char* text;
    const char* path;
    int type;
    const char* value;  // what the key reads as, written as text
};

// Turns a value into text so that one table can hold expectations of different types. INT and BOOL
// are checked for existence first, because a missing key would read as 0 or false and could pass
// for a real value. Floats come out with six decimals, so 0.8 is "0.800000".
std::string ValueText(CConfigFile& cfg, const char* path, int type) {
    switch (type) {
    case CFG_STRING: return cfg.GetString(path) != nullptr ? cfg.GetString(path) : "<missing>";
    case CFG_FLOAT: return std::to_string(cfg.GetFloat(path));
    case CFG_BOOL: return cfg.IsBool(path) ? (cfg.GetBool(path) ? "true" : "false") : "<missing>";
    case CFG_INT: return cfg.IsInt(path) ? std::to_string(cfg.GetInt(path)) : "<missing>";
    default: return "?";
    }
}

TEST_F(ConfigFileTest, OptionValueTypeIsGuessedFromItsText) {
    // The first '=' splits path from value, so later '=' and '/' belong to the value. TR, FA and
    // an empty value make a BOOL, while lower-case true stays a string. Numbers follow C rules:
    // 010 is octal and gives 8. A minus in the middle or a second dot makes a string, but letters
    // behind a float are dropped, so 2.5cm gives 2.5. A quoted value ends at its closing quote or
    // at the end of the text.
    const SOptionCase kCases[] = {
        {"system/gamma=0.8", "system/gamma", CFG_FLOAT, "0.800000"},
        {"x=TR", "x", CFG_BOOL, "true"},
        {"x=FA", "x", CFG_BOOL, "false"},
        {"x=", "x", CFG_BOOL, "true"},
        {"x=true", "x", CFG_STRING, "true"},
        {"x=010", "x", CFG_INT, "8"},
        {"x=-12", "x", CFG_INT, "-12"},
        {"x=1-2", "x", CFG_STRING, "1-2"},
        {"x=1.2.3", "x", CFG_STRING, "1.2.3"},
        {"x=-.5", "x", CFG_FLOAT, "-0.500000"},
        {"x=2.5cm", "x", CFG_FLOAT, "2.500000"},
        {"x=\"a b\"c", "x", CFG_STRING, "a b"},
        {"x=\"open", "x", CFG_STRING, "open"},
        {"x=a=b/c", "x", CFG_STRING, "a=b/c"},
        {"  y  =3", "y", CFG_INT, "3"},
        {"a/b/c=4", "a/b/c", CFG_INT, "4"},
        {"=5", "", CFG_INT, "5"},  // an empty key name is a name like any other
        {"s/=6", "s/", CFG_INT, "6"},
    };
    for (const SOptionCase& c : kCases) {
        // A new config for each row: several rows use the name x with different types, and those
        // keys would otherwise exist side by side.
        CConfigFile cfg;
        EXPECT_EQ(0, cfg.ParseOption(c.text)) << c.text;
        EXPECT_EQ(c.value, ValueText(cfg, c.path, c.type)) << c.text;
    }
}

TEST_F(ConfigFileTest, OptionWithoutEqualsOrWithOverlongPartsChangesNothing) {
    CConfigFile cfg;
    EXPECT_EQ(-1, cfg.ParseOption("system/gamma"));
    // One character too many: struct path, key name and value may each have up to 255, and the
    // three calls here exceed one of them each.
    const std::string longValue = "RemoteDataAddr/Passwd=" + std::string(256, 'p');
    EXPECT_EQ(-1, cfg.ParseOption(longValue.c_str()));
    EXPECT_EQ(-1, cfg.ParseOption((std::string(256, 'k') + "=1").c_str()));
    EXPECT_EQ(-1, cfg.ParseOption((std::string(256, 's') + "/k=1").c_str()));
    EXPECT_EQ(0u, cfg.GetEntryCount());
    // Three messages for four refused options, so one of the refusals is silent and callers have
    // to look at the result.
    EXPECT_EQ(3u, console_.messages.size());
    // The message about an overlong value must not quote it, since the value may be a password.
    EXPECT_EQ(std::string::npos, console_.AllText().find("ppp"));
    // 255 characters each still fit.
    const std::string fits = std::string(255, 's') + "/" + std::string(255, 'k') + "=" + std::string(255, '7');
    // 255 sevens are far beyond the range of an int, so only the acceptance is checked and not the
    // number stored.
    EXPECT_EQ(0, cfg.ParseOption(fits.c_str()));
}

TEST_F(ConfigFileTest, OptionsModeTakesArgumentsUpToTheNextWord) {
    CConfigFile cfg;
    // a=1 is ignored because no option came before it. --options takes b=2 and c=3 and ends at the
    // next word with dashes; --option takes d=4 alone, so e=5 is ignored; the second --options
    // takes f=6.
    const char* argv[] = {"prog", "a=1", "--options", "b=2", "c=3", "--option", "d=4", "e=5", "--options", "f=6"};
    EXPECT_EQ(0, cfg.ParseCommandLine(10, argv));
    EXPECT_FALSE(cfg.IsInt("a"));
    EXPECT_EQ(2, cfg.GetInt("b"));
    EXPECT_EQ(3, cfg.GetInt("c"));
    EXPECT_EQ(4, cfg.GetInt("d"));
    EXPECT_FALSE(cfg.IsInt("e"));
    EXPECT_EQ(6, cfg.GetInt("f"));
    EXPECT_FALSE(cfg.IsSaved());

    CConfigFile none;
    // With a count of 1 only the program name is seen, and a command line without arguments gives
    // -1.
    EXPECT_EQ(-1, none.ParseCommandLine(1, argv));
    EXPECT_FALSE(none.IsSaved());
}

TEST_F(ConfigFileTest, CommandLineTextIsSplitAtBlanksOutsideQuotes) {
    CConfigFile cfg;
    // The double blank must not produce an empty option, the blank inside the quotes must not
    // split the value, and the --option at the end, with nothing behind it, must add no key.
    EXPECT_EQ(0, cfg.ParseCommandLineText("--options  s=\"a b\" t=1 --option"));
    EXPECT_STREQ("a b", cfg.GetString("s"));
    EXPECT_EQ(1, cfg.GetInt("t"));
    EXPECT_EQ(2u, cfg.GetEntryCount());
}

TEST_F(ConfigFileTest, CommandLineTextTakesAtMost99Arguments) {
    std::string line;
    // The fillers are arguments 1 to 97 and --options is 98, which places a=1 and b=1 on either
    // side of the limit.
    for (int i = 1; i <= 97; ++i) line += "w ";
    line += "--options a=1 b=1";
    for (int i = 101; i <= 120; ++i) line += " c=1";
    CConfigFile cfg;
    cfg.ParseCommandLineText(line.c_str());
    EXPECT_EQ(1, cfg.GetInt("a"));  // argument 99
    EXPECT_FALSE(cfg.IsInt("b"));   // argument 100
    EXPECT_FALSE(cfg.IsInt("c"));
}

TEST_F(ConfigFileTest, CommandLineTextIsCutAt4095Characters) {
    // The cut falls right after " y": that argument loses its "=2".
    const std::string head = "--options a=1 ";
    // The filler brings the line to 4093 characters, and " y" makes 4095. The filler itself has no
    // '=' and so sets no key.
    const std::string line = head + std::string(4093 - head.size(), 'x') + " y=2";
    CConfigFile cfg;
    cfg.ParseCommandLineText(line.c_str());
    EXPECT_EQ(1, cfg.GetInt("a"));
    EXPECT_FALSE(cfg.IsInt("y"));
    // A cut one character later would leave "y=", and an empty value makes a BOOL that is true;
    // this check would notice it.
    EXPECT_FALSE(cfg.IsBool("y"));
    // A line far beyond the buffer is cut, never overflows it.
    const std::string huge = "--options " + std::string(100000, 'w') + " z=1";
    cfg.ParseCommandLineText(huge.c_str());
    EXPECT_FALSE(cfg.IsInt("z"));
}

TEST_F(ConfigFileTest, ConfigFileOptionLoadsAndKeepsTheFile) {
    WriteTestFile("user.cfg", "STRUCT \"root\" KEY \"x\" INT 1 KEY \"z\" INT 1 END_OF_STRUCT \"root\"");
    nuk_test::ReportCapture capture;
    {
        CConfigFile cfg;
        // Arguments take effect from left to right. The missing file is reported but does not stop
        // the rest, y is set before user.cfg is read, and z=3 comes after it and replaces the 1
        // from the file.
        EXPECT_EQ(1, cfg.ParseCommandLineText("--config-file missing.cfg --option y=2 --config-file user.cfg --option z=3"));
        EXPECT_EQ(1, capture.CountFatal("\"missing.cfg\": can't open config file\n"));
        EXPECT_EQ(1, cfg.GetInt("x"));
        EXPECT_EQ(2, cfg.GetInt("y"));
        EXPECT_EQ(3, cfg.GetInt("z"));
        EXPECT_TRUE(cfg.IsSaved());
        // The config's own file is the one that was really loaded, not the missing one named
        // first.
        EXPECT_STREQ("user.cfg", cfg.GetFileName().GetText());
    }
    // Entries are written in the order they were created: y existed before the file was read, then
    // came x and z. Overwriting z changed its value but not its place.
    EXPECT_EQ(
        "#!TXT#CFG_FILE#\r\nSTRUCT \"root\"\r\n    KEY \"y\" INT 2\r\n    KEY \"x\" INT 1\r\n"
        "    KEY \"z\" INT 3\r\nEND_OF_STRUCT \"root\"\r\n",
        ReadTestFile("user.cfg"));
}

// ---- The remote-data password ---------------------------------------------------------------------

TEST_F(ConfigFileTest, PasswordIsReadButNeverShown) {
    const char* secret = "pa55-Word";
    FixtureCopy();
    nuk_test::ReportCapture capture;
    CConfigFile cfg;
    ASSERT_EQ(0, cfg.LoadDefault(vfs_.get(), "config.cfg", 0));
    EXPECT_STREQ(secret, cfg.GetString("RemoteDataAddr/Passwd"));

    // Malformed items around it: the password ends up where a keyword belongs.
    const char* broken[] = {
        "STRUCT \"RemoteDataAddr\" KEY \"Passwd\" STRNG \"pa55-Word\" END_OF_STRUCT \"RemoteDataAddr\"",
        "STRUCT \"RemoteDataAddr\" \"pa55-Word\"",
        "STRUCT \"RemoteDataAddr\" END_OF_STRUCT \"pa55-Word\"",
        "STRUCT \"RemoteDataAddr\" KEY \"Passwd\" AINT 99999 pa55-Word",
    };
    // In the first text the misspelled type makes the reader skip the item, so the value left
    // behind is taken for a keyword, the spot where a message might quote it. The results of
    // loading are not checked, only what was said about them.
    for (const char* text : broken) {
        CConfigFile* remote = cfg.GetStruct("RemoteDataAddr", true);
        LoadText(*remote, text, 0);
    }
    // The 300 extra characters push the value over the 255 limit, so the option is refused with
    // the password at the start of the value.
    cfg.ParseOption((std::string("RemoteDataAddr/Passwd=") + secret + std::string(300, '!')).c_str());
    // Makes sure there is something to search: with no messages the check below would pass without
    // proving anything.
    EXPECT_GE(console_.messages.size(), 4u);
    EXPECT_EQ(std::string::npos, console_.AllText().find(secret));
    // Reports go a different way than console messages, so they are searched as well.
    for (const nuk_test::SReport& report : capture.Reports())
        EXPECT_EQ(std::string::npos, report.text.find(secret)) << report.text;
}

}  // namespace
