/*
 * Checks how a load stream cuts bytes into keywords, strings, numbers and raw arrays, and how it
 * answers when they run out. Open sends bytes through a real file, so that OpenLoadStream picks
 * the text, wide or binary form itself, while FromText reads a string as text. A stream is a
 * cursor: a test's calls follow the order of its bytes, and one more read shifts what the later
 * ones expect. Keyword reads take their table from SetKeywords or SetKeywordIds and count their
 * hits in the fixture's m_counts.
 */
#include "libkestle/core/streams/Loader.h"
#include "tests/libkestle/core/streams/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using streams_test::Utf16le;

// A byte string from a literal, zeros included.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

namespace {

// KEY stands twice, with ids 1 and 3, so that a lookup shows which entry wins. Entry i here,
// kIds[i] and m_counts[i] belong together.
const char* const kWords[] = {"KEY", "END_OF_KEY", "KEY"};
const int kIds[] = {1, 2, 3};

// The value wide occurs only as an expectation: the class of a stream does not tell wide text from
// narrow, so KindOf answers text for both.
enum class EKind { none, text, wide, binary };

EKind KindOf(LoadStream* stream) {
    if (!stream) return EKind::none;
    return dynamic_cast<binLoadStream*>(stream) ? EKind::binary : EKind::text;
}

// Open writes to the same file name "in" whenever it is called, so a second Open in a test
// replaces the bytes under a stream opened before. The length test at the end relies on that
// shared name.
class LoadStreamTest : public streams_test::TempDirTest {
protected:
    std::unique_ptr<LoadStream> Open(const std::string& bytes) {
        WriteFile("in", bytes);
        return std::unique_ptr<LoadStream>(OpenLoadStream(m_vfs.get(), PathOf("in").c_str()));
    }
    std::unique_ptr<LoadStream> FromText(const char* text) {
        return std::unique_ptr<LoadStream>(CreateLoadStreamFromString(text));
    }
    // The stream gets a pointer to these and adds to them as keys are found. They belong to the
    // fixture, so they outlive the streams local to a test and start at zero in each test.
    int m_counts[3] = {0, 0, 0};
};

}  // namespace

// The prefix "#!BIN" alone decides for binary, and any other "#!" word is a header of text. A
// header is consumed by opening but stays readable as the current token. Below five bytes there is
// no header check, so "#!BI" comes back as an ordinary first token.
TEST_F(LoadStreamTest, RecognisesTheFormFromTheFirstBytes) {
    const struct {
        const char* name;
        std::string bytes;
        EKind kind;
        const char* header;      // the current token right after opening
        const char* firstToken;  // read with GetToken (narrow) or GetWString cut (wide)
    } kCases[] = {
        {"binary header", BYTES("#!BIN#MODEL#\0KEY\0"), EKind::binary, "#!BIN#MODEL#", "KEY"},
        {"#!BIN is binary whatever follows", BYTES("#!BINX\0KEY\0"), EKind::binary, "#!BINX", "KEY"},
        {"text header", "#!TXT#MODEL#\r\nKEY 1", EKind::text, "#!TXT#MODEL#", "KEY"},
        {"#! and anything else is a text header", "#!anything KEY", EKind::text, "#!anything", "KEY"},
        {"text without header", "KEY 1", EKind::text, "", "KEY"},
        {"three bytes: a keyword and a blank", "KY ", EKind::text, "", "KY"},
        {"shorter than 5 bytes is text without header", "#!BI", EKind::text, "", "#!BI"},
        {"empty file", "", EKind::text, "", nullptr},
        {"wide with header", "\xFF\xFE" + Utf16le(u"#!TXT#LOC#\r\nKEY 1"), EKind::wide, "#!TXT#LOC#", "KEY"},
        {"wide without header", "\xFF\xFE" + Utf16le(u"KEY 1"), EKind::wide, "", "KEY"},
        {"wide ending before 5 bytes: no header check", "\xFF\xFE" + Utf16le(u"#!"), EKind::wide, "", "#!"},
    };
    for (const auto& c : kCases) {
        std::unique_ptr<LoadStream> stream = Open(c.bytes);
        ASSERT_NE(nullptr, stream) << c.name;
        // The wide rows are folded into text here; that they really were read as wide shows in the
        // header and first token.
        EXPECT_EQ(c.kind == EKind::binary ? EKind::binary : EKind::text, KindOf(stream.get())) << c.name;
        EXPECT_STREQ(c.header, stream->GetTokenBuffer()) << c.name;
        const char* token = stream->GetToken(nullptr);  // follows the wide flag
        if (c.firstToken) EXPECT_STREQ(c.firstToken, token) << c.name;
        else EXPECT_EQ(nullptr, token) << c.name;
    }
}

