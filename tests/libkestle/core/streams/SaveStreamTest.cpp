/*
 * Checks the exact bytes that save streams put into a file, in text and in two binary forms, and
 * how the streams tell a failure. The table kCases pairs a function that writes with the bytes
 * expected from it, and Written runs such a function on a new stream, closes it and reads the file
 * back. Written demands a clean close, so the tests of failed opens, failed writes and writes
 * after a close create their streams themselves. Those tests compare HasFailed with what Close
 * answers, since a caller may rely on either.
 */
#include "NUK/outstream.h"
#include "libkestle/core/streams/BinarySaveStream.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/streams/TextSaveStream.h"
#include "tests/libkestle/core/streams/StreamTestSupport.h"
#include "support/TextPattern.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using streams_test::Utf16le;

// A byte string from a literal, zeros included.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

namespace {

// Parallel arrays, joined by index to the use counters handed over with them: KEY has id 1 and
// counter 0, END_OF_KEY has id 2 and counter 1.
const char* const kSaveWords[] = {"KEY", "END_OF_KEY"};
const int kSaveIds[] = {1, 2};

// How a keyword reaches the file: as a bare word in text, as a two-byte id in binary, or as a
// zero-terminated name in binary. Written turns the value into the binary flag and into the choice
// between SetKeywordIds and SetKeywords.
enum class EForm { text, binaryIds, binaryNames };

// write is a plain function pointer, so the lambdas in the table cannot capture anything and build
// their data inside.
struct SWriteCase {
    const char* name;
    void (*write)(SaveStream&);
    std::string text;
    std::string binaryIds;
    std::string binaryNames;  // empty: the same as binaryIds
};

// 0A needs its leading zero in hex text, FF would show a sign extension, and 00 must not end the
// data early.
const unsigned char kThreeBytes[] = {0x0A, 0xFF, 0x00};

// Shifts take the value apart low byte first whatever the byte order of the host: 5 gives 05 00 00
// 00.
std::string Le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}
// 1.f has the bit pattern 0x3F800000 and so gives 00 00 80 3F.
std::string LeFloat(float f) { return Le32(std::bit_cast<uint32_t>(f)); }

