// Input left out: a word no entry of the installed table holds is noted where it stands,
// unless the reader puts it back to look it up again; what follows the end of what a reader
// took is noted in text unless it is only white space and comments, in binary whatever it is.

#include "libkestle/core/streams/DroppedInput.h"
#include "NUK/LogFacility.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/OrderedPieces.h"
#include "tests/libkestle/core/streams/StreamTestSupport.h"
#include "tests/support/InputNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kDroppedTestWords[] = {"BLOCK", "END_OF_BLOCK"};
const int kDroppedTestIds[] = {1, 2};

class DroppedInputTest : public streams_test::TempDirTest {
protected:
    std::unique_ptr<LoadStream> Open(const std::string& name, const std::string& bytes) {
        WriteFile(name, bytes);
        std::unique_ptr<LoadStream> s(OpenLoadStream(m_vfs.get(), PathOf(name).c_str()));
        if (s) s->SetKeywords(kDroppedTestWords, kDroppedTestIds, nullptr, 2);
        return s;
    }
};

TEST_F(DroppedInputTest, UnknownWordIsNotedWithItsLine) {
    const std::string text = "#!TXT#X#\r\nBLOCK\r\n  ; a comment\r\n\r\n  STRAY 1\r\nEND_OF_BLOCK\r\n";
    std::unique_ptr<LoadStream> s = Open("in.txt", text);
    ASSERT_TRUE(s);
    EXPECT_EQ(1, s->GetKey());
    EXPECT_FALSE(s->DroppedInput());
    EXPECT_EQ(-1, s->GetKey());
    ASSERT_TRUE(s->DroppedInput());
    const SDroppedInput& dropped = s->GetDroppedInput();
    EXPECT_STREQ("STRAY", dropped.word);
    EXPECT_TRUE(dropped.text);
    EXPECT_EQ(5, LineOfText(m_vfs.get(), PathOf("in.txt").c_str(), dropped.offset));
    // Only the first place is kept.
    EXPECT_EQ(-1, s->GetKey());
    EXPECT_STREQ("STRAY", s->GetDroppedInput().word);
}

TEST_F(DroppedInputTest, WordPutBackIsNotLeftOut) {
    std::unique_ptr<LoadStream> s = Open("in.txt", "#!TXT#X#\r\nOTHER END_OF_BLOCK\r\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(-1, s->GetKey());
    EXPECT_TRUE(s->DroppedInput());
    s->PutBack();
    EXPECT_FALSE(s->DroppedInput());
    // Read again with another table it is known.
    const char* const other[] = {"OTHER"};
    const int otherIds[] = {7};
    s->SetKeywords(other, otherIds, nullptr, 1);
    EXPECT_EQ(7, s->GetKey());
    s->SetKeywords(kDroppedTestWords, kDroppedTestIds, nullptr, 2);
    EXPECT_EQ(2, s->GetKey());
    EXPECT_FALSE(s->DroppedInput());
}

// What follows the end is named as read, cut to the room of a note; a word longer than a read
// takes is named as too long by its first bytes, as it is anywhere else.
TEST_F(DroppedInputTest, WhatFollowsTheEnd) {
    const std::string end = "#!TXT#X#\r\nEND_OF_BLOCK";
    struct SCase {
        std::string bytes;
        bool follows;
        std::string word;
        long long line;  // of what follows
        EDroppedInputKind kind;
    } kCases[] = {
        {end + "\r\n", false, "", 0, di_lost},
        {end, false, "", 0, di_lost},
        {end + "\r\n; only a comment\r\n  \r\n", false, "", 0, di_lost},
        {end + "\r\n\r\nBLOCK\r\n", true, "BLOCK", 4, di_lost},
        {end + " \"\"\r\n", true, "", 2, di_lost},
        {end + "\r\n" + std::string(65535, 'x') + "\r\n", true, std::string(kDroppedWordSize - 1, 'x'), 3, di_lost},
        {end + "\r\n\r\n  " + std::string(65536, 'x') + "\r\n", true, std::string(20, 'x') + "...", 4, di_tooLong},
        {end + "\r\n" + std::string(70000, 'x'), true, std::string(20, 'x') + "...", 3, di_tooLong},
    };
    for (const SCase& c : kCases) {
        const std::string what = c.bytes.substr(end.size(), 40) + " (" + std::to_string(c.bytes.size()) + " bytes)";
        std::unique_ptr<LoadStream> s = Open("in.txt", c.bytes);
        ASSERT_TRUE(s);
        EXPECT_EQ(2, s->GetKey()) << what;
        EXPECT_EQ(c.follows, s->NoteInputAfterEnd()) << what;
        EXPECT_EQ(c.follows, s->DroppedInput()) << what;
        EXPECT_EQ(c.word, s->GetDroppedInput().word) << what;
        if (c.follows) {
            EXPECT_EQ(c.kind, s->GetDroppedInput().kind) << what;
            EXPECT_EQ(c.line, LineOfText(m_vfs.get(), PathOf("in.txt").c_str(), s->GetDroppedInput().offset)) << what;
        }
    }
}

// Whatever follows the binary end is named by its first byte alone, as input lost, however
// many bytes follow: a run longer than a word may be is no word, and is not named too long.
TEST_F(DroppedInputTest, AnyByteAfterTheBinaryEndIsNoted) {
    const std::string header("#!BIN#X#\0", 9);
    const std::string end = header + std::string("END_OF_BLOCK\0", 13);
    for (const std::string& tail : {std::string(), std::string(1, '\0'), std::string(" "), std::string(70000, 'h')}) {
        std::unique_ptr<LoadStream> s = Open("in.bin", end + tail);
        ASSERT_TRUE(s);
        EXPECT_EQ(2, s->GetKey());
        EXPECT_EQ(!tail.empty(), s->NoteInputAfterEnd()) << tail.size();
        if (tail.empty()) continue;
        EXPECT_FALSE(s->GetDroppedInput().text);
        EXPECT_EQ(di_lost, s->GetDroppedInput().kind) << tail.size();
        EXPECT_STREQ("", s->GetDroppedInput().word) << tail.size();
        EXPECT_EQ(static_cast<long long>(end.size()), s->GetDroppedInput().offset);
    }
}

TEST_F(DroppedInputTest, BinaryIdNoEntryHoldsIsNoted) {
    const std::string bytes = std::string("#!BIN#X#\0", 9) + std::string("\x01\x00\x09\x00", 4);
    std::unique_ptr<LoadStream> s = Open("in.bin", bytes);
    ASSERT_TRUE(s);
    s->SetKeywordIds(kDroppedTestWords, kDroppedTestIds, nullptr, 2);
    EXPECT_EQ(1, s->GetKey());
    EXPECT_EQ(-1, s->GetKey());
    ASSERT_TRUE(s->DroppedInput());
    EXPECT_STREQ("9", s->GetDroppedInput().word);
    EXPECT_EQ(11, s->GetDroppedInput().offset);
}

}  // namespace