// A missing file is an ordinary answer for the caller to check, not an error: both ways of passing
// the path give null and leave the report log empty.
TEST_F(LoadStreamTest, MissingFileAnswersNullQuietly) {
    nuk_test::ReportCapture capture;
    EXPECT_EQ(nullptr, OpenLoadStream(m_vfs.get(), PathOf("nothing").c_str()));
    EXPECT_EQ(nullptr, OpenLoadStream(m_vfs.get(), nuk::CStr(PathOf("nothing").c_str())));
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(LoadStreamTest, WideFileReadsThroughTheWideOperations) {
    // The bytes FF FE mark the file as wide. Escaped quotes arrive as plain quotes inside the
    // string, and the comment from ";" to the line end is passed over before the next token.
    std::unique_ptr<LoadStream> stream =
        Open("\xFF\xFE" + Utf16le(u"KEY \"x \\\"\u4e2d\\\"\" ;note\r\n\"\u00e9t\u00e9\" END_OF_KEY"));
    stream->SetKeywords(kWords, kIds, m_counts, 3);
    EXPECT_EQ(1, stream->GetWKey(nullptr));
    nuk::WChar wide[kTokenBufferSize];
    ASSERT_NE(nullptr, stream->GetWString(wide));
    EXPECT_EQ(std::u16string(u"x \"\u4e2d\""), std::u16string(wide));
    char narrow[kTokenBufferSize];
    // Reads a wide string into a narrow buffer, so only units below 256 survive: U+00E9 gives E9,
    // while U+4E2D would be left as 2D.
    ASSERT_EQ(narrow, stream->GetStringW(narrow));
    EXPECT_STREQ("\xE9t\xE9", narrow);  // each unit cut to its low byte
    EXPECT_EQ(2, stream->GetWKey(wide));
    EXPECT_EQ(std::u16string(u"END_OF_KEY"), std::u16string(wide));
    EXPECT_EQ(-1, stream->GetWKey(nullptr));
    EXPECT_EQ(nullptr, stream->GetWString(nullptr));
    EXPECT_TRUE(stream->Eof());
}

// The answer -1 stands for an unknown word, an empty token and the end alike; the token buffer
// still holds the word that was not found, so a caller can report it.
TEST_F(LoadStreamTest, GetKeyLooksUpWordsAndKeepsTheToken) {
    std::unique_ptr<LoadStream> stream = FromText("KEY key UNKNOWN END_OF_KEY \"\" KEY");
    stream->SetKeywords(kWords, kIds, m_counts, 3);
    EXPECT_EQ(1, stream->GetKey(nullptr));  // the first of two entries with the word wins
    EXPECT_EQ(-1, stream->GetKey(nullptr));  // case-sensitive
    EXPECT_STREQ("key", stream->GetTokenBuffer());
    char buf[kTokenBufferSize];
    EXPECT_EQ(-1, stream->GetKey(buf));
    EXPECT_STREQ("UNKNOWN", buf);
    EXPECT_STREQ("UNKNOWN", stream->GetTokenBuffer());
    EXPECT_EQ(2, stream->GetKey(nullptr));
    // The second call changes nothing: the next read gives END_OF_KEY again and does not go back
    // to UNKNOWN.
    stream->PutBack();
    stream->PutBack();  // one deep
    EXPECT_EQ(2, stream->GetKey(nullptr));
    EXPECT_EQ(-1, stream->GetKey(nullptr));  // empty token
    stream->SetKeywords(kWords, kIds, m_counts, 0);
    EXPECT_EQ(-1, stream->GetKey(nullptr));  // empty table
    EXPECT_STREQ("KEY", stream->GetTokenBuffer());
    EXPECT_EQ(-1, stream->GetKey(nullptr));  // end
    EXPECT_STREQ("", stream->GetTokenBuffer());
    // A replayed key is looked up and counted again, hence 2 for END_OF_KEY. The second KEY met an
    // empty table and adds nothing, and the duplicate entry stays at 0 because the first one wins.
    EXPECT_EQ(1, m_counts[0]);
    EXPECT_EQ(2, m_counts[1]);
    EXPECT_EQ(0, m_counts[2]);
}

// A ";" opens a comment only where a token would start; inside a word it belongs to the word.
TEST_F(LoadStreamTest, FourTokensOnALineAndOnlyCommentsLeft) {
    std::unique_ptr<LoadStream> stream = FromText("word \"a string\" \"\" semi;colon\r\n; trailing comment\r\n  ");
    EXPECT_STREQ("word", stream->GetString(nullptr));
    EXPECT_STREQ("a string", stream->GetString(nullptr));
    EXPECT_STREQ("", stream->GetString(nullptr));
    EXPECT_STREQ("semi;colon", stream->GetString(nullptr));
    // The comment and blanks still lie ahead, so the stream is not yet at its end although no
    // token is left. A loop that tests only Eof must therefore expect one last read without a
    // token.
    EXPECT_FALSE(stream->Eof());
    EXPECT_EQ(-1, stream->GetKey(nullptr));
    EXPECT_EQ(nullptr, stream->GetString(nullptr));
    EXPECT_TRUE(stream->Eof());
    EXPECT_EQ(0, stream->Remaining());
}

// Numbers stop at the first character that does not fit, and narrow types keep the low bits: 300 -
// 256 = 44 and 70000 - 65536 = 4464.
TEST_F(LoadStreamTest, TextNumbersReadAsAtoiAndAtof) {
    std::unique_ptr<LoadStream> stream = FromText("12ab 300 70000 -1.5e3 x 1e999 7");
    EXPECT_EQ(12, stream->GetInt(nullptr, nullptr));
    EXPECT_EQ(44, stream->GetByte(nullptr));
    // Starts as true so that the false below proves that the call writes it. The flag is what
    // tells a word read as 0, such as "x", from a 0 given because the input ended.
    bool atEnd = true;
    EXPECT_EQ(short(4464), stream->GetShort(nullptr, &atEnd));
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(-1500.f, stream->GetFloat(nullptr, &atEnd));
    EXPECT_EQ(0.f, stream->GetFloat(nullptr, &atEnd));
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(HUGE_VALF, stream->GetFloat(nullptr, nullptr));
    float out[3] = {9, 9, 9};
    EXPECT_EQ(1, stream->GetFloats(out, 3));
    EXPECT_EQ(7.f, out[0]);
    EXPECT_EQ(0, stream->GetInt(nullptr, &atEnd));
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(0, stream->GetByte(nullptr));
}

TEST_F(LoadStreamTest, ArraysAnswerWhatTheyRead) {
    std::unique_ptr<LoadStream> stream = FromText("1.5 2.5");
    float floats[3] = {};
    EXPECT_EQ(2, stream->GetFloats(floats, 3));
    EXPECT_EQ(2.5f, floats[1]);

    stream = FromText("1 2 3 -4 5");
    int ints[2];
    short shorts[4];
    // Takes 1 and 2; the skip then drops 3, which leaves -4 and 5 for the four shorts asked for.
    // The answer is 2, and only that many elements may be read.
    EXPECT_EQ(2, stream->GetInts(ints, 2));
    EXPECT_EQ(1, stream->SkipInts(1));
    EXPECT_EQ(0, stream->SkipInts(0));
    EXPECT_EQ(2, stream->GetShorts(shorts, 4));
    EXPECT_EQ(short(-4), shorts[0]);

    std::string matrices;
    for (int i = 0; i < 40; ++i) matrices += std::to_string(i) + " ";
    stream = FromText(matrices.c_str());
    float m[48];
    // Forty numbers hold two whole matrices and eight numbers over, so the answer is 2 of 3. The
    // number in row r and column c is stored at c * 4 + r: the 1 of the first row goes to m[4],
    // the 4 that starts the second row to m[1].
    EXPECT_EQ(2, stream->GetMatrices(m, 3));
    EXPECT_EQ(1.f, m[4]);   // the text is row by row
    EXPECT_EQ(4.f, m[1]);
    EXPECT_EQ(31.f, m[31]);
}

// A word that is not recognised as true, such as "yes", reads as false without any sign, and so do
// an empty string and the end of the input.
TEST_F(LoadStreamTest, TextBools) {
    const struct {
        const char* token;
        bool value;
    } kCases[] = {{"FALSE", false}, {"false", false}, {"F", false}, {"0", false}, {"1", true},
                  {"T", true},      {"true", true},   {"yes", false}, {"\"\"", false}};
    for (const auto& c : kCases) EXPECT_EQ(c.value, FromText(c.token)->GetBool(nullptr)) << c.token;
    EXPECT_FALSE(FromText("")->GetBool(nullptr));
}

// Bytes stand as pairs of hex digits with no blanks between, after any leading white space. The
// read stops right after the last pair it needs, so NEXT is the following token.
TEST_F(LoadStreamTest, TextByteArrays) {
    unsigned char out[8] = {};
    std::unique_ptr<LoadStream> stream = FromText("  \r\n0aFF00 NEXT");
    EXPECT_EQ(3, stream->GetBytes(out, 3));
    EXPECT_EQ(0x0A, out[0]);
    EXPECT_EQ(0xFF, out[1]);
    EXPECT_EQ(0x00, out[2]);
    EXPECT_STREQ("NEXT", stream->GetString(nullptr));
    // Cut short: the bytes really read.
    EXPECT_EQ(1, FromText("0af")->GetBytes(out, 3));
    EXPECT_EQ(0, FromText("")->GetBytes(out, 3));
    // Pairs that are no hex digits read as scanf's "%x" reads them.
    stream = FromText("a?zz-1");
    // Two characters go to each byte: "a?" stops at the "?" and gives 0A, "zz" gives 0, and "-1"
    // wraps to all bits set, of which the low byte FF is kept.
    EXPECT_EQ(3, stream->GetBytes(out, 3));
    EXPECT_EQ(0x0A, out[0]);
    EXPECT_EQ(0x00, out[1]);
    EXPECT_EQ(0xFF, out[2]);
    stream = FromText(" 0102030405 X");
    // Skips eight digits, 01020304, and stops in the middle of the word; the remaining "05" is
    // then read as a decimal token.
    EXPECT_EQ(4, stream->SkipBytes(4));
    EXPECT_EQ(5, stream->GetInt(nullptr, nullptr));
}

// The direction gives the sign. When it is missing or not accepted, as the capital N here, the
// result is 0 and not the bare number, so a 0 does not prove a place on the equator or the
// meridian.
TEST_F(LoadStreamTest, LatitudeAndLongitude) {
    EXPECT_EQ(12.5f, FromText("12.5 n")->GetLatitude());
    EXPECT_EQ(-12.5f, FromText("12.5 south")->GetLatitude());
    EXPECT_EQ(0.f, FromText("12.5 N")->GetLatitude());
    EXPECT_EQ(3.f, FromText("3 e")->GetLongitude());
    EXPECT_EQ(-3.f, FromText("3 w")->GetLongitude());
    EXPECT_EQ(0.f, FromText("3 n")->GetLongitude());
    EXPECT_EQ(0.f, FromText("3")->GetLongitude());
}

TEST_F(LoadStreamTest, BinaryValues) {
    // In order: a two-byte key id, the word KEY, C8 for 200, FFFB for -5, 7, 1.5 as a float, three
    // bools, a narrow string and a wide one, low bytes first. The literal is split before "10"
    // because those digits would otherwise extend the hex escape.
    std::string bytes = BYTES("#!BIN#T#\0\x01\x00KEY\0\xC8\xFB\xFF\x07\x00\x00\x00\x00\x00\xC0\x3F" "10\0" "s\0" "a\0b\0\0\0");
    bytes += BYTES("\x01\x02\x03");  // a last int cut short
    std::unique_ptr<LoadStream> stream = Open(bytes);
    ASSERT_EQ(EKind::binary, KindOf(stream.get()));
    stream->SetKeywordIds(kWords, kIds, m_counts, 3);
    EXPECT_EQ(1, stream->GetKey(nullptr));
    stream->PutBack();
    EXPECT_EQ(1, stream->GetKey(nullptr));
    EXPECT_EQ(2, m_counts[0]);
    // After SetKeywordIds a key was a two-byte id; from here it is a word closed by a zero byte.
    // The table call must match the form of the next key, or the values after it are read from the
    // wrong place.
    stream->SetKeywords(kWords, kIds, m_counts, 3);
    EXPECT_EQ(1, stream->GetKey(nullptr));
    EXPECT_EQ(200, stream->GetByte(nullptr));
    EXPECT_EQ(short(-5), stream->GetShort(nullptr, nullptr));
    EXPECT_EQ(7, stream->GetInt(nullptr, nullptr));
    EXPECT_EQ(1.5f, stream->GetFloat(nullptr, nullptr));
    EXPECT_TRUE(stream->GetBool(nullptr));
    EXPECT_FALSE(stream->GetBool(nullptr));
    EXPECT_TRUE(stream->GetBool(nullptr));  // 0x00 reads as true
    EXPECT_STREQ("s", stream->GetString(nullptr));
    nuk::WChar wide[kTokenBufferSize];
    ASSERT_NE(nullptr, stream->GetWString(wide));
    EXPECT_EQ(std::u16string(u"ab"), std::u16string(wide));
    // A binary stream answers 0 here and consumes nothing, as the three bytes still left show.
    EXPECT_EQ(0.f, stream->GetLatitude());
    EXPECT_EQ(3, stream->Remaining());
    bool atEnd = false;
    // An int needs four bytes and three are left: the result is 0 with the flag set, and the
    // partial bytes are used up, so the stream is at its end.
    EXPECT_EQ(0, stream->GetInt(nullptr, &atEnd));
    EXPECT_TRUE(atEnd);
    EXPECT_TRUE(stream->Eof());
    EXPECT_EQ(-1, stream->GetKey(nullptr));
    EXPECT_EQ(nullptr, stream->GetString(nullptr));
    EXPECT_FALSE(stream->GetBool(nullptr));
}

TEST_F(LoadStreamTest, BinaryEmptyStringReadsBackEmpty) {
    // After the header's own zero, one zero byte is the empty narrow string and two are the empty
    // wide one. The "x" has no closing zero, so it is refused rather than returned in part.
    std::unique_ptr<LoadStream> stream = Open(BYTES("#!BIN#T#\0\0\0\0x"));
    EXPECT_STREQ("", stream->GetString(nullptr));
    nuk::WChar wide[4] = {u'z', 0};
    ASSERT_NE(nullptr, stream->GetWString(wide));
    EXPECT_EQ(0, wide[0]);
    EXPECT_EQ(nullptr, stream->GetString(nullptr));  // "x" is cut short by the end
    EXPECT_EQ(nullptr, stream->GetString(nullptr));
}

TEST_F(LoadStreamTest, BinaryArraysAndSkips) {
    std::string bytes = BYTES("#!BIN##\0");
    // Copies the int as this machine stores it, which matches the stream's low-byte-first order
    // only on a little-endian machine.
    for (int i = 0; i < 10; ++i) bytes += std::string(reinterpret_cast<const char*>(&i), 4);
    std::unique_ptr<LoadStream> stream = Open(bytes + "xy");
    int ints[4];
    EXPECT_EQ(2, stream->GetInts(ints, 2));
    EXPECT_EQ(2, stream->SkipInts(2));
    EXPECT_EQ(4, stream->SkipBytes(4));
    // Ints 0 to 3 are read or skipped and the four skipped bytes are int 4, so this reads 5 to 8.
    // Int 9 and "xy" remain, the six bytes of the float read below.
    EXPECT_EQ(4, stream->GetInts(ints, 4));
    EXPECT_EQ(8, ints[3]);
    float floats[2];
    EXPECT_EQ(1, stream->GetFloats(floats, 2));  // 6 bytes left: one whole float
    // The float read that ran short also used up the two odd bytes, so nothing is left to skip.
    EXPECT_EQ(0, stream->SkipBytes(1));
}

// A wide key or a wide-to-narrow string has no binary form. Both calls answer as if nothing were
// there and report at assert level, and the position stays put, so the matching narrow call still
// finds KEY.
TEST_F(LoadStreamTest, BinaryRefusesWideNarrowMixes) {
    nuk_test::ReportCapture capture;
    std::unique_ptr<LoadStream> stream = Open(BYTES("#!BIN#T#\0KEY\0"));
    stream->SetKeywords(kWords, kIds, m_counts, 3);
    EXPECT_EQ(-1, stream->GetWKey(nullptr));
    EXPECT_EQ(nullptr, stream->GetStringW(nullptr));
    const std::vector<std::string> texts = capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT);
    ASSERT_EQ(2u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].find("GetWKey in binLoadStream"));
    EXPECT_NE(std::string::npos, texts[1].find("GetStringW in binLoadStream"));
    EXPECT_EQ(1, stream->GetKey(nullptr));  // nothing was consumed
}