const SWriteCase kCases[] = {
    {"begin once",
     [](SaveStream& s) {
         s.Begin("MODEL");
         // A second Begin leaves no trace, even with another tag. The binary header ends in a 0
         // byte where the text header ends its line.
         s.Begin("OTHER");
     },
     "#!TXT#MODEL#\r\n", BYTES("#!BIN#MODEL#\0"), ""},
    {"keyword, int, line", [](SaveStream& s) { s.WriteKeyIntLine(1, 5); }, "KEY 5\r\n",
     BYTES("\x01\x00\x05\x00\x00\x00"), BYTES("KEY\0\x05\0\0\0")},
    {"byte, short, int",
     [](SaveStream& s) {
         // 200 does not fit a signed char, so it must come out as 200 and C8, not as a negative
         // number. The short -5 is FFFB, stored as FB FF.
         s.WriteByte(200);
         s.WriteShort(-5);
         s.WriteInt(INT_MIN);
         s.EndLine();
     },
     "200 -5 -2147483648\r\n", BYTES("\xC8\xFB\xFF\x00\x00\x00\x80"), ""},
    {"floats",
     [](SaveStream& s) {
         s.WriteFloat(1.f);
         s.WriteFloat(0.5f);
         s.WriteFloat(1e-5f);
         // All seven digits must survive in text; a format with six significant digits would give
         // 1.23457e+06.
         s.WriteFloat(1234567.f);
         s.WriteFloat(-0.1f);
     },
     "1 0.5 1e-05 1234567 -0.1", LeFloat(1.f) + LeFloat(0.5f) + LeFloat(1e-5f) + LeFloat(1234567.f) + LeFloat(-0.1f), ""},
    {"bools",
     [](SaveStream& s) {
         // Binary stores the characters 1 and 0 with no terminator, so the two flags take two
         // bytes.
         s.WriteBool(true);
         s.WriteBool(false);
     },
     "TRUE FALSE", "10", ""},
    {"strings always quoted",
     [](SaveStream& s) {
         // The empty literal, the default CStr and the null pointer all give a pair of quotes in
         // text and a single 0 in binary. Quotes and backslashes are escaped in text alone; binary
         // keeps them as they are.
         s.WriteString("");
         s.WriteString("a\"b\\c");
         s.WriteString(nuk::CStr());
         s.WriteString(static_cast<const char*>(nullptr));
     },
     "\"\" \"a\\\"b\\\\c\" \"\" \"\"", BYTES("\0a\"b\\c\0\0\0"), ""},
    {"words bare when safe",
     [](SaveStream& s) {
         // A word is quoted when the lexer would otherwise split or change it: for a blank, a
         // leading semicolon that would open a comment, a quote or a backslash. The semicolon
         // inside x;y opens no comment, so that word stays bare.
         s.WriteWord("abc1");
         s.WriteWord("a b");
         s.WriteWord(";x");
         s.WriteWord("q\"");
         s.WriteWord("w\\");
         s.WriteWord("x;y");
     },
     "abc1 \"a b\" \";x\" \"q\\\"\" \"w\\\\\" x;y", BYTES("abc1\0a b\0;x\0q\"\0w\\\0x;y\0"), ""},
    {"empty word writes nothing and keeps the flags",
     [](SaveStream& s) {
         s.WriteInt(1);
         // In text an empty word must leave the separator state alone: one blank still stands
         // between 1 and 2, and 3 starts its line without a blank. Binary does write the word, as
         // a lone 0.
         s.WriteWord("");
         s.WriteInt(2);
         s.EndLine();
         s.WriteWord("");
         s.WriteInt(3);
     },
     "1 2\r\n3", Le32(1) + BYTES("\0") + Le32(2) + BYTES("\0") + Le32(3), ""},
    {"missing keyword id",
     [](SaveStream& s) {
         s.WriteInt(1);
         // Id 99 is not in kSaveIds, so no form writes anything for it, and the text has one
         // blank, not two, between 1 and 5.
         s.WriteKey(99);
         s.WriteInt(5);
     },
     "1 5", Le32(1) + Le32(5), ""},
    {"byte arrays run together without prefix",
     [](SaveStream& s) {
         s.WriteInt(1);
         // Text appends two lower-case hex digits per byte straight after the 1, with no blank
         // before them, while the next number gets its blank. Neither form stores the length, so a
         // reader must know it. The call with length 0 adds nothing.
         s.WriteBytes(kThreeBytes, 3);
         s.WriteBytes(kThreeBytes, 0);
         s.WriteInt(2);
     },
     "10aff00 2", Le32(1) + BYTES("\x0A\xFF\x00") + Le32(2), ""},
    {"matrix row by row in text, storage order in binary",
     [](SaveStream& s) {
         float m[16];
         // Every element holds its own index, so the output shows the order of reading: the first
         // text row 0 4 8 12 is m[0], m[4], m[8], m[12], while binary keeps 0 to 15.
         for (int i = 0; i < 16; ++i) m[i] = float(i);
         s.WriteMatrixLine(m);
     },
     "0 4 8 12 1 5 9 13 2 6 10 14 3 7 11 15\r\n",
     [] {
         std::string b;
         for (int i = 0; i < 16; ++i) b += LeFloat(float(i));
         return b;
     }(),
     ""},
    {"arrays",
     [](SaveStream& s) {
         const int ints[] = {1, -2};
         const short shorts[] = {3, -4};
         const float floats[] = {0.25f};
         s.WriteInts(ints, 2);
         s.WriteShorts(shorts, 2);
         s.WriteFloats(floats, 1);
         // A count of 0 adds no bytes and no blank, so the line end follows 0.25 directly.
         s.WriteFloats(floats, 0);
         s.EndLine();
     },
     "1 -2 3 -4 0.25\r\n", Le32(1) + Le32(uint32_t(-2)) + BYTES("\x03\x00\xFC\xFF") + LeFloat(0.25f), ""},
    {"comment ends its line",
     [](SaveStream& s) {
         s.IncIndent();
         s.WriteInt(1);
         // The comment runs to the end of its line, so the stream must end the line itself or the
         // 2 would be read as part of the comment. The 2 then gets the indentation of a new line.
         s.WriteComment("hi");
         s.WriteInt(2);
         s.EndLine();
     },
     "  1 ;hi\r\n  2\r\n", Le32(1) + Le32(2), ""},
    {"indentation: blanks up to 8 columns, then TABs and 1 to 8 blanks",
     [](SaveStream& s) {
         // The columns are 8, 10, 16, 17 and 0. The rest after the TABs is 1 to 8 blanks, never 0,
         // so 16 columns are one TAB and eight blanks, and 17 are two TABs and one blank.
         s.AddIndent(8);
         s.WriteKeyLine(1);
         s.AddIndent(2);
         s.WriteKeyLine(1);
         s.AddIndent(6);
         s.WriteKeyLine(1);
         s.AddIndent(1);
         s.WriteKeyLine(1);
         s.AddIndent(-17);
         s.WriteKeyLine(1);
     },
     "        KEY\r\n\t  KEY\r\n\t        KEY\r\n\t\t KEY\r\nKEY\r\n", BYTES("\x01\0\x01\0\x01\0\x01\0\x01\0"),
     BYTES("KEY\0KEY\0KEY\0KEY\0KEY\0")},
    {"composites",
     [](SaveStream& s) {
         // In the expected bytes the flag's "1" stands in a literal of its own, because \0
         // followed by 1 inside one literal would be read as the octal escape \01.
         s.WriteKeyInt3Line(2, 1, 2, 3);
         s.WriteKeyFloat2Line(1, 1.5f, 2.f);
         s.WriteKeyStringLine(1, "s");
         s.WriteKeyIntStringLine(1, 7, nuk::CStr("t"));
         // This call leaves its line open, so the three floats follow TRUE on the same line.
         s.WriteKeyBool(1, true);
         s.WriteFloat3Line(1.f, 2.f, 3.f);
     },
     "END_OF_KEY 1 2 3\r\nKEY 1.5 2\r\nKEY \"s\"\r\nKEY 7 \"t\"\r\nKEY TRUE 1 2 3\r\n",
     BYTES("\x02\0") + Le32(1) + Le32(2) + Le32(3) + BYTES("\x01\0") + LeFloat(1.5f) + LeFloat(2.f) +
         BYTES("\x01\0s\0\x01\0") + Le32(7) + BYTES("t\0\x01\0" "1") + LeFloat(1.f) + LeFloat(2.f) + LeFloat(3.f),
     BYTES("END_OF_KEY\0") + Le32(1) + Le32(2) + Le32(3) + BYTES("KEY\0") + LeFloat(1.5f) + LeFloat(2.f) +
         BYTES("KEY\0s\0KEY\0") + Le32(7) + BYTES("t\0KEY\0" "1") + LeFloat(1.f) + LeFloat(2.f) + LeFloat(3.f)},
};