namespace {

// A word where a number stands is read as 0 (or as the number it begins with): what else it
// held is noted, at its line. Every form the writers give a number is a whole number.
TEST_F(DroppedInputTest, WordReadWhereANumberStandsIsNoted) {
    struct SCase {
        const char* numbers;  // the third line of the text, read as four numbers
        bool floats;          // GetFloats; else GetInts
        const char* word;     // the word noted; "" for none
    };
    const SCase kCases[] = {
        {"1 2 3 4", false, ""},
        {"-1 +2 0 2147483647", false, ""},
        {"0.5 -1e-08 nan inf", true, ""},
        {"1 abc 3 4", false, "abc"},
        {"1 2.5 3 4", false, "2.5"},
        {"0.5 1.5UP 2 3", true, "1.5UP"},
        {"0.5 1 2 GROUP", true, "GROUP"},
    };
    for (const SCase& c : kCases) {
        for (bool single : {false, true}) {
            std::unique_ptr<LoadStream> s =
                Open("in.txt", std::string("#!TXT#X#\r\nBLOCK\r\n") + c.numbers + "\r\nEND_OF_BLOCK\r\n");
            ASSERT_TRUE(s);
            EXPECT_EQ(1, s->GetKey());
            float floats[4];
            int ints[4];
            for (int i = 0; single && i < 4; ++i) c.floats ? void(s->GetFloat()) : void(s->GetInt());
            if (!single) {
                EXPECT_EQ(4, c.floats ? s->GetFloats(floats, 4) : s->GetInts(ints, 4)) << c.numbers;
            }
            EXPECT_EQ(2, s->GetKey()) << c.numbers;
            EXPECT_STREQ(c.word, s->GetDroppedInput().word) << c.numbers << (single ? " one by one" : "");
            EXPECT_EQ(c.word[0] != 0, s->DroppedInput()) << c.numbers;
            if (s->DroppedInput()) {
                EXPECT_EQ(3, LineOfText(m_vfs.get(), PathOf("in.txt").c_str(), s->GetDroppedInput().offset));
            }
        }
    }
}

}  // namespace