// The capture has to exist before the stream, since the constructor itself reports. Afterwards the
// stream behaves like an empty one.
TEST_F(LoadStreamTest, InvalidDescriptorIsReported) {
    nuk_test::ReportCapture capture;
    txtLoadStream stream(m_vfs.get(), "name", -1);
    EXPECT_EQ(1, capture.CountFatal("invalid file handle\n"));
    EXPECT_EQ(nullptr, stream.GetToken(nullptr));
    EXPECT_TRUE(stream.Eof());
}

TEST_F(LoadStreamTest, OverlongTokensAreRefusedWithAReport) {
    nuk_test::ReportCapture capture;
    const std::string huge(70000, 'x');
    std::unique_ptr<LoadStream> stream = Open(huge + " NEXT");
    bool atEnd = true;
    // Null here does not mean the end: the token was too long. Its beginning stays in the buffer,
    // the rest is passed over, and the next read starts at NEXT.
    EXPECT_EQ(nullptr, stream->GetString(nullptr));
    EXPECT_EQ(size_t(kTokenBufferSize - 1), std::strlen(stream->GetTokenBuffer()));
    EXPECT_STREQ("NEXT", stream->GetString(nullptr));
    EXPECT_EQ(0.f, stream->GetFloat(nullptr, &atEnd));
    EXPECT_TRUE(atEnd);

    stream = Open(BYTES("#!BIN##\0") + huge + BYTES("\0NEXT\0"));
    EXPECT_EQ(nullptr, stream->GetString(nullptr));
    EXPECT_STREQ("NEXT", stream->GetString(nullptr));

    // One report is expected from the text stream and one from the binary stream, each naming the
    // file, so that a bad file can be found from the log.
    int errors = 0;
    for (const nuk_test::SReport& r : capture.Reports())
        if (r.level == nuk::LOG_LEVEL_ERROR && r.text.find(PathOf("in")) != std::string::npos &&
            r.text.find("longer than 65535 characters") != std::string::npos)
            ++errors;
    EXPECT_EQ(2, errors);
}