class SaveStreamTest : public streams_test::TempDirTest {
protected:
    // Writes through a stream of the given form and answers the file's bytes.
    std::string Written(EForm form, const std::function<void(SaveStream&)>& write, int* useCounts = nullptr) {
        // Stand-by counters for callers that do not look at them; they are declared before the
        // stream and so outlive it.
        int localCounts[2] = {0, 0};
        int* counts = useCounts ? useCounts : localCounts;
        const std::string path = PathOf("out");
        std::unique_ptr<SaveStream> stream(
            CreateSaveStream(m_vfs.get(), nuk::CStr(path.c_str()), form != EForm::text, false));
        if (form == EForm::binaryIds) stream->SetKeywordIds(kSaveWords, kSaveIds, counts, 2);
        else stream->SetKeywords(kSaveWords, kSaveIds, counts, 2);
        write(*stream);
        // The order matters: Close answers whether the bytes were taken, and the stream is gone
        // before the file is read, so nothing can still be on its way.
        EXPECT_EQ(0, stream->Close());
        EXPECT_FALSE(stream->HasFailed());
        stream.reset();
        return ReadFile("out");
    }
};

}  // namespace

// The three runs of a case write to the same path, and whole contents are compared, so bytes left
// over from an earlier, longer run would show as a mismatch.
TEST_F(SaveStreamTest, WritesTheBytesOfBothForms) {
    for (const SWriteCase& c : kCases) {
        EXPECT_EQ(c.text, Written(EForm::text, c.write)) << c.name;
        EXPECT_EQ(c.binaryIds, Written(EForm::binaryIds, c.write)) << c.name;
        EXPECT_EQ(c.binaryNames.empty() ? c.binaryIds : c.binaryNames, Written(EForm::binaryNames, c.write))
            << c.name;
    }
}

TEST_F(SaveStreamTest, WrittenKeywordsCountTheirUses) {
    for (EForm form : {EForm::text, EForm::binaryIds, EForm::binaryNames}) {
        int counts[2] = {0, 0};
        Written(
            form,
            [](SaveStream& s) {
                // KEY is counted for both WriteKey calls and for WriteWKey, which gives 3. The
                // unknown id 42 changes no counter, and the counts must not depend on the form.
                s.WriteKey(1);
                s.WriteKeyLine(2);
                s.WriteKey(1);
                s.WriteKey(42);
                s.WriteWKey(1);
            },
            counts);
        EXPECT_EQ(3, counts[0]);
        EXPECT_EQ(1, counts[1]);
    }
}