namespace {

// A whole number written with a zero fraction is the number itself: left out on purpose (the
// fraction), read as the whole number; any other fraction, or an exponent the whole-number
// read stops at, loses what the file says.
TEST_F(DroppedInputTest, WholeNumberWithAZeroFractionIsLeftOutOnPurpose) {
    struct SCase {
        const char* number;
        int value;          // what GetInt and GetInts read
        bool leftOut;       // noted as a whole number with a zero fraction
        bool lost;          // noted as lost
    };
    const SCase kCases[] = {
        {"6", 6, false, false},       {"6.0", 6, true, false},   {"-2.000", -2, true, false}, {"6.", 6, true, false},
        {"-0.0", 0, true, false},     {"6.5", 6, false, true},    {"6.01", 6, false, true},   {"1e3", 1, false, true},
        {".0", 0, false, true},       {"6.0e0", 6, false, true},  {"99999999999.0", -1, false, true},
    };
    for (const SCase& c : kCases) {
        for (bool single : {false, true}) {
            std::unique_ptr<LoadStream> s =
                Open("in.txt", std::string("#!TXT#X#\r\nBLOCK\r\n\r\n") + c.number + "\r\nEND_OF_BLOCK\r\n");
            ASSERT_TRUE(s);
            EXPECT_EQ(1, s->GetKey());
            int value = 0;
            if (single) value = s->GetInt();
            else EXPECT_EQ(1, s->GetInts(&value, 1)) << c.number;
            EXPECT_EQ(2, s->GetKey()) << c.number;
            const std::string context = std::string(c.number) + (single ? " one by one" : "");
            if (c.value >= 0) {
                EXPECT_EQ(c.value, value) << context;
            }
            EXPECT_EQ(c.lost, s->DroppedInput()) << context;
            const SLeftOutInputs& leftOut = s->GetLeftOutInput();
            ASSERT_EQ(c.leftOut ? 1u : 0u, leftOut.size()) << context;
            if (!c.leftOut) continue;
            EXPECT_EQ(di_wholeNumber, leftOut[0].kind);
            EXPECT_STREQ(c.number, leftOut[0].word);
            EXPECT_EQ(4, LineOfText(m_vfs.get(), PathOf("in.txt").c_str(), leftOut[0].offset)) << context;
        }
    }
}

// A whole number that an int cannot hold is input lost, out of range, named at its line,
// whatever the read: one number alone or in an array, parsed where it lies or through the
// full path, kept, cut to 16 or 8 bits, or skipped. Every int is read as itself, however it is
// written.
TEST_F(DroppedInputTest, WholeNumbersBeyondAnIntAreOutOfRange) {
    struct SNumber {
        const char* text;
        bool outOfRange;
        int value;  // what an int read gives, when in range
    };
    const SNumber kNumbers[] = {
        {"2147483647", false, INT_MAX},
        {"-2147483648", false, INT_MIN},
        {"+2147483647", false, INT_MAX},
        {"00000000000000000002147483647", false, INT_MAX},
        {"-2147483648.0", false, INT_MIN},
        {"65539", false, 65539},
        {"2147483648", true, 0},
        {"-2147483649", true, 0},
        {"4294967296", true, 0},
        {"4294967301", true, 0},
        {"-4294967295", true, 0},
        {"+4294967299", true, 0},
        {"99999999999999999999", true, 0},
        {"-99999999999999999999999", true, 0},
        {"000000000004294967296", true, 0},
        {"4294967301.0", true, 0},
        {"2147483648.", true, 0},
    };
    // Each reads the number on line 4 between two others, 7 and 8; an int read answers what
    // it read of it.
    using Read = std::optional<int> (*)(LoadStream&);
    const std::pair<const char*, Read> kReads[] = {
        {"GetInt", [](LoadStream& s) { return std::optional<int>(s.GetInt()); }},
        {"GetShort", [](LoadStream& s) { s.GetShort(); return std::optional<int>(); }},
        {"GetByte", [](LoadStream& s) { s.GetByte(); return std::optional<int>(); }},
        {"GetInts of one", [](LoadStream& s) { int v = 0; return s.GetInts(&v, 1) == 1 ? std::optional<int>(v) : std::nullopt; }},
        {"GetShorts of one", [](LoadStream& s) { short v = 0; s.GetShorts(&v, 1); return std::optional<int>(); }},
        {"SkipInts", [](LoadStream& s) { EXPECT_EQ(1, s.SkipInts(1)); return std::optional<int>(); }},
    };
    for (const SNumber& number : kNumbers) {
        const std::string text = std::string("#!TXT#X#\r\nBLOCK\r\n7\r\n") + number.text + "\r\n8\r\nEND_OF_BLOCK\r\n";
        for (const auto& [name, read] : kReads) {
            for (bool inOneArray : {false, true}) {
                if (inOneArray && std::string(name) != "GetInt") continue;
                const std::string context = std::string(number.text) + (inOneArray ? " in an array of three" : " by " + std::string(name));
                std::unique_ptr<LoadStream> s = Open("in.txt", text);
                ASSERT_TRUE(s);
                EXPECT_EQ(1, s->GetKey());
                std::optional<int> value;
                int values[3] = {};
                if (inOneArray) {
                    EXPECT_EQ(3, s->GetInts(values, 3)) << context;
                    value = values[1];
                } else {
                    values[0] = s->GetInt();
                    value = read(*s);
                    values[2] = s->GetInt();
                }
                EXPECT_EQ(7, values[0]) << context;
                EXPECT_EQ(8, values[2]) << context;
                EXPECT_EQ(2, s->GetKey()) << context;
                if (!number.outOfRange) {
                    EXPECT_FALSE(s->DroppedInput()) << context;
                    if (value) {
                        EXPECT_EQ(number.value, *value) << context;
                    }
                    continue;
                }
                ASSERT_TRUE(s->DroppedInput()) << context;
                EXPECT_EQ("out of range " + std::string(number.text) + " line 4\n",
                          input_notes::NoteText(s->GetDroppedInput(), m_vfs.get(), PathOf("in.txt").c_str()))
                    << context;
                EXPECT_FALSE(IsLeftOutOnPurpose(s->GetDroppedInput().kind));
            }
        }
    }
    EXPECT_STREQ("out of the range of a whole number", LeftOutReason(di_outOfRange));
}

// On a stream that refuses whole numbers beyond an int, every whole-number read takes nothing
// of such a number: a single read answers 0 and the end, an array read the elements before it,
// and every read after it answers the end, however the number is written. Numbers an int
// holds read as they do on any stream, however they are written.
TEST_F(DroppedInputTest, RefusingStreamTakesNothingOfANumberBeyondAnInt) {
    const std::pair<const char*, int> kInRange[] = {{"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
                                                    {"+2147483647", INT_MAX}, {"0000000000002147483647", INT_MAX},
                                                    {"-2147483648.0", INT_MIN}, {"6.", 6}, {"65539", 65539}};
    const char* const kBeyond[] = {"2147483648", "-2147483649", "4294967301", "-4294967299", "+4294967296",
                                   "000000000004294967296", "99999999999999999999", "4294967301.0", "2147483648."};
    // Each reads the number on line 4 after 7 on line 3; then 8 and END_OF_BLOCK follow.
    enum EReads { kGetInt, kGetShort, kGetByte, kGetInts, kGetShorts, kSkipInts, kReadsCount };
    const char* const kReadNames[] = {"GetInt", "GetShort", "GetByte", "GetInts", "GetShorts", "SkipInts"};
    const auto open = [this](const std::string& number) {
        std::unique_ptr<LoadStream> s = Open("in.txt", "#!TXT#X#\r\nBLOCK\r\n7\r\n" + number + "\r\n8\r\nEND_OF_BLOCK\r\n");
        if (s) s->RefuseNumbersBeyondInt();
        return s;
    };
    for (int read = 0; read < kReadsCount; ++read) {
        for (const auto& [number, value] : kInRange) {
            const std::string context = std::string(number) + " by " + kReadNames[read];
            std::unique_ptr<LoadStream> s = open(number);
            ASSERT_TRUE(s);
            EXPECT_EQ(1, s->GetKey());
            int values[3] = {};
            short shorts[3] = {};
            switch (read) {
                case kGetInt: values[0] = s->GetInt(), values[1] = s->GetInt(), values[2] = s->GetInt(); break;
                case kGetShort: values[0] = s->GetShort(), values[1] = s->GetShort(), values[2] = s->GetShort(); break;
                case kGetByte: values[0] = s->GetByte(), values[1] = s->GetByte(), values[2] = s->GetByte(); break;
                case kGetInts: EXPECT_EQ(3, s->GetInts(values, 3)) << context; break;
                case kGetShorts:
                    EXPECT_EQ(3, s->GetShorts(shorts, 3)) << context;
                    for (int i = 0; i < 3; ++i) values[i] = shorts[i];
                    break;
                case kSkipInts: EXPECT_EQ(3, s->SkipInts(3)) << context; values[0] = 7, values[2] = 8; break;
            }
            EXPECT_EQ(2, s->GetKey()) << context;
            EXPECT_FALSE(s->DroppedInput()) << context;
            EXPECT_FALSE(s->RefusedNumber()) << context;
            EXPECT_EQ(7, values[0]) << context;
            EXPECT_EQ(8, values[2]) << context;
            int expected = value;
            if (read == kGetShort || read == kGetShorts) expected = short(value);
            if (read == kGetByte) expected = static_cast<unsigned char>(value);
            if (read != kSkipInts) {
                EXPECT_EQ(expected, values[1]) << context;
            }
        }
        for (const char* number : kBeyond) {
            const std::string context = std::string(number) + " by " + kReadNames[read];
            std::unique_ptr<LoadStream> s = open(number);
            ASSERT_TRUE(s);
            EXPECT_EQ(1, s->GetKey());
            int values[3] = {-1, -1, -1};
            short shorts[3] = {-1, -1, -1};
            bool atEnd = false;
            switch (read) {
                case kGetInt:
                    EXPECT_EQ(7, s->GetInt());
                    EXPECT_EQ(0, s->GetInt(nullptr, &atEnd)) << context;
                    EXPECT_TRUE(atEnd) << context;
                    break;
                case kGetShort:
                    EXPECT_EQ(7, s->GetShort());
                    EXPECT_EQ(0, s->GetShort(nullptr, &atEnd)) << context;
                    EXPECT_TRUE(atEnd) << context;
                    break;
                case kGetByte:
                    EXPECT_EQ(7, s->GetByte());
                    EXPECT_EQ(0, s->GetByte()) << context;
                    break;
                case kGetInts:
                    EXPECT_EQ(1, s->GetInts(values, 3)) << context;
                    EXPECT_EQ(7, values[0]);
                    EXPECT_EQ(-1, values[1]) << context;
                    break;
                case kGetShorts:
                    EXPECT_EQ(1, s->GetShorts(shorts, 3)) << context;
                    EXPECT_EQ(-1, shorts[1]) << context;
                    break;
                case kSkipInts: EXPECT_EQ(1, s->SkipInts(3)) << context; break;
            }
            EXPECT_STREQ(number, s->GetTokenBuffer()) << context;
            EXPECT_TRUE(s->RefusedNumber()) << context;
            ASSERT_TRUE(s->DroppedInput()) << context;
            EXPECT_EQ("out of range " + std::string(number) + " line 4\n",
                      input_notes::NoteText(s->GetDroppedInput(), m_vfs.get(), PathOf("in.txt").c_str()))
                << context;
            // The stream ends at the number: neither a put back nor a later read finds 8.
            s->PutBack();
            EXPECT_EQ(0, s->GetInt(nullptr, &atEnd)) << context;
            EXPECT_TRUE(atEnd) << context;
            EXPECT_EQ(-1, s->GetKey()) << context;
            EXPECT_EQ(nullptr, s->GetToken()) << context;
            EXPECT_EQ(0, s->GetInts(values, 1)) << context;
            EXPECT_TRUE(s->Eof()) << context;
            EXPECT_EQ(0, s->Remaining()) << context;
            EXPECT_FALSE(s->NoteInputAfterEnd()) << context;
            EXPECT_EQ(di_outOfRange, s->GetDroppedInput().kind) << context;
        }
    }
}

// The readers' reports of the end a refusing stream answers after a refused number are held
// while that stream lives; a stream that refused nothing holds nothing.
TEST_F(DroppedInputTest, RefusedNumberHoldsReportsWhileItsStreamLives) {
    EXPECT_FALSE(nuk::ReportsHeld());
    {
        std::unique_ptr<LoadStream> s = Open("in.txt", "#!TXT#X#\r\nBLOCK 1 2 END_OF_BLOCK\r\n");
        s->RefuseNumbersBeyondInt();
        EXPECT_EQ(1, s->GetKey());
        EXPECT_EQ(1, s->GetInt());
        EXPECT_FALSE(nuk::ReportsHeld());
    }
    {
        std::unique_ptr<LoadStream> s = Open("in.txt", "#!TXT#X#\r\nBLOCK 1 4294967296 5 2147483648 END_OF_BLOCK\r\n");
        s->RefuseNumbersBeyondInt();
        EXPECT_EQ(1, s->GetKey());
        EXPECT_EQ(1, s->GetInt());
        EXPECT_FALSE(nuk::ReportsHeld());
        EXPECT_EQ(0, s->GetInt());
        EXPECT_TRUE(nuk::ReportsHeld());
        EXPECT_EQ(0, s->GetInt());
        std::unique_ptr<LoadStream> other = Open("other.txt", "#!TXT#X#\r\nBLOCK 4294967296\r\n");
        other->RefuseNumbersBeyondInt();
        EXPECT_EQ(1, other->GetKey());
        EXPECT_EQ(0, other->GetInt());
        other.reset();
        EXPECT_TRUE(nuk::ReportsHeld());
    }
    EXPECT_FALSE(nuk::ReportsHeld());
}

// In a long array, read at once (on worker threads where there are several) or in short
// pieces, a number beyond an int is found wherever it stands, as the first loss.
TEST_F(DroppedInputTest, LongArraysNameTheFirstNumberBeyondAnInt) {
    constexpr int kPerLine = 10;
    const int count = 3 * kNumbersInPieces;
    for (const int at : {5, 2 * kNumbersInPieces + 7, count - 1}) {
        for (const char* beyond : {"4294967299", "-4294967293"}) {
            std::string text = "#!TXT#X#\r\nBLOCK\r\n";
            for (int i = 0; i < count; ++i) {
                // Before it the largest int; after it another number beyond, a later loss not kept.
                text += i == at ? beyond : i + 1 == at ? "2147483647" : i == at + 3 ? "99999999999" : std::to_string(i % 1000);
                text += (i + 1) % kPerLine == 0 ? "\r\n" : " ";
            }
            text += "\r\nEND_OF_BLOCK\r\n";
            WriteFile("long.txt", text);
            for (const int piece : {count, 7}) {
                std::unique_ptr<LoadStream> s(OpenLoadStream(m_vfs.get(), PathOf("long.txt").c_str()));
                ASSERT_TRUE(s);
                s->SetKeywords(kDroppedTestWords, kDroppedTestIds, nullptr, 2);
                EXPECT_EQ(1, s->GetKey());
                std::vector<int> values(size_t(count), 0);
                int done = 0;
                while (done < at + 1) {
                    const int n = std::min(piece, count - done);
                    ASSERT_EQ(n, s->GetInts(values.data() + done, n));
                    done += n;
                }
                const std::string context = std::string(beyond) + " at " + std::to_string(at) + ", " +
                                            std::to_string(piece) + " at a time";
                EXPECT_EQ(INT_MAX, values[size_t(at - 1)]) << context;
                ASSERT_TRUE(s->DroppedInput()) << context;
                EXPECT_EQ("out of range " + std::string(beyond) + " line " + std::to_string(3 + at / kPerLine) + "\n",
                          input_notes::NoteText(s->GetDroppedInput(), m_vfs.get(), PathOf("long.txt").c_str()))
                    << context;
            }
        }
    }
}

// A number token is a number however long it is: "1." and 300 zeros reads as 1 where a float
// stands, and as the whole number 6 with its zero fraction left out where an int stands.
TEST_F(DroppedInputTest, LongNumberTokensAreReadAsNumbers) {
    const std::string zeros(300, '0');
    for (bool single : {false, true}) {
        std::unique_ptr<LoadStream> s =
            Open("in.txt", "#!TXT#X#\r\nBLOCK\r\n1." + zeros + " 6." + zeros + " 7.5" + zeros + "1\r\nEND_OF_BLOCK\r\n");
        ASSERT_TRUE(s);
        EXPECT_EQ(1, s->GetKey());
        float one = 0.f;
        int six = 0;
        if (single) {
            one = s->GetFloat();
            six = s->GetInt();
        } else {
            EXPECT_EQ(1, s->GetFloats(&one, 1));
            EXPECT_EQ(1, s->GetInts(&six, 1));
        }
        s->GetInt();  // a fraction that is not 0: lost
        EXPECT_EQ(2, s->GetKey());
        EXPECT_EQ(1.f, one);
        EXPECT_EQ(6, six);
        ASSERT_EQ(1u, s->GetLeftOutInput().size()) << (single ? "one by one" : "arrays");
        EXPECT_EQ(di_wholeNumber, s->GetLeftOutInput()[0].kind);
        EXPECT_TRUE(s->DroppedInput());
        EXPECT_EQ(0, std::strncmp("7.5", s->GetDroppedInput().word, 3)) << s->GetDroppedInput().word;
    }
}

// Input left out on purpose is kept once per kind and word, at its first place, counting the
// places; it never counts as lost, and it does not stop a later loss from being noted.
TEST_F(DroppedInputTest, LeftOutInputIsKeptPerKindAndWordBesideTheFirstLoss) {
    std::unique_ptr<LoadStream> s =
        Open("in.txt", "#!TXT#X#\r\nBLOCK\r\nBLOCK\r\n\r\nBLOCK\r\nEND_OF_BLOCK\r\nSTRAY\r\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(1, s->GetKey());
    s->NoteDroppedInput(di_obsolete);
    EXPECT_EQ(1, s->GetKey());
    const long long second = s->LastReadStart();
    s->NoteDroppedInput(di_obsolete);
    s->NoteDroppedInput(di_unusedValue);
    EXPECT_EQ(1, s->GetKey());
    s->NoteDroppedInput(di_obsolete);
    s->NoteDroppedInput(di_equalMaterial, "\"other\"", second);
    EXPECT_FALSE(s->DroppedInput());
    EXPECT_EQ(2, s->GetKey());
    EXPECT_EQ(-1, s->GetKey());
    ASSERT_TRUE(s->DroppedInput());
    EXPECT_STREQ("STRAY", s->GetDroppedInput().word);

    const SLeftOutInputs& leftOut = s->GetLeftOutInput();
    ASSERT_EQ(3u, leftOut.size());
    const struct {
        EDroppedInputKind kind;
        const char* word;
        int repeats;
        long long line;
    } kExpected[] = {{di_obsolete, "BLOCK", 2, 2}, {di_unusedValue, "BLOCK", 0, 3}, {di_equalMaterial, "\"other\"", 0, 3}};
    std::vector<long long> offsets;
    for (const SDroppedInput& place : leftOut) offsets.push_back(place.offset);
    std::vector<long long> lines;
    LinesOfText(m_vfs.get(), PathOf("in.txt").c_str(), offsets, lines);
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        EXPECT_EQ(kExpected[i].kind, leftOut[i].kind) << i;
        EXPECT_STREQ(kExpected[i].word, leftOut[i].word) << i;
        EXPECT_EQ(kExpected[i].repeats, leftOut[i].repeats) << i;
        EXPECT_EQ(kExpected[i].line, lines[i]) << i;
        EXPECT_TRUE(IsLeftOutOnPurpose(leftOut[i].kind)) << i;
    }
}

// A hostile file cannot make the list grow without bound: past the places kept, one entry
// per kind counts the rest, at the first place of the rest.
TEST_F(DroppedInputTest, LeftOutPlacesAreBounded) {
    std::string text = "#!TXT#X#\r\nBLOCK\r\n";
    std::unique_ptr<LoadStream> s = Open("in.txt", text);
    ASSERT_TRUE(s);
    EXPECT_EQ(1, s->GetKey());
    for (int i = 0; i < kLeftOutPlaces + 10; ++i) s->NoteDroppedInput(di_unusedMaterial, std::to_string(i).c_str());
    for (int i = 0; i < 1000; ++i) s->NoteDroppedInput(di_obsolete, ("W" + std::to_string(i)).c_str());
    const SLeftOutInputs& leftOut = s->GetLeftOutInput();
    ASSERT_EQ(size_t(kLeftOutPlaces) + 2, leftOut.size());
    EXPECT_TRUE(leftOut[kLeftOutPlaces].restOfKind);
    EXPECT_EQ(di_unusedMaterial, leftOut[kLeftOutPlaces].kind);
    EXPECT_STREQ("32", leftOut[kLeftOutPlaces].word);
    EXPECT_EQ(9, leftOut[kLeftOutPlaces].repeats);  // ten notes in all
    EXPECT_EQ(di_obsolete, leftOut.back().kind);
    EXPECT_STREQ("W0", leftOut.back().word);
    EXPECT_EQ(999, leftOut.back().repeats);
}

// Past the places kept, every kind noted keeps an entry of its own: its reason, the first of
// its places (the earliest, whatever order the notes came in) and how many more there are. A
// word that has a place is still counted there.
TEST_F(DroppedInputTest, EveryKindPastThePlacesKeptIsNamedAtItsFirstPlace) {
    // Line 2 to 5 a keyword each, whose comment holds the words noted at it (a note stands at
    // the line of its word), line 6 a whole number with a zero fraction.
    std::string line2 = "BLOCK ;";
    for (int i = 0; i < kLeftOutPlaces; ++i) line2 += " W" + std::to_string(i);
    std::unique_ptr<LoadStream> s = Open("in.txt", "#!TXT#X#\r\n" + line2 +
                                                       " W42\r\nBLOCK ; W40 Y\r\nBLOCK ; W41 X R\r\n"
                                                       "BLOCK ; W0 X Z\r\n5.0\r\nEND_OF_BLOCK\r\n");
    ASSERT_TRUE(s);
    long long lineStart[6] = {};
    for (int line = 2; line <= 5; ++line) {
        EXPECT_EQ(1, s->GetKey());
        lineStart[line] = s->LastReadStart();
    }
    for (int i = 0; i < kLeftOutPlaces; ++i)
        s->NoteDroppedInput(di_obsolete, ("W" + std::to_string(i)).c_str(), lineStart[2]);
    const struct {
        EDroppedInputKind kind;
        const char* word;
        int line;
    } kPastThePlaces[] = {
        {di_obsolete, "W40", 3},      {di_obsolete, "W41", 4},      {di_obsolete, "W0", 5},
        {di_unusedValue, "X", 4},     {di_unusedValue, "Y", 3},     {di_unusedValue, "X", 5},
        {di_replacedValue, "Z", 5},   {di_obsolete, "W42", 2},      {di_runTimeOnly, "R", 4},
    };
    for (const auto& note : kPastThePlaces) s->NoteDroppedInput(note.kind, note.word, lineStart[note.line]);
    EXPECT_EQ(5, s->GetInt());
    EXPECT_EQ(2, s->GetKey());
    EXPECT_FALSE(s->DroppedInput());

    std::string expected = "obsolete W0 line 2 +1\n";
    for (int i = 1; i < kLeftOutPlaces; ++i) expected += "obsolete W" + std::to_string(i) + " line 2\n";
    expected += "rest of obsolete W42 line 2 +2\n"
                "rest of unused value Y line 3 +2\n"
                "rest of replaced Z line 5\n"
                "rest of run time R line 4\n"
                "rest of whole number 5.0 line 6\n";
    EXPECT_EQ(expected, input_notes::InputNotes(*s, m_vfs.get(), PathOf("in.txt").c_str()));
    for (const SDroppedInput& note : s->GetLeftOutInput()) EXPECT_NE(std::string(), LeftOutReason(note.kind));
}

// Places are told apart by kind and by the word as kept (its first 63 characters), and a
// note without a word names the current token.
TEST_F(DroppedInputTest, LeftOutPlacesAreToldApartByKindAndWordAsKept) {
    std::unique_ptr<LoadStream> s = Open("in.txt", "#!TXT#X#\r\nBLOCK\r\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(1, s->GetKey());
    const std::string cut(kDroppedWordSize - 1, 'A');
    s->NoteDroppedInput(di_obsolete, (cut + "B").c_str());
    s->NoteDroppedInput(di_obsolete, (cut + "CC").c_str());      // the same as kept
    s->NoteDroppedInput(di_obsolete, cut.c_str());                // the same
    s->NoteDroppedInput(di_obsolete, cut.substr(1).c_str());      // one shorter: another word
    s->NoteDroppedInput(di_unusedValue, cut.c_str());             // another kind
    s->NoteDroppedInput(di_obsolete, "");
    s->NoteDroppedInput(di_obsolete, "");
    s->NoteDroppedInput(di_obsolete);                             // the current token
    s->NoteDroppedInput(di_obsolete, "BLOCK");
    const SLeftOutInputs& leftOut = s->GetLeftOutInput();
    const struct {
        EDroppedInputKind kind;
        std::string word;
        int repeats;
    } kExpected[] = {{di_obsolete, cut, 2}, {di_obsolete, cut.substr(1), 0}, {di_unusedValue, cut, 0},
                     {di_obsolete, "", 1},  {di_obsolete, "BLOCK", 1}};
    ASSERT_EQ(std::size(kExpected), leftOut.size());
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        EXPECT_EQ(kExpected[i].kind, leftOut[i].kind) << i;
        EXPECT_EQ(kExpected[i].word, leftOut[i].word) << i;
        EXPECT_EQ(kExpected[i].repeats, leftOut[i].repeats) << i;
    }
}

// A long array of whole numbers, most written with a zero fraction in many forms, read as
// one array (on worker threads where there are several, past the first fill of the window,
// so that the places are all taken before the last pieces), in short arrays and one number
// at a time: the same numbers, and the same notes as the rule gives them (one place per kind
// and word at its first line, counting its places; past the places kept, one entry counting
// the rest of the whole numbers, at the first of them). A word kept early comes back after the
// places are taken and is counted on its own place; a number no fast path takes and one beyond
// an int come last.
TEST_F(DroppedInputTest, ArrayReadsNoteWholeNumbersAsTheyAreReadOneByOne) {
    constexpr int kPerLine = 9;
    struct SNumber {
        std::string word;
        int value;
        bool noted;  // a whole number with a zero fraction
    };
    std::vector<SNumber> numbers;
    const int count = 6 * kNumbersInPieces;
    for (int i = 0; i < count; ++i) {
        const int v = int((long long)i * 7919 % 100000);
        if (i % 3 == 0) numbers.push_back({std::to_string(v), v, false});
        else if (i % 97 == 1) numbers.push_back({"1.0", 1, true});
        else if (i % 101 == 2) numbers.push_back({"-3.00", -3, true});
        else if (i % 103 == 4) numbers.push_back({"+4.0", 4, true});
        else if (i % 107 == 5) numbers.push_back({"5.", 5, true});
        else if (i % 109 == 7) numbers.push_back({"0012.0", 12, true});
        else if (i % 113 == 8) numbers.push_back({"123456789.0", 123456789, true});
        else numbers.push_back({std::to_string(v) + ".0", v, true});
    }
    numbers[size_t(count - 40)] = {"1234567890.0", 1234567890, true};
    numbers[size_t(count - 20)] = {"7.5", 7, false};  // lost: read as 7
    numbers[size_t(count - 10)] = {"2147483648.0", INT_MIN, false};  // lost: an int keeps the low 32 bits

    // The file: the header on line 1, a keyword on line 2, the numbers from line 3 on.
    std::string text = "#!TXT#X#\r\nBLOCK\r\n";
    for (int i = 0; i < count; ++i) text += numbers[size_t(i)].word + ((i + 1) % kPerLine == 0 ? "\r\n" : " ");
    text += "\r\nEND_OF_BLOCK\r\n";
    WriteFile("grid.txt", text);
    ASSERT_GT(text.size(), size_t(2 << 20));  // more than the window reads ahead at once

    // What the rule gives: a note of another kind taken first, then the numbers in order.
    std::vector<std::pair<EDroppedInputKind, std::string>> order{{di_unusedValue, "5."}};
    std::map<std::pair<EDroppedInputKind, std::string>, std::pair<long long, int>> places{{order[0], {2, 0}}};
    int beyond = 0;
    int firstBeyond = -1;
    for (int i = 0; i < count; ++i) {
        if (!numbers[size_t(i)].noted) continue;
        const auto key = std::make_pair(di_wholeNumber, numbers[size_t(i)].word);
        if (auto found = places.find(key); found != places.end()) ++found->second.second;
        else if (int(order.size()) < kLeftOutPlaces) {
            order.push_back(key);
            places[key] = {3 + i / kPerLine, 0};
        } else {
            if (beyond++ == 0) firstBeyond = i;
        }
    }
    ASSERT_GT(beyond, 1);
    // Only the first loss is kept: 7.5 comes before the number beyond an int.
    std::string expected = "lost 7.5 line " + std::to_string(3 + (count - 20) / kPerLine) + "\n";
    for (const auto& key : order) {
        const auto& [line, repeats] = places[key];
        // The note of another kind names its word at the line of the keyword before it.
        const std::string away = key == order[0] ? " (a line without the word)" : "";
        expected += std::string(input_notes::KindName(key.first)) + " " + key.second + " line " +
                    std::to_string(line) + away + (repeats > 0 ? " +" + std::to_string(repeats) : "") + "\n";
    }
    expected += "rest of whole number " + numbers[size_t(firstBeyond)].word + " line " +
                std::to_string(3 + firstBeyond / kPerLine) + " +" + std::to_string(beyond - 1) + "\n";

    for (int piece : {count, 5, 1}) {
        std::unique_ptr<LoadStream> s(OpenLoadStream(m_vfs.get(), PathOf("grid.txt").c_str()));
        ASSERT_TRUE(s);
        s->SetKeywords(kDroppedTestWords, kDroppedTestIds, nullptr, 2);
        EXPECT_EQ(1, s->GetKey());
        s->NoteDroppedInput(di_unusedValue, "5.");
        std::vector<int> values(size_t(count), -1);
        for (int done = 0; done < count; done += piece) {
            const int n = std::min(piece, count - done);
            if (piece == 1) values[size_t(done)] = s->GetInt();
            else ASSERT_EQ(n, s->GetInts(values.data() + done, n)) << done;
        }
        EXPECT_EQ(2, s->GetKey());
        int wrong = 0;
        for (int i = 0; i < count; ++i) wrong += values[size_t(i)] != numbers[size_t(i)].value;
        EXPECT_EQ(0, wrong) << "read " << piece << " at a time";
        EXPECT_EQ(expected, input_notes::InputNotes(*s, m_vfs.get(), PathOf("grid.txt").c_str()))
            << "read " << piece << " at a time";
    }
}

// LinesOfText counts the lines between places far apart, across its reads of the file.
TEST_F(DroppedInputTest, LinesOfPlacesFarApart) {
    std::string text = "#!TXT#X#\r\n";
    long long line = 2;
    std::vector<long long> offsets, expected;
    for (int i = 0; i < 30000; ++i) {
        // Before every 997th word its place: the white space, blank lines and a comment before it.
        const bool place = i % 997 == 0;
        if (place) offsets.push_back((long long)text.size());
        if (i % 5 == 0) {
            text += "\r\n";
            ++line;
        }
        if (i % 7 == 0) {
            text += "  ; a comment " + std::to_string(i) + "\r\n\r\n";
            line += 2;
        }
        text += " W" + std::to_string(i);
        if (place) expected.push_back(line);
    }
    offsets.push_back((long long)text.size());  // no word after it: the last line
    expected.push_back(line);
    ASSERT_GT(text.size(), size_t(65536) * 3);
    WriteFile("far.txt", text);
    std::vector<long long> lines;
    LinesOfText(m_vfs.get(), PathOf("far.txt").c_str(), offsets, lines);
    EXPECT_EQ(expected, lines);
}

// The word in a place where the reader takes any word: an unknown word's loss is taken back
// and the word left out instead.
TEST_F(DroppedInputTest, WordTakenWhateverItIsIsLeftOutInstead) {
    for (const char* word : {"NUMBER", "BLOCK"}) {
        std::unique_ptr<LoadStream> s = Open("in.txt", std::string("#!TXT#X#\r\n") + word + " END_OF_BLOCK\r\n");
        ASSERT_TRUE(s);
        s->GetKey();
        s->NoteLastWordLeftOut(di_unusedValue);
        EXPECT_FALSE(s->DroppedInput()) << word;
        ASSERT_EQ(1u, s->GetLeftOutInput().size()) << word;
        EXPECT_STREQ(word, s->GetLeftOutInput()[0].word);
        EXPECT_EQ(2, s->GetKey());
    }
}

// LinesOfText finds each offset's word in one pass whatever their order, past comments.
TEST_F(DroppedInputTest, LinesOfSeveralOffsetsInOnePass) {
    const std::string text = "#!TXT#X#\r\nA ; c\r\n; only a comment\r\n\r\n  B C\r\nD";
    WriteFile("lines.txt", text);
    using Offset = long long;
    const std::vector<long long> offsets = {Offset(text.find('D')), Offset(text.find('A') + 1), 0,
                                            Offset(text.find('C') - 1), Offset(text.size())};
    std::vector<long long> lines;
    LinesOfText(m_vfs.get(), PathOf("lines.txt").c_str(), offsets, lines);
    EXPECT_EQ((std::vector<long long>{6, 5, 1, 5, 6}), lines);
    LinesOfText(m_vfs.get(), PathOf("missing.txt").c_str(), offsets, lines);
    EXPECT_EQ((std::vector<long long>(5, 0)), lines);
}

}  // namespace