TEST_F(LoadStreamTest, PutBackReplaysTheEndToo) {
    std::unique_ptr<LoadStream> stream = FromText("A");
    stream->PutBack();  // nothing read yet: no effect
    EXPECT_STREQ("A", stream->GetString(nullptr));
    EXPECT_EQ(nullptr, stream->GetString(nullptr));
    // Puts back the failed read, not the "A" before it, so the end is answered again.
    stream->PutBack();
    EXPECT_EQ(nullptr, stream->GetString(nullptr));
}

TEST_F(LoadStreamTest, EveryTruncationOfABinaryFileReadsCleanly) {
    std::string bytes = BYTES("#!BIN#T#\0\x01\x00" "abc\0" "\x05\x00\x00\x00" "x\0y\0\0\0");
    for (int i = 0; i < 16; ++i) bytes += char(i);
    // Cuts at each length, which lands inside the header, the id, the strings, the int and the
    // tail; under five bytes the file even opens as text. The matrix wants 64 bytes and the tail
    // has 16, so the full file must also finish at its end.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        std::unique_ptr<LoadStream> stream = Open(bytes.substr(0, length));
        ASSERT_NE(nullptr, stream);
        stream->SetKeywordIds(kWords, kIds, m_counts, 3);
        stream->GetKey(nullptr);
        stream->GetString(nullptr);
        stream->GetInt(nullptr, nullptr);
        stream->GetWString(nullptr);
        float m[16];
        stream->GetMatrix(m);
        EXPECT_TRUE(stream->Eof()) << length;
        EXPECT_EQ(nullptr, stream->GetString(nullptr)) << length;
    }
}