TEST_F(SaveStreamTest, WideTextWritesUtf16ForItsFourOperations) {
    const std::string bytes = Written(EForm::text, [](SaveStream& s) {
        s.SetWideMode(true);
        // The mark must come before Begin, because the expected file starts with FF FE and the
        // header follows it.
        s.WriteBOM();
        s.Begin("LOC");
        // Wide lines are indented with blanks alone: ten columns give ten blanks here, where
        // narrow text would give a TAB and two blanks.
        s.AddIndent(10);
        s.WriteWKey(1);
        s.WriteWString(u"a\"\\\u4e2d");
        s.EndLineW();
        s.WriteWKey(2);
        s.WriteWString(nullptr);
        s.EndLineW();
    });
    EXPECT_EQ("\xFF\xFE" + Utf16le(u"#!TXT#LOC#\r\n          KEY \"a\\\"\\\\\u4e2d\"\r\n          END_OF_KEY \"\"\r\n"),
              bytes);
}

TEST_F(SaveStreamTest, BinaryIgnoresTheTextOnlyOperations) {
    // What remains is the wide string and the wide keyword name, in 16-bit units with a 16-bit 0
    // after each. A null wide string writes nothing in binary, although text gives a pair of
    // quotes for it.
    const std::string names = Written(EForm::binaryNames, [](SaveStream& s) {
        s.SetWideMode(true);
        s.WriteBOM();
        s.EndLine();
        s.EndLineW();
        s.WriteComment("x");
        s.IncIndent();
        s.WriteWString(u"ab");
        s.WriteWKey(1);
        s.WriteWString(nullptr);
    });
    EXPECT_EQ(BYTES("a\0b\0\0\0K\0E\0Y\0\0\0"), names);
    EXPECT_EQ(BYTES("\x01\0"), Written(EForm::binaryIds, [](SaveStream& s) { s.WriteWKey(1); }));
}

// The time differs from run to run, so the test checks the shape alone: numbers with one or two
// digits and a year with four, all inside one pair of quotes.
TEST_F(SaveStreamTest, TimestampIsAQuotedLocalTime) {
    const std::string text = Written(EForm::text, [](SaveStream& s) { s.WriteTimestamp(); });
    EXPECT_TRUE(test_support::MatchesWhole(text, "\"[1-9][0-9]?-[1-9][0-9]?-[0-9]{4} [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}\""))
        << text;
}

TEST_F(SaveStreamTest, LongStringsAndDeepIndentationAreWrittenWhole) {
    const std::string longText(100000, 'x');
    const std::string text = Written(EForm::text, [&](SaveStream& s) {
        // 40000 columns are 4999 TABs, which cover 39992, and the last 8 as blanks.
        s.AddIndent(40000);
        s.WriteString(longText.c_str());
    });
    EXPECT_EQ(std::string(4999, '\t') + std::string(8, ' ') + "\"" + longText + "\"", text);
}

TEST_F(SaveStreamTest, LongHeaderTagsAreWrittenWhole) {
    const std::string tag(3000, 'T');
    EXPECT_EQ("#!BIN#" + tag + BYTES("#\0"), Written(EForm::binaryIds, [&](SaveStream& s) { s.Begin(tag.c_str()); }));
    EXPECT_EQ("#!TXT#" + tag + "#\r\n", Written(EForm::text, [&](SaveStream& s) { s.Begin(tag.c_str()); }));
}

TEST_F(SaveStreamTest, RawTextThroughTheOutStreamLandsInOrder) {
    const std::string path = PathOf("raw");
    {
        // The inner scope destroys the stream before the file is read; there is no explicit Close.
        // The raw text gets no blank before it, yet the 2 after it still does.
        txtSaveStream stream(nuk::CStr(path.c_str()), m_vfs.get());
        stream.WriteInt(1);
        *stream.GetOutStream() << "<raw>";
        stream.WriteInt(2);
    }
    EXPECT_EQ("1<raw> 2", ReadFile("raw"));
}

TEST_F(SaveStreamTest, CreateSaveStreamRecordsItsArguments) {
    // The path is a temporary that dies with this statement, so the name compared below has to be
    // held beyond it.
    std::unique_ptr<SaveStream> stream(CreateSaveStream(m_vfs.get(), nuk::CStr(PathOf("f").c_str()), true, false));
    EXPECT_TRUE(stream->IsBinary());
    EXPECT_FALSE(stream->IsCompressed());
    EXPECT_EQ(m_vfs.get(), stream->GetFileSystem());
    EXPECT_STREQ(PathOf("f").c_str(), stream->GetFileName().GetText());
}