TEST_F(LoadStreamTest, FileWhoseLengthChangedAfterOpeningEndsWhereItsBytesEnd) {
    // The descriptor keeps the length the file had when it was opened; the stream's end and
    // the bytes left follow what the reads found.
    const struct {
        const char* name;
        std::string before, after;  // the file when opened, then once opened
        std::vector<std::string> tokens;
    } kCases[] = {
        {"grown", "1 2", "1 2 3 4", {"1", "2", "3", "4"}},
        {"shrunk", "1 2 3 4 5 6", "1 2", {"1", "2"}},
        {"binary grown", BYTES("#!BIN##\0a\0"), BYTES("#!BIN##\0a\0b\0"), {"a", "b"}},
    };
    for (const auto& c : kCases) {
        std::unique_ptr<LoadStream> stream = Open(c.before);
        ASSERT_NE(nullptr, stream) << c.name;
        // Rewrites the open file under the same name. The old and new contents share their leading
        // bytes, so what opening has already read stays valid and only the length differs.
        WriteFile("in", c.after);
        std::vector<std::string> tokens;
        while (const char* token = stream->GetString(nullptr)) tokens.push_back(token);
        EXPECT_EQ(c.tokens, tokens) << c.name;
        EXPECT_TRUE(stream->Eof()) << c.name;
        EXPECT_EQ(0, stream->Remaining()) << c.name;
    }
}