TEST_F(SaveStreamTest, FailedOpenIsToldToTheCaller) {
    nuk_test::ReportCapture capture;
    const std::string path = PathOf("missing/dir/out");
    for (bool binary : {false, true}) {
        // The reports are cleared per form, so the count of 1 below means that the write and both
        // closes add no second report of the failed open.
        capture.Clear();
        std::unique_ptr<SaveStream> stream(CreateSaveStream(m_vfs.get(), nuk::CStr(path.c_str()), binary, false));
        ASSERT_NE(nullptr, stream);
        EXPECT_TRUE(stream->HasFailed());
        stream->WriteKeyIntLine(1, 5);
        EXPECT_EQ(-1, stream->Close());
        EXPECT_EQ(-1, stream->Close());
        EXPECT_EQ(1, capture.CountFatal("ErrorOpenFile: " + path + "\n"));
        // The open's reason, not the close's of the file that never opened.
        EXPECT_EQ(ENOENT, stream->GetFailureReason()) << std::strerror(stream->GetFailureReason());
    }
}

TEST_F(SaveStreamTest, FailedWriteIsToldToTheCaller) {
    // This device opens normally and refuses the data with ENOSPC, which separates a failed write
    // from a failed open. Systems without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    nuk_test::ReportCapture capture;
    for (bool binary : {false, true}) {
        std::unique_ptr<SaveStream> stream(CreateSaveStream(m_vfs.get(), nuk::CStr("/dev/full"), binary, false));
        EXPECT_FALSE(stream->HasFailed());
        EXPECT_EQ(0, stream->GetFailureReason());
        stream->WriteString("some bytes that the device cannot take");
        EXPECT_EQ(-1, stream->Close());
        EXPECT_TRUE(stream->HasFailed());
        // The device's reason, kept through the close that went through after it.
        EXPECT_EQ(ENOSPC, stream->GetFailureReason()) << std::strerror(stream->GetFailureReason());
    }
    // The device refuses when the bytes are handed over, or when the file system writes its
    // last buffered bytes at the close.
    EXPECT_LE(2, capture.CountFatal("ErrorWriteFile: /dev/full\n") + capture.CountFatal("ErrorCloseFile: /dev/full\n"));
}

TEST_F(SaveStreamTest, WritesAfterCloseFailAtOnce) {
    // Far larger than the other writes, so a big block is tried as well as small values.
    static const unsigned char kLarge[100000] = {};
    const struct {
        const char* name;
        void (*write)(SaveStream&);
        bool writesBinary;  // the binary form writes bytes for it
    } kWrites[] = {
        {"int", [](SaveStream& s) { s.WriteInt(7); }, true},
        {"byte", [](SaveStream& s) { s.WriteByte(7); }, true},
        {"keyword", [](SaveStream& s) { s.WriteKey(1); }, true},
        {"end of line", [](SaveStream& s) { s.EndLine(); }, false},
        {"wide string", [](SaveStream& s) { s.WriteWString(u"w"); }, true},
        {"wide end of line", [](SaveStream& s) { s.EndLineW(); }, false},
        {"large byte array", [](SaveStream& s) { s.WriteBytes(kLarge, int(sizeof kLarge)); }, true},
    };
    for (EForm form : {EForm::text, EForm::binaryIds}) {
        for (const auto& w : kWrites) {
            const std::string path = PathOf("closed");
            std::unique_ptr<SaveStream> stream(
                CreateSaveStream(m_vfs.get(), nuk::CStr(path.c_str()), form != EForm::text, false));
            int counts[2] = {};
            stream->SetKeywordIds(kSaveWords, kSaveIds, counts, 2);
            stream->WriteInt(1);
            ASSERT_EQ(0, stream->Close()) << w.name;
            if (form == EForm::text) {  // asking for the out-stream writes nothing
                EXPECT_EQ(nullptr, static_cast<txtSaveStream*>(stream.get())->GetOutStream());
            }
            EXPECT_FALSE(stream->HasFailed()) << w.name;
            w.write(*stream);
            // Text loses something in all the cases. Binary has no line ends, so EndLine and
            // EndLineW lose nothing there, and the stream must stay without failure.
            const bool lost = form == EForm::text || w.writesBinary;
            EXPECT_EQ(lost, stream->HasFailed()) << w.name;
            EXPECT_EQ(lost ? -1 : 0, stream->Close()) << w.name;
            stream.reset();
            // The late write must not reach the file, which still holds just the 1 written before
            // the close.
            EXPECT_EQ(form == EForm::text ? std::string("1") : Le32(1), ReadFile("closed")) << w.name;
        }
    }
}
